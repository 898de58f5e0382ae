// The rule that tells Ardour's own crashes and hangs from the plug-in's, on accounts as gdb gives
// them for a real session: the libraries, the threads and their frames as it prints them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ArdourStacks.h"

namespace ardour_stacks_test {
namespace {

using zek::test::judgeStacks;

// The bare file name, with no folder. It has to equal the last part of the path in library below,
// since the accounts give the full path and the judge gets only this name. The blank inside it is
// part of the test: a module name read from a frame or from the library table cannot be cut at the
// first blank, or "Tamsel ZIZ.so" would never match.
constexpr char ModuleFile[] = "Tamsel ZIZ.so";
constexpr char ArdourLibraries[] = "/usr/lib/ardour7/";

// Ardour's two crashes in its export teardown, each with the plug-in's threads idle in other
// threads, are Ardour's own, as is a hang with the script waiting in Ardour while no thread is
// held by the plug-in in either of two samples a second apart: a thread, Ardour's or the plug-in's,
// that runs in the plug-in's process is not held, unless it runs at the same innermost frame of the
// plug-in's in both; one of Ardour's that waits inside the plug-in is; the plug-in's own threads
// count otherwise only inside a call into Ardour; the script's thread counts
// wherever in the plug-in it is. A hang with one sample clears nothing, and a crash between the
// samples is judged as a crash. A crashing thread with a frame
// of the plug-in's library, named by its address, by gdb or (printed without an address) by its
// source file, is the plug-in's, and an account without the stacks that tell clears nothing. What
// holds the plug-in is named in the verdict's words.
TEST(ArdourStacks, OnlyACrashOrHangOutsideThePluginIsArdoursOwn) {
    // This path holds the word "ardour" in a folder name although the library is the plug-in's. A
    // frame may therefore be taken as Ardour's only by the folder prefix above, not by the word.
    // The bundle's folder, "Tamsel ZIZ.vst3", also begins like the file name, so only the last
    // part of the path tells the module.
    const std::string library = "/work/build/ardour-round-trip/vst3/Tamsel ZIZ.vst3/Contents/x86_64-linux/Tamsel ZIZ.so";
    // From and To bound each library's text, and a frame's address is compared with them. For the
    // plug-in the range is 0x7f1204516150 to 0x7f120579c73e: 0x7f12045a3b7e, used in the cases
    // below, lies inside, while 0x7f1204515c36 lies 0x51a bytes before its start and can be told
    // only by the module's name at the end of the frame. The "(*)" stands in some rows only, so
    // the path does not begin at a fixed word. The main program, GLib and libpbd have frames below
    // but no row here.
    const std::string libraries = R"(From                To                  Syms Read   Shared Object Library
0x00007f121e624a40  0x00007f121e70063e  Yes         /usr/lib/gcc/x86_64-linux-gnu/12/libasan.so
0x00007f121d5dc2b0  0x00007f121de93065  Yes (*)     /usr/lib/ardour7/libardour.so.3
0x00007f121cc7a380  0x00007f121cdce22d  Yes         /lib/x86_64-linux-gnu/libc.so.6
0x00007f1212362020  0x00007f1212379f15  Yes (*)     /usr/lib/ardour7/backends/libdummy_audiobackend.so
0x00007f1204516150  0x00007f120579c73e  Yes         )" + library + R"(
(*): Shared library is missing debugging information.
)";
    // One of the plug-in's worker threads, idle.
    const std::string worker = R"(
Thread 24 (Thread 0x7f12012896c0 (LWP 15509) "luasession"):
#0  syscall () at ../sysdeps/unix/sysv/linux/x86_64/syscall.S:38
#1  0x00007f1205556462 in zek::platform::(anonymous namespace)::futexWait(std::atomic<int>*, int, timespec const*) (word=0x60c0010e52e0, expected=2, timeout=0x0) at ../../Sources/Platform/linux/ZekEvent.cpp:23
#2  0x00007f12055572b3 in zek::platform::Event::waitFor(unsigned long long) (this=0x60c0010e52e0, nanoseconds=18446744073709551615) at ../../Sources/Platform/linux/ZekEvent.cpp:60
#3  0x00007f120545bbbd in zek::CThread::waitForUpdate() (this=0x60c0010e52d0) at ../../Sources/Core/CThread.cpp:66
#4  0x00007f120545eb11 in zek::CPersistentThread::execute() (this=0x60c0010e52d0) at ../../Sources/Core/CWorkerThreadPool.cpp:30
#5  0x00007f120545be6b in zek::CThread::ThreadFuncStub(void*) (object=0x60c0010e52d0) at ../../Sources/Core/CThread.cpp:71
#6  0x00007f121cca71f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442
#7  0x00007f121cd278ec in clone3 () at ../sysdeps/unix/sysv/linux/x86_64/clone3.S:81
)";
    // The sanitizer's abort at a double free on the main thread, the other threads given besides the
    // worker.
    auto doubleFree = [&](std::string const& others) {
        // The account keeps gdb's order: the signal with its thread, the libraries, then the
        // stacks with the highest thread number first. The worker's stack, full of the plug-in's
        // frames, thus comes before that of the crashing thread, and both threads are named
        // "luasession": the stack has to be found by its number, 1, and not by its place or name.
        // Whatever others adds must leave the verdict as it is. Frame #10 has no function name,
        // and #14 to #16 name no module. The text is complete in itself, so it can also follow an
        // interrupt's sample, where the later SIGABRT decides.
        return R"(
Thread 1 "luasession" received signal SIGABRT, Aborted.
__pthread_kill_implementation (threadid=<optimized out>, signo=signo@entry=6, no_tid=no_tid@entry=0) at ./nptl/pthread_kill.c:44
44	./nptl/pthread_kill.c: No such file or directory.
)" + libraries +
               worker + others + R"(
Thread 1 (Thread 0x7f1217f30c40 (LWP 15018) "luasession"):
#0  __pthread_kill_implementation (threadid=<optimized out>, signo=signo@entry=6, no_tid=no_tid@entry=0) at ./nptl/pthread_kill.c:44
#1  0x00007f121cca8f1f in __pthread_kill_internal (signo=6, threadid=<optimized out>) at ./nptl/pthread_kill.c:78
#2  0x00007f121cc59fb2 in __GI_raise (sig=sig@entry=6) at ../sysdeps/posix/raise.c:26
#3  0x00007f121cc44472 in __GI_abort () at ./stdlib/abort.c:79
#4  0x00007f121e6e9a07 in __sanitizer::Abort() () at /usr/lib/gcc/x86_64-linux-gnu/12/libasan.so
#5  0x00007f121e6f7f3c in __sanitizer::Die() () at /usr/lib/gcc/x86_64-linux-gnu/12/libasan.so
#6  0x00007f121e6d2b8c in __asan::ScopedInErrorReport::~ScopedInErrorReport() () at /usr/lib/gcc/x86_64-linux-gnu/12/libasan.so
#7  0x00007f121e6d1f45 in __asan::ReportDoubleFree(unsigned long, __sanitizer::BufferedStackTrace*) () at /usr/lib/gcc/x86_64-linux-gnu/12/libasan.so
#8  0x00007f121e6c9fd2 in free () at /usr/lib/gcc/x86_64-linux-gnu/12/libasan.so
#9  0x00007f121d8e3b21 in ARDOUR::PortExportChannel::~PortExportChannel() () at /usr/lib/ardour7/libardour.so.3
#10 0x00007f121d8b0e4d in  () at /usr/lib/ardour7/libardour.so.3
#11 0x00007f121d8c2a77 in ARDOUR::ExportProfileManager::~ExportProfileManager() () at /usr/lib/ardour7/libardour.so.3
#12 0x00007f121d8c2f19 in ARDOUR::ExportProfileManager::~ExportProfileManager() () at /usr/lib/ardour7/libardour.so.3
#13 0x00007f121d8e1b79 in luabridge::CFunc::Call<void (*)(), void>::f(lua_State*) () at /usr/lib/ardour7/libardour.so.3
#14 0x000055ef1c906978 in lua_pcallk ()
#15 0x000055ef1c90e669 in LuaState::do_file(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >) ()
#16 0x000055ef1c8d36fc in main ()
[Inferior 1 (process 15018) detached]
)";
    };
    // The C library's fault at a bad free on the engine's thread, from the dummy backend's callback
    // down to Ardour's export; the frame under Ardour's reset is put in as the fourth.
    auto engineCrash = [&](std::string const& fourth) {
        // All frames but #3 are fixed and belong to the C library or to Ardour, so the verdict
        // turns on fourth alone. The caller writes that frame whole, with its number "#3  " and a
        // closing line break, because "#4" follows it directly; without the break the two frames
        // would run into one line. The worker's stack again stands before the crashing thread's.
        // The line "[Switching to Thread" between the signal and the stopped frame carries no
        // thread number, so 11 has to come from the signal's line.
        return R"(
Thread 11 "audioengine" received signal SIGSEGV, Segmentation fault.
[Switching to Thread 0x7f1211954c40 (LWP 15278)]
0x00007f121cd0e3c4 in _int_free (av=0x7f121ce2ac60 <main_arena>, p=0x7f11e4012a40, have_lock=<optimized out>) at ./malloc/malloc.c:4380
4380	./malloc/malloc.c: No such file or directory.
)" + libraries + worker +
               R"(
Thread 11 (Thread 0x7f1211954c40 (LWP 15278) "audioengine"):
#0  0x00007f121cd0e3c4 in _int_free (av=0x7f121ce2ac60 <main_arena>, p=0x7f11e4012a40, have_lock=<optimized out>) at ./malloc/malloc.c:4380
#1  0x00007f121cd10f5f in __GI___libc_free (mem=0x7f11e4012a50) at ./malloc/malloc.c:3385
#2  0x00007f121d8f0d9a in ARDOUR::ExportGraphBuilder::reset() () at /usr/lib/ardour7/libardour.so.3
)" + fourth +
               R"(#4  0x00007f121d8d6b1e in ARDOUR::ExportHandler::process(unsigned int) () at /usr/lib/ardour7/libardour.so.3
#5  0x00007f121d9a1c4b in ARDOUR::Session::process_export(unsigned int) () at /usr/lib/ardour7/libardour.so.3
#6  0x00007f121d99f7e3 in ARDOUR::Session::process(unsigned int) () at /usr/lib/ardour7/libardour.so.3
#7  0x00007f121d7b5a10 in ARDOUR::AudioEngine::process_callback(unsigned int) () at /usr/lib/ardour7/libardour.so.3
#8  0x00007f1212370c0d in ARDOUR::DummyAudioBackend::main_process_thread() () at /usr/lib/ardour7/backends/libdummy_audiobackend.so
#9  0x00007f121cca71f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442
#10 0x00007f121cd278ec in clone3 () at ../sysdeps/unix/sysv/linux/x86_64/clone3.S:81
[Inferior 1 (process 15018) detached]
)";
    };
    // The plug-in's message thread, waiting for work.
    const std::string messages = R"(
Thread 25 (Thread 0x7f11f95ff6c0 (LWP 15604) "zek-host-calls"):
#0  0x00007f121ccd0f16 in __futex_abstimed_wait_common64 (private=0, cancel=true, abstime=0x0, op=393, expected=0, futex_word=0x60b000006d34) at ./nptl/futex-internal.c:57
#1  0x00007f121ccd0f16 in __futex_abstimed_wait_common (futex_word=futex_word@entry=0x60b000006d34, expected=expected@entry=0, clockid=clockid@entry=0, abstime=abstime@entry=0x0, private=private@entry=0, cancel=cancel@entry=true) at ./nptl/futex-internal.c:87
#2  0x00007f121ccd35d8 in ___pthread_cond_wait (cond=0x60b000006d08, mutex=0x60b000006ce0) at ./nptl/pthread_cond_wait.c:618
#3  0x00007f1204594b4f in zek::CAudioWrapperVST3HostCalls::runMessageThread() () at ../../Sources/Audio/VST/CAudioWrapperVST3HostCalls.cpp:111
#4  0x00007f12057ab163 in execute_native_thread_routine () at )" +
                                 library + R"(
#5  0x00007f121cca71f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442
#6  0x00007f121cd278ec in clone3 () at ../sysdeps/unix/sysv/linux/x86_64/clone3.S:81
)";
    // The plug-in's FFT planner at work, at the address given in code of the library's that gdb
    // names no function of.
    auto planner = [&](std::string const& at) {
        return R"(
Thread 26 (Thread 0x7f11f8dff6c0 (LWP 15610) "luasession"):
#0  )" + at + R"( in  () at )" +
               library + R"(
#1  0x00007f1204d71a2e in zek::(anonymous namespace)::CPlanMeasurer::execute() (this=0x6190000a2c80) at ../../Sources/Audio/RERID/CDSPRealFFT.cpp:92
#2  0x00007f120545be6b in zek::CThread::ThreadFuncStub(void*) (object=0x6190000a2c80) at ../../Sources/Core/CThread.cpp:71
#3  0x00007f121cca71f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442
#4  0x00007f121cd278ec in clone3 () at ../sysdeps/unix/sysv/linux/x86_64/clone3.S:81
)";
    };
    // A thread's header and its frames, innermost first, numbered as gdb numbers them.
    auto thread = [](std::string const& header, std::vector<std::string> const& frames) {
        // The line break in front ends in a blank line before the header, as in the stacks written
        // out by hand, and lets the result be appended to any text that ends its own last line.
        std::string text = "\n" + header + "\n";
        // The index is the frame's number, so the order of the vector decides which frame is
        // innermost: the first one becomes #0. Callers put the frames that were called last at the
        // front.
        for (std::size_t k = 0; k < frames.size(); ++k) {
            // The number is built before the line is, since its length sets the padding: index 3
            // gives "#3", two characters, and index 10 gives "#10", three.
            const std::string number = std::string("#").append(std::to_string(k));
            // The number is padded to four characters, so that the frame's text begins in the same
            // column as in gdb's own output: "#3" gets two blanks and "#10" gets one. From "#100"
            // on no blank would be left, and past four characters the unsigned subtraction would
            // wrap, so this holds for stacks of up to a hundred frames. The deepest one built here
            // has sixteen, four given by a case and twelve from graphInProcess.
            text += number + std::string(4 - number.size(), ' ') + frames[k] + "\n";
        }
        // The text ends with a line break after the last frame, so stacks can be joined with a
        // plain + in whatever order a case needs.
        return text;
    };
    // One of Ardour's graph threads in the plug-in's processing, the frames given inside it.
    auto graphInProcess = [&](std::vector<std::string> inside) {
        // The given frames are the innermost, so Ardour's way into the plug-in is appended behind
        // them, and inside is taken by value to allow that. The number of performProcess equals
        // the count of frames given: #0 with none, #1 under malloc, #3 under the lock wait, #4
        // when a call back into Ardour lies between. Its address stays the same, so two samples
        // with different numbers still show the same frame. A frame of the plug-in's among those
        // given, such as the FFT's forward, takes over as the innermost, and performProcess then
        // no longer counts as the place where the thread runs.
        inside.insert(
            inside.end(),
            {"0x00007f1204594808 in zek::CAudioWrapper::performProcess(void**, void**, int) (this=0x61d000168ac0, "
             "inputs=0x7f121117ed40, outputs=0x7f121117ed20, count=256) at ../../Sources/Audio/CAudioWrapper.cpp:604",
             "0x00007f1204579e48 in zek::CAudioWrapperVST3::process(zek::vst3::ProcessData&) (this=0x61d000168a90, "
             "data=...) at ../../Sources/Audio/VST/CAudioWrapperVST3.cpp:428",
             "0x00007f121de38b92 in Steinberg::VST3PI::process(float**, float**, unsigned int) () at "
             "/usr/lib/ardour7/libardour.so.3",
             "0x00007f121de3a025 in ARDOUR::VST3Plugin::connect_and_run(ARDOUR::BufferSet&, long, long, double, "
             "ARDOUR::ChanMapping const&, ARDOUR::ChanMapping const&, unsigned int, long) () at "
             "/usr/lib/ardour7/libardour.so.3",
             "0x00007f121db4e58f in ARDOUR::PluginInsert::connect_and_run(ARDOUR::BufferSet&, long, long, double, "
             "unsigned int, long, bool) () at /usr/lib/ardour7/libardour.so.3",
             "0x00007f121db50996 in ARDOUR::PluginInsert::run(ARDOUR::BufferSet&, long, long, double, unsigned int, "
             "bool) () at /usr/lib/ardour7/libardour.so.3",
             "0x00007f121dc0dec5 in ARDOUR::Route::process_output_buffers(ARDOUR::BufferSet&, long, long, unsigned "
             "int, bool, bool) () at /usr/lib/ardour7/libardour.so.3",
             "0x00007f121d814e31 in ARDOUR::Graph::process_one_route(ARDOUR::Route*) () at "
             "/usr/lib/ardour7/libardour.so.3",
             "0x00007f121d814a38 in ARDOUR::Graph::main_thread() () at /usr/lib/ardour7/libardour.so.3",
             "0x00007f12123649a9 in ARDOUR::DummyAudioBackend::dummy_process_thread(void*) () at "
             "/usr/lib/ardour7/backends/libdummy_audiobackend.so",
             "0x00007f121cca71f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442",
             "0x00007f121cd278ec in clone3 () at ../sysdeps/unix/sysv/linux/x86_64/clone3.S:81"});
        // The delimiter gdb is needed because the thread's name ends in a parenthesis followed by
        // a quote, which would close a raw string without one. The thread's number, 12, is also
        // that of graphIdle: two samples are matched by thread, so a case that goes from
        // processing to graphIdle shows one thread that has left the plug-in, not two threads.
        return thread(R"gdb(Thread 12 (Thread 0x7f1211182c40 (LWP 15283) "RT-main-(nil)"):)gdb", inside);
    };
    // Running there, and waiting there on a lock of the plug-in's.
    const std::string processing = graphInProcess({});
    // The first two frames have no address, as gdb prints inlined ones, so their place must be
    // told by the source; it is relative, like the plug-in's "../../Sources/", but does not lie in
    // the plug-in's sources. The third frame is the outermost of the wait, and it is the one the
    // verdict names: "#2 ___pthread_mutex_lock inside #3". The frames are also used one by one
    // where another call, such as Ardour's restartComponent, lies between the lock and the
    // plug-in.
    const std::vector<std::string> lockWait = {
        "futex_wait (private=0, expected=2, futex_word=0x60b000007e80) at ../sysdeps/nptl/futex-internal.h:146",
        "__GI___lll_lock_wait (futex=futex@entry=0x60b000007e80, private=0) at ./nptl/lowlevellock.c:49",
        "0x00007f121ccaa482 in ___pthread_mutex_lock (mutex=0x60b000007e80) at ./nptl/pthread_mutex_lock.c:93"};
    // The wait takes #0 to #2 and performProcess becomes #3. One sample with this stack is enough
    // to hold the thread, unlike a running one, which needs the same frame in both: the case that
    // runs first and waits in the second sample is the plug-in's too. In a crash on another thread
    // the same stack counts for nothing.
    const std::string lockedInProcess = graphInProcess(lockWait);
    // The same graph thread idle.
    const std::string graphIdle = R"gdb(
Thread 12 (Thread 0x7f1211182c40 (LWP 15283) "RT-main-(nil)"):
#0  0x00007f121cd1f829 in syscall () at ../sysdeps/unix/sysv/linux/x86_64/syscall.S:38
#1  0x00007f121ed53ada in PBD::Semaphore::wait() () at /usr/lib/ardour7/libpbd.so.4
#2  0x00007f121d8141f6 in ARDOUR::Graph::reached_terminal_node() () at /usr/lib/ardour7/libardour.so.3
#3  0x00007f121d814a38 in ARDOUR::Graph::main_thread() () at /usr/lib/ardour7/libardour.so.3
#4  0x00007f12123649a9 in ARDOUR::DummyAudioBackend::dummy_process_thread(void*) () at /usr/lib/ardour7/backends/libdummy_audiobackend.so
#5  0x00007f121cca71f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442
#6  0x00007f121cd278ec in clone3 () at ../sysdeps/unix/sysv/linux/x86_64/clone3.S:81
)gdb";
    // The script's thread waiting on an export.
    const std::string exporting = R"(
Thread 1 (Thread 0x7f1217f30c40 (LWP 15018) "luasession"):
#0  0x00007f121cd0e545 in __GI___clock_nanosleep (clock_id=clock_id@entry=0, flags=flags@entry=0, req=0x7ffd2a3e00f0, rem=0x7ffd2a3e0100) at ../sysdeps/unix/sysv/linux/clock_nanosleep.c:48
#1  0x00007f121cd12e53 in __GI___nanosleep (req=<optimized out>, rem=<optimized out>) at ../sysdeps/unix/sysv/linux/nanosleep.c:25
#2  0x00007f121e4b975f in g_usleep () at /lib/x86_64-linux-gnu/libglib-2.0.so.0
#3  0x00007f121dd35b56 in ARDOUR::SimpleExport::run_export() () at /usr/lib/ardour7/libardour.so.3
#4  0x00007f121d8ff919 in luabridge::CFunc::CallMember<bool (ARDOUR::SimpleExport::*)(), bool>::f(lua_State*) () at /usr/lib/ardour7/libardour.so.3
#5  0x000055ef1c906978 in lua_pcallk ()
#6  0x000055ef1c90e669 in LuaState::do_file(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >) ()
#7  0x000055ef1c8d36fc in main ()
)";
    // The script's thread in load_preset, waiting on a lock in the plug-in.
    const std::string loading = R"(
Thread 1 (Thread 0x7f1217f30c40 (LWP 15018) "luasession"):
#0  futex_wait (private=0, expected=2, futex_word=0x60b000007e80) at ../sysdeps/nptl/futex-internal.h:146
#1  __GI___lll_lock_wait (futex=futex@entry=0x60b000007e80, private=0) at ./nptl/lowlevellock.c:49
#2  0x00007f121ccaa482 in ___pthread_mutex_lock (mutex=0x60b000007e80) at ./nptl/pthread_mutex_lock.c:93
#3  0x00007f120457d8a4 in zek::CAudioWrapperVST3::setParamNormalized(unsigned int, double) (this=0x61d000148c90, id=999, value=0.3333333432674408) at ../../Sources/Audio/VST/CAudioWrapperVST3.cpp:528
#4  0x00007f121de32622 in Steinberg::VST3PI::set_program(int, int) () at /usr/lib/ardour7/libardour.so.3
#5  0x00007f121de45b07 in ARDOUR::VST3Plugin::load_preset(ARDOUR::Plugin::PresetRecord) () at /usr/lib/ardour7/libardour.so.3
#6  0x00007f121d9a1712 in luabridge::CFunc::CallMemberPtr<bool (ARDOUR::Plugin::*)(ARDOUR::Plugin::PresetRecord), ARDOUR::Plugin, bool>::f(lua_State*) () at /usr/lib/ardour7/libardour.so.3
#7  0x000055ef1c906978 in lua_pcallk ()
#8  0x000055ef1c90e669 in LuaState::do_file(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >) ()
#9  0x000055ef1c8d36fc in main ()
)";
    // gdb's interrupt, taken by whichever thread the system chose, then the plug-in's idle threads
    // and those given.
    auto interrupt = [&](std::string const& threads) {
        // The interrupt lands on thread 24, one of the plug-in's workers, whose stack has the
        // plug-in's frames. If SIGINT were judged like a crash, every hang here would be the
        // plug-in's; it only marks a sample. The message thread and the worker are in each sample
        // too, both waiting in the plug-in's own frames, so a hang can come out as Ardour's only
        // if such idle threads are not counted as held.
        return R"(
Thread 24 "luasession" received signal SIGINT, Interrupt.
0x00007f121cd1f829 in syscall () at ../sysdeps/unix/sysv/linux/x86_64/syscall.S:38
)" + libraries +
               messages + worker + threads;
    };
    // A step that did not end: gdb's interrupt, and another a second later, with the threads given
    // at each (the same when only the first are given).
    auto hang = [&](std::string const& threads, std::string const& later = "") {
        // Each sample is a full interrupt with its own libraries and stacks, so the count of
        // interrupts is the count of samples. An empty later repeats the first threads, which
        // makes any thread that runs in the plug-in a spinning one: hang(processing + exporting)
        // is the plug-in's, while the same with graphIdle + exporting as the second sample is
        // Ardour's. A case about a thread that merely passes through the plug-in must therefore
        // give both samples.
        return interrupt(threads) + interrupt(later.empty() ? threads : later) + "ended: -1 2\n";
    };
    // Frames as gdb prints them without their addresses.
    auto withoutAddresses = [](std::string text) {
        // With multiline the ^ matches at the start of each line, not just of the whole account.
        // The number and its blanks are kept as $1 and the address goes with its " in ": "#3
        // 0x00007f120457d8a4 in zek::" becomes "#3  zek::". The library table and the line of the
        // stopped frame do not begin with "#" and keep their addresses, and frames that had none
        // stay as they are. What is left to tell a frame of the plug-in's is its source or the
        // module at its end.
        return std::regex_replace(text, std::regex(R"(^(#\d+\s+)0x[0-9a-f]+ in )", std::regex::multiline),
                                  "$1");
    };
    // The plug-in's message thread inside its restart, a call into Ardour, waiting on Ardour's lock.
    const std::string restarting = thread(
        R"(Thread 27 (Thread 0x7f11f7dff6c0 (LWP 15612) "zek-host-calls"):)",
        {lockWait[0], lockWait[1], lockWait[2],
         "0x00007f121de2f4d1 in Steinberg::VST3PI::restartComponent(int) () at /usr/lib/ardour7/libardour.so.3",
         "0x00007f1204594b4f in zek::CAudioWrapperVST3HostCalls::runMessageThread() () at "
         "../../Sources/Audio/VST/CAudioWrapperVST3HostCalls.cpp:118",
         "0x00007f12057ab163 in execute_native_thread_routine () at " + library,
         "0x00007f121cca71f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442",
         "0x00007f121cd278ec in clone3 () at ../sysdeps/unix/sysv/linux/x86_64/clone3.S:81"});
    // The script's thread reading a value, running in the plug-in.
    const std::string reading = thread(
        R"(Thread 1 (Thread 0x7f1217f30c40 (LWP 15018) "luasession"):)",
        {"0x00007f120457e1c0 in zek::CAudioWrapperVST3::getParamNormalized(unsigned int) (this=0x61d000148c90, "
         "id=8) at ../../Sources/Audio/VST/CAudioWrapperVST3.cpp:547",
         "0x00007f121de31b2e in Steinberg::VST3PI::get_parameter(unsigned int) const () at "
         "/usr/lib/ardour7/libardour.so.3",
         "0x00007f121d9a1712 in ARDOUR::LuaAPI::get_processor_param(std::shared_ptr<ARDOUR::Processor>, unsigned "
         "int, bool&) () at /usr/lib/ardour7/libardour.so.3",
         "0x000055ef1c906978 in lua_pcallk ()", "0x000055ef1c8d36fc in main ()"});
    // The rows are filled by position, so the order of the members is part of the table. Many rows
    // come in pairs that differ in a single point, such as a thread at the same frame a second
    // later or at a deeper one, so that a failure shows which part of the rule gave way. A new
    // rule is best given a row on each side of its limit.
    struct Case {
        // Printed with a failed check. "The same" refers to the row or rows just before, so rows
        // cannot be reordered without rewording these.
        char const* what;
        // Held by value, since most accounts are temporaries put together from the pieces above.
        // They are all built before the first one is judged.
        std::string account;
        // True needs stacks that clear the plug-in. False covers two different outcomes: the
        // plug-in is involved, or the account does not tell, as with no signal, a single sample of
        // a hang or no stack of the script's thread. The words checked next to it keep these
        // apart.
        bool ardoursOwn;
        // Part of the verdict's words.
        char const* says;
    } const cases[] = {
        {"a double free in Ardour's export teardown", doubleFree(""), true,
         R"(the thread that received SIGABRT, thread 1 "luasession", has no frame of the plug-in)"},
        {"the same with a thread of Ardour's in the plug-in", doubleFree(lockedInProcess), true, "SIGABRT"},
        {"a free on the engine's thread",
         engineCrash("#3  0x00007f121d8e1f02 in ARDOUR::ExportGraphBuilder::cleanup(bool) () at "
                     "/usr/lib/ardour7/libardour.so.3\n"),
         true, R"(thread 11 "audioengine", has no frame)"},
        {"a frame of the plug-in with its source",
         engineCrash(
             "#3  0x00007f12045a3b7e in zek::CAudioWrapper::performProcess(int) (this=0x61d000078e80, "
             "frames=256) at ../../Sources/Audio/CAudioWrapper.cpp:512\n"),
         false,
         R"(the thread that received SIGSEGV, thread 11 "audioengine", is in the plug-in at #3 )"
         "zek::CAudioWrapper::performProcess(int)"},
        // Known by its address only: its source is a header of the C++ library.
        {"a frame of the plug-in in a header of the C++ library",
         engineCrash(
             "#3  0x00007f12045a3b7e in std::vector<float, std::allocator<float> >::operator[](unsigned "
             "long) (this=0x6060000a1b20, __n=0) at /usr/include/c++/12/bits/stl_vector.h:1123\n"),
         false, "in the plug-in at #3 std::vector"},
        {"a frame of the plug-in without its address",
         engineCrash("#3  zek::CAudioWrapper::performProcess(int) (this=0x61d000078e80, frames=256) at "
                     "../../Sources/Audio/CAudioWrapper.cpp:512\n"),
         false, "in the plug-in at #3"},
        {"the same built with absolute source paths",
         engineCrash("#3  zek::CAudioWrapper::performProcess(int) (this=0x61d000078e80, frames=256) at "
                     "/home/ci/zek/Sources/Audio/CAudioWrapper.cpp:512\n"),
         false, "in the plug-in at #3"},
        // Named by gdb only: its address lies before the library's text, in its call table.
        {"a frame of the plug-in without debug information",
         engineCrash("#3  0x00007f1204515c36 in free@plt () at " + library + "\n"), false,
         "in the plug-in at #3 free@plt"},
        {"the same as an older gdb names it",
         engineCrash("#3  0x00007f1204515c36 in free@plt () from " + library + "\n"), false,
         "in the plug-in at #3 free@plt"},
        {"no stacks: gdb could not start Ardour", "(no stacks: gdb could not start a program under it)\n", false,
         "names no signal"},
        {"a hang with the script on an export, Ardour's threads out of the plug-in, its own idle",
         hang(graphIdle + exporting), true, "the plug-in holds no thread"},
        {"the same, the plug-in's FFT planner at work", hang(graphIdle + exporting + planner("0x00007f1204e31a10"),
                                                             graphIdle + exporting + planner("0x00007f1204e2f3c8")),
         true, "the plug-in holds no thread"},
        {"a thread of Ardour's running in the plug-in's process", hang(processing + exporting, graphIdle + exporting),
         true, "the plug-in holds no thread"},
        {"the same printed without addresses",
         withoutAddresses(hang(processing + exporting, graphIdle + exporting)), true, "the plug-in holds no thread"},
        {"a thread of Ardour's in the plug-in's process, in the sanitizer's allocator",
         hang(graphInProcess({"0x00007f121e6c9a31 in malloc () at /usr/lib/gcc/x86_64-linux-gnu/12/libasan.so"}) +
                  exporting,
              graphIdle + exporting),
         true, "the plug-in holds no thread"},
        // Two samples a second apart: a thread that runs at the same innermost frame of the
        // plug-in's in both spins there.
        {"a thread of Ardour's running at the same frame of the plug-in's a second later", hang(processing + exporting),
         false,
         "thread 12 \"RT-main-(nil)\" spins in the plug-in: it runs at #0 "
         "zek::CAudioWrapper::performProcess(void**, void**, int) in both samples"},
        {"the same printed without addresses", withoutAddresses(hang(processing + exporting)), false,
         "thread 12 \"RT-main-(nil)\" spins in the plug-in"},
        {"the same, in the sanitizer's allocator once",
         hang(graphInProcess({"0x00007f121e6c9a31 in malloc () at /usr/lib/gcc/x86_64-linux-gnu/12/libasan.so"}) +
                  exporting,
              processing + exporting),
         false, "spins in the plug-in: it runs at #1 zek::CAudioWrapper::performProcess"},
        {"a thread of Ardour's running deeper in the plug-in a second later",
         hang(processing + exporting,
              graphInProcess({"0x00007f12045b0e12 in zek::CDSPRealFFT::forward(float*) (this=0x6190000a2c80, "
                              "data=0x7f1200a3c800) at ../../Sources/Audio/RERID/CDSPRealFFT.cpp:141"}) +
                  exporting),
         true, "the plug-in holds no thread"},
        {"the plug-in's FFT planner at the same frame, known by its address only, a second later",
         hang(graphIdle + exporting + planner("0x00007f1204e31a10")), false,
         "thread 26 \"luasession\" spins in the plug-in: it runs at #0 ??"},
        {"a thread of Ardour's running in the plug-in, then waiting there", hang(processing + exporting,
                                                                                 lockedInProcess + exporting),
         false, "thread 12 \"RT-main-(nil)\" of Ardour's waits in the plug-in"},
        {"a hang with one sample", interrupt(graphIdle + exporting) + "ended: -1 2\n", false, "one sample of the hang"},
        {"Ardour's own crash between the samples", interrupt(graphIdle + exporting) + doubleFree(""), true,
         R"(the thread that received SIGABRT, thread 1 "luasession", has no frame of the plug-in)"},
        {"a thread of Ardour's waiting on a lock in the plug-in's process", hang(lockedInProcess + exporting), false,
         "thread 12 \"RT-main-(nil)\" of Ardour's waits in the plug-in: #2 ___pthread_mutex_lock inside #3 "
         "zek::CAudioWrapper::performProcess(void**, void**, int)"},
        {"the same printed without addresses", withoutAddresses(hang(lockedInProcess + exporting)), false,
         "thread 12 \"RT-main-(nil)\" of Ardour's waits in the plug-in"},
        {"a thread of Ardour's waiting on a condition in the plug-in's process",
         hang(graphInProcess({"0x00007f121ccd35d8 in ___pthread_cond_wait (cond=0x60b000006d08, "
                              "mutex=0x60b000006ce0) at ./nptl/pthread_cond_wait.c:618"}) +
              exporting),
         false, "#0 ___pthread_cond_wait inside #1"},
        {"a thread of Ardour's asleep in the plug-in's process",
         hang(graphInProcess({"0x00007f121cd0e545 in __GI___clock_nanosleep (clock_id=0, flags=0, "
                              "req=0x7f121117e0f0, rem=0x0) at ../sysdeps/unix/sysv/linux/clock_nanosleep.c:48",
                              "0x00007f121cd12e53 in __GI___nanosleep (req=<optimized out>, rem=<optimized out>) "
                              "at ../sysdeps/unix/sysv/linux/nanosleep.c:25"}) +
              exporting),
         false, "#1 __GI___nanosleep inside #2"},
        {"a thread of Ardour's in the plug-in, waiting in a call back into Ardour",
         hang(graphInProcess({lockWait[0], lockWait[1], lockWait[2],
                              "0x00007f121de2f4d1 in Steinberg::VST3PI::restartComponent(int) () at "
                              "/usr/lib/ardour7/libardour.so.3"}) +
              exporting),
         false, "#2 ___pthread_mutex_lock inside #4 zek::CAudioWrapper::performProcess"},
        {"the plug-in's message thread inside a call into Ardour", hang(graphIdle + exporting + restarting), false,
         R"(the plug-in's thread 27 "zek-host-calls" is inside a call into Ardour at #3 )"
         "Steinberg::VST3PI::restartComponent(int)"},
        {"the script's thread waiting in the plug-in", hang(graphIdle + loading), false,
         "the script's thread is in the plug-in at #3 zek::CAudioWrapperVST3::setParamNormalized"},
        {"the same printed without addresses", withoutAddresses(hang(graphIdle + loading)), false,
         "the script's thread is in the plug-in at #3"},
        {"the script's thread running in the plug-in", hang(graphIdle + reading), false,
         "the script's thread is in the plug-in at #0 zek::CAudioWrapperVST3::getParamNormalized"},
        {"a hang with no stack of the script's thread", hang(graphIdle), false, "no stack of the script's thread"},
    };
    // The checks are EXPECT and not ASSERT, so a row that fails does not hide the ones after it.
    // Nothing is carried from one row to the next but the constant inputs, so each verdict rests
    // on its own account.
    for (Case const& c : cases) {
        // The module and the folder are the same for every row, so a differing verdict can only
        // come from the account's text.
        const zek::test::StacksVerdict verdict = judgeStacks(c.account, ModuleFile, ArdourLibraries);
        // The verdict's own words are printed with the row's name, because the flag alone would
        // not show which thread or frame led to it.
        EXPECT_EQ(verdict.ardoursOwn, c.ardoursOwn) << c.what << ": " << verdict.why;
        // A right flag for a wrong reason fails here: a hang with one sample and one with a thread
        // held are both false, but only the first may say "one sample of the hang". The search is
        // for a part of the text, so the wording around it may change, yet the frame numbers in
        // it, such as "#2 ___pthread_mutex_lock inside #4", fix exactly which frames were picked.
        EXPECT_NE(verdict.why.find(c.says), std::string::npos) << c.what << ": " << verdict.why;
    }
}

} // namespace

} // namespace ardour_stacks_test

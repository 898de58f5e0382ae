// The product in a real host: Debian's Ardour, headless (ardour7-lua with its dummy audio
// backend). For each factory program, a session with the plug-in on a track picks the program with
// load_preset, sets one band, is saved, closed and opened again, and exports a render of the band
// tones; the render matches zek-vst3-host's processing of the same tones with the same program and
// band within 0.05 dB at every band centre, and the values Ardour saved as its own copy of the
// parameters are the ones zek-vst3-host lists for them. On one more track every program is loaded in
// turn with Ardour's values read right after each load, then a user preset is saved with the band
// set, the band changed and the preset loaded back: after each load Ardour comes to hold the
// values of what was loaded, and a render of it matches zek-vst3-host's, before and after the
// session is opened again; so does a program loaded again after the user preset went over it.
// Lo-Fi loaded after a band was set on Presence, its values read at once, comes to have Lo-Fi's
// values, and its render matches zek-vst3-host's of Lo-Fi. Ardour's script tells of every step it
// ends, and a step that does not end in StepSeconds fails the test instead of hanging it; a wait for
// Ardour's values that does not end in ValuesSeconds fails, naming the values still wrong. Ardour
// keeps its configuration, cache and sessions in a folder of the build tree and sees only this
// build's bundle.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CErrorCode.h"
#include "CWaveFile.h"
#include "ZekTestEnv.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char Lua[] = "/usr/bin/ardour7-lua";
constexpr char Scanner[] = "/usr/lib/ardour7/ardour-vst3-scanner";
constexpr char Gdb[] = "/usr/bin/gdb";
// Where Ardour's own libraries lie.
constexpr char ArdourLibraries[] = "/usr/lib/ardour7/";
// The file of the plug-in's library in its bundle.
constexpr char ModuleFile[] = "Tamsel ZIZ.so";
// Under the sanitizers Ardour and the bundle run many times slower.
constexpr int StepSeconds = 120;
// How long the script waits for Ardour to hold the values of what was loaded: less than a step
// may take, so that a restart that never comes fails in words, naming the values still wrong.
constexpr int ValuesSeconds = StepSeconds / 2;
constexpr double Rate = 48000, Seconds = 1.5, Amplitude = 0.03, Tolerance = 0.05;
// Band 10 ("1EQ9") at 0.75: 6 dB.
constexpr int Band = 10;
constexpr char BandValue[] = "0.75";
constexpr char UserPreset[] = "User One";
const std::vector<std::string> Programs = {"Default",    "Brighter and Bassy", "Presence", "Side Bass Removal",
                                           "Mids Boost", "Lo-Fi",              "Ultra Bass Boost"};

double bandCentre(int k) {
    return 20.0 * std::pow(1000.0, k / 15.0);
}

struct Outcome {
    int status = -1;
    // The signal that ended it; 0 when it exited.
    int signal = 0;
    std::string output;
    // The step that did not end in time; empty when none.
    std::string stuckAfter;
    // When asked for, gdb's account of the run: where its threads were when it crashed or a step
    // hung.
    std::string stacks;
};

// Starts argv with env, its standard output and error into outFd; -1 when it cannot. The child
// leads a process group of its own. Returns once the program runs: a pipe that its exec closes
// tells.
pid_t spawn(std::vector<std::string> const& argv, std::vector<std::string> const& env, int outFd) {
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(outFd, STDOUT_FILENO);
        dup2(outFd, STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        std::vector<char*> args, envp;
        for (std::string const& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (std::string const& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(started[1]);
    char byte;
    while (pid > 0 && read(started[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(started[0]);
    return pid;
}

// A program to start and its environment.
struct Command {
    std::vector<std::string> argv, env;
};

// gdb with program under it, so that a crash or a hang tells where every thread was: gdb stops the
// program at a signal of a crash (or at gdb's own interrupt, for a hang), writes the libraries, the
// stack of every thread with each frame's address and how the program ended ("ended: <exit code or
// -1> <signal that stopped it or 0>") to the file account, and ends it. Other signals pass unseen.
// gdb's environment is the program's without LD_PRELOAD, which only the program gets. Started so,
// the program is gdb's child, which Yama's ptrace_scope 1 lets gdb trace without CAP_SYS_PTRACE,
// where attaching to it would be refused.
Command underGdb(Command const& program, fs::path const& account) {
    Command gdb;
    gdb.argv = {Gdb, "-nx", "-batch", "-iex", "set logging file " + account.string()};
    // The program's addresses stay randomised, as they are without gdb (a container may not let gdb
    // turn that off).
    for (char const* setting : {"logging overwrite on", "logging redirect on", "logging enabled on",
                                "debuginfod enabled off", "disable-randomization off"})
        gdb.argv.insert(gdb.argv.end(), {"-iex", std::string("set ") + setting});
    std::vector<std::string> commands = {
        "set print thread-events off",    "set print frame-info location-and-address",
        "handle all nostop noprint pass", "handle SIGSEGV SIGBUS SIGILL SIGFPE SIGABRT stop print",
        "unset environment LINES",        "unset environment COLUMNS"};
    for (std::string const& e : program.env)
        if (e.rfind("LD_PRELOAD=", 0) == 0)
            commands.push_back("set environment " + e);
        else
            gdb.env.push_back(e);
    commands.insert(commands.end(), {"run", "info sharedlibrary", "thread apply all bt",
                                     R"(printf "ended: %d %d\n", $_isvoid($_exitcode) ? -1 : $_exitcode, )"
                                     R"($_isvoid($_exitcode) ? $_siginfo.si_signo : 0)"});
    for (std::string const& c : commands)
        gdb.argv.insert(gdb.argv.end(), {"-ex", c});
    gdb.argv.push_back("--args");
    gdb.argv.insert(gdb.argv.end(), program.argv.begin(), program.argv.end());
    return gdb;
}

// Runs program, its output read line by line: each line that starts with "step " is a step that
// ended, and the program must end one within stepSeconds or be stopped. Given an account file, gdb
// runs it (see underGdb) and its account is kept.
Outcome run(Command const& program, int stepSeconds, fs::path const& account = {}) {
    Outcome result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    const bool traced = !account.empty();
    if (traced) fs::remove(account);
    const Command command = traced ? underGdb(program, account) : program;
    const pid_t pid = spawn(command.argv, command.env, out[1]);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return result;
    }
    // Appends what fd has to into; false at its end.
    auto take = [](int fd, std::string& into) {
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) into.append(buffer, std::size_t(n));
        return n > 0 || (n < 0 && errno == EINTR);
    };
    std::string lastStep = "the start";
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(stepSeconds);
    std::size_t scanned = 0;
    for (bool outOpen = true; outOpen;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.stuckAfter = lastStep;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) continue;
        outOpen = take(out[0], result.output);
        for (std::size_t end; (end = result.output.find('\n', scanned)) != std::string::npos;
             scanned = end + 1)
            if (result.output.compare(scanned, 5, "step ") == 0) {
                lastStep = result.output.substr(scanned + 5, end - scanned - 5);
                deadline = Clock::now() + std::chrono::seconds(stepSeconds);
            }
    }
    int status = 0;
    if (!result.stuckAfter.empty() && traced) {
        // Its interrupt has gdb stop the program, tell where the threads are and end it.
        kill(pid, SIGINT);
        constexpr int GdbSeconds = 60;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(GdbSeconds);
        while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < end)
            poll(nullptr, 0, 100);
    }
    if (!result.stuckAfter.empty()) kill(-pid, SIGKILL);
    close(out[0]);
    waitpid(pid, &status, 0);
    if (!traced) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return result;
    }
    // How the program ended is gdb's to tell; unknown when gdb did not get to.
    std::ifstream in(account);
    static const std::regex ended(R"(ended: (-?\d+) (\d+))");
    for (std::string line; std::getline(in, line);) {
        result.stacks += line + '\n';
        if (std::smatch m; std::regex_match(line, m, ended)) {
            result.status = std::stoi(m[1]);
            result.signal = std::stoi(m[2]);
        }
    }
    return result;
}

// Why gdb cannot start a program under it and take its stacks; empty when it can. A stricter
// ptrace_scope than 1, a filter of system calls, or a tracer of this test's own still refuses it.
std::string whyNoStacks(std::vector<std::string> const& env, fs::path const& account) {
    if (access(Gdb, X_OK) != 0) return "gdb is not installed";
    const Outcome probe = run({{"/bin/true"}, env}, StepSeconds, account);
    if (probe.status == 0) return "";
    std::string why = "gdb could not start a program under it";
    // What the system answers a child that asks to be traced, as gdb's does.
    const pid_t child = fork();
    if (child == 0) _exit(ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : errno);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        why += " (ptrace: " + std::string(strerror(WEXITSTATUS(status))) + ")";
    std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
    if (int level; scope >> level) why += " (Yama's ptrace_scope is " + std::to_string(level) + ")";
    return why + ". gdb said: " + probe.output + probe.stacks;
}

// Whether a crash or a hang calls for the session to run again, from gdb's account of it: only
// when the plug-in is not in it.
// - A crash: no frame of the thread that received the signal lies in the library named module (the
//   file name). The fault is then Ardour's own, as Ardour 7's double free in its export teardown is.
// - A hang (stopped by gdb's interrupt): no frame of the stuck thread, the script's (the main thread,
//   gdb's thread 1), lies in the module, nor one of any thread that runs Ardour's code (has a frame
//   in Ardour's libraries): any of these may hold the script up, by a lock or by work it waits for,
//   and gdb's account does not tell which. The plug-in's own threads hold Ardour up only through a
//   thread of Ardour's waiting in the module, so they alone do not count.
// A frame is the module's when gdb names the module at the end of the frame (after "at" or "from",
// by gdb's version), when its address lies in the module's text as "info sharedlibrary" lists it,
// or, where neither tells (gdb prints no address for a frame inlined or stopped at the start of a
// line), when its source file lies in the module's sources (a debug build's "at ../../Sources/…").
// An account without the stack of the stuck or crashing thread cannot clear the plug-in: no rerun.
bool rerunsAfterCrash(std::string const& account, std::string const& module) {
    static const std::regex signalled(R"re(^(?:Thread (\d+) .*|Program) received signal (SIG[A-Z]+))re");
    static const std::regex library(R"re(^(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+\S+(?: \(\*\))?\s+(/.+)$)re");
    static const std::regex header(R"re(^Thread (\d+) \(.*\):$)re");
    static const std::regex frame(R"re(^#\d+\s+(0x[0-9a-f]+ in )?)re");
    static const std::regex named(R"re( (?:at|from) (/[^:]+)$)re");
    static const std::regex ourSource(R"re( at (?:(?:\.\.?/)*|/.*/)Sources/[^:]+:\d+$)re");
    struct Text {
        unsigned long long low, high;
        std::string path;
    };
    std::vector<Text> libraries;
    std::map<std::string, std::vector<std::string>> threads;
    std::string stopped, signal, thread;
    std::istringstream in(account);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, signalled)) {
            stopped = m[1].matched ? m[1].str() : "1";
            signal = m[2];
        } else if (std::regex_match(line, m, library)) {
            libraries.push_back({std::stoull(m[1], nullptr, 16), std::stoull(m[2], nullptr, 16), m[3]});
        } else if (std::regex_match(line, m, header)) {
            thread = m[1];
            threads[thread];
        } else if (!thread.empty() && std::regex_search(line, frame)) {
            threads[thread].push_back(line);
        }
    }
    // The library of a frame, as gdb names it or by its address; empty when neither tells.
    auto libraryOf = [&](std::string const& line) -> std::string {
        std::smatch m;
        if (std::regex_search(line, m, named)) return m[1];
        if (std::regex_search(line, m, frame) && m[1].matched) {
            const unsigned long long pc = std::stoull(m[1], nullptr, 16);
            for (Text const& t : libraries)
                if (pc >= t.low && pc < t.high) return t.path;
        }
        return "";
    };
    auto inModule = [&](std::string const& line) {
        const std::string path = libraryOf(line);
        return path.empty() ? std::regex_search(line, ourSource) : path.ends_with("/" + module);
    };
    auto inArdour = [&](std::string const& line) { return libraryOf(line).starts_with(ArdourLibraries); };
    const bool hang = signal == "SIGINT";
    const std::string stuck = hang ? "1" : stopped;
    if (threads[stuck].empty()) return false;
    for (auto const& [number, frames] : threads)
        if (std::any_of(frames.begin(), frames.end(), inModule) &&
            (number == stuck || (hang && std::any_of(frames.begin(), frames.end(), inArdour))))
            return false;
    return true;
}

// The two channels of a wave file; empty when it does not read.
std::vector<std::vector<double>> readWave(fs::path const& path) {
    zek::CWaveFile wave;
    std::vector<std::vector<double>> channels;
    if (long err = wave.loadFile(zek::CString(path.c_str()))) {
        zek::freeErrorCode(err);
        return channels;
    }
    channels.assign(std::size_t(wave.channelCount), std::vector<double>(std::size_t(wave.sampleCount)));
    std::vector<double*> pointers;
    for (auto& c : channels)
        pointers.push_back(c.data());
    int delivered = 0;
    if (long err = wave.readData(pointers.data(), int(wave.sampleCount), delivered)) {
        zek::freeErrorCode(err);
        channels.clear();
    }
    return channels;
}

bool writeTones(fs::path const& path) {
    const int frames = int(Seconds * Rate);
    std::vector<double> tones(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        double v = 0;
        for (int k = 0; k < 16; ++k)
            v += std::sin(2 * M_PI * bandCentre(k) * (n / Rate));
        tones[std::size_t(n)] = Amplitude * v;
    }
    zek::CWaveFile wave;
    wave.isFloat = true;
    wave.sampleRate = Rate;
    wave.channelCount = 2;
    wave.physicalBitDepth = wave.realBitDepth = 32;
    wave.blockAlign = 8;
    double const* channels[2] = {tones.data(), tones.data()};
    long err = wave.saveFile(zek::CString(path.c_str()));
    if (!err) err = wave.writeData(channels, frames);
    if (!err) err = wave.finalize();
    zek::freeErrorCode(err);
    return err == 0;
}

// The parameter values zek-vst3-host --list prints, by id.
std::map<int, double> listedValues(std::string const& output) {
    std::map<int, double> values;
    static const std::regex line(R"re(^\s*(\d+) ".*" .* value (\S+) = )re");
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);)
        if (std::smatch m; std::regex_search(text, m, line)) values[std::stoi(m[1])] = std::stod(m[2]);
    return values;
}

// The parameter values Ardour saved for the plug-in of a track ("Port" nodes), by id.
std::map<int, double> savedValues(fs::path const& session, std::string const& track) {
    std::ifstream in(session);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::map<int, double> values;
    // The track's route, then its plug-in's state.
    std::size_t from = text.find(" name=\"" + track + "\" default-type=");
    from = from == std::string::npos ? from : text.find("<vst3 ", from);
    if (from == std::string::npos) return values;
    const std::string plugin = text.substr(from, text.find("</vst3>", from) - from);
    static const std::regex port(R"re(<Port id="(\d+)" value="([^"]+)"/>)re");
    for (std::sregex_iterator m(plugin.begin(), plugin.end(), port), end; m != end; ++m)
        values[std::stoi((*m)[1])] = std::stod((*m)[2]);
    return values;
}

// The level in dB at each band centre: a Hann-windowed single-bin transform of the steady part
// (from a quarter of the way in to the end).
std::vector<double> bandLevels(std::vector<double> const& x) {
    std::vector<double> levels;
    const std::size_t from = x.size() / 4, n = x.size() - from;
    for (int k = 0; k < 16; ++k) {
        const double w = 2 * M_PI * bandCentre(k) / Rate;
        double re = 0, im = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
            re += hann * x[from + i] * std::cos(w * double(from + i));
            im -= hann * x[from + i] * std::sin(w * double(from + i));
        }
        levels.push_back(20 * std::log10(std::hypot(re, im) + 1e-30));
    }
    return levels;
}

// The rule on accounts as gdb gives them: Ardour's two crashes in its export teardown, each with
// the plug-in's threads idle in other threads, run the session again, as does a hang with the
// script waiting in Ardour and no thread of Ardour's in the plug-in, whatever the plug-in's own
// threads do. A crashing or stuck thread with one frame of the plug-in's library, named by its
// address, by gdb or (printed without an address) by its source file, fails, as does a hang with a
// thread of Ardour's in the plug-in, and an account without stacks.
TEST(ArdourCrashRule, OnlyACrashOutsideThePluginRunsAgain) {
    const std::string library = "/work/build/ardour-round-trip/vst3/Tamsel ZIZ.vst3/Contents/x86_64-linux/Tamsel ZIZ.so";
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
    // One of Ardour's graph threads, in the plug-in's processing.
    const std::string processing = R"gdb(
Thread 12 (Thread 0x7f1211182c40 (LWP 15283) "RT-main-(nil)"):
#0  0x00007f1204594808 in zek::CAudioWrapper::performProcess(void**, void**, int) (this=0x61d000168ac0, inputs=0x7f121117ed40, outputs=0x7f121117ed20, count=256) at ../../Sources/Audio/CAudioWrapper.cpp:604
#1  0x00007f1204579e48 in zek::CAudioWrapperVST3::process(zek::vst3::ProcessData&) (this=0x61d000168a90, data=...) at ../../Sources/Audio/VST/CAudioWrapperVST3.cpp:428
#2  0x00007f121de38b92 in Steinberg::VST3PI::process(float**, float**, unsigned int) () at /usr/lib/ardour7/libardour.so.3
#3  0x00007f121de3a025 in ARDOUR::VST3Plugin::connect_and_run(ARDOUR::BufferSet&, long, long, double, ARDOUR::ChanMapping const&, ARDOUR::ChanMapping const&, unsigned int, long) () at /usr/lib/ardour7/libardour.so.3
#4  0x00007f121db4e58f in ARDOUR::PluginInsert::connect_and_run(ARDOUR::BufferSet&, long, long, double, unsigned int, long, bool) () at /usr/lib/ardour7/libardour.so.3
#5  0x00007f121db50996 in ARDOUR::PluginInsert::run(ARDOUR::BufferSet&, long, long, double, unsigned int, bool) () at /usr/lib/ardour7/libardour.so.3
#6  0x00007f121dc0dec5 in ARDOUR::Route::process_output_buffers(ARDOUR::BufferSet&, long, long, unsigned int, bool, bool) () at /usr/lib/ardour7/libardour.so.3
#7  0x00007f121d814e31 in ARDOUR::Graph::process_one_route(ARDOUR::Route*) () at /usr/lib/ardour7/libardour.so.3
#8  0x00007f121d814a38 in ARDOUR::Graph::main_thread() () at /usr/lib/ardour7/libardour.so.3
#9  0x00007f12123649a9 in ARDOUR::DummyAudioBackend::dummy_process_thread(void*) () at /usr/lib/ardour7/backends/libdummy_audiobackend.so
#10 0x00007f121cca71f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442
#11 0x00007f121cd278ec in clone3 () at ../sysdeps/unix/sysv/linux/x86_64/clone3.S:81
)gdb";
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
    // gdb's interrupt at a step that did not end, taken by whichever thread the system chose, then
    // the threads given.
    auto hang = [&](std::string const& threads) {
        return R"(
Thread 24 "luasession" received signal SIGINT, Interrupt.
0x00007f121cd1f829 in syscall () at ../sysdeps/unix/sysv/linux/x86_64/syscall.S:38
)" + libraries +
               messages + worker + threads + "ended: -1 2\n";
    };
    // Frames as gdb prints them without their addresses.
    auto withoutAddresses = [](std::string text) {
        return std::regex_replace(text, std::regex(R"(^(#\d+\s+)0x[0-9a-f]+ in )", std::regex::multiline),
                                  "$1");
    };
    struct Case {
        char const* what;
        std::string account;
        bool reruns;
    } const cases[] = {
        {"a double free in Ardour's export teardown", doubleFree(""), true},
        {"the same with a thread of Ardour's in the plug-in", doubleFree(processing), true},
        {"a free on the engine's thread",
         engineCrash("#3  0x00007f121d8e1f02 in ARDOUR::ExportGraphBuilder::cleanup(bool) () at "
                     "/usr/lib/ardour7/libardour.so.3\n"),
         true},
        {"a frame of the plug-in with its source",
         engineCrash(
             "#3  0x00007f12045a3b7e in zek::CAudioWrapper::performProcess(int) (this=0x61d000078e80, "
             "frames=256) at ../../Sources/Audio/CAudioWrapper.cpp:512\n"),
         false},
        // Known by its address only: its source is a header of the C++ library.
        {"a frame of the plug-in in a header of the C++ library",
         engineCrash(
             "#3  0x00007f12045a3b7e in std::vector<float, std::allocator<float> >::operator[](unsigned "
             "long) (this=0x6060000a1b20, __n=0) at /usr/include/c++/12/bits/stl_vector.h:1123\n"),
         false},
        {"a frame of the plug-in without its address",
         engineCrash("#3  zek::CAudioWrapper::performProcess(int) (this=0x61d000078e80, frames=256) at "
                     "../../Sources/Audio/CAudioWrapper.cpp:512\n"),
         false},
        {"the same built with absolute source paths",
         engineCrash("#3  zek::CAudioWrapper::performProcess(int) (this=0x61d000078e80, frames=256) at "
                     "/home/ci/zek/Sources/Audio/CAudioWrapper.cpp:512\n"),
         false},
        // Named by gdb only: its address lies before the library's text, in its call table.
        {"a frame of the plug-in without debug information",
         engineCrash("#3  0x00007f1204515c36 in free@plt () at " + library + "\n"), false},
        {"the same as an older gdb names it",
         engineCrash("#3  0x00007f1204515c36 in free@plt () from " + library + "\n"), false},
        {"no stacks: gdb could not start Ardour", "(no stacks: gdb could not start a program under it)\n",
         false},
        {"a hang with the script on an export, Ardour's threads out of the plug-in",
         hang(graphIdle + exporting), true},
        {"a hang with the script on an export, the plug-in's own threads at work",
         hang(graphIdle + exporting + R"(
Thread 26 (Thread 0x7f11f8dff6c0 (LWP 15610) "luasession"):
#0  0x00007f1204e31a10 in  () at )" +
              library + R"(
#1  0x00007f1204d71a2e in zek::(anonymous namespace)::CPlanMeasurer::execute() (this=0x6190000a2c80) at ../../Sources/Audio/RERID/CDSPRealFFT.cpp:92
#2  0x00007f120545be6b in zek::CThread::ThreadFuncStub(void*) (object=0x6190000a2c80) at ../../Sources/Core/CThread.cpp:71
#3  0x00007f121cca71f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442
#4  0x00007f121cd278ec in clone3 () at ../sysdeps/unix/sysv/linux/x86_64/clone3.S:81
)"),
         true},
        {"a hang with the script's thread in the plug-in", hang(graphIdle + loading), false},
        {"the same printed without addresses", withoutAddresses(hang(graphIdle + loading)), false},
        {"a hang with a thread of Ardour's in the plug-in", hang(processing + exporting), false},
        {"the same printed without addresses", withoutAddresses(hang(processing + exporting)), false},
        {"a hang with no stack of the script's thread", hang(graphIdle), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(rerunsAfterCrash(c.account, ModuleFile), c.reruns) << c.what;
}

// The script's wait for Ardour's values, run by Ardour's Lua host on values given instead of a
// session's: it ends once the values come, within the tolerance, says once what it waits for, and
// when its seconds have passed fails naming every value still wrong, with the value expected and
// the one read.
TEST(ArdourRoundTripTest, AWaitForValuesEndsInWordsNamingEveryValueStillWrong) {
    if (access(Lua, X_OK) != 0) GTEST_SKIP() << "SKIP: Ardour's Lua host (ardour7-lua) is not installed";
    zek::test::TempFolder home;
    ASSERT_FALSE(home.path().empty());
    const std::vector<std::string> env = {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + (home / "config"),
                                          "XDG_CACHE_HOME=" + (home / "cache"), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    const std::string wrong = "parameter 1: expected 0.250000, got 0.875000; parameter 2: expected 1.000000, got "
                              "0.000000";
    struct Case {
        char const* what;
        // Reads of all the values before they are right, or "never".
        std::string reads;
        std::string held, says;
    } const cases[] = {
        {"held at once", "never", "0.5,0.25,1", "\nheld after 0 ms\n"},
        {"held within the tolerance", "never", "0.500004,0.25,0.999996", "\nheld after 0 ms\n"},
        {"held after three reads", "3", "0.5,0.875,1",
         "\nwaiting for Ardour's values of Lo-Fi: parameter 1: expected 0.250000, got 0.875000\nheld after 6 ms\n"},
        {"never held", "never", "0.5,0.875,0",
         "\nwaiting for Ardour's values of Lo-Fi: " + wrong +
             "\nfailed after 1000 ms: Ardour did not come to hold the values of Lo-Fi within 1 s: " + wrong + "\n"},
    };
    for (Case const& c : cases) {
        const Outcome check = run({{"/bin/sh", Lua, (fs::path(ZEK_ARDOUR_SOURCES) / "await_check.lua").string(), "1",
                                    c.reads, "0.5,0.25,1", c.held},
                                   env},
                                  StepSeconds);
        EXPECT_EQ(check.status, 0) << c.what << ":\n" << check.output;
        EXPECT_NE(("\n" + check.output).find(c.says), std::string::npos) << c.what << ":\n" << check.output;
    }
}

TEST(ArdourRoundTripTest, EveryLoadedProgramAndUserPresetRendersAsTheCommandLineHostDoes) {
    if (access(Lua, X_OK) != 0 || access(Scanner, X_OK) != 0)
        GTEST_SKIP() << "SKIP: Ardour (ardour7-lua and its VST3 scanner) is not installed";
    const fs::path work = ZEK_ARDOUR_WORK;
    std::error_code ignored;
    fs::remove_all(work, ignored);
    const fs::path home = work / "home", config = home / ".config", cache = home / ".cache";
    for (fs::path const& p : {config / "ardour7" / "scripts", config / "ardour7" / "export", cache, work / "vst3"})
        fs::create_directories(p);
    const fs::path source = ZEK_ARDOUR_SOURCES;
    fs::copy_file(source / "zek_band_tones.lua", config / "ardour7" / "scripts" / "zek_band_tones.lua");
    fs::copy_file(source / "zek-float.preset", config / "ardour7" / "export" / "zek-float.preset");
    fs::create_directory_symlink(fs::absolute(ZEK_PRODUCT_BUNDLE), work / "vst3" / "Tamsel ZIZ.vst3");
    // The host objects are of Ardour's classes, which the vptr check cannot match with the
    // interfaces the bundle calls them through; leaks are the bundle tests' to find.
    std::ofstream(work / "ubsan.supp") << "vptr_check:*\n";

    std::vector<std::string> env = {"HOME=" + home.string(),
                                    "XDG_CONFIG_HOME=" + config.string(),
                                    "XDG_CACHE_HOME=" + cache.string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "VST3_PATH=" + (work / "vst3").string(),
                                    "PATH=/usr/bin:/bin",
                                    "LANG=C.UTF-8",
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=" +
                                        (work / "ubsan.supp").string()};
    // A sanitized bundle needs its runtime first in the host. Ardour's own start then hangs on a
    // lock of the C library's message catalogues unless two of its libraries, whose constructors
    // bind their catalogues, come after the runtime.
    const std::vector<std::string> hostEnv = env;
    if (std::string(ZEK_ARDOUR_PRELOAD).size() > 0)
        env.push_back(std::string("LD_PRELOAD=") + ZEK_ARDOUR_PRELOAD + " libgpg-error.so.0 libgnutls.so.30");
    std::vector<std::string> scanEnv = env;
    scanEnv.push_back("LD_LIBRARY_PATH=/usr/lib/ardour7");
    const Outcome scan =
        run({{Scanner, "-f", (work / "vst3" / "Tamsel ZIZ.vst3").string()}, scanEnv}, StepSeconds);
    ASSERT_NE(scan.output.find("Found Plugin: Tamsel ZIZ"), std::string::npos) << scan.output;

    // What the command-line host gives for each program, alone and with the band set: the
    // values Ardour must come to hold and the renders it must match.
    const fs::path tones = work / "tones.wav";
    ASSERT_TRUE(writeTones(tones));
    std::vector<std::map<int, double>> alone(Programs.size()), withBand(Programs.size());
    std::ofstream expected(work / "expected.txt");
    auto expectedLine = [&](std::string const& label, std::map<int, double> const& values) {
        expected << label << '\t';
        for (auto const& [id, value] : values)
            if (id < 999) expected << std::setprecision(9) << value << ' ';
        expected << '\n';
    };
    for (std::size_t p = 0; p < Programs.size(); ++p) {
        for (bool band : {false, true}) {
            std::vector<std::string> args = {ZEK_VST3_HOST, ZEK_PRODUCT_BUNDLE, "--program", std::to_string(p)};
            if (band) args.insert(args.end(), {"--set", std::to_string(Band) + "=" + BandValue});
            const fs::path out = work / ((band ? "reference" : "alone") + std::to_string(p) + ".wav");
            args.insert(args.end(), {"--list", "--in", tones.string(), "--out", out.string()});
            const Outcome host = run({args, hostEnv}, StepSeconds);
            ASSERT_EQ(host.status, 0) << host.output;
            (band ? withBand : alone)[p] = listedValues(host.output);
            ASSERT_EQ((band ? withBand : alone)[p].count(34), 1u) << host.output;
        }
        expectedLine(Programs[p], alone[p]);
    }
    // The user preset is saved on the sequence's last program, the first, with the band set.
    expectedLine(UserPreset, withBand[0]);
    expected.close();

    // ardour7-lua is a shell script, which gdb cannot start: the shell runs it.
    Command lua = {{"/bin/sh", Lua, (source / "round_trip.lua").string(), work.string(), std::to_string(Band),
                    BandValue, std::to_string(ValuesSeconds)},
                   env};
    lua.argv.insert(lua.argv.end(), Programs.begin(), Programs.end());
    // Ardour 7's export once waited on its butler for good, the butler on a lock of its own, with
    // the plug-in's threads idle (their stacks said so), when the script still switched tracks on
    // and off around each export. Its export teardown also crashes now and then, with no plug-in
    // loaded too: a double free in ~PortExportChannel, a free in ExportGraphBuilder::reset on the
    // engine's thread. Should Ardour get stuck or crash where the plug-in is not (see
    // rerunsAfterCrash), the session is made once more from the start before the test gives up; a
    // crash or hang in the plug-in fails at once. The stacks of the run are printed. The
    // sanitizer's own findings abort, so that they are crashes with stacks too.
    for (std::string& e : lua.env)
        if (e.rfind("ASAN_OPTIONS=", 0) == 0) e += ":abort_on_error=1";
    const fs::path account = work / "gdb.txt";
    const std::string noStacks = whyNoStacks(hostEnv, account);
    Outcome ardour;
    bool reruns = true;
    for (int attempt = 1; attempt <= 2 && reruns; ++attempt) {
        for (char const* made : {"session", "renders"})
            fs::remove_all(work / made, ignored);
        ardour = run(lua, StepSeconds, noStacks.empty() ? account : fs::path());
        if (!noStacks.empty()) ardour.stacks = "(no stacks: " + noStacks + ")\n";
        if (ardour.stuckAfter.empty() && ardour.signal == 0) break;
        if (ardour.stuckAfter.empty())
            std::cerr << "Ardour crashed with signal " << ardour.signal << " (run " << attempt << ")\n";
        else
            std::cerr << "Ardour did not end the step after \"" << ardour.stuckAfter << "\" within "
                      << StepSeconds << " s (run " << attempt << ")\n";
        std::cerr << ardour.output << "\nIts threads then:\n" << ardour.stacks;
        reruns = rerunsAfterCrash(ardour.stacks, ModuleFile);
    }
    const std::string why =
        !noStacks.empty() ? "; its stacks could not be taken, so nothing cleared the plug-in: " + noStacks
        : reruns          ? " in both runs"
                          : ", the plug-in's module in the thread that crashed or got stuck, or in a "
                            "thread of Ardour's at a hang, or no stack of that thread (its threads are above)";
    ASSERT_EQ(ardour.stuckAfter, "") << "Ardour got stuck" << why;
    ASSERT_EQ(ardour.signal, 0) << "Ardour crashed" << why;
    ASSERT_EQ(ardour.status, 0) << ardour.output;

    // A render of Ardour's sounds as the command-line host's reference within the tolerance at
    // every band centre.
    auto expectSameBands = [&](fs::path const& renders, fs::path const& reference) {
        fs::path render;
        for (auto const& entry : fs::directory_iterator(renders, ignored))
            if (entry.path().extension() == ".wav") render = entry.path();
        ASSERT_FALSE(render.empty()) << "no render in " << renders;
        const auto heard = readWave(render), wanted = readWave(reference);
        ASSERT_EQ(heard.size(), 2u);
        ASSERT_EQ(wanted.size(), 2u);
        for (int c = 0; c < 2; ++c) {
            const std::vector<double> a = bandLevels(heard[std::size_t(c)]), b = bandLevels(wanted[std::size_t(c)]);
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(a[std::size_t(k)], b[std::size_t(k)], Tolerance)
                    << "channel " << c << ", band " << k << " at " << bandCentre(k) << " Hz";
        }
    };
    for (std::size_t p = 0; p < Programs.size(); ++p) {
        SCOPED_TRACE(Programs[p]);
        const std::string k = std::to_string(p);
        // Ardour heard of the program's values: what it saved of them is the plug-in's.
        const std::map<int, double> saved = savedValues(work / "session" / "round-trip.ardour", "program" + k);
        ASSERT_EQ(saved.size(), 35u) << "Port values of program" << p;
        for (auto const& [id, value] : saved) {
            ASSERT_TRUE(withBand[p].count(id)) << id;
            EXPECT_NEAR(value, withBand[p].at(id), 1e-5) << "parameter " << id;
        }
        expectSameBands(work / "renders" / ("program" + k), work / ("reference" + k + ".wav"));
        // The program loaded on the sequence's plug-in plays.
        expectSameBands(work / "renders" / ("sequence" + k), work / ("alone" + k + ".wav"));
    }
    // The command-line host's render of a program alone.
    auto aloneRender = [&](std::string const& program) {
        const auto at = std::find(Programs.begin(), Programs.end(), program) - Programs.begin();
        return work / ("alone" + std::to_string(at) + ".wav");
    };
    // A program loaded again after the user preset went over it plays as the program.
    for (std::string const program : {"Presence", "Lo-Fi"}) {
        SCOPED_TRACE(program + " again");
        expectSameBands(work / "renders" / ("again-" + program), aloneRender(program));
    }
    {
        // Lo-Fi loaded after a band was set on Presence, its values read at once: the edit does
        // not play (the script saw Ardour come to hold Lo-Fi's values).
        SCOPED_TRACE("Lo-Fi after an edit");
        expectSameBands(work / "renders" / "edited-Lo-Fi", aloneRender("Lo-Fi"));
    }
    SCOPED_TRACE(UserPreset);
    expectSameBands(work / "renders" / "sequence-user", work / "reference0.wav");
    expectSameBands(work / "renders" / "sequence-reopened", work / "reference0.wav");
    const std::map<int, double> saved = savedValues(work / "session" / "round-trip.ardour", "sequence");
    ASSERT_EQ(saved.size(), 35u) << "Port values of the sequence";
    for (auto const& [id, value] : saved)
        EXPECT_NEAR(value, withBand[0].at(id), 1e-5) << "parameter " << id;
}

} // namespace

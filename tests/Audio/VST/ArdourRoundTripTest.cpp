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
// values, and its render matches zek-vst3-host's of Lo-Fi. A program or the user preset loaded in the
// same cycle as an edit of 1EQ14, once Ardour holds the loaded values (1EQ14 the loaded one or the
// edit's), renders as zek-vst3-host does with the values Ardour shows. A lane of automation of the
// band in Play plays on across a program change. A band set to its end, a program chosen and the
// same end set again 300 ms later, then read, plays the end. Ardour's script tells of every step it
// ends, and a step that does not end in StepSeconds fails the test instead of hanging it; a wait for
// Ardour's values that does not end in ValuesSeconds fails, naming the values still wrong. A crash
// or hang that gdb's stacks show to be Ardour's own makes the session again, up to Attempts times.
// Ardour keeps its configuration, cache and sessions in a folder of the build tree and sees only
// this build's bundle.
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

#include "ArdourStacks.h"
#include "CErrorCode.h"
#include "CWaveFile.h"
#include "ZekTestEnv.h"

namespace ardour_round_trip_test {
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
// Sessions made, at most, when Ardour crashes or gets stuck on its own.
constexpr int Attempts = 3;
constexpr double Rate = 48000, Seconds = 1.5, Amplitude = 0.03, Tolerance = 0.05;
// Band 10 ("1EQ9") at 0.75: 6 dB.
constexpr int Band = 10;
constexpr char BandValue[] = "0.75";
// The band of the lane of automation: "1EQ14", 6.9 dB in Presence, -6.3 dB in Lo-Fi.
constexpr int LaneBand = 15;
// The band set to its end (1.0) before "Default" and again after it: "1EQ8", 0 dB in Default.
constexpr int EndBand = 9;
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
// -1> <signal that stopped it or 0>") to the file account, and ends it. At its interrupt, it lets the
// program run on and interrupts it again a second later, for the stacks once more: a thread that
// spins shows in the same place twice. Other signals pass unseen.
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
    // gdb takes a condition's commands from a file only. Its shell's parent is gdb, whose interrupt
    // stops the program as it runs on.
    const fs::path again = account.parent_path() / "second-sample.gdb";
    std::ofstream(again) << "if ($_isvoid($_exitcode) ? $_siginfo.si_signo : 0) == " << SIGINT << "\n"
                         << "  shell (sleep 1; kill -INT $PPID) &\n  continue\n  thread apply all bt\nend\n";
    commands.insert(commands.end(), {"run", "info sharedlibrary", "thread apply all bt", "source " + again.string(),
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

// The line in which the script's host tells why the script failed ("Error: ..."); empty when none.
std::string scriptFailure(std::string const& output) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Error: ")) return line;
    return "";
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

// The script's wait for Ardour's values, run by Ardour's Lua host on values given instead of a
// session's: it ends once the values come, within the tolerance (one of a choice where one is given),
// says once what it waits for, and when its seconds have passed fails naming every value still
// wrong, with the value expected and the one read.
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
        std::string want = "0.5,0.25,1";
    } const cases[] = {
        {"held at once", "never", "0.5,0.25,1", "\nheld after 0 ms\n"},
        {"held within the tolerance", "never", "0.500004,0.25,0.999996", "\nheld after 0 ms\n"},
        {"held after three reads", "3", "0.5,0.875,1",
         "\nwaiting for Ardour's values of Lo-Fi: parameter 1: expected 0.250000, got 0.875000\nheld after 6 ms\n"},
        {"never held", "never", "0.5,0.875,0",
         "\nwaiting for Ardour's values of Lo-Fi: " + wrong +
             "\nfailed after 1000 ms: Ardour did not come to hold the values of Lo-Fi within 1 s: " + wrong + "\n"},
        {"held at the second of a choice", "never", "0.5,0.875,1", "\nheld after 0 ms\n", "0.5,0.25|0.875,1"},
        {"never held at either of a choice", "never", "0.5,0.5,1",
         "\nfailed after 1000 ms: Ardour did not come to hold the values of Lo-Fi within 1 s: parameter 1: expected "
         "0.250000 or 0.875000, got 0.500000\n",
         "0.5,0.25|0.875,1"},
    };
    for (Case const& c : cases) {
        const Outcome check = run({{"/bin/sh", Lua, (fs::path(ZEK_ARDOUR_SOURCES) / "await_check.lua").string(), "1",
                                    c.reads, c.want, c.held},
                                   env},
                                  StepSeconds);
        EXPECT_EQ(check.status, 0) << c.what << ":\n" << check.output;
        // Each line of the script's ends a line of the output: Ardour's own messages go to the
        // same pipe, and one may come unfinished just before it.
        std::istringstream says(c.says);
        for (std::string line; std::getline(says, line);) {
            if (line.empty()) continue;
            EXPECT_NE(check.output.find(line + "\n"), std::string::npos)
                << c.what << ": no line ending in \"" << line << "\":\n" << check.output;
        }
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
    // The lane holds its band at the value Presence gives it, across the change to Lo-Fi, which
    // gives it another: its render is Lo-Fi with the band at the lane's value.
    const std::size_t presence = 2, loFi = 5;
    ASSERT_GT(std::abs(alone[presence].at(LaneBand) - alone[loFi].at(LaneBand)), 0.25);
    std::ostringstream laneValue;
    laneValue << std::setprecision(17) << alone[presence].at(LaneBand);
    {
        const Outcome host = run({{ZEK_VST3_HOST, ZEK_PRODUCT_BUNDLE, "--program", std::to_string(loFi),
                                   "--set", std::to_string(LaneBand) + "=" + laneValue.str(), "--in",
                                   tones.string(), "--out", (work / "lane-reference.wav").string()},
                                  hostEnv},
                                 StepSeconds);
        ASSERT_EQ(host.status, 0) << host.output;
    }
    // Default with 1EQ8 at its end: what the band set again after the program must play. Default
    // keeps the band changed on it before the user preset was loaded over it.
    {
        const Outcome host = run(
            {{ZEK_VST3_HOST, ZEK_PRODUCT_BUNDLE, "--program", "0", "--set", std::to_string(EndBand) + "=1",
              "--set", std::to_string(Band) + "=" + std::to_string(1 - std::stod(BandValue)), "--in", tones.string(), "--out", (work / "end-reference.wav").string()},
             hostEnv},
            StepSeconds);
        ASSERT_EQ(host.status, 0) << host.output;
    }

    // ardour7-lua is a shell script, which gdb cannot start: the shell runs it.
    Command lua = {{"/bin/sh", Lua, (source / "round_trip.lua").string(), work.string(), std::to_string(Band),
                    BandValue, std::to_string(ValuesSeconds), std::to_string(LaneBand), laneValue.str()},
                   env};
    lua.argv.insert(lua.argv.end(), Programs.begin(), Programs.end());
    // Ardour 7's export once waited on its butler for good, the butler on a lock of its own, with
    // the plug-in's threads idle (their stacks said so), when the script still switched tracks on
    // and off around each export. Its export teardown also crashes now and then, with no plug-in
    // loaded too: a double free in ~PortExportChannel, a free in ExportGraphBuilder::reset on the
    // engine's thread; a quarter of the sessions in a long trial. Should Ardour get stuck or crash
    // on its own (judgeStacks), the session is made again from the start, up to Attempts times in
    // all; a crash or hang that may be the plug-in's, or that follows the script's own failure,
    // fails at once. Each attempt is named with its outcome, and a failed one with its stacks. The
    // sanitizer's own findings abort, so that they are crashes with stacks too.
    for (std::string& e : lua.env)
        if (e.rfind("ASAN_OPTIONS=", 0) == 0) e += ":abort_on_error=1";
    const fs::path account = work / "gdb.txt";
    const std::string noStacks = whyNoStacks(hostEnv, account);
    Outcome ardour;
    zek::test::StacksVerdict verdict;
    std::string failure;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        for (char const* made : {"session", "renders"})
            fs::remove_all(work / made, ignored);
        const Clock::time_point start = Clock::now();
        ardour = run(lua, StepSeconds, noStacks.empty() ? account : fs::path());
        if (!noStacks.empty()) ardour.stacks = "(no stacks: " + noStacks + ")\n";
        failure = scriptFailure(ardour.output);
        std::cerr << "Ardour round trip, attempt " << attempt << " of " << Attempts << " ("
                  << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() << " s): ";
        if (ardour.stuckAfter.empty() && ardour.signal == 0) {
            std::cerr << (ardour.status == 0 ? "Ardour ended the session" : "the script failed") << "\n";
            break;
        }
        if (ardour.stuckAfter.empty())
            std::cerr << "Ardour crashed with signal " << ardour.signal << " (" << strsignal(ardour.signal) << ")";
        else
            std::cerr << "Ardour did not end the step after \"" << ardour.stuckAfter << "\" within " << StepSeconds
                      << " s";
        verdict = !failure.empty()   ? zek::test::StacksVerdict{false, "it came after the script failed"}
                  : noStacks.empty() ? zek::test::judgeStacks(ardour.stacks, ModuleFile, ArdourLibraries)
                                     : zek::test::StacksVerdict{false, "its stacks could not be taken: " + noStacks};
        std::cerr << "; " << (verdict.ardoursOwn ? "Ardour's own" : "not Ardour's own") << ": " << verdict.why
                  << (verdict.ardoursOwn && attempt < Attempts ? "; the session is made again" : "") << "\n"
                  << ardour.output << "\nIts threads then:\n"
                  << ardour.stacks;
        if (!verdict.ardoursOwn) break;
    }
    const std::string why = ": " + verdict.why + (verdict.ardoursOwn ? ", in every attempt" : "") + "\n" + failure;
    ASSERT_EQ(ardour.stuckAfter, "") << "Ardour got stuck" << why;
    ASSERT_EQ(ardour.signal, 0) << "Ardour crashed" << why;
    ASSERT_EQ(ardour.status, 0) << failure << "\n" << ardour.output;

    // A render of Ardour's sounds as the command-line host's reference within the tolerance at
    // every band centre.
    auto renderIn = [&](fs::path const& renders) {
        fs::path render;
        for (auto const& entry : fs::directory_iterator(renders, ignored))
            if (entry.path().extension() == ".wav") render = entry.path();
        return render;
    };
    auto expectSameBands = [&](fs::path const& renders, fs::path const& reference) {
        const fs::path render = renderIn(renders);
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
    {
        // A lane in Play at the band's value before a program change plays on after it.
        SCOPED_TRACE("a lane of the band");
        expectSameBands(work / "renders" / "lane-Presence", work / "alone2.wav");
        expectSameBands(work / "renders" / "lane-Lo-Fi", work / "lane-reference.wav");
    }
    {
        // 1EQ8 set to its end, "Default" chosen a second later and 1EQ8 set to the same end 300 ms
        // after it, through Ardour's control with no read between, then read at once: the second
        // edit plays.
        SCOPED_TRACE("1EQ8 set to its end again 300 ms after Default");
        expectSameBands(work / "renders" / "end-after-Default", work / "end-reference.wav");
    }
    // An edit and a load in the same cycle: what the render plays is what Ardour shows after it,
    // as the command-line host plays Ardour's values on the program loaded (the user preset's is
    // the first). Each load is told in numbers: Ardour's 1EQ14, and the level at its centre in the
    // render, in the command-line host's render of Ardour's values and in its render of what was
    // loaded.
    std::ifstream shownFile(work / "shown.txt");
    int loads = 0;
    for (std::string line; std::getline(shownFile, line); ++loads) {
        const std::string label = line.substr(0, line.find('\t'));
        SCOPED_TRACE(label + " loaded in the same cycle as an edit");
        const bool user = label == UserPreset;
        const auto program = user ? 0 : std::find(Programs.begin(), Programs.end(), label) - Programs.begin();
        std::vector<std::string> args = {ZEK_VST3_HOST, ZEK_PRODUCT_BUNDLE, "--program", std::to_string(program)};
        std::istringstream held(line.substr(label.size() + 1));
        std::vector<double> shown;
        for (std::string v; held >> v; shown.push_back(std::stod(v)))
            args.insert(args.end(), {"--set", std::to_string(shown.size()) + "=" + v});
        ASSERT_EQ(shown.size(), 35u) << line;
        const fs::path asShown = work / ("shown" + std::to_string(loads) + ".wav");
        args.insert(args.end(), {"--in", tones.string(), "--out", asShown.string()});
        const Outcome host = run({args, hostEnv}, StepSeconds);
        ASSERT_EQ(host.status, 0) << host.output;
        const fs::path renders = work / "renders" / ("edit-and-load" + std::to_string(loads + 1));
        expectSameBands(renders, asShown);
        const fs::path loaded = user ? work / "reference0.wav" : aloneRender(label);
        constexpr int Band14 = 14;
        auto level = [&](fs::path const& wave) {
            const auto channels = readWave(wave);
            return channels.empty() ? NAN : bandLevels(channels[0])[Band14];
        };
        std::cerr << "Edit and load in one cycle, " << label << ": Ardour shows 1EQ14 at " << shown[15]
                  << "; at " << bandCentre(Band14) << " Hz the render plays " << level(renderIn(renders))
                  << " dB, the command-line host " << level(asShown) << " dB with Ardour's values and "
                  << level(loaded) << " dB with " << label << "'s\n";
    }
    EXPECT_EQ(loads, 2) << "loads told in shown.txt";
    SCOPED_TRACE(UserPreset);
    expectSameBands(work / "renders" / "sequence-user", work / "reference0.wav");
    expectSameBands(work / "renders" / "sequence-reopened", work / "reference0.wav");
    const std::map<int, double> saved = savedValues(work / "session" / "round-trip.ardour", "sequence");
    ASSERT_EQ(saved.size(), 35u) << "Port values of the sequence";
    for (auto const& [id, value] : saved)
        EXPECT_NEAR(value, withBand[0].at(id), 1e-5) << "parameter " << id;
}

} // namespace

} // namespace ardour_round_trip_test

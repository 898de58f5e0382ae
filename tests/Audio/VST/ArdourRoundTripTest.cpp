// The product in a real host: Debian's Ardour, headless (ardour7-lua with its dummy audio
// backend). For each factory program, a session with the plug-in on a track picks the program with
// load_preset, sets one band, is saved, closed and opened again, and exports a render of the band
// tones; the render matches zek-vst3-host's processing of the same tones with the same program and
// band within 0.05 dB at every band centre, and the values Ardour saved as its own copy of the
// parameters are the ones zek-vst3-host lists for them. On one more track every program is loaded in
// turn with Ardour's values read right after each load, then a user preset is saved with the band
// set, the band changed and the preset loaded back: after each load Ardour comes to hold the
// values of what was loaded, and a render of it matches zek-vst3-host's, before and after the
// session is opened again; so does a program loaded again after the user preset went over it. Ardour's script tells of every step it ends, and a step that does not
// end in StepSeconds fails the test instead of hanging it. Ardour keeps its
// configuration, cache and sessions in a folder of the build tree and sees only this build's bundle.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CErrorCode.h"
#include "CWaveFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char Lua[] = "/usr/bin/ardour7-lua";
constexpr char Scanner[] = "/usr/lib/ardour7/ardour-vst3-scanner";
constexpr char Gdb[] = "/usr/bin/gdb";
// Under the sanitizers Ardour and the bundle run many times slower.
constexpr int StepSeconds = 120;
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
    std::string output;
    // The step that did not end in time; empty when none.
    std::string stuckAfter;
    // Where its threads were then, when asked for.
    std::string stacks;
};

Outcome run(std::vector<std::string> const& argv, std::vector<std::string> const& env, int stepSeconds,
            bool wantsStacks = false);

// The stacks of every thread of a process, as gdb prints them, so that a step that hangs tells
// where.
std::string stacksOf(pid_t pid) {
    if (access(Gdb, X_OK) != 0) return "(no stacks: gdb is not installed)\n";
    constexpr int GdbSeconds = 60;
    return run({Gdb, "-nx", "-batch", "-p", std::to_string(pid), "-ex", "thread apply all bt"}, {"PATH=/usr/bin:/bin"},
               GdbSeconds)
        .output;
}

// Runs argv with env, its output read line by line: each line that starts with "step " is a step
// that ended, and the program must end one within stepSeconds or be killed (with wantsStacks,
// after its stacks were taken).
Outcome run(std::vector<std::string> const& argv, std::vector<std::string> const& env, int stepSeconds,
            bool wantsStacks) {
    Outcome result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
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
    close(out[1]);
    std::string lastStep = "the start";
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(stepSeconds);
    std::size_t scanned = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.stuckAfter = lastStep;
            if (wantsStacks) result.stacks = stacksOf(pid);
            kill(-pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, std::size_t(n));
        for (std::size_t end; (end = result.output.find('\n', scanned)) != std::string::npos; scanned = end + 1)
            if (result.output.compare(scanned, 5, "step ") == 0) {
                lastStep = result.output.substr(scanned + 5, end - scanned - 5);
                deadline = Clock::now() + std::chrono::seconds(stepSeconds);
            }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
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
    const Outcome scan = run({Scanner, "-f", (work / "vst3" / "Tamsel ZIZ.vst3").string()}, scanEnv, StepSeconds);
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
            const Outcome host = run(args, hostEnv, StepSeconds);
            ASSERT_EQ(host.status, 0) << host.output;
            (band ? withBand : alone)[p] = listedValues(host.output);
            ASSERT_EQ((band ? withBand : alone)[p].count(34), 1u) << host.output;
        }
        expectedLine(Programs[p], alone[p]);
    }
    // The user preset is saved on the sequence's last program, the first, with the band set.
    expectedLine(UserPreset, withBand[0]);
    expected.close();

    std::vector<std::string> argv = {Lua, (source / "round_trip.lua").string(), work.string(), std::to_string(Band),
                                     BandValue};
    argv.insert(argv.end(), Programs.begin(), Programs.end());
    // Ardour 7's export once waited on its butler for good, the butler on a lock of its own, with
    // the plug-in's threads idle (their stacks said so), when the script still switched tracks on
    // and off around each export. Should Ardour still get stuck, the session is made once more from
    // the start before the test gives up, and the stuck run's stacks are printed.
    Outcome ardour;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        for (char const* made : {"session", "renders"})
            fs::remove_all(work / made, ignored);
        ardour = run(argv, env, StepSeconds, true);
        if (ardour.stuckAfter.empty()) break;
        std::cerr << "Ardour did not end the step after \"" << ardour.stuckAfter << "\" within " << StepSeconds
                  << " s (run " << attempt << ")\n"
                  << ardour.output << "\nIts threads then:\n"
                  << ardour.stacks;
    }
    ASSERT_EQ(ardour.stuckAfter, "") << "Ardour got stuck in both runs";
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
    // A program loaded again after the user preset went over it plays as the program.
    for (std::string const program : {"Presence", "Lo-Fi"}) {
        SCOPED_TRACE(program + " again");
        const auto at = std::find(Programs.begin(), Programs.end(), program) - Programs.begin();
        expectSameBands(work / "renders" / ("again-" + program), work / ("alone" + std::to_string(at) + ".wav"));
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

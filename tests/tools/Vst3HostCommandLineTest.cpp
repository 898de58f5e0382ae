// The command-line host as a user runs it: its own process, its messages and exit status, and the
// files it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CWaveFile.h"
#include "ZekTestEnv.h"
#include "ZekTestErrors.h"

namespace {

namespace fs = std::filesystem;

// One run of a program; its output read as it comes, so that a full pipe never stalls it.
class Process {
public:
    explicit Process(std::vector<std::string> args) {
        int outPipe[2], errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            // As from a terminal, whatever the test runner ignores.
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        out_ = outPipe[0];
        err_ = errPipe[0];
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            wait();
        }
    }
    bool started() const { return pid_ > 0; }
    void signal(int number) const { kill(pid_, number); }
    // Reads both outputs to their end and waits for the process; its wait status.
    int wait() {
        for (int open = 2; open > 0;) {
            pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (poll(p, 2, 1000) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
                char buffer[4096];
                const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
                } else {
                    close(p[i].fd);
                    (i == 0 ? out_ : err_) = -1;
                    --open;
                }
            }
        }
        waitpid(pid_, &status_, 0);
        ended_ = true;
        return status_;
    }
    // The exit status, -1 when a signal ended it.
    int exitStatus() {
        if (!ended_) wait();
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    std::string out, err;

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

Process host(std::vector<std::string> args) {
    args.insert(args.begin(), ZEK_VST3_HOST);
    return Process(args);
}

std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A WAV file of a sine at -12 dBFS, or of silence.
void writeWave(const fs::path& path, int channels, double rate, long long frames, int bits = 16,
               bool isFloat = false, bool silent = false) {
    zek::CWaveFile w;
    w.isFloat = isFloat;
    w.sampleRate = rate;
    w.channelCount = channels;
    w.physicalBitDepth = w.realBitDepth = bits;
    w.blockAlign = channels * bits / 8;
    w.channelMask = 0;
    ASSERT_EQ(zek::test::errorMessage(w.saveFile(zek::CString(path.c_str()))), "");
    constexpr long long Chunk = 65536;
    std::vector<double> samples(Chunk, 0.0);
    const std::vector<const double*> pointers(static_cast<size_t>(channels), samples.data());
    for (long long at = 0; at < frames; at += Chunk) {
        if (!silent)
            for (long long i = 0; i < Chunk; ++i)
                samples[static_cast<size_t>(i)] = 0.25 * std::sin(0.05 * static_cast<double>(at + i));
        ASSERT_EQ(zek::test::errorMessage(
                      w.writeData(pointers.data(), static_cast<int>(std::min<long long>(Chunk, frames - at)))),
                  "");
    }
    ASSERT_EQ(zek::test::errorMessage(w.finalize()), "");
}

// Files in the folder other than those named.
std::vector<std::string> strayFiles(const fs::path& folder, const std::vector<std::string>& known) {
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) stray.push_back(name);
    }
    return stray;
}

std::string hexBytes(const char* text) {
    std::string bytes;
    for (const char* p = text; p[0] && p[1]; ++p) {
        if (*p == ' ') continue;
        bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        ++p;
    }
    return bytes;
}

} // namespace

// Files as common converters write them: Wave64 whose data ends the file without its alignment
// bytes (5 frames of 24-bit stereo), and a WAV file of no frames.
TEST(Vst3HostCommandLine, ProcessesFilesAsCommonWritersEndThem) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const fs::path w64 = dir / "odd.w64", empty = dir / "empty.wav";
    writeBytes(w64, hexBytes("72696666 2E91CF11 A5D628DB 04C10000 86000000 00000000 77617665 F3ACD311 8CD100C0 "
                             "4F8EDB8A 666D7420 F3ACD311 8CD100C0 4F8EDB8A 28000000 00000000 01000200 401F0000 "
                             "80BB0000 06001800 64617461 F3ACD311 8CD100C0 4F8EDB8A 36000000 00000000 A74C04A7 "
                             "4C04A284 1CA2841C 7A1A3C7A 1A3C91BB 4991BB49 0D29600D 2960"));
    writeBytes(empty, hexBytes("52494646 24000000 57415645 666D7420 10000000 01000100 401F0000 803E0000 02001000 "
                               "64617461 00000000"));
    struct Case {
        fs::path in;
        const char* processed;
        long long frames;
    };
    for (const Case& c : {Case{w64, "2 channels, 8000 Hz, 24-bit PCM, 5 frames", 5},
                          Case{empty, "1 channels, 8000 Hz, 16-bit PCM, 0 frames", 0}}) {
        SCOPED_TRACE(c.in.string());
        const fs::path out = dir / "out.wav";
        Process run = host({ZEK_PRODUCT_BUNDLE, "--in", c.in.string(), "--out", out.string()});
        ASSERT_EQ(run.exitStatus(), 0) << run.err;
        EXPECT_NE(run.out.find(c.processed), std::string::npos) << run.out;
        zek::CWaveFile r;
        ASSERT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(out.c_str()))), "");
        EXPECT_EQ(r.sampleCount, c.frames);
    }
}

// A failed run leaves the file that was at --out, and no other file.
TEST(Vst3HostCommandLine, FailedRunKeepsTheExistingOutput) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const fs::path in = dir / "in.wav", out = dir / "out.wav";
    writeWave(in, 2, 48000, 48000);
    fs::resize_file(in, fs::file_size(in) / 2); // the data chunk now runs past the end of the file
    writeBytes(out, "the earlier output");
    Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()});
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_NE(run.err.find("cannot read " + in.string()), std::string::npos) << run.err;
    EXPECT_EQ(contents(out), "the earlier output");
    EXPECT_EQ(strayFiles(dir, {"in.wav", "out.wav"}), std::vector<std::string>{});
}

// SIGINT and SIGTERM during the run remove the half-written file and leave the earlier output.
TEST(Vst3HostCommandLine, InterruptedRunKeepsTheExistingOutput) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const fs::path in = dir / "in.wav", out = dir / "out.wav";
    // Long enough that the run is still going when the signal comes.
    writeWave(in, 2, 48000, 48000 * 120, 16, false, true);
    for (int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(number);
        writeBytes(out, "the earlier output");
        Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()});
        ASSERT_TRUE(run.started());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (strayFiles(dir, {"in.wav", "out.wav"}).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(strayFiles(dir, {"in.wav", "out.wav"}).empty()) << "no file is being written";
        run.signal(number);
        const int status = run.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came: " << run.out << run.err;
        EXPECT_EQ(WTERMSIG(status), number);
        EXPECT_EQ(contents(out), "the earlier output");
        EXPECT_EQ(strayFiles(dir, {"in.wav", "out.wav"}), std::vector<std::string>{});
    }
}

// What a user gets wrong, and what the host says to it.
TEST(Vst3HostCommandLine, MessagesNameTheFaultAndTheExitStatusFollows) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const std::string good = (dir / "good.wav").string(), ogg = (dir / "sound.ogg").string(),
                      missing = (dir / "missing.wav").string(), out = (dir / "out.wav").string();
    writeWave(good, 2, 48000, 4800);
    writeBytes(ogg, std::string("OggS\0\2\0\0\0\0\0\0\0\0", 14));
    struct Case {
        std::vector<std::string> args;
        int status;
        bool onOutput; // the text is on standard output, else on standard error
        std::string text;
    };
    const std::string bundle = ZEK_PRODUCT_BUNDLE;
    const std::vector<Case> cases = {
        {{bundle, "--lst"}, 2, false, "zek-vst3-host: unknown option --lst\nusage:"},
        {{bundle, "--program"}, 2, false, "bad or missing value for --program"},
        {{"--help"}, 0, true, "usage: zek-vst3-host"},
        {{bundle, "--list", "--help"}, 0, true, "usage: zek-vst3-host"},
        {{bundle}, 0, true, "Class 0: "},
        {{bundle, "--in", missing, "--out", out}, 1, false,
         "(error 2).\nzek-vst3-host: " + missing + ": No such file or directory\n"},
        {{bundle, "--in", dir.string(), "--out", out}, 1, false, dir.string() + ": Is a directory\n"},
        {{bundle, "--in", ogg, "--out", out}, 1, false,
         "Unrecognized file type '1399285583'.\nzek-vst3-host: " + ogg + ": not a WAV file (it looks like Ogg)\n"},
        {{bundle, "--in", good, "--out", "/dev/full"}, 1, false, "/dev/full: No space left on device\n"},
        {{bundle, "--bands", "1EQ", "--seconds", "0.05", "--plot", missing + "/plot.svg"}, 1, false,
         "--plot " + missing + "/plot.svg: cannot write " + missing + "/plot.svg: No such file or directory\n"},
        {{bundle, "--gain", "30000"}, 1, false,
         "frequency 30000 Hz is outside the measured range, above 0 Hz and below 24000 Hz"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += " " + a;
        SCOPED_TRACE(line);
        Process run = host(c.args);
        EXPECT_EQ(run.exitStatus(), c.status) << run.out << run.err;
        EXPECT_NE((c.onOutput ? run.out : run.err).find(c.text), std::string::npos) << run.out << run.err;
    }
    EXPECT_EQ(strayFiles(dir, {"good.wav", "sound.ogg"}), std::vector<std::string>{});
}

// PCM output is dithered afresh on each run; float output is the same bit for bit. --help says so.
TEST(Vst3HostCommandLine, PcmOutputDiffersFromRunToRunFloatOutputDoesNot) {
    Process help = host({"--help"});
    EXPECT_EQ(help.exitStatus(), 0);
    EXPECT_NE(help.out.find("PCM output is dithered,\n                             differently on each run"),
              std::string::npos)
        << help.out;
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    for (const bool isFloat : {false, true}) {
        SCOPED_TRACE(isFloat ? "float" : "PCM");
        const fs::path in = dir / "in.wav";
        writeWave(in, 1, 48000, 4800, isFloat ? 32 : 16, isFloat);
        std::string outputs[2];
        for (std::string& output : outputs) {
            Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", (dir / "out.wav").string()});
            ASSERT_EQ(run.exitStatus(), 0) << run.err;
            output = contents(dir / "out.wav");
        }
        ASSERT_EQ(outputs[0].size(), outputs[1].size());
        EXPECT_EQ(outputs[0] == outputs[1], isFloat);
    }
}

// 32-bit processing keeps 24 significant bits: more in the input is named, with the way to keep it.
TEST(Vst3HostCommandLine, WarnsWhenTheInputHoldsMoreThanThePrecisionKeeps) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    struct Case {
        int bits;
        bool isFloat;
        const char* precision;
        bool warns;
    };
    for (const Case& c : {Case{64, true, "32", true}, Case{64, true, "64", false}, Case{32, false, "32", true},
                          Case{32, false, "64", false}, Case{24, false, "32", false}, Case{32, true, "32", false}}) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.isFloat ? "-bit float" : "-bit PCM") + " at --precision " +
                     c.precision);
        const fs::path in = dir / "in.wav";
        writeWave(in, 2, 44100, 441, c.bits, c.isFloat);
        Process run = host(
            {ZEK_PRODUCT_BUNDLE, "--precision", c.precision, "--in", in.string(), "--out", (dir / "out.wav").string()});
        ASSERT_EQ(run.exitStatus(), 0) << run.err;
        const std::string warning = std::string("Warning: the input's ") + std::to_string(c.bits) +
                                    (c.isFloat ? "-bit float" : "-bit PCM") +
                                    " samples hold more resolution than 32-bit processing keeps; --precision 64 keeps it\n";
        EXPECT_EQ(run.out.find(warning) != std::string::npos, c.warns) << run.out;
        EXPECT_EQ(run.out.find("Warning"), c.warns ? run.out.find(warning) : std::string::npos) << run.out;
    }
}

// --seconds is the length of the whole test signal.
TEST(Vst3HostCommandLine, TestSignalSecondsIsTheTotalLength) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path out = fs::path(folder.path()) / "signal.wav";
    struct Case {
        std::vector<std::string> options;
        long long frames;
        const char* says;
    };
    for (const Case& c : {Case{{}, 7 * 48000, "7.0 s (3 s pink noise, 3 s sweep"},
                          Case{{"--seconds", "2"}, 2 * 48000, "2.0 s (0.5 s pink noise, 0.5 s sweep"},
                          Case{{"--seconds", "2.5", "--rate", "44100"}, 110250, "2.5 s"}}) {
        std::vector<std::string> args{ZEK_TEST_SIGNAL, out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.says);
        Process run(args);
        ASSERT_EQ(run.exitStatus(), 0) << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        zek::CWaveFile r;
        ASSERT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(out.c_str()))), "");
        EXPECT_EQ(r.sampleCount, c.frames);
    }
    Process tooShort({ZEK_TEST_SIGNAL, out.string(), "--seconds", "1"});
    EXPECT_EQ(tooShort.exitStatus(), 2);
    EXPECT_NE(tooShort.err.find("--seconds is the total length"), std::string::npos) << tooShort.err;
}

// The command-line host as a user runs it: its own process, its messages and exit status, and the
// files it leaves.
#include <gtest/gtest.h>

#include <cpuid.h>
#include <fcntl.h>
#include <fftw3.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CWaveFile.h"
#include "Vst3SvgReader.h"
#include "ZekTestEnv.h"
#include "ZekTestErrors.h"

namespace vst3_host_command_line_test {
namespace {

namespace fs = std::filesystem;

// How a run starts, beyond its arguments.
struct RunAs {
    // Standard error is a terminal (a pseudo-terminal the test reads), as for a user at one.
    bool errorOnTerminal = false;
    // When the test runs as root: the run is an ordinary user's, to whom permissions apply.
    bool ordinaryUser = false;
    // Not 0: the process's file size limit in bytes (ulimit -f), SIGXFSZ ignored unless
    // `fileSizeSignal`, as a shell leaves it.
    rlim_t fileSizeLimit = 0;
    bool fileSizeSignal = false;
    // Set in the run's environment, as NAME=value.
    std::vector<std::string> environment;
    // Standard output, or standard error, is a pipe whose reader is gone, as in `| true`.
    bool outputClosed = false;
    bool errorClosed = false;
    // Not empty: standard output is this file, made empty first, as by `> file`.
    std::string outputFile;
    // Traced by the test (ptrace), stopped where the program starts.
    bool traced = false;
};

// A pseudo-terminal: [0] the side the test reads, [1] the side a run writes to. False with `why`
// where none can be opened (a root without /dev/pts).
bool openTerminal(int ends[2], std::string& why) {
    ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char* name =
        ends[0] >= 0 && grantpt(ends[0]) == 0 && unlockpt(ends[0]) == 0 ? ptsname(ends[0]) : nullptr;
    ends[1] = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (ends[1] >= 0) return true;
    why = std::strerror(errno);
    if (ends[0] >= 0) close(ends[0]);
    return false;
}

// One run of a program; its output read as it comes, so that a full pipe never stalls it.
class Process {
public:
    explicit Process(std::vector<std::string> args, RunAs as = {}) {
        int outPipe[2], errPipe[2] = {-1, -1};
        if (pipe2(outPipe, O_CLOEXEC) != 0) return;
        std::string why;
        if (as.errorOnTerminal) {
            // Both ends open before the run starts, so that the terminal's output ends only with it.
            if (!openTerminal(errPipe, why)) return;
        } else if (pipe2(errPipe, O_CLOEXEC) != 0) {
            return;
        }
        for (auto [closed, ends] : {std::pair{as.outputClosed, outPipe}, std::pair{as.errorClosed, errPipe}})
            if (closed) {
                close(ends[0]);
                ends[0] = -1;
            }
        pid_ = fork();
        if (pid_ == 0) {
            const int file = as.outputFile.empty()
                                 ? -1
                                 : open(as.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            dup2(file >= 0 ? file : outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            // As from a terminal, whatever the test runner ignores; signals that dump a core leave
            // none.
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGHUP, SIG_DFL);
            std::signal(SIGQUIT, SIG_DFL);
            std::signal(SIGPIPE, SIG_DFL);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (as.fileSizeLimit > 0) {
                std::signal(SIGXFSZ, as.fileSizeSignal ? SIG_DFL : SIG_IGN);
                const rlimit limit{as.fileSizeLimit, as.fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            for (std::string& setting : as.environment)
                putenv(setting.data());
            if (as.ordinaryUser && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(126);
            if (as.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        if (errPipe[1] >= 0) close(errPipe[1]);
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
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // A process waited for has no number any more.
    void signal(int number) const {
        if (!ended_) kill(pid_, number);
    }
    // Reads what both outputs hold until `holds` is true or they end; whether it held.
    bool readUntil(const std::function<bool()>& holds) {
        while (!holds()) {
            if (out_ < 0 && err_ < 0) return false;
            readSome(1000);
        }
        return true;
    }
    // Reads both outputs to their end and waits for the process; its wait status.
    int wait() {
        while (out_ >= 0 || err_ >= 0)
            readSome(1000);
        if (!ended_) wait4(pid_, &status_, 0, &usage_);
        ended_ = true;
        return status_;
    }
    // The most memory the process held at once, in KiB, once it has ended.
    long peakMemory() {
        if (!ended_) wait();
        return usage_.ru_maxrss;
    }
    // The exit status, -1 when a signal ended it.
    int exitStatus() {
        wait();
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    // Whether the process goes on, without waiting.
    bool running() {
        if (!ended_ && wait4(pid_, &status_, WNOHANG, &usage_) == pid_) ended_ = true;
        return !ended_;
    }
    // Stops the process where it is and waits until it has stopped; false when it ended first.
    bool stop() {
        signal(SIGSTOP);
        int status = 0;
        if (ended_ || wait4(pid_, &status, WUNTRACED, &usage_) != pid_) return false;
        if (WIFSTOPPED(status)) return true;
        status_ = status;
        ended_ = true;
        return false;
    }

    std::string out, err;

private:
    // Waits up to that long for output, and reads what came. A terminal's output ends when its
    // last writer is gone (EIO), as a pipe's does.
    void readSome(int milliseconds) {
        pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(p, 2, milliseconds) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
            } else {
                close(p[i].fd);
                (i == 0 ? out_ : err_) = -1;
            }
        }
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int status_ = 0;
    rusage usage_{};
    bool ended_ = false;
};

Process host(std::vector<std::string> args, RunAs as = {}) {
    args.insert(args.begin(), ZEK_VST3_HOST);
    return Process(args, as);
}

// The host, the product's bundle and the test-signal tool where an ordinary user can run them: the
// build folder may lie where only its owner can enter (a checkout in root's home), so a run as root
// that switches to that user gets copies in `folder`, open to all; other runs use the built ones.
struct ReachableProgram {
    explicit ReachableProgram(const fs::path& folder) {
        if (geteuid() != 0) return;
        fs::create_directories(folder);
        host = folder / "zek-vst3-host";
        bundle = folder / fs::path(ZEK_PRODUCT_BUNDLE).filename();
        signal = folder / "zek-test-signal";
        fs::copy_file(ZEK_VST3_HOST, host);
        fs::copy_file(ZEK_TEST_SIGNAL, signal);
        fs::copy(ZEK_PRODUCT_BUNDLE, bundle, fs::copy_options::recursive);
        const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
        for (const fs::path& path : {folder, host, signal, bundle})
            fs::permissions(path, open);
        for (const auto& entry : fs::recursive_directory_iterator(bundle))
            fs::permissions(entry.path(), open);
    }
    fs::path host = ZEK_VST3_HOST, bundle = ZEK_PRODUCT_BUNDLE, signal = ZEK_TEST_SIGNAL;
};

std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return std::move(bytes).str();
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

// Appends a chunk to a RIFF file, with its pad byte, and makes the RIFF size count it.
void appendChunk(const fs::path& path, const char* id, const std::string& payload) {
    std::string bytes = contents(path);
    bytes += id;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(payload.size() >> (8 * i));
    bytes += payload;
    if (payload.size() % 2) bytes += '\0';
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(4 + i)] = static_cast<char>((bytes.size() - 8) >> (8 * i));
    writeBytes(path, bytes);
}

// Permissions: a file all may read, one all may write, and a folder that takes no new file.
constexpr fs::perms ReadableByAll = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms WritableByAll =
    ReadableByAll | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
constexpr fs::perms ShutFolder =
    ReadableByAll | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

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

// A small disk at `folder` (made) while it lives: a file system of `bytes` in memory, mounted in a
// mount namespace of the test process's own, so that nothing of it outlives the process. Root only.
class SmallDisk {
public:
    // With `inodes`, the disk holds that many files at most, its root folder counted; `flags` are
    // the mount's (MS_RDONLY).
    SmallDisk(const fs::path& folder, size_t bytes, size_t inodes = 0, unsigned long flags = 0) : folder_(folder) {
        // The namespace is the calling thread's, the test's; the processes it starts share it.
        static const bool ownMounts = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                                      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        fs::create_directories(folder);
        const std::string size =
            "size=" + std::to_string(bytes) + (inodes > 0 ? ",nr_inodes=" + std::to_string(inodes) : "");
        mounted_ = ownMounts && mount("tmpfs", folder.c_str(), "tmpfs", flags, size.c_str()) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    fs::path folder_;
    bool mounted_ = false;
    std::string why_;
};

// A file or folder made immutable (chattr +i) while it lives: a folder then takes no new file
// and refuses it with EPERM, even to root, while the files in it may still be written. Root only,
// on a file system that has the flag.
class Immutable {
public:
    explicit Immutable(const fs::path& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        int flags = 0;
        if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            set_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!set_) why_ = std::strerror(errno);
    }
    ~Immutable() {
        int flags = 0;
        if (set_ && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) close(fd_);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool set() const { return set_; }
    const std::string& why() const { return why_; }

private:
    int fd_;
    bool set_ = false;
    std::string why_;
};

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
                          Case{empty, "1 channel, 8000 Hz, 16-bit PCM, 0 frames", 0}}) {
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

// WAV files written to a pipe, as a speech synthesiser (mono, 22050 Hz), a recorder (stereo,
// 44100 Hz) and a converter (stereo, 44100 Hz, its sizes all ones, with a LIST chunk before the
// samples; or RF64, its ds64 sizes 0; or Wave64, its sizes near 2^64 and 2^63) write them, and as a
// recorder leaves it that stopped before it finished the file (its sizes those of no frames): the
// header keeps the placeholder lengths the writer could not go back to fill in, and the data chunk
// ends the file, its last frame incomplete. The frames present are processed, and the host says
// so, and that the bytes of the incomplete frame were left out.
TEST(Vst3HostCommandLine, ProcessesTheFramesOfAFileWrittenToAPipe) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    struct Case {
        const char* writer;
        const char* header;
        int channels;
        long long placeholder, frames;
    };
    for (const Case& c : {Case{"speech", "52494646 24F0FF7F 57415645 666D7420 10000000 01000100 22560000 44AC0000 "
                                         "02001000 64617461 00F0FF7F",
                               1, 0x7FFFF000 / 2, 3000},
                          Case{"recorder", "52494646 24FFFF7F 57415645 666D7420 10000000 01000200 44AC0000 10B10200 "
                                           "04001000 64617461 00FFFF7F",
                               2, 0x7FFFFF00 / 4, 2000},
                          Case{"converter", "52494646 FFFFFFFF 57415645 666D7420 10000000 01000200 44AC0000 10B10200 "
                                            "04001000 4C495354 1A000000 494E464F 49534654 0E000000 4C617666 35392E32 "
                                            "372E3130 3000 64617461 FFFFFFFF",
                               2, 0xFFFFFFFFll / 4, 2000},
                          // The same converter writing RF64: its ds64 sizes stay 0.
                          Case{"converter as RF64",
                               "52463634 FFFFFFFF 57415645 64733634 1C000000 00000000 00000000 00000000 00000000 "
                               "00000000 00000000 00000000 666D7420 10000000 01000200 44AC0000 10B10200 04001000 "
                               "4C495354 1A000000 494E464F 49534654 0E000000 4C617666 35392E32 372E3130 3000 "
                               "64617461 FFFFFFFF",
                               2, 0, 2000},
                          Case{"converter as Wave64",
                               "72696666 2E91CF11 A5D628DB 04C10000 FFFFFFFF FFFFFFFF 77617665 F3ACD311 8CD100C0 "
                               "4F8EDB8A 666D7420 F3ACD311 8CD100C0 4F8EDB8A 28000000 00000000 01000200 44AC0000 "
                               "10B10200 04001000 64617461 F3ACD311 8CD100C0 4F8EDB8A FFFFFFFF FFFFFF7F",
                               2, (0x7FFFFFFFFFFFFFFFll - 24) / 4, 2000},
                          Case{"stopped recorder",
                               "52494646 24000000 57415645 666D7420 10000000 01000200 44AC0000 10B10200 04001000 "
                               "64617461 00000000",
                               2, 0, 2000}}) {
        SCOPED_TRACE(c.writer);
        std::string bytes = hexBytes(c.header);
        for (long long i = 0; i < c.frames * c.channels; ++i) {
            const auto v = static_cast<short>(8000 * std::sin(0.05 * static_cast<double>(i / c.channels)));
            bytes += static_cast<char>(v & 0xFF);
            bytes += static_cast<char>((v >> 8) & 0xFF);
        }
        bytes += std::string("\x01", 1); // the start of a frame the writer never finished
        const fs::path in = dir / "piped.wav", out = dir / "out.wav";
        writeBytes(in, bytes);
        Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()});
        ASSERT_EQ(run.exitStatus(), 0) << run.err;
        const std::string said = "zek-vst3-host: " + in.string() + ": ";
        EXPECT_EQ(run.err, said + "its header gives a placeholder length (" + std::to_string(c.placeholder) +
                               " frames), as a program writing to a pipe, or one stopped before it finished the file, "
                               "leaves it; the " +
                               std::to_string(c.frames) + " frames it holds were processed\n" + said +
                               "its data chunk ends in 1 byte of an incomplete frame (a frame takes " +
                               std::to_string(2 * c.channels) + " bytes); it was left out\n");
        EXPECT_NE(run.out.find(std::to_string(c.frames) + " frames"), std::string::npos) << run.out;
        zek::CWaveFile r;
        ASSERT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(out.c_str()))), "");
        EXPECT_EQ(r.sampleCount, c.frames);
        EXPECT_EQ(r.channelCount, c.channels);
    }
}

// A file cut short is refused before it is processed, in words, and leaves the file that was at
// --out and no other file: cut in its samples, or in the chunks behind them.
TEST(Vst3HostCommandLine, AFileCutShortIsRefusedAndKeepsTheExistingOutput) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const fs::path in = dir / "in.wav", out = dir / "out.wav";
    writeWave(in, 2, 48000, 48000);
    const long long half = static_cast<long long>(fs::file_size(in)) / 2;
    // The writer's samples start behind its header, its reserve chunk and its format chunk.
    constexpr long long DataOffset = 80;
    {
        zek::CWaveFile w;
        w.sampleRate = 48000;
        w.channelCount = 1;
        w.physicalBitDepth = w.realBitDepth = 16;
        w.blockAlign = 2;
        w.infoName = "a name behind the samples";
        ASSERT_EQ(zek::test::errorMessage(w.saveFile(zek::CString((dir / "named.wav").c_str()))), "");
        const std::vector<double> silence(100, 0.0);
        const double* channel = silence.data();
        ASSERT_EQ(zek::test::errorMessage(w.writeData(&channel, 100)), "");
        ASSERT_EQ(zek::test::errorMessage(w.finalize()), "");
    }
    const auto named = static_cast<long long>(fs::file_size(dir / "named.wav")) - 4;
    struct Case {
        fs::path file;
        long long size;
        std::string says;
    };
    for (const Case& c : {Case{in, half,
                               "the file is cut short: its header gives 48000 frames, the file holds " +
                                   std::to_string((half - DataOffset) / 4) + "\n"},
                          Case{dir / "named.wav", named,
                               "the file is cut short: it ends at byte " + std::to_string(named) +
                                   ", inside the chunks its header declares\n"}}) {
        SCOPED_TRACE(c.file.string());
        fs::resize_file(c.file, static_cast<uintmax_t>(c.size));
        writeBytes(out, "the earlier output");
        Process run = host({ZEK_PRODUCT_BUNDLE, "--in", c.file.string(), "--out", out.string()});
        EXPECT_EQ(run.exitStatus(), 1);
        EXPECT_EQ(run.err, "zek-vst3-host: cannot read " + c.file.string() + ": " + c.says);
        EXPECT_EQ(contents(out), "the earlier output");
    }
    EXPECT_EQ(strayFiles(dir, {"in.wav", "named.wav", "out.wav"}), std::vector<std::string>{});
}

// A RIFF size that does not fit the chunks the file holds: past the file's end, or covering the
// format chunk only, as a writer that never went back to it leaves it. The chunks there are read
// and the wrong size named; a file whose last chunk is cut is still refused as cut short, and one
// whose own data chunk lies in a chunk whose damaged size runs to the end the RIFF size gives is
// refused: another file's data chunk appended past that end is not read.
TEST(Vst3HostCommandLine, ReadsTheChunksThereWhenTheRiffSizeIsWrong) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const fs::path in = dir / "in.wav", out = dir / "out.wav";
    writeWave(in, 2, 48000, 48000);
    const std::string written = contents(in);
    const auto size = static_cast<long long>(written.size()) - 8;
    const auto withRiffSize = [](std::string bytes, long long riffSize) {
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(4 + i)] = static_cast<char>(riffSize >> (8 * i));
        return bytes;
    };
    // The writer's samples start behind its header, its reserve chunk and its format chunk.
    constexpr long long DataOffset = 80;
    const long long half = static_cast<long long>(written.size()) / 2;
    // 3001 frames of 16-bit stereo at 8000 Hz in a LIST whose size runs to the end the RIFF size
    // gives, and another file's 500 frames appended past it (the RF64 and Wave64 forms are in the
    // wave input's table).
    const auto le = [](unsigned long long value, int n) {
        std::string bytes;
        for (int i = 0; i < n; ++i)
            bytes += static_cast<char>(value >> (8 * i));
        return bytes;
    };
    const std::string own = "data" + le(3001 * 4, 4) + std::string(3001 * 4, '\x20');
    std::string swallowing = "RIFF" + le(4 + 24 + 16 + own.size(), 4) + "WAVE" +
                             hexBytes("666D7420 10000000 01000200 401F0000 007D0000 04001000 "
                                      "4C495354 08000000 494E464F 00000000") +
                             own;
    swallowing.replace(40, 4, le(swallowing.size() - 44, 4));
    const std::string others(500 * 4, '\x60');
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        std::string says;
        long long frames;
    };
    for (const Case& c :
         {Case{"100 bytes past the end", withRiffSize(written, size + 100), 0,
               in.string() + ": its RIFF size (" + std::to_string(size + 100) + " bytes) is wrong: its chunks take " +
                   std::to_string(size) + " bytes; the chunks there were read",
               48000},
          Case{"covering the format chunk only",
               hexBytes("52494646 24000000 57415645 666D7420 10000000 01000100 401F0000 803E0000 02001000 64617461 "
                        "40000000") +
                   std::string(64, '\x10'),
               0, in.string() + ": its RIFF size (36 bytes) is wrong: its chunks take 100 bytes; the chunks there were read",
               32},
          Case{"past the end, the samples cut", withRiffSize(written.substr(0, static_cast<size_t>(half)), size + 100), 1,
               "cannot read " + in.string() + ": the file is cut short: its header gives 48000 frames, the file holds " +
                   std::to_string((half - DataOffset) / 4),
               -1},
          Case{"a LIST running to its end over the samples", swallowing + "data" + le(others.size(), 4) + others, 1,
               "cannot read " + in.string() + ": its chunk \"LIST\" of type \"INFO\" runs to the end its RIFF size "
                                              "gives (byte " + std::to_string(swallowing.size()) +
                   ") and so holds the file's data chunk (at byte 52): the chunk's size is damaged; the data chunk "
                   "past that end is not the file's",
               -1}}) {
        SCOPED_TRACE(c.what);
        writeBytes(in, c.bytes);
        fs::remove(out);
        Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()});
        EXPECT_EQ(run.exitStatus(), c.status) << run.out;
        EXPECT_EQ(run.err, "zek-vst3-host: " + c.says + "\n");
        if (c.frames < 0) {
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        zek::CWaveFile r;
        ASSERT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(out.c_str()))), "");
        EXPECT_EQ(r.sampleCount, c.frames);
    }
}

// The chunks the wave file does not read ("iXML", "id3 " ...) go to the output as they are, after
// the metadata it writes, and so do the cue points with their labels and regions, from RIFF and
// RF64 alike: a cue point without a label gets none, and none is written twice.
TEST(Vst3HostCommandLine, KeepsTheChunksItDoesNotRead) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const fs::path in = dir / "in.wav", out = dir / "out.wav";
    const std::string ixml = hexBytes("69584D4C 09000000") + "<BWFXML/>" + std::string(1, '\0');
    const std::string id3 = hexBytes("69643320 0E000000 49443303 00000000 00040000 0000");
    const std::string format = hexBytes("666D7420 10000000 01000100 401F0000 803E0000 02001000");
    const std::string samples = std::string(200, '\x20');
    // One cue point at frame 10, no label.
    const std::string bare =
        hexBytes("63756520 1C000000 01000000 01000000 0A000000 64617461 00000000 00000000 0A000000");
    // A point at frame 10 labelled "Verse", and one at frame 40 opening a region of 30 frames.
    const std::string cues =
        hexBytes("63756520 34000000 02000000 01000000 0A000000 64617461 00000000 00000000 "
                 "0A000000 02000000 28000000 64617461 00000000 00000000 28000000");
    const std::string labels =
        hexBytes("4C495354 32000000 6164746C 6C747874 14000000 02000000 1E000000 72676E20 "
                 "00000000 00000000 6C61626C 0A000000 01000000 56657273 6500");
    const auto le = [](unsigned long long value, int n) {
        std::string bytes;
        for (int i = 0; i < n; ++i)
            bytes += static_cast<char>(value >> (8 * i));
        return bytes;
    };
    const auto riff = [&](const std::string& before, const std::string& after) {
        const std::string body = "WAVE" + before + format + "data" + le(samples.size(), 4) + samples + after;
        return "RIFF" + le(body.size(), 4) + body;
    };
    // RF64 keeps its sizes in its ds64 chunk.
    const auto rf64 = [&](const std::string& after) {
        const size_t size = 12 + 36 + format.size() + 8 + samples.size() + after.size();
        return hexBytes("52463634 FFFFFFFF 57415645 64733634 1C000000") + le(size - 8, 8) +
               le(samples.size(), 8) + le(100, 8) + le(0, 4) + format + hexBytes("64617461 FFFFFFFF") +
               samples + after;
    };
    const auto count = [](const std::string& bytes, const char* name) {
        long n = 0;
        for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1))
            ++n;
        return n;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> kept;
        std::vector<long long> positions, regions;
    };
    for (const Case& c :
         {Case{"a cue point without a label", riff(ixml + bare, id3), {ixml, bare, id3}, {10}, {0}},
          Case{"labelled, with a region", riff("", cues + labels), {cues, labels}, {10, 40}, {0, 30}},
          Case{"the same as RF64", rf64(cues + labels), {cues, labels}, {10, 40}, {0, 30}}}) {
        SCOPED_TRACE(c.what);
        writeBytes(in, c.bytes);
        Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()});
        ASSERT_EQ(run.exitStatus(), 0) << run.err;
        const std::string bytes = contents(out);
        for (const std::string& chunk : c.kept)
            EXPECT_NE(bytes.find(chunk), std::string::npos) << chunk.substr(0, 4) << " kept";
        for (const char* name : {"cue ", "adtl", "labl", "ltxt"})
            EXPECT_EQ(count(bytes, name), count(c.bytes, name)) << name;
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 8), "RIFF" + le(bytes.size() - 8, 4));
        zek::CWaveFile r;
        ASSERT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(out.c_str()))), "");
        EXPECT_EQ(r.sampleCount, 100);
        ASSERT_EQ(r.cuePoints.getCount(), static_cast<int>(c.positions.size()));
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(r.cuePoints[static_cast<int>(i)].position, c.positions[i]);
            EXPECT_EQ(r.cuePoints[static_cast<int>(i)].regionLength, c.regions[i]);
        }
    }
}

// The output replaces the file at --out keeping what the user had of it: its permissions, and its
// owner and group where the run may set them (root sets both; a user a group of its own). In a
// folder that takes no new file, a file there that may be written is written into, as cp does,
// the output made in the temporary folder first.
TEST(Vst3HostCommandLine, ReplacingAFileKeepsItsOwnerGroupAndPermissions) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    // Open to the ordinary user the run may be.
    fs::permissions(dir, fs::perms::all);
    const fs::path in = dir / "in.wav", out = dir / "out.wav";
    writeWave(in, 1, 8000, 800);
    fs::permissions(in, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    uid_t owner = geteuid();
    gid_t group = getegid();
    if (owner == 0) {
        owner = group = 65534;
    } else {
        gid_t groups[64];
        const int count = getgroups(64, groups);
        for (int i = 0; i < count; ++i)
            if (groups[i] != group) group = groups[i];
    }
    writeBytes(out, "the earlier output");
    ASSERT_EQ(chown(out.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()});
    ASSERT_EQ(run.exitStatus(), 0) << run.err;
    struct stat info {};
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const fs::path shut = dir / "shut", temporary = dir / "tmp", inShut = shut / "out.wav";
    fs::create_directories(shut);
    fs::create_directories(temporary);
    fs::permissions(temporary, fs::perms::all);
    writeBytes(inShut, "the earlier output");
    fs::permissions(inShut, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    fs::permissions(shut, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    RunAs user;
    user.ordinaryUser = true;
    user.environment = {"TMPDIR=" + temporary.string()};
    const ReachableProgram program(dir / "program");
    Process shutRun({program.host.string(), program.bundle.string(), "--in", in.string(), "--out", inShut.string()},
                    user);
    EXPECT_EQ(shutRun.exitStatus(), 0) << shutRun.err;
    zek::CWaveFile r;
    EXPECT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(inShut.c_str()))), "");
    EXPECT_EQ(r.sampleCount, 800);
    EXPECT_EQ(strayFiles(shut, {"out.wav"}), std::vector<std::string>{});
    EXPECT_EQ(strayFiles(temporary, {}), std::vector<std::string>{});
    fs::permissions(shut, fs::perms::all);
}

// Standard output as the output, as by `--out /dev/stdout > out.wav` or `--out out.wav > out.wav`:
// the file holds the processed samples alone, and every line the run prints (the program's, the
// report) goes to standard error; so too where the output is written into the file, in a folder
// that takes no new file or in a folder with the sticky bit (as /tmp) holding another user's file.
TEST(Vst3HostCommandLine, AnOutputThatIsStandardOutputTakesNoReport) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    fs::permissions(dir, fs::perms::all);
    const fs::path in = dir / "in.wav", reference = dir / "reference.wav", temporary = dir / "tmp";
    // Float, which is written alike on every run.
    writeWave(in, 1, 8000, 800, 32, true);
    fs::permissions(in, ReadableByAll);
    fs::create_directories(temporary);
    fs::permissions(temporary, fs::perms::all);
    Process referenceRun =
        host({ZEK_PRODUCT_BUNDLE, "--program", "1", "--in", in.string(), "--out", reference.string()});
    ASSERT_EQ(referenceRun.exitStatus(), 0) << referenceRun.err;
    const ReachableProgram reachable(dir / "program");
    enum Kind { Open, Shut, Sticky };
    struct Case {
        const char* what;
        Kind folder;
        // --out names standard output through a link, as /dev/stdout does, or is the file itself.
        bool throughLink;
    };
    int row = 0;
    for (const Case& c : {Case{"a folder open to new files, /dev/stdout", Open, true},
                          Case{"a folder open to new files, the file itself", Open, false},
                          Case{"a folder that takes no new file, /dev/stdout", Shut, true},
                          Case{"a folder that takes no new file, the file itself", Shut, false},
                          Case{"a sticky folder, /dev/stdout", Sticky, true},
                          Case{"a sticky folder, the file itself", Sticky, false}}) {
        SCOPED_TRACE(c.what);
        const fs::path d = dir / std::to_string(row++), out = d / "out.wav";
        fs::create_directories(d);
        // A link of the test's own, as /dev/stdout gives it.
        fs::create_symlink("/proc/self/fd/1", d / "stdout");
        writeBytes(out, "the earlier output");
        fs::permissions(out, WritableByAll);
        fs::permissions(d, c.folder == Shut     ? ShutFolder
                           : c.folder == Sticky ? fs::perms::all | fs::perms::sticky_bit
                                                : fs::perms::all);
        RunAs as;
        as.ordinaryUser = true;
        as.outputFile = out.string();
        as.environment = {"TMPDIR=" + temporary.string()};
        Process run({reachable.host.string(), reachable.bundle.string(), "--program", "1", "--in",
                     in.string(), "--out", (c.throughLink ? d / "stdout" : out).string()},
                    as);
        EXPECT_EQ(run.exitStatus(), 0) << run.err;
        EXPECT_TRUE(run.err.starts_with("Program 1: \"Brighter and Bassy\"\nProcessed ")) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(contents(out) == contents(reference)) << "the output holds more than the processed file";
        EXPECT_EQ(strayFiles(d, {"out.wav", "stdout"}), std::vector<std::string>{});
        fs::permissions(d, fs::perms::all);
    }
    EXPECT_EQ(strayFiles(temporary, {}), std::vector<std::string>{});
}

// An immutable folder refuses new files with EPERM, even to root, while its files may be written:
// the output goes into the file there, made in the temporary folder first, as for a folder whose
// permissions refuse new files. Without the file, or with the file immutable too, the run is
// refused and leaves both folders as they were.
TEST(Vst3HostCommandLine, AnImmutableFoldersFileIsWrittenInto) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a folder immutable";
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path(), in = dir / "in.wav", temporary = dir / "tmp";
    writeWave(in, 1, 8000, 800);
    fs::create_directories(temporary);
    if (Immutable probe(temporary); !probe.set())
        GTEST_SKIP() << "cannot make a folder immutable on this file system (chattr +i): " << probe.why();
    struct Case {
        const char* what;
        bool fileThere;
        bool fileImmutable;
        std::string says; // after "cannot write <out>: "; empty when the file is written
    };
    int row = 0;
    for (const Case& c : {Case{"a file there", true, false, ""},
                          Case{"no file there", false, false, "Operation not permitted"},
                          Case{"the file immutable too", true, true, "Operation not permitted"}}) {
        SCOPED_TRACE(c.what);
        const fs::path shut = dir / std::to_string(row++), out = shut / "out.wav";
        fs::create_directories(shut);
        if (c.fileThere) writeBytes(out, "the earlier output");
        struct stat before {};
        const bool existed = stat(out.c_str(), &before) == 0;
        {
            std::optional<Immutable> file;
            if (c.fileImmutable) file.emplace(out);
            const Immutable immutable(shut);
            ASSERT_TRUE(immutable.set()) << immutable.why();
            RunAs root;
            root.environment = {"TMPDIR=" + temporary.string()};
            // Twice: the second run writes over the first's output.
            for (int n = 0; n < 2; ++n) {
                Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()}, root);
                if (c.says.empty()) {
                    EXPECT_EQ(run.exitStatus(), 0) << run.err;
                    zek::CWaveFile r;
                    EXPECT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(out.c_str()))), "");
                    EXPECT_EQ(r.sampleCount, 800);
                } else {
                    EXPECT_EQ(run.exitStatus(), 1);
                    EXPECT_EQ(run.err, "zek-vst3-host: cannot write " + out.string() + ": " + c.says + "\n");
                    EXPECT_EQ(fs::exists(out) ? contents(out) : "", existed ? "the earlier output" : "");
                }
                EXPECT_EQ(strayFiles(temporary, {}), std::vector<std::string>{});
            }
        }
        struct stat after {};
        if (existed) {
            ASSERT_EQ(stat(out.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "written into, not replaced";
        }
        EXPECT_EQ(strayFiles(shut, existed ? std::vector<std::string>{"out.wav"} : std::vector<std::string>{}),
                  std::vector<std::string>{});
    }
}

// Into another user's file that the run may write, in a folder that takes no new file (by its
// permissions, or its disk without a free inode) or in a folder with the sticky bit (as /tmp,
// where only a file's owner may replace it): a full disk, the folder's or the temporary folder's
// where the output is made first, leaves the file as it was and says which disk is full. In the
// sticky folder the file is written into, as found before processing, or refused at once when it
// is write-protected.
TEST(Vst3HostCommandLine, WritingIntoAnotherUsersFileSurvivesAFullDisk) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small disk and to give a file another owner";
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    fs::permissions(dir, fs::perms::all);
    constexpr size_t SmallDiskBytes = 64 * 1024;
    if (SmallDisk probe(dir / "probe", SmallDiskBytes); !probe.mounted())
        GTEST_SKIP() << "cannot mount a small disk here (a container without the right to mount): " << probe.why();
    // Samples that fill the small disk, and a few samples with a chunk that does.
    const fs::path samples = dir / "samples.wav", chunk = dir / "chunk.wav";
    writeWave(samples, 2, 48000, 24000);
    writeWave(chunk, 1, 8000, 80);
    appendChunk(chunk, "zekB", std::string(4 * SmallDiskBytes, 'z'));
    for (const fs::path& in : {samples, chunk})
        fs::permissions(in, ReadableByAll);
    const ReachableProgram program(dir / "program");
    // A small disk: the folder's or the temporary folder's; or the folder's with room, and no
    // free inode (a full one, written into, takes the path of the folder's full disk).
    enum Small { None, TheFolder, TheTemporaryFolder, NoInode };
    struct Case {
        const char* what;
        bool sticky;
        Small small;
        fs::path in;
        fs::perms mode;
        std::string says; // after "cannot write <out>: "; empty when the file is written
    };
    const std::string full = "the disk is full (No space left on device)";
    int row = 0;
    const std::string temporaryFull = "the temporary folder TMP, where the output is made first, is full (No "
                                      "space left on device); TMPDIR names another";
    for (const Case& c : {Case{"the folder's disk", false, TheFolder, chunk, WritableByAll, full},
                          Case{"the temporary folder's, by the samples", false, TheTemporaryFolder, samples,
                               WritableByAll, temporaryFull},
                          Case{"the temporary folder's, by a chunk", false, TheTemporaryFolder, chunk,
                               WritableByAll, temporaryFull},
                          Case{"the sticky folder's disk", true, TheFolder, chunk, WritableByAll, full},
                          Case{"the sticky folder with room", true, None, chunk, WritableByAll, ""},
                          Case{"the sticky folder, write-protected", true, None, chunk, ReadableByAll,
                               "the file is write-protected"},
                          Case{"the folder's disk without a free inode, with room", false, NoInode, chunk,
                               WritableByAll, ""}}) {
        SCOPED_TRACE(c.what);
        const fs::path base = dir / std::to_string(row++), target = base / "folder", temporary = base / "tmp",
                       out = target / "out.wav";
        fs::create_directories(target);
        fs::create_directories(temporary);
        std::optional<SmallDisk> disk;
        if (c.small != None) {
            // A disk without a free inode holds two: its root folder and the earlier file.
            disk.emplace(c.small == TheTemporaryFolder ? temporary : target,
                         c.small == NoInode ? 16 * SmallDiskBytes : SmallDiskBytes,
                         c.small == NoInode ? 2 : 0);
            ASSERT_TRUE(disk->mounted());
        }
        // With room, an earlier file longer than the output, which must end where the output does.
        const std::string earlier = c.small == None || c.small == NoInode
                                        ? std::string(8 * SmallDiskBytes, 'e')
                                        : "the earlier output";
        writeBytes(out, earlier);
        fs::permissions(out, c.mode);
        fs::permissions(temporary, fs::perms::all);
        fs::permissions(target, c.sticky             ? fs::perms::all | fs::perms::sticky_bit
                                : c.small == NoInode ? fs::perms::all
                                                     : ShutFolder);
        RunAs user;
        user.ordinaryUser = true;
        user.environment = {"TMPDIR=" + temporary.string()};
        Process run(
            {program.host.string(), program.bundle.string(), "--in", c.in.string(), "--out", out.string()},
            user);
        std::string says = c.says;
        if (const size_t at = says.find("TMP"); at != std::string::npos)
            says.replace(at, 3, temporary.string());
        if (says.empty()) {
            EXPECT_EQ(run.exitStatus(), 0) << run.err;
            EXPECT_TRUE(contents(out).ends_with(std::string(1000, 'z'))) << "the chunk goes over";
            zek::CWaveFile r;
            EXPECT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(out.c_str()))), "");
            EXPECT_EQ(r.sampleCount, 80);
            struct stat info {};
            ASSERT_EQ(stat(out.c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, 0u) << "the file is still its owner's";
        } else {
            EXPECT_EQ(run.exitStatus(), 1);
            EXPECT_EQ(run.err, "zek-vst3-host: cannot write " + out.string() + ": " + says + "\n");
            const std::string now = contents(out);
            EXPECT_TRUE(now == earlier) << "a file of " << now.size() << " bytes";
        }
        EXPECT_EQ(strayFiles(target, {"out.wav"}), std::vector<std::string>{});
        EXPECT_EQ(strayFiles(temporary, {}), std::vector<std::string>{});
        fs::permissions(target, fs::perms::all);
    }
}

// A signal that ends the run (Ctrl+C, kill, a closed terminal, Ctrl+\) while the output is copied
// into a write-protected folder's file waits until the copy is done: the file is then the earlier
// one or the whole new one, never a mix, and no other file is left. The run is stopped at the
// first change to the file, and each signal sent while it is stopped.
TEST(Vst3HostCommandLine, ASignalDuringTheCopyIntoAFileLeavesItWhole) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    // Open to the ordinary user the run may be.
    fs::permissions(dir, fs::perms::all);
    const fs::path in = dir / "in.wav", shut = dir / "shut", temporary = dir / "tmp", out = shut / "out.wav";
    // Float output is the same on every run; the chunk makes the copy take a while.
    writeWave(in, 1, 8000, 800, 32, true);
    appendChunk(in, "zekB", std::string(16 << 20, 'z'));
    fs::permissions(in, ReadableByAll);
    Process first = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", (dir / "whole.wav").string()});
    ASSERT_EQ(first.exitStatus(), 0) << first.err;
    const std::string whole = contents(dir / "whole.wav");
    fs::create_directories(shut);
    fs::create_directories(temporary);
    fs::permissions(temporary, fs::perms::all);
    RunAs user;
    user.ordinaryUser = true;
    user.environment = {"TMPDIR=" + temporary.string()};
    const ReachableProgram program(dir / "program");
    int caught = 0;
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(number));
        fs::permissions(shut, fs::perms::all);
        writeBytes(out, "the earlier output");
        fs::permissions(out, WritableByAll);
        fs::permissions(shut, ShutFolder);
        const int changes = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(inotify_add_watch(changes, out.c_str(), IN_MODIFY), 0);
        Process run(
            {program.host.string(), program.bundle.string(), "--in", in.string(), "--out", out.string()},
            user);
        pollfd change{changes, POLLIN, 0};
        while (run.running() && poll(&change, 1, 100) == 0) {
        }
        close(changes);
        const bool stopped = run.stop();
        // Copying: the file has changed and the output it comes from is still there.
        caught += stopped && !strayFiles(temporary, {}).empty();
        run.signal(number);
        run.signal(SIGCONT);
        const int status = run.wait();
        if (stopped) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << run.err;
        }
        const std::string now = contents(out);
        EXPECT_TRUE(now == "the earlier output" || now == whole)
            << "a file of " << now.size() << " bytes, the output has " << whole.size();
        EXPECT_EQ(strayFiles(shut, {"out.wav"}), std::vector<std::string>{});
        EXPECT_EQ(strayFiles(temporary, {}), std::vector<std::string>{});
    }
    EXPECT_GT(caught, 0) << "no signal came during a copy";
    fs::permissions(shut, fs::perms::all);
}

// Below 44100 Hz the upper band centres lie at or above half the rate, where neither a sine nor a
// sweep measures: the table lists them as beyond the rate, the chart draws what lies in range, and
// the check passes on the bands measured. A sweep measures every band centre below half the rate,
// those just below it included (5024 Hz at 11025 Hz, 20000 Hz at 44100 Hz).
TEST(Vst3HostCommandLine, BandsAtLowRatesMeasureTheBandsBelowHalfTheRate) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path plot = fs::path(folder.path()) / "plot.svg";
    struct Case {
        const char* rate;
        size_t measured;
        bool plots;
        const char* signal = "sines";
    };
    for (const Case& c :
         {Case{"8000", 12, true}, Case{"11025", 13, false}, Case{"22050", 14, false},
          Case{"32000", 15, false}, Case{"11025", 13, false, "sweep"}, Case{"44100", 16, false, "sweep"}}) {
        SCOPED_TRACE(std::string(c.rate) + " Hz, " + c.signal);
        std::vector<std::string> args{ZEK_PRODUCT_BUNDLE, "--program", "1",   "--bands",  "1EQ",   "--rate",
                                      c.rate,             "--seconds", "0.1", "--signal", c.signal};
        if (c.plots) args.insert(args.end(), {"--plot", plot.string()});
        Process run = host(args);
        EXPECT_EQ(run.exitStatus(), 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        const char* heading =
            std::string(c.signal) == "sweep" ? ": one 0.1 s sweep at" : ": one sine per band centre at";
        EXPECT_NE(run.out.find(heading), std::string::npos) << run.out;
        size_t unmeasured = 0;
        for (size_t at = 0; (at = run.out.find("; unmeasured\n", at)) != std::string::npos; ++at)
            ++unmeasured;
        EXPECT_EQ(unmeasured, 16 - c.measured) << run.out;
        EXPECT_NE(run.out.find("PASS: measured against designed differs by"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("over " + std::to_string(c.measured) + " bands"), std::string::npos) << run.out;
        if (c.plots) {
            EXPECT_EQ(zek::test::readSvg(contents(plot)).count("circle"), c.measured + 1)
                << "a point for each band in range and the legend's";
        }
    }
}

// A signal that ends a process by default (SIGINT from Ctrl+C, SIGHUP from a closed terminal,
// SIGQUIT from Ctrl+\ ...) removes the half-written file, leaves the earlier output and ends the
// progress bar's line, then ends the run as it would have.
TEST(Vst3HostCommandLine, InterruptedRunKeepsTheExistingOutput) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const fs::path in = dir / "in.wav", out = dir / "out.wav";
    int terminal[2];
    std::string why;
    if (!openTerminal(terminal, why)) GTEST_SKIP() << "no pseudo-terminal for the progress bar: " << why;
    close(terminal[0]);
    close(terminal[1]);
    // Long enough that the run is still going when the signal comes.
    writeWave(in, 2, 48000, 48000 * 120, 16, false, true);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1}) {
        SCOPED_TRACE(strsignal(number));
        writeBytes(out, "the earlier output");
        RunAs terminal;
        terminal.errorOnTerminal = true;
        Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()}, terminal);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.readUntil([&] { return run.err.find("Processing") != std::string::npos; }))
            << "no progress bar: " << run.err;
        ASSERT_FALSE(strayFiles(dir, {"in.wav", "out.wav"}).empty()) << "no file is being written";
        run.signal(number);
        const int status = run.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came: " << run.out << run.err;
        EXPECT_EQ(WTERMSIG(status), number);
        EXPECT_EQ(contents(out), "the earlier output");
        EXPECT_EQ(strayFiles(dir, {"in.wav", "out.wav"}), std::vector<std::string>{});
        EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
    }
}

// What a user gets wrong, and what the host says to it: one line in words (and, for a bad command
// line, where to read about the options), nothing on standard output, and the exit status: 2 for a
// bad command line, 1 for a failure while running.
TEST(Vst3HostCommandLine, MessagesNameTheFaultAndTheExitStatusFollows) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const std::string good = (dir / "good.wav").string(), ogg = (dir / "sound.ogg").string(),
                      avi = (dir / "film.wav").string(), slow = (dir / "slow.wav").string(),
                      missing = (dir / "missing.wav").string(), out = (dir / "out.wav").string();
    writeWave(good, 2, 48000, 4800);
    writeWave(slow, 1, 4000, 400);
    writeBytes(ogg, std::string("OggS\0\2\0\0\0\0\0\0\0\0", 14));
    // Float files of a sine with one sample NaN, or infinite.
    const std::string nan = (dir / "nan.wav").string(), inf = (dir / "inf.wav").string(),
                      processed = (dir / "processed.wav").string();
    for (const auto& [path, odd] : {std::pair{nan, std::numeric_limits<float>::quiet_NaN()},
                                    std::pair{inf, -std::numeric_limits<float>::infinity()}}) {
        writeWave(path, 1, 48000, 4800, 32, true);
        std::string bytes = contents(path);
        std::memcpy(&bytes[bytes.find("data") + 8 + 4 * 1000], &odd, 4);
        writeBytes(path, bytes);
    }
    const std::string nonFinite = "warning: the input holds 1 NaN or infinite sample, which the equaliser "
                                  "spreads over its kernel's length in the output";
    writeBytes(avi, hexBytes("52494646 04000000 41564920"));
    // A LIST chunk of 5 bytes without the pad byte after it, then the samples.
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A link to nothing, which writing would replace by a file, and links to what cannot be reached.
    const std::string dangling = (dir / "dangling.wav").string(), loop = (dir / "loop.wav").string(),
                      throughFile = (dir / "through.wav").string();
    fs::create_symlink("gone/out.wav", dangling);
    fs::create_symlink("loop.wav", loop);
    fs::create_symlink("good.wav/out.wav", throughFile);
    const std::string noPad = (dir / "nopad.wav").string();
    writeBytes(noPad, hexBytes("52494646 35000000 57415645 666D7420 10000000 01000100 401F0000 803E0000 02001000 "
                               "4C495354 05000000 494E464F 78 64617461 04000000 01000200"));
    // Samples that make the host warn.
    const std::string deep = (dir / "deep.wav").string(), written = (dir / "written.wav").string();
    writeWave(deep, 1, 8000, 80, 32);
    RunAs closedOutput;
    closedOutput.outputClosed = true;
    RunAs closedOutputs = closedOutput;
    closedOutputs.errorClosed = true;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string text;        // on standard output for status 0, else the line on standard error
        std::string notice = {}; // for status 0: the line on standard error, if any
        RunAs as = {};
    };
    const std::string bundle = ZEK_PRODUCT_BUNDLE;
    const std::string rates = "rates from 8000 to 768000 Hz";
    const std::vector<Case> cases = {
        {{"--help"}, 0, "usage: zek-vst3-host"},
        {{bundle, "--list", "--help"}, 0, "usage: zek-vst3-host"},
        {{bundle}, 0, "Class 0: "},
        {{bundle, "--lst"}, 2, "unknown option --lst"},
        {{"--list", bundle}, 2,
         "the bundle comes first: zek-vst3-host <bundle.vst3> [options], not --list"},
        {{bundle, "--program"}, 2, "--program needs a value (a program number from 0)"},
        {{bundle, "--program", "99"}, 2, "bad value for --program: 99 (accepted: a program number from 0 to 6)"},
        {{bundle, "--list", "--program", "99"}, 2,
         "bad value for --program: 99 (accepted: a program number from 0 to 6)"},
        {{bundle, "--set", "1=2"}, 2,
         "bad value for --set: 1=2 (accepted: <id>=<value>: a parameter id and a normalised value from 0 to 1, "
         "such as 3=0.5)"},
        {{bundle, "--set", "99999=0.5"}, 2,
         "bad value for --set: 99999=0.5 (accepted: the id of a parameter that --list shows; the plug-in has no "
         "parameter 99999)"},
        {{bundle, "--level", "10"}, 2, "bad value for --level: 10 (accepted: a peak level in dBFS from -120 to 0)"},
        {{bundle, "--rate", "0"}, 2, "bad value for --rate: 0 (accepted: a sample rate in Hz from 1000 to 1536000)"},
        {{bundle, "--rate", "44100", "--signal", "sweep", "--gain", "third-octave", "--seconds", "0.1"}, 0,
         "\n   20000.000 "},
        {{bundle, "--in", nan, "--out", processed}, 0, "Processed " + nan, nonFinite},
        {{bundle, "--precision", "64", "--in", inf, "--out", processed}, 0, "Processed " + inf, nonFinite},
        {{bundle, "--set", "0=1", "--in", nan, "--out", processed}, 0, "Processed " + nan, nonFinite},
        {{bundle, "--gain", "30000"}, 2,
         "bad value for --gain: 30000 (accepted: frequencies in Hz above 0 and below 24000, half the --rate of 48000 "
         "Hz)"},
        {{bundle, "--rate", "4000", "--gain", "100"}, 2,
         "bad value for --rate: 4000 (accepted: a rate the plug-in takes: " + rates + ")"},
        {{bundle, "--rate", "1000000", "--bands", "1EQ"}, 2,
         "bad value for --rate: 1000000 (accepted: a rate the plug-in takes: " + rates + ")"},
        {{bundle, "--program", "1", "--bands", "NOPE"}, 2,
         "bad value for --bands: NOPE (accepted: a title prefix of gain parameters that --list shows, such as 1EQ; "
         "found 0 band parameters titled NOPE0, NOPE1, ..., need at least 3)"},
        {{bundle, "--rate", "44100", "--in", good, "--out", out}, 2,
         "--rate does not go with --in and --out: a file is processed at its own sample rate (--rate sets up --list, "
         "--gain and --bands)"},
        {{bundle, "--channels", "quad"}, 2,
         "bad value for --channels: quad (accepted: mono, stereo, 5.1, 7.1 or a channel count from 1 to 64)"},
        {{bundle, "--channels", "9", "--list"}, 2,
         "bad value for --channels: 9 (accepted: a layout the plug-in takes; plug-in refused 9 in / 9 out (result 1))"},
        // The layout's buses, and their measure; a file keeps its own channels.
        {{bundle, "--channels", "5.1", "--list"}, 0, "Audio input 0: \"Audio In\" main, 6 channels, arrangement 0x3f"},
        {{bundle, "--channels", "mono", "--gain", "1000", "--seconds", "0.05"}, 0, "frequency_hz  gain_db_ch0\n"},
        {{bundle, "--channels", "7.1", "--in", good, "--out", written}, 0, "Processed " + good + " -> " + written + ": 2 channels"},
        {{bundle, "--program", "1", "--program", "2"}, 2, "--program is given twice: it takes one value"},
        {{bundle, "--in", good, "--out", out, "--in", slow}, 2, "--in is given twice: it takes one value"},
        {{bundle, "--in", fifo, "--out", out}, 1,
         "cannot read " + fifo + ": it is a pipe, and a WAV file is read with seeks (its chunks first, then its "
                                 "samples), so it must be a file that can be read twice; give a file name"},
        {{bundle, "--class", "7"}, 2,
         "bad value for --class: 7 (accepted: the class index 0 or a class ID that --list shows)"},
        {{bundle, "--in", missing, "--out", out}, 1, "cannot read " + missing + ": No such file or directory"},
        {{bundle, "--in", good, "--out", dangling}, 1,
         "cannot write " + dangling + ": it is a link to gone/out.wav, which does not exist; no file is written "
         "through such a link"},
        {{bundle, "--in", good, "--out", loop}, 1,
         "cannot write " + loop + ": it is a link to loop.wav, which cannot be reached (Too many levels of symbolic "
         "links); no file is written through such a link"},
        {{bundle, "--in", good, "--out", throughFile}, 1,
         "cannot write " + throughFile + ": it is a link to good.wav/out.wav, which cannot be reached (Not a "
         "directory); no file is written through such a link"},
        {{bundle, "--in", dir.string(), "--out", out}, 1, "cannot read " + dir.string() + ": Is a directory"},
        {{bundle, "--in", ogg, "--out", out}, 1,
         "cannot read " + ogg + ": not a WAV file: it begins with \"OggS\", as an Ogg file does"},
        {{bundle, "--in", avi, "--out", out}, 1, "cannot read " + avi + ": not a WAV file: a RIFF file of type \"AVI \""},
        {{bundle, "--in", noPad, "--out", out}, 1,
         "cannot read " + noPad + ": its chunk \"LIST\" has an odd size (5 bytes) and lacks the pad byte that must "
                                  "follow it, so the chunks after it are out of place"},
        {{bundle, "--in", slow, "--out", out}, 1,
         "the plug-in cannot process audio at 4000 Hz (" + slow + "): it takes " + rates},
        // An output closed early loses what is printed after the work, not the work.
        {{bundle, "--in", good, "--out", written}, 0, "", "", closedOutput},
        {{bundle, "--in", deep, "--out", written}, 0, "", "", closedOutputs},
        {{bundle, "--gain", "1000"}, 0, "", "", closedOutput},
        {{bundle, "--program", "1", "--bands", "1EQ", "--seconds", "0.05"}, 0, "", "", closedOutput},
        {{bundle, "--bands", "1EQ", "--seconds", "0.05", "--plot", missing + "/plot.svg"}, 1,
         "--plot " + missing + "/plot.svg: cannot write " + missing + "/plot.svg: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += " " + a;
        SCOPED_TRACE(line);
        Process run = host(c.args, c.as);
        EXPECT_EQ(run.exitStatus(), c.status) << run.out << run.err;
        if (c.status == 0) {
            EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out << run.err;
            EXPECT_EQ(run.err, c.notice.empty() ? "" : "zek-vst3-host: " + c.notice + "\n");
        } else if (c.status == 2) {
            EXPECT_EQ(run.err, "zek-vst3-host: " + c.text + "\nTry 'zek-vst3-host --help' for the options.\n");
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_EQ(run.err, "zek-vst3-host: " + c.text + "\n");
        }
    }
    EXPECT_EQ(strayFiles(dir, {"good.wav", "slow.wav", "sound.ogg", "film.wav", "nopad.wav", "fifo",
                               "nan.wav", "inf.wav", "processed.wav", "deep.wav",
                               "written.wav", "dangling.wav", "loop.wav", "through.wav"}),
              std::vector<std::string>{});
    EXPECT_TRUE(fs::is_symlink(dangling)) << "the link to nothing was replaced";
    EXPECT_TRUE(fs::is_symlink(loop)) << "the link that loops was replaced";
    EXPECT_TRUE(fs::is_symlink(throughFile)) << "the link through a file was replaced";
    // Written by the last run that closed its outputs.
    zek::CWaveFile r;
    EXPECT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(written.c_str()))), "");
    EXPECT_EQ(r.sampleCount, 80);
}

// The system's devices are written as they are: a full one is named in words, and one that takes
// everything takes the samples alone (the chunks go after the writer's end of a file). A device is
// used only where it is the system's: where it is missing, a run as root would make it a regular
// file, which every later writer on the machine would then fill.
TEST(Vst3HostCommandLine, WritesIntoTheSystemsDevicesAsTheyAre) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const std::string good = (dir / "good.wav").string(), chunked = (dir / "chunked.wav").string();
    writeWave(good, 2, 48000, 4800);
    writeWave(chunked, 1, 8000, 80);
    appendChunk(chunked, "iXML", "<BWFXML/>");
    struct Case {
        std::string in, device;
        int status;
        std::string says; // on standard output for status 0, else on standard error
    };
    std::string missing;
    for (const Case& c : {Case{good, "/dev/full", 1,
                               "zek-vst3-host: cannot write /dev/full: the disk is full (No space left on device)\n"},
                          Case{chunked, "/dev/null", 0, "Processed " + chunked + " -> /dev/null: 1 channel"}}) {
        SCOPED_TRACE(c.device);
        if (const std::string why = zek::test::whyNoDevice(c.device); !why.empty()) {
            missing += (missing.empty() ? "" : "; ") + why;
            continue;
        }
        Process run = host({ZEK_PRODUCT_BUNDLE, "--in", c.in, "--out", c.device});
        EXPECT_EQ(run.exitStatus(), c.status) << run.out << run.err;
        if (c.status == 0) {
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.err, c.says);
        }
        EXPECT_EQ(zek::test::whyNoDevice(c.device), "");
    }
    EXPECT_EQ(strayFiles(dir, {"good.wav", "chunked.wav"}), std::vector<std::string>{});
    if (!missing.empty()) GTEST_SKIP() << missing;
}

// An output the user may not write is refused before anything is processed, as cp refuses it; so
// is a write that fails on the way, naming the output file and not the temporary one.
TEST(Vst3HostCommandLine, RefusesAWriteProtectedOutputAndNamesTheOutputWhenAWriteFails) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    // Open to the ordinary user the run may be.
    fs::permissions(dir, fs::perms::all);
    const fs::path in = dir / "in.wav", out = dir / "out.wav";
    writeWave(in, 2, 48000, 96000);
    fs::permissions(in, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    writeBytes(out, "the earlier output");
    fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    RunAs user;
    user.ordinaryUser = true;
    const ReachableProgram program(dir / "program");
    Process run({program.host.string(), program.bundle.string(), "--in", in.string(), "--out", out.string()}, user);
    EXPECT_EQ(run.exitStatus(), 1) << run.out << run.err;
    EXPECT_EQ(run.err, "zek-vst3-host: cannot write " + out.string() + ": the file is write-protected\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contents(out), "the earlier output");

    fs::remove(out);
    RunAs limited;
    limited.fileSizeLimit = 100000;
    Process full = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()}, limited);
    EXPECT_EQ(full.exitStatus(), 1) << full.out << full.err;
    EXPECT_EQ(full.err, "zek-vst3-host: cannot write " + out.string() +
                            ": File too large: the file size limit (ulimit -f) is 100000 bytes\n");
    EXPECT_EQ(strayFiles(dir, {"in.wav", "program"}), std::vector<std::string>{});
}

// The program line names the program that plays: the last word on it may be a --set of the
// program parameter (999), whose normalised value picks among the seven programs.
TEST(Vst3HostCommandLine, PrintsTheProgramThatPlays) {
    struct Case {
        std::vector<std::string> options;
        const char* printed;
    };
    for (const Case& c : {Case{{"--program", "1"}, "Program 1: \"Brighter and Bassy\"\n"},
                          Case{{"--program", "0", "--set", "999=0.5"}, "Program 3: \"Side Bass Removal\"\n"},
                          Case{{"--set", "999=1"}, "Program 6: \"Ultra Bass Boost\"\n"},
                          Case{{"--program", "2", "--set", "3=0.75"}, "Program 2: \"Presence\"\n"},
                          Case{{"--set", "3=0.75"}, ""}}) {
        std::vector<std::string> args{ZEK_PRODUCT_BUNDLE};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.printed);
        Process run = host(args);
        EXPECT_EQ(run.exitStatus(), 0) << run.err;
        EXPECT_EQ(run.out, c.printed);
    }
}

// A WAV file is written with seeks (its header is completed last): an output that cannot seek, a
// pipe as standard output or a named one, is refused before anything is written to it, the program
// line included. The system's /dev/stdout is used only where it is there, a link to a process's standard
// output: where it is missing, a run as root would make it a regular file.
TEST(Vst3HostCommandLine, RefusesAnOutputThatCannotSeekBeforeWritingAnything) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    const fs::path in = dir / "in.wav", fifo = dir / "named-pipe";
    writeWave(in, 2, 48000, 4800);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A reader on the named pipe, so that opening it to write would not wait.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::vector<std::string> outs = {fifo.string()};
    const bool standardOutput = fs::is_symlink("/dev/stdout") && fs::exists("/dev/stdout");
    if (standardOutput) outs.push_back("/dev/stdout");
    // The program line goes where the samples would not have gone: not into the pipe refused.
    const std::string programLine = "Program 1: \"Brighter and Bassy\"\n";
    for (const std::string& out : outs) {
        SCOPED_TRACE(out);
        Process run = host({ZEK_PRODUCT_BUNDLE, "--program", "1", "--in", in.string(), "--out", out});
        const bool toStandardOutput = out == "/dev/stdout";
        EXPECT_EQ(run.exitStatus(), 1);
        EXPECT_EQ(run.err,
                  (toStandardOutput ? programLine : "") + "zek-vst3-host: cannot write " + out +
                      ": it is a pipe, and a WAV file is written with seeks (its header is completed "
                      "last); give a file name\n");
        EXPECT_EQ(run.out, toStandardOutput ? "" : programLine);
        char byte = 0;
        EXPECT_LE(read(reader, &byte, 1), 0) << "the named pipe got bytes";
    }
    close(reader);
    EXPECT_EQ(strayFiles(dir, {"in.wav", "named-pipe"}), std::vector<std::string>{});
    if (!standardOutput) GTEST_SKIP() << "/dev/stdout is not the system's link to a process's standard output";
}

// PCM output is dithered from a seed the clock gives: runs whose seed is negative share one dither,
// the others each have their own; float output is the same bit for bit. --help says so.
TEST(Vst3HostCommandLine, PcmDitherFollowsTheSeedFloatOutputIsTheSameOnEveryRun) {
    Process help = host({"--help"});
    EXPECT_EQ(help.exitStatus(), 0);
    EXPECT_NE(help.out.find("PCM output is dithered\n                             from a seed the clock gives: on "
                            "about half of the runs\n                             the seed is negative, and every "
                            "channel gets the same\n                             dither, the same on each such run"),
              std::string::npos)
        << help.out;
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    for (const bool isFloat : {false, true}) {
        SCOPED_TRACE(isFloat ? "float" : "PCM");
        const fs::path in = dir / "in.wav";
        writeWave(in, 1, 48000, 4800, isFloat ? 32 : 16, isFloat);
        std::vector<std::string> outputs(isFloat ? 2 : 6);
        for (std::string& output : outputs) {
            Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", (dir / "out.wav").string()});
            ASSERT_EQ(run.exitStatus(), 0) << run.err;
            output = contents(dir / "out.wav");
            ASSERT_EQ(output.size(), outputs[0].size());
        }
        // Float: one output. PCM: outputs that agree are the negative seeds' one.
        std::vector<std::string> repeated;
        for (size_t i = 0; i < outputs.size(); ++i)
            for (size_t j = i + 1; j < outputs.size(); ++j)
                if (outputs[i] == outputs[j] && std::find(repeated.begin(), repeated.end(), outputs[i]) == repeated.end())
                    repeated.push_back(outputs[i]);
        if (isFloat)
            EXPECT_EQ(repeated.size(), 1u);
        else
            EXPECT_LE(repeated.size(), 1u);
    }
}

// The wisdom of measured FFT plans, in the file where earlier releases kept it for their later runs
// (`zek/fftw-wisdom` in the cache folder, its first line naming the library and the processor),
// measured as they measured it once a run had lasted a few seconds.
void saveMeasuredPlans(const fs::path& cacheHome) {
    for (int order = 5; order <= 13; ++order) {
        const int size = 1 << order;
        double* time = fftw_alloc_real(static_cast<size_t>(size) + 2);
        fftw_complex* bins = fftw_alloc_complex(static_cast<size_t>(size) / 2 + 1);
        fftw_destroy_plan(fftw_plan_dft_r2c_1d(size, time, bins, FFTW_MEASURE | FFTW_PRESERVE_INPUT));
        fftw_destroy_plan(fftw_plan_dft_c2r_1d(size, bins, time, FFTW_MEASURE | FFTW_DESTROY_INPUT));
        fftw_free(time);
        fftw_free(bins);
    }
    char* wisdom = fftw_export_wisdom_to_string();
    fftw_forget_wisdom();
    unsigned regs[13] = {};
    for (unsigned i = 0; i < 3; ++i)
        __get_cpuid(0x80000002 + i, &regs[4 * i], &regs[4 * i + 1], &regs[4 * i + 2], &regs[4 * i + 3]);
    std::string brand(reinterpret_cast<const char*>(regs));
    brand.erase(brand.find_last_not_of(' ') + 1);
    fs::create_directories(cacheHome / "zek");
    std::ofstream(cacheHome / "zek" / "fftw-wisdom", std::ios::binary)
        << "zek-fftw-wisdom 1 " << fftw_version << " " << brand << "\n"
        << wisdom;
    fftw_free(wisdom);
}

// Float output is the same bit for bit whatever the user's cache folder holds: with nothing there
// and with the measured plans an earlier release saved (which it took in place of the estimated
// ones: 1 ulp apart on many quiet samples of 32-bit output). The run saves nothing there.
TEST(Vst3HostCommandLine, FloatOutputIsTheSameWhateverTheCacheHolds) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path(), empty = dir / "empty-cache", saved = dir / "saved-cache";
    fs::create_directories(empty);
    saveMeasuredPlans(saved);
    const fs::path in32 = dir / "in32.wav", in64 = dir / "in64.wav";
    Process signal({ZEK_TEST_SIGNAL, in32.string(), "--format", "float32", "--seconds", "1.2"});
    ASSERT_EQ(signal.exitStatus(), 0) << signal.err;
    writeWave(in64, 2, 48000, 48000, 64, true);
    struct Case {
        fs::path in;
        std::vector<std::string> options;
    };
    for (const Case& c : {Case{in32, {}}, Case{in64, {"--precision", "64"}}}) {
        SCOPED_TRACE(c.in.filename().string());
        std::string outputs[2];
        for (int i = 0; i < 2; ++i) {
            std::vector<std::string> args{ZEK_PRODUCT_BUNDLE, "--in", c.in.string(), "--out", (dir / "out.wav").string()};
            args.insert(args.end(), c.options.begin(), c.options.end());
            RunAs as;
            as.environment = {"XDG_CACHE_HOME=" + (i == 0 ? empty : saved).string()};
            Process run = host(args, as);
            ASSERT_EQ(run.exitStatus(), 0) << run.err;
            outputs[i] = contents(dir / "out.wav");
        }
        ASSERT_GT(outputs[0].size(), 48000u * 8);
        EXPECT_TRUE(outputs[0] == outputs[1]);
    }
    EXPECT_TRUE(fs::is_empty(empty));
}

// 32-bit processing keeps 24 significant bits: more in the input is named on standard error, with
// the way to keep it.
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
        const std::string warning = std::string("zek-vst3-host: warning: the input's ") + std::to_string(c.bits) +
                                    (c.isFloat ? "-bit float" : "-bit PCM") +
                                    " samples hold more resolution than 32-bit processing keeps; --precision 64 keeps it\n";
        EXPECT_EQ(run.err, c.warns ? warning : "");
        EXPECT_EQ(run.out.find("arning"), std::string::npos) << run.out;
    }
}

// Float output, and output of more than two channels, carries the extensible format chunk of 40
// bytes with a speaker mask that readers expect of such files; PCM of one or two channels the plain
// chunk of 16 bytes. No "fact" chunk either way.
TEST(Vst3HostCommandLine, FloatAndMultichannelOutputCarryTheExtensibleFormat) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    struct Case {
        int channels, bits;
        bool isFloat;
        unsigned fmtSize;
        long long mask;
    };
    for (const Case& c : {Case{1, 32, true, 40, 0x4}, Case{2, 64, true, 40, 0x3}, Case{2, 16, false, 16, 0},
                          Case{6, 24, false, 40, 0x3F}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels of " + std::to_string(c.bits) +
                     (c.isFloat ? "-bit float" : "-bit PCM"));
        const fs::path in = dir / "in.wav", out = dir / "out.wav";
        writeWave(in, c.channels, 44100, 441, c.bits, c.isFloat);
        Process run = host({ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()});
        ASSERT_EQ(run.exitStatus(), 0) << run.err;
        const std::string bytes = contents(out);
        ASSERT_GT(bytes.size(), 56u);
        EXPECT_EQ(bytes.substr(48, 4), "fmt ");
        EXPECT_EQ(static_cast<unsigned char>(bytes[52]), c.fmtSize);
        EXPECT_EQ(bytes.find("fact"), std::string::npos);
        zek::CWaveFile r;
        ASSERT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(out.c_str()))), "");
        EXPECT_EQ(r.channelMask, c.mask);
        EXPECT_EQ(r.isFloat, c.isFloat);
        EXPECT_EQ(r.realBitDepth, c.bits);
        EXPECT_EQ(r.sampleCount, 441);
    }
}

// --seconds is the length of the whole test signal; --help tells so on standard output.
TEST(Vst3HostCommandLine, TestSignalSecondsIsTheTotalLength) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path out = fs::path(folder.path()) / "signal.wav";
    struct Case {
        std::vector<std::string> options;
        long long frames;
        const char* says;
        bool fileLast = false;
    };
    for (const Case& c : {Case{{}, 7 * 48000, "2 channels, 48000 Hz, 24-bit PCM, 7.0 s (3 s pink noise, 3 s sweep"},
                          Case{{"--seconds", "2"}, 2 * 48000, "2.0 s (0.5 s pink noise, 0.5 s sweep"},
                          Case{{"--seconds", "2.5", "--rate", "44100", "--channels", "1", "--format", "float32"},
                               110250, "1 channel, 44100 Hz, 32-bit float, 2.5 s"},
                          Case{{"--rate", "44100", "--format", "pcm16", "--seconds", "2"}, 88200,
                               "2 channels, 44100 Hz, 16-bit PCM, 2.0 s", true}}) {
        std::vector<std::string> args{ZEK_TEST_SIGNAL};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(c.fileLast ? args.end() : args.begin() + 1, out.string());
        SCOPED_TRACE(c.says);
        Process run(args);
        ASSERT_EQ(run.exitStatus(), 0) << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        zek::CWaveFile r;
        ASSERT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(out.c_str()))), "");
        EXPECT_EQ(r.sampleCount, c.frames);
    }
    struct Fault {
        std::vector<std::string> args;
        std::string says;
    };
    for (const Fault& f :
         {Fault{{out.string(), "--seconds", "1"},
                "bad value for --seconds: 1 (accepted: the total length in seconds, from 1.2 up to what a "
                "file holds)"},
          Fault{{out.string(), "--seconds", "1e14", "--channels", "32", "--format", "float32", "--rate",
                 "768000"},
                "bad value for --seconds: 1e14 (accepted: the total length in seconds, from 1.2 to "
                "9.3825e+10, which at this rate, channel count and format fill the largest file there can "
                "be, 2^63 - 1 bytes)"},
          Fault{{"--seconds", "2", out.string(), "--seconds", "3"}, "--seconds is given twice: it takes one value"},
          Fault{{out.string(), "other.wav"}, "two output files: " + out.string() + " and other.wav; the signal goes to one"},
          Fault{{"--rate", "44100"}, "no output file: zek-test-signal <out.wav> [options]"}}) {
        std::vector<std::string> args{ZEK_TEST_SIGNAL};
        args.insert(args.end(), f.args.begin(), f.args.end());
        SCOPED_TRACE(f.says);
        Process fault(args);
        EXPECT_EQ(fault.exitStatus(), 2);
        EXPECT_EQ(fault.err, "zek-test-signal: " + f.says + "\nTry 'zek-test-signal --help' for the options.\n");
    }
    Process help({ZEK_TEST_SIGNAL, "--help"});
    EXPECT_EQ(help.exitStatus(), 0);
    EXPECT_NE(help.out.find("--seconds is the total length"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
}

// The test signal is written as it is made: a signal ten times as long takes no more memory (held
// whole, its samples would take some 40 MB more).
TEST(Vst3HostCommandLine, TestSignalIsWrittenAsItIsMade) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path out = fs::path(folder.path()) / "signal.wav";
    long peak[2] = {};
    const char* const lengths[2] = {"2", "20"};
    for (int i = 0; i < 2; ++i) {
        Process run({ZEK_TEST_SIGNAL, out.string(), "--seconds", lengths[i], "--format", "float32"});
        ASSERT_EQ(run.exitStatus(), 0) << run.err;
        peak[i] = run.peakMemory();
    }
    EXPECT_LT(peak[1] - peak[0], 8 * 1024)
        << "KiB held at most: " << peak[0] << " for 2 s, " << peak[1] << " for 20 s";
    zek::CWaveFile r;
    ASSERT_EQ(zek::test::errorMessage(r.loadFile(zek::CString(out.c_str()))), "");
    EXPECT_EQ(r.sampleCount, 20 * 48000);
}

namespace {

// A 64-bit FNV-1a hash of the bytes, to compare files with known ones.
unsigned long long bytesHash(const std::string& bytes) {
    unsigned long long hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// What a file is, in words: a regular file by its size and bytes' hash, a link by its target, a
// device by its numbers; the same words for the same file.
std::string fileState(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return "nothing";
    if (S_ISLNK(info.st_mode)) return "a link to " + fs::read_symlink(path).string();
    if (S_ISCHR(info.st_mode))
        return "the device " + std::to_string(major(info.st_rdev)) + "," + std::to_string(minor(info.st_rdev));
    if (S_ISFIFO(info.st_mode)) return "a named pipe";
    if (S_ISDIR(info.st_mode)) return "a folder";
    const std::string bytes = contents(path);
    return "a file of " + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(bytesHash(bytes));
}

// Every entry of the folder and of the folders in it, by its path inside, with what it is.
std::map<std::string, std::string> folderState(const fs::path& folder) {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        state[entry.path().lexically_relative(folder).string()] = fileState(entry.path());
    return state;
}

// The options of every test signal below: short, and float, so that it is the same on every run.
const std::vector<std::string> SignalOptions{"--rate", "8000", "--channels", "1", "--format", "float32"};
// 10240 frames of 4 bytes: ten pages of a small disk, without the header.
constexpr const char* SignalSeconds = "1.28";
constexpr size_t SignalBytes = 40960;

// The signal of those options, written to `file` by a plain run; what the file then is.
std::string signalState(const fs::path& file) {
    std::vector<std::string> args{ZEK_TEST_SIGNAL, file.string(), "--seconds", SignalSeconds};
    args.insert(args.end(), SignalOptions.begin(), SignalOptions.end());
    Process run(args);
    EXPECT_EQ(run.exitStatus(), 0) << run.err;
    return fileState(file);
}

// A run of the test-signal tool into an output of some kind, made in a folder of its own, and
// what it leaves there: everything as it was, but for the entry that then holds the signal.
struct SignalOutputCase {
    const char* what;
    // Makes what the case needs in `dir`; the output path the tool is given.
    std::function<std::string(const fs::path& dir)> make;
    int exitStatus = 0;
    // After "zek-test-signal: cannot write <path>: " on standard error, where the run fails; DIR
    // stands for the case's folder, and a final "..." for whatever follows.
    std::string says = {};
    // The entry of the folder that holds the signal once the run is done; none for a device.
    const char* written = nullptr;
    RunAs as = {};
    const char* seconds = SignalSeconds;
};

// Runs the case in `dir` (made, open to all) and checks what it leaves; `signal` is the tool,
// `expected` the signal's state as a file.
void runSignalOutputCase(const SignalOutputCase& c, const fs::path& dir, const fs::path& signal,
                         const std::string& expected) {
    SCOPED_TRACE(c.what);
    fs::create_directories(dir / "tmp");
    fs::permissions(dir, fs::perms::all);
    fs::permissions(dir / "tmp", fs::perms::all);
    const std::string path = c.make(dir);
    std::map<std::string, std::string> after = folderState(dir);
    if (c.written) after[c.written] = expected;
    RunAs as = c.as;
    as.environment.push_back("TMPDIR=" + (dir / "tmp").string());
    std::vector<std::string> args{signal.string(), path, "--seconds", c.seconds};
    args.insert(args.end(), SignalOptions.begin(), SignalOptions.end());
    Process run(args, as);
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << run.err;
    EXPECT_EQ(WEXITSTATUS(status), c.exitStatus) << run.err;
    // Standard output holds the report only where it is not the output.
    const bool toStandardOutput = !as.outputFile.empty();
    if (c.exitStatus == 0) {
        const std::string& report = toStandardOutput ? run.err : run.out;
        EXPECT_TRUE(report.starts_with("Wrote " + path + ": 1 channel, 8000 Hz, 32-bit float")) << report;
        EXPECT_EQ(toStandardOutput ? run.out : run.err, "");
    } else {
        std::string says = c.says;
        if (const size_t at = says.find("DIR"); at != std::string::npos) says.replace(at, 3, dir.string());
        const std::string line = "zek-test-signal: cannot write " + path + ": ";
        if (says.ends_with("..."))
            EXPECT_TRUE(run.err.starts_with(line + says.substr(0, says.size() - 3))) << run.err;
        else
            EXPECT_EQ(run.err, line + says + "\n");
        EXPECT_EQ(run.out, "");
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_symlink() && entry.is_directory()) fs::permissions(entry.path(), fs::perms::all);
    EXPECT_EQ(folderState(dir), after);
}

} // namespace

// The chart of --plot is written as --out is: a write that fails leaves the chart that stood there,
// a link that cannot be followed is refused and stays, and a link to a chart has its file replaced.
TEST(Vst3HostCommandLine, ThePlotIsWrittenAsTheOutputIs) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    RunAs limited;
    limited.fileSizeLimit = 2000;
    struct Case {
        const char* what;
        std::function<std::string(const fs::path& d)> make;
        int status;
        std::string says; // after "cannot write PATH: "
        const char* written = nullptr; // the entry that then holds the chart
        RunAs as = {};
    };
    const auto earlier = [](const fs::path& file) {
        writeBytes(file, "the earlier chart");
        return file.string();
    };
    const Case cases[] = {
        {"a chart there before", [&](const fs::path& d) { return earlier(d / "plot.svg"); }, 0, "", "plot.svg"},
        {"a chart there before, the file size limit reached",
         [&](const fs::path& d) { return earlier(d / "plot.svg"); }, 1,
         "File too large: the file size limit (ulimit -f) is 2000 bytes", nullptr, limited},
        {"a link to a chart", [&](const fs::path& d) {
             earlier(d / "target.svg");
             fs::create_symlink("target.svg", d / "plot.svg");
             return (d / "plot.svg").string();
         },
         0, "", "target.svg"},
        {"a link that loops", [](const fs::path& d) {
             fs::create_symlink("plot.svg", d / "plot.svg");
             return (d / "plot.svg").string();
         },
         1, "it is a link to plot.svg, which cannot be reached (Too many levels of symbolic links); no file is "
            "written through such a link"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path d = dir / std::to_string(i);
        fs::create_directories(d);
        const std::string path = c.make(d);
        std::map<std::string, std::string> expected = folderState(d);
        Process run = host({ZEK_PRODUCT_BUNDLE, "--bands", "1EQ", "--seconds", "0.05", "--plot", path}, c.as);
        EXPECT_EQ(run.exitStatus(), c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_NE(run.out.find("Plot written to " + path), std::string::npos) << run.out;
            EXPECT_TRUE(contents(d / c.written).starts_with("<?xml")) << contents(d / c.written).substr(0, 40);
            expected[c.written] = fileState(d / c.written);
        } else {
            EXPECT_EQ(run.err, "zek-vst3-host: --plot " + path + ": cannot write " + path + ": " + c.says + "\n");
        }
        EXPECT_EQ(folderState(d), expected);
    }
}

// An album folder that cannot be made is said with its reason, once: no picture can be saved there,
// and the run ends as after pictures that were not saved. Root only, for the read-only disk.
TEST(Vst3HostCommandLine, AnAlbumFolderThatCannotBeMadeIsSaidWithItsReason) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path readOnly = fs::path(folder.path()) / "read-only";
    const SmallDisk disk(readOnly, 1 << 20, 0, MS_RDONLY);
    if (!disk.mounted()) GTEST_SKIP() << "no read-only disk of the test's own: " << disk.why();
    const std::string album = (readOnly / "album").string();
    Process run = host({ZEK_PRODUCT_BUNDLE, "--album", album});
    EXPECT_EQ(run.exitStatus(), 1) << run.err;
    EXPECT_EQ(run.err, "zek-vst3-host: --album: cannot make the folder " + album +
                           ": Read-only file system\nzek-vst3-host: --editor: a picture was not saved\n");
    EXPECT_FALSE(fs::exists(album));
}

// The test signal is the same bit for bit as it has always been, for the same options: it is what
// earlier measurements were made with.
TEST(Vst3HostCommandLine, TestSignalKeepsItsBytes) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path out = fs::path(folder.path()) / "signal.wav";
    struct Case {
        std::vector<std::string> options;
        size_t size;
        unsigned long long hash;
    };
    for (const Case& c : {Case{{"--seconds", "1.2", "--format", "float32", "--rate", "8000", "--channels", "3"},
                               115358, 0x8af77e1be3b9c91bull},
                          Case{{"--seconds", "2.5", "--format", "float32", "--rate", "44100", "--channels", "1",
                                "--level", "-3"},
                               441158, 0x9e4dcd1e07893f16ull}}) {
        std::vector<std::string> args{ZEK_TEST_SIGNAL, out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Process run(args);
        ASSERT_EQ(run.exitStatus(), 0) << run.err;
        const std::string bytes = contents(out);
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(bytesHash(bytes), c.hash);
    }
}

// Whatever the output is, a run leaves it as it was or holding the whole signal, exits with 0, 1
// or 2, and reports on standard error when standard output is the output: a file replaced only when
// complete, a folder that takes no new file, a write-protected file, a file on which the write fails
// on the way, a signal too long for its disk, the longest name the folder takes and a longer one,
// pipes, a terminal and standard output in their forms, links (to the system's devices when the
// test is no root's). As an ordinary user where permissions count (switched to when the test runs
// as root).
TEST(Vst3HostCommandLine, TestSignalLeavesItsOutputAsItWasOrComplete) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    fs::permissions(dir, fs::perms::all);
    const ReachableProgram program(dir / "program");
    const std::string signal = signalState(dir / "signal.wav");
    // A reader on the named pipe, so that opening it to write would not wait.
    int reader = -1;
    const auto earlier = [](const fs::path& file, fs::perms mode = WritableByAll) {
        writeBytes(file, "the earlier output");
        fs::permissions(file, mode);
        return file.string();
    };
    // Standard output as /dev/stdout gives it, through a link of the test's own: a run that went
    // wrong would remove or replace that link, not the system's.
    const auto standardOutput = [](const fs::path& d) {
        fs::create_symlink("/proc/self/fd/1", d / "stdout");
        return (d / "stdout").string();
    };
    RunAs user;
    user.ordinaryUser = true;
    RunAs closed;
    closed.outputClosed = true;
    RunAs limited;
    limited.fileSizeLimit = 20000;
    limited.fileSizeSignal = true;
    RunAs headerLimited = limited;
    headerLimited.fileSizeLimit = 48;
    const std::string pipe = "it is a pipe, and a WAV file is written with seeks (its header is completed last); give a "
                             "file name";
    // The longest name the folder takes (255 bytes on most file systems): the temporary file beside
    // it, named after it, must not be longer.
    const std::string longest =
        std::string(static_cast<size_t>(pathconf(dir.c_str(), _PC_NAME_MAX)) - 4, 'n') + ".wav";
    const std::string shutLongest = "shut/" + longest;
    std::vector<SignalOutputCase> cases{
        {"a new file", [](const fs::path& d) { return (d / "out.wav").string(); }, 0, "", "out.wav"},
        {"a file there before", [&](const fs::path& d) { return earlier(d / "out.wav"); }, 0, "", "out.wav"},
        {"a link to a file", [&](const fs::path& d) {
             earlier(d / "target.wav");
             fs::create_symlink("target.wav", d / "link.wav");
             return (d / "link.wav").string();
         },
         0, "", "target.wav"},
        {"a link to nothing", [](const fs::path& d) {
             fs::create_symlink("missing/out.wav", d / "link.wav");
             return (d / "link.wav").string();
         },
         1, "it is a link to missing/out.wav, which does not exist; no file is written through such a link"},
        // Links whose file cannot be reached, which writing would replace by a file: refused, as cp
        // refuses them, and left.
        {"a link that loops", [](const fs::path& d) {
             fs::create_symlink("link.wav", d / "link.wav");
             return (d / "link.wav").string();
         },
         1, "it is a link to link.wav, which cannot be reached (Too many levels of symbolic links); no file is "
            "written through such a link"},
        {"a link through a file", [&](const fs::path& d) {
             earlier(d / "file.wav");
             fs::create_symlink("file.wav/out.wav", d / "link.wav");
             return (d / "link.wav").string();
         },
         1, "it is a link to file.wav/out.wav, which cannot be reached (Not a directory); no file is written "
            "through such a link"},
        {"a link into a folder that may not be searched", [&](const fs::path& d) {
             fs::create_directories(d / "closed");
             earlier(d / "closed" / "out.wav");
             fs::permissions(d / "closed", WritableByAll);
             fs::create_symlink("closed/out.wav", d / "link.wav");
             return (d / "link.wav").string();
         },
         1, "it is a link to closed/out.wav, which cannot be reached (Permission denied); no file is written "
            "through such a link", nullptr, user},
        {"a folder", [](const fs::path& d) {
             fs::create_directories(d / "folder");
             return (d / "folder").string();
         },
         1, "Is a directory"},
        {"a write-protected file", [&](const fs::path& d) { return earlier(d / "out.wav", ReadableByAll); }, 1,
         "the file is write-protected", nullptr, user},
        {"a folder that takes no file", [](const fs::path& d) {
             fs::create_directories(d / "shut");
             fs::permissions(d / "shut", ShutFolder);
             return (d / "shut" / "out.wav").string();
         },
         1, "its folder DIR/shut is write-protected", nullptr, user},
        {"a file in a folder that takes no file", [&](const fs::path& d) {
             fs::create_directories(d / "shut");
             earlier(d / "shut" / "out.wav");
             fs::permissions(d / "shut", ShutFolder);
             return (d / "shut" / "out.wav").string();
         },
         0, "", "shut/out.wav", user},
        {"the longest name", [&](const fs::path& d) { return (d / longest).string(); }, 0, "", longest.c_str()},
        {"the longest name, a file there before", [&](const fs::path& d) { return earlier(d / longest); }, 0, "",
         longest.c_str()},
        {"the longest name in a folder that takes no file", [&](const fs::path& d) {
             fs::create_directories(d / "shut");
             earlier(d / shutLongest);
             fs::permissions(d / "shut", ShutFolder);
             return (d / shutLongest).string();
         },
         0, "", shutLongest.c_str(), user},
        {"a name longer than the folder takes", [&](const fs::path& d) { return (d / ("n" + longest)).string(); }, 1,
         "File name too long"},
        {"a file when the file size limit ends the write", [&](const fs::path& d) { return earlier(d / "out.wav"); },
         1, "File too large: the file size limit (ulimit -f) is 20000 bytes", nullptr, limited},
        // A write that starts at the limit, as the header's third does here, gets SIGXFSZ, whose default
        // action ends the process.
        {"a file when the header reaches the file size limit", [&](const fs::path& d) { return earlier(d / "out.wav"); },
         1, "File too large: the file size limit (ulimit -f) is 48 bytes", nullptr, headerLimited},
        {"a file on a disk far too small", [&](const fs::path& d) { return earlier(d / "out.wav"); }, 1,
         "the signal's samples take 32000000000000000 bytes, more than the ...", nullptr, {}, "1e12"},
        {"a named pipe", [&](const fs::path& d) {
             EXPECT_EQ(mkfifo((d / "pipe").c_str(), 0600), 0);
             reader = open((d / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             return (d / "pipe").string();
         },
         1, pipe},
        {"standard output, a pipe", standardOutput, 1, pipe},
        {"standard output, a pipe that no one reads", standardOutput, 1, pipe, nullptr, closed},
    };
    // The system's devices through links, where the run may not change them; as root the test of
    // devices makes its own.
    if (geteuid() != 0) {
        const auto linkTo = [](const char* device) {
            return [device](const fs::path& d) {
                fs::create_symlink(device, d / "device");
                return (d / "device").string();
            };
        };
        cases.push_back({"a link to the null device", linkTo("/dev/null"), 0});
        cases.push_back({"a link to the full device", linkTo("/dev/full"), 1, "the disk is full (No space left on device)"});
    }
    int terminal[2] = {-1, -1};
    std::string why;
    if (openTerminal(terminal, why))
        cases.push_back({"a terminal", [&](const fs::path&) { return std::string(ptsname(terminal[0])); }, 1,
                         "it is a terminal, and a WAV file is written with seeks (its header is completed last); "
                         "give a file name"});
    else
        std::printf("No pseudo-terminal, so no run into one: %s\n", why.c_str());
    for (size_t i = 0; i < cases.size(); ++i) {
        const SignalOutputCase& c = cases[i];
        runSignalOutputCase(c, dir / std::to_string(i), c.as.ordinaryUser ? program.signal : fs::path(ZEK_TEST_SIGNAL),
                            signal);
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(read(reader, &byte, 1), 0) << "the named pipe got bytes";
            close(reader);
            reader = -1;
        }
    }
    for (int end : terminal)
        if (end >= 0) close(end);
    // Standard output redirected to a file, as by `zek-test-signal /dev/stdout > so.wav`: the file
    // holds the signal, and the report goes to standard error.
    SignalOutputCase redirected{"standard output, a file", [&](const fs::path& d) {
                                    earlier(d / "so.wav");
                                    return standardOutput(d);
                                },
                                0, "", "so.wav"};
    const fs::path redirectedDir = dir / "redirected";
    redirected.as.outputFile = (redirectedDir / "so.wav").string();
    runSignalOutputCase(redirected, redirectedDir, ZEK_TEST_SIGNAL, signal);
}

// Devices are written as they are, and stay: the null device takes the signal, the full one
// fails, also through a link, and neither is removed or replaced. A file on a full disk stays as
// it was: refused at once when the signal cannot fit, or when the disk fills during the run. A
// file on a disk with room but no free inode is written into. Root only, for the device nodes,
// made in the test's own folder, and the small disks.
TEST(Vst3HostCommandLine, TestSignalLeavesDevicesAndFilesOnFullDisksAsTheyWere) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make device nodes and to mount small disks";
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path();
    if (mknod((dir / "probe").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    if (const int fd = open((dir / "probe").c_str(), O_WRONLY | O_CLOEXEC); fd >= 0)
        close(fd);
    else
        GTEST_SKIP() << "the test folder's file system opens no device (nodev): " << std::strerror(errno);
    fs::remove(dir / "probe");
    const std::string signal = signalState(dir / "signal.wav");
    ASSERT_EQ(fs::file_size(dir / "signal.wav"), SignalBytes + 158)
        << "the samples behind their header and before the name, as the disk sizes assume";
    const auto device = [](const fs::path& path, unsigned minor) {
        EXPECT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0) << std::strerror(errno);
        return path.string();
    };
    std::optional<SmallDisk> disk;
    // A disk of `bytes` at the case's folder, holding a file of `earlier` there before.
    const auto onSmallDisk = [&](const fs::path& d, size_t bytes, const std::string& earlier) {
        disk.emplace(d, bytes);
        EXPECT_TRUE(disk->mounted()) << disk->why();
        fs::create_directories(d / "tmp");
        writeBytes(d / "out.wav", earlier);
        return (d / "out.wav").string();
    };
    // A disk with room for the signal at the folder "disk" of the case's, holding `inodes` files
    // (its root folder counted), and a file of `earlier` there before where it holds two.
    const auto onNoInode = [&](const fs::path& d, size_t inodes, const std::string& earlier) {
        disk.emplace(d / "disk", 4 * SignalBytes, inodes);
        EXPECT_TRUE(disk->mounted()) << disk->why();
        if (inodes > 1) writeBytes(d / "disk" / "out.wav", earlier);
        return (d / "disk" / "out.wav").string();
    };
    const std::vector<SignalOutputCase> cases{
        {"the null device", [&](const fs::path& d) { return device(d / "null", 3); }, 0},
        {"the full device", [&](const fs::path& d) { return device(d / "full", 7); }, 1,
         "the disk is full (No space left on device)"},
        {"a link to the full device",
         [&](const fs::path& d) {
             device(d / "full", 7);
             fs::create_symlink("full", d / "link");
             return (d / "link").string();
         },
         1, "the disk is full (No space left on device)"},
        // The file there before takes a page of the disk: the signal's samples alone do not fit.
        {"a file on a disk too small for the signal",
         [&](const fs::path& d) { return onSmallDisk(d, SignalBytes, "the earlier output"); }, 1,
         "the signal's samples take 40960 bytes, more than the 36864 bytes free on the disk of DIR"},
        // The samples fit, and the header does not: the disk fills during the run.
        {"a file on a disk that fills during the run",
         [&](const fs::path& d) { return onSmallDisk(d, SignalBytes, ""); }, 1,
         "the disk is full (No space left on device)"},
        {"a file on a disk with room",
         [&](const fs::path& d) { return onSmallDisk(d, 2 * SignalBytes, "old"); }, 0, "", "out.wav"},
        // A disk with room and no free inode takes no new file: the file there is written into.
        {"a file on a disk with room and no free inode",
         [&](const fs::path& d) { return onNoInode(d, 2, "old"); }, 0, "", "disk/out.wav"},
        {"no file on a disk with room and no free inode",
         [&](const fs::path& d) { return onNoInode(d, 1, ""); }, 1,
         "its folder DIR/disk takes no new file: its disk has no free inode (No space left on device)"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        runSignalOutputCase(cases[i], dir / std::to_string(i), ZEK_TEST_SIGNAL, signal);
        disk.reset();
    }
}

// A signal that ends the run (Ctrl+C, kill, a closed terminal) while the noise is worked through,
// before any sample is written, or while the samples are written leaves the file that was there
// and no other, and ends the run as it would have. The run is stopped in the phase, and the signal
// sent while it is stopped.
TEST(Vst3HostCommandLine, TestSignalEndedBySignalLeavesTheFileAsItWas) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path(), out = dir / "out.wav";
    // The size of the file being written, -1 while there is none.
    const auto written = [&]() -> long long {
        const std::vector<std::string> stray = strayFiles(dir, {"out.wav"});
        std::error_code ec;
        const auto size = stray.empty() ? 0 : fs::file_size(dir / stray.front(), ec);
        return stray.empty() || ec ? -1 : static_cast<long long>(size);
    };
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool writing : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(number)) + (writing ? ", writing the samples" : ", in the noise"));
            writeBytes(out, "the earlier output");
            Process run({ZEK_TEST_SIGNAL, out.string(), "--seconds", "4000", "--rate", "8000", "--channels", "1",
                         "--format", "pcm16"});
            // The header alone before the noise has been worked through; a block of samples after.
            const long long from = writing ? 1 << 16 : 0;
            while (run.running() && written() < from)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(run.stop()) << "the run ended first: " << run.err;
            EXPECT_EQ(written() >= 1 << 16, writing) << written() << " bytes written";
            run.signal(number);
            run.signal(SIGCONT);
            const int status = run.wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << run.err;
            EXPECT_EQ(contents(out), "the earlier output");
            EXPECT_EQ(strayFiles(dir, {"out.wav"}), std::vector<std::string>{});
        }
    }
}

namespace {

// Lets a run started traced (RunAs::traced) go on until it comes back from an open of the file
// `name` that would make it (O_EXCL) and fails because the name is taken, and leaves it stopped
// there. Signals for the run reach it on the way. Empty when it stopped there, else why not;
// `untraceable` when this system lets the test trace no run, or read no calls.
std::string stopAtATakenName(pid_t pid, const std::string& name, bool& untraceable) {
    untraceable = true;
#if defined(__x86_64__)
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, pid, nullptr,
               PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0)
        return "the run cannot be traced";
    untraceable = false;
    // The path an open was given, from the run's memory.
    const auto pathAt = [pid](unsigned long long address) {
        std::string path;
        for (; path.size() < PATH_MAX; address += sizeof(long)) {
            errno = 0;
            const long word = ptrace(PTRACE_PEEKDATA, pid, address, nullptr);
            if (errno) break;
            const std::string bytes(reinterpret_cast<const char*>(&word), sizeof word);
            path += bytes.substr(0, bytes.find('\0'));
            if (bytes.find('\0') != std::string::npos) break;
        }
        return path;
    };
    for (long pass = 0;; pass = 0) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, pass) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFSTOPPED(status))
            return "the run ended first";
        // An event (a new program) is no signal for the run.
        if (status >> 16) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);
            continue;
        }
        // Coming back, the call's number and arguments are kept and its result is in rax.
        user_regs_struct registers{};
        if (ptrace(PTRACE_GETREGS, pid, nullptr, &registers) == 0 && registers.orig_rax == SYS_openat &&
            static_cast<long long>(registers.rax) == -EEXIST && (registers.rdx & O_EXCL) &&
            fs::path(pathAt(registers.rsi)).filename() == name)
            return "";
    }
#else
    (void)pid;
    (void)name;
    return "the system calls are read on x86-64 only";
#endif
}

} // namespace

// A signal that ends the run while it tries a name for its temporary file that another file has
// taken (one the user left, named as the run would name its own) removes no file but the run's:
// the user's file, the earlier output and the folder stay as they were. The run is stopped as the
// open of the taken name fails, the signal sent while it is stopped.
TEST(Vst3HostCommandLine, ASignalWhileTryingATakenNameRemovesNoFileOfAnother) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path dir = folder.path(), in = dir / "in.wav", out = dir / "out.wav";
    writeWave(in, 1, 8000, 800);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int signal;
    };
    std::vector<std::string> testSignal{ZEK_TEST_SIGNAL, out.string(), "--seconds", SignalSeconds};
    testSignal.insert(testSignal.end(), SignalOptions.begin(), SignalOptions.end());
    for (const Case& c :
         {Case{"the test-signal tool", testSignal, SIGINT},
          Case{"the host",
               {ZEK_VST3_HOST, ZEK_PRODUCT_BUNDLE, "--in", in.string(), "--out", out.string()},
               SIGTERM}}) {
        SCOPED_TRACE(c.what);
        writeBytes(out, "the earlier output");
        RunAs traced;
        traced.traced = true;
        Process run(c.args, traced);
        ASSERT_TRUE(run.started());
        // The first name the run tries.
        const std::string taken = ".out.wav." + std::to_string(run.pid()) + "-0.part";
        writeBytes(dir / taken, "the user's file");
        bool untraceable = false;
        const std::string why = stopAtATakenName(run.pid(), taken, untraceable);
        if (untraceable) GTEST_SKIP() << why;
        ASSERT_EQ(why, "");
        run.signal(c.signal);
        ASSERT_EQ(ptrace(PTRACE_DETACH, run.pid(), nullptr, nullptr), 0) << std::strerror(errno);
        const int status = run.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << run.err;
        EXPECT_EQ(contents(dir / taken), "the user's file");
        EXPECT_EQ(contents(out), "the earlier output");
        EXPECT_EQ(strayFiles(dir, {"in.wav", "out.wav", taken}), std::vector<std::string>{});
        fs::remove(dir / taken);
    }
}

} // namespace vst3_host_command_line_test

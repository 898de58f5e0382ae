#include "Vst3WaveProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "CErrorCode.h"
#include "CWaveFile.h"

namespace zek::vst3host {

namespace {

// Line 0 of an error record; frees the record.
std::string messageOf(long code) {
    ::zek::CString text;
    if (!isError(code, text, false)) return {};
    const ::zek::CString::ByteBuffer utf8 = text.convertToUTF8();
    std::string s(reinterpret_cast<const char*>(utf8.data));
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// "<doing> <path>: <the library's message>", and when that names a system error number, a line of
// our own with its text. Frees the record.
std::string fileError(const std::string& doing, const std::string& path, long code) {
    const std::string message = messageOf(code);
    std::string text = doing + " " + path + ": " + message;
    const size_t at = message.rfind("(error ");
    if (at != std::string::npos) {
        const int number = std::atoi(message.c_str() + at + 7);
        if (number > 0) text += "\n" + path + ": " + std::strerror(number);
    }
    return text;
}

// What a file that is no WAV file seems to be, by its first bytes; empty when it starts as a WAV
// file does.
std::string notWaveReason(const std::string& path) {
    struct Kind {
        const char* magic;
        size_t offset;
        const char* name;
    };
    static const Kind kinds[] = {{"OggS", 0, "Ogg"}, {"fLaC", 0, "FLAC"}, {"ID3", 0, "MP3"},
                                 {"FORM", 0, "AIFF"}, {"caff", 0, "CAF"}, {".snd", 0, "Sun audio"},
                                 {"ftyp", 4, "MP4"}, {"wvpk", 0, "WavPack"}};
    char head[12] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    const std::string bytes(head, got);
    if (bytes.starts_with("RIFF") || bytes.starts_with("RF64") || bytes.starts_with("riff")) return {};
    if (got == 0) return "the file is empty";
    for (const Kind& k : kinds)
        if (bytes.compare(k.offset, std::strlen(k.magic), k.magic) == 0)
            return std::string("not a WAV file (it looks like ") + k.name + ")";
    // MPEG audio frames start with 11 set bits.
    if (got >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0)
        return "not a WAV file (it looks like MP3)";
    return "not a WAV file";
}

::zek::CString pathString(const std::string& path) {
    ::zek::CString s;
    s.assignUTF8(reinterpret_cast<const unsigned char*>(path.c_str()));
    return s;
}

// The output is written to a temporary file beside it and renamed over it only when complete, so
// that a failed or interrupted run leaves the file that was there. SIGINT and SIGTERM remove the
// temporary file, then end the process as they would have. An output that exists and is no regular
// file (a device, a pipe) is written directly and never removed.
char pendingPath[PATH_MAX];
volatile std::sig_atomic_t hasPending = 0;

void removePendingAndEnd(int signal) {
    if (hasPending) unlink(pendingPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class TemporaryOutput {
public:
    // The file the output replaces: the target of a symbolic link, so that the link stays.
    explicit TemporaryOutput(const std::string& outPath) : target_(outPath) {
        std::error_code ec;
        if (std::filesystem::is_symlink(target_, ec)) {
            const std::filesystem::path resolved = std::filesystem::canonical(target_, ec);
            if (!ec) target_ = resolved;
        }
    }
    ~TemporaryOutput() {
        if (!path_.empty() && !direct_) unlink(path_.c_str());
        hasPending = 0;
        if (guarded_)
            for (size_t i = 0; i < std::size(Signals); ++i)
                sigaction(Signals[i], &previous_[i], nullptr);
    }
    // Creates the temporary file; false with `error` set when it cannot be.
    bool create(std::string& error) {
        struct stat existing {};
        if (stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
            path_ = target_.string();
            direct_ = true;
            return true;
        }
        guard();
        std::filesystem::path folder = target_.parent_path();
        if (folder.empty()) folder = ".";
        const std::string base = "." + target_.filename().string() + "." + std::to_string(getpid()) + "-";
        for (int n = 0; n < 100; ++n) {
            const std::string candidate = (folder / (base + std::to_string(n) + ".part")).string();
            if (candidate.size() >= sizeof pendingPath) break;
            // Named for the handler before it exists; a name taken by another file is not ours.
            std::memcpy(pendingPath, candidate.c_str(), candidate.size() + 1);
            hasPending = 1;
            const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                close(fd);
                path_ = candidate;
                return true;
            }
            const int e = errno;
            hasPending = 0;
            if (e != EEXIST) {
                error = std::strerror(e);
                return false;
            }
        }
        error = "no free name for a temporary file in " + folder.string();
        return false;
    }
    const std::string& path() const { return path_; }
    // Flushes the temporary file to the disk and renames it over the target, keeping the
    // permissions of the file it replaces. False with `error` set on failure.
    bool commit(std::string& error) {
        if (direct_) return true;
        struct stat existing {};
        if (stat(target_.c_str(), &existing) == 0) chmod(path_.c_str(), existing.st_mode & 07777);
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && fsync(fd) == 0 && rename(path_.c_str(), target_.c_str()) == 0;
        const int e = errno;
        if (fd >= 0) close(fd);
        if (!ok) {
            error = std::strerror(e);
            return false;
        }
        hasPending = 0;
        path_.clear();
        return true;
    }

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM};

    void guard() {
        if (guarded_) return;
        guarded_ = true;
        for (size_t i = 0; i < std::size(Signals); ++i) {
            sigaction(Signals[i], nullptr, &previous_[i]);
            // A signal the caller ignores (as under nohup) stays ignored.
            if (previous_[i].sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = removePendingAndEnd;
            sigemptyset(&action.sa_mask);
            sigaction(Signals[i], &action, nullptr);
        }
    }

    std::filesystem::path target_;
    std::string path_;
    bool guarded_ = false;
    bool direct_ = false;
    struct sigaction previous_[std::size(Signals)] {};
};

std::string formatName(const CWaveFile& w) {
    return std::to_string(w.realBitDepth) + (w.isFloat ? "-bit float" : "-bit PCM");
}

// Plays the warm-up, then the file followed by enough silence for the latency; output frames go to
// the writer from the latency on, exactly as many as the input has.
template <class T>
bool render(Vst3Plugin& plugin, CWaveFile& reader, CWaveFile& writer, const std::string& inPath,
            const std::string& outPath, const WaveProcessOptions& options, WaveProcessResult& result,
            std::string& error, const WaveProgress& progress) {
    const size_t channels = static_cast<size_t>(reader.channelCount);
    const int block = options.blockSize;
    std::vector<std::vector<double>> wave(channels, std::vector<double>(static_cast<size_t>(block)));
    std::vector<std::vector<T>> in(channels, std::vector<T>(static_cast<size_t>(block)));
    std::vector<std::vector<T>> out(channels, std::vector<T>(static_cast<size_t>(block)));
    std::vector<double*> wavePtr;
    std::vector<const T*> inPtr;
    std::vector<T*> outPtr;
    for (size_t c = 0; c < channels; ++c) {
        wavePtr.push_back(wave[c].data());
        inPtr.push_back(in[c].data());
        outPtr.push_back(out[c].data());
    }
    auto play = [&]() {
        if (plugin.process(block, inPtr.data(), outPtr.data())) return true;
        error = plugin.error();
        return false;
    };

    for (auto left = static_cast<long long>(options.warmUpSeconds * reader.sampleRate); left > 0; left -= block)
        if (!play()) return false;
    result.latency = plugin.latencySamples();

    const long long frames = reader.sampleCount;
    long long skip = result.latency;
    long long written = 0;
    bool inputLeft = true;
    while (written < frames) {
        int got = 0;
        if (inputLeft) {
            if (long err = reader.readData(wavePtr.data(), block, got)) {
                error = fileError("cannot read", inPath, err);
                return false;
            }
            inputLeft = got == block;
            got = std::max(got, 0);
        }
        for (size_t c = 0; c < channels; ++c) {
            std::transform(wave[c].begin(), wave[c].begin() + got, in[c].begin(),
                           [](double v) { return static_cast<T>(v); });
            std::fill(in[c].begin() + got, in[c].end(), T(0));
        }
        if (!play()) return false;
        const int from = static_cast<int>(std::min<long long>(skip, block));
        skip -= from;
        const int count = static_cast<int>(std::min<long long>(block - from, frames - written));
        if (count <= 0) continue;
        for (size_t c = 0; c < channels; ++c)
            std::transform(out[c].begin() + from, out[c].begin() + from + count, wave[c].begin(),
                           [](T v) { return static_cast<double>(v); });
        if (long err = writer.writeData(wavePtr.data(), count)) {
            error = fileError("cannot write", outPath, err);
            return false;
        }
        written += count;
        if (progress) progress(written, frames);
    }
    return true;
}

} // namespace

bool processWaveFile(Vst3Plugin& plugin, const std::string& inPath, const std::string& outPath,
                     const WaveProcessOptions& options, WaveProcessResult& result, std::string& error,
                     const WaveProgress& progress) {
    result = WaveProcessResult{};
    if (options.blockSize < 1 || !(options.warmUpSeconds >= 0) || options.warmUpSeconds > 600) {
        error = "bad block size or warm-up";
        return false;
    }
    std::error_code ec;
    if (std::filesystem::equivalent(inPath, outPath, ec)) {
        error = "the output file is the input file: " + outPath;
        return false;
    }
    CWaveFile reader;
    if (long err = reader.loadFile(pathString(inPath))) {
        error = fileError("cannot read", inPath, err);
        if (error.find('\n') == std::string::npos)
            if (const std::string reason = notWaveReason(inPath); !reason.empty()) error += "\n" + inPath + ": " + reason;
        return false;
    }
    result.channels = reader.channelCount;
    result.sampleRate = reader.sampleRate;
    result.frames = reader.sampleCount;
    result.format = formatName(reader);
    // A float32 sample holds 24 significant bits.
    result.precisionLost = options.sampleSize == kSample32 &&
                           (reader.isFloat ? reader.realBitDepth > 32 : reader.realBitDepth > 24);

    const int32 channels = reader.channelCount;
    if (!plugin.stop() || !plugin.setMainChannels(channels, channels) || plugin.mainInputChannels() != channels ||
        plugin.mainOutputChannels() != channels) {
        error = "the plug-in cannot take " + std::to_string(channels) + "-channel audio (" + inPath +
                "): " + plugin.error();
        return false;
    }
    if (!plugin.setupProcessing(reader.sampleRate, options.blockSize, options.sampleSize) || !plugin.start()) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", reader.sampleRate);
        error = std::string("the plug-in cannot process audio at ") + rate + " Hz (" + inPath + "): " +
                plugin.error();
        return false;
    }

    TemporaryOutput temporary(outPath);
    std::string reason;
    if (!temporary.create(reason)) {
        error = "cannot write " + outPath + ": " + reason;
        return false;
    }
    CWaveFile writer;
    writer.inheritFormat(reader);
    writer.inheritCuePoints(reader);
    writer.inheritInfo(reader);
    if (long err = writer.saveFile(pathString(temporary.path()))) {
        error = fileError("cannot write", outPath, err);
        return false;
    }
    const bool ok = options.sampleSize == kSample64
                        ? render<double>(plugin, reader, writer, inPath, outPath, options, result, error, progress)
                        : render<float>(plugin, reader, writer, inPath, outPath, options, result, error, progress);
    const long finished = writer.finalize();
    if (!ok) {
        freeErrorCode(finished);
        return false;
    }
    if (finished) {
        error = fileError("cannot write", outPath, finished);
        return false;
    }
    if (!temporary.commit(reason)) {
        error = "cannot write " + outPath + ": " + reason;
        return false;
    }
    result.clipped = writer.clipCount;
    result.clipPeak = writer.clipPeak;
    return true;
}

} // namespace zek::vst3host

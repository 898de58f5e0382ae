#include "Vst3WaveProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "CErrorCode.h"
#include "CFileReader.h"
#include "CWaveFile.h"
#include "Vst3EndingSignals.h"
#include "Vst3FileErrors.h"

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

// "cannot read <path>: <what happened>"; frees the record.
std::string readError(const std::string& path, long code) {
    return "cannot read " + path + ": " + readFailureInWords(messageOf(code));
}

// "cannot write <path>: <what happened>", naming the user's file whatever file the writer had
// open; frees the record.
std::string writeError(const std::string& outPath, long code) {
    return "cannot write " + outPath + ": " + writeFailureInWords(messageOf(code), outPath);
}

::zek::CString pathString(const std::string& path) {
    ::zek::CString s;
    s.assignUTF8(reinterpret_cast<const unsigned char*>(path.c_str()));
    return s;
}

// The bytes of a regular file; -1 for anything else.
long long regularFileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1;
}

// A data length that a writer puts in the header when it cannot go back to fill in the real one,
// as when it writes to a pipe: the largest value it dares, at 2 GiB or just below.
constexpr long long PlaceholderDataSize = 0x7FFF0000;

// The frames of the data chunk that a file of that size holds.
long long framesPresent(const CWaveFile& reader, long long size) {
    return std::max(0ll, size - reader.dataOffset) / reader.blockAlign;
}

// The chunk headers of a RIFF or RF64 file's top level, read with plain reads: what the wave
// reader's walk keeps to itself, for the cases the host reads or explains on its own.
class RiffHeaders {
public:
    explicit RiffHeaders(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = info.st_size;
        unsigned char head[12];
        isRiff_ = bytes(0, head, 12) && (id(head) == "RIFF" || id(head) == "RF64") && id(head + 8) == "WAVE";
        if (isRiff_) {
            isRF64_ = id(head) == "RF64";
            riffSize_ = le32(head + 4);
        }
    }
    ~RiffHeaders() {
        if (fd_ >= 0) close(fd_);
    }
    RiffHeaders(const RiffHeaders&) = delete;
    RiffHeaders& operator=(const RiffHeaders&) = delete;

    // Where the samples start in a RIFF file that a writer streamed to a pipe leaving both its
    // RIFF size and its data size at 0xFFFFFFFF, a size that only RF64 gives a meaning; -1 for any
    // other file.
    long long pipedDataOffset() const {
        if (!isRiff_ || isRF64_ || riffSize_ != 0xFFFFFFFFu) return -1;
        unsigned char head[8];
        for (long long at = 12; bytes(at, head, 8); at += 8 + le32(head + 4) + (le32(head + 4) & 1)) {
            if (id(head) == "data") return le32(head + 4) == 0xFFFFFFFFu ? at + 8 : -1;
            if (le32(head + 4) == 0xFFFFFFFFu) return -1;
        }
        return -1;
    }

    // Why the walk finds the chunks out of place when an odd-sized chunk lacks the pad byte after
    // it: the next header starts where the pad byte belongs. Empty when that is not the case.
    std::string missingPadByte() const {
        unsigned char head[8], next[4];
        for (long long at = 12; isRiff_ && bytes(at, head, 8) && isName(head);) {
            const long long size = le32(head + 4), end = at + 8 + size;
            if (size % 2 == 0) {
                at = end;
            } else if (bytes(end + 1, next, 4) && isName(next)) {
                at = end + 1;
            } else if (bytes(end, next, 4) && isName(next)) {
                return "its chunk \"" + id(head) + "\" has an odd size (" + std::to_string(size) +
                       " bytes) and lacks the pad byte that must follow it, so the chunks after it are out of place";
            } else {
                break;
            }
        }
        return {};
    }

private:
    bool bytes(long long at, unsigned char* out, size_t n) const {
        return fd_ >= 0 && at >= 0 && at + static_cast<long long>(n) <= size_ &&
               pread(fd_, out, n, at) == static_cast<ssize_t>(n);
    }
    static std::string id(const unsigned char* b) { return std::string(reinterpret_cast<const char*>(b), 4); }
    static unsigned long le32(const unsigned char* b) {
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned long>(b[3]) << 24;
    }
    // Chunk names are four printable characters.
    static bool isName(const unsigned char* b) {
        return std::all_of(b, b + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
    }

    int fd_;
    long long size_ = -1;
    bool isRiff_ = false, isRF64_ = false;
    unsigned long riffSize_ = 0;
};

// A RIFF file written to a pipe with both sizes at 0xFFFFFFFF, shown to the wave reader as the
// RF64 file it stands for: a ds64 chunk after the form type gives the sizes the file holds, and
// every other byte is the file's, 36 bytes further on.
class PipedRiffStream : public CPosInputStream {
public:
    PipedRiffStream(long long fileSize, long long dataOffset) : fileSize_(fileSize) {
        unsigned char* b = head_;
        auto put = [&b](unsigned long long value, int n) {
            for (int i = 0; i < n; ++i)
                *b++ = static_cast<unsigned char>(value >> (8 * i));
        };
        std::memcpy(b, "RF64", 4), b += 4;
        put(0xFFFFFFFFu, 4);
        std::memcpy(b, "WAVEds64", 8), b += 8;
        put(28, 4);
        put(static_cast<unsigned long long>(fileSize + Inserted - 8), 8);
        put(static_cast<unsigned long long>(fileSize - dataOffset), 8);
        put(0, 8); // no sample count
        put(0, 4); // no table
    }
    long open(const ::zek::CString& path) { return file_.open(path, false); }

    long read(void* dst, int count) override {
        auto* out = static_cast<unsigned char*>(dst);
        const int fromHead = static_cast<int>(std::clamp<long long>(HeadBytes - pos_, 0, count));
        if (fromHead > 0) std::memcpy(out, head_ + pos_, static_cast<size_t>(fromHead));
        if (fromHead < count) {
            if (long err = file_.setPosition(pos_ + fromHead - Inserted)) return err;
            if (long err = file_.read(out + fromHead, count - fromHead)) return err;
        }
        pos_ += count;
        return 0;
    }
    long getPosition(long long& pos) override {
        pos = pos_;
        return 0;
    }
    long setPosition(long long pos) override {
        pos_ = pos;
        return 0;
    }
    long getSize(long long& size) override {
        size = fileSize_ + Inserted;
        return 0;
    }

private:
    static constexpr int HeadBytes = 48; // "RF64", size, "WAVE" and the ds64 chunk
    static constexpr int Inserted = 36;  // the ds64 chunk
    unsigned char head_[HeadBytes];
    long long fileSize_;
    long long pos_ = 0;
    CFileReader file_;
};

std::string cutShort(const std::string& path, long long headerFrames, long long present) {
    return "cannot read " + path + ": the file is cut short: its header gives " + std::to_string(headerFrames) +
           " frames, the file holds " + std::to_string(present);
}

// Why a file that did not load is no wave file the host can read, in words.
std::string loadFailure(const CWaveFile& reader, const std::string& path, long code) {
    const std::string message = messageOf(code);
    if (message.find("(error ") == std::string::npos)
        if (const std::string reason = notWaveReason(path); !reason.empty()) return "cannot read " + path + ": " + reason;
    if (message.find("Data composition error") != std::string::npos ||
        message.rfind("Unable to read from file '", 0) == 0)
        if (const std::string reason = RiffHeaders(path).missingPadByte(); !reason.empty())
            return "cannot read " + path + ": " + reason;
    // The walk met the end of a file that its header says is longer.
    const long long size = regularFileSize(path);
    if (message.rfind("Unable to read from file '", 0) == 0 && size >= 0) {
        if (reader.hasFormat && reader.hasData && reader.blockAlign > 0 && reader.dataOffset + reader.dataSize > size)
            return cutShort(path, reader.dataSize / reader.blockAlign, framesPresent(reader, size));
        return "cannot read " + path + ": the file is cut short: it ends at byte " + std::to_string(size) +
               ", inside the chunks its header declares";
    }
    return "cannot read " + path + ": " + readFailureInWords(message);
}

// The output is written to a temporary file beside it and renamed over it only when complete, so
// that a failed or interrupted run leaves the file that was there; a signal that ends the process
// removes it (EndingSignalGuard). An output that exists and is no regular file (a device, a pipe)
// is written directly and never removed.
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
        setFileToRemoveOnSignal(nullptr);
        if (!path_.empty() && !direct_) unlink(path_.c_str());
    }
    // False with `error` set when a file is there that the user may not replace: as cp refuses
    // it, before anything is processed.
    bool mayReplace(std::string& error) const {
        if (regularFileSize(target_) < 0 || access(target_.c_str(), W_OK) == 0) return true;
        error = errno == EACCES ? "the file is write-protected" : systemErrorInWords(errno);
        return false;
    }
    // False with `error` set when the output is no file the writer can seek in, as it must to
    // complete the header after the samples: a pipe, a socket, a terminal.
    bool maySeek(std::string& error) const {
        struct stat info {};
        if (stat(target_.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return true;
        const char* kind = S_ISFIFO(info.st_mode) ? "a pipe" : S_ISSOCK(info.st_mode) ? "a socket" : nullptr;
        if (!kind) {
            const int fd = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return true; // the write says why
            const bool seekable = lseek(fd, 0, SEEK_CUR) >= 0;
            const bool terminal = isatty(fd);
            close(fd);
            if (seekable) return true;
            kind = terminal ? "a terminal" : "a device that cannot seek";
        }
        error = std::string("it is ") + kind +
                ", and a WAV file is written with seeks (its header is completed last); give a file name";
        return false;
    }
    // Creates the temporary file; false with `error` set when it cannot be.
    bool create(std::string& error) {
        struct stat existing {};
        if (stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
            path_ = target_.string();
            direct_ = true;
            return true;
        }
        std::filesystem::path folder = target_.parent_path();
        if (folder.empty()) folder = ".";
        // Built piece by piece: a chain of + that begins with a literal makes GCC warn (-Wrestrict).
        std::string base = target_.filename().string();
        base.insert(0, 1, '.');
        base += '.';
        base += std::to_string(getpid());
        base += '-';
        for (int n = 0; n < 100; ++n) {
            const std::string candidate = (folder / (base + std::to_string(n) + ".part")).string();
            // Named for the signal handler before it exists; a name taken by another file is not ours.
            if (!setFileToRemoveOnSignal(candidate.c_str())) break;
            const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                close(fd);
                path_ = candidate;
                return true;
            }
            const int e = errno;
            setFileToRemoveOnSignal(nullptr);
            if (e != EEXIST) {
                error = e == EACCES ? "its folder " + folder.string() + " is write-protected" : systemErrorInWords(e);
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
            error = systemErrorInWords(e);
            return false;
        }
        setFileToRemoveOnSignal(nullptr);
        path_.clear();
        return true;
    }

private:
    std::filesystem::path target_;
    std::string path_;
    bool direct_ = false;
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
                error = readError(inPath, err);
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
            error = writeError(outPath, err);
            return false;
        }
        written += count;
        if (progress) progress(written, frames);
    }
    return true;
}

} // namespace

long long waveChannelMask(bool isFloat, int channels) {
    if (!isFloat && channels <= 2) return 0;
    // Front centre; front left and right; then centre, surround pairs and LFE as 5.1 and 7.1 have them.
    static const long long usual[] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
    if (channels >= 1 && channels <= 8) return usual[channels - 1];
    return channels >= 18 ? 0x3FFFF : (1ll << channels) - 1;
}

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
    std::unique_ptr<PipedRiffStream> piped; // read by the reader, so made first
    const long long size = regularFileSize(inPath);
    const long long pipedData = size >= 0 ? RiffHeaders(inPath).pipedDataOffset() : -1;
    CWaveFile reader;
    long loaded = 0;
    if (pipedData >= 0) {
        piped = std::make_unique<PipedRiffStream>(size, pipedData);
        loaded = piped->open(pathString(inPath));
        if (!loaded) loaded = reader.loadFile(piped.get());
    } else {
        loaded = reader.loadFile(pathString(inPath));
    }
    if (loaded) {
        error = loadFailure(reader, inPath, loaded);
        return false;
    }
    // Checked before anything is processed: the frames the header gives against those the file
    // holds. A RIFF data chunk with a placeholder length ends where the file ends.
    if (piped) {
        result.placeholderFrames = 0xFFFFFFFFll / reader.blockAlign;
    } else if (size >= 0) {
        const long long present = framesPresent(reader, size);
        if (present < reader.sampleCount) {
            if (reader.isRF64 || reader.isWave64 || reader.dataSize < PlaceholderDataSize) {
                error = cutShort(inPath, reader.sampleCount, present);
                return false;
            }
            result.placeholderFrames = reader.sampleCount;
            reader.sampleCount = present;
        }
    }
    result.channels = reader.channelCount;
    result.sampleRate = reader.sampleRate;
    result.frames = reader.sampleCount;
    result.format = formatName(reader);
    // A float32 sample holds 24 significant bits.
    result.precisionLost = options.sampleSize == kSample32 &&
                           (reader.isFloat ? reader.realBitDepth > 32 : reader.realBitDepth > 24);

    TemporaryOutput temporary(outPath);
    std::string reason;
    if (!temporary.mayReplace(reason) || !temporary.maySeek(reason)) {
        error = "cannot write " + outPath + ": " + reason;
        return false;
    }
    const int32 channels = reader.channelCount;
    if (!plugin.stop() || !plugin.setMainChannels(channels, channels) || plugin.mainInputChannels() != channels ||
        plugin.mainOutputChannels() != channels) {
        error = "the plug-in cannot take " + std::to_string(channels) + "-channel audio (" + inPath +
                "): " + plugin.error();
        return false;
    }
    if (!plugin.setupProcessing(reader.sampleRate, options.blockSize, options.sampleSize)) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.10g", reader.sampleRate);
        error = std::string("the plug-in cannot process audio at ") + rate + " Hz (" + inPath + "): it takes " +
                acceptedSampleRates(plugin, options.blockSize, options.sampleSize);
        return false;
    }
    if (!plugin.start()) {
        error = "the plug-in cannot start processing (" + inPath + "): " + plugin.error();
        return false;
    }

    const EndingSignalGuard guard;
    if (!temporary.create(reason)) {
        error = "cannot write " + outPath + ": " + reason;
        return false;
    }
    CWaveFile writer;
    writer.inheritFormat(reader);
    if (writer.channelMask == 0) writer.channelMask = waveChannelMask(writer.isFloat, writer.channelCount);
    writer.inheritCuePoints(reader);
    writer.inheritInfo(reader);
    if (long err = writer.saveFile(pathString(temporary.path()))) {
        error = writeError(outPath, err);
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
        error = writeError(outPath, finished);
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

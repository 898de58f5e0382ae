#include "Vst3WaveProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "CErrorCode.h"
#include "CWaveFile.h"
#include "Vst3EndingSignals.h"
#include "Vst3FileErrors.h"
#include "Vst3WaveInput.h"

namespace zek::vst3host {

namespace {

// "cannot read <path>: <what happened>"; frees the record.
std::string readError(const std::string& path, long code) {
    return "cannot read " + path + ": " + readFailureInWords(messageOf(code));
}

// Calls `step` (a pread or pwrite of what is left, after `done` bytes) until all `n` bytes are
// moved; false with errno set on failure, EIO for a file that ends before them.
template <class Step>
bool moveAll(size_t n, const Step& step) {
    for (size_t done = 0; done < n;) {
        const ssize_t moved = step(done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) {
            if (moved == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(moved);
    }
    return true;
}

bool writeAll(int fd, const void* bytes, size_t n, long long at) {
    return moveAll(n, [&](size_t done) {
        return pwrite(fd, static_cast<const char*>(bytes) + done, n - done,
                      at + static_cast<long long>(done));
    });
}

bool readAll(int fd, void* bytes, size_t n, long long at) {
    return moveAll(n, [&](size_t done) {
        return pread(fd, static_cast<char*>(bytes) + done, n - done, at + static_cast<long long>(done));
    });
}

// Appends the chunks to the complete RIFF or RF64 file at `outPath` that `writer` wrote, as they
// stand in the input, and makes its sizes count them: a RIFF file that outgrows 32-bit sizes
// becomes RF64, as the writer makes it. A regular file only: a device has no end to append at.
// False with `error` set in words, from the call that failed.
bool appendChunks(const RiffHeaders& input, const std::vector<RiffHeaders::Chunk>& chunks, const std::string& outPath,
                  const CWaveFile& writer, std::string& error) {
    if (chunks.empty()) return true;
    const int fd = open(outPath.c_str(), O_RDWR | O_CLOEXEC);
    struct stat info {};
    int failure = fd >= 0 && fstat(fd, &info) == 0 ? 0 : errno;
    long long end = info.st_size;
    auto putAt = [&](const void* bytes, size_t n, long long at) {
        if (!failure && !writeAll(fd, bytes, n, at)) failure = errno;
    };
    auto put = [&](const void* bytes, size_t n) {
        putAt(bytes, n, end);
        end += static_cast<long long>(n);
    };
    std::vector<unsigned char> buffer(1 << 20);
    for (const RiffHeaders::Chunk& c : chunks) {
        const std::string head = c.id + leBytes(static_cast<unsigned long long>(c.size), 4);
        put(head.data(), head.size());
        for (long long done = 0; !failure && done < c.size;) {
            const size_t n = static_cast<size_t>(std::min<long long>(c.size - done, static_cast<long long>(buffer.size())));
            errno = 0;
            if (!input.bytes(c.payload + done, buffer.data(), n)) {
                error = "the input's chunk \"" + c.id + "\" could not be read again (" +
                        systemErrorInWords(errno ? errno : EIO) + ")";
                close(fd);
                return false;
            }
            put(buffer.data(), n);
            done += static_cast<long long>(n);
        }
        if (c.size & 1) put("", 1);
    }
    // The sizes: the RIFF size, or the ds64 chunk's (after "RF64", its size, "WAVE" and the ds64
    // header), or the RF64 form of them all.
    char form[4] = {};
    if (!failure && !readAll(fd, form, 4, 0)) failure = errno;
    const auto riffSize = static_cast<unsigned long long>(end - 8);
    if (std::memcmp(form, "RIFF", 4) == 0 && riffSize < 0xFFFFFFFFull) {
        const std::string size = leBytes(riffSize, 4);
        putAt(size.data(), 4, 4);
    } else {
        const std::string head = "RF64" + leBytes(0xFFFFFFFFu, 4);
        putAt(head.data(), 8, 0);
        putAt(head.data() + 4, 4, writer.dataOffset + 4);
        const std::string ds64 = ds64Chunk(riffSize, static_cast<unsigned long long>(writer.fileFramePos * writer.blockAlign),
                                           static_cast<unsigned long long>(writer.fileFramePos));
        putAt(ds64.data(), ds64.size(), 12);
    }
    if (fd >= 0) close(fd);
    if (failure) error = systemErrorInWords(failure);
    return !failure;
}

// What the file is when it is none that can be read or written with seeks, opened so: "a pipe",
// "a socket", "a terminal", "a device that cannot seek"; empty for a file, a folder, a device that
// seeks and a name that cannot be opened (the open says why).
std::string unseekableKind(const std::string& path, int access) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return {};
    if (S_ISFIFO(info.st_mode)) return "a pipe";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    const int fd = open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    const bool seekable = lseek(fd, 0, SEEK_CUR) >= 0;
    const bool terminal = isatty(fd);
    close(fd);
    return seekable ? "" : terminal ? "a terminal" : "a device that cannot seek";
}

// The output is written to a temporary file beside it and renamed over it only when complete, so
// that a failed or interrupted run leaves the file that was there; a signal that ends the process
// removes it (EndingSignalGuard). An output that exists and is no regular file (a device, a pipe)
// is written directly and never removed.
class TemporaryOutput {
public:
    // The file the output replaces: the target of a symbolic link, so that the link stays.
    explicit TemporaryOutput(const std::string& outPath) : name_(outPath), target_(outPath) {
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
        const std::string kind = unseekableKind(target_.string(), O_WRONLY);
        if (kind.empty()) return true;
        error = "it is " + kind + ", and a WAV file is written with seeks (its header is completed last); give a file name";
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
        if (createIn(folder, error)) {
            // In a folder with the sticky bit (as /tmp) a file is replaced only by its owner, the
            // folder's or root: for anyone else the output goes into the file, found now rather than
            // when the rename is refused after the run.
            copyInto_ = !mayRenameOver(folder);
            return true;
        }
        // A folder that forbids new files (by its permissions, or immutable: EPERM), holding a file
        // that may be written: as cp does, the output goes into that file. It is made in the
        // temporary folder and copied in once complete, so that a failed run still leaves the file
        // as it was.
        if ((errno != EACCES && errno != EPERM) || regularFileSize(target_) < 0 ||
            access(target_.c_str(), W_OK) != 0)
            return false;
        std::error_code ec;
        const std::filesystem::path temporaryFolder = std::filesystem::temp_directory_path(ec);
        std::string why;
        if (ec || !createIn(temporaryFolder, why)) {
            error += ", and the temporary folder " + temporaryFolder.string() + " takes no file either";
            return false;
        }
        copyInto_ = true;
        temporaryFolder_ = temporaryFolder.string();
        return true;
    }
    const std::string& path() const { return path_; }
    // A device is written as it is; only a file takes more after the writer's end.
    bool isFile() const { return !direct_; }
    // "cannot write <--out>: <what happened>" for a write of the temporary file, from the wave
    // file's error record (freed) or in words: a full disk is the temporary folder's when the
    // output is made there.
    std::string writeError(long code) const {
        return writeError(writeFailureInWords(messageOf(code), path_));
    }
    std::string writeError(const std::string& words) const {
        if (temporaryFolder_.empty() || words != systemErrorInWords(ENOSPC))
            return "cannot write " + name_ + ": " + words;
        return "cannot write " + name_ + ": the temporary folder " + temporaryFolder_ +
               ", where the output is made first, is full (" + std::strerror(ENOSPC) +
               "); TMPDIR names another";
    }
    // Flushes the temporary file to the disk and renames it over the target, keeping the owner,
    // group and permissions of the file it replaces as far as the process may set them (a group it
    // belongs to; the owner only as root). False with `error` set on failure.
    bool commit(std::string& error) {
        if (direct_) return true;
        if (copyInto_) {
            // A signal that comes while the file is overwritten waits until it is whole again.
            const EndingSignalsHeld held;
            if (!copyInto(error)) return false;
            unlink(path_.c_str());
        } else {
            struct stat existing {};
            if (stat(target_.c_str(), &existing) == 0) {
                // Before the mode: a change of owner clears the set-user-ID and set-group-ID bits. Where
                // neither may be set, both stay the process's, as for a new file.
                if (chown(path_.c_str(), existing.st_uid, existing.st_gid) != 0 &&
                    chown(path_.c_str(), static_cast<uid_t>(-1), existing.st_gid) != 0) {
                }
                chmod(path_.c_str(), existing.st_mode & 07777);
            }
            const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && fsync(fd) == 0 && rename(path_.c_str(), target_.c_str()) == 0;
            const int e = errno;
            if (fd >= 0) close(fd);
            if (!ok) {
                error = systemErrorInWords(e);
                return false;
            }
        }
        setFileToRemoveOnSignal(nullptr);
        path_.clear();
        return true;
    }

private:
    // Creates the temporary file in the folder; false with `error` set, and errno, when it cannot.
    bool createIn(const std::filesystem::path& folder, std::string& error) {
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
                errno = e;
                return false;
            }
        }
        error = "no free name for a temporary file in " + folder.string();
        errno = EEXIST;
        return false;
    }
    // Whether a rename may replace the target in its folder.
    bool mayRenameOver(const std::filesystem::path& folder) const {
        struct stat file {}, parent {};
        if (stat(target_.c_str(), &file) != 0 || stat(folder.c_str(), &parent) != 0 ||
            !(parent.st_mode & S_ISVTX))
            return true;
        const uid_t user = geteuid();
        return user == 0 || file.st_uid == user || parent.st_uid == user;
    }
    // Writes the complete output into the target's own file and flushes it to the disk. Its space
    // is reserved first, so that a full disk leaves the file as it was; the file takes the
    // output's size last, shorter than it was or not.
    bool copyInto(std::string& error) const {
        const int from = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        // Read as well where it may be: a reservation that the file system leaves to the C library
        // reads what is there.
        int to = from < 0 ? -1 : open(target_.c_str(), O_RDWR | O_CLOEXEC);
        if (to < 0 && errno == EACCES) to = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        struct stat output {}, before {};
        int failure = to >= 0 && fstat(from, &output) == 0 && fstat(to, &before) == 0 ? 0 : errno;
        if (!failure && output.st_size > 0) {
            while ((failure = posix_fallocate(to, 0, output.st_size)) == EINTR) {
            }
            // A reservation that failed half way gives back what it added.
            struct stat after {};
            if (failure && fstat(to, &after) == 0 && after.st_size != before.st_size &&
                ftruncate(to, before.st_size) != 0) {
            }
        }
        std::vector<char> buffer(1 << 20);
        for (long long at = 0; !failure && at < output.st_size;) {
            const size_t n = static_cast<size_t>(
                std::min<long long>(output.st_size - at, static_cast<long long>(buffer.size())));
            if (!readAll(from, buffer.data(), n, at) || !writeAll(to, buffer.data(), n, at)) failure = errno;
            at += static_cast<long long>(n);
        }
        if (!failure && (ftruncate(to, output.st_size) != 0 || fsync(to) != 0)) failure = errno;
        if (from >= 0) close(from);
        if (to >= 0) close(to);
        if (failure) error = systemErrorInWords(failure);
        return !failure;
    }

    std::string name_;
    std::filesystem::path target_;
    std::string path_;
    bool direct_ = false;
    bool copyInto_ = false;       // copied into the target when complete
    std::string temporaryFolder_; // where it is made, when not beside the target
};

// What of the writer's texts a WAV file cannot hold as they are, in words, a line each: a WAV file
// has a byte for each character of its cue labels and INFO texts, so a character above 255 (read
// from a Wave64 file's markers or summary list) becomes "?" in a label, and a text that holds one
// is left out.
std::vector<std::string> textsBeyondOneByte(const CWaveFile& writer) {
    const auto utf8 = [](const ::zek::CString& text) {
        const ::zek::CString::ByteBuffer bytes = text.convertToUTF8();
        // Appended, not prepended: a literal + a string makes GCC warn (-Wrestrict) of the insert.
        std::string quoted(1, '"');
        quoted += reinterpret_cast<const char*>(bytes.data);
        quoted += '"';
        return quoted;
    };
    std::vector<std::string> said;
    int labels = 0;
    std::string first;
    for (const CWaveFile::CCuePoint& point : writer.cuePoints) {
        bool wide = false;
        for (int i = 0; i < point.label.getLength() && !wide; ++i)
            wide = point.label[i] > 255;
        if (wide && labels++ == 0) first = utf8(point.label);
    }
    if (labels > 0)
        said.push_back((labels == 1 ? "its marker label " + first + " holds"
                                    : std::to_string(labels) + " of its marker labels, the first " + first + ", hold") +
                       " characters above 255, which a WAV file's cue labels cannot hold (a byte a character); such "
                       "characters were written as \"?\"");
    const auto text = [&](const ::zek::CString& id, const ::zek::CString& value) {
        if (value.isWide())
            said.push_back("its summary list's text " + utf8(id) + " holds characters above 255, which a WAV file's "
                           "INFO texts cannot hold (a byte a character); it was left out");
    };
    text("INAM", writer.infoName);
    text("ICOP", writer.infoCopyright);
    text("ICMT", writer.infoComment);
    for (auto it = writer.infoItems.begin(); it != writer.infoItems.end(); ++it)
        text(it->key, it->value);
    return said;
}

std::string formatName(const CWaveFile& w) {
    return std::to_string(w.realBitDepth) + (w.isFloat ? "-bit float" : "-bit PCM");
}

// Plays the warm-up, then the file followed by enough silence for the latency; output frames go to
// the writer from the latency on, exactly as many as the input has.
template <class T>
bool render(Vst3Plugin& plugin, CWaveFile& reader, CWaveFile& writer, const std::string& inPath,
            const TemporaryOutput& output, const WaveProcessOptions& options, WaveProcessResult& result,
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
            result.nonFinite += std::count_if(wave[c].begin(), wave[c].begin() + got,
                                              [](double v) { return !std::isfinite(v); });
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
            error = output.writeError(err);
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
    const long long size = regularFileSize(inPath);
    if (size < 0) {
        if (const std::string kind = unseekableKind(inPath, O_RDONLY); !kind.empty()) {
            error = "cannot read " + inPath + ": it is " + kind +
                    ", and a WAV file is read with seeks (its chunks first, then its samples), so it must be a file "
                    "that can be read twice; give a file name";
            return false;
        }
    }
    WaveInput input;
    if (!input.open(inPath, error)) return false;
    CWaveFile* const reader = &input.reader();
    result.placeholderFrames = input.placeholderFrames();
    result.notices = input.notices();
    result.channels = reader->channelCount;
    result.sampleRate = reader->sampleRate;
    result.frames = reader->sampleCount;
    result.format = formatName(*reader);
    // A float32 sample holds 24 significant bits.
    result.precisionLost = options.sampleSize == kSample32 &&
                           (reader->isFloat ? reader->realBitDepth > 32 : reader->realBitDepth > 24);

    TemporaryOutput temporary(outPath);
    std::string reason;
    if (!temporary.mayReplace(reason) || !temporary.maySeek(reason)) {
        error = "cannot write " + outPath + ": " + reason;
        return false;
    }
    const int32 channels = reader->channelCount;
    if (!plugin.stop() || !plugin.setMainChannels(channels, channels) || plugin.mainInputChannels() != channels ||
        plugin.mainOutputChannels() != channels) {
        error = "the plug-in cannot take " + std::to_string(channels) + "-channel audio (" + inPath +
                "): " + plugin.error();
        return false;
    }
    if (!plugin.setupProcessing(reader->sampleRate, options.blockSize, options.sampleSize)) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.10g", reader->sampleRate);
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
    writer.inheritFormat(*reader);
    if (writer.channelMask == 0) writer.channelMask = waveChannelMask(writer.isFloat, writer.channelCount);
    // Cue positions count frames, and the output has the input's frames one for one: the input's
    // cue chunks go over as they stand, and the writer writes none of its own, which would add
    // labels the input did not have. A Wave64 input's markers, or cue points whose chunk is not
    // found here, are written by the writer. The sampler loops and the broadcast extension come
    // with the cue points either way.
    std::vector<RiffHeaders::Chunk> kept = input.otherChunks(true);
    const bool cuesAsTheyStand =
        std::any_of(kept.begin(), kept.end(), [](const RiffHeaders::Chunk& c) { return c.id == "cue "; });
    if (!cuesAsTheyStand) kept = input.otherChunks(false);
    writer.inheritCuePoints(*reader);
    if (cuesAsTheyStand) writer.cuePoints.clear();
    writer.inheritInfo(*reader);
    for (std::string& text : textsBeyondOneByte(writer))
        result.notices.push_back(std::move(text));
    if (long err = writer.saveFile(pathString(temporary.path()))) {
        error = temporary.writeError(err);
        return false;
    }
    const bool ok = options.sampleSize == kSample64
                        ? render<double>(plugin, *reader, writer, inPath, temporary, options, result, error, progress)
                        : render<float>(plugin, *reader, writer, inPath, temporary, options, result, error, progress);
    const long finished = writer.finalize();
    if (!ok) {
        freeErrorCode(finished);
        return false;
    }
    if (finished) {
        error = temporary.writeError(finished);
        return false;
    }
    if (input.headers() && temporary.isFile() &&
        !appendChunks(*input.headers(), kept, temporary.path(), writer, reason)) {
        error = temporary.writeError(reason);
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

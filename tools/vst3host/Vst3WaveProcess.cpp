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

    // A top-level chunk as it stands in the file: its name, where its payload starts and the size
    // its header gives.
    struct Chunk {
        std::string id;
        long long payload = 0, size = 0;
    };
    // The top-level chunks the file holds, whatever its RIFF size says, up to the first that is
    // cut, has no name, or is a data chunk whose size a writer left at 0xFFFFFFFF (it ends the
    // file). An RF64 data chunk of that size has the size its ds64 chunk gives, unless that is 0,
    // a writer's placeholder. `complete` tells whether the chunks run to the file's end (up to 8
    // bytes left over).
    std::vector<Chunk> chunks(bool& complete) const {
        std::vector<Chunk> list;
        unsigned char head[8], sizes[16];
        long long dataSize64 = 0, at = 12;
        for (; bytes(at, head, 8) && isName(head); at += 8 + list.back().size + (list.back().size & 1)) {
            list.push_back({id(head), at + 8, static_cast<long long>(le32(head + 4))});
            Chunk& c = list.back();
            if (isRF64_ && c.id == "ds64" && c.size >= 16 && bytes(c.payload, sizes, 16))
                dataSize64 = static_cast<long long>(std::min<unsigned long long>(le64(sizes + 8), size_));
            const bool placeholder = c.id == "data" && c.size == 0xFFFFFFFFll;
            if (placeholder && dataSize64 > 0) c.size = dataSize64;
            if (c.payload + c.size > size_ || (placeholder && dataSize64 == 0)) {
                complete = false;
                return list;
            }
        }
        complete = isRiff_ && at + 8 > size_;
        return list;
    }

    // The beginning of the file as the wave reader is to see it where the sizes in it do not say
    // where the chunks are: `head` stands for the file's first `replaced` bytes.
    struct Repair {
        std::string head;
        long long replaced = 0;
        // Not negative for a writer's placeholder sizes: the data size they give.
        long long placeholderBytes = -1;
        // Otherwise the wrong size, in words.
        std::string notice;
    };
    // Whether the file is one of those, asked of a file the reader refused, so that a size the
    // walk gets by with is left alone.
    bool repair(Repair& out) const {
        bool complete = false;
        const std::vector<Chunk> list = chunks(complete);
        const auto find = [&list](const char* name) {
            return std::find_if(list.begin(), list.end(), [name](const Chunk& c) { return c.id == name; });
        };
        const auto data = find("data");
        const bool pipedData = data != list.end() && data->size == 0xFFFFFFFFll;
        std::string head(12, '\0');
        if (!isRiff_ || !bytes(0, reinterpret_cast<unsigned char*>(head.data()), 12)) return false;
        if (pipedData && !isRF64_ && riffSize_ == 0xFFFFFFFFu) {
            // Both sizes at 0xFFFFFFFF, which only RF64 gives a meaning: shown as the RF64 file it
            // stands for, with a ds64 chunk after the form type that gives the sizes the file holds.
            head.replace(0, 4, "RF64");
            head += "ds64";
            putLE(head, 28, 4);
            putLE(head, size_ + 36 - 8, 8);
            putLE(head, size_ - data->payload, 8);
            head.append(12, '\0'); // no sample count, no table
            out = {head, 12, 0xFFFFFFFFll, {}};
            return true;
        }
        const auto ds64 = find("ds64");
        if (pipedData && isRF64_ && riffSize_ == 0xFFFFFFFFu && ds64 < data && ds64->size >= 16) {
            // A writer streaming RF64 to a pipe leaves the ds64 sizes at 0: they become those the
            // file holds.
            unsigned char sizes[16];
            if (!bytes(ds64->payload, sizes, 16) || le64(sizes) != 0 || le64(sizes + 8) != 0) return false;
            head.resize(static_cast<size_t>(ds64->payload));
            if (!bytes(12, reinterpret_cast<unsigned char*>(head.data()) + 12, head.size() - 12)) return false;
            putLE(head, size_ - 8, 8);
            putLE(head, size_ - data->payload, 8);
            out = {head, ds64->payload + 16, 0, {}};
            return true;
        }
        // A RIFF size that ends past the file or before its samples, while the chunks there are
        // complete: the size the chunks take stands for it.
        if (isRF64_ || !complete || data == list.end()) return false;
        const long long taken = std::min(list.back().payload + list.back().size + (list.back().size & 1), size_) - 8;
        if (taken == static_cast<long long>(riffSize_)) return false;
        putLE(head, taken, 4, 4);
        out = {head, 12, -1,
               "its RIFF size (" + std::to_string(riffSize_) + " bytes) is wrong: its chunks take " +
                   std::to_string(taken) + " bytes; the chunks there were read"};
        return true;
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

    // The chunks that the wave file does not read or write, complete, in file order: those it
    // would lose; with `cues`, also the cue chunks ("cue " and the "adtl" lists of their labels
    // and regions), which then go over as they stand. Fillers ("JUNK", "PAD ", "FLLR") and "fact",
    // which describe the layout of the file read, are no metadata. `repaired` files are taken to
    // their end, others to the end their RIFF size gives.
    std::vector<Chunk> otherChunks(bool repaired, bool cues) const {
        static const char* const read[] = {"fmt ", "data", "ds64", "fact", "smpl",
                                           "bext", "JUNK", "junk", "PAD ", "FLLR"};
        bool complete = false;
        std::vector<Chunk> other;
        const long long end = repaired || isRF64_ ? size_ : 8 + static_cast<long long>(riffSize_);
        for (const Chunk& c : chunks(complete)) {
            unsigned char type[4] = {};
            const bool list = c.id == "LIST" && bytes(c.payload, type, 4);
            const bool known = std::find(std::begin(read), std::end(read), c.id) != std::end(read) ||
                               (list && id(type) == "INFO") ||
                               (!cues && (c.id == "cue " || (list && id(type) == "adtl")));
            if (!known && c.payload + c.size <= std::min(end, size_)) other.push_back(c);
        }
        return other;
    }

    bool bytes(long long at, unsigned char* out, size_t n) const {
        return fd_ >= 0 && at >= 0 && at + static_cast<long long>(n) <= size_ &&
               pread(fd_, out, n, at) == static_cast<ssize_t>(n);
    }

private:
    static std::string id(const unsigned char* b) { return std::string(reinterpret_cast<const char*>(b), 4); }
    static unsigned long le32(const unsigned char* b) {
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned long>(b[3]) << 24;
    }
    static unsigned long long le64(const unsigned char* b) {
        return le32(b) | static_cast<unsigned long long>(le32(b + 4)) << 32;
    }
    // Appends `n` little-endian bytes of the value, or writes them at `at`.
    static void putLE(std::string& s, long long value, int n, long long at = -1) {
        for (int i = 0; i < n; ++i) {
            const char byte = static_cast<char>(static_cast<unsigned long long>(value) >> (8 * i));
            if (at < 0)
                s += byte;
            else
                s[static_cast<size_t>(at + i)] = byte;
        }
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

// Appends the chunks to the complete RIFF or RF64 file at `outPath` that `writer` wrote, as they
// stand in the input, and makes its sizes count them: a RIFF file that outgrows 32-bit sizes
// becomes RF64, as the writer makes it. False with `error` set in words on failure.
bool appendChunks(const RiffHeaders& input, const std::vector<RiffHeaders::Chunk>& chunks, const std::string& outPath,
                  const CWaveFile& writer, std::string& error) {
    if (chunks.empty()) return true;
    const int fd = open(outPath.c_str(), O_RDWR | O_CLOEXEC);
    struct stat info {};
    bool ok = fd >= 0 && fstat(fd, &info) == 0;
    long long end = info.st_size;
    auto put = [&](const void* bytes, size_t n) {
        ok = ok && pwrite(fd, bytes, n, end) == static_cast<ssize_t>(n);
        end += static_cast<long long>(n);
    };
    auto le = [](unsigned char* b, unsigned long long value, int n) {
        for (int i = 0; i < n; ++i)
            b[i] = static_cast<unsigned char>(value >> (8 * i));
    };
    std::vector<unsigned char> buffer(1 << 20);
    for (const RiffHeaders::Chunk& c : chunks) {
        unsigned char head[8];
        std::memcpy(head, c.id.data(), 4);
        le(head + 4, static_cast<unsigned long long>(c.size), 4);
        put(head, 8);
        for (long long done = 0; ok && done < c.size;) {
            const size_t n = static_cast<size_t>(std::min<long long>(c.size - done, static_cast<long long>(buffer.size())));
            ok = input.bytes(c.payload + done, buffer.data(), n);
            put(buffer.data(), n);
            done += static_cast<long long>(n);
        }
        if (c.size & 1) put("", 1);
    }
    // The sizes: the RIFF size, or the ds64 chunk's (after "RF64", its size, "WAVE" and the ds64
    // header), or the RF64 form of them all.
    unsigned char b[36] = {};
    ok = ok && pread(fd, b, 4, 0) == 4;
    const long long riffSize = end - 8;
    if (ok && std::memcmp(b, "RIFF", 4) == 0 && riffSize < 0xFFFFFFFFll) {
        le(b, static_cast<unsigned long long>(riffSize), 4);
        ok = pwrite(fd, b, 4, 4) == 4;
    } else if (ok) {
        const long long dataBytes = writer.fileFramePos * writer.blockAlign;
        std::memcpy(b, "RF64", 4);
        le(b + 4, 0xFFFFFFFFu, 4);
        ok = pwrite(fd, b, 8, 0) == 8 && pwrite(fd, b + 4, 4, writer.dataOffset + 4) == 4;
        std::memcpy(b, "ds64", 4);
        le(b + 4, 28, 4);
        le(b + 8, static_cast<unsigned long long>(riffSize), 8);
        le(b + 16, static_cast<unsigned long long>(dataBytes), 8);
        le(b + 24, static_cast<unsigned long long>(writer.fileFramePos), 8);
        le(b + 32, 0, 4);
        ok = ok && pwrite(fd, b, 36, 12) == 36;
    }
    const int e = errno;
    if (fd >= 0) close(fd);
    if (!ok) error = systemErrorInWords(e);
    return ok;
}

// A file shown to the wave reader with its beginning replaced (RiffHeaders::Repair): the bytes
// of `head`, then the file's from `replaced` on.
class RepairedStream : public CPosInputStream {
public:
    RepairedStream(std::string head, long long replaced, long long fileSize)
        : head_(std::move(head)), shift_(replaced - static_cast<long long>(head_.size())), fileSize_(fileSize) {}
    long open(const ::zek::CString& path) { return file_.open(path, false); }

    long read(void* dst, int count) override {
        auto* out = static_cast<unsigned char*>(dst);
        const auto headBytes = static_cast<long long>(head_.size());
        const int fromHead = static_cast<int>(std::clamp<long long>(headBytes - pos_, 0, count));
        if (fromHead > 0) std::memcpy(out, head_.data() + pos_, static_cast<size_t>(fromHead));
        if (fromHead < count) {
            if (long err = file_.setPosition(pos_ + fromHead + shift_)) return err;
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
        size = fileSize_ - shift_;
        return 0;
    }

private:
    std::string head_;
    long long shift_; // file offset less stream offset, past the head
    long long fileSize_;
    long long pos_ = 0;
    CFileReader file_;
};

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
        if (createIn(folder, error)) return true;
        // A folder that forbids new files, holding a file that may be written: as cp does, the
        // output goes into that file. It is made in the temporary folder and copied in once
        // complete, so that a failed run still leaves the file as it was.
        if (errno != EACCES || regularFileSize(target_) < 0 || access(target_.c_str(), W_OK) != 0) return false;
        std::error_code ec;
        const std::filesystem::path temporaryFolder = std::filesystem::temp_directory_path(ec);
        std::string why;
        if (ec || !createIn(temporaryFolder, why)) {
            error += ", and the temporary folder " + temporaryFolder.string() + " takes no file either";
            return false;
        }
        copyInto_ = true;
        return true;
    }
    const std::string& path() const { return path_; }
    // Flushes the temporary file to the disk and renames it over the target, keeping the owner,
    // group and permissions of the file it replaces as far as the process may set them (a group it
    // belongs to; the owner only as root). False with `error` set on failure.
    bool commit(std::string& error) {
        if (direct_) return true;
        if (copyInto_) {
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
    // Writes the complete output into the target's own file and flushes it to the disk.
    bool copyInto(std::string& error) const {
        const int from = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        const int to = from < 0 ? -1 : open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        bool ok = to >= 0;
        std::vector<char> buffer(1 << 20);
        for (ssize_t n = 1; ok && n > 0;) {
            n = read(from, buffer.data(), buffer.size());
            ok = n >= 0;
            for (ssize_t done = 0, w = 0; ok && done < n; done += w)
                ok = (w = write(to, buffer.data() + done, static_cast<size_t>(n - done))) > 0;
        }
        ok = ok && fsync(to) == 0;
        const int e = errno;
        if (from >= 0) close(from);
        if (to >= 0) close(to);
        if (!ok) error = systemErrorInWords(e);
        return ok;
    }

    std::filesystem::path target_;
    std::string path_;
    bool direct_ = false;
    bool copyInto_ = false; // made in the temporary folder, copied into the target when complete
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
    const long long size = regularFileSize(inPath);
    if (size < 0) {
        if (const std::string kind = unseekableKind(inPath, O_RDONLY); !kind.empty()) {
            error = "cannot read " + inPath + ": it is " + kind +
                    ", and a WAV file is read with seeks (its chunks first, then its samples), so it must be a file "
                    "that can be read twice; give a file name";
            return false;
        }
    }
    // A file whose sizes do not say where its chunks are is read again as the chunks it holds give
    // it (RiffHeaders::repair), into a reader of its own: a second load would add to the metadata of
    // the first.
    std::unique_ptr<RepairedStream> repaired; // read by the reader, so made first
    auto reader = std::make_unique<CWaveFile>();
    RiffHeaders::Repair repair;
    if (long loaded = reader->loadFile(pathString(inPath))) {
        if (size < 0 || !RiffHeaders(inPath).repair(repair)) {
            error = loadFailure(*reader, inPath, loaded);
            return false;
        }
        repaired = std::make_unique<RepairedStream>(repair.head, repair.replaced, size);
        auto again = std::make_unique<CWaveFile>();
        long retried = repaired->open(pathString(inPath));
        if (!retried) retried = again->loadFile(repaired.get());
        if (retried) {
            freeErrorCode(retried);
            error = loadFailure(*reader, inPath, loaded);
            return false;
        }
        freeErrorCode(loaded);
        reader = std::move(again);
    }
    // The input's own chunks, for those the wave file does not keep.
    std::unique_ptr<RiffHeaders> headers;
    if (size >= 0 && !reader->isWave64) headers = std::make_unique<RiffHeaders>(inPath);
    // Checked before anything is processed: the frames the header gives against those the file
    // holds. A RIFF data chunk with a placeholder length ends where the file ends.
    if (repair.placeholderBytes >= 0) {
        result.placeholderFrames = repair.placeholderBytes / reader->blockAlign;
    } else if (size >= 0) {
        const long long present = framesPresent(*reader, size);
        if (present < reader->sampleCount) {
            if (reader->isRF64 || reader->isWave64 || reader->dataSize < PlaceholderDataSize) {
                error = cutShort(inPath, reader->sampleCount, present);
                return false;
            }
            result.placeholderFrames = reader->sampleCount;
            reader->sampleCount = present;
        }
    }
    result.notice = repair.notice;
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
    // found here, are written by the writer.
    std::vector<RiffHeaders::Chunk> kept;
    if (headers) kept = headers->otherChunks(repaired != nullptr, true);
    if (std::none_of(kept.begin(), kept.end(), [](const RiffHeaders::Chunk& c) { return c.id == "cue "; })) {
        if (headers) kept = headers->otherChunks(repaired != nullptr, false);
        writer.inheritCuePoints(*reader);
    }
    writer.inheritInfo(*reader);
    if (long err = writer.saveFile(pathString(temporary.path()))) {
        error = writeError(outPath, err);
        return false;
    }
    const bool ok = options.sampleSize == kSample64
                        ? render<double>(plugin, *reader, writer, inPath, outPath, options, result, error, progress)
                        : render<float>(plugin, *reader, writer, inPath, outPath, options, result, error, progress);
    const long finished = writer.finalize();
    if (!ok) {
        freeErrorCode(finished);
        return false;
    }
    if (finished) {
        error = writeError(outPath, finished);
        return false;
    }
    if (headers && !appendChunks(*headers, kept, temporary.path(), writer, reason)) {
        error = "cannot write " + outPath + ": " + reason;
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

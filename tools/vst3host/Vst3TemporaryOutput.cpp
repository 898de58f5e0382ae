#include "Vst3TemporaryOutput.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <vector>

#include "Vst3EndingSignals.h"
#include "Vst3FileErrors.h"
#include "Vst3WaveInput.h"

namespace zek::vst3host {

namespace {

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

// ".NAME.<pid>-<n>.part", NAME cut short at a whole character where the whole would pass the
// longest name the folder takes.
std::string temporaryName(const std::string& name, int n, long longest) {
    // Built piece by piece: a chain of + that begins with a literal makes GCC warn (-Wrestrict).
    std::string suffix = ".";
    suffix += std::to_string(getpid());
    suffix += '-';
    suffix += std::to_string(n);
    suffix += ".part";
    const size_t room = static_cast<size_t>(longest) > suffix.size() + 1
                            ? static_cast<size_t>(longest) - suffix.size() - 1
                            : 0;
    size_t kept = std::min(name.size(), room);
    // Not inside a UTF-8 character: its continuation bytes begin with the bits 10.
    while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept;
    std::string result = ".";
    result.append(name, 0, kept);
    return result + suffix;
}

// While it lives, a write to a pipe or socket whose reader went away fails with EPIPE on this
// thread instead of ending the process by SIGPIPE; the signal such a write raised is taken away.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalHeld() {
        const timespec now{0, 0};
        if (!wasPending_)
            while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_{}, before_{};
    bool wasPending_ = false;
};

} // namespace

bool writeAll(int fd, const void* bytes, size_t n, long long at) {
    return moveAll(n, [&](size_t done) {
        const char* from = static_cast<const char*>(bytes) + done;
        return at < 0 ? write(fd, from, n - done) : pwrite(fd, from, n - done, at + static_cast<long long>(done));
    });
}

bool readAll(int fd, void* bytes, size_t n, long long at) {
    return moveAll(n, [&](size_t done) {
        return pread(fd, static_cast<char*>(bytes) + done, n - done, at + static_cast<long long>(done));
    });
}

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

bool isStandardOutput(const std::string& path) {
    struct stat file {}, output {};
    return stat(path.c_str(), &file) == 0 && fstat(STDOUT_FILENO, &output) == 0 && file.st_dev == output.st_dev &&
           file.st_ino == output.st_ino;
}

TemporaryOutput::TemporaryOutput(const std::string& outPath) : name_(outPath), target_(outPath) {
    std::error_code ec;
    if (std::filesystem::is_symlink(target_, ec)) {
        const std::filesystem::path resolved = std::filesystem::canonical(target_, ec);
        if (!ec) target_ = resolved;
        // Not merely unresolved, as /proc/self/fd/1 to a pipe is: nothing is there, or nothing
        // the link leads to can be reached (a loop, a file on its way, a folder that may not be
        // searched). Written, such a link would be replaced by a file.
        struct stat info {};
        if (stat(outPath.c_str(), &info) != 0) unreachable_ = errno;
    }
}

TemporaryOutput::~TemporaryOutput() {
    setFileToRemoveOnSignal(nullptr);
    if (!path_.empty() && !direct_) unlink(path_.c_str());
}

bool TemporaryOutput::mayReplace(std::string& error) const {
    if (unreachable_) {
        std::error_code ec;
        const std::string why = unreachable_ == ENOENT
                                    ? "does not exist"
                                    : "cannot be reached (" + std::string(std::strerror(unreachable_)) + ")";
        error = "it is a link to " + std::filesystem::read_symlink(target_, ec).string() + ", which " + why +
                "; no file is written through such a link";
        return false;
    }
    if (regularFileSize(target_) < 0 || access(target_.c_str(), W_OK) == 0) return true;
    error = errno == EACCES ? "the file is write-protected" : systemErrorInWords(errno);
    return false;
}

bool TemporaryOutput::maySeek(std::string& error) const {
    const std::string kind = unseekableKind(target_.string(), O_WRONLY);
    if (kind.empty()) return true;
    error = "it is " + kind + ", and a WAV file is written with seeks (its header is completed last); give a file name";
    return false;
}

bool TemporaryOutput::create(std::string& error) {
    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;
    // A name the folder does not take is refused now, not by the rename after the run.
    if (!exists && errno == ENAMETOOLONG) {
        error = systemErrorInWords(errno);
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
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
    // A folder that takes no new file (by its permissions; immutable: EPERM; its disk without a
    // free inode, or full, or the user's quota spent: ENOSPC, EDQUOT), holding a file that may be
    // written: as cp does, the output goes into that file. It is made in the temporary folder and
    // copied in once complete, its space reserved first, so that a failed run, or a disk that
    // has no room for it either, still leaves the file as it was.
    if ((errno != EACCES && errno != EPERM && errno != ENOSPC && errno != EDQUOT) ||
        regularFileSize(target_) < 0 || access(target_.c_str(), W_OK) != 0)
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

std::string TemporaryOutput::writeError(long code) const {
    return writeError(writeFailureInWords(messageOf(code), path_));
}

std::string TemporaryOutput::writeError(const std::string& words) const {
    if (temporaryFolder_.empty() || words != systemErrorInWords(ENOSPC))
        return "cannot write " + name_ + ": " + words;
    return "cannot write " + name_ + ": the temporary folder " + temporaryFolder_ +
           ", where the output is made first, is full (" + std::strerror(ENOSPC) +
           "); TMPDIR names another";
}

bool TemporaryOutput::commit(std::string& error) {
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

bool TemporaryOutput::createIn(const std::filesystem::path& folder, std::string& error) {
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    for (int n = 0; n < 100; ++n) {
        const std::string candidate =
            (folder / temporaryName(target_.filename().string(), n, longest > 0 ? longest : NAME_MAX))
                .string();
        int fd = -1, e = 0;
        {
            // Named for the signal handler exactly when the open made the file: a name taken by
            // another file is not ours to remove.
            const EndingSignalsHeld held;
            fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            e = errno;
            // A path the open takes fits the handler's.
            if (fd >= 0) setFileToRemoveOnSignal(candidate.c_str());
        }
        if (fd >= 0) {
            close(fd);
            path_ = candidate;
            return true;
        }
        if (e != EEXIST) {
            struct statvfs disk {};
            // A disk with room but no free inode refuses a new file as a full one.
            const bool noInode = e == ENOSPC && statvfs(folder.c_str(), &disk) == 0 && disk.f_files > 0 &&
                                 disk.f_favail == 0 && disk.f_bavail > 0;
            error = e == EACCES ? "its folder " + folder.string() + " is write-protected"
                    : noInode
                        ? "its folder " + folder.string() +
                              " takes no new file: its disk has no free inode (" + std::strerror(e) + ")"
                        : systemErrorInWords(e);
            errno = e;
            return false;
        }
    }
    error = "no free name for a temporary file in " + folder.string();
    errno = EEXIST;
    return false;
}

bool TemporaryOutput::mayRenameOver(const std::filesystem::path& folder) const {
    struct stat file {}, parent {};
    if (stat(target_.c_str(), &file) != 0 || stat(folder.c_str(), &parent) != 0 ||
        !(parent.st_mode & S_ISVTX))
        return true;
    const uid_t user = geteuid();
    return user == 0 || file.st_uid == user || parent.st_uid == user;
}

bool TemporaryOutput::copyInto(std::string& error) const {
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

bool writeOutput(const std::string& path, const void* bytes, size_t n, std::string& error) {
    TemporaryOutput output(path);
    std::string reason;
    const EndingSignalGuard guard;
    if (!output.mayReplace(reason) || !output.create(reason)) {
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    const int fd = open(output.path().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    bool written = false;
    int failure = 0;
    {
        const PipeSignalHeld held;
        written = fd >= 0 && writeAll(fd, bytes, n, output.isFile() ? 0 : -1);
        failure = written ? 0 : errno;
    }
    if (fd >= 0 && close(fd) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (!written) {
        error = output.writeError(systemErrorInWords(failure));
        return false;
    }
    if (!output.commit(reason)) {
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    return true;
}

} // namespace zek::vst3host

#pragma once
// The output files of the host (its audio and its pictures) and of the test-signal tool, written so
// that a failed or interrupted run leaves what was at its path: a file is made beside it and renamed
// over it only when complete, a device is written as it is, an output that cannot seek is refused
// where it must. Runs on the calling thread.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace zek::vst3host {

// Writes, or reads, all `n` bytes at offset `at` of the open file `fd` (writes at a negative `at`
// where the file stands, as a pipe takes them), going on after an interruption or a short move;
// false with errno set on failure, EIO for a file that ends before them.
bool writeAll(int fd, const void* bytes, size_t n, long long at);
bool readAll(int fd, void* bytes, size_t n, long long at);

// What the file is when it is none that can be read or written with seeks, opened so (`access`
// O_RDONLY or O_WRONLY): "a pipe", "a socket", "a terminal", "a device that cannot seek"; empty for
// a file, a folder, a device that seeks and a name that cannot be opened (the open says why).
std::string unseekableKind(const std::string& path, int access);

// Whether `path` is the file that standard output is, as /dev/stdout is: a report then goes to
// standard error, not into the output. Asked before the output is written, which may replace it.
bool isStandardOutput(const std::string& path);

// The output is written to a temporary file beside it and renamed over it only when complete, so
// that a failed or interrupted run leaves the file that was there; a signal that ends the process
// removes it (EndingSignalGuard). An output that exists and is no regular file (a device, a pipe)
// is written directly and never removed.
class TemporaryOutput {
public:
    // The file the output replaces: the target of a symbolic link, so that the link stays.
    explicit TemporaryOutput(const std::string& outPath);
    // Removes the temporary file unless it was committed.
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    // False with `error` set when a file is there that the user may not replace, or the path is a
    // link to nothing or to what cannot be reached: as cp refuses them, before anything is
    // processed.
    bool mayReplace(std::string& error) const;
    // False with `error` set when the output is no file the writer can seek in, as it must to
    // complete the header after the samples: a pipe, a socket, a terminal.
    bool maySeek(std::string& error) const;
    // Creates the temporary file; false with `error` set when it cannot be. Within an
    // EndingSignalGuard, which removes the file when a signal ends the process.
    bool create(std::string& error);
    const std::string& path() const { return path_; }
    // A device is written as it is; only a file takes more after the writer's end.
    bool isFile() const { return !direct_; }
    // "cannot write <--out>: <what happened>" for a write of the temporary file, from the wave
    // file's error record (freed) or in words: a full disk is the temporary folder's when the
    // output is made there.
    std::string writeError(long code) const;
    std::string writeError(const std::string& words) const;
    // Flushes the temporary file to the disk and renames it over the target, keeping the owner,
    // group and permissions of the file it replaces as far as the process may set them (a group it
    // belongs to; the owner only as root). False with `error` set on failure.
    bool commit(std::string& error);

private:
    // Creates the temporary file in the folder; false with `error` set, and errno, when it cannot.
    bool createIn(const std::filesystem::path& folder, std::string& error);
    // Whether a rename may replace the target in its folder.
    bool mayRenameOver(const std::filesystem::path& folder) const;
    // Writes the complete output into the target's own file and flushes it to the disk. Its space
    // is reserved first, so that a full disk leaves the file as it was; the file takes the
    // output's size last, shorter than it was or not.
    bool copyInto(std::string& error) const;

    std::string name_;
    std::filesystem::path target_;
    std::string path_;
    bool direct_ = false;
    // The path is a link whose file does not exist or cannot be reached, the error number why:
    // written, the link would be replaced by a file.
    int unreachable_ = 0;
    bool copyInto_ = false;       // copied into the target when complete
    std::string temporaryFolder_; // where it is made, when not beside the target
};

// Writes the `n` bytes as the output at `path`, made whole beforehand (a picture, a chart): as a
// TemporaryOutput, so that nothing that stood there is lost; a device, a pipe or a terminal (or a
// link to one) is written as it stands, a pipe whose reader went away failing the write rather
// than ending the process. False with `error` set ("cannot write PATH: why").
bool writeOutput(const std::string& path, const void* bytes, size_t n, std::string& error);

} // namespace zek::vst3host

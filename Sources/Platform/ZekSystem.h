#pragma once
#include <mutex>

namespace zek::platform {

class ProgramWatch;

// Thin operating-system services under zek::CSystem. Paths are zero-terminated
// UTF-8 with '/' as separator. Functions that fill a caller's buffer return the
// byte count written (terminator excluded) and 0 on failure or when the result
// does not fit. None of them allocates or keeps state; any thread.

// Number of processors online (at least 1).
int processorCount() noexcept;

// Absolute path of the loaded module (executable or shared object) holding the
// code or data at address.
int modulePath(void const* address, char* out, int size) noexcept;

// The process's working folder, as the system gives it (no '/' appended).
int currentFolder(char* out, int size) noexcept;

bool pathExists(char const* path) noexcept;
bool isFolder(char const* path) noexcept;
// Creates one folder with mode 0755; true also when a folder of that name
// appeared meanwhile.
bool makeFolder(char const* path) noexcept;
// Removes a file or an empty folder.
bool removePath(char const* path) noexcept;
bool renamePath(char const* from, char const* to) noexcept;
// Modification time in whole seconds.
bool modificationTime(char const* path, long long& seconds) noexcept;

// Reads the entries of one folder in the order the system gives them. Owns the
// open folder until close or destruction; one thread at a time.
class FolderListing {
public:
    // Entry type bits, as the system's folder entries carry them.
    static constexpr int FolderBit = 4;
    static constexpr int FileBit = 8;

    FolderListing() = default;
    ~FolderListing() { close(); }
    FolderListing(FolderListing const&) = delete;
    FolderListing& operator=(FolderListing const&) = delete;

    bool open(char const* path) noexcept;
    // The next entry: its name (valid until the next call) and type; a type the
    // folder entry does not carry is found through the file's status, without
    // following a symbolic link (links have the file bit). False at the end.
    bool next(char const*& name, int& type) noexcept;
    void close() noexcept;

private:
    void* folder_ = nullptr;
};

// The user's preferences folder, without a trailing '/': $XDG_CONFIG_HOME when it
// is an absolute path, else the home folder followed by "/.config".
int userPreferencesFolder(char* out, int size) noexcept;
// The user's home folder, without a trailing '/': $HOME when it is an absolute
// path, else the account's; 0 when there is none.
int userHomeFolder(char* out, int size) noexcept;
// The user's cache folder, without a trailing '/': $XDG_CACHE_HOME when it is an
// absolute path, else the home folder followed by "/.cache".
int userCacheFolder(char* out, int size) noexcept;
// The machine's preferences folder, read-only for the framework.
inline constexpr char const* MachinePreferencesFolder = "/etc/xdg";

// Whether address is a web address that may be handed to the desktop: an
// http:, https: or mailto: address without blanks or control characters.
bool isOpenableWebAddress(char const* address) noexcept;
// Hands such an address to the desktop's opener ("xdg-open" along PATH), started
// directly with the address as its only argument, never through a shell, and
// not waited for. False when the address is refused or the opener cannot start.
bool openWebAddress(char const* address) noexcept;

// Finds the executable file name in the absolute folders of PATH, as execvp
// would (an empty or relative element, which would mean the working folder, is
// skipped). False when there is none or the path does not fit.
bool findProgram(char const* name, char* out, int size) noexcept;
// Starts the program at path with the arguments argv (argv[0] first, ended by a
// null), its standard input from /dev/null, never through a shell. Without wait
// it runs on its own, leaving no zombie behind, and the result tells whether it
// started. With wait the call returns when the program has ended: true and its
// exit code in exitCode when it exited normally.
// With wait, a watch lets another thread end the program (below).
bool runProgram(char const* path, char const* const* argv, bool wait, int* exitCode,
                ProgramWatch* watch = nullptr) noexcept;
// Runs the program as runProgram does with wait, its standard output collected
// into out (at most size - 1 bytes kept, then a zero; the rest is read and
// dropped). Returns the count kept and the exit code, or -1 when the program did
// not start or did not exit normally. Blocks until it ends: call it off the UI
// thread.
int runProgramForOutput(char const* path, char const* const* argv, char* out, int size, int* exitCode,
                        ProgramWatch* watch = nullptr) noexcept;

// Lets another thread end the programs that runProgram and runProgramForOutput wait for:
// each runs in a process group of its own, and end() kills that group at once (the
// program and whatever it started), so the waiting call returns, reporting no normal
// exit. A program started under an ended watch is killed as it starts. Serves one
// waiting call at a time; any thread may end it.
class ProgramWatch {
public:
    void end() noexcept;
    bool isEnded() const noexcept;

    // For the running calls: the program's group has started (true) or its program has
    // ended and is about to be reaped (false).
    void setRunning(int group, bool isRunning) noexcept;

private:
    mutable std::mutex mutex_;
    int group_ = 0;
    bool isEnded_ = false;
};
// Whether a graphical session is there to show windows on (DISPLAY or
// WAYLAND_DISPLAY is set).
bool hasDisplay() noexcept;

} // namespace zek::platform

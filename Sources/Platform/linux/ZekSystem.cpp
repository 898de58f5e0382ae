#include "ZekSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <initializer_list>
#include <link.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zek::platform {

namespace {

int copyOut(char const* text, std::size_t length, char* out, int size) noexcept {
    if (!out || size <= 0 || length == 0 || length >= std::size_t(size)) return 0;
    std::memcpy(out, text, length);
    out[length] = 0;
    return int(length);
}

bool isAbsolute(char const* path) noexcept {
    return path && path[0] == '/';
}

} // namespace

int processorCount() noexcept {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

int modulePath(void const* address, char* out, int size) noexcept {
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return 0;
    char resolved[PATH_MAX];
    // The main program has no name in its link map (dladdr reports argv[0]).
    if (!map->l_name || !map->l_name[0]) {
        const ssize_t n = readlink("/proc/self/exe", resolved, sizeof(resolved) - 1);
        if (n <= 0) return 0;
        return copyOut(resolved, std::size_t(n), out, size);
    }
    if (!realpath(map->l_name, resolved)) return 0;
    return copyOut(resolved, std::strlen(resolved), out, size);
}

int currentFolder(char* out, int size) noexcept {
    if (!out || size <= 0 || !getcwd(out, std::size_t(size))) return 0;
    return int(std::strlen(out));
}

bool pathExists(char const* path) noexcept {
    return access(path, F_OK) == 0;
}

bool isFolder(char const* path) noexcept {
    DIR* folder = opendir(path);
    if (!folder) return false;
    closedir(folder);
    return true;
}

bool makeFolder(char const* path) noexcept {
    if (mkdir(path, 0755) == 0) return true;
    return errno == EEXIST && isFolder(path);
}

bool removePath(char const* path) noexcept {
    return std::remove(path) == 0;
}

bool renamePath(char const* from, char const* to) noexcept {
    return std::rename(from, to) == 0;
}

bool modificationTime(char const* path, long long& seconds) noexcept {
    struct stat status;
    if (stat(path, &status) != 0) return false;
    seconds = (long long)status.st_mtim.tv_sec;
    return true;
}

bool FolderListing::open(char const* path) noexcept {
    close();
    folder_ = opendir(path);
    return folder_ != nullptr;
}

bool FolderListing::next(char const*& name, int& type) noexcept {
    if (!folder_) return false;
    DIR* folder = static_cast<DIR*>(folder_);
    dirent* entry = readdir(folder);
    if (!entry) return false;
    name = entry->d_name;
    type = entry->d_type;
    if (type == DT_UNKNOWN) {
        struct stat status;
        if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(status.st_mode))
                type = DT_REG;
            else if (S_ISDIR(status.st_mode))
                type = DT_DIR;
            else if (S_ISLNK(status.st_mode))
                type = DT_LNK;
        }
    }
    return true;
}

void FolderListing::close() noexcept {
    if (folder_) closedir(static_cast<DIR*>(folder_));
    folder_ = nullptr;
}

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the home
// folder followed by the default suffix.
int userBaseFolder(char const* variable, char const* suffix, char* out, int size) noexcept {
    char const* value = variable ? getenv(variable) : nullptr;
    // Relative values are invalid by the desktop's rules and are ignored.
    if (isAbsolute(value)) {
        std::size_t length = std::strlen(value);
        while (length > 1 && value[length - 1] == '/')
            --length;
        return copyOut(value, length, out, size);
    }
    char const* home = getenv("HOME");
    char buffer[8192];
    passwd entry;
    passwd* found = nullptr;
    if (!isAbsolute(home) && getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found)
        home = found->pw_dir;
    if (!isAbsolute(home)) return 0;
    std::size_t length = std::strlen(home);
    while (length > 0 && home[length - 1] == '/')
        --length;
    const std::size_t suffixLength = std::strlen(suffix);
    if (length + suffixLength + 1 > std::size_t(size) || !out) return 0;
    std::memmove(out, home, length);
    std::memcpy(out + length, suffix, suffixLength + 1);
    return int(length + suffixLength);
}

} // namespace

int userPreferencesFolder(char* out, int size) noexcept {
    return userBaseFolder("XDG_CONFIG_HOME", "/.config", out, size);
}

int userHomeFolder(char* out, int size) noexcept {
    return userBaseFolder(nullptr, "", out, size);
}

int userCacheFolder(char* out, int size) noexcept {
    return userBaseFolder("XDG_CACHE_HOME", "/.cache", out, size);
}

bool isOpenableWebAddress(char const* address) noexcept {
    if (!address) return false;
    static constexpr char const* Schemes[] = {"http://", "https://", "mailto:"};
    std::size_t schemeLength = 0;
    for (char const* scheme : Schemes) {
        const std::size_t n = std::strlen(scheme);
        if (strncasecmp(address, scheme, n) == 0) {
            schemeLength = n;
            break;
        }
    }
    if (schemeLength == 0 || address[schemeLength] == 0) return false;
    for (char const* p = address; *p; ++p) {
        const unsigned char c = (unsigned char)*p;
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool findProgram(char const* name, char* out, int size) noexcept {
    if (!name || !*name || std::strchr(name, '/') || !out || size <= 0) return false;
    const std::size_t nameLength = std::strlen(name);
    char const* path = getenv("PATH");
    if (!path || !*path) path = "/usr/local/bin:/usr/bin:/bin";
    while (*path) {
        char const* end = std::strchr(path, ':');
        const std::size_t length = end ? std::size_t(end - path) : std::strlen(path);
        if (length > 0 && path[0] == '/' && length + 1 + nameLength + 1 <= std::size_t(size)) {
            std::memcpy(out, path, length);
            out[length] = '/';
            std::memcpy(out + length + 1, name, nameLength + 1);
            if (access(out, X_OK) == 0) return true;
        }
        path += length;
        if (*path == ':') ++path;
    }
    return false;
}

namespace {

// The child's side after fork: input from /dev/null, then the program. Only
// async-signal-safe calls: the parent may have other threads. A failed exec
// reports its errno through report.
[[noreturn]] void execChild(char const* path, char const* const* argv, int report) noexcept {
    const int input = open("/dev/null", O_RDONLY);
    if (input >= 0) {
        dup2(input, 0);
        if (input != 0) close(input);
    }
    execve(path, const_cast<char* const*>(argv), environ);
    const int error = errno;
    ssize_t ignored = write(report, &error, sizeof(error));
    (void)ignored;
    _exit(127);
}

bool waitFor(pid_t child, int& status) noexcept {
    pid_t done;
    while ((done = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return done == child;
}

// The parent's side of a watched child: its group is the watch's to end.
void watchStarted(ProgramWatch* watch, pid_t child) noexcept {
    if (!watch) return;
    // Both sides set the group, so that it exists whichever runs first.
    setpgid(child, child);
    watch->setRunning(int(child), true);
}

// Waits for the child as waitFor does; a watched child stays unreaped until the watch
// has let go of its group, so that end() never signals a group whose number came back.
bool waitForWatched(pid_t child, int& status, ProgramWatch* watch) noexcept {
    if (watch) {
        siginfo_t info{};
        while (waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        watch->setRunning(int(child), false);
    }
    return waitFor(child, status);
}

} // namespace

void ProgramWatch::end() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    isEnded_ = true;
    if (group_ > 0) kill(-pid_t(group_), SIGKILL);
}

bool ProgramWatch::isEnded() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return isEnded_;
}

void ProgramWatch::setRunning(int group, bool isRunning) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!isRunning) {
        if (group_ == group) group_ = 0;
        return;
    }
    group_ = group;
    if (isEnded_) kill(-pid_t(group), SIGKILL);
}

bool runProgram(char const* path, char const* const* argv, bool wait, int* exitCode, ProgramWatch* watch) noexcept {
    if (!path || !argv || !argv[0]) return false;
    if (!wait) watch = nullptr;
    // The exec closes the write end; bytes in the pipe mean the exec failed.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        if (!wait) {
            // The middle child exits at once, so the program is nobody's zombie.
            const pid_t grandchild = fork();
            if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        }
        if (watch) setpgid(0, 0);
        execChild(path, argv, report[1]);
    }
    watchStarted(watch, child);
    close(report[1]);
    int error = 0;
    ssize_t n;
    while ((n = read(report[0], &error, sizeof(error))) < 0 && errno == EINTR) {
    }
    close(report[0]);
    int status = 0;
    // A host that reaps its children itself leaves nothing to wait for: no answer.
    if (!waitForWatched(child, status, watch)) return false;
    if (n > 0 || !WIFEXITED(status)) return false;
    if (!wait) return WEXITSTATUS(status) == 0;
    if (exitCode) *exitCode = WEXITSTATUS(status);
    return true;
}

int runProgramForOutput(char const* path, char const* const* argv, char* out, int size, int* exitCode,
                        ProgramWatch* watch) noexcept {
    if (!path || !argv || !argv[0] || !out || size <= 0) return -1;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(output[0]);
        close(output[1]);
        return -1;
    }
    if (child == 0) {
        dup2(output[1], 1); // dup2 clears close-on-exec on the copy
        if (watch) setpgid(0, 0);
        execChild(path, argv, output[1]);
    }
    watchStarted(watch, child);
    close(output[1]);
    int used = 0;
    char spill[256];
    for (;;) {
        // Bytes beyond the room are read and dropped, so the program never blocks.
        const bool full = used >= size - 1;
        const ssize_t n = full ? read(output[0], spill, sizeof(spill)) : read(output[0], out + used, size - 1 - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!full) used += (int)n;
    }
    close(output[0]);
    out[used] = 0;
    int status = 0;
    if (!waitForWatched(child, status, watch) || !WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
    if (exitCode) *exitCode = WEXITSTATUS(status);
    return used;
}

bool openWebAddress(char const* address) noexcept {
    if (!isOpenableWebAddress(address)) return false;
    char opener[PATH_MAX];
    if (!findProgram("xdg-open", opener, sizeof(opener))) return false;
    char const* argv[] = {"xdg-open", address, nullptr};
    return runProgram(opener, argv, false, nullptr);
}

bool hasDisplay() noexcept {
    for (char const* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        char const* value = getenv(name);
        if (value && *value) return true;
    }
    return false;
}

} // namespace zek::platform

#pragma once
// Environment variables and temporary folders set for the scope of a test, and the system's
// devices a test may use.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zek::test {

struct ScopedEnv {
    ScopedEnv(char const* name, std::string const& value) : ScopedEnv(name, value.c_str()) {}
    // A null value unsets the variable for the scope.
    ScopedEnv(char const* name, char const* value) : name_(name) {
        if (char const* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

    char const* name_;
    std::string old_;
    bool had_ = false;
};

// A new, empty folder of its own under the system's temporary folder; it goes
// with everything in it at the end of the scope. path() is empty when no folder
// could be made.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zek-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;

    std::string const& path() const { return path_; }
    std::string operator/(std::string const& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Home and preferences folders of the scope's own: HOME is "<temp>/home" (made)
// and XDG_CONFIG_HOME "<temp>/config" (made by whoever writes there first).
class ScopedPreferences {
public:
    ScopedPreferences() : home_("HOME", makeHome(folder_)), config_("XDG_CONFIG_HOME", folder_ / "config") {}

    TempFolder const& folder() const { return folder_; }
    std::string config() const { return folder_ / "config"; }

private:
    static std::string makeHome(TempFolder const& folder) {
        std::error_code ignored;
        std::filesystem::create_directories(folder / "home", ignored);
        return folder / "home";
    }

    TempFolder folder_;
    ScopedEnv home_;
    ScopedEnv config_;
};

// Why a test may not write to the system's device at path (such as /dev/full), in words; empty when
// it may: only a character device is used. Where the device is missing (a container's own /dev),
// a program run as root would make a regular file of that name, which every later writer on the
// machine then fills instead of the device.
inline std::string whyNoDevice(std::string const& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    switch (status.type()) {
    case std::filesystem::file_type::character:
        return "";
    case std::filesystem::file_type::not_found:
        return "there is no " + path + ", the system's device";
    case std::filesystem::file_type::regular:
        return path + " is a regular file, not the system's device";
    default:
        return path + " is not the system's device (a character device)";
    }
}

} // namespace zek::test

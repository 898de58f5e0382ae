#pragma once
// Environment variables set for the scope of a test.
#include <cstdlib>
#include <string>

namespace zek::test {

struct ScopedEnv {
    ScopedEnv(char const* name, std::string const& value) : name_(name) {
        if (char const* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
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

} // namespace zek::test

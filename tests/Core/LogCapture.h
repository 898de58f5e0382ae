#pragma once
// Test helpers: a console that records log lines, and an assertion handler that
// turns a failed ZEK_ASSERT into a test failure.
#include <gtest/gtest.h>

#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

#include "CConsole.h"
#include "ZekAssert.h"

namespace zek::test {

class CaptureConsole : public CConsole {
public:
    struct Line {
        std::string text;
        pthread_t thread;
    };

    void echo(char const* text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({text, pthread_self()});
    }
    std::vector<Line> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto const& l : lines())
            out.push_back(l.text);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
};

// Installs a capture console for the scope of a test.
class ScopedCaptureConsole {
public:
    ScopedCaptureConsole() : previous_(CConsole::Console) { CConsole::Console = &console; }
    ~ScopedCaptureConsole() { CConsole::Console = previous_; }
    CaptureConsole console;

private:
    CConsole* previous_;
};

inline void failingAssertHandler(char const* condition, char const* file, int line) {
    ADD_FAILURE_AT(file, line) << "ZEK_ASSERT failed: " << condition;
}

// Makes every ZEK_ASSERT of a test a test failure.
class ScopedFailingAsserts {
public:
    ScopedFailingAsserts() : previous_(setAssertHandler(&failingAssertHandler)) {}
    ~ScopedFailingAsserts() { setAssertHandler(previous_); }

private:
    AssertHandler previous_;
};

} // namespace zek::test

#pragma once
#include "CString.h"
#include "CSyncObject.h"
#include "CThread.h"

namespace zek {

// The log sink and the console interface behind it. writeToLog hands each line
// to the console, when one is set, and appends it to the log file, when a name is
// set; in this product neither is, so lines are dropped. The static state is set
// up before anything logs and is not changed by product code.
class CConsole : public CCheckedObject {
public:
    virtual ~CConsole();
    // Receives one log line; called on the logging thread without a lock.
    virtual void echo(char const* text) = 0;

    // The one log sink; any thread. File writes are serialised by StateSync;
    // the file is truncated by the first write of the process, appended to after.
    static void writeToLog(char const* text);
    // printf-style form of writeToLog; the line is cut to 1023 bytes.
    static void writeToLogFormat(char const* format, ...) __attribute__((format(printf, 1, 2)));

    static CConsole* Console;       // receives every log line, if set
    static char const* LogFileName; // log file path; empty (or null): no file
    static bool NeedsClearLog;      // the next file write truncates first
    static CSyncObject StateSync;   // serialises file writes
};

// A console that keeps the last 250 lines as one display text. Its thread
// ("console") only waits for wake-ups until stopped. Owned by its creator.
class CConsoleWindow : public CConsole, public CThread {
public:
    static constexpr int MaxLines = 250;

    using CConsole::operator new;
    using CConsole::operator delete;

    explicit CConsoleWindow(int param);
    ~CConsoleWindow() override;

    // Any thread: appends the line and rebuilds the display text.
    void echo(char const* text) override;
    long execute() override;

    int getParam() const { return param_; }
    // Every line followed by a carriage return, then one more.
    CString getDisplayText();
    int getLineCount();

private:
    int param_;
    CSyncObject sync_;
    CStringList lines_;
    CString displayText_;
};

} // namespace zek

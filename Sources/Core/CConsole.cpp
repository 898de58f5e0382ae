/*
 * Passes log lines to an optional console and an optional log file, and implements a console that
 * retains recent lines as one display string. writeToLogFormat formats on the stack and goes
 * through writeToLog, which calls the console before it takes the file lock. The window's echo and
 * getters share its own lock, while its thread takes no part in building the text.
 */
#include "CConsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zek {

CConsole* CConsole::Console = nullptr;
char const* CConsole::LogFileName = "";
bool CConsole::NeedsClearLog = true;
// After the pools (101), before the benchmark slots (103): the slots log at unload.
__attribute__((init_priority(102))) CSyncObject CConsole::StateSync;

CConsole::~CConsole() = default;

void CConsole::writeToLog(char const* text) {
    if (Console) Console->echo(text);
    char const* name = LogFileName;
    if (!name || !*name) return;
    // Held from the choice between truncating and appending until the close, so two threads cannot
    // both truncate.
    CSyncKeeper keeper(StateSync);
    // The log is a file of its own: the process's standard error stays where the
    // host put it.
    FILE* file = std::fopen(name, NeedsClearLog ? "wb" : "ab");
    NeedsClearLog = false;
    if (!file) return;
    std::fputs(text, file);
    std::fputc('\n', file);
    std::fclose(file);
}

void CConsole::writeToLogFormat(char const* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    writeToLog(line);
}

CConsoleWindow::CConsoleWindow(int param) : CThread("console"), param_(param) {}

CConsoleWindow::~CConsoleWindow() {
    // Called here because sync_ and this class's execute are already gone when the CThread
    // destructor runs.
    finishThread();
}

void CConsoleWindow::echo(char const* text) {
    CSyncKeeper keeper(sync_);
    lines_.add(CString(text));
    // With 250 lines held, this makes 251 and the loop drops index 0, the oldest.
    while (lines_.count > MaxLines)
        lines_.erase(0);
    CString display;
    for (CString const& line : lines_) {
        display += line;
        display += char(13);
    }
    display += char(13);
    displayText_ = display;
}

long CConsoleWindow::execute() {
    { CSyncKeeper keeper(sync_); }
    while (waitForUpdate()) {
    }
    return 0;
}

CString CConsoleWindow::getDisplayText() {
    CSyncKeeper keeper(sync_);
    return displayText_;
}

int CConsoleWindow::getLineCount() {
    CSyncKeeper keeper(sync_);
    return lines_.count;
}

} // namespace zek

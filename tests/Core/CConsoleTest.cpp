/*
 * Checks the static log writer of CConsole and the line store and thread of CConsoleWindow. The
 * log tests steer the writer through static state (LogFileName, NeedsClearLog and Console), so a
 * fixture saves and restores the first two around each test, while the test that swaps Console
 * puts it back itself. Results are read from captured console lines, captured standard streams and
 * the bytes of a file in a temporary folder. The window tests build their own window and use no
 * fixture.
 */
#include "CConsole.h"

#include <gtest/gtest.h>

#include "ZekTestEnv.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "LogCapture.h"

namespace zek::console_test {
namespace {

std::string readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Restores the static log state after each test.
class WriteToLog : public ::testing::Test {
protected:
    void SetUp() override {
        savedName_ = CConsole::LogFileName;
        savedClear_ = CConsole::NeedsClearLog;
    }
    void TearDown() override {
        CConsole::LogFileName = savedName_;
        CConsole::NeedsClearLog = savedClear_;
    }
    test::TempFolder temp_;
    // Initialised from temp_, so it has to stay declared below it: members are built in
    // declaration order.
    const std::string dir_ = temp_.path();

private:
    char const* savedName_ = nullptr;
    bool savedClear_ = true;
};

TEST_F(WriteToLog, EmptyFileNameOnlyEchoesToConsole) {
    test::ScopedCaptureConsole capture;
    CConsole::LogFileName = "";
    CConsole::NeedsClearLog = true;
    CConsole::writeToLog("hello");
    EXPECT_EQ(capture.console.texts(), std::vector<std::string>{"hello"});
    EXPECT_TRUE(CConsole::NeedsClearLog); // no file was opened
}

TEST_F(WriteToLog, FormattedLineIsCutTo1023Bytes) {
    test::ScopedCaptureConsole capture;
    CConsole::LogFileName = "";
    CConsole::writeToLogFormat("level %i of %s", 201, "many");
    // The cut is silent: the last 977 of the 2000 bytes are lost and do not come back as another
    // line, so two calls give exactly two texts.
    CConsole::writeToLogFormat("%s", std::string(2000, 'x').c_str());
    auto texts = capture.console.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "level 201 of many");
    EXPECT_EQ(texts[1], std::string(1023, 'x'));
}

TEST_F(WriteToLog, NoConsoleAndNoFileDropsTheLine) {
    CConsole* saved = CConsole::Console;
    CConsole::Console = nullptr;
    CConsole::LogFileName = "";
    CConsole::NeedsClearLog = true;
    const std::string workingFolder = std::filesystem::current_path();
    // The empty folder becomes the working folder so that a file made under a relative name would
    // show up in the is_empty check.
    std::filesystem::current_path(dir_);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CConsole::writeToLog("dropped");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(workingFolder);
    CConsole::Console = saved;
    // Nothing printed, no file opened or made (not even in the working folder).
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(CConsole::NeedsClearLog);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(WriteToLog, FirstWriteTruncatesThenAppendsWithoutTouchingStandardError) {
    const std::string path = dir_ + "/log.txt";
    {
        std::ofstream old(path);
        old << "previous run\n";
    }
    // Device and inode identify the file behind descriptor 2. If the log were written by
    // redirecting standard error, they would differ after the two writes.
    struct stat before {};
    ASSERT_EQ(fstat(STDERR_FILENO, &before), 0);

    CConsole::LogFileName = path.c_str();
    CConsole::NeedsClearLog = true;
    CConsole::writeToLog("first");
    CConsole::writeToLog("second");
    EXPECT_FALSE(CConsole::NeedsClearLog);
    EXPECT_EQ(readFile(path), "first\nsecond\n");

    struct stat after {};
    ASSERT_EQ(fstat(STDERR_FILENO, &after), 0);
    EXPECT_EQ(before.st_dev, after.st_dev);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // Text sent to standard error after logging must not end up in the log, so the file is read
    // again and has to be unchanged.
    std::fputs("to standard error\n", stderr);
    std::fflush(stderr);
    EXPECT_EQ(readFile(path), "first\nsecond\n");
}

TEST(ConsoleWindow, KeepsTheLast250LinesAsDisplayText) {
    CConsoleWindow window(7);
    EXPECT_EQ(window.getParam(), 7);
    for (int i = 0; i < 252; ++i)
        window.echo(std::to_string(i).c_str());
    EXPECT_EQ(window.getLineCount(), CConsoleWindow::MaxLines);
    CString text = window.getDisplayText();
    std::string s(text.getCStr(), size_t(text.getLength()));
    EXPECT_EQ(s.substr(0, 4), "2\r3\r");
    EXPECT_EQ(s.substr(s.size() - 6), "\r251\r\r");
}

TEST(ConsoleWindow, ThreadIsNamedAndStopsWithTheWindow) {
    test::ScopedFailingAsserts asserts;
    auto* window = new CConsoleWindow(0);
    ASSERT_EQ(window->runThread(false), 0);
    // Taken before the delete, because the lookup afterwards needs the handle and the window is
    // gone by then.
    const pthread_t handle = window->getThreadHandle();
    EXPECT_EQ(CThreadList::getThreadName(handle), "console");
    window->wakeUp();
    delete window; // its own destructor finishes the thread
    EXPECT_TRUE(CThreadList::getThreadName(handle).isEmpty());
}

} // namespace
} // namespace zek::console_test

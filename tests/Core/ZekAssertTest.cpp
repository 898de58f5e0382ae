/*
 * Tests which handler a ZEK_ASSERT reaches: an installed one is called when the condition is false
 * and left alone when it holds, and a null handler brings back the default, which logs to
 * CConsole.
 */
#include "ZekAssert.h"

#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"

namespace zek::zek_assert_test {
namespace {

std::string LastCondition;
int Calls = 0;

void recordingHandler(char const* condition, char const*, int) {
    LastCondition = condition;
    ++Calls;
}

TEST(ZekAssert, CallsTheInstalledHandlerOnlyOnFailure) {
    Calls = 0;
    AssertHandler previous = setAssertHandler(&recordingHandler);
    ASSERT_NE(previous, nullptr);
    int x = 1;
    ZEK_ASSERT(x == 1);
    EXPECT_EQ(Calls, 0);
    ZEK_ASSERT(x == 2);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(LastCondition, "x == 2");
    // Installing returns the handler it replaces, so this restores and checks at once.
    EXPECT_EQ(setAssertHandler(previous), &recordingHandler);
}

TEST(ZekAssert, DefaultHandlerLogsAndContinues) {
    test::ScopedCaptureConsole capture;
    AssertHandler previous = setAssertHandler(nullptr);
    ::testing::internal::CaptureStderr();
    ZEK_ASSERT(1 + 1 == 3);
    ::testing::internal::GetCapturedStderr();
    // Put back before ASSERT_EQ, which leaves the test on failure.
    setAssertHandler(previous);
    auto lines = capture.console.texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("1 + 1 == 3"), std::string::npos);
}

} // namespace
} // namespace zek::zek_assert_test

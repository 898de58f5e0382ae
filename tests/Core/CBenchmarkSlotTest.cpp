/*
 * Checks that CBenchmarkSlot adds up tick counts, keeps the largest, formats them as milliseconds,
 * and logs one line from its destructor if anything was counted. ScopedCaptureConsole must
 * therefore exist before the slot dies, or the line is missed.
 */
#include "CBenchmarkSlot.h"

#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"

namespace zek::benchmark_slot_test {
namespace {

TEST(CBenchmarkSlot, FormatsTotalsWithTheFixedTickRate) {
    CBenchmarkSlot slot;
    slot.count(100000000);
    slot.count(53000000);
    slot.count(50000000);
    slot.count(50000000);
    EXPECT_EQ(slot.calls, 4u);
    EXPECT_EQ(slot.totalTicks, 253000000u);
    EXPECT_EQ(slot.peakTicks, 100000000u);
    // 253e6 ticks at 2.53e9 per second are 100 ms.
    EXPECT_STREQ(
        slot.format(3).getCStr(),
        "BENCH 3:  100.0 msec,       4 calls, 25.00000000 ms/call, 63250000 tk/call, peak 100000000 tk");
    slot.calls = 0; // keep the test's log quiet
}

TEST(CBenchmarkSlot, LogsAtDestructionOnlyWhenItCounted) {
    test::ScopedCaptureConsole capture;
    { CBenchmarkSlot idle; }
    EXPECT_TRUE(capture.console.texts().empty());
    {
        CBenchmarkSlot used;
        // 2530 ticks at 2.53e9 per second are one microsecond, so the total rounds to 0.0 msec
        // while ms/call still shows 0.00100000.
        used.count(2530);
    }
    auto lines = capture.console.texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("BENCH -1:    0.0 msec,       1 calls, 0.00100000 ms/call", 0), 0u) << lines[0];
}

TEST(CBenchmarkSlot, StaticSlotsStartAtZero) {
    for (CBenchmarkSlot const& slot : BenchmarkSlots) {
        EXPECT_EQ(slot.calls, 0u);
        EXPECT_EQ(slot.totalTicks, 0u);
        EXPECT_EQ(slot.peakTicks, 0u);
    }
}

} // namespace
} // namespace zek::benchmark_slot_test

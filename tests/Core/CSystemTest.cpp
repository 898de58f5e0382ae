/*
 * Checks that the process clock never runs backwards, was first read before the tests, and yields
 * differences in seconds.
 */
#include "CSystem.h"

#include <gtest/gtest.h>

namespace zek::system_test {
namespace {

TEST(Clock, IsMonotonicWithUnitTimebase) {
    EXPECT_EQ(CSystem::PerfCounter.numerator, 1.0);
    EXPECT_EQ(CSystem::PerfCounter.denominator, 1.0);
    TClock previous = getCurrentClock();
    for (int i = 0; i < 100000; ++i) {
        const TClock now = getCurrentClock();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(Clock, AppInitClockWasTakenBeforeNow) {
    EXPECT_NE(CSystem::AppInitClock, 0u);
    EXPECT_LE(CSystem::AppInitClock, getCurrentClock());
    EXPECT_GE(CSystem::getClockDiffSec(CSystem::AppInitClock), 0.0);
}

TEST(Clock, DiffOfNowIsSmallAndOfTheFutureHuge) {
    const double now = CSystem::getClockDiffSec(getCurrentClock());
    EXPECT_GE(now, 0.0);
    EXPECT_LT(now, 3600.0);
    // The difference is unsigned: a start ahead of now wraps to about 584 years.
    const double future = CSystem::getClockDiffSec(getCurrentClock() + 1000000000ull);
    // The clock counts nanoseconds in 64 bits, so a start one second ahead wraps to nearly 2^64
    // ns, about 1.8e10 seconds, far above the 1e9 tested.
    EXPECT_GT(future, 1e9);
}

} // namespace
} // namespace zek::system_test

/*
 * Checks how CTimer turns its fps and interval attributes into a period in seconds, and how its
 * ticks reach a listener through the run loop. The fixture makes the test's loop the main one and
 * gives it a clock that stands still until a test moves FakeNow, so a test can stop at an exact
 * instant. A tick takes two pumps: the first fires the due timer, which posts the event, and the
 * second runs the handler. Ticks are counted from the handler calls the base fixture records.
 */
#include "CTimer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "CObjectEventTestSupport.h"
#include "ZekRunLoop.h"

namespace zek::test::timer_test {
namespace {

// One millisecond in clock units; the clock counts nanoseconds.
constexpr std::uint64_t Ms = 1000000;

// The main run loop is this thread's loop, on a clock the tests move by hand.
std::uint64_t FakeNow = 0;
std::uint64_t fakeClock() {
    return FakeNow;
}

class CTimerTest : public EventTreeTest {
protected:
    void SetUp() override {
        EventTreeTest::SetUp();
        FakeNow = 1000 * Ms;
        platform::RunLoop::setMain(loop);
        // The fake clock goes in before the timer is made, so no deadline can be taken from
        // another clock.
        loop->setClock(&fakeClock);
        timer = make<CTimer>(root, "clock", TagTimer);
        ASSERT_NE(timer, nullptr);
    }
    void TearDown() override {
        // The base tears down first, while the loop is still the main one and still on the fake
        // clock.
        EventTreeTest::TearDown();
        loop->setClock(nullptr);
        platform::RunLoop::setMain(nullptr);
    }

    // Pumps at the given time, then once more for the posted ticks.
    void pumpAt(std::uint64_t t) {
        FakeNow = t;
        loop->pump();
        loop->pump();
    }
    // Counts every recorded call, so a test using it must listen to nothing but the tick.
    int ticks() { return int(callNames().size()); }

    CTimer* timer = nullptr;
};

TEST_F(CTimerTest, CreatedWithoutPeriodOrTimer) {
    EXPECT_EQ(timer->getPeriod(), 0.0);
    EXPECT_FALSE(timer->isInstalled());
}

TEST_F(CTimerTest, PeriodFromFpsOrInterval) {
    struct Case {
        char const* attr;
        char const* value;
        double period;
    };
    // An fps of zero, below zero or without a number gives 1000 s. 5000 fps would be 0.0002 s and
    // is raised to the 0.001 s minimum, which bad intervals get too. The 1000 s is no upper limit:
    // an interval of 1e6 is kept.
    const Case cases[] = {
        {"fps", "0", 1000.0},      {"fps", "-5", 1000.0},       {"fps", "fast", 1000.0},
        {"fps", "5000", 0.001},    {"fps", "25", 0.04},         {"interval", "0", 0.001},
        {"interval", "-1", 0.001}, {"interval", "soon", 0.001}, {"interval", "2.5", 2.5},
        {"interval", "1e6", 1e6},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.value);
        CTimer* t = make<CTimer>(root, "t", TagTimer);
        ASSERT_EQ(t->setAttribute(c.attr, c.value, true), 0);
        EXPECT_DOUBLE_EQ(t->getPeriod(), c.period);
        EXPECT_TRUE(t->isInstalled());
        t->release();
    }
}

TEST_F(CTimerTest, OnlyAChangedPeriodReinstallsTheTimer) {
    ASSERT_EQ(timer->setAttribute("fps", "2", true), 0);
    const int first = timer->getTimerRef();
    // 2 fps is already 0.5 s, so the period is the same and the installed timer stays.
    ASSERT_EQ(timer->setAttribute("interval", "0.5", true), 0);
    EXPECT_EQ(timer->getTimerRef(), first);

    ASSERT_EQ(timer->setAttribute("fps", "10", true), 0);
    const int second = timer->getTimerRef();
    ASSERT_EQ(timer->setAttribute("fps", "20", true), 0);
    EXPECT_NE(timer->getTimerRef(), second);
    EXPECT_FALSE(loop->hasTimer(second));
    EXPECT_TRUE(loop->hasTimer(timer->getTimerRef()));
    EXPECT_DOUBLE_EQ(timer->getPeriod(), 0.05);
}

TEST_F(CTimerTest, TicksAtTheSetRateThroughTheBridge) {
    CListener* l = listener(ui, "l");
    l->listenObject("clock", "tick", "on-plain");
    const std::uint64_t start = FakeNow;
    ASSERT_EQ(timer->setAttribute("fps", "25", true), 0); // every 40 ms

    FakeNow = start + 39 * Ms;
    loop->pump();
    EXPECT_EQ(ticks(), 0);
    FakeNow = start + 40 * Ms;
    loop->pump();
    // The tick is posted: the handler does not run inside the timer call.
    EXPECT_EQ(ticks(), 0);
    loop->pump();
    EXPECT_EQ(ticks(), 1);

    // One simulated second in 10 ms steps: 25 ticks in all.
    for (std::uint64_t t = 50; t <= 1000; t += 10)
        pumpAt(start + t * Ms);
    // 1000 / 40 = 25, with the tick at 40 ms already counted before the loop.
    EXPECT_EQ(ticks(), 25);

    // Falling behind does not burst: one tick, then back on the 40 ms grid.
    pumpAt(start + 1500 * Ms);
    // The deadlines from 1040 to 1480 ms merge into one tick. The next grid point is 38 * 40 =
    // 1520, so 1519 brings nothing.
    EXPECT_EQ(ticks(), 26);
    pumpAt(start + 1519 * Ms);
    EXPECT_EQ(ticks(), 26);
    pumpAt(start + 1520 * Ms);
    EXPECT_EQ(ticks(), 27);
}

TEST_F(CTimerTest, FirstTickComesOnePeriodAfterAChange) {
    CListener* l = listener(ui, "l");
    l->listenObject("clock", "tick", "on-plain");
    const std::uint64_t start = FakeNow;
    ASSERT_EQ(timer->setAttribute("interval", "0.1", true), 0);
    pumpAt(start + 90 * Ms);
    // The change drops the deadline at 100 ms and counts anew from 90, so the first tick is due at
    // 90 + 200 = 290 ms.
    ASSERT_EQ(timer->setAttribute("interval", "0.2", true), 0); // at 90 ms
    pumpAt(start + 100 * Ms);
    pumpAt(start + 289 * Ms);
    EXPECT_EQ(ticks(), 0);
    pumpAt(start + 290 * Ms);
    EXPECT_EQ(ticks(), 1);
}

TEST_F(CTimerTest, ReleaseStopsTheTicks) {
    CListener* l = listener(ui, "l");
    l->listenObject("clock", "tick", "on-plain");
    const std::uint64_t start = FakeNow;
    ASSERT_EQ(timer->setAttribute("fps", "10", true), 0);
    pumpAt(start + 100 * Ms);
    EXPECT_EQ(ticks(), 1);
    // Read before the release, after which the timer must not be touched.
    const int ref = timer->getTimerRef();
    timer->release();
    EXPECT_FALSE(loop->hasTimer(ref));
    pumpAt(start + 1000 * Ms);
    EXPECT_EQ(ticks(), 1);
}

} // namespace
} // namespace zek::test::timer_test

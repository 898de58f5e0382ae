#include "CIntervalTimer.h"

#include <gtest/gtest.h>

#include "Core/LogCapture.h"
#include "WindowTestSupport.h"

namespace zek::test::interval_timer_test {
namespace {

class CIntervalTimerTest : public WindowTreeTest {
protected:
    // An interval timer from its class template (an inner update timer at the
    // global 40 frames per second), with a probe listening to its "tick".
    CIntervalTimer* interval(CObject* parent, char const* value, AttrList const& probeAttrs = {}) {
        CIntervalTimer* t = makeWith<CIntervalTimer>(parent, "it", names::TagIntervalTimer, {{"interval", value}});
        if (!t) return nullptr;
        CObject* probe = makeWith(parent, "probe", TagProbeTicks, probeAttrs);
        probe->listenObject(t->getFullName(), names::EventTick, "on-tick");
        return t;
    }
    // Update ticks (25 ms steps) until the next interval tick; 0 when none came
    // within limit.
    int stepsToTick(int limit) {
        const std::size_t before = TickLog.size();
        for (int n = 1; n <= limit; ++n) {
            step(25);
            if (TickLog.size() > before) return n;
        }
        return 0;
    }
};

TEST_F(CIntervalTimerTest, TicksOnTheUpdateTimersGridAtMostOncePerInterval) {
    CIntervalTimer* t = interval(ui, "0.3");
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->getInterval(), 0.3);
    EXPECT_EQ(stepsToTick(20), 12);
    EXPECT_EQ(stepsToTick(20), 12);
    // A change takes effect at the next check, measured from the last tick.
    ASSERT_EQ(t->setAttribute(names::AttrInterval, "0.1", true), 0);
    EXPECT_EQ(stepsToTick(20), 4);
}

TEST_F(CIntervalTimerTest, IntervalZeroOrNoNumberTicksAtEveryUpdate) {
    for (char const* value : {"0", "often"}) {
        SCOPED_TRACE(value);
        CObject* box = make(ui, "box");
        interval(box, value);
        EXPECT_EQ(stepsToTick(2), 1);
        EXPECT_EQ(stepsToTick(2), 1);
        box->release();
    }
}

TEST_F(CIntervalTimerTest, MissedUpdateTicksAreNotCaughtUp) {
    interval(ui, "0.1");
    step(1000);
    EXPECT_EQ(TickLog.size(), 1u);
    EXPECT_EQ(stepsToTick(10), 4);
}

// The handler releases the interval timer, with its update timer, the last of its
// group; with and without an error afterwards.
TEST_F(CIntervalTimerTest, ATickMayReleaseTheIntervalTimer) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing" : "plain");
        TickLog.clear();
        CObject* box = make(ui, "box");
        interval(box, "0", {{"release", "ui.box.it"}, {"fail", fail ? "true" : "false"}});
        ScopedCaptureConsole capture;
        step(25);
        EXPECT_EQ(TickLog, std::vector<std::string>{"ui.box.probe"});
        EXPECT_EQ(root->findObjectInternal("ui.box.it"), nullptr);
        EXPECT_EQ(shared->getChilds().count, 0);
        EXPECT_EQ(capture.console.texts().empty(), !fail);
        box->release();
    }
}

} // namespace
} // namespace zek::test::interval_timer_test

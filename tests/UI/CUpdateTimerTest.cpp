/*
 * The tests set up update timers and check when and in what order they tick. Timers of equal
 * interval share one CUpdateTimerGroup below the shared data; the group is made with its first
 * timer and released with its last. Each pass of a group ticks its timers by ascending
 * "order-asc", and the probes note their names in TickLog. step moves the time on by milliseconds,
 * and the probes' extra attributes make a tick change the tree or fail in the middle of a pass.
 */
#include "CUpdateTimer.h"

#include <gtest/gtest.h>

#include "Core/LogCapture.h"
#include "CUpdateTimerGroup.h"
#include "WindowTestSupport.h"

namespace zek::test::update_timer_test {
namespace {

using CUpdateTimerTest = WindowTreeTest;

TEST_F(CUpdateTimerTest, IntervalFromFpsOrInterval) {
    struct Case {
        char const* attr;
        char const* value;
        int interval;
    };
    // A frame rate becomes 1000 / fps, rounded: 60 gives 16.67 and so 17 ms. The result stays
    // within 1 and 1000000, so 5000 gives 1 and 0.0005, which would be 2000000, gives 1000000, as
    // do zero, negative and unreadable rates. "interval" is in seconds: 0.0015 is 1.5 ms and
    // rounds to 2, zero, negative and unreadable values give 1, and 1e10 stops at the largest int.
    const Case cases[] = {
        {"fps", "40", 25},           {"fps", "60", 17},      {"fps", "1000", 1},     {"fps", "5000", 1},
        {"fps", "0.0005", 1000000},  {"fps", "0", 1000000},  {"fps", "-3", 1000000}, {"fps", "fast", 1000000},
        {"interval", "0.3", 300},    {"interval", "0", 1},   {"interval", "-2", 1},  {"interval", "0.0015", 2},
        {"interval", "soon", 1},     {"interval", "1e10", 2147483647},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.value);
        CUpdateTimer* t = makeWith<CUpdateTimer>(ui, "t", names::TagUpdateTimer, {{c.attr, c.value}});
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getInterval(), c.interval);
        CUpdateTimerGroup* group = shared->findUpdateTimerGroup(c.interval);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->getTimers().count, 1);
        EXPECT_EQ(str(group->getFullName()), "ui.window-shared-data.group-timer");
        // The group must go with its only timer, or the next case with the same interval would
        // find two timers in it.
        t->release();
        EXPECT_EQ(shared->findUpdateTimerGroup(c.interval), nullptr);
    }
}

TEST_F(CUpdateTimerTest, EmptyValuesLeaveTheIntervalAsItIs) {
    // As the class template declares them: in no group until one is set.
    CUpdateTimer* t = makeWith<CUpdateTimer>(ui, "t", names::TagUpdateTimer, {});
    // -1 marks a timer without an interval; it has no group, so the shared data has no child yet.
    EXPECT_EQ(t->getInterval(), -1);
    EXPECT_EQ(shared->getChilds().count, 0);
    ASSERT_EQ(t->setAttribute(names::AttrInterval, "0.3", true), 0);
    for (char const* attr : {names::AttrFPS, names::AttrInterval}) {
        ASSERT_EQ(t->setAttribute(attr, "", true), 0);
        EXPECT_EQ(t->getInterval(), 300) << attr;
        // An empty substitution is the same.
        ASSERT_EQ(t->setAttribute(attr, "{/ui no-such-attribute}", true), 0);
        EXPECT_EQ(t->getInterval(), 300) << attr;
    }
}

TEST_F(CUpdateTimerTest, TimersOfOneIntervalTickInAscendingOrderNewestFirstAmongEquals) {
    timer(ui, "a", {{"order-asc", "0"}, {"fps", "40"}});
    timer(ui, "b", {{"order-asc", "1000"}, {"fps", "40"}});
    timer(ui, "c", {{"order-asc", "0"}, {"fps", "40"}});
    timer(ui, "slow", {{"interval", "0.1"}});
    // One group for the three timers of 25 ms and one for the timer of 100 ms.
    EXPECT_EQ(shared->getChilds().count, 2);

    step(24);
    EXPECT_TRUE(TickLog.empty());
    step(1);
    EXPECT_EQ(TickLog, (std::vector<std::string>{"ui.c-probe", "ui.a-probe", "ui.b-probe"}));
    TickLog.clear();
    // The time now stands at 100 ms. The 25 ms group ticks once, not three times: passes missed
    // within one step are not made up for.
    step(75);
    EXPECT_EQ(TickLog, (std::vector<std::string>{"ui.c-probe", "ui.a-probe", "ui.b-probe", "ui.slow-probe"}));
}

TEST_F(CUpdateTimerTest, SettingTheSameIntervalAgainKeepsTheTimersPlace) {
    CUpdateTimer* a = timer(ui, "a", {{"fps", "40"}});
    timer(ui, "b", {{"fps", "40"}});
    // 0.025 seconds and 40 frames are both the 25 ms the timer already has. Had it left the group
    // and joined again, it would be the newest and tick before b.
    ASSERT_EQ(a->setAttribute(names::AttrInterval, "0.025", true), 0);
    ASSERT_EQ(a->setAttribute(names::AttrFPS, "40", true), 0);
    step(25);
    EXPECT_EQ(TickLog, (std::vector<std::string>{"ui.b-probe", "ui.a-probe"}));
}

TEST_F(CUpdateTimerTest, ChangingTheFrameRateMovesTheTimerAndReleasesTheEmptyGroup) {
    CUpdateTimer* t = timer(ui, "t", {{"fps", "40"}});
    // Only good until the rate changes: the group is released with its last timer, so the pointer
    // is not used after that.
    CUpdateTimerGroup* old = shared->findUpdateTimerGroup(25);
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(t->setAttribute(names::AttrFPS, "60", true), 0);
    EXPECT_EQ(t->getInterval(), 17);
    EXPECT_EQ(shared->findUpdateTimerGroup(25), nullptr);
    ASSERT_NE(shared->findUpdateTimerGroup(17), nullptr);
    EXPECT_EQ(shared->getChilds().count, 1);

    step(17);
    EXPECT_EQ(TickLog, std::vector<std::string>{"ui.t-probe"});
    // The next timer of 25 ms makes a group of its own again.
    timer(ui, "u", {{"fps", "40"}});
    EXPECT_NE(shared->findUpdateTimerGroup(25), nullptr);
    EXPECT_EQ(shared->getChilds().count, 2);
}

TEST_F(CUpdateTimerTest, ATimerRemovedDuringAPassIsNotTickedInIt) {
    // The last list is for the probe: its tick takes the second timer out of the group and
    // releases the third, both still due in the same pass. The fourth must be reached all the
    // same.
    timer(ui, "first", {{"order-asc", "0"}, {"fps", "40"}}, {{"remove-timer", "ui.second"}, {"release", "ui.third"}});
    timer(ui, "second", {{"order-asc", "1"}, {"fps", "40"}});
    timer(ui, "third", {{"order-asc", "2"}, {"fps", "40"}});
    timer(ui, "fourth", {{"order-asc", "3"}, {"fps", "40"}});
    step(25);
    EXPECT_EQ(TickLog, (std::vector<std::string>{"ui.first-probe", "ui.fourth-probe"}));
}

TEST_F(CUpdateTimerTest, ATimerAddedDuringAPassTicksFromTheNextOne) {
    timer(ui, "a", {{"order-asc", "0"}, {"fps", "40"}}, {{"set-fps", "ui.late"}});
    // Has no interval yet and so no group; the tick of a brings it in. With order 9 it sorts
    // behind a, where a pass over the live list would still come across it.
    timer(ui, "late", {{"order-asc", "9"}});
    step(25);
    EXPECT_EQ(TickLog, std::vector<std::string>{"ui.a-probe"});
    step(25);
    EXPECT_EQ(TickLog, (std::vector<std::string>{"ui.a-probe", "ui.a-probe", "ui.late-probe"}));
}

TEST_F(CUpdateTimerTest, ATickErrorEndsThePassAndTheNextPassStartsOver) {
    timer(ui, "a", {{"order-asc", "0"}, {"fps", "40"}}, {{"fail", "true"}});
    timer(ui, "b", {{"order-asc", "1"}, {"fps", "40"}});
    ScopedCaptureConsole capture;
    step(25);
    // The error of a keeps b from ticking.
    EXPECT_EQ(TickLog, std::vector<std::string>{"ui.a-probe"});
    auto lines = capture.console.texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Tick failed.");
    step(25);
    // The second pass begins with a again and does not go on at b, where the first one broke off.
    EXPECT_EQ(TickLog, (std::vector<std::string>{"ui.a-probe", "ui.a-probe"}));
}

// The handler releases the ticking timer, the last of its group, so the group
// goes inside the tick; with and without an error afterwards.
TEST_F(CUpdateTimerTest, ATickMayReleaseItsTimerAndTheGroup) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing" : "plain");
        TickLog.clear();
        CObject* box = make(ui, "box");
        // The box holds the timer and its probe, so the handler also releases the object it is
        // running in.
        timer(box, "t", {{"fps", "40"}}, {{"release", "ui.box"}, {"fail", fail ? "true" : "false"}});
        ScopedCaptureConsole capture;
        step(25);
        EXPECT_EQ(TickLog, std::vector<std::string>{"ui.box.t-probe"});
        EXPECT_EQ(root->findObjectInternal("ui.box"), nullptr);
        EXPECT_EQ(shared->findUpdateTimerGroup(25), nullptr);
        EXPECT_EQ(shared->getChilds().count, 0);
    }
}

// Timers below the shared data (as the window opener's) leave their groups while
// the tree takes the shared data down, whichever goes first, the groups or the
// timers' parent.
class CUpdateTimerReleaseTest : public WindowTreeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CUpdateTimerReleaseTest, ReleasingTheSharedDataWithTimersBelowIt) {
    const bool groupFirst = GetParam();
    // Makes the 25 ms group before the opener exists, so the group is the earlier child of the
    // shared data. Without it the opener comes first and its timers make both groups afterwards.
    if (groupFirst) timer(ui, "outside", {{"fps", "40"}});
    CObject* opener = make(shared, "opener");
    timer(opener, "t", {{"fps", "40"}});
    timer(opener, "u", {{"fps", "10"}});
    // The opener and the groups of 25 and 100 ms. The outside timer shares the first group with t,
    // so the count is the same in both runs.
    EXPECT_EQ(shared->getChilds().count, 3);
    ui->release();
    EXPECT_EQ(root->findObjectInternal("ui"), nullptr);
    // Long enough for both intervals, so a timer or group left behind would show in TickLog.
    step(100);
    EXPECT_TRUE(TickLog.empty());
}

INSTANTIATE_TEST_SUITE_P(GroupMadeFirst, CUpdateTimerReleaseTest, ::testing::Bool());

} // namespace
} // namespace zek::test::update_timer_test

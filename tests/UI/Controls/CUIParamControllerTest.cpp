// The gesture controller on simple-attribute parameters and on the gains and
// grouping parameters through bridges; the throttle timer is ticked by hand.
#include "CUIParamController.h"

#include <gtest/gtest.h>

#include "GestureTestSupport.h"

namespace zek::test::ui_param_controller_test {
namespace {

class UIParamControllerTest : public GestureTest {};

// The pointer goes 50 pixels right at 0.01 per pixel, a shift of 0.5 from the start value 0.2.
// Without limits that gives 0.7, and inverted 0.2 - 0.5 = -0.3. With limits on, the same two
// movements stop at the maximum 0.6 and at 0.0.
TEST_F(UIParamControllerTest, HorizontalShiftDragFollowsThePointerWithinTheLimits) {
    struct Case {
        char const* limits;
        char const* max;
        double expected, inverted;
    };
    for (Case c : {Case{"false", "1", 0.7, -0.3}, Case{"true", "0.6", 0.6, 0.0}}) {
        SCOPED_TRACE(c.limits);
        const std::string param = simple(c.limits, 0.2, c.max);
        auto* ctl = controller(param, {{names::AttrIsVertical, "false"}, {names::AttrIsParamMinMaxEnabled, c.limits}});
        pointerAt(100, 50);
        ctl->startDrag(CUIParamController::ModeShift, 0, 1, nullptr);
        // The precision is the value change per pixel of pointer movement. It is set after the
        // start and before the first move, which already uses it.
        ctl->setDragPrecision(0.01);
        pointerAt(150, 50);
        ctl->move(false, false, false);
        EXPECT_NEAR(automation(param), c.expected, 1e-12);
        // Inverted, the same movement goes the other way from the start.
        ctl->move(false, true, false);
        // The pointer has not moved since the last call, so the result counts from the value at
        // the start of the drag. Adding to the value just written would give 0.7 - 0.5 = 0.2 in
        // the first case.
        EXPECT_NEAR(automation(param), c.inverted, 1e-12);
        ctl->finish();
        EXPECT_FALSE(ctl->getIsDragging());
    }
}

// The factor is 1 plus the upward movement times the precision, and each value keeps its distance
// from the axis 0.5 times that factor. 50 pixels up give 1.5, so 0.2 becomes 0.5 - 0.3 x 1.5 =
// 0.05 and 0.8 becomes 0.95. 100 pixels down give 0, and both values meet on the axis.
TEST_F(UIParamControllerTest, ScaleDragScalesAboutTheAxisAndShowsTheFactor) {
    gains = bridged("gains", bridgeName.c_str());
    setGains({0.2, 0.8});
    auto* frame = makeWith<CView>(rootView, "scale-frame", names::TagView, {{"is-hidden", "true"}});
    auto* readout = makeWith<CView>(frame, "readout", names::TagView, {{"title", ""}});
    // Only the readout is named here, yet it is its parent frame that the gesture shows at the
    // start and hides at the finish.
    auto* ctl = controller(gains, {{names::AttrIsVertical, "true"},
                                   {names::AttrScaleReadout, readout->getFullName().getCStr()}});
    struct Case {
        double dy; // pointer movement; up is negative
        double low, high;
        char const* shown;
    };
    for (Case c : {Case{-50, 0.05, 0.95, "150%"}, Case{100, 0.5, 0.5, "0%"}}) {
        SCOPED_TRACE(c.shown);
        // The case before has left its scaled values behind, and every factor is worked out from
        // 0.2 and 0.8.
        setGains({0.2, 0.8});
        pointerAt(10, 200);
        ASSERT_EQ("", event(ctl, names::EventStartScale, {{"element", "0"}, {"element-count", "2"}}));
        // The start already writes the factor, 100%, before the pointer has moved; until then the
        // title is empty.
        EXPECT_EQ(readout->getStringAttribute(names::AttrTitle), CString("100%"));
        EXPECT_FALSE(frame->getBoolAttribute(names::AttrIsHidden));
        ctl->setDragPrecision(0.01);
        pointerAt(10, 200 + c.dy);
        ASSERT_EQ("", event(ctl, names::EventAdvanceScale, {}));
        EXPECT_NEAR(automation(gains, 0), c.low, 1e-9);
        EXPECT_NEAR(automation(gains, 1), c.high, 1e-9);
        EXPECT_EQ(readout->getStringAttribute(names::AttrTitle), CString(c.shown));
        ASSERT_EQ("", event(ctl, names::EventFinishScale, {}));
        EXPECT_TRUE(frame->getBoolAttribute(names::AttrIsHidden));
    }
}

// A scale of -1 mirrors the two values about their middle, 0.4, so 0.2 and 0.6 change places.
// Mirrored about zero, as the axis attribute alone would suggest, they would become -0.2 and -0.6.
TEST_F(UIParamControllerTest, InvertingTurnsAboutTheMiddleEvenWithTheAxisAtZero) {
    gains = bridged("gains", bridgeName.c_str());
    // The other elements stay at 0.5, inside the two.
    setGains({0.2, 0.6});
    auto* ctl = controller(gains, {{names::AttrIsAxisZero, "true"}});
    const int steps = undoSteps();
    ASSERT_EQ("", event(ctl, names::AttrScale, {{names::AttrScale, "-1.0"}, {"element", "0"}, {"element-count", "2"}}));
    tick();
    EXPECT_NEAR(automation(gains, 0), 0.6, 1e-9);
    EXPECT_NEAR(automation(gains, 1), 0.2, 1e-9);
    // Element 2 lies outside the count of 2 that starts at element 0, so it must keep its value.
    EXPECT_NEAR(automation(gains, 2), 0.5, 1e-9);
    EXPECT_EQ(undoSteps(), steps + 1);
}

TEST_F(UIParamControllerTest, WheelStepsClampAndMoveDiscreteValuesByOneWholeValue) {
    const std::string plain = simple("plain", 0.9);
    auto* continuous = controller(plain);
    continuous->shift(0.3, 0, 1, false); // 0.9 + 0.3 x 0.2 = 0.96
    EXPECT_NEAR(automation(plain), 0.96, 1e-12);
    // A full step adds 0.2 to 0.96, which would be 1.16, and is held at the maximum.
    continuous->shift(1.0, 0, 1, false);
    EXPECT_EQ(automation(plain), 1.0);
    continuous->shift(-1.0, 0, 1, true); // Shift: finer
    // The finer step is the normal 0.2 times a global setting. Reading the factor from the
    // settings keeps the expectation right when the configured value changes.
    auto* settings = dynamic_cast<CGlobalSettings*>(root->findObject(CString(names::PathGlobalSettings)));
    EXPECT_NEAR(automation(plain), 1.0 - 0.2 * settings->getShiftKeyPrecision(), 1e-4); // stored as text

    // Grouping: whole values 0..7; element 2 starts at 1.
    const std::string grouping = bridged("grouping", "^^grouping-bridge");
    auto* discrete = controller(grouping);
    auto real = [&] { return double(uiParam(grouping)->getRealValue(2, -1)); };
    ASSERT_EQ(real(), 1.0);
    struct Case {
        double delta;
        double expected;
    };
    // Any delta up to 0.01, also 0, steps down.
    for (Case c : {Case{1.0, 2.0}, Case{0.02, 3.0}, Case{0.0, 2.0}, Case{-1.0, 1.0}, Case{-0.005, 0.0}}) {
        // The rows build on one another, so their order matters: the value goes from 1 to 2, 3, 2,
        // 1 and 0. The size of the delta does not count, since 0.02 moves as far as 1.0.
        SCOPED_TRACE(c.delta);
        discrete->shift(c.delta, 2, 1, false);
        tick();
        EXPECT_NEAR(real(), c.expected, 1e-9);
    }
}

TEST_F(UIParamControllerTest, DragIsOneUndoStepAndWheelStepsOnOneElementMerge) {
    gains = bridged("gains", bridgeName.c_str());
    setGains({0.5, 0.5});
    auto* ctl = controller(gains, {{names::AttrIsVertical, "true"}});
    const int steps = undoSteps();
    // The drag runs from y 50 up to y 30 in three moves. The 20 pixels at 0.01 each add 0.2 to the
    // start value 0.5.
    pointerAt(10, 50);
    ctl->startDrag(CUIParamController::ModeShift, 1, 1, nullptr);
    ctl->setDragPrecision(0.01);
    for (double y : {45.0, 40.0, 30.0}) {
        pointerAt(10, y);
        ctl->move(false, false, false);
        // A wheel step during a drag that has written is ignored.
        ctl->shift(1.0, 1, 1, false);
    }
    ctl->finish();
    tick();
    EXPECT_NEAR(automation(gains, 1), 0.7, 1e-9);
    EXPECT_EQ(automation(gains, 0), 0.5);
    // Three moves make a single undo step. An accepted wheel step would have shown in the value
    // above as well.
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(lastUndoName(), visual() + " change (1)");

    // Each wheel step takes 0.1 x 0.2 = 0.02 off, so 0.7 ends at 0.64. The tick after every step
    // does not split them: together they add one undo step to that of the drag.
    for (int i = 0; i < 3; ++i) {
        ctl->shift(-0.1, 1, 1, false);
        tick();
    }
    EXPECT_NEAR(automation(gains, 1), 0.7 - 3 * 0.02, 1e-9);
    EXPECT_EQ(undoSteps(), steps + 2);
}

TEST_F(UIParamControllerTest, ThrottledDragWritesAtTheTickAndFlushesAtTheEnd) {
    const std::string param = simple("throttled", 0.5);
    auto* ctl = controller(param, {{names::AttrIsVertical, "true"},
                                   {names::AttrTimerTag, names::TagUpdateTimer},
                                   {names::AttrUpdateFPS, "30"}});
    ASSERT_TRUE(ctl->getIsThrottled());
    auto* timer = dynamic_cast<CUpdateTimer*>(ctl->findObject(CString(".update-timer")));
    ASSERT_NE(timer, nullptr);
    // 30 updates a second are 1000 / 30 = 33.3 milliseconds apart, cut to a whole 33.
    EXPECT_EQ(timer->getInterval(), 33);
    pointerAt(0, 100);
    ctl->startDrag(CUIParamController::ModeShift, -1, -1, nullptr);
    ctl->setDragPrecision(0.01);
    pointerAt(0, 90);
    ctl->move(false, false, false);
    // With the throttle on, a move leaves the parameter alone until the timer ticks. The 10 pixels
    // then arrive as 0.1.
    EXPECT_EQ(automation(param), 0.5);
    ASSERT_EQ("", errorLines(timer->tick()));
    EXPECT_NEAR(automation(param), 0.6, 1e-12);
    pointerAt(0, 80);
    ctl->move(false, false, false);
    EXPECT_NEAR(automation(param), 0.6, 1e-12);
    // No tick follows the second move, so the finish itself has to write the pending value, or the
    // last part of the drag would be lost. From the start it is 20 pixels, hence 0.5 + 0.2.
    ctl->finish();
    EXPECT_NEAR(automation(param), 0.7, 1e-12);
    // Rate 0 removes the throttle: the next drag writes at once.
    ASSERT_EQ("", errorLines(ctl->setAttribute(CString(names::AttrUpdateFPS), CString("0"), true)));
    EXPECT_FALSE(ctl->getIsThrottled());
    EXPECT_EQ(ctl->findObject(CString(".update-timer")), nullptr);
    // The pointer still rests at y 80, so this drag starts there from 0.7, and 10 pixels up make
    // 0.8 with no tick and before the finish.
    ctl->startDrag(CUIParamController::ModeShift, -1, -1, nullptr);
    ctl->setDragPrecision(0.01);
    pointerAt(0, 70);
    ctl->move(false, false, false);
    EXPECT_NEAR(automation(param), 0.8, 1e-12);
    ctl->finish();
}

TEST_F(UIParamControllerTest, GesturesWithoutADragOrAParameterDoNothing) {
    const std::string param = simple("idle", 0.4);
    auto* ctl = controller(param);
    // Move and finish are called with no start before them and must leave the value as it is.
    pointerAt(0, 0);
    ctl->move(false, false, false);
    ctl->finish();
    EXPECT_EQ(automation(param), 0.4);
    auto* orphan = controller("ui.no-such-param");
    // With no parameter behind the path the start is refused, and the wheel step and the finish
    // that follow must cope with that too.
    orphan->startDrag(CUIParamController::ModeShift, -1, -1, nullptr);
    EXPECT_FALSE(orphan->getIsDragging());
    orphan->shift(1.0, 0, 1, false);
    orphan->finish();
    EXPECT_EQ(orphan->getUIElementCount(), 0);
}

} // namespace
} // namespace zek::test::ui_param_controller_test

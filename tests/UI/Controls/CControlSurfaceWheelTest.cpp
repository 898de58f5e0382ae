/*
 * Drives mouse-wheel and extra-button events through a surface's runEvent and reads the resulting
 * parameter values back. A wheel event carries no position here, so it acts on the slider that an
 * earlier mouse move made the hovered one; a test therefore moves over a knob before it turns the
 * wheel. The last test builds its own small surface with a filter type list and sets the hovered
 * point directly instead.
 */
#include "CControlSurfaceEvents.h"

#include <gtest/gtest.h>

#include "CGlobalSettings.h"
#include "CValueList.h"
#include "ControlSurfaceTestSupport.h"

namespace zek::test::control_surface_wheel_test {
namespace {

// The wheel over the sliders of "bars" with a wheel factor of 0.2 (precision 0)
// and a Shift factor of 1 / (1.5 * 6.666666666666667^0.5) (precision 0.5).
class ControlSurfaceWheelTest : public SliderGestureTest {
protected:
    void SetUp() override {
        SliderGestureTest::SetUp();
        // SetUp runs before each test, so this mark keeps the creators from being registered again
        // while it is set. The tables are static too, so they outlive this call.
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            static const CreatorRow rows[] = {
                {names::TagGlobalSettings, &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        makeWith(ui, "global-settings", names::TagGlobalSettings,
                 {{"mouse-wheel-precision", "0"}, {"shift-key-precision", "0.5"}});
    }
    // Returns the event's error lines, empty on success. The tick comes before the return so that
    // callers read values after the change has been processed.
    std::string wheel(double delta, bool shift = false) {
        CAttributeMap args;
        args[CString(names::ArgDelta)] = delta;
        args[CString(names::ArgIsShift)] = shift ? 1 : 0;
        const std::string errors = errorLines(bars->runEvent(CString(names::EventMouseWheel), args));
        tick();
        return errors;
    }
    static constexpr double WheelFactor = 0.2;
};

// Each step is sent at once; the steps in a row combine into one undo entry.
TEST_F(ControlSurfaceWheelTest, StepsMoveTheHoveredSliderAsOneCombinedUndoStep) {
    // About 0.258, so a Shift step of -1 moves the slider by about -0.052 instead of -0.2.
    const double fine = 1.0 / (1.5 * std::sqrt(6.666666666666667));
    struct Case {
        int band;
        double delta;
        bool shift;
        double change;
    } const cases[] = {
        {3, 1.0, false, WheelFactor},
        {3, -1.0, true, -WheelFactor * fine},
        {4, 0.5, false, 0.5 * WheelFactor},
    };
    const int steps = undoSteps();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.delta);
        // The previous case moved a knob, so the layout is refreshed before knob() supplies the
        // position to hover.
        relayout();
        ASSERT_EQ("", send(names::EventMouseMove, knob(c.band), {}, false));
        ASSERT_EQ(bars->hoveredSlider, CCSPointIndex(SliderLayer, c.band));
        const double before = value("sliders", c.band), neighbour = value("sliders", c.band + 1);
        const double underlay = value("underlays", c.band);
        ASSERT_EQ("", wheel(c.delta, c.shift));
        EXPECT_NEAR(value("sliders", c.band) - before, c.change, 1e-9);
        EXPECT_EQ(value("sliders", c.band + 1), neighbour);
        EXPECT_EQ(value("underlays", c.band), underlay);
    }
    // Three wheel events on two different bands add a single undo step in total.
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(lastUndoName(), visual() + " change (1)");
}

TEST_F(ControlSurfaceWheelTest, TheSliderStopsAtItsEndsAndIgnoresTheWheelDuringADrag) {
    ASSERT_EQ("", send(names::EventMouseMove, knob(5), {}, false));
    // 100 steps of 0.2 would add 20, far outside the range 0 to 1, so the value must stop exactly
    // at the end.
    ASSERT_EQ("", wheel(100.0));
    EXPECT_EQ(value("sliders", 5), 1.0);
    ASSERT_EQ("", wheel(-100.0));
    EXPECT_EQ(value("sliders", 5), 0.0);

    relayout();
    ASSERT_EQ("", send(names::EventMousePress, knob(5)));
    // The slider rests at 0, so a wheel step that was not ignored would show up as 0.2.
    ASSERT_EQ("", wheel(1.0));
    EXPECT_EQ(value("sliders", 5), 0.0);
    ASSERT_EQ("", release(5, 0.0));
}

// The extra buttons step a point's filter type through the four types of its
// list, wrapping at both ends.
TEST_F(ControlSurfaceWheelTest, ExtraButtonsStepTheFilterTypeRoundTheList) {
    auto* modes = makeWith<CValueList>(ui, "modes", "test:value-list", {});
    CStringList titles;
    for (char const* t : {"Off", "Bell", "Low shelf", "High shelf"})
        titles.add(CString(t));
    ASSERT_EQ("", errorLines(modes->setValues(titles)));
    CObject* view = root->findObject(CString("ui.root"));
    auto* typed = makeWith<CTestControlSurface>(view, "x-typed", TagTestControlSurface, {{"width", "100"}, {"height", "20"}});
    CObject* layer = makeWith(typed, "bands", names::TagControlSurfaceLayer,
                              {{"point-count", "1"}, {"is-editable", "true"}, {"filter-mode-value-list", "ui.modes"}});
    auto* mode = makeWith<CUIParam>(layer, names::NameUIParamFilterMode, "ui:ui-param",
                                    {{"is-simple-attr", "true"}, {"shared-attribute-value", "0"}});
    typed->hoveredPoint = CCSPointIndex(0, 0);
    // Button 1 steps forward, button 2 back, and button 3 changes nothing. From type 0 the
    // sequence gives 3 (wrapped back), 0 (wrapped forward), 1, 1 and 2.
    struct Step {
        int button;
        double type;
    } const steps[] = {{2, 3}, {1, 0}, {1, 1}, {3, 1}, {1, 2}};
    for (Step const& s : steps) {
        CAttributeMap args;
        args[CString(names::ArgXButton)] = s.button;
        ASSERT_EQ("", errorLines(typed->runEvent(CString(names::EventMouseXButtonRelease), args)));
        EXPECT_EQ(double(mode->getRealValue(0, -1)), s.type) << s.button;
    }
}

} // namespace
} // namespace zek::test::control_surface_wheel_test

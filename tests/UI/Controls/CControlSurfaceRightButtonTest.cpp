#include "CControlSurfaceEvents.h"

#include <gtest/gtest.h>

#include "ControlSurfaceTestSupport.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek::test::control_surface_right_button_test {
namespace {

using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;
using CCSPointStruct = CControlSurfaceStructs::CCSPointStruct;

// Right-button strokes across the 16 sliders of "bars" (300 x 200 pixels),
// scripted as the window sends them: only the right button is held.
class ControlSurfaceRightButtonTest : public SliderSurfaceTest {
protected:
    std::string sendR(char const* event, CPoint at, bool ctrl = false) {
        CAttributeMap args;
        args[CString(names::ArgIsCtrl)] = ctrl ? 1 : 0;
        args[CString(names::ArgIsButtonL)] = 0;
        args[CString(names::ArgIsButtonR)] = 1;
        args[CString(names::ArgButton)] = 82;
        return sendMouse(bars, event, at, args);
    }
    // Presses at from, moves to each of the points with a timer tick after each,
    // and releases at the last one.
    void stroke(CPoint from, std::initializer_list<CPoint> to, bool ctrl = false) {
        ASSERT_EQ("", sendR(names::EventMousePressR, from, ctrl));
        CPoint last = from;
        for (CPoint const& p : to) {
            ASSERT_EQ("", sendR(names::EventMouseMove, p, ctrl));
            ASSERT_EQ("", errorLines(bars->runEvent(CString(names::EventUpdateTimer))));
            last = p;
        }
        ASSERT_EQ("", sendR(names::EventMouseReleaseR, last, ctrl));
        tick();
    }
    // The slider value of a pointer height.
    double valueAt(double y) {
        CRectangle const& a = bars->getActualArea();
        return 1.0 - (y - a.y) / a.height;
    }
    double plotY(double share) {
        CRectangle const& a = bars->getActualArea();
        return a.y + share * a.height;
    }
    // Halfway between two neighbouring sliders: neither captures the pointer there.
    double between(int band) { return 0.5 * (knob(band).x + knob(band + 1).x); }
};

// One sample from between sliders 4 and 5 to between 6 and 7 crosses 5 and 6:
// each takes the stroke's height where the straight segment passes it; with Ctrl
// both return to their defaults. Their neighbours stay.
TEST_F(ControlSurfaceRightButtonTest, StrokeSetsTheCrossedSlidersAndWithCtrlResetsThem) {
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl);
        hostSets(0, 5, 9.0);
        hostSets(0, 6, -9.0);
        relayout();
        const double outside4 = value("sliders", 4), outside7 = value("sliders", 7);
        const int steps = undoSteps();
        const CPoint from(between(4), plotY(0.2)), to(between(6), plotY(0.9));
        auto heightAt = [&](int band) {
            const double t = (knob(band).x - from.x) / (to.x - from.x);
            return from.y + t * (to.y - from.y);
        };
        const double expect5 = valueAt(heightAt(5)), expect6 = valueAt(heightAt(6));
        stroke(from, {to}, ctrl);
        if (ctrl) {
            EXPECT_NEAR(value("sliders", 5), gainParam("sliders")->getDefAutomationValue(5, 0), 1e-9);
            EXPECT_NEAR(value("sliders", 6), gainParam("sliders")->getDefAutomationValue(6, 0), 1e-9);
        } else {
            EXPECT_NEAR(value("sliders", 5), expect5, 1e-9);
            EXPECT_NEAR(value("sliders", 6), expect6, 1e-9);
            EXPECT_GT(value("sliders", 5), value("sliders", 6));
        }
        EXPECT_EQ(value("sliders", 4), outside4);
        EXPECT_EQ(value("sliders", 7), outside7);
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(bars->getSelection()->getSelectedPointCount(false), 0);
    }
}

// A slider captures the pointer up to half the gap to each neighbour; exactly
// halfway neither does.
TEST_F(ControlSurfaceRightButtonTest, ASliderCapturesThePointerUpToHalfwayToItsNeighbour) {
    struct Case {
        double offset;  // from halfway between sliders 5 and 6
        bool sets5, sets6;
    } const cases[] = {{-0.1, true, false}, {0.1, false, true}, {0.0, false, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.offset);
        hostSets(0, 5, 0.0);
        hostSets(0, 6, 0.0);
        relayout();
        const double before = value("sliders", 5);
        const double y = plotY(0.1);
        stroke(CPoint(between(5) + c.offset, y), {});
        EXPECT_NEAR(value("sliders", 5), c.sets5 ? valueAt(y) : before, 1e-9);
        EXPECT_NEAR(value("sliders", 6), c.sets6 ? valueAt(y) : before, 1e-9);
    }
}

// A stroke in steps wider than the sliders' spacing still reaches every slider,
// and the host hears the change on the update timer's ticks, before the release.
TEST_F(ControlSurfaceRightButtonTest, SteppedStrokeReachesEverySliderDuringTheStroke) {
    CRectangle const& a = bars->getActualArea();
    const double y = plotY(0.25);
    ASSERT_EQ("", sendR(names::EventMousePressR, CPoint(a.x, y)));
    for (double x = a.x + 40.0; x < a.x + a.width + 40.0; x += 40.0) {
        ASSERT_EQ("", sendR(names::EventMouseMove, CPoint(x, y)));
        ASSERT_EQ("", errorLines(bars->runEvent(CString(names::EventUpdateTimer))));
    }
    for (int band = 0; band < 16; ++band)
        EXPECT_NEAR(value("sliders", band), valueAt(y), 1e-9) << band;
    const int steps = undoSteps();
    ASSERT_EQ("", sendR(names::EventMouseReleaseR, CPoint(a.x + a.width, y)));
    tick();
    EXPECT_EQ(undoSteps(), steps + 1);
}

class ControlSurfaceTwoButtonTest : public ControlSurfaceTest {};

// Both buttons held change the selected point's bandwidth by horizontal
// movement: pulled past the end it stays at 1 and accumulates nothing, so the
// first movement back lowers it; the mode ends with the gesture.
TEST_F(ControlSurfaceTwoButtonTest, BandwidthChangeStaysInItsRangeAndTurnsBackAtOnce) {
    auto* surface = dynamic_cast<CSweepTestSurface*>(root->findObject(CString("ui.root.sweeper")));
    ASSERT_NE(surface, nullptr);
    CRectangle const& area = surface->getViewArea()->getTotalArea();
    ASSERT_EQ("", errorLines(surface->handleViewAreaUpdate(area, area)));
    CHIDInfo* hid = surface->getHIDInfo();
    ASSERT_NE(hid, nullptr);
    auto pointerAt = [&](double x) { hid->x = hid->prevX = x; };
    const double w = surface->getActualArea().width;
    const CCSPointIndex index(0, 1);
    surface->getSelection()->selectPoint(index, true);
    CCSPointStruct const& point = *surface->getPointStruct(index);
    ASSERT_EQ(point.bw, 1.0);
    struct Step {
        double x;
        double bw;
    } const steps[] = {
        {50.0, 1.0},  // the first move starts the mode
        {51.0, 1.0}, {70.0, 1.0}, {69.0, 1.0}, {68.0, 1.0 - 1.0 / w}, {60.0, 1.0 - 9.0 / w},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.x);
        pointerAt(s.x);
        ASSERT_EQ("", errorLines(surface->handleBandwidthMode(s.x, 0.0, false)));
        EXPECT_NEAR(point.bw, s.bw, 1e-12);
    }
    surface->stopBandwidthMode();
    pointerAt(80.0);
    ASSERT_EQ("", errorLines(surface->handleBandwidthMode(80.0, 0.0, false)));
    EXPECT_NEAR(point.bw, 1.0 - 9.0 / w, 1e-12) << "a new mode starts from where the last one ended";
}

} // namespace
} // namespace zek::test::control_surface_right_button_test

#include "CControlSurfaceEvents.h"

#include <gtest/gtest.h>

#include "CGraph.h"
#include "CParamGroupSelector.h"
#include "ControlSurfaceTestSupport.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek::test {
namespace {

struct Keys {
    bool ctrl = false;
    bool shift = false;
    bool doubleClick = false;
};

// Left-button gestures on the 16 sliders of "bars" (300 x 200 pixels, plot
// 280 x 190), scripted as the window sends them: the pointer state first, then
// the view's event.
class ControlSurfaceDragTest : public SliderSurfaceTest {
protected:

    std::string send(char const* event, CPoint at, Keys keys = {}, bool buttonL = true) {
        CAttributeMap args;
        args[CString(names::ArgIsCtrl)] = keys.ctrl ? 1 : 0;
        args[CString(names::ArgIsShift)] = keys.shift ? 1 : 0;
        args[CString(names::ArgIsDoubleClick)] = keys.doubleClick ? 1 : 0;
        args[CString(names::ArgIsButtonL)] = buttonL ? 1 : 0;
        args[CString(names::ArgButton)] = buttonL ? 76 : 0;
        return sendMouse(bars, event, at, args);
    }
    // Press on the band's knob, move up by dy pixels in steps with a timer tick
    // after each, and leave the button down.
    void pressAndMove(int band, double dy, Keys keys = {}) {
        const CPoint at = knob(band);
        ASSERT_EQ("", send(names::EventMousePress, at, keys));
        for (double step = 5.0; step <= dy; step += 5.0) {
            ASSERT_EQ("", send(names::EventMouseMove, CPoint(at.x, at.y - step), keys));
            ASSERT_EQ("", errorLines(bars->runEvent(CString(names::EventUpdateTimer))));
        }
    }
    std::string release(int band, double dy) {
        const CPoint at = knob(band);
        const std::string errors = send(names::EventMouseRelease, CPoint(at.x, at.y - dy), {}, false);
        // The instance reports undo steps and resets at the next tick.
        tick();
        return errors;
    }
};

TEST_F(ControlSurfaceDragTest, DragUpChangesTheBandAndMakesOneUndoStep) {
    const double before = value("sliders", 3), neighbour = value("sliders", 4);
    const double underlay = value("underlays", 3);
    const int steps = undoSteps();
    pressAndMove(3, 20.0);
    // The timer ticks already sent the change: the host hears it during the drag.
    const double during = value("sliders", 3);
    EXPECT_NEAR(during - before, 20.0 / 190.0, 1e-9);
    EXPECT_EQ(undoSteps(), steps);
    ASSERT_EQ("", release(3, 20.0));
    EXPECT_NEAR(value("sliders", 3), during, 1e-12);
    EXPECT_EQ(value("sliders", 4), neighbour);
    EXPECT_EQ(value("underlays", 3), underlay);
    EXPECT_EQ(undoSteps(), steps + 1);
    // One kind of parameter changed: the step is named after it and the group.
    EXPECT_EQ(lastUndoName(), visual() + " change (1)");
    EXPECT_EQ(bars->getSelection()->getSelectedPointCount(false), 0);
}

TEST_F(ControlSurfaceDragTest, CancelRestoresTheValueWithoutUndoStep) {
    const double before = value("sliders", 3);
    const int steps = undoSteps();
    pressAndMove(3, 20.0);
    ASSERT_NE(value("sliders", 3), before);
    ASSERT_EQ("", errorLines(bars->runEvent(CString(names::EventMouseCancel))));
    tick();
    EXPECT_NEAR(value("sliders", 3), before, 1e-12);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(bars->getSelection()->getSelectedPointCount(false), 0);
    // The next gesture starts from the restored value.
    relayout();
    pressAndMove(3, 10.0);
    ASSERT_EQ("", release(3, 10.0));
    EXPECT_NEAR(value("sliders", 3) - before, 10.0 / 190.0, 1e-9);
    EXPECT_EQ(undoSteps(), steps + 1);
}

TEST_F(ControlSurfaceDragTest, CtrlDragMovesTheUnderlayToo) {
    const double slider = value("sliders", 3), underlay = value("underlays", 3);
    const double other = value("underlays", 2);
    pressAndMove(3, 20.0, {.ctrl = true});
    ASSERT_EQ("", release(3, 20.0));
    EXPECT_NEAR(value("sliders", 3) - slider, 20.0 / 190.0, 1e-9);
    EXPECT_NEAR(value("underlays", 3) - underlay, 20.0 / 190.0, 1e-9);
    EXPECT_EQ(value("underlays", 2), other);
}

TEST_F(ControlSurfaceDragTest, DoubleClickResetsTheSliderAndWithCtrlItsUnderlay) {
    struct Case {
        bool ctrl;
        bool underlayReset;
    } const cases[] = {{false, false}, {true, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.ctrl);
        hostSets(0, 3, 6.0);
        hostSets(1, 3, -6.0);
        relayout();
        const double underlay = value("underlays", 3);
        ASSERT_EQ("", send(names::EventMousePress, knob(3), {.ctrl = c.ctrl}));
        ASSERT_EQ("", release(3, 0.0));
        ASSERT_EQ("", send(names::EventMousePress, knob(3), {.ctrl = c.ctrl, .doubleClick = true}));
        ASSERT_EQ("", release(3, 0.0));
        EXPECT_NEAR(value("sliders", 3), gainParam("sliders")->getDefAutomationValue(3, 0), 1e-12);
        if (c.underlayReset)
            EXPECT_NEAR(value("underlays", 3), gainParam("underlays")->getDefAutomationValue(3, 0), 1e-12);
        else
            EXPECT_EQ(value("underlays", 3), underlay);
        EXPECT_EQ(bars->getSelection()->getSelectedPointCount(false), 0);
    }
}

TEST_F(ControlSurfaceDragTest, EveryOneOfSixtyFourBandsCanBeDragged) {
    setBands(64);
    ASSERT_EQ(bars->sliderCount, 64);
    for (int band = 0; band < 64; ++band) {
        SCOPED_TRACE(band);
        const double before = value("sliders", band);
        pressAndMove(band, 10.0);
        ASSERT_EQ("", release(band, 10.0));
        EXPECT_NEAR(value("sliders", band) - before, 10.0 / 190.0, 1e-9);
        relayout();
    }
}

// Switching a band off remembers its type and switching it on brings it back;
// dragging only ever switches bands on.
TEST_F(ControlSurfaceDragTest, FilterTypeTogglesOffAndBackOn) {
    auto* typed = dynamic_cast<CTestControlSurface*>(root->findObject(CString("ui.root.typed")));
    ASSERT_NE(typed, nullptr);
    auto typeOf = [&](char const* name) {
        return dynamic_cast<CUIParam*>(typed->findObject(CString((std::string(".bands.") + name).c_str())))
            ->getRealValue(0, -1)[0];
    };
    struct Step {
        bool onlyEnable;
        double type, previous;
    } const steps[] = {
        {true, 3, 0},   // on already: an enabling toggle changes nothing
        {false, 0, 3},  // off: the type is remembered
        {false, 3, 3},  // on again: the remembered type returns
    };
    for (Step const& s : steps) {
        bool yReset = true;
        ASSERT_EQ("", errorLines(typed->togglePointFilterType({0, 0}, s.onlyEnable, false, yReset)));
        EXPECT_FALSE(yReset);
        EXPECT_EQ(typeOf(names::NameUIParamFilterMode), s.type);
        EXPECT_EQ(typeOf(names::NameUIParamPrevFilterMode), s.previous);
    }
}

// The glued display measures the curve's steepness one pixel either side of a
// point: a surface narrower than a pixel leaves it off instead of dividing by its
// width.
TEST_F(ControlSurfaceDragTest, GluedDisplayNeedsAViewOfOnePixel) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        static const CreatorRow rows[] = {
            {"test:glue-graph", &CGraph::create, &CGraph::registerHandlers},
            {"test:glue-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
        };
        static CObjectHandlers tables[std::size(rows)];
        registerCreators(rows, tables);
    }
    CObject* view = root->findObject(CString("ui.root"));
    makeWith(ui, "glue-group", "test:glue-group-selector", {{"interface-client", "^editor0.interface-client"}});
    makeWith(view, "glue-graph", "test:glue-graph", {{"group-selector", "ui.glue-group"}});
    auto* narrow = makeWith<CTestControlSurface>(
        view, "narrow", TagTestControlSurface,
        {{"graph", "ui.root.glue-graph"}, {"is-glued-mode", "true"}, {"width", "0"}, {"height", "0"}});
    makeWith(narrow, "layer", names::TagControlSurfaceLayer, {{"point-count", "1"}, {"is-editable", "true"}});
    ASSERT_EQ(narrow->getLayerCount(), 1);
    ASSERT_LT(narrow->getDrawSizeX(), 1.0);
    EXPECT_EQ("", errorLines(narrow->updateGluedY()));
    EXPECT_FALSE(narrow->isGluedValid);

    // The laid-out sliders glue to the same graph.
    ASSERT_EQ("", errorLines(bars->setAttribute(CString("graph"), CString("ui.root.glue-graph"), true)));
    ASSERT_EQ("", errorLines(bars->setAttribute(CString(names::AttrIsGluedMode), CString("true"), true)));
    EXPECT_EQ("", errorLines(bars->updateGluedY()));
    EXPECT_TRUE(bars->isGluedValid);
}

} // namespace
} // namespace zek::test

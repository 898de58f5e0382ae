#include "CControlSurfaceEvents.h"

#include <gtest/gtest.h>

#include "CFilterResponse.h"
#include "CGraph.h"
#include "CValueConverter.h"
#include "CParamGroupSelector.h"
#include "CValueList.h"
#include "ControlNames.h"
#include "TextNames.h"
#include "CHIDInfo.h"
#include "ControlSurfaceTestSupport.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek::test::control_surface_drag_test {
namespace {

class ControlSurfaceDragTest : public SliderGestureTest {};

// Free points dragged on "picks" (400 x 100 pixels): its layer "spread" holds four points
// at x 0, 1/3, 2/3 and 1.
class ControlSurfacePointDragTest : public ControlSurfaceTest {
protected:
    static constexpr int Spread = 2;

    // Drags the point by dx pixels to the right and returns its x.
    double dragRight(CCSPointIndex const& index, double dx) {
        CControlSurfaceSelection* selection = picks->getSelection();
        selection->clearSelectedPoints(false);
        selection->selectPoint(index, false);
        CHIDInfo* hid = picks->getHIDInfo();
        EXPECT_NE(hid, nullptr);
        if (!hid) return NAN;
        hid->x = hid->prevX = 10.0;
        hid->y = hid->prevY = 50.0;
        EXPECT_EQ("", errorLines(picks->startDragSelectedPoints(10.0, 50.0, &index)));
        hid->x = hid->prevX = 10.0 + dx;
        EXPECT_EQ("", errorLines(picks->handlePointDrag(0.0, 0.0, false, false, false)));
        picks->stopDragSelectedPoints();
        return picks->getLayer(index.layer).getPoint(index.point).posX;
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

// Dragged past the top, the knob stops at the edge while the pointer goes on
// above the surface: at the release the pointer comes back onto the knob, and
// its slider is hovered from there.
TEST_F(ControlSurfaceDragTest, ReleaseReturnsThePointerToTheDraggedKnob) {
    const CPoint at = knob(3);
    ASSERT_EQ("", send(names::EventMousePress, at));
    for (double step = 50.0; step <= 400.0; step += 50.0)
        ASSERT_EQ("", send(names::EventMouseMove, CPoint(at.x, at.y - step)));
    ASSERT_EQ("", send(names::EventMouseRelease, CPoint(at.x, at.y - 400.0), {}, false));
    EXPECT_EQ(bars->hoveredSlider, CCSPointIndex(SliderLayer, 3));
    EXPECT_EQ(value("sliders", 3), 1.0);
}

// Released over another view, the drag gets "mouse-cancel": the gesture ends where the
// user left the band, as one undo step, and the next gesture starts from there.
TEST_F(ControlSurfaceDragTest, CancelKeepsTheDraggedValueAsOneUndoStep) {
    const double before = value("sliders", 3);
    const int steps = undoSteps();
    pressAndMove(3, 20.0);
    ASSERT_NE(value("sliders", 3), before);
    ASSERT_EQ("", errorLines(bars->runEvent(CString(names::EventMouseCancel))));
    tick();
    EXPECT_NEAR(value("sliders", 3) - before, 20.0 / 190.0, 1e-9);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(bars->getSelection()->getSelectedPointCount(false), 0);
    relayout();
    pressAndMove(3, 10.0);
    ASSERT_EQ("", release(3, 10.0));
    EXPECT_NEAR(value("sliders", 3) - before, 30.0 / 190.0, 1e-9);
    EXPECT_EQ(undoSteps(), steps + 2);
}

// In simple-xy mode a layer's first and last points keep their x, except on the sweep's
// layer, where every point moves across.
TEST_F(ControlSurfacePointDragTest, SimpleXYEndPointsMoveAcrossOnlyOnTheSweepsLayer) {
    picks->isSimpleXYParamMode = true;
    CRectangle const& area = picks->getViewArea()->getTotalArea();
    ASSERT_EQ("", errorLines(picks->handleViewAreaUpdate(area, area)));
    const double w = picks->getActualArea().width;
    ASSERT_GT(w, 100.0);
    struct Case {
        char const* sweepLayer;
        double moved; // of the first point, as a fraction of the plot
    } const cases[] = {{"single", 0.0}, {"spread", 40.0 / w}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.sweepLayer);
        ASSERT_EQ("", errorLines(picks->setAttribute(CString(names::AttrTempPointLayerName), CString(c.sweepLayer),
                                                     true)));
        ASSERT_EQ("", errorLines(picks->sweep.setControlSurface(picks)));
        picks->getLayer(Spread).getPoint(0).posX = 0.0;
        EXPECT_NEAR(dragRight(CCSPointIndex(Spread, 0), 40.0), c.moved, 1e-9);
    }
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

// The pop-up of filter types opens on a band of a surface with a value list
// naming the types, with the band's type chosen; sliders and bands without a list
// open none.
TEST_F(ControlSurfaceDragTest, FilterTypePopupOpensOnABandWithAList) {
    static RegistryMark registered;
    if (!registered) {
        registered = true;
        static const CreatorRow rows[] = {{"test:filter-modes", &CValueList::create, &CValueList::registerHandlers}};
        static CObjectHandlers tables[std::size(rows)];
        registerCreators(rows, tables);
    }
    auto* typed = dynamic_cast<CTestControlSurface*>(root->findObject(CString("ui.root.typed")));
    ASSERT_NE(typed, nullptr);
    makeWith(ui, "filter-modes", "test:filter-modes", {});
    ASSERT_EQ("", errorLines(typed->setAttribute(CString(names::AttrPopupListTag), CString("ui:modes-popup"), true)));
    typed->drawPoints.clear();
    auto& d = typed->drawPoints.add();
    d.x = 40;
    d.y = 5;
    d.index = CCSPointIndex(0, 0);
    d.rect = CRectangle(30, 0, 20, 10);

    struct Case {
        CTestControlSurface* surface;
        char const* list;
        bool opens;
    } const cases[] = {{bars, "ui.filter-modes", false}, {typed, "", false}, {typed, "ui.filter-modes", true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.surface->getName().getCStr() + std::string(" ") + c.list);
        c.surface->getLayer(0).filterModeValueList = CString(c.list);
        const CPoint at = c.surface == bars ? knob(3) : CPoint(40, 5);
        ASSERT_EQ("", errorLines(c.surface->showPopupForPointAt(at.x, at.y)));
        EXPECT_EQ(c.surface->popupToggles, c.opens ? 1 : 0);
        EXPECT_EQ(c.surface->isPopupOpening, c.opens);
    }
    CAttributeMap& args = typed->popupArgs;
    EXPECT_EQ(std::string(args[CString(names::AttrPopupTag)].getString().getCStr()), "ui:modes-popup");
    EXPECT_EQ(std::string(args[CString(names::ArgPopupTextSource)].getString().getCStr()), "ui.filter-modes");
    EXPECT_EQ(std::string(args[CString(names::ArgPopupInnerBorder)].getString().getCStr()), "LR6");
    EXPECT_DOUBLE_EQ(args[CString(names::ArgShiftX)].getDouble(), (40 + typed->getDrawOriginX()) / 2.0);
    EXPECT_EQ(args[CString(names::AttrSelectedItem)].getInt(), 3) << "no leading items, type 3";
    EXPECT_TRUE(typed->getSelection()->isSelected(CCSPointIndex(0, 0)));
}

// The glued display measures the curve's steepness one pixel either side of a
// point: a surface narrower than a pixel leaves it off instead of dividing by its
// width.
TEST_F(ControlSurfaceDragTest, GluedDisplayNeedsAViewOfOnePixel) {
    static RegistryMark registered;
    if (!registered) {
        registered = true;
        static const CreatorRow rows[] = {
            {"test:glue-graph", &CGraph::create, &CGraph::registerHandlers},
            {"test:glue-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
            {"test:glue-response", &CFilterResponse::create, &CFilterResponse::registerHandlers},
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

    // Over a graph of the sliders' own size whose band curves are drawn: band 0's
    // curve is flat, band 1's rises 2 pixels per pixel where its point stands
    // (sliders have no x of their own: the points are placed by hand).
    CRectangle const area = bars->getViewArea()->getTotalArea();
    const int columns = (int)area.width;
    makeWith(ui, "glue-freq", "ui:min-max", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
    makeWith(ui, "glue-gain", "ui:min-max", {{"min", "-12"}, {"max", "12"}});
    auto* response = makeWith<CFilterResponse>(ui, "glue-response", "test:glue-response",
                                               {{"filter-count", "2"}, {"combo-mode", "max"}, {"combo-mode-peak", "max"}});
    response->updateFilterCount();
    auto* curves = makeWith<CGraph>(view, "glue-curves", "test:glue-graph",
                                    {{"group-selector", "ui.glue-group"}, {"filter-response", "ui.glue-response"},
                                     {"min-max-freq", "ui.glue-freq"}, {"min-max-gain", "ui.glue-gain"},
                                     {"is-show-all-graphs", "true"}});
    ASSERT_EQ("", errorLines(curves->handleViewAreaUpdate(area, area)));
    response->updateVisibleArea(CValueConverter::convertAutomationToReal(0.0, 20, 20000, true, 0.0),
                                CValueConverter::convertAutomationToReal(1.0, 20, 20000, true, 0.0), columns);
    bars->getLayer(SliderLayer).points[0].normX = 0.25;
    bars->getLayer(SliderLayer).points[1].normX = 0.5;
    const double band1 = 0.5 * (columns - 1);
    for (int k = 0; k < 2; ++k) {
        CFilterResponse::CFilterPlot* plot = response->getPlotData(k);
        plot->needsUpdate = false;
        plot->decibels.replaceStorage(columns);
        // 2 pixels of height are 48 / height dB.
        for (int i = 0; i < columns; ++i)
            plot->decibels.data[i] = k == 0 ? 3.0 : std::clamp((i - band1) * 48.0 / area.height, -11.0, 11.0);
    }
    ASSERT_TRUE(curves->prepareDraw());
    ASSERT_EQ("", errorLines(bars->setAttribute(CString("graph"), CString("ui.root.glue-curves"), true)));
    ASSERT_EQ("", errorLines(bars->updateGluedY()));
    EXPECT_NEAR(bars->getLayer(SliderLayer).points[0].gluedScale, 1.0, 1e-9);
    EXPECT_NEAR(bars->getLayer(SliderLayer).points[1].gluedScale, 1.0 / std::pow(5.0, 0.25), 1e-3);
}

} // namespace
} // namespace zek::test::control_surface_drag_test

/*
 * Checks how a control surface moves and resizes the horizontal window of the scroller it sits in,
 * and how its zoom label comes and goes. The fixture puts a two-point surface in a scroller and
 * lays both out. Three tests set a window as ratio (share of the content shown) and offset (where
 * it starts), call the surface directly, and read both values back from the scroller. The last
 * test builds its own surface and label and drives them with mouse events.
 */
#include "CControlSurfaceEvents.h"

#include <gtest/gtest.h>

#include "CExpressionSystem.h"
#include "CViewArea.h"
#include "ControlSurfaceTestSupport.h"

namespace zek::test::control_surface_zoom_test {
namespace {

using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

// A surface of free points (not slider mode) whose x axis scrolls in the
// scrollable view "scroller" (minimum ratio 0.1).
class ControlSurfaceZoomTest : public ControlSurfaceTest {
protected:
    void SetUp() override {
        ControlSurfaceTest::SetUp();
        CObject* view = root->findObject(CString("ui.root"));
        scroller = makeWith<CView>(view, "scroller", names::TagView,
                                   {{"placement", "top"}, {"width", "200"}, {"height", "50"}, {"is-scrollable", "true"},
                                    {"min-ratio-x", "0.1"}});
        zoomer = makeWith<CTestControlSurface>(scroller, "zoomer", TagTestControlSurface,
                                        {{"placement", "top"}, {"width", "200"}, {"height", "50"},
                                         {"scroller-base-view-x", "ui.root.scroller"}, {"color-swatch", "ui.swatch"}});
        makeWith(zoomer, "free", names::TagControlSurfaceLayer, {{"point-count", "2"}, {"is-editable", "true"}});
        // Order matters: the delayed layout must run before the surface's area is read. That area
        // is then passed as both the full and the visible part, so the surface counts as wholly
        // visible.
        ASSERT_EQ("", errorLines(scroller->getViewArea()->updateDelayedOperations()));
        CRectangle const& area = zoomer->getViewArea()->getTotalArea();
        ASSERT_EQ("", errorLines(zoomer->handleViewAreaUpdate(area, area)));
        ASSERT_GT(scroller->getViewArea()->getTotalArea().width, 1.0);
    }
    double offset() { return scroller->getViewArea()->getValue(CViewArea::VirtualOffsetX); }
    double ratio() { return scroller->getViewArea()->getValue(CViewArea::VirtualRatioX); }
    // The ratio goes in first because it limits the offset: a window of ratio 0.5 can start no
    // later than 0.5.
    void setWindow(double ratioX, double offsetX) {
        ASSERT_EQ("", errorLines(scroller->setAttribute(CString(names::AttrRatioX), ratioX, true)));
        ASSERT_EQ("", errorLines(scroller->setAttribute(CString(names::AttrOffsetX), offsetX, true)));
    }
    // Runs the timer's event by hand, so a test decides how many ticks happen and no clock is
    // involved.
    std::string autoScrollTick() { return errorLines(zoomer->runEvent(CString(names::EventAutoScrollTimer))); }

    CView* scroller = nullptr;
    CTestControlSurface* zoomer = nullptr;
};

// A selected point at the right end pulls a half-wide window to offset 0.5,
// 15% of the remaining way per tick, until a tick moves nothing.
TEST_F(ControlSurfaceZoomTest, AutoScrollEasesTowardsTheSelectedPoint) {
    setWindow(0.5, 0.0);
    zoomer->getLayer(0).getPoint(1).posX = 1.0;
    zoomer->getSelection()->selectPoint(CCSPointIndex(0, 1), false);
    ASSERT_EQ(zoomer->getSelection()->getSelectedPointCount(false), 1);

    // Slider mode never scrolls.
    ASSERT_EQ("", errorLines(zoomer->setAttribute(CString(names::AttrIsSliderMode), CString("true"), true)));
    zoomer->scrollToPointStart();
    ASSERT_EQ("", autoScrollTick());
    EXPECT_EQ(offset(), 0.0);
    ASSERT_EQ("", errorLines(zoomer->setAttribute(CString(names::AttrIsSliderMode), CString("false"), true)));

    // The test does not call scrollToPointStart again after slider mode. From 0 the steps are 0.15
    // x 0.5 = 0.075, then 0.15 x 0.425 = 0.06375, then 0.15 x 0.36125 = 0.0541875.
    for (double expected : {0.075, 0.13875, 0.1929375}) {
        ASSERT_EQ("", autoScrollTick());
        EXPECT_NEAR(offset(), expected, 1e-6);
    }
    int ticks = 0;
    // The cap of 1000 makes a scroll that never settles fail the check below instead of hanging
    // the test.
    while (zoomer->scrollPending && ticks < 1000) {
        ASSERT_EQ("", autoScrollTick());
        ++ticks;
    }
    // The layout keeps no change finer than its threshold: the scroll stops
    // within it of the target.
    EXPECT_FALSE(zoomer->scrollPending);
    // A step is 0.15 of the distance left, so one just under the threshold can leave about 6.7
    // thresholds to go; the tolerance of 10 covers that.
    EXPECT_NEAR(offset(), 0.5, 10 * CExpressionSystem::ChangeThreshold);
    EXPECT_EQ(ratio(), 0.5);
}

// The zoom rectangle becomes the window; one narrower than the minimum ratio is
// widened around its centre and kept within the content.
TEST_F(ControlSurfaceZoomTest, ZoomInShowsTheRectangleWithinItsLimits) {
    const double w = zoomer->getActualArea().width;
    ASSERT_GT(w, 20.0);
    // All four values are fractions of the full width. For 0.40 to 0.45 the centre is 0.425, so a
    // window of 0.1 starts at 0.375. For 0.97 to 1.0 it would start at 0.935 and is held at 1 -
    // 0.1 = 0.9. Dragging right to left gives the same window.
    struct Case {
        double from, to;
        double ratio, offset;
    } const cases[] = {
        {0.2, 0.6, 0.4, 0.2},
        {0.6, 0.2, 0.4, 0.2},
        {0.40, 0.45, 0.1, 0.375},
        {0.0, 0.05, 0.1, 0.0},
        {0.97, 1.0, 0.1, 0.9},
        {0.5, 0.5 + 5.0 / w, 1.0, 0.0},  // under 10 pixels: nothing changes
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.from);
        // Each case starts from the full view; the last one expects exactly this window back.
        setWindow(1.0, 0.0);
        zoomer->zoomStart = CPoint(c.from, 0.5);
        CPoint end(c.to, 0.5);
        ASSERT_EQ("", errorLines(zoomer->zoomIn(end)));
        EXPECT_NEAR(ratio(), c.ratio, 1e-6);
        EXPECT_NEAR(offset(), c.offset, 1e-6);
    }
}

TEST_F(ControlSurfaceZoomTest, PanStaysWithinTheContentAndZoomOutShowsItAll) {
    // From offset 0.3, -0.5 would give -0.2 and stops at 0; 0.4 would give 0.7 and stops at 1 -
    // 0.5 = 0.5.
    struct Case {
        double dx, offset;
    } const cases[] = {{0.1, 0.4}, {-0.5, 0.0}, {0.4, 0.5}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.dx);
        setWindow(0.5, 0.3);
        ASSERT_EQ("", errorLines(zoomer->zoomPan(c.dx, 0.0)));
        EXPECT_NEAR(offset(), c.offset, 1e-6);
    }
    // A scroll is left pending on purpose: zooming out has to cancel it as well as reset the
    // window.
    zoomer->scrollToPointStart();
    ASSERT_TRUE(zoomer->scrollPending);
    ASSERT_EQ("", errorLines(zoomer->zoomOut()));
    EXPECT_EQ(offset(), 0.0);
    EXPECT_EQ(ratio(), 1.0);
    EXPECT_FALSE(zoomer->scrollPending);
}

// An Alt drag on empty space draws a zoom rectangle with its label; however the drag
// ends, by a release or by a "mouse-cancel" when it leaves the surface, the label goes.
TEST_F(ControlSurfaceZoomTest, TheZoomLabelHidesWhenTheRectangleEnds) {
    auto* view = dynamic_cast<CView*>(root->findObject(CString("ui.root")));
    ASSERT_NE(view, nullptr);
    // The label starts hidden, so finding it visible during the drag shows that the drag revealed
    // it.
    CView* label = makeWith<CView>(view, "zoom-label", names::TagView,
                                   {{"placement", "overlay"}, {"width", "20"}, {"height", "10"}, {"is-hidden", "true"}});
    auto* zooming = makeWith<CTestControlSurface>(
        view, "zooming", TagTestControlSurface,
        {{"placement", "top"}, {"width", "200"}, {"height", "50"}, {"is-zooming-enabled", "true"},
         {"zoom-in-label", "ui.root.zoom-label"}, {"color-swatch", "ui.swatch"}});
    // With no points in the layer, the press cannot land on one and start a point drag instead.
    makeWith(zooming, "free", names::TagControlSurfaceLayer, {{"point-count", "0"}, {"is-editable", "true"}});
    ASSERT_EQ("", errorLines(view->getViewArea()->updateDelayedOperations()));
    CRectangle const& area = zooming->getViewArea()->getTotalArea();
    ASSERT_EQ("", errorLines(zooming->handleViewAreaUpdate(area, area)));
    const double w = zooming->getActualArea().width;
    // Above 100, the drag from 0.3 w to 0.6 w covers over 30 pixels, clear of the 10 below which
    // zoomIn changes nothing.
    ASSERT_GT(w, 100.0);
    // Both endings run on the same surface, so the second pass also shows that a new rectangle can
    // start after the first has ended.
    for (char const* end : {names::EventMouseRelease, names::EventMouseCancel}) {
        SCOPED_TRACE(end);
        CAttributeMap args;
        args[CString(names::ArgIsAlt)] = 1;
        args[CString(names::ArgIsButtonL)] = 1;
        args[CString(names::ArgButton)] = 76;
        ASSERT_EQ("", sendMouse(zooming, names::EventMousePress, CPoint(0.3 * w, 10.0), args));
        ASSERT_EQ("", sendMouse(zooming, names::EventMouseMove, CPoint(0.6 * w, 30.0), args));
        // Without these two checks the final ones would also pass if no rectangle had ever been
        // drawn.
        ASSERT_TRUE(zooming->isZoomRectangle);
        ASSERT_FALSE(label->getBoolAttribute(CString(names::AttrIsHidden)));
        // The left button is reported as up for the ending event, while Alt stays down.
        args[CString(names::ArgIsButtonL)] = 0;
        ASSERT_EQ("", sendMouse(zooming, end, CPoint(0.6 * w, 30.0), args));
        EXPECT_FALSE(zooming->isZoomRectangle);
        EXPECT_TRUE(label->getBoolAttribute(CString(names::AttrIsHidden)));
    }
}

} // namespace
} // namespace zek::test::control_surface_zoom_test

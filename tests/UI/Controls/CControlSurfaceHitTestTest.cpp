/*
 * Checks how a control surface turns a pointer position into a point, segment, slider or selection
 * area, and how its layers build and order their points. The fixture swaps the laid-out draw
 * points for four known ones, so the expected numbers in the tests are positions in that hand-made
 * list. Tests then add segments or sliders as needed and call the pick methods directly with view
 * pixels. The last tests turn to the layers themselves: index checks, counts, declared positions
 * and sorting.
 */
#include "ControlSurfaceTestSupport.h"

namespace zek::test::control_surface_hit_test_test {
namespace {

// These constants are layer indices on the surface, so their values must follow the order in which
// its layers are declared.
constexpr int Free = 0;    // editable, 4 points
constexpr int Locked = 1;  // read-only, 2 points
constexpr int Spread = 2;  // vertical, balanced, 4 points
constexpr int Single = 3;  // balanced, 1 point
constexpr int Handmade = 4;

using CCSDrawPoint = CControlSurfaceStructs::CCSDrawPoint;
using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

class ControlSurfaceHitTest : public ControlSurfaceTest {
protected:
    // The base set-up has to run first, because it provides the surface whose draw points are
    // replaced here.
    void SetUp() override {
        ControlSurfaceTest::SetUp();
        // One unit is two pixels here. The distance-limit cases depend on it: a limit of 20 units
        // reaches 40 pixels.
        ASSERT_DOUBLE_EQ(picks->applyScale(1.0), 2.0);
        // Drawing order: two free points on one spot, a locked point beside them,
        // a free point alone, in place of the list the layout built.
        picks->drawPoints.clear();
        // The four entries get list positions 0 to 3, which the pick tests expect as results.
        // Adding or reordering entries changes those expectations.
        addDrawPoint(Free, 0, 50, 50);
        addDrawPoint(Free, 1, 50, 50);
        addDrawPoint(Locked, 0, 52, 50);
        addDrawPoint(Free, 2, 150, 50);
    }
    // A point with a 20 x 20 pick rectangle around its centre.
    void addDrawPoint(int layer, int point, double x, double y) {
        CCSDrawPoint& d = picks->drawPoints.add();
        d.x = x;
        d.y = y;
        d.index = CCSPointIndex(layer, point);
        // The rectangle runs from 10 pixels before the centre to 10 after it. For a centre at 50
        // that is 40 to 60, with 40 inside and 60 outside.
        d.rect = CRectangle(x - 10, y - 10, 20, 20);
    }
    // A segment between (x0, y0) and (x1, y1) in view pixels, stored in window pixels.
    void addSegment(int layer, double x0, double y0, double x1, double y1) {
        auto& s = picks->segments.add();
        // The ends are named as points 0 and 1 of the layer whatever coordinates are passed, so
        // picking the segment selects those two points.
        s.from = CCSPointIndex(layer, 0);
        s.to = CCSPointIndex(layer, 1);
        s.points.allocinit(2);
        s.points.data[0] = CPoint(x0 + picks->getDrawOriginX(), y0 + picks->getDrawOriginY());
        s.points.data[1] = CPoint(x1 + picks->getDrawOriginX(), y1 + picks->getDrawOriginY());
    }
};

// At x 53 the locked point is 1 pixel away and the free pair 3, so the filter alone decides
// between results 2 and 1. With rectangles ignored, x 95 is 45 pixels from the pair and 55 from
// the lone point, so the pair wins. The distance limit is exclusive: 39.9 pixels is a hit, exactly
// 40 is not.
TEST_F(ControlSurfaceHitTest, NearestDrawPointOrdering) {
    struct Case {
        char const* what;
        double x, y;
        bool editableOnly, xOnly;
        double maxDistance;
        bool ignoreRect;
        int expected;
    } const cases[] = {
        {"equal distance: the later-drawn point", 50, 50, true, false, 1e10, false, 1},
        {"the locked point is nearer but not editable", 53, 50, true, false, 1e10, false, 1},
        {"without the filter the nearest wins", 53, 50, false, false, 1e10, false, 2},
        {"right edge of the rectangles is outside", 60, 50, true, false, 1e10, false, -1},
        {"left edge of the rectangle is inside", 40, 50, true, false, 1e10, false, 1},
        {"bottom edge is outside", 50, 60, true, false, 1e10, false, -1},
        {"outside every rectangle", 100, 50, true, false, 1e10, false, -1},
        {"rectangles ignored", 95, 50, true, false, 1e10, true, 1},
        {"x only: y does not count", 148, 300, true, true, 1e10, false, 3},
        {"20 units at scale 2 reach 40 pixels", 50, 89.9, true, false, 20, true, 1},
        {"but not 40", 50, 90, true, false, 20, true, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(picks->getNearestDrawPoint(c.x, c.y, c.editableOnly, c.xOnly, c.maxDistance, c.ignoreRect),
                  c.expected);
    }
    // Inactive layers and hidden points are not picked either.
    picks->getLayer(Free).isInactive = true;
    // With the free layer out, only the locked point still covers this spot, and the editable
    // filter drops it. The inactive flag is cleared before the hidden flag is set, so that each is
    // tested alone.
    EXPECT_EQ(picks->getNearestDrawPoint(50, 50, true, false, 1e10, false), -1);
    picks->getLayer(Free).isInactive = false;
    picks->getLayer(Free).isPointsHidden = true;
    EXPECT_EQ(picks->getNearestDrawPoint(50, 50, true, false, 1e10, false), -1);
    picks->drawPoints.clear();
    // With no filter and no rectangles in the way, only the empty list can give -1.
    EXPECT_EQ(picks->getNearestDrawPoint(50, 50, false, false, 1e10, true), -1);
}

// A segment is hit at 5 pixels but not at 6, and only where the pointer is far enough from its
// ends: x 11 fails and x 13 passes. At y 118 the locked segment is 2 pixels away and the free ones
// 18, so the filter leaves nothing in reach. Equal distances go to the first segment, whereas
// equal draw points go to the last.
TEST_F(ControlSurfaceHitTest, NearestSegmentKeepsAwayFromItsEnds) {
    addSegment(Free, 0, 100, 100, 100);
    addSegment(Free, 0, 100, 100, 100);  // the same again: the first wins
    addSegment(Locked, 0, 120, 100, 120);
    struct Case {
        char const* what;
        double x, y;
        bool editableOnly;
        int expected;
    } const cases[] = {
        {"near the middle", 50, 105, true, 0},
        {"6 pixels away is not hit", 50, 106, true, -1},
        {"1 pixel away but within 12 of an end", 11, 101, true, -1},
        {"past the vertex distance", 13, 101, true, 0},
        {"near the locked segment", 50, 118, true, -1},
        {"the locked segment without the filter", 50, 118, false, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(picks->getNearestSegment(c.x, c.y, c.editableOnly), c.expected);
    }
    CPoint foot;
    // The result is the share of the way from the first end to the second: 25 of 100 pixels gives
    // 0.25. The foot is the point on the segment straight above the pointer.
    EXPECT_DOUBLE_EQ(picks->getPositionOnSegment(25, 103, picks->segments[0], foot), 0.25);
    EXPECT_DOUBLE_EQ(foot.x, 25.0);
    EXPECT_DOUBLE_EQ(foot.y, 100.0);
}

// A click between points that picks a segment selects both its ends and locks the point
// drag's horizontal movement.
TEST_F(ControlSurfaceHitTest, PickingASegmentLocksTheDragHorizontally) {
    addSegment(Free, 0, 100, 100, 100);
    ASSERT_FALSE(picks->dragInfo.isLockX);
    // The pointer is 2 pixels from the segment and outside every pick rectangle, so no draw point
    // can take the click first.
    ASSERT_EQ(picks->getSelection()->selectPointAt(50, 102, false, true), 0);
    EXPECT_EQ(picks->getSelection()->getSelectedPointCount(false), 2);
    EXPECT_TRUE(picks->dragInfo.isLockX);
    EXPECT_FALSE(picks->dragInfo.isLockY);
}

TEST_F(ControlSurfaceHitTest, DistancesToLinesAndSegments) {
    const CPoint a(0, 0), b(10, 0);
    // The line has no ends: x 30 lies well past b, yet only the height of 4 counts.
    EXPECT_DOUBLE_EQ(CControlSurfaceBase::getDistancePointToLine(CPoint(30, 4), a, b), 4.0);
    // Two equal points make no line: the distance to the point, not a NaN.
    EXPECT_DOUBLE_EQ(CControlSurfaceBase::getDistancePointToLine(CPoint(3, 4), a, a), 5.0);
    // The foot starts at a value no case can produce, so an unwanted write would show.
    CPoint foot(-1, -1);
    // Beyond an end: the distance to the end; the foot is left alone.
    EXPECT_DOUBLE_EQ(CControlSurfaceBase::getDistancePointToSegment(CPoint(13, 4), a, b, &foot, false), 5.0);
    EXPECT_DOUBLE_EQ(foot.x, -1.0);
    EXPECT_DOUBLE_EQ(CControlSurfaceBase::getDistancePointToSegment(CPoint(4, 3), a, b, &foot, false), 3.0);
    EXPECT_DOUBLE_EQ(foot.x, 4.0);
    // With the last argument true, a foot only 4 units from an end gives 1e10 instead of the 3
    // measured above. This is the same number the point tests pass as a limit that shuts nothing
    // out. The foot pointer may be null.
    EXPECT_EQ(CControlSurfaceBase::getDistancePointToSegment(CPoint(4, 3), a, b, nullptr, true), 1e10);
}

TEST_F(ControlSurfaceHitTest, HoverFindsPointsThenSegmentsThenSliders) {
    addSegment(Free, 0, 200, 100, 200);
    // The number of sliders is held apart from the list, so both are set to 2. The sliders then
    // cover x 0 to 100 and 100 to 200.
    picks->sliderCount = 2;
    picks->sliders.setItemCount(2);
    picks->sliders[0].rect = CRectangle(0, 0, 100, 300);
    picks->sliders[0].index = CCSPointIndex(Free, 0);
    picks->sliders[1].rect = CRectangle(100, 0, 100, 300);
    picks->sliders[1].index = CCSPointIndex(Free, 1);

    // A hovered point suppresses the segment, but the slider under the pointer is tracked
    // independently of both.
    ASSERT_EQ(picks->hoverAt(150, 50), 0);
    EXPECT_EQ(picks->hoveredPoint, CCSPointIndex(Free, 2));
    EXPECT_EQ(picks->hoveredSegment, -1);
    EXPECT_EQ(picks->hoveredSlider, CCSPointIndex(Free, 1));

    // Two pixels from the segment and far from any point, the hover moves on to the segment and
    // the earlier point is dropped.
    ASSERT_EQ(picks->hoverAt(50, 202), 0);
    EXPECT_FALSE(picks->hoveredPoint.isDefined());
    EXPECT_EQ(picks->hoveredSegment, 0);
    EXPECT_EQ(picks->hoveredSlider, CCSPointIndex(Free, 0));

    ASSERT_EQ(picks->clearHoveredPoints(), 0);
    EXPECT_EQ(picks->hoveredSegment, 0) << "clearing points leaves the segment";
    // This position is beyond the sliders, which end at x 200, and 50 pixels from the segment, so
    // a fresh hover clears both.
    ASSERT_EQ(picks->hoverAt(250, 250), 0);
    EXPECT_EQ(picks->hoveredSegment, -1);
    EXPECT_FALSE(picks->hoveredSlider.isDefined()) << "the right edge of a slider is outside it";
}

// The area spans 10 to 30 and the margin adds 7 pixels on each side. The accepted range starts at
// 3 inclusive and ends before 37, so 2.9 and 37 both fail.
TEST_F(ControlSurfaceHitTest, SelectionAreaHasAMarginUnlessEmpty) {
    picks->selectionArea = CRectangle(10, 10, 20, 20);
    EXPECT_TRUE(picks->isInsideSelectionArea(3, 3));
    EXPECT_FALSE(picks->isInsideSelectionArea(37, 20));
    EXPECT_FALSE(picks->isInsideSelectionArea(2.9, 20));
    // A zero width switches the margin off too; otherwise x 9 would still count as inside.
    picks->selectionArea = CRectangle(10, 10, 0, 20);
    EXPECT_FALSE(picks->isInsideSelectionArea(9, 15));
    EXPECT_FALSE(picks->isInsideSelectionArea(10, 15)) << "an empty area holds nothing";
    // While an area is being dragged, points it covers count as selected. This one spans 40 to 60
    // and so covers the points at x 50 and 52, but the second is on a read-only layer.
    picks->isSelectingArea = true;
    picks->selectionArea = CRectangle(40, 40, 20, 20);
    EXPECT_TRUE(picks->getIsDrawPointSelectedOrActive(picks->drawPoints[0]));
    EXPECT_FALSE(picks->getIsDrawPointSelectedOrActive(picks->drawPoints[2])) << "a locked layer";
    EXPECT_FALSE(picks->getIsDrawPointSelectedOrActive(picks->drawPoints[3])) << "outside the area";
}

TEST_F(ControlSurfaceHitTest, PointIndicesAndCounts) {
    EXPECT_TRUE(picks->checkPointIndex({Free, 3}));
    EXPECT_FALSE(picks->checkPointIndex({Free, 4}));
    EXPECT_FALSE(picks->checkPointIndex({9, 0}));
    EXPECT_FALSE(picks->checkPointIndex({-1, 0}));
    EXPECT_FALSE(CCSPointIndex(0, -1).isDefined());
    EXPECT_FALSE(CCSPointIndex(-1, 0).isDefined());
    EXPECT_FALSE(CCSPointIndex().isDefined());
    // Both start at -1 so that the zeros expected below must have been written by the call.
    int count = -1, maxCount = -1;
    const long err = picks->getPointCount(Free, count, maxCount, -1);
    EXPECT_EQ(errorText(err), "UIParamCount not defined.\n");
    // Unlike the missing count parameter above, this layer index is no error: the call succeeds
    // and sets both counts to zero.
    EXPECT_EQ(picks->getPointCount(7, count, maxCount, -1), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(maxCount, 0);
    // "point-count" 4 without balance: everything at 0 until parameters set it.
    EXPECT_DOUBLE_EQ(picks->getPointStruct({Free, 3})->posX, 0.0);
}

TEST_F(ControlSurfaceHitTest, LayersBuildTheirPointsFromTheirDeclaration) {
    // Returns a copy of the point, so the values compared below cannot change the layer.
    auto pos = [&](int layer, int point) { return *picks->getPointStruct({layer, point}); };
    // A balanced layer puts its first point at 0 and its last at 1, with equal steps of 1/(n - 1)
    // between them. Four points give steps of a third.
    const double spreadX[] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(pos(Spread, i).posX, spreadX[i]) << i;
        EXPECT_DOUBLE_EQ(pos(Spread, i).posY, 0.0) << i;
    }
    EXPECT_DOUBLE_EQ(pos(Single, 0).posY, 0.5) << "one balanced point sits in the middle";
    EXPECT_DOUBLE_EQ(pos(Single, 0).posX, 0.0);

    // "ui:cs-point" children: their own colour, position, kind and fixed flags, else the layer's.
    ASSERT_EQ(picks->getLayer(Handmade).pointCount, 3);
    auto const first = pos(Handmade, 0), second = pos(Handmade, 1), third = pos(Handmade, 2);
    EXPECT_EQ(first.colorIndex, 5);
    EXPECT_DOUBLE_EQ(first.posY, 0.0);
    EXPECT_TRUE(first.isFixedX);
    EXPECT_EQ(second.colorIndex, 2);
    EXPECT_DOUBLE_EQ(second.posX, 0.3);
    EXPECT_DOUBLE_EQ(second.posY, 0.7);
    EXPECT_EQ(second.imageKind, 3);
    EXPECT_TRUE(second.isFixedX);
    EXPECT_TRUE(second.isFixedY);
    EXPECT_FALSE(first.isFixedY);
    EXPECT_DOUBLE_EQ(third.posY, 1.0) << "the balanced spread along y";
    EXPECT_EQ(third.imageKind, 0) << "an unknown kind keeps the layer's";
    EXPECT_EQ(picks->getLayer(Handmade).defaultPoint.baseNumberChar, 'A');
    // 49 is the character code of '1', so the children do not take over the 'A' of the layer's own
    // default point.
    EXPECT_EQ(first.baseNumberChar, 49) << "children count their labels from the default";
}

TEST_F(ControlSurfaceHitTest, SortedLayersOrderTheirPointsByPosition) {
    auto& l = picks->getLayer(Free);
    auto order = [&] {
        std::vector<int> out;
        for (int i : l.order)
            out.push_back(i);
        return out;
    };
    // The x positions are all still 0, so the expected order can only come from y: 0.1, 0.2, then
    // the two points at 0.5, which keep their index order.
    const double ys[] = {0.5, 0.2, 0.5, 0.1};
    for (int i = 0; i < 4; ++i)
        l.getPoint(i).posY = ys[i];
    // The direction is set first and alone to show that it does not reorder anything. Turning
    // sorting on then rebuilds the order from the positions already written.
    picks->setLayerIsVertical(Free, true);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3})) << "not sorted";
    picks->setLayerIsSorted(Free, true);
    EXPECT_EQ(order(), (std::vector<int>{3, 1, 0, 2}));
}

} // namespace
} // namespace zek::test::control_surface_hit_test_test

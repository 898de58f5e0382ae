#include "CControlSurfaceEvents.h"

#include <gtest/gtest.h>

#include "ControlSurfaceTestSupport.h"

namespace zek::test::control_surface_freeform_test {
namespace {

using Points = CInitArray<CPoint, 32>;

Points line(int n, double y0, double y1) {
    Points points;
    for (int i = 0; i < n; ++i) {
        const double x = double(i) / (n - 1);
        points.add(CPoint(x, y0 + (y1 - y0) * x));
    }
    return points;
}

// Switching freeform drawing on spreads the curve over the layer's point count:
// evenly in x from 0 to 1, on the curve through the points.
TEST(ControlSurfaceFreeform, SpreadsTheCurveOverEvenlySpacedPoints) {
    Points spread;
    CControlSurfaceBase::spreadFreeformPoints(line(5, 0.2, 0.8), 60, spread);
    ASSERT_EQ(spread.getCount(), 60);
    for (int k = 0; k < 60; ++k) {
        EXPECT_DOUBLE_EQ(spread[k].x, k / 59.0);
        // The line, within the one slot of the sampling grid.
        EXPECT_NEAR(spread[k].y, 0.2 + 0.6 * spread[k].x, 0.6 / 59.0) << k;
    }
    EXPECT_NEAR(spread[0].y, 0.2, 1e-12);
    EXPECT_NEAR(spread[59].y, 0.8, 1e-12);
}

// Switching it off thins the points: a middle point near the line through its
// neighbours goes; the ends and the turns stay.
TEST(ControlSurfaceFreeform, ThinningKeepsTheEndsAndTheTurns) {
    struct Case {
        Points points;
        std::vector<double> keptX;
    } const cases[] = {
        {line(60, 0.1, 0.9), {0.0, 1.0}},
        {[] {
             Points p;
             for (CPoint q : {CPoint(0, 0), CPoint(0.1, 0.01), CPoint(0.2, 0), CPoint(0.5, 1), CPoint(0.8, 0),
                              CPoint(1, 0)})
                 p.add(q);
             return p;
         }(),
         {0.0, 0.2, 0.5, 0.8, 1.0}},
    };
    for (Case const& c : cases) {
        Points points = c.points;
        CControlSurfaceBase::thinFreeformPoints(points, 0.05);
        std::vector<double> kept;
        for (CPoint const& p : points)
            kept.push_back(p.x);
        EXPECT_EQ(kept, c.keptX);
    }
}

class ControlSurfaceFreeformModeTest : public ControlSurfaceTest {};

// "toggle-freeform-drawing" switches the current layer's mode; a point count
// below 2 cannot be spread (it would divide by zero) and is refused.
TEST_F(ControlSurfaceFreeformModeTest, ToggleFreeformDrawingNeedsTwoPoints) {
    struct Case {
        int count;
        bool refused;
    } const cases[] = {{0, true}, {1, true}, {2, false}, {60, false}};
    auto* surface = dynamic_cast<CControlSurfaceEvents*>(root->findObject(CString("ui.root.sweeper")));
    ASSERT_NE(surface, nullptr);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.count);
        surface->setLayerFreeformDrawingPointCount(0, c.count);
        const std::string errors = errorLines(surface->runEvent(CString(names::EventToggleFreeformDrawing)));
        if (c.refused)
            EXPECT_NE(errors.find("at least 2"), std::string::npos) << errors;
        else
            EXPECT_EQ(errors, "");
        EXPECT_EQ(surface->getLayer(0).isFreeformDrawing, !c.refused);
        ASSERT_EQ("", errorLines(surface->runEvent(CString(names::EventDisableFreeformDrawing))));
        EXPECT_FALSE(surface->getLayer(0).isFreeformDrawing);
    }
}

} // namespace
} // namespace zek::test::control_surface_freeform_test

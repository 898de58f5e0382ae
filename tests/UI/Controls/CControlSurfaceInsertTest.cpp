/*
 * Tests inserting and deleting bands on a control surface, and the bandwidth it suggests for a new
 * band. Each edit goes through the surface, and its effect is read back from the parameters for x,
 * y and count, from the layer's own point count and from the undo history. The surface must be
 * laid out before use, because pointer positions are computed from its actual area.
 */
#include "CControlSurfaceEvents.h"

#include <gtest/gtest.h>

#include "ControlSurfaceTestSupport.h"

namespace zek::test::control_surface_insert_test {
namespace {

using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

constexpr int Layer = 0;

// The free bands of "bands": a count of 4 (at most 6), x on group 1 and y on
// group 0 of the gains.
class ControlSurfaceInsertTest : public ControlSurfaceTest {
protected:
    void SetUp() override {
        ControlSurfaceTest::SetUp();
        // The cast gives null both for a missing object and for one of another type, so the check
        // below covers both.
        bands = dynamic_cast<CTestControlSurface*>(root->findObject(CString("ui.root.bands")));
        ASSERT_NE(bands, nullptr);
        CRectangle const& area = bands->getViewArea()->getTotalArea();
        ASSERT_EQ("", errorLines(bands->handleViewAreaUpdate(area, area)));
        ASSERT_GT(bands->getActualArea().width, 1.0);
    }
    // The leading dot makes the path relative to the surface, so the lookup finds the parameters
    // under its "eq" layer.
    CUIParam* bandParam(char const* name) {
        return dynamic_cast<CUIParam*>(bands->findObject(CString((std::string(".eq.") + name).c_str())));
    }
    double x(int band) { return bandParam(names::NameUIParamX)->getAutomationValue(band, -1)[0]; }
    double y(int band) { return bandParam(names::NameUIParamY)->getAutomationValue(band, -1)[0]; }
    // The count is held as a floating-point value, so it is rounded rather than cut off, which
    // could lose one.
    int count() { return (int)std::lround(bandParam(names::NameUIParamCount)->getRealValue(0, -1)[0]); }
    void setCount(int n) {
        ASSERT_EQ("", errorLines(bandParam(names::NameUIParamCount)
                                     ->setAttribute(CString(names::AttrSharedAttributeValue),
                                                    CString(std::to_string(n).c_str()), true)));
        tick();
    }
    // The tick comes before the count, so a caller can compare the history directly after an edit.
    int undoSteps() {
        tick();
        return editor.client->getUndoHistoryNames().getCount();
    }

    CTestControlSurface* bands = nullptr;
};

TEST_F(ControlSurfaceInsertTest, InsertAppendsABandAtThePointerAsOneUndoStep) {
    CRectangle const a = bands->getActualArea();
    const int steps = undoSteps();
    // Pixel y grows downwards while the parameter grows upwards, so three quarters of the way down
    // gives 1 - 0.75 = 0.25. The four existing bands are 0 to 3, which makes the new one 4.
    ASSERT_EQ("", errorLines(bands->insertPointAt(Layer, a.x + 0.25 * a.width, a.y + 0.75 * a.height, false, -1)));
    EXPECT_EQ(count(), 5);
    EXPECT_NEAR(x(4), 0.25, 1e-9);
    EXPECT_NEAR(y(4), 0.25, 1e-9);
    EXPECT_EQ(bands->lastInsertedPoint, CCSPointIndex(Layer, 4));
    EXPECT_EQ(bands->getLayer(Layer).pointCount, 5);
    EXPECT_EQ(undoSteps(), steps + 1);
}

// A full layer has no element left for another band; the band number must name
// a band the layer has.
TEST_F(ControlSurfaceInsertTest, InsertAndDeleteHoldTheirGuards) {
    CRectangle const a = bands->getActualArea();
    setCount(6);
    const double x5 = x(5), y5 = y(5);
    const int steps = undoSteps();
    // A refused insert reports no error. It shows only in the unchanged count and values and in
    // the undefined last inserted point.
    ASSERT_EQ("", errorLines(bands->insertPointAt(Layer, a.x + 0.5 * a.width, a.y, false, -1)));
    EXPECT_EQ(count(), 6);
    EXPECT_EQ(bands->lastInsertedPoint, CCSPointIndex());
    EXPECT_EQ(x(5), x5);
    EXPECT_EQ(y(5), y5);

    // These are the first index past the end, one far past it, a negative one, and index 0 on an
    // empty layer.
    struct Case {
        int count, point;
    } const cases[] = {{4, 4}, {4, 9}, {4, -1}, {0, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.point));
        setCount(c.count);
        const double x0 = x(0), y0 = y(0);
        ASSERT_EQ("", errorLines(bands->deletePoint(CCSPointIndex(Layer, c.point), false, -1)));
        EXPECT_EQ(count(), c.count);
        EXPECT_EQ(x(0), x0);
        EXPECT_EQ(y(0), y0);
    }
    // The count was set several times since the steps were read, so this also relies on setCount
    // adding no undo step.
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(ControlSurfaceInsertTest, DeleteMovesTheLastBandIntoTheGap) {
    struct Case {
        int point;
    } const cases[] = {{1}, {3}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.point);
        // The previous case left three bands, so the count is restored before the values are
        // recorded.
        setCount(4);
        double xs[4], ys[4];
        for (int i = 0; i < 4; ++i) {
            xs[i] = x(i);
            ys[i] = y(i);
        }
        const int steps = undoSteps();
        ASSERT_EQ("", errorLines(bands->deletePoint(CCSPointIndex(Layer, c.point), false, -1)));
        EXPECT_EQ(count(), 3);
        EXPECT_EQ(bands->getLayer(Layer).pointCount, 3);
        for (int i = 0; i < 3; ++i) {
            // Deleting band 1 leaves the old bands 0, 3, 2. Deleting band 3 matches no index in
            // the loop, so the first three stay in place.
            const int from = i == c.point ? 3 : i;
            EXPECT_EQ(x(i), xs[from]) << i;
            EXPECT_EQ(y(i), ys[from]) << i;
        }
        EXPECT_EQ(undoSteps(), steps + 1);
    }
}

// The x parameter is a gain factor here: an octave is a factor of 2, about 6.02 dB
// or 0.2509 of the -12..12 dB range, and factors below 1 (below 0 dB) are too low.
TEST_F(ControlSurfaceInsertTest, SnappedBandwidthIsTheOctavesToTheNearestBandThatIsOn) {
    constexpr double Octave = 20.0 * 0.30102999566398120 / 24.0;
    // Positions and filter modes are written straight into the layer's points, so the parameters
    // play no part here.
    auto& layer = bands->getLayer(Layer);
    struct Case {
        double newX, neighbourX;
        int neighbourType;
        double bandwidth;
    } const cases[] = {
        {0.6, 0.6 + Octave, -1, 1.0},
        {0.6, 0.6 + 0.1 * Octave, -1, 0.25},
        {0.6, 0.6 + 1.5 * Octave, -1, 1.5},
        {0.5, 0.5 + 2.6 * Octave, -1, 2.5},  // too far: the default
        {0.6, 0.6 + Octave, 0, 2.5},         // switched off: no neighbour
        {0.3, 0.3 + Octave, -1, 2.5},        // below the lowest frequency
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.neighbourX);
        // Only point 0 can act as a neighbour. The others get filter mode 0, which means switched
        // off, so their position at 0 does not count.
        for (int i = 0; i < layer.pointCount; ++i) {
            layer.points[i].posX = i == 0 ? c.neighbourX : 0.0;
            layer.points[i].filterMode = i == 0 ? c.neighbourType : 0;
        }
        EXPECT_NEAR(bands->getSnapBandwidth(Layer, c.newX, 2.5), c.bandwidth, 1e-6);
    }
    // An invalid layer index returns the passed default unchanged.
    EXPECT_EQ(bands->getSnapBandwidth(-1, 0.6, 2.5), 2.5);
}

} // namespace
} // namespace zek::test::control_surface_insert_test

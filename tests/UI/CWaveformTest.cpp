/*
 * Checks how CWaveform turns timed keys into pixels, once as a ring of pixel columns with a top
 * and a bottom row, once as a polyline. The tests add keys, call prepareDraw() with a rectangle
 * and a time, then read back columns, points and counters. A second prepareDraw() on the same
 * object tells scrolling from rebuilding. The drawing tests call drawWaveform() after
 * prepareDraw() and look at which bitmap columns changed.
 */
#include "CWaveform.h"

#include <gtest/gtest.h>

#include "CColor.h"
#include "CLinearBitmap.h"
#include "UI/BitmapTestSupport.h"

namespace zek::test::waveform_test {
namespace {

// 8 pixels over one time unit, one pixel per step: slices of 0.125, exact in
// binary. The rectangle is 20 high, so the centre line is row 10 and an amplitude
// of 1 is 10 rows.
class WaveformTest : public ::testing::Test {
protected:
    void SetUp() override {
        waveform.setSpan(1.0);
        waveform.setStepRate(8.0);
    }
    // The low value is also what the polyline test plots. There 1 lies on the top edge and 0 on
    // the bottom one, while in the columns a value of 1 lies 10 rows below the centre line.
    void add(double time, double low, double high) { waveform.addElement(time, {0.0, low, high}); }
    // The pixel columns from left to right as "top-bottom".
    std::vector<std::string> columns() const {
        std::vector<std::string> out;
        for (int c = 0; c < waveform.getWidth(); ++c)
            out.push_back(std::to_string(waveform.getColumn(c).top) + "-" +
                          std::to_string(waveform.getColumn(c).bottom));
        return out;
    }

    const CRectangle rect{0, 0, 8, 20};
    CWaveform waveform;
};

TEST_F(WaveformTest, RingKeepsColumnsAndComputesOnlyTheScrolledIn) {
    add(2.5, -1, 1); // before the span: dropped
    add(3.3, 0.0, 1.0);
    add(3.9, -0.5, 0.5);
    waveform.setDataEnd(100.0); // empty slices repeat their neighbour
    waveform.prepareDraw(rect, true, 4.0);
    EXPECT_EQ(waveform.getColumnCapacity(), 9);
    EXPECT_EQ(waveform.getKeyCount(), 2);
    // The span runs from 3.0 to 4.0. Key 3.3 falls in slice 2 (3.25 to 3.375) and key 3.9 in slice
    // 7, giving rows 10 to 20 and 5 to 15. Slices 0 and 1 have no earlier key to repeat, because
    // the dropped one does not count, and stay on the centre line.
    EXPECT_EQ(columns(), (std::vector<std::string>{"10-10", "10-10", "10-20", "10-20", "10-20", "10-20", "10-20",
                                                   "5-15"}));

    // A quarter later two steps scroll in; one holds a key, the next repeats it.
    add(4.05, -1.0, -1.0);
    const int head = waveform.getColumnHead();
    waveform.prepareDraw(rect, true, 4.25);
    EXPECT_EQ(waveform.getScrollTime(), 4.25);
    // The ring has one column more than the width, so the head wraps at 9 and not at 8.
    EXPECT_EQ(waveform.getColumnHead(), (head + 2) % 9);
    EXPECT_EQ(columns(),
              (std::vector<std::string>{"10-20", "10-20", "10-20", "10-20", "10-20", "5-15", "0-0", "0-0"}));

    // A width change rebuilds the whole ring.
    waveform.prepareDraw(CRectangle(0, 0, 4, 20), true, 4.25);
    EXPECT_EQ(waveform.getColumnCapacity(), 5);
    EXPECT_EQ(waveform.getColumnHead(), 0);
}

TEST_F(WaveformTest, TimeJumpResetsTheScrollTimeWithoutScrolling) {
    waveform.prepareDraw(rect, true, 4.0);
    const int head = waveform.getColumnHead();
    waveform.prepareDraw(rect, true, 4.75);
    // A jump of 0.75 would be six steps of one pixel. The time is taken over, but the head does
    // not advance as it does for the two steps of the ring test.
    EXPECT_EQ(waveform.getScrollTime(), 4.75);
    EXPECT_EQ(waveform.getColumnHead(), head);
}

TEST_F(WaveformTest, StepsUnderHalfAPixelNeverScroll) {
    waveform.setStepRate(100.0); // 0.08 pixels per step
    waveform.prepareDraw(rect, true, 4.0);
    waveform.prepareDraw(rect, true, 4.25);
    EXPECT_EQ(waveform.getScrollTime(), 4.0);
}

TEST_F(WaveformTest, FewGapsAfterTheDataEndRebuildEveryFrame) {
    // Slice 6 runs from 3.75 to 3.875, so slice 7 stays empty. Unlike the ring test this one sets
    // no data end, and the empty slice counts as a gap instead of repeating its neighbour.
    add(3.8, -0.5, 0.5); // the last slice but one
    waveform.prepareDraw(rect, true, 4.0);
    EXPECT_EQ(waveform.getGapCount(), 1) << "the newest slice is a gap";
    EXPECT_EQ(columns().back(), "10-10");
    // Nothing scrolls, but with 1 gap (fewer than 8 / 4) the ring is rebuilt.
    add(3.9, -1.0, 1.0);
    waveform.prepareDraw(rect, true, 4.0);
    EXPECT_EQ(waveform.getGapCount(), 0);
    EXPECT_EQ(columns().back(), "0-20");
}

TEST_F(WaveformTest, PolylineHasOnePointPerKeyAndEndsBeyondTheRightEdge) {
    add(2.5, 0.0, 0.0); // dropped
    add(3.0, 0.5, 0.0);
    add(3.5, 0.75, 0.0);
    add(3.5, 0.25, 0.0);
    add(4.5, 1.0, 0.0);
    add(5.0, 1.0, 0.0);
    waveform.prepareDraw(CRectangle(2, 3, 8, 20), false, 4.0);
    EXPECT_EQ(waveform.getKeyCount(), 4);
    ASSERT_EQ(waveform.getPointCount(), 3);
    // With 8 pixels per unit from x 2, the times 3.0, 3.5 and 4.5 give x 2, 6 and 14. Of the two
    // keys at 3.5 the later one counts: 0.25 gives y 3 + 20 * 0.75 = 18. The point at 14 is the
    // first past the right edge at 10, so key 5.0 gets none.
    const double expected[][2] = {{2, 13}, {6, 18}, {14, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(waveform.getPoint(i).x, expected[i][0]) << i;
        EXPECT_EQ(waveform.getPoint(i).y, expected[i][1]) << i;
    }
}

class WaveformDrawTest : public BitmapTest {
protected:
    void SetUp() override {
        makeBitmap(bitmap, 100, 40, Black);
        setSolidColor(white, {255, 255, 255});
    }
    // The pixel columns that changed.
    std::vector<int> changedColumns() const {
        std::vector<int> out;
        for (int x = 0; x < bitmap.getWidth(); ++x)
            for (int y = 0; y < bitmap.getHeight(); ++y)
                if (pixelAt(bitmap, x, y) != Black) {
                    out.push_back(x);
                    break;
                }
        return out;
    }

    static constexpr Rgbx Black = {0, 0, 0, 0};
    CColor white;
};

TEST_F(WaveformDrawTest, GridLinesFallOnHalfTimeUnitsUpToTheLeftEdge) {
    CWaveform waveform;
    waveform.setSpan(2.0);
    waveform.setStepRate(40.0);
    const CRectangle rect(0, 5, 80, 20);
    waveform.prepareDraw(rect, true, 10.25);
    // Candidates 11 and 10.5 lie right of the width, 8 left of it.
    waveform.drawWaveform(rect, &bitmap, 0, 0, CRectangleInt(0, 0, 100, 40), nullptr, 0, 1.0, &white, 0, nullptr,
                          true);
    // One unit is 40 pixels and time 10.25 lies at x 80, so 8.5 falls on 10 and 10 on 70. The line
    // of 10.5 falls on 90, outside the rectangle but inside the clip, and is drawn too.
    EXPECT_EQ(changedColumns(), (std::vector<int>{10, 30, 50, 70, 90}));
    EXPECT_EQ(pixelAt(bitmap, 10, 4), Black);
    EXPECT_NE(pixelAt(bitmap, 10, 5), Black);
    // The lines include the row at y + height: 5 + 20 = 25.
    EXPECT_NE(pixelAt(bitmap, 10, 25), Black);
    EXPECT_EQ(pixelAt(bitmap, 10, 26), Black);
    // Clipped to x 20..59.
    fillBitmap(bitmap, Black);
    waveform.drawWaveform(rect, &bitmap, 0, 0, CRectangleInt(20, 0, 40, 40), nullptr, 0, 1.0, &white, 0, nullptr,
                          true);
    EXPECT_EQ(changedColumns(), (std::vector<int>{30, 50}));
}

TEST_F(WaveformDrawTest, SpanOrStepRateOfZeroOrLessDrawsNothing) {
    struct Case {
        double span, stepRate;
    } const cases[] = {{0.0, 8.0}, {-1.0, 8.0}, {1.0, 0.0}, {1.0, -2.0}};
    for (Case const& c : cases) {
        CWaveform waveform;
        waveform.setSpan(c.span);
        waveform.setStepRate(c.stepRate);
        waveform.addElement(3.9, {0.0, -1.0, 1.0});
        const CRectangle rect(0, 0, 8, 20);
        waveform.prepareDraw(rect, true, 4.0);
        // The second call has a slightly later time, so a bad span or rate also meets a waveform
        // that was prepared before.
        waveform.prepareDraw(rect, true, 4.1);
        waveform.drawWaveform(rect, &bitmap, 0, 0, CRectangleInt(0, 0, 100, 40), &white, 0, 1.0, &white, 0,
                              nullptr, true);
        EXPECT_TRUE(changedColumns().empty()) << c.span << " " << c.stepRate;
    }
}

} // namespace
} // namespace zek::test::waveform_test

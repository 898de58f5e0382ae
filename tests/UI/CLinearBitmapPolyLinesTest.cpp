// The one-pixel and per-column poly-lines and the fills of CLinearBitmap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CLinearBitmap.h"
#include "UI/BitmapTestSupport.h"

namespace zek::linear_bitmap_poly_lines_test {
namespace {

using test::colorAt;
using test::Rgb;
using test::Rgbx;

constexpr Rgbx Black = {0, 0, 0, 0};

// The result is compared with changedPixels as a vector, so the order counts: list the pixels row
// by row from the top, and from left to right within a row.
std::vector<std::string> pixels(std::initializer_list<std::pair<int, int>> list) {
    std::vector<std::string> out;
    for (auto [x, y] : list)
        out.push_back(test::pixelName(x, y));
    return out;
}

// Per-column curve points: one per column from x, rows as given.
std::vector<CPoint> columns(double x, std::vector<double> const& rows) {
    // Each point moves one column on and keeps the fraction of the first x: columns(0.7, {10, 14})
    // gives (0.7, 10) and (1.7, 14).
    std::vector<CPoint> out;
    for (double y : rows)
        out.emplace_back(x++, y);
    return out;
}

class PolyLineTest : public test::BitmapTest {
protected:
    void SetUp() override { test::setSolidColor(white, {255, 255, 255}); }

    // The column's rows of the colour value v from top to bottom.
    std::vector<int> column(int x) const {
        // Reading one colour byte is enough because the tests draw in white on black, where all
        // colour bytes are equal.
        std::vector<int> out;
        for (int y = 0; y < bitmap.getHeight(); ++y)
            out.push_back(bitmap.getPixel(x, y)[0]);
        return out;
    }

    CColor white;
};

TEST_F(PolyLineTest, FastLineDrawsSegmentEndsOnlyOnTheBitmapEdge) {
    // At opacity 0.5 a pixel drawn twice shows: 127 once, 191 twice.
    struct Case {
        // The clip is given as x, y, width and height, so {3, 0, 7, 6} covers columns 3 to 9. The
        // shared pixel is where two segments meet, and its value tells how often it was drawn: the
        // first pass takes 0 to 127, and a second takes 127 halfway to 255, which is 191.
        char const* name;
        std::vector<CPoint> points;
        CRectangleInt clip;
        std::vector<std::string> changed;
        std::pair<int, int> shared;
        int sharedValue;
    } const cases[] = {
        {"a middle end is drawn by the next start only",
         {{1.5, 2.5}, {8.5, 2.5}, {8.5, 4.5}},
         {0, 0, 10, 6},
         pixels({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {8, 3}, {8, 4}}),
         {8, 2},
         127},
        {"an end in the last column is drawn twice",
         {{1.5, 2.5}, {9.5, 2.5}, {9.5, 4.5}},
         {0, 0, 10, 6},
         pixels({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {9, 3}, {9, 4}}),
         {9, 2},
         191},
        {"a vertical end in the last row is drawn twice",
         {{2.5, 3.5}, {2.5, 5.5}, {4.5, 5.5}},
         {0, 0, 10, 6},
         pixels({{2, 3}, {2, 4}, {2, 5}, {3, 5}, {4, 5}}),
         {2, 5},
         191},
        // The second segment is clipped at x 3 + 1e-5: its end (3, 1) is not drawn.
        {"a dropped last segment gets no end pixel",
         {{4.5, 1.5}, {8.5, 1.5}, {1.5, 1.5}, {1.5, 4.5}},
         {3, 0, 7, 6},
         pixels({{4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}),
         {8, 1},
         127},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::makeBitmap(bitmap, 10, 6, Black);
        bitmap.drawPolyLineFast(c.points.data(), (int)c.points.size(), 0, 0, c.clip, &white, 255, 0.5);
        EXPECT_EQ(c.changed, test::changedPixels(bitmap, Black));
        EXPECT_EQ(c.sharedValue, bitmap.getPixel(c.shared.first, c.shared.second)[0]);
    }
}

TEST_F(PolyLineTest, FastLineWithOnePointDrawsNothingAndOffsetsMoveThePoints) {
    test::makeBitmap(bitmap, 10, 6, Black);
    const CPoint one[] = {{3, 3}};
    bitmap.drawPolyLineFast(one, 1, 0, 0, {0, 0, 10, 6}, &white, 255, 1.0);
    EXPECT_TRUE(test::changedPixels(bitmap, Black).empty());

    // The offsets are added before the pixels are chosen: 130.5 - 128 = 2.5 falls in column 2,
    // 132.5 - 128 = 4.5 in column 4, and 257.5 - 256 = 1.5 in row 1. Column 4 is lit because the
    // last segment does draw its end.
    const CPoint moved[] = {{130.5, 257.5}, {132.5, 257.5}};
    bitmap.drawPolyLineFast(moved, 2, -128, -256, {0, 0, 10, 6}, &white, 255, 1.0);
    EXPECT_EQ(pixels({{2, 1}, {3, 1}, {4, 1}}), test::changedPixels(bitmap, Black));
    EXPECT_EQ((Rgb{255, 255, 255}), colorAt(bitmap, 3, 1));
}

TEST_F(PolyLineTest, PerPixelCurveSplitsEachRiseBetweenTwoColumns) {
    // A rise is shared by the columns of its two ends, and the middle row goes to the later
    // column. From 10 to 14 the middle is 12, so column 0 gets rows 10 and 11 and column 1 gets 12
    // to 14. Going up from 14 to 10, column 0 gets 14 and 13 and column 1 gets 12 to 10.
    struct Case {
        char const* name;
        std::vector<double> rows;
        std::vector<std::vector<int>> columnRows;
    } const cases[] = {
        {"down 10 to 14", {10, 14}, {{10, 11}, {12, 13, 14}}},
        {"up 14 to 10", {14, 10}, {{13, 14}, {10, 11, 12}}},
        {"a middle segment leaves its end to the next", {10, 14, 14}, {{10, 11}, {12, 13, 14}, {14}}},
        {"one row apart", {10, 11, 12}, {{10}, {11}, {12}}},
        {"flat", {7, 7}, {{7}, {7}}},
        {"rows round half away from zero", {9.5, 9.4}, {{10}, {9}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::makeBitmap(bitmap, 4, 16, Black);
        // The start at 0.7 shows that x is cut down to its column, 0 here, while rows are rounded:
        // 9.5 gives row 10 and 9.4 gives row 9.
        const auto points = columns(0.7, c.rows);
        bitmap.drawPolyLineFastPerPixel(points.data(), (int)points.size(), 0, 0, {0, 0, 4, 16}, &white, 255,
                                        1.0);
        for (int x = 0; x < 4; ++x) {
            std::vector<int> lit;
            for (int y = 0; y < 16; ++y)
                if (bitmap.getPixel(x, y)[0]) lit.push_back(y);
            // Columns past the last point must stay black, so they are compared with an empty
            // list.
            EXPECT_EQ(x < (int)c.columnRows.size() ? c.columnRows[x] : std::vector<int>{}, lit)
                << "column " << x;
        }
    }
}

TEST_F(PolyLineTest, PerPixelCurveIsCutToTheClip) {
    test::makeBitmap(bitmap, 6, 16, Black);
    const auto points = columns(0, {10, 14, 14, 2, 2, 2});
    // The clip keeps columns 1 and 2 and rows 11 to 13. Column 1 has rows 12 to 14 from the first
    // rise and loses row 14. Column 2 starts the climb from 14 to 2 and takes its lower half, of
    // which rows 11 to 13 remain. Column 3 has the upper half but lies outside.
    bitmap.drawPolyLineFastPerPixel(points.data(), (int)points.size(), 0, 0, {1, 11, 2, 3}, &white, 255, 1.0);
    EXPECT_EQ(pixels({{2, 11}, {1, 12}, {2, 12}, {1, 13}, {2, 13}}), test::changedPixels(bitmap, Black));
}

TEST_F(PolyLineTest, FilledCurveFillsDownToTheBandBottom) {
    test::makeBitmap(bitmap, 5, 10, Black);
    const auto points = columns(0, {3, 3, 3, 3});
    // The band is 8 rows high and starts at row 0, so the fill runs from the curve's row 3 to row
    // 7 and leaves rows 8 and 9 black. Column 4 has no point and stays empty.
    bitmap.drawPolyLineFilled(points.data(), 4, 0, 0, {0, 0, 5, 10}, &white, 255, 1.0, 8.0, 0.0, 1.0, 1.0,
                              false, false);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 255, 255, 255, 255, 255, 0, 0}), column(3));
    EXPECT_EQ(std::vector<int>(10, 0), column(4));

    // The bitmap is blackened again because the next call fills the other side, from the band's
    // top down to and including row 3. Pixels left from the first fill would hide the difference.
    test::fillBitmap(bitmap, Black);
    bitmap.drawPolyLineFilled(points.data(), 4, 0, 0, {0, 0, 5, 10}, &white, 255, 1.0, 8.0, 0.0, 1.0, 1.0,
                              false, true);
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255, 0, 0, 0, 0, 0, 0}), column(0));
}

TEST_F(PolyLineTest, FilledCurveJoinsNeighbourColumnsHalfway) {
    // Column 1 peaks at row 2 between rows 6: column 0 reaches up to 6 - 2 + 1 = 5,
    // column 2 to 2 + 2 = 4.
    test::makeBitmap(bitmap, 3, 10, Black);
    const auto points = columns(0, {6, 2, 6});
    bitmap.drawPolyLineFilled(points.data(), 3, 0, 0, {0, 0, 3, 10}, &white, 255, 1.0, 10.0, 0.0, 1.0, 1.0,
                              false, false);
    // Only the top edge of column 0 is of interest, so the scan stops at the first lit row. It
    // counts on the column being filled somewhere below.
    EXPECT_EQ(5, [&] {
        int y = 0;
        while (!bitmap.getPixel(0, y)[0])
            ++y;
        return y;
    }());
    EXPECT_EQ((std::vector<int>{0, 0, 255, 255, 255, 255, 255, 255, 255, 255}), column(1));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 255, 255, 255, 255, 255, 255}), column(2));
}

TEST_F(PolyLineTest, FilledCurveGradients) {
    // The factor falls from 1 at the band's top to 0 at its last row: 1, 0.75,
    // 0.5, 0.25, 0.
    struct Case {
        // Both kinds of gradient give the same numbers on black: a full white at alpha 0.75 and a
        // white dimmed to 0.75 both end at 191. Halves round up, so 127.5 becomes 128. Row 5 is
        // below the band of five rows and is not drawn, while row 4 is black because its factor is
        // 0.
        char const* name;
        bool isAlphaGradient;
        std::vector<int> expected;
    } const cases[] = {
        {"alpha: (255 * 49152 + 32768) >> 16 = 191", true, {255, 191, 128, 64, 0, 0}},
        {"colour: round(255 * 0.75) = 191", false, {255, 191, 128, 64, 0, 0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::makeBitmap(bitmap, 2, 6, Black);
        const auto points = columns(0, {0, 0});
        bitmap.drawPolyLineFilled(points.data(), 2, 0, 0, {0, 0, 2, 6}, &white, 255, 1.0, 5.0, 0.0, 1.0, 0.0,
                                  c.isAlphaGradient, false);
        EXPECT_EQ(c.expected, column(1));
    }
}

TEST_F(PolyLineTest, FilledCurveBandOutsideTheClipDrawsNothing) {
    test::makeBitmap(bitmap, 4, 20, Black);
    const auto points = columns(0, {0, 0, 0, 0});
    // This band covers rows 12 to 16, below the clip's last row 7. The second call shifts it by
    // -20 and so puts it above row 0. One check after both calls is enough, since neither may
    // draw.
    bitmap.drawPolyLineFilled(points.data(), 4, 0, 0, {0, 0, 4, 8}, &white, 255, 1.0, 5.0, 12.0, 1.0, 1.0,
                              false, false);
    bitmap.drawPolyLineFilled(points.data(), 4, 0, -20, {0, 0, 4, 8}, &white, 255, 1.0, 5.0, 12.0, 1.0, 1.0,
                              false, false);
    EXPECT_TRUE(test::changedPixels(bitmap, Black).empty());
}

TEST_F(PolyLineTest, FilledBetweenTwoCurvesStepsTheAlpha) {
    test::makeBitmap(bitmap, 3, 10, Black);
    const auto upper = columns(0, {2, 2, 2});
    const auto lower = columns(0, {6, 6, 6});
    // Alpha 1 at the first curve's row 2, 0 at the second's row 6; rows 2 to 5 in
    // steps of (16384 - 65536) / 3.
    bitmap.drawPolyLineFilled2(upper.data(), lower.data(), 3, 0, 0, {0, 0, 3, 10}, &white, 255, 1.0, 10.0,
                               0.0, 0.0, 1.0, true);
    // The step is -16384, so the alphas are 65536, 49152, 32768 and 16384, which give 255, 191,
    // 128 and 64. Row 6, where the alpha would reach 0, is left out.
    EXPECT_EQ((std::vector<int>{0, 0, 255, 191, 128, 64, 0, 0, 0, 0}), column(1));

    // Blackening the bitmap again makes sure that any lit pixel would come from the second call,
    // which differs only in its last argument and must draw nothing.
    test::fillBitmap(bitmap, Black);
    bitmap.drawPolyLineFilled2(upper.data(), lower.data(), 3, 0, 0, {0, 0, 3, 10}, &white, 255, 1.0, 10.0,
                               0.0, 0.0, 1.0, false);
    EXPECT_TRUE(test::changedPixels(bitmap, Black).empty());
}

} // namespace
} // namespace zek::linear_bitmap_poly_lines_test

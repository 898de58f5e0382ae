#include "CLineDrawer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "CBrush.h"
#include "CLinearBitmap.h"
#include "UI/BitmapTestSupport.h"
#include "ZekTestResources.h"

namespace zek::line_drawer_test {
namespace {

using test::Rgbx;

constexpr Rgbx Black = {0, 0, 0, 0};

class LineDrawerTest : public test::BitmapTest {
protected:
    void SetUp() override { test::setSolidColor(white, {255, 255, 255}); }

    void draw(std::vector<CPoint> const& points, CBrush const& brush, double opacity = 1.0,
              CRectangleInt clip = {0, 0, 10, 10}) {
        bitmap.drawPolyLine(points.data(), (int)points.size(), 0, 0, &brush, clip, &white, 255, opacity);
    }

    // Coverage of rows y0..y1 and columns x0..x1 as the last line left it.
    std::vector<std::vector<int>> coverage(int x0, int x1, int y0, int y1) const {
        std::vector<std::vector<int>> out;
        for (int y = y0; y <= y1; ++y) {
            out.emplace_back();
            for (int x = x0; x <= x1; ++x)
                out.back().push_back(bitmap.getLineDrawer()->getCoverage(x, y));
        }
        return out;
    }

    CColor white;
};

TEST_F(LineDrawerTest, BitsForASize) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {60, 6}, {100, 7}, {128, 8}};
    for (auto [size, bits] : cases)
        EXPECT_EQ(bits, CLineDrawer::bitsFor(size)) << size;
}

TEST_F(LineDrawerTest, GridIsSizedByPowersOfTwo) {
    CBrush brush;
    test::makeTestBrush(brush, 4.0);
    test::makeBitmap(bitmap, 100, 60, Black);
    draw({{3, 4}, {5, 4}}, brush);
    ASSERT_NE(nullptr, bitmap.getLineDrawer());
    EXPECT_EQ(128, bitmap.getLineDrawer()->getGridWidth());
    EXPECT_EQ(64, bitmap.getLineDrawer()->getGridHeight());
}

TEST_F(LineDrawerTest, StampsCoverSinglePointsOverlapsAndShortSegments) {
    using Rows = std::vector<std::vector<int>>;
    struct Case {
        char const* name;
        double size;
        std::vector<CPoint> points;
        Rows rows; // coverage of columns 2..6, rows 3..5
    } const cases[] = {
        {"a single point draws nothing", 4.0, {{3, 4}}, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"two equal points stamp once at the point",
         4.0,
         {{3, 4}, {3, 4}},
         {{0, 0, 0, 0, 0}, {0, 255, 128, 0, 0}, {0, 64, 32, 0, 0}}},
        {"overlapping stamps combine by maximum",
         4.0,
         {{3, 4}, {4, 4}},
         {{0, 0, 0, 0, 0}, {0, 255, 255, 128, 0}, {0, 64, 64, 32, 0}}},
        // Spacing 2: one stamp at the start, the final one at the end.
        {"a segment shorter than the spacing",
         8.0,
         {{3, 4}, {4.5, 4}},
         {{0, 0, 0, 0, 0}, {0, 255, 255, 128, 0}, {0, 64, 64, 32, 0}}},
        // Spacing 2 over 4 pixels: stamps at 3 and 5, the final one at 7.
        {"stamps every quarter of the brush size",
         8.0,
         {{3, 4}, {7, 4}},
         {{0, 0, 0, 0, 0}, {0, 255, 128, 255, 128}, {0, 64, 32, 64, 32}}},
    };
    CBrush brush;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::makeTestBrush(brush, c.size);
        test::makeBitmap(bitmap, 10, 10, Black);
        draw(c.points, brush);
        if (c.points.size() < 2) {
            EXPECT_TRUE(test::changedPixels(bitmap, Black).empty());
            continue;
        }
        EXPECT_EQ(c.rows, coverage(2, 6, 3, 5));
    }
}

TEST_F(LineDrawerTest, DroppedLastSegmentGetsNoFinalStamp) {
    // The first segment runs down past the stamps' bottom bound (grid row 24, row
    // 16 of the bitmap) and is clipped there; its clipped end is stamped only when
    // it is the last segment.
    CBrush brush;
    test::makeTestBrush(brush, 4.0);
    test::makeBitmap(bitmap, 10, 10, Black);
    draw({{3, 2}, {3, 30}}, brush);
    EXPECT_EQ(64, bitmap.getLineDrawer()->getCoverage(3, 16));
    draw({{3, 2}, {3, 30}, {3, 40}}, brush);
    EXPECT_EQ(0, bitmap.getLineDrawer()->getCoverage(3, 16));
    // Inside the clip both lines look the same.
    EXPECT_EQ(254, bitmap.getPixel(3, 9)[0]);
}

TEST_F(LineDrawerTest, CompositingBlendsCoverageWithTheOpacity) {
    CBrush brush;
    test::makeTestBrush(brush, 4.0);
    struct Case {
        char const* name;
        double colorOpacity, opacity;
        std::vector<int> row4; // columns 3, 4
    } const cases[] = {
        // Coverage 255 at full opacity moves 255 / 256 of the way: 0 becomes 254.
        {"full", 1.0, 1.0, {254, 127}},
        // floor(255 * 255 * 16384 / 2^23) = 127; floor(255 * 128 * 16384 / 2^23) = 63.
        {"half", 0.5, 1.0, {127, 63}},
        {"half of half", 0.5, 0.5, {63, 31}},
        {"nothing", 1.0, 0.0, {0, 0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::setSolidColor(white, {255, 255, 255}, c.colorOpacity);
        test::makeBitmap(bitmap, 10, 10, Black);
        draw({{3, 4}, {3, 4}}, brush, c.opacity);
        EXPECT_EQ(c.row4, (std::vector<int>{bitmap.getPixel(3, 4)[0], bitmap.getPixel(4, 4)[0]}));
        EXPECT_EQ(0, bitmap.getPixel(3, 4)[3]);
    }
}

TEST_F(LineDrawerTest, PixelsOutsideTheClipStayUntouched) {
    CBrush brush;
    test::makeTestBrush(brush, 4.0);
    test::makeBitmap(bitmap, 10, 10, Black);
    // The stamps reach beyond the clip's right and bottom edges.
    draw({{1, 1}, {5, 5}}, brush, 1.0, {0, 0, 4, 4});
    for (auto const& p : test::changedPixels(bitmap, Black)) {
        int x = 0, y = 0;
        ASSERT_EQ(2, std::sscanf(p.c_str(), "(%d, %d)", &x, &y));
        EXPECT_TRUE(x < 4 && y < 4) << p;
    }
    EXPECT_EQ(254, bitmap.getPixel(3, 3)[0]);
    EXPECT_GT(bitmap.getLineDrawer()->getCoverage(4, 4), 0);
}

TEST_F(LineDrawerTest, ProductBrushesDrawSymmetricLines) {
    test::enterProductResources();
    CBrushSet set;
    ASSERT_EQ(0, set.loadSet("../../../Gfx/Brushes/brushes.bs"));
    auto line = [&](CBrush const* brush, CPoint from, CPoint to) {
        test::makeBitmap(bitmap, 32, 32, Black);
        const CPoint points[] = {from, to};
        bitmap.drawPolyLine(points, 2, 0, 0, brush, {0, 0, 32, 32}, &white, 255, 1.0);
    };
    // Radii in whole sixteenths of a pixel: a line on a pixel boundary covers the
    // rows (or columns) on either side of it alike.
    for (double width : {1.5, 2.0, 2.5}) {
        SCOPED_TRACE(width);
        CBrush const* brush = set.findBrush(width);
        ASSERT_NE(nullptr, brush);
        line(brush, {4, 16}, {28, 16});
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(bitmap.getPixel(16, 15 - d)[0], bitmap.getPixel(16, 16 + d)[0]) << d;
        EXPECT_GT(bitmap.getPixel(16, 15)[0], 100);
        EXPECT_EQ(0, bitmap.getPixel(16, 10)[0]);
        line(brush, {16, 4}, {16, 28});
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(bitmap.getPixel(15 - d, 16)[0], bitmap.getPixel(16 + d, 16)[0]) << d;
    }
    // The widest brush covers the two rows next to its centre fully.
    line(set.findBrush(4.4), {4, 16}, {28, 16});
    EXPECT_EQ(254, bitmap.getPixel(16, 15)[0]);
    EXPECT_EQ(254, bitmap.getPixel(16, 16)[0]);
}

} // namespace
} // namespace zek::line_drawer_test

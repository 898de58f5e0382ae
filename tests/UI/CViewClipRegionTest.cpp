/*
 * Checks the 16-bit rectangle and the clip region that cuts a rectangle into pieces, one per
 * 128-pixel sector. doUpdate() derives the region's rectangle, sector counts and pieces from
 * requestedRect and the parent's rectangle. It has to run again after either changes, with the
 * parent updated first.
 */
#include <gtest/gtest.h>

#include "CViewClipRegion.h"

namespace zek::view_clip_region_test {
namespace {

using R = CRectangleShort;

// Edges are rounded, not sizes: 2.45 goes to 2.5 and then 3, while 2.44 goes to 2.4 and then 2.
// From -2.5 with width 5 the edges become -3 and 3, so the width grows to 6.
TEST(RectangleShortTest, ImportRoundsEachEdgeToATenthFirst) {
    struct Case {
        CRectangle in;
        R out;
    };
    const Case cases[] = {
        {{2.45, 0, 10, 4}, R(3, 0, 10, 4)},
        {{2.44, 0, 10, 4}, R(2, 0, 10, 4)},
        {{0.3, 0.7, 9.4, 9.4}, R(0, 1, 10, 9)},
        {{-2.5, -0.45, 5, 1}, R(-3, -1, 6, 2)},
        // Beyond 16 bits the edges saturate, and a width that does not fit moves
        // the left edge, so the pixels from 0 on stay covered.
        {{-40000, 0, 40100, 10}, R(-32667, 0, 32767, 10)},
        {{100, 30000, 50000, 9000}, R(100, 30000, 32667, 2767)},
        {{-1e12, -1e12, 2e12, 2e12}, R(0, 0, 32767, 32767)},
    };
    for (Case const& c : cases) {
        R r;
        r.importRound(c.in);
        EXPECT_EQ(c.out, r) << c.in.x << " " << c.in.y << " " << c.in.width << " " << c.in.height;
    }
}

TEST(RectangleShortTest, ClipByNeverGoesNegative) {
    R r(0, 0, 50, 50);
    r.clipBy(R(100, 100, 10, 10));
    EXPECT_EQ(R(100, 100, 0, 0), r);
    R inside(10, 10, 100, 100);
    inside.clipBy(R(0, 0, 50, 60));
    EXPECT_EQ(R(10, 10, 40, 50), inside);
    R any(1, 2, 3, 4);
    // Clipping by an empty rectangle also resets the position to 0, whereas a rectangle that
    // merely misses keeps its own corner.
    any.clipBy(R());
    EXPECT_EQ(R(), any);
    R empty(5, 5, 0, 3);
    empty.clipBy(R(0, 0, 2, 2));
    EXPECT_EQ(R(5, 5, 0, 3), empty);
}

CViewClipRegion regionOf(R rect) {
    CViewClipRegion region;
    region.requestedRect = rect;
    region.doUpdate();
    return region;
}

TEST(ViewClipRegionTest, PiecesPerSector) {
    CViewClipRegion region = regionOf(R(100, 50, 200, 100));
    // From 100 to 300 the pieces are 28, 128 and 44 wide. Their positions are relative to their
    // own sector.
    EXPECT_EQ(3, region.sectorCountX);
    EXPECT_EQ(2, region.sectorCountY);
    EXPECT_EQ(R(0, 50, 128, 78), region.getSectorRect(1, 0));
    EXPECT_EQ(R(0, 0, 44, 22), region.getSectorRect(2, 1));
    EXPECT_EQ(R(100, 50, 28, 78), region.getSectorRect(0, 0));

    // Ending on a sector edge also counts the next sector, with an empty piece.
    CViewClipRegion edge = regionOf(R(0, 0, 128, 128));
    EXPECT_EQ(2, edge.sectorCountX);
    EXPECT_EQ(2, edge.sectorCountY);
    CRectangleInt area;
    const CRectangleInt whole(0, 0, 128, 128);
    EXPECT_TRUE(edge.getSectorDrawArea(0, 0, whole, area));
    EXPECT_EQ(whole, area);
    EXPECT_FALSE(edge.getSectorDrawArea(1, 0, whole, area));
    EXPECT_FALSE(edge.getSectorDrawArea(0, 1, whole, area));
    EXPECT_FALSE(edge.getSectorDrawArea(5, 0, whole, area));
    EXPECT_FALSE(edge.getSectorDrawArea(0, 0, CRectangleInt(0, 0, 0, 128), area));
}

TEST(ViewClipRegionTest, DrawAreaIsThePieceClampedToTheRedrawArea) {
    CViewClipRegion region = regionOf(R(32, 32, 96, 96));
    CRectangleInt area;
    ASSERT_TRUE(region.getSectorDrawArea(0, 0, CRectangleInt(0, 0, 64, 64), area));
    // The piece spans 32 to 128 and the redraw area ends at 64, which leaves 32 pixels each way.
    EXPECT_EQ(CRectangleInt(32, 32, 32, 32), area);
    // No overlap: true, but nothing to draw.
    ASSERT_TRUE(region.getSectorDrawArea(0, 0, CRectangleInt(0, 0, 16, 16), area));
    EXPECT_EQ(0, area.width);
}

TEST(ViewClipRegionTest, RegionsAreLimitedToRegionZero) {
    CViewClipRegion zero = regionOf(R(0, 0, 100, 100));
    CViewClipRegion outside;
    // The parent is held by pointer and has to outlive the region.
    outside.parent = &zero;
    outside.requestedRect = R(200, 200, 10, 10);
    outside.doUpdate();
    EXPECT_EQ(0, outside.sectorCountX);

    // The buffer grows to the largest piece count and keeps it.
    CViewClipRegion child;
    child.parent = &zero;
    child.requestedRect = R(50, 50, 100, 100);
    child.doUpdate();
    EXPECT_EQ(R(50, 50, 50, 50), child.rect);
    zero.requestedRect = R(0, 0, 1000, 300);
    zero.doUpdate();
    // Without the old limit the child spans 50 to 150, so two sectors each way and four pieces.
    child.doUpdate();
    EXPECT_EQ(2, child.sectorCountX);
    EXPECT_EQ(4, child.sectorRectCount);
    child.requestedRect = R(0, 0, 10, 10);
    child.doUpdate();
    // This is the size of the buffer, not the number of pieces in use, which is now one.
    EXPECT_EQ(4, child.sectorRectCount);
    EXPECT_GE(child.sectorRects.getCapacity(), 4);
}

} // namespace
} // namespace zek::view_clip_region_test

#include "CSectorMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CSector.h"
#include "UI/ViewTestSupport.h"
#include "ZekTestMemory.h"

namespace zek::test::sector_map_test {
namespace {

// SectorMapTest.xml: a 384 x 200 window, 4 columns and 2 rows.
class SectorMapTest : public ViewTreeTest {
protected:
    char const* fixture() const override { return "SectorMapTest.xml"; }

    void SetUp() override {
        ViewTreeTest::SetUp();
        rootView = view("");
        ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
        map = rootView->getSectorMap();
        ASSERT_NE(nullptr, map);
        ASSERT_EQ("", errorLines(map->resize(rootView, 384, 200)));
    }

    // The names of the views entered into a sector, highest z-index first and the
    // last added first within one.
    std::vector<std::string> members(int x, int y) {
        std::vector<std::string> out;
        CSector* sector = map->getSector(CPointInt(x, y));
        if (!sector) return out;
        for (auto it = sector->viewsByZIndex.begin(); it != sector->viewsByZIndex.end(); ++it)
            for (CViewBasePlacement* v : it->value)
                out.insert(out.begin(), str(v->getName()));
        return out;
    }

    std::vector<std::string> pending() {
        std::vector<std::string> out;
        for (CPointInt const& p : map->getPendingSectors())
            out.push_back(std::to_string(p.x) + "," + std::to_string(p.y));
        return out;
    }

    std::string nameAt(double x, double y, bool isForHint) {
        CViewBasePlacement* v = map->getViewAt(x, y, isForHint);
        return v ? str(v->getName()) : "-";
    }

    CSector& sector(int x, int y) { return *map->getSector(CPointInt(x, y)); }

    CView* rootView = nullptr;
    CSectorMap* map = nullptr;
};

TEST_F(SectorMapTest, ResizeMakesOneSectorMoreThanTheWindowFills) {
    EXPECT_EQ(4, map->getColumns());
    EXPECT_EQ(2, map->getRows());
    EXPECT_EQ((std::vector<std::string>{"0,0", "1,0", "2,0", "3,0", "0,1", "1,1", "2,1", "3,1"}), pending());
    CSector& s = sector(3, 1);
    EXPECT_EQ(CPointInt(3, 1), s.position);
    EXPECT_EQ(CRectangleInt(384, 128, 128, 128), s.pixelRect);
    EXPECT_EQ(128, s.bitmap.getWidth());
    EXPECT_EQ(128, s.snapshot.getHeight());
    EXPECT_EQ(nullptr, map->getSector(CPointInt(4, 0)));
    EXPECT_EQ(nullptr, map->getSector(CPointInt(0, -1)));

    // The same counts change nothing, even with another size inside the last sector.
    map->getPendingSectors().clear();
    CSector* kept = &sector(1, 1);
    ASSERT_EQ("", errorLines(map->resize(rootView, 390.4, 250)));
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(kept, &sector(1, 1));

    // A smaller grid keeps the sectors that stay; all are pending again.
    ASSERT_EQ("", errorLines(map->resize(rootView, 200, 100)));
    EXPECT_EQ(2, map->getColumns());
    EXPECT_EQ(1, map->getRows());
    EXPECT_EQ((std::vector<std::string>{"0,0", "1,0"}), pending());
    EXPECT_EQ(nullptr, map->getSector(CPointInt(1, 1)));

    ASSERT_EQ("", errorLines(map->resize(rootView, 0, 0)));
    EXPECT_EQ(1, map->getColumns());
    EXPECT_EQ(1, map->getRows());
}

TEST_F(SectorMapTest, ResizeThatRunsOutOfMemoryLeavesTheGrid) {
    CSector* kept = &sector(3, 1);
    {
        // The sectors' bitmaps (64 KiB) cannot be allocated.
        ScopedSystemAllocFailure failure(60000);
        const std::string error = errorLines(map->resize(rootView, 800, 300));
        EXPECT_NE(std::string::npos, error.find("/derize/Sources/UI/CSector(")) << error;
        EXPECT_NE(std::string::npos, error.find("/derize/Sources/UI/CSectorMap(")) << error;
    }
    EXPECT_EQ(4, map->getColumns());
    EXPECT_EQ(2, map->getRows());
    EXPECT_FALSE(map->getIsResizing());
    EXPECT_EQ(kept, &sector(3, 1));
    EXPECT_EQ("left", nameAt(50, 30, false));
    ASSERT_EQ("", errorLines(map->resize(rootView, 800, 300)));
    EXPECT_EQ(7, map->getColumns());
}

TEST_F(SectorMapTest, SectorRangesAreClampedIntoTheGrid) {
    struct Case {
        char const* name;
        CRectangle area;
        int x0, x1, y0, y1;
    } const cases[] = {
        {"too narrow", {10, 10, 1e-6, 20}, 0, -1, 0, -1},
        {"127.4 rounds to column 0", {127.4, 10, 1, 1}, 0, 0, 0, 0},
        {"127.5 rounds to column 1", {127.5, 10, 1, 1}, 1, 1, 0, 0},
        {"wholly right and below", {900, 500, 10, 10}, 3, 3, 1, 1},
        {"wholly left and above", {-300, -200, 10, 10}, 0, 0, 0, 0},
        {"across", {100, 100, 200, 50}, 0, 2, 0, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int x0, x1, y0, y1;
        map->convertAreaToSectorRange(c.area, x0, x1, y0, y1);
        EXPECT_EQ((std::vector<int>{c.x0, c.x1, c.y0, c.y1}), (std::vector<int>{x0, x1, y0, y1}));
    }
    CSectorMap empty;
    int x0, x1, y0, y1;
    empty.convertAreaToSectorRange({0, 0, 50, 50}, x0, x1, y0, y1);
    EXPECT_EQ((std::vector<int>{0, -1, 0, -1}), (std::vector<int>{x0, x1, y0, y1}));
    EXPECT_EQ(nullptr, empty.getViewAt(10, 10, false));
}

TEST_F(SectorMapTest, ViewsAreEnteredWhereTheirRectanglesReach) {
    // By z-index, highest first; invisible views and their children stay out.
    EXPECT_EQ((std::vector<std::string>{"plain-deco", "deco", "left", "wide", "root"}), members(0, 0));
    EXPECT_EQ((std::vector<std::string>{"wide", "root"}), members(1, 1));
    EXPECT_EQ((std::vector<std::string>{"dynamic", "wide", "root"}), members(1, 0));
    EXPECT_EQ((std::vector<std::string>{"redirector", "wide", "root"}), members(2, 0));
    EXPECT_EQ((std::vector<std::string>{"child", "parent", "wide", "root"}), members(2, 1));
    // The extra column beyond the window's 384 pixels holds no view.
    EXPECT_TRUE(members(3, 1).empty());
}

TEST_F(SectorMapTest, HitTestFindsTheTopmostView) {
    struct Case {
        double x, y;
        bool isForHint;
        char const* expected;
    } const cases[] = {
        {50, 30, false, "left"},      {105, 30, false, "left"}, // above "wide"
        {200, 30, false, "wide"},                               //
        {35, 85, false, "root"},                                // decorative views are passed over
        {35, 85, true, "deco"},       // unless they have a hint and one is asked for
        {75, 85, true, "-"},          // no hint anywhere up the tree
        {75, 85, false, "root"},      //
        {320, 150, false, "child"},   //
        {320, 150, true, "parent"},   // the nearest ancestor with a hint
        {340, 20, false, "left"},     // redirected
        {340, 50, false, "root"},     // hidden views are not entered
        {205, 105, false, "dynamic"}, //
        {-0.4, 10, false, "-"},       // column 0, but left of every view
        {-0.6, 10, false, "-"},       //
        {500, 10, false, "-"},        // beyond the grid
        {299.9, 30, false, "wide"},   //
        {300, 30, false, "root"},     // "wide" ends before 300
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.expected, nameAt(c.x, c.y, c.isForHint))
            << c.x << ", " << c.y << (c.isForHint ? " hint" : "");
}

TEST_F(SectorMapTest, RedrawsExtendUpdateAreasAndDropStaticSnapshots) {
    map->getPendingSectors().clear();
    CView* left = view("left");
    sector(0, 0).staticViews.add(left);
    sector(1, 0).staticViews.add(left);

    map->updateSectors({120, 10, 20, 1e-6}, left);
    EXPECT_TRUE(pending().empty());

    map->updateSectors({120, 10, 20, 20}, left);
    map->updateSectors({20, 5, 10, 10}, left);
    EXPECT_EQ((std::vector<std::string>{"0,0", "1,0"}), pending());
    EXPECT_EQ(CRectangle(20, 5, 120, 25), sector(0, 0).updateArea);
    EXPECT_EQ(CRectangle(120, 10, 20, 20), sector(1, 0).updateArea);
    EXPECT_TRUE(sector(0, 0).staticViews.isEmpty());
    EXPECT_TRUE(sector(1, 0).staticViews.isEmpty());

    // A dynamic view is never static, whatever the list holds.
    CView* dynamic = view("dynamic");
    sector(1, 1).staticViews.add(dynamic);
    EXPECT_FALSE(map->getIsViewStatic(CPointInt(1, 1), dynamic));
    map->updateSectors({200, 200, 5, 5}, dynamic);
    EXPECT_EQ(1, sector(1, 1).staticViews.getCount());
}

// A static view that is not in a snapshot yet (new, or moved in) is drawn over the
// snapshot: below the snapshot's static views it would cover them, so the snapshot goes;
// above them it is simply drawn on top and the snapshot stays.
TEST_F(SectorMapTest, RedrawsOfStaticViewsNewToASnapshotBelowItDropIt) {
    CView* wide = view("wide");
    CView* left = view("left");
    ASSERT_LT(wide->getZIndex(), left->getZIndex());
    struct Case {
        CView* inSnapshot;
        CView* redrawn;
        bool isDropped;
    } const cases[] = {{left, wide, true}, {wide, left, false}};
    for (Case const& c : cases) {
        sector(0, 0).staticViews.clear();
        sector(0, 0).staticViews.add(c.inSnapshot);
        map->updateSectors({100, 20, 10, 10}, c.redrawn);
        EXPECT_EQ(sector(0, 0).staticViews.isEmpty(), c.isDropped) << str(c.redrawn->getName());
    }
}

TEST_F(SectorMapTest, MovedViewsChangeSectors) {
    CView* left = view("left");
    const CRectangle oldArea(10, 10, 100, 50);
    map->getPendingSectors().clear();

    // Within the same range: only the old area's sectors are dirtied.
    map->moveView(left, oldArea, {20, 20, 100, 50});
    EXPECT_EQ((std::vector<std::string>{"0,0"}), pending());
    EXPECT_EQ(oldArea, sector(0, 0).updateArea);
    EXPECT_EQ("left", members(0, 0)[2]);

    // Into column 3: joins it, leaves column 0 (whose group stays).
    map->getPendingSectors().clear();
    sector(0, 0).updateArea = CRectangle();
    map->moveView(left, oldArea, {390, 10, 100, 50});
    EXPECT_EQ((std::vector<std::string>{"0,0"}), pending());
    EXPECT_EQ((std::vector<std::string>{"left"}), members(3, 0));
    EXPECT_EQ((std::vector<std::string>{"plain-deco", "deco", "wide", "root"}), members(0, 0));
    EXPECT_NE(nullptr, sector(0, 0).findGroup(left->getZIndex()));
    EXPECT_EQ(oldArea, sector(0, 0).updateArea);

    // Moved back where it is static: the snapshot goes instead of a redraw area.
    map->getPendingSectors().clear();
    sector(3, 0).staticViews.add(left);
    sector(3, 0).updateArea = CRectangle();
    map->moveView(left, {390, 10, 100, 50}, oldArea);
    EXPECT_TRUE(sector(3, 0).staticViews.isEmpty());
    // Only the old area's sectors are dirtied first, whether static or not.
    EXPECT_EQ(CRectangle(390, 10, 100, 50), sector(3, 0).updateArea);
    EXPECT_TRUE(members(3, 0).empty());
}

TEST_F(SectorMapTest, DeletedViewsLeaveTheirSectors) {
    CView* wide = view("wide");
    const CRectangle area = wide->getViewArea()->getTotalArea();
    map->getPendingSectors().clear();
    sector(1, 1).staticViews.add(wide);
    map->deleteView(wide, area);
    EXPECT_EQ((std::vector<std::string>{"0,0", "0,1", "1,0", "1,1", "2,0", "2,1"}), pending());
    EXPECT_EQ((std::vector<std::string>{"root"}), members(1, 1));
    // Static there: the snapshot list is emptied, the update area stays clean.
    EXPECT_TRUE(sector(1, 1).staticViews.isEmpty());
    EXPECT_TRUE(sector(1, 1).updateArea.isDegenerate());
    EXPECT_EQ(area, sector(1, 0).updateArea);
    EXPECT_EQ("root", nameAt(200, 30, false));
}

TEST_F(SectorMapTest, ClearedSnapshotsMakeSectorsPendingWithoutUpdateAreas) {
    CView* left = view("left");
    CView* wide = view("wide");
    map->getPendingSectors().clear();
    sector(0, 0).staticViews.add(wide);
    sector(0, 0).staticViews.add(left);
    sector(1, 0).staticViews.add(wide);
    map->clearSnapshot({100, 10, 60, 20}, left);
    EXPECT_EQ((std::vector<std::string>{"0,0", "1,0"}), pending());
    EXPECT_TRUE(sector(0, 0).staticViews.isEmpty());
    EXPECT_EQ(1, sector(1, 0).staticViews.getCount());
    EXPECT_TRUE(sector(0, 0).updateArea.isDegenerate());
}

} // namespace
} // namespace zek::test::sector_map_test

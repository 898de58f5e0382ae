#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CSector.h"
#include "CSectorMap.h"
#include "UI/BitmapTestSupport.h"
#include "UI/ViewTestSupport.h"

namespace zek::test {
namespace {

constexpr char TagDrawView[] = "test:draw-view";

// Paints its clip rectangle white and records the image-set range and the first
// colour entry of each pass.
class CDrawView : public CView {
public:
    static CObject* create() { return new CDrawView; }
    void draw(CSector const& sector) const override {
        passes.push_back(str(sector.imageSetRange));
        colors.push_back(getDrawColor(sector, 0));
        CColor white;
        white.assignLinear(255, 255, 255);
        const CRectangle& r = getViewArea()->getClipArea();
        sector.targetBitmap->drawFilledRect(CRectangleInt((int)r.x, (int)r.y, (int)r.width, (int)r.height),
                                            &white, 255, 1.0);
    }
    bool prepareDraw() override {
        ++prepared;
        return isWillDraw;
    }
    void setCumulativeOpacity(double value) { cumulativeOpacity = value; }

    mutable std::vector<std::string> passes;
    mutable std::vector<CColor const*> colors;
    int prepared = 0;
    bool isWillDraw = true;
};

class ViewDrawTest : public ViewTreeTest {
protected:
    char const* fixture() const override { return "ViewDrawTest.xml"; }

    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            registered = true;
            ensureViewRegistry();
            static CObjectHandlers handlers;
            CView::registerHandlers(handlers);
            ASSERT_EQ(0, CObject::registerCreator(TagDrawView, &CDrawView::create, &handlers));
        }
        ViewTreeTest::SetUp();
        CView* rootView = view("");
        ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
        ASSERT_EQ("", errorLines(rootView->getSectorMap()->resize(rootView, 256, 128)));
        sector = rootView->getSectorMap()->getSector(CPointInt(0, 0));
        makeBitmap(sector->bitmap, 128, 128, Black);
        sector->targetBitmap = &sector->bitmap;
        sector->clipRect = CRectangleInt(0, 0, 128, 128);
        box = view<CDrawView>("box");
    }

    int grey(int x, int y) { return colorAt(sector->bitmap, x, y)[0]; }

    static constexpr Rgbx Black = {0, 0, 0, 0};
    CSector* sector = nullptr;
    CDrawView* box = nullptr;
};

TEST_F(ViewDrawTest, OpacityDecidesBetweenNothingStraightAndLayer) {
    struct Case {
        double opacity;
        int inside; // the grey of a pixel inside the box
    } const cases[] = {{0.0009, 0}, {0.999, 255}, {1.0, 255}, {0.5, 128}};
    for (Case const& c : cases) {
        fillBitmap(sector->bitmap, Black);
        box->setCumulativeOpacity(c.opacity);
        box->drawAll(*sector);
        EXPECT_EQ(c.inside, grey(50, 30)) << c.opacity;
        EXPECT_EQ(0, grey(5, 70)) << c.opacity;
        EXPECT_EQ(&sector->bitmap, sector->targetBitmap);
    }
}

TEST_F(ViewDrawTest, MorphDrawsEachSideAboveTheMinimumWeight) {
    auto* data = box->getStateData();
    ASSERT_NE(nullptr, data);
    data->isMorphRunning = true;
    data->morph.from.imageSetRange = "from";
    data->morph.to.imageSetRange = "to";
    struct Case {
        double progress, opacity;
        std::vector<std::string> passes;
        int inside;
    } const cases[] = {
        {0.005, 1.0, {"from"}, 254},      // 255 x 0.995
        {0.995, 1.0, {"to"}, 254},        // 255 x 0.995
        {0.5, 1.0, {"from", "to"}, 191},  // 128, then half-way from 128 to 255
        {0.5, 0.5, {"from", "to"}, 96},   // the faded result merged once at 0.5
    };
    for (Case const& c : cases) {
        fillBitmap(sector->bitmap, Black);
        box->passes.clear();
        data->morph.progress = c.progress;
        box->setCumulativeOpacity(c.opacity);
        box->drawAll(*sector);
        EXPECT_EQ(c.passes, box->passes) << c.progress;
        EXPECT_NEAR(c.inside, grey(50, 30), 1) << c.progress << " " << c.opacity;
        EXPECT_EQ("to", str(sector->imageSetRange)); // set for both sides, drawn or not
        EXPECT_EQ(&sector->bitmap, sector->targetBitmap);
    }
}

TEST_F(ViewDrawTest, EachMorphSidePaintsWithItsColourStateWithoutChangingTheTable) {
    auto* data = box->getStateData();
    ASSERT_NE(nullptr, data);
    data->isMorphRunning = true;
    data->morph.progress = 0.5;
    data->morph.from.colorState = "Hover";
    data->morph.to.colorState = "Active";
    ASSERT_TRUE(box->getIsPrepareDraw(1));
    CViewColors* table = box->getViewColors();
    const int shown = table->getColorStateIndex();
    box->drawAll(*sector);
    ASSERT_EQ(2u, box->colors.size());
    EXPECT_EQ(table->findColor(CString("Panel_Hover")), box->colors[0]);
    EXPECT_EQ(table->findColor(CString("Panel_Active")), box->colors[1]);
    EXPECT_NE(box->colors[0], box->colors[1]);
    EXPECT_EQ(shown, table->getColorStateIndex());

    // A view borrowing the table paints in its owner's state.
    auto* borrower = view<CDrawView>("borrower");
    ASSERT_TRUE(borrower->getIsColorShared());
    ASSERT_TRUE(borrower->getIsPrepareDraw(1));
    borrower->drawAll(*sector);
    ASSERT_EQ(1u, borrower->colors.size());
    EXPECT_EQ(table->findColor(CString("Panel_Hover")), borrower->colors[0]);
    EXPECT_EQ(shown, table->getColorStateIndex());
}

TEST_F(ViewDrawTest, DisabledViewFillsInItsDisabledColourAndNullDrawsNothing) {
    CColor red;
    setSolidColor(red, {255, 0, 0});
    const int region = box->getViewClipRegion();
    box->drawFilledRect(*sector, region, nullptr, 0);
    EXPECT_TRUE(changedPixels(sector->bitmap, Black).empty());
    box->drawFilledRect(*sector, region, &red, 0);
    EXPECT_EQ((Rgb{255, 0, 0}), colorAt(sector->bitmap, 50, 30));
    EXPECT_EQ(Black, pixelAt(sector->bitmap, 5, 5)); // outside the box

    ASSERT_EQ("", errorLines(box->setAttribute("is-disabled", "true", true)));
    ASSERT_TRUE(box->getIsPrepareDraw(1));
    auto* disabled = const_cast<CColor*>(box->getViewColors()->getDisabledColor());
    ASSERT_NE(nullptr, disabled);
    setSolidColor(*disabled, {0, 200, 0});
    box->drawFilledRect(*sector, region, &red, 0);
    EXPECT_EQ((Rgb{0, 200, 0}), colorAt(sector->bitmap, 50, 30));
    // Simple lines keep the caller's colour.
    box->drawSimpleLine(*sector, CPointInt(20, 40), CPointInt(30, 40), 1.0, &red, 0);
    EXPECT_EQ((Rgb{255, 0, 0}), colorAt(sector->bitmap, 25, 40));
}

TEST_F(ViewDrawTest, PreparesOncePerFrame) {
    box->isWillDraw = false;
    EXPECT_FALSE(box->getIsPrepareDraw(1));
    box->isWillDraw = true;
    EXPECT_FALSE(box->getIsPrepareDraw(1)); // same frame: the first answer stands
    EXPECT_TRUE(box->getIsPrepareDraw(2));
    EXPECT_EQ(2, box->prepared);
    box->redrawAll(); // a redraw request prepares again, even in a frame already seen
    EXPECT_TRUE(box->getIsPrepareDraw(1));
    EXPECT_EQ(3, box->prepared);
}

TEST_F(ViewDrawTest, DebugAreaInvertsTheViewsClipRegion) {
    view<CDrawView>("debug")->drawAll(*sector);
    // White from the view, then its 20 x 20 region inverted over it: bytes 3, 0, 1
    // and 2 by 255, 255, 255 and 64.
    EXPECT_EQ((Rgbx{0, 0, 191, 255}), pixelAt(sector->bitmap, 5, 5));
    EXPECT_EQ((Rgbx{0, 0, 191, 255}), pixelAt(sector->bitmap, 19, 19));
    EXPECT_EQ(Black, pixelAt(sector->bitmap, 20, 20));
}

TEST_F(ViewDrawTest, SimpleLinesAreClampedToTheDrawArea) {
    // Sector (1, 0): window x 128..255; redraw area x 10..59, y 20..99.
    sector = view("")->getSectorMap()->getSector(CPointInt(1, 0));
    makeBitmap(sector->bitmap, 128, 128, Black);
    sector->targetBitmap = &sector->bitmap;
    sector->clipRect = CRectangleInt(10, 20, 50, 80);
    CColor white;
    setSolidColor(white, {255, 255, 255});
    struct Case {
        char const* what;
        CPointInt from, to;
        double opacity;
        std::vector<std::string> pixels; // first and last changed pixel, or none
    } const cases[] = {
        {"horizontal, both ends clamped", {100, 30}, {300, 30}, 1.0, {"(10, 30)", "(59, 30)"}},
        {"horizontal, ends swapped", {170, 40}, {150, 40}, 1.0, {"(22, 40)", "(42, 40)"}},
        {"horizontal above the area", {150, 19}, {170, 19}, 1.0, {}},
        {"horizontal right of the area", {188, 30}, {200, 30}, 1.0, {}},
        {"vertical, both ends clamped", {140, 0}, {140, 500}, 1.0, {"(12, 20)", "(12, 99)"}},
        {"vertical left of the area", {137, 30}, {137, 40}, 1.0, {}},
        {"vertical on the area's last column", {187, 99}, {187, 120}, 1.0, {"(59, 99)"}},
        {"strength rounds to 0", {150, 30}, {170, 30}, 0.4 / 65536, {}},
    };
    for (Case const& c : cases) {
        fillBitmap(sector->bitmap, Black);
        view("")->drawSimpleLine(*sector, c.from, c.to, c.opacity, &white, 255);
        std::vector<std::string> changed = changedPixels(sector->bitmap, Black);
        if (changed.size() > 2) changed.erase(changed.begin() + 1, changed.end() - 1);
        EXPECT_EQ(c.pixels, changed) << c.what;
    }
}

TEST(ViewDrawGeometry, TilesCoverTheSectorOnBothSidesOfThePosition) {
    struct Case {
        int position, size, origin, extent;
        int start, count;
    } const cases[] = {
        {-18, 50, 0, 128, -18, 3},  // -18, 32, 82
        {82, 50, 0, 128, -18, 3},   // stepped back from the right
        {-418, 50, 0, 128, -18, 3}, // moved forward by whole tiles
        {0, 128, 128, 128, 128, 1}, // one tile exactly on the sector
        {200, 64, 128, 128, 72, 3}, // 72, 136, 200 cover 128..255
    };
    for (Case const& c : cases) {
        int start = c.position;
        EXPECT_EQ(c.count, CView::getTileRange(start, c.size, c.origin, c.extent)) << c.position;
        EXPECT_EQ(c.start, start) << c.position;
    }
}

TEST(ViewDrawGeometry, AlignedCoordinates) {
    struct Case {
        int start, extent, size, alignment, coord;
    } const cases[] = {
        {40, 30, 20, 0, 45}, // centred
        {30, 31, 20, 0, 36}, // 5.5 rounds away from zero
        {30, 9, 20, 0, 24},  // -5.5 as well
        {20, 40, 25, 1, 35}, // right or bottom
        {20, 40, 25, -1, 20}, // left or top
        {20, 40, 25, 7, 20},  // any other code too
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.coord, CView::getAlignedCoord(c.start, c.extent, c.size, c.alignment))
            << c.start << " " << c.extent << " " << c.size << " " << c.alignment;
}

} // namespace
} // namespace zek::test

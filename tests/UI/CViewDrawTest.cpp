/*
 * Draws views into a 128 x 128 sector bitmap and checks the outcome pixel by pixel. The fixture
 * loads a view tree, sizes the root view's sector map to two sectors side by side and makes one of
 * them the target; a test then sets opacity, morph, colour or clip state, calls a draw method and
 * reads the bitmap back. Colours, image lists and the disabled state must be prepared before the
 * draw that relies on them. The image tests add a small image set to the same fixture, and the
 * geometry tests call static helpers of CView with plain numbers and need no view tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CSector.h"
#include "CSectorMap.h"
#include "CWaveform.h"
#include "UI/BitmapTestSupport.h"
#include "UI/ViewTestSupport.h"

namespace zek::test::view_draw_test {
namespace {

constexpr char TagDrawView[] = "test:draw-view";

// Paints its clip rectangle white and records the image-set range and the first
// colour entry of each pass.
class CDrawView : public CView {
public:
    static CObject* create() { return new CDrawView; }
    // Paints through targetBitmap and not through the sector's own bitmap, so the paint follows
    // whatever target drawAll has set for the pass. The clip area is used as bitmap coordinates
    // with no sector offset, which fits sector column 0, where window and bitmap coordinates
    // agree.
    void draw(CSector const& sector) const override {
        passes.push_back(str(sector.imageSetRange));
        colors.push_back(getDrawColor(sector, 0));
        CColor white;
        white.assignLinear(255, 255, 255);
        const CRectangle& r = getViewArea()->getClipArea();
        sector.targetBitmap->drawFilledRect(CRectangleInt((int)r.x, (int)r.y, (int)r.width, (int)r.height),
                                            &white, 255, 1.0);
    }
    // Counts the calls that get through, so an answer that getIsPrepareDraw repeats from memory
    // shows as an unchanged count.
    bool prepareDraw() override {
        ++prepared;
        return isWillDraw;
    }
    // Writes the field directly, so a test chooses the exact value that the next drawAll works
    // with.
    void setCumulativeOpacity(double value) { cumulativeOpacity = value; }
    void setImageSet(CImageSet* set) { imageSet = set; }

    // Mutable because draw is const. Both lists grow by one entry per call, so equal indexes
    // belong to the same pass; neither is emptied by drawing, so a test that draws repeatedly has
    // to clear what it compares.
    mutable std::vector<std::string> passes;
    mutable std::vector<CColor const*> colors;
    int prepared = 0;
    bool isWillDraw = true;
};

class ViewDrawTest : public ViewTreeTest {
protected:
    char const* fixture() const override { return "ViewDrawTest.xml"; }

    // The creator is registered under the mark, ahead of the base SetUp, so that the tag is known
    // by the time views are looked up as CDrawView. The handler table is static because its
    // address is handed to the registry, which outlasts a single test.
    void SetUp() override {
        static RegistryMark registered;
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
        // 256 x 128 gives two sectors of 128 x 128: column 0 shows window x 0..127 and column 1
        // shows 128..255.
        ASSERT_EQ("", errorLines(rootView->getSectorMap()->resize(rootView, 256, 128)));
        useSector(0, CRectangleInt(0, 0, 128, 128));
        box = view<CDrawView>("box");
    }

    // Draws into sector (column, 0), black, redrawing the part redraw of it.
    void useSector(int column, CRectangleInt const& redraw) {
        // The column is a sector index, while the redraw rectangle is in pixels of that sector: x
        // 10 in column 1 is window x 138. Drawing goes through targetBitmap but the checks read
        // bitmap, so the two have to be joined here before a draw. The bitmap is made anew, which
        // drops what an earlier draw left.
        sector = view("")->getSectorMap()->getSector(CPointInt(column, 0));
        makeBitmap(sector->bitmap, 128, 128, Black);
        sector->targetBitmap = &sector->bitmap;
        sector->clipRect = redraw;
    }

    // Reads one channel, which is enough where white is painted on black and the colour channels
    // stay equal.
    int grey(int x, int y) { return colorAt(sector->bitmap, x, y)[0]; }

    // The fourth byte is 0 as well, so comparing a whole pixel with Black also notices a write to
    // that byte alone.
    static constexpr Rgbx Black = {0, 0, 0, 0};
    CSector* sector = nullptr;
    CDrawView* box = nullptr;
};

// 0.0009 lies under the limit of 0.001 and leaves the pixel black, while 0.5 blends white over
// black to 255 x 0.5 = 127.5, so 128. The pixel at (5, 70) lies outside the box and has to stay
// black whichever way the view was drawn.
TEST_F(ViewDrawTest, OpacityDecidesBetweenNothingStraightAndLayer) {
    struct Case {
        double opacity;
        int inside; // the grey of a pixel inside the box
    } const cases[] = {{0.0009, 0}, {0.999, 255}, {1.0, 255}, {0.5, 128}};
    for (Case const& c : cases) {
        // Blending starts from what the bitmap holds, so a pixel left from the case before would
        // raise the next result.
        fillBitmap(sector->bitmap, Black);
        box->setCumulativeOpacity(c.opacity);
        box->drawAll(*sector);
        EXPECT_EQ(c.inside, grey(50, 30)) << c.opacity;
        EXPECT_EQ(0, grey(5, 70)) << c.opacity;
        // The target has to be the sector's own bitmap again after drawAll, or the next view would
        // paint into the wrong one.
        EXPECT_EQ(&sector->bitmap, sector->targetBitmap);
    }
}

// The from side weighs 1 - progress and the to side weighs progress, and a side at 0.005 is
// skipped. The last case shows that the view's opacity is applied once to the finished mix: 191 x
// 0.5 is about 96. Applied to both sides separately, it would give 64 and then 64 + 0.25 x 191,
// about 112.
TEST_F(ViewDrawTest, MorphDrawsEachSideAboveTheMinimumWeight) {
    auto* data = box->getStateData();
    ASSERT_NE(nullptr, data);
    // The morph state is written by hand, so no animation or clock has to run and the progress
    // stays exactly where a case puts it.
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

// Colours are compared by address: getDrawColor has to hand out the table's own entry for the
// state of the side being painted, not an equal copy.
TEST_F(ViewDrawTest, EachMorphSidePaintsWithItsColourStateWithoutChangingTheTable) {
    auto* data = box->getStateData();
    ASSERT_NE(nullptr, data);
    data->isMorphRunning = true;
    data->morph.progress = 0.5;
    data->morph.from.colorState = "Hover";
    data->morph.to.colorState = "Active";
    ASSERT_TRUE(box->getIsPrepareDraw(1));
    CViewColors* table = box->getViewColors();
    // Read before the draw and compared after it. Views that borrow the table depend on its state,
    // so painting a side in another state must leave the index as it was.
    const int shown = table->getColorStateIndex();
    box->drawAll(*sector);
    ASSERT_EQ(2u, box->colors.size());
    EXPECT_EQ(table->findColor(CString("Panel_Hover")), box->colors[0]);
    EXPECT_EQ(table->findColor(CString("Panel_Active")), box->colors[1]);
    // Guards the two checks above: if both names led to the same pointer, null included, they
    // would pass without showing that the sides differ.
    EXPECT_NE(box->colors[0], box->colors[1]);
    EXPECT_EQ(shown, table->getColorStateIndex());

    // A view borrowing the table paints in its owner's state.
    auto* borrower = view<CDrawView>("borrower");
    ASSERT_TRUE(borrower->getIsColorShared());
    // The borrower is prepared on its own although the table belongs to box. Box is still half-way
    // through its morph, yet the borrower is expected to paint a single pass, in the colour of
    // box's from side.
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
    // Region indexes run from 0 to count - 1, so the count itself is the first one out of range.
    box->drawFilledRect(*sector, box->getClipRegionCount(), &red, 0); // no such region
    EXPECT_TRUE(changedPixels(sector->bitmap, Black).empty());
    box->drawFilledRect(*sector, region, &red, 0);
    EXPECT_EQ((Rgb{255, 0, 0}), colorAt(sector->bitmap, 50, 30));
    EXPECT_EQ(Black, pixelAt(sector->bitmap, 5, 5)); // outside the box

    ASSERT_EQ("", errorLines(box->setAttribute("is-disabled", "true", true)));
    // The disabled state is taken over when the view is prepared, so this has to stand between
    // setting the attribute and filling. Without it the fill below could still use the caller's
    // red.
    ASSERT_TRUE(box->getIsPrepareDraw(1));
    auto* disabled = const_cast<CColor*>(box->getViewColors()->getDisabledColor());
    ASSERT_NE(nullptr, disabled);
    // The disabled colour is overwritten with a green of the test's own, so the pixel tells which
    // of the two colours was used.
    setSolidColor(*disabled, {0, 200, 0});
    box->drawFilledRect(*sector, region, &red, 0);
    EXPECT_EQ((Rgb{0, 200, 0}), colorAt(sector->bitmap, 50, 30));
    // Simple lines keep the caller's colour.
    box->drawSimpleLine(*sector, CPointInt(20, 40), CPointInt(30, 40), 1.0, &red, 0);
    EXPECT_EQ((Rgb{255, 0, 0}), colorAt(sector->bitmap, 25, 40));
}

// The answer is kept per frame number. The count is 1 after both questions for frame 1, 2 after
// frame 2, and 3 once redrawAll has dropped the kept answer and frame 1 is asked for again.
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
    // White leaves the bytes at 255, 255, 255 and 0. Inverting turns bytes 0 and 1 into 255 - 255
    // = 0, byte 2 into 255 - 64 = 191 and byte 3 from 0 into 255.
    view<CDrawView>("debug")->drawAll(*sector);
    // White from the view, then its 20 x 20 region inverted over it: bytes 3, 0, 1
    // and 2 by 255, 255, 255 and 64.
    EXPECT_EQ((Rgbx{0, 0, 191, 255}), pixelAt(sector->bitmap, 5, 5));
    // The last pixel inside the 20 x 20 region; (20, 20) below is the first one outside, so a
    // region one pixel too large or too small shows here.
    EXPECT_EQ((Rgbx{0, 0, 191, 255}), pixelAt(sector->bitmap, 19, 19));
    EXPECT_EQ(Black, pixelAt(sector->bitmap, 20, 20));
}

TEST_F(ViewDrawTest, SimpleLinesAreClampedToTheDrawArea) {
    // Sector (1, 0): window x 128..255; redraw area x 10..59, y 20..99.
    useSector(1, CRectangleInt(10, 20, 50, 80));
    CColor white;
    setSolidColor(white, {255, 255, 255});
    // Ends are window coordinates and the expected pixels are sector coordinates, 128 less. The
    // area covers window x 138..187, so 100 and 300 clamp to 138 and 187, which are sector x 10
    // and 59. Both ends belong to the line: 150..170 colours 22..42.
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
        // Keeps the first and last pixel of a longer list. A single changed pixel stays a list of
        // one, which is what the case on the last column expects.
        if (changed.size() > 2) changed.erase(changed.begin() + 1, changed.end() - 1);
        EXPECT_EQ(c.pixels, changed) << c.what;
    }
}

// The two limits differ at the boundary: a side of exactly 0.1 is already too small, while an
// opacity of exactly 0.001 is still drawn.
TEST(ViewDrawGeometry, ViewsBelowATenthOfAPixelOrAThousandthOpacityAreNotDrawn) {
    struct Case {
        double width, height, opacity;
        bool isDrawn;
    } const cases[] = {
        {0.1, 20, 1.0, false}, {0.11, 20, 1.0, true},   {20, 0.1, 1.0, false},
        {20, 0.11, 1.0, true}, {20, 20, 0.0009, false}, {20, 20, 0.001, true},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.isDrawn, CView::getIsVisibleEnough(CRectangle(5, 5, c.width, c.height), c.opacity))
            << c.width << " x " << c.height << " at " << c.opacity;
}

// One point a pixel column from window x firstX on: a slow wave around row 60.
CView::PointBuffer makeCurve(double firstX, int count, double offsetY = 0.0) {
    // With no offset y swings between 20 and 100, one wave taking about 126 points (2 pi / 0.05).
    // An offset of 25 moves that to 45..125, which gives the lower curve for the form that fills
    // between two. Points are exactly 1 apart in x, as the per-column calls require.
    CView::PointBuffer points;
    points.allocinit(count);
    for (int i = 0; i < count; ++i)
        points[i] = CPoint(firstX + i, 60.0 + offsetY + 40.0 * std::sin(i * 0.05));
    return points;
}

// The pixels where two bitmaps of one size differ, as "(x, y)".
std::vector<std::string> differingPixels(CLinearBitmap const& a, CLinearBitmap const& b) {
    // The loop bounds come from a alone, so b must be at least as large. Names are collected row
    // by row, from left to right.
    std::vector<std::string> out;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pixelAt(a, x, y) != pixelAt(b, x, y)) out.push_back(pixelName(x, y));
    return out;
}

// The view may pass on just the points near the sector, and this proves that the shortcut shows in
// no pixel: the same curve goes uncut into a reference bitmap, and the two bitmaps must match.
TEST_F(ViewDrawTest, PerColumnCurvesAreCutToTheSectorWithoutChangingItsPixels) {
    // Sector (1, 0): window x 128..255, redraw area x 10..59, y 20..99. The root
    // view covers the window, so the draw area is the redraw area.
    useSector(1, CRectangleInt(10, 20, 50, 80));
    CView* root = view("");
    CRectangle const& total = root->getViewArea()->getTotalArea();
    CLinearBitmap reference;
    CColor white;
    setSolidColor(white, {255, 255, 255});
    // A square stamp 8 pixels wide, centred on the line, reaching 4 pixels each way.
    CBrush brush;
    // The stamp needs footprint x footprint bytes, here 8 x 8 = 64. All are 255, so its edge is as
    // strong as its middle, and a point wrongly cut away just outside the area would leave a
    // visible gap inside it.
    brush.radius = 4.0;
    brush.size = 8.0;
    brush.footprint = 8;
    std::fill_n(brush.ownData.allocinit(64), 64, (unsigned char)255);

    // Each form through the view, and the same call on the whole curve straight
    // into the reference bitmap.
    struct Form {
        // The two calls of a form must carry the same colour, opacity and strengths, so a change
        // to one belongs in the other too. The direct call does by hand what the view does for
        // itself: it shifts window x by -128 and clips to the sector's redraw area.
        char const* name;
        std::function<void(CView::PointBuffer const&, CView::PointBuffer const&)> view;
        std::function<void(CLinearBitmap&, CPoint const*, CPoint const*, int)> direct;
    } const forms[] = {
        {"brush line",
         [&](auto const& p, auto const&) { root->drawPolyLine(*sector, p, &brush, 1.0, &white, 0, true); },
         [&](CLinearBitmap& b, CPoint const* p, CPoint const*, int n) {
             b.drawPolyLine(p, n, -128, 0, &brush, sector->clipRect, &white, 0, 1.0);
         }},
        {"fast",
         [&](auto const& p, auto const&) {
             root->drawPolyLineFast(*sector, p, 1.0, &white, 0, true, false, 0, 0, false, 1.0);
         },
         [&](CLinearBitmap& b, CPoint const* p, CPoint const*, int n) {
             b.drawPolyLineFastPerPixel(p, n, -128, 0, sector->clipRect, &white, 0, 1.0);
         }},
        {"filled, split",
         [&](auto const& p, auto const&) {
             root->drawPolyLineFast(*sector, p, 1.0, &white, 0, true, true, 0.2, 0.9, true, 0.75);
         },
         [&](CLinearBitmap& b, CPoint const* p, CPoint const*, int n) {
             // One view call with a split at 0.75 matches two direct fills. For a height of 128
             // the first is passed 0.75 x 128 + 1 = 97 and total.y, the second 32 and a start 96
             // further down, with 0.2 and 0.9 in reverse order.
             b.drawPolyLineFilled(p, n, -128, 0, sector->clipRect, &white, 0, 1.0, 0.75 * total.height + 1.0,
                                  total.y, 0.2, 0.9, true, false);
             b.drawPolyLineFilled(p, n, -128, 0, sector->clipRect, &white, 0, 1.0, 0.25 * total.height,
                                  0.75 * total.height + total.y, 0.9, 0.2, true, true);
         }},
        {"between two curves",
         [&](auto const& p, auto const& q) {
             root->drawPolyLineFast2(*sector, p, q, 1.0, &white, 0, true, 0.3, 1.0, true);
         },
         [&](CLinearBitmap& b, CPoint const* p, CPoint const* q, int n) {
             b.drawPolyLineFilled2(p, q, n, -128, 0, sector->clipRect, &white, 0, 1.0, total.height + 1.0,
                                   total.y, 0.3, 1.0, true);
         }},
    };
    // The area covers window x 138..187. A curve of 115 points from x 20 ends at 134, where even
    // the 4-pixel reach of the stamp stops short of 138; with 150 points it ends at 169, well
    // inside. The quarter pixel in the first case puts the points between whole columns.
    struct Case {
        char const* what;
        double firstX;
        int count;
        bool isDrawn;
    } const cases[] = {
        {"from far left to far right", -400.25, 1200, true},
        {"starting inside the area", 150.0, 40, true},
        {"ending inside the area", 20.0, 150, true},
        {"ending just left of the area", 20.0, 115, false},
        {"right of the area", 200.0, 50, false},
        {"far left of the area", -500.0, 100, false},
    };
    for (Form const& f : forms) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.what);
            const CView::PointBuffer upper = makeCurve(c.firstX, c.count);
            const CView::PointBuffer lower = makeCurve(c.firstX, c.count, 25.0);
            makeBitmap(sector->bitmap, 128, 128, Black);
            makeBitmap(reference, 128, 128, Black);
            f.view(upper, lower);
            f.direct(reference, upper.getPtr(), lower.getPtr(), c.count);
            EXPECT_EQ(std::vector<std::string>(), differingPixels(reference, sector->bitmap));
            // Looks at the reference, which the check above has tied to the sector. Without this,
            // two bitmaps that both stayed black by mistake would count as a match.
            EXPECT_EQ(c.isDrawn, !changedPixels(reference, Black).empty());
        }
    }
}

// Five calls that must leave the bitmap black: no brush, no points for either kind of line, curves
// of 128 and 100 points, and two empty curves, whose equal lengths are not enough.
TEST_F(ViewDrawTest, PolyLinesNeedPointsABrushAndCurvesOfOneLength) {
    CColor white;
    setSolidColor(white, {255, 255, 255});
    CBrush brush;
    makeTestBrush(brush, 4.0);
    CView* root = view("");
    const CView::PointBuffer none{}, curve = makeCurve(0.0, 128), shorter = makeCurve(0.0, 100);
    root->drawPolyLine(*sector, curve, nullptr, 1.0, &white, 0, true);
    root->drawPolyLine(*sector, none, &brush, 1.0, &white, 0, true);
    root->drawPolyLineFast(*sector, none, 1.0, &white, 0, true, false, 0, 0, false, 1.0);
    root->drawPolyLineFast2(*sector, curve, shorter, 1.0, &white, 0, true, 0.3, 1.0, true);
    root->drawPolyLineFast2(*sector, none, none, 1.0, &white, 0, true, 0.3, 1.0, true);
    EXPECT_TRUE(changedPixels(sector->bitmap, Black).empty());
    // Not per column, the whole line is passed; the bitmap clips it.
    const CPoint ends[] = {{-50.0, 5.0}, {300.0, 5.0}};
    CView::PointBuffer line;
    std::copy(ends, ends + 2, line.allocinit(2));
    root->drawPolyLineFast(*sector, line, 1.0, &white, 0, false, false, 0, 0, false, 1.0);
    // One pixel for each sector column x 0..127; the parts of the line from -50 and up to 300 fall
    // away.
    EXPECT_EQ(128u, changedPixels(sector->bitmap, Black).size());
}

TEST_F(ViewDrawTest, WaveformGetsTheSectorsBitmapOffsetAndClip) {
    // Sector (1, 0): window x 128..255; redraw area x 10..59, y 20..99.
    useSector(1, CRectangleInt(10, 20, 50, 80));
    // Full-height columns over the whole width of a 100 x 50 rectangle at x 130.
    CWaveform waveform;
    waveform.setSpan(1.0);
    waveform.setStepRate(100.0);
    // 201 elements run from 9.0 to 10.0, which matches the span of 1.0 and the 10.0 given to
    // prepareDraw. At 0.005 apart they come twice per step of 1/100, so no column is left without
    // a value.
    for (int i = 0; i <= 200; ++i)
        waveform.addElement(9.0 + i * 0.005, {0.0, -1.0, 1.0});
    const CRectangle rect(130, 0, 100, 50);
    waveform.prepareDraw(rect, true, 10.0);
    CColor white;
    setSolidColor(white, {255, 255, 255});
    CBrush brush;
    makeTestBrush(brush, 2.0);
    view("")->drawWaveform(*sector, rect, waveform, nullptr, &white, 3, nullptr, 4, true);
    EXPECT_TRUE(changedPixels(sector->bitmap, Black).empty()) << "no brush, nothing drawn";
    view("")->drawWaveform(*sector, rect, waveform, &brush, &white, 3, nullptr, 4, true);
    const std::vector<std::string> changed = changedPixels(sector->bitmap, Black);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ("(10, 20)", changed.front());
    EXPECT_EQ("(59, 50)", changed.back()) << "cut to the redraw area";
    // 50 columns, x 10..59, by 31 rows, y 20..50. The rectangle spans window x 130..229, wider
    // than the redraw area, so the sides are cut by the clip while the bottom row comes from the
    // waveform itself.
    EXPECT_EQ(50u * 31u, changed.size());
}

// A one-channel run-length layer of width x height, opaque where isCovered.
void addLayer(CImage& image, int slot, int width, int height, std::function<bool(int, int)> const& isCovered,
              int colorPosition = 128) {
    // Four bytes a pixel, of which byte 3 alone carries the coverage. The others stay 0, since the
    // tests draw the layers in colours supplied at draw time.
    std::vector<unsigned char> source(width * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source[(y * width + x) * 4 + 3] = isCovered(x, y) ? 255 : 0;
    CImageLayer* layer = image.addLayer();
    layer->compile(slot, source.data(), width, height, 32, 0, 0, 0, 0, 0.0, 1, -1.0, false, 0);
    layer->data.colorPosition = colorPosition;
}

// The box with an image set: image 0 is 30 x 21 with two layers (slots 0 and 1),
// image 1 a 50 x 4 strip with one covered column at x 30, image 2 three layers;
// the range "Pushed" starts at 2.
class ViewImageTest : public ViewDrawTest {
protected:
    void SetUp() override {
        // Has to come first, because it looks up the box that receives the image set below.
        ViewDrawTest::SetUp();
        CImage* image = set.createImage(0);
        addLayer(*image, 0, 30, 21, [](int, int) { return true; });
        addLayer(
            *image, 1, 30, 21, [](int x, int) { return x < 10; }, 255);
        addLayer(*set.createImage(1), 0, 50, 4, [](int x, int) { return x == 30; });
        CImage* three = set.createImage(2);
        for (int i = 0; i < 3; ++i)
            addLayer(*three, 0, 4, 4, [](int, int) { return true; });
        set.setRange(CString("Pushed"), 2, 2);
        box->setImageSet(&set);
        CViewColors* colors = box->getViewColors();
        // Gives slot 1 an entry other than slot 0's, so that recolouring one below leaves the
        // other alone.
        colors->setSlotColor(1, CString("Panel_Active"));
        colors->update();
        // Distinct solid colours: the palette's stand-in colours carry no table.
        setSolidColor(*const_cast<CColor*>(colors->getSlotColor(0)), {255, 255, 255});
        setSolidColor(*const_cast<CColor*>(colors->getSlotColor(1)), {0, 0, 255});
        setSolidColor(*const_cast<CColor*>(colors->getDisabledColor()), {0, 200, 0});
        setSolidColor(*const_cast<CColor*>(colors->getDisabledTextColor()), {200, 0, 0});
    }

    CImageSet set;
};

// prepareDrawImage yields one colour per layer, and drawImage takes them in layer order. Placed at
// x 20, the image covers x 20..49 and its second layer x 20..29, so (25, 20) is blue and (45, 20)
// white. At x 0 it would reach (9, 20), but the box starts at x 10.
TEST_F(ViewImageTest, LayersDrawInTheirPreparedSlotColours) {
    CView::PreparedColors colors;
    box->prepareDrawImage(0, false, colors);
    ASSERT_EQ(2, colors.getCount());
    EXPECT_EQ(box->getViewColors()->getSlotColor(1), colors[1]);
    box->drawImage(*sector, 0, false, colors, CPointInt(20, 15), box->getViewClipRegion(), 1.0, false, false,
                   false);
    EXPECT_EQ((Rgb{0, 0, 255}), colorAt(sector->bitmap, 25, 20));     // the second layer's left third
    EXPECT_EQ((Rgb{255, 255, 255}), colorAt(sector->bitmap, 45, 20)); // the first layer alone
    EXPECT_EQ(Black, pixelAt(sector->bitmap, 50, 20));                // right of the image
    EXPECT_EQ(Black, pixelAt(sector->bitmap, 9, 20));                 // left of the box
    box->drawImage(*sector, 0, false, colors, CPointInt(0, 15), box->getViewClipRegion(), 1.0, false, false,
                   false);
    EXPECT_EQ(Black, pixelAt(sector->bitmap, 9, 20)); // clipped to the box

    // A view disabled when it was prepared takes its disabled colour for every layer.
    ASSERT_EQ("", errorLines(box->setAttribute("is-disabled", "true", true)));
    ASSERT_TRUE(box->getIsPrepareDraw(1));
    // The list still holds the two colours from before; a count of 2 afterwards shows that
    // preparing replaces its content and does not append.
    box->prepareDrawImage(0, false, colors);
    ASSERT_EQ(2, colors.getCount());
    EXPECT_EQ(box->getViewColors()->getDisabledColor(), colors[0]);
    EXPECT_EQ(box->getViewColors()->getDisabledColor(), colors[1]);
    CImageLayer const* layer = set.getImage(1)->getLayer(0);
    for (bool isText : {false, true}) {
        // The mark at x 30 of the strip lands on 20 + 30 = 50. The caller's blue is passed on
        // purpose: a disabled view has to ignore it and pick its disabled text colour or plain
        // disabled colour by isText.
        box->drawImageLayer(*sector, layer, CPointInt(20, 40), box->getViewClipRegion(),
                            box->getViewColors()->getSlotColor(1), 1.0, isText, false);
        const Rgb expected = isText ? Rgb{200, 0, 0} : Rgb{0, 200, 0};
        EXPECT_EQ(expected, colorAt(sector->bitmap, 50, 41)) << isText;
    }
}

TEST_F(ViewImageTest, RelativeImagesCountFromTheRangeOfThePaintedState) {
    CView::PreparedColors colors;
    box->prepareDrawImage(0, true, colors); // the view's own range: the default
    EXPECT_EQ(2, colors.getCount());
    colors.clear();
    // drawImage takes the range from the sector, so relative index 0 becomes image 2 with three
    // layers. The list prepared above has two colours for image 0 and would not fit, hence three
    // are added by hand.
    for (int i = 0; i < 3; ++i)
        colors.add(box->getViewColors()->getSlotColor(0));
    sector->imageSetRange = "Pushed";
    box->drawImage(*sector, 0, true, colors, CPointInt(20, 15), box->getViewClipRegion(), 1.0, false, false,
                   false);
    EXPECT_EQ((Rgb{255, 255, 255}), colorAt(sector->bitmap, 23, 18)); // image 2: three layers, 4 x 4
    EXPECT_EQ(Black, pixelAt(sector->bitmap, 24, 15));
    EXPECT_EQ(0, logged("PreparedColors mismatch"));
}

// Two colours meet the three layers of image 2. The image is left out as a whole, not drawn as far
// as the colours reach, and one message is logged.
TEST_F(ViewImageTest, ColourListOfAnotherLengthSkipsTheImage) {
    CView::PreparedColors colors;
    box->prepareDrawImage(0, false, colors); // two colours
    box->drawImage(*sector, 2, false, colors, CPointInt(20, 15), box->getViewClipRegion(), 1.0, false, false,
                   false);
    EXPECT_TRUE(changedPixels(sector->bitmap, Black).empty());
    EXPECT_EQ(1, logged("PreparedColors mismatch"));
}

TEST_F(ViewImageTest, TilesRepeatAcrossTheSector) {
    // Sector (1, 0) at window x 128; the strip is 50 wide with its mark at x 30.
    useSector(1, CRectangleInt(0, 0, 128, 128));
    auto* drawer = view<CDrawView>("wide");
    drawer->setImageSet(&set);
    CView::PreparedColors colors;
    drawer->prepareDrawImage(1, false, colors);
    ASSERT_EQ(1, colors.getCount());
    // The position is in window coordinates. For 10 a tile starts at 10 + 3 x 50 = 160, which is
    // sector x 32, and its mark is at 62. For 300 the sector position is 172, stepped back by 50
    // to -28, so the first mark is at -28 + 30 = 2.
    struct Case {
        int x;
        std::vector<std::string> marks; // the covered pixels of row 10
    } const cases[] = {
        {10, {"(12, 10)", "(62, 10)", "(112, 10)"}}, // tiles at -18, 32 and 82
        {300, {"(2, 10)", "(52, 10)", "(102, 10)"}}, // five tiles from -28
    };
    for (Case const& c : cases) {
        fillBitmap(sector->bitmap, Black);
        drawer->drawImage(*sector, 1, false, colors, CPointInt(c.x, 10), drawer->getViewClipRegion(), 1.0,
                          true, false, false);
        std::vector<std::string> row10;
        // The comma and the closing bracket tie the match to y: x 10 or row 110 would not be taken
        // for row 10.
        for (std::string const& p : changedPixels(sector->bitmap, Black))
            if (p.find(", 10)") != std::string::npos) row10.push_back(p);
        EXPECT_EQ(c.marks, row10) << c.x;
        EXPECT_EQ(12u, changedPixels(sector->bitmap, Black).size()) << c.x; // 3 marks x 4 rows
    }
}

TEST_F(ViewImageTest, FirstLayerSizeColourAndAlignment) {
    double width = 0, height = 0;
    box->getFirstLayerSize(0, false, width, height);
    EXPECT_EQ(30.0, width);
    EXPECT_EQ(21.0, height);
    // The set has images 0 to 2, so index 7 finds nothing and both sizes are set to 0, not left at
    // the earlier 30 and 21.
    box->getFirstLayerSize(7, false, width, height);
    EXPECT_EQ(0.0, width + height);

    CColor const* color = nullptr;
    int position = -1;
    box->getFirstLayerColor(0, false, color, position);
    EXPECT_EQ(box->getViewColors()->getColor(0), color);
    // The layer was given colour position 128, and the value handed back is one less.
    EXPECT_EQ(127, position);

    // The box's total area starts at (10, 10): a region requested at (10, 20, 100, 50).
    const int region = box->addClipRegion();
    box->changeClipRegion(region, CRectangle(0, 10, 100, 50));
    // Centred: x = 10 + (100 - 30) / 2 = 45 and y = 20 + (50 - 21) / 2 = 34.5, so 35. With code 1
    // the image ends at the far edges, 10 + 70 = 80 and 20 + 29 = 49; with -1 it sits at the
    // region's start.
    struct Case {
        int alignmentX, alignmentY;
        CPointInt position;
    } const cases[] = {{0, 0, {45, 35}}, {1, 1, {80, 49}}, {-1, -1, {10, 20}}};
    for (Case const& c : cases) {
        CPointInt p(-1, -1);
        box->getAlignedImageCoords(0, false, c.alignmentX, c.alignmentY, region, p);
        EXPECT_EQ(c.position, p) << c.alignmentX;
    }
    CPointInt unchanged(-1, -1);
    box->getAlignedImageCoords(7, false, 0, 0, region, unchanged);
    // A missing image and a missing region both leave the caller's point as it was, without a
    // message; region 0 below is the one that gets logged.
    box->getAlignedImageCoords(0, false, 0, 0, region + 1, unchanged); // no such region
    EXPECT_EQ(CPointInt(-1, -1), unchanged);
    EXPECT_EQ(0, logged("getAlignedImageCoords CLIP 0"));
    box->getAlignedImageCoords(0, false, 0, 0, 0, unchanged);
    EXPECT_EQ(1, logged("getAlignedImageCoords CLIP 0"));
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
    // The start is passed in and changed in place, so it needs a copy of its own. It moves by
    // whole tiles, which keeps the pattern in phase: -418 + 8 x 50 = -18 and 200 - 2 x 64 = 72.
    for (Case const& c : cases) {
        int start = c.position;
        EXPECT_EQ(c.count, CView::getTileRange(start, c.size, c.origin, c.extent)) << c.position;
        EXPECT_EQ(c.start, start) << c.position;
    }
}

TEST(ViewDrawGeometry, AlignedCoordinates) {
    // The halved difference is rounded before the start is added. For extent 9 and size 20 that is
    // -5.5, so -6, and 30 - 6 = 24; rounding the sum 24.5 would give 25. Alignment 1 gives 20 + 40
    // - 25 = 35.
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
} // namespace zek::test::view_draw_test

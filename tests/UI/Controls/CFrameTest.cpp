#include "CFrame.h"

#include <gtest/gtest.h>

#include "CColor.h"
#include "CViewColors.h"

#include "UI/Controls/ControlsTestSupport.h"

namespace zek::test::frame_test {
namespace {

constexpr Rgb BlackRgb = {0, 0, 0};

// The nine frame images of 8 x 6 pixels (index 8, the centre texture, 4 x 4); every image's
// top-left pixel is left uncovered, as on a rounded corner.
void addFrameImages(CImageSet& set, int texturePosition = 224) {
    for (int i = 0; i < 8; ++i)
        addGreyImage(set, i, 8, 6, 224, [](int x, int y) { return x > 0 || y > 0; });
    addGreyImage(set, 8, 4, 4, texturePosition, [](int x, int) { return x != 0; });
}

class FrameTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // The images' grey level picks the entry of the theme's "Panel".
        CColor const* panel = view("")->getViewColors()->findColor(CString("Panel"));
        ASSERT_NE(panel, nullptr);
        int r = 0, g = 0, b = 0;
        panel->getRGB(r, g, b, 224);
        PanelRgb = {r, g, b};
        panel->getRGB(r, g, b, 100);
        TextureRgb = {r, g, b};
    }
    static std::array<int, 4> rect(CRectangleShort const& r) { return {r.x, r.y, r.width, r.height}; }
    Rgb PanelRgb, TextureRgb;
};

TEST_F(FrameTest, PlainFillTakesTheColourOfImageFive) {
    CImageSet set;
    addFrameImages(set);
    auto* fill = withImages<CFrame>("fill", set);
    ASSERT_NE(fill, nullptr);
    ASSERT_TRUE(fill->prepareDraw());
    fill->draw(*sector);
    EXPECT_EQ(PanelRgb, colorAt(sector->bitmap, 10, 10)); // no corner images: the whole area
    EXPECT_EQ(PanelRgb, colorAt(sector->bitmap, 109, 59));
    EXPECT_EQ(BlackRgb, colorAt(sector->bitmap, 110, 30));
    EXPECT_EQ(BlackRgb, colorAt(sector->bitmap, 50, 60));

    // Without image 5 there is nothing to fill with.
    CImageSet fewer;
    for (int i = 0; i < 5; ++i)
        addGreyImage(fewer, i, 8, 6, 224);
    fill->setImageSet(&fewer);
    EXPECT_FALSE(fill->prepareDraw());
    fillBitmap(sector->bitmap, Rgbx{0, 0, 0, 0});
    fill->draw(*sector);
    EXPECT_EQ(BlackRgb, colorAt(sector->bitmap, 50, 30));
}

// Mid-way through a hover fade each side fills in its own state's colour: over black,
// the plain side merged at half weight, then the hover side over that at half weight.
TEST_F(FrameTest, MidWayThroughAHoverFadeTheFillBlendsBothStatesColours) {
    CImageSet set;
    addFrameImages(set);
    auto* fill = withImages<CFrame>("hover-fill", set);
    ASSERT_NE(fill, nullptr);
    CColor const* hover = view("")->getViewColors()->findColor(CString("Panel_Hover"));
    ASSERT_NE(hover, nullptr);
    int r = 0, g = 0, b = 0;
    hover->getRGB(r, g, b, 224);
    const Rgb hoverRgb = {r, g, b};
    ASSERT_NE(hoverRgb, PanelRgb);

    auto* data = fill->getStateData();
    ASSERT_NE(data, nullptr);
    data->isMorphRunning = true;
    data->morph.progress = 0.5;
    data->morph.from.colorState = "";
    data->morph.to.colorState = "Hover";
    ASSERT_TRUE(fill->getIsPrepareDraw(1));
    fill->drawAll(*sector);
    const Rgb mid = colorAt(sector->bitmap, 50, 30);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mid[c], PanelRgb[c] / 4.0 + hoverRgb[c] / 2.0, 2.0) << c;
}

TEST_F(FrameTest, BorderCellsFollowTheCornerImagesAndTheFramesSize) {
    CImageSet set;
    addFrameImages(set);
    auto* frame = withImages<CFrame>("frame", set);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->prepareDraw());
    EXPECT_TRUE(frame->getIsAreasValid());
    // Cells are clip regions from 2 on, column by column: (column 0: rows 0..2), (column 1) ...
    struct Cell {
        int region, x, y, width, height;
    } const cells[] = {{2, 120, 10, 8, 6}, {3, 120, 16, 8, 38}, {4, 120, 54, 8, 6}, {5, 128, 10, 84, 6},
                       {6, 128, 16, 84, 38}, {10, 212, 54, 8, 6}};
    for (Cell const& c : cells) {
        CRectangleShort const& r = clipRect(frame, c.region);
        EXPECT_EQ((std::array<int, 4>{c.x, c.y, c.width, c.height}), (std::array<int, 4>{r.x, r.y, r.width, r.height}))
            << "region " << c.region;
    }
    frame->draw(*sector);
    EXPECT_EQ(BlackRgb, colorAt(sector->bitmap, 120, 10)); // the corner image's open pixel
    EXPECT_EQ(PanelRgb, colorAt(sector->bitmap, 121, 11)); // the corner image
    EXPECT_EQ(PanelRgb, colorAt(sector->bitmap, 127, 30)); // the left edge
    EXPECT_EQ(BlackRgb, colorAt(sector->bitmap, 119, 30));

    // Narrower than two corners: both give way equally and the middle column is empty.
    relayout(frame, CRectangle(120, 10, 12, 50));
    ASSERT_TRUE(frame->prepareDraw());
    EXPECT_EQ(clipRect(frame, 2).width, 6);
    EXPECT_EQ(clipRect(frame, 5).width, 0);
    EXPECT_EQ(clipRect(frame, 8).x, 126);

    // A frame too small to have areas keeps its last cells and draws nothing.
    relayout(frame, CRectangle(120, 10, 100, 0.05));
    ASSERT_TRUE(frame->prepareDraw());
    EXPECT_FALSE(frame->getIsAreasValid());
    EXPECT_EQ(clipRect(frame, 2).width, 6);
    fillBitmap(sector->bitmap, Rgbx{0, 0, 0, 0});
    frame->draw(*sector);
    EXPECT_EQ(BlackRgb, colorAt(sector->bitmap, 121, 11));
}

TEST_F(FrameTest, AFixedFrameKeepsItsBordersAroundTheVisiblePart) {
    CImageSet set;
    addFrameImages(set);
    auto* frame = withImages<CFrame>("fixed", set);
    ASSERT_NE(frame, nullptr);
    // Scrolled so that only its right half, 170..219, is visible.
    ASSERT_EQ("", errorLines(frame->handleViewAreaUpdate(CRectangle(120, 10, 100, 50), CRectangle(170, 10, 50, 50))));
    ASSERT_TRUE(frame->prepareDraw());
    struct Cell {
        int region;
        std::array<int, 4> rect;
    } const cells[] = {{2, {170, 10, 8, 6}}, {3, {170, 16, 8, 38}}, {5, {178, 10, 34, 6}},
                       {6, {178, 16, 34, 38}}, {8, {212, 10, 8, 6}}, {10, {212, 54, 8, 6}}};
    for (Cell const& c : cells)
        EXPECT_EQ(c.rect, rect(clipRect(frame, c.region))) << "region " << c.region;
}

TEST_F(FrameTest, ATexturedCentreTilesImageEightShiftedByItsOffset) {
    CImageSet set;
    addFrameImages(set, 100);
    auto* frame = withImages<CFrame>("textured", set);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->prepareDraw());
    frame->draw(*sector);
    // The centre starts at 18, 66; each 4-pixel tile leaves its first column open and the
    // tiles start 3 to the right: open columns at 21, 25 ...
    EXPECT_EQ(TextureRgb, colorAt(sector->bitmap, 20, 80));
    EXPECT_EQ(BlackRgb, colorAt(sector->bitmap, 21, 80));
    EXPECT_EQ(TextureRgb, colorAt(sector->bitmap, 22, 80));
    EXPECT_EQ(BlackRgb, colorAt(sector->bitmap, 25, 80));
    EXPECT_EQ(PanelRgb, colorAt(sector->bitmap, 11, 80)); // the left edge
}

} // namespace
} // namespace zek::test::frame_test

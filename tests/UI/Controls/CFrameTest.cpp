#include "CFrame.h"

#include <gtest/gtest.h>

#include "CColor.h"
#include "CViewColors.h"

#include "UI/Controls/ControlsTestSupport.h"

namespace zek::test {
namespace {

constexpr Rgb BlackRgb = {0, 0, 0};

// The nine frame images of 8 x 6 pixels (index 8, the centre texture, 4 x 4); every image's
// top-left pixel is left uncovered, as on a rounded corner.
void addFrameImages(CImageSet& set) {
    for (int i = 0; i < 8; ++i)
        addGreyImage(set, i, 8, 6, 224, [](int x, int y) { return x > 0 || y > 0; });
    addGreyImage(set, 8, 4, 4, 224);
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
    }
    Rgb PanelRgb;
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

} // namespace
} // namespace zek::test

/*
 * Checks where a picture places its image, which clip region it uses and what compact size it
 * reports. The images are 20 by 10 pixels, and the expected positions and sizes follow from that.
 * Alignment is checked twice, through the computed position and through the pixels that are really
 * drawn.
 */
#include "CPicture.h"

#include <gtest/gtest.h>

#include "UI/Controls/ControlsTestSupport.h"

namespace zek::test::picture_test {
namespace {

using PictureTest = ControlsTest;

TEST_F(PictureTest, AlignsItsImageWithTheKeywordsAsWritten) {
    CImageSet set;
    addGreyImage(set, 0, 20, 10, 255);
    struct Case {
        char const* name;
        int x, y;
    } const cases[] = {
        {"left", 0, 110},  // "Right" is no keyword: left; "bottom"
        {"right", 80, 90}, // "right"; "center"
    };
    for (Case const& c : cases) {
        auto* picture = withImages<CPicture>(c.name, set);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getImagePosition(), CPointInt(c.x, c.y)) << c.name;
        EXPECT_EQ(picture->getPictureClipRegion(), picture->getViewClipRegion()) << c.name;
    }
    auto* right = view<CPicture>("right");
    ASSERT_TRUE(right->prepareDraw());
    right->draw(*sector);
    // Placed at (80, 90), the image covers x 80 to 99 and y 90 to 99. These two checks hit
    // opposite corners, and (79, 95) lies one pixel left of its edge, where the bitmap must stay
    // black.
    EXPECT_EQ((Rgb{0xA0, 0xC0, 0xE0}), colorAt(sector->bitmap, 80, 90));
    EXPECT_EQ((Rgb{0xA0, 0xC0, 0xE0}), colorAt(sector->bitmap, 99, 99));
    EXPECT_EQ((Rgb{0, 0, 0}), colorAt(sector->bitmap, 79, 95));
}

TEST_F(PictureTest, CropCutsItsOwnClipRegion) {
    CImageSet set;
    addGreyImage(set, 0, 20, 10, 255);
    auto* picture = withImages<CPicture>("cropped", set);
    ASSERT_NE(picture, nullptr);
    // The regions have to differ first; otherwise the rectangle read below would be that of the
    // view.
    ASSERT_NE(picture->getPictureClipRegion(), picture->getViewClipRegion());
    CRectangleShort const& r = clipRect(picture, picture->getPictureClipRegion());
    EXPECT_EQ((std::array<int, 4>{120, 72, 100, 46}), (std::array<int, 4>{r.x, r.y, r.width, r.height}));
}

TEST_F(PictureTest, CompactSizeIsTheImagesSize) {
    CImageSet set;
    addGreyImage(set, 0, 20, 10, 255);
    auto* picture = withImages<CPicture>("left", set);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ("", errorLines(picture->updateCompactSize()));
    EXPECT_EQ(picture->getIntAttribute("compact-width"), 20);
    EXPECT_EQ(picture->getIntAttribute("compact-height"), 10);

    // A set without images must bring the width down to 0 and not leave the 20 of the first call.
    CImageSet empty;
    picture->setImageSet(&empty);
    ASSERT_EQ("", errorLines(picture->updateCompactSize()));
    EXPECT_EQ(picture->getIntAttribute("compact-width"), 0);
}

} // namespace
} // namespace zek::test::picture_test

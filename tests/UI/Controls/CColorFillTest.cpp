/*
 * Checks that a colour fill paints its area in the colour it was assigned last, by reading single
 * pixels back from a bitmap. The fixture prepares one black 128 x 128 sector, and the test draws
 * into it several times without clearing it.
 */
#include "CColorFill.h"

#include <gtest/gtest.h>

#include "UI/Controls/ButtonTestSupport.h"

namespace zek::test::color_fill_test {
namespace {

class ColorFillTest : public ButtonsTest {
protected:
    void SetUp() override {
        ButtonsTest::SetUp();
        CView* rootView = view("");
        ASSERT_EQ("", errorLines(rootView->getSectorMap()->resize(rootView, 256, 128)));
        sector = rootView->getSectorMap()->getSector(CPointInt(0, 0));
        ASSERT_NE(nullptr, sector);
        makeBitmap(sector->bitmap, 128, 128, Rgbx{0, 0, 0, 0});
        // Drawing goes to the target bitmap while at() reads the sector's own, so both must be the
        // same one.
        sector->targetBitmap = &sector->bitmap;
        sector->clipRect = CRectangleInt(0, 0, 128, 128);
    }
    Rgb at(int x, int y) { return colorAt(sector->bitmap, x, y); }
    CSector* sector = nullptr;
};

TEST_F(ColorFillTest, FillsWithTheLastAssignedColour) {
    auto* fill = view<CColorFill>("fill");
    fill->draw(*sector);
    EXPECT_EQ((Rgb{0, 0, 0}), at(105, 105)); // never assigned: nothing drawn

    fill->getColor().assignLinear(0, 0, 255);
    fill->getColor().assignLinear(255, 0, 0); // two in one frame: the last one shows
    fill->draw(*sector);
    for (auto [x, y] : {std::pair{100, 100}, {119, 119}, {110, 110}})
        EXPECT_EQ((Rgb{255, 0, 0}), at(x, y)) << x << "," << y;
    // Columns 100 to 119 are filled, so 99 and 120 are the nearest ones that must stay black.
    EXPECT_EQ((Rgb{0, 0, 0}), at(120, 110));
    EXPECT_EQ((Rgb{0, 0, 0}), at(99, 110));

    // A later change, as the picker's next hue, shows in the next frame.
    fill->getColor().assignLinear(0, 255, 0);
    fill->draw(*sector);
    EXPECT_EQ((Rgb{0, 255, 0}), at(110, 110));
}

} // namespace
} // namespace zek::test::color_fill_test

#include "CGradientBase.h"

#include <gtest/gtest.h>

#include "CColor.h"
#include "CViewColors.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace zek::test::gradient_base_test {
namespace {

constexpr Rgbx Grey100 = {100, 100, 100, 7};

class DecorationTest : public ControlsTest {
protected:
    // Draws the view over a sector of grey 100 (fourth byte 7).
    CView* drawOver(char const* name, Rgbx background = Grey100) {
        auto* decoration = view<CView>(name);
        if (!decoration) return nullptr;
        fillBitmap(sector->bitmap, background);
        decoration->draw(*sector);
        return decoration;
    }
    // The spot colour's brightest entry.
    Rgb spotColor(CView* spot) {
        CColor const* color = spot->getViewColors()->findColor(CString("Edge"));
        EXPECT_NE(color, nullptr);
        int r = 0, g = 0, b = 0;
        if (color) color->getRGB(r, g, b, 255);
        return {r, g, b};
    }
};

TEST_F(DecorationTest, GradientMultipliesEachRowAndSaturates) {
    ASSERT_NE(drawOver("shade"), nullptr);
    struct Case {
        int x, y;
        Rgbx expected;
    } const cases[] = {
        {5, 0, Grey100},                      // top: factor 1
        {5, 50, {119, 119, 119, 7}},          // middle: trunc(1.2 x 65536) / 65536
        {5, 99, {100, 100, 100, 7}},          // next to the bottom: still about 1
        {25, 100, Grey100},                   // below the view: untouched
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.expected, pixelAt(sector->bitmap, c.x, c.y)) << c.x << "," << c.y;

    // A negative factor darkens to 0 and a large one saturates at 255; neither wraps.
    ASSERT_NE(drawOver("saturate"), nullptr);
    EXPECT_EQ((Rgbx{0, 0, 0, 7}), pixelAt(sector->bitmap, 25, 0));
    EXPECT_EQ((Rgbx{255, 255, 255, 7}), pixelAt(sector->bitmap, 25, 50));
}

TEST_F(DecorationTest, GradientInRgbModeOverwritesRowsWhateverTheOpacity) {
    ASSERT_NE(drawOver("rgb"), nullptr);
    EXPECT_EQ((Rgb{255, 0, 0}), colorAt(sector->bitmap, 45, 0));      // red at the top
    EXPECT_EQ((Rgb{128, 0, 128}), colorAt(sector->bitmap, 45, 25));   // 127.5 rounds away from zero
    EXPECT_EQ((Rgb{0, 0, 255}), colorAt(sector->bitmap, 45, 50));     // blue in the middle
    EXPECT_EQ(7, pixelAt(sector->bitmap, 45, 25)[3]);

    ASSERT_NE(drawOver("faint"), nullptr); // draw opacity 1e-17: nothing at all
    EXPECT_EQ(Grey100, pixelAt(sector->bitmap, 65, 0));
}

TEST_F(DecorationTest, SpotlightTakesItsColourAtTheCentreAndFallsOff) {
    CView* spot = drawOver("spot");
    ASSERT_NE(spot, nullptr);
    const Rgb target = spotColor(spot);
    EXPECT_EQ(target, colorAt(sector->bitmap, 50, 40));
    EXPECT_EQ(7, pixelAt(sector->bitmap, 50, 40)[3]);
    // One radius away the pixel has moved about 10.5 % of the way.
    const Rgb atRadius = colorAt(sector->bitmap, 80, 40);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(100 + 0.105 * (target[c] - 100), atRadius[c], 1.5) << c;
    EXPECT_EQ((Rgb{100, 100, 100}), colorAt(sector->bitmap, 50, 99)); // far away: untouched
}

TEST_F(DecorationTest, SpotlightFollowsItsColoursOpacityFromFrameToFrame) {
    CView* spot = drawOver("spot");
    ASSERT_NE(spot, nullptr);
    const CLinearBitmap& bitmap = sector->bitmap;
    const Rgb full = colorAt(bitmap, 60, 45);
    auto* color = const_cast<CColor*>(spot->getViewColors()->findColor(CString("Edge")));
    ASSERT_NE(color, nullptr);
    const double opacity = color->getOpacity();
    color->setOpacity(opacity / 2);
    drawOver("spot");
    const Rgb half = colorAt(bitmap, 60, 45);
    color->setOpacity(opacity);
    drawOver("spot");
    EXPECT_EQ(full, colorAt(bitmap, 60, 45));
    EXPECT_NE(full, half);
    for (int c = 0; c < 3; ++c) // half the step toward the colour, give or take the rounding
        EXPECT_NEAR(100 + (full[c] - 100) / 2.0, half[c], 1.0) << c;
}

TEST_F(DecorationTest, SpotlightCentreAndRadiusFollowPercentagesAndOffsets) {
    auto* strong = view<CSpotlightBase>("strong");
    auto* windowSpot = view<CSpotlightBase>("window-spot");
    ASSERT_NE(strong, nullptr);
    ASSERT_NE(windowSpot, nullptr);
    EXPECT_DOUBLE_EQ(40.0, strong->getCenterX()); // 50 % of 100, then -10
    EXPECT_DOUBLE_EQ(40.0, strong->getCenterY());
    EXPECT_DOUBLE_EQ(10.0, strong->getRadius());  // 10 % of the larger side
    EXPECT_DOUBLE_EQ(0.3 * 256, windowSpot->getCenterX()); // the root view's width
    EXPECT_DOUBLE_EQ(0.2 * 128, windowSpot->getCenterY());
}

TEST_F(DecorationTest, SpotlightClampsOvershootAndSkipsEmptySpots) {
    // Brightness 4 pushes a dark pixel four times past the colour: it saturates, it does not wrap.
    CView* strong = drawOver("strong", Rgbx{0, 0, 0, 7});
    ASSERT_NE(strong, nullptr);
    const Rgb target = spotColor(strong);
    for (int c = 0; c < 3; ++c)
        ASSERT_GE(target[c], 64) << "the fixture's colour must be bright enough to overshoot";
    EXPECT_EQ((Rgb{255, 255, 255}), colorAt(sector->bitmap, 40, 40));

    for (char const* name : {"window-spot", "no-colour"}) { // radius 0; no colour
        ASSERT_NE(drawOver(name), nullptr);
        EXPECT_TRUE(changedPixels(sector->bitmap, Grey100).empty()) << name;
    }
}

TEST_F(DecorationTest, StatusLineSwapsEdgesOnEveryEntry) {
    auto* status = view<CStatusLineController>("status");
    ASSERT_NE(status, nullptr);
    struct Case {
        char const* declared;
        char const* first;
    } const cases[] = {{"bottom", "top"}, {"top", "bottom"}, {"overlay", "bottom"}};
    for (Case const& c : cases) {
        ASSERT_EQ("", errorLines(status->setAttribute(CString(names::AttrPlacement), CString(c.declared), true)));
        char const* expected[] = {c.first, std::string(c.first) == "top" ? "bottom" : "top", c.first};
        for (char const* placement : expected) {
            EXPECT_EQ("", errorLines(status->onMouseEnter()));
            EXPECT_EQ(CString(placement), status->getStringAttribute(names::AttrPlacement)) << c.declared;
        }
    }
}

} // namespace
} // namespace zek::test::gradient_base_test

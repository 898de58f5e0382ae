/*
 * Checks how a band's colour is derived from an input colour, an optional base colour and a flag.
 * The static luminance step is tested alone first, then the result without and with a base, and
 * last the change counter, which shows when assign() really rebuilt the colour.
 */
#include "CColorizedBandColor.h"

#include <gtest/gtest.h>

namespace zek::test::colorized_band_color_test {
namespace {

using CColorRGB = CColor::CColorRGB;

// Reads the colour at position 255, the top of its ramp, where hue, saturation and value show
// undimmed.
CColor::CColorHSV hsvAtFull(CColor const& c) {
    CColorRGB rgb;
    c.getRGB(rgb, 255);
    CColor::CColorHSV hsv;
    rgb.convertToHSV(hsv);
    return hsv;
}

TEST(CColorizedBandColorTest, OptimiseNormalisesLuminance) {
    CColorRGB orange{1, 0.5, 0};
    CColorizedBandColor::optimizeColor(orange);
    EXPECT_DOUBLE_EQ(1.0, orange.red);
    EXPECT_NEAR(0.7363281789778696, orange.green, 1e-15);
    EXPECT_DOUBLE_EQ(0.0, orange.blue);
    // Blue and cyan must come back as they were; the copy is needed because optimizeColor()
    // changes its argument in place.
    for (CColorRGB c : {CColorRGB{0, 0, 1}, CColorRGB{0, 1, 1}}) {
        const CColorRGB before = c;
        CColorizedBandColor::optimizeColor(c);
        EXPECT_DOUBLE_EQ(before.red, c.red);
        EXPECT_DOUBLE_EQ(before.green, c.green);
        EXPECT_DOUBLE_EQ(before.blue, c.blue);
    }
    CColorRGB grey{0.5, 0.5, 0.5};
    CColorizedBandColor::optimizeColor(grey);
    EXPECT_NEAR(1.0, grey.red, 1e-12);
    EXPECT_NEAR(1.0, grey.blue, 1e-12);
}

TEST(CColorizedBandColorTest, WithoutBaseTheInputAtFullOpacity) {
    CColorizedBandColor band;
    band.assign({1, 0.5, 0}, nullptr, false);
    int r, g, b;
    band.getColor().getRGB(r, g, b, 255);
    EXPECT_EQ(255, r);
    // Half of 255 is 127.5, which is rounded up.
    EXPECT_EQ(128, g);
    EXPECT_EQ(0, b);
    EXPECT_EQ(1.0, band.getColor().getOpacity());
    band.getColor().getRGB(r, g, b, 0);
    EXPECT_EQ(0, r + g + b); // a ramp from black
}

TEST(CColorizedBandColorTest, BaseTurnsTheHueAndGivesSaturationValueAndOpacity) {
    struct Case {
        char const* what;
        int baseR, baseG, baseB;
        double inputHue, expectedHue, expectedSaturation, expectedValue;
    } const cases[] = {
        {"pure red keeps the hue", 255, 0, 0, 0.4, 0.4, 1.0, 1.0},
        {"cyan turns 0.75 to 0.25", 0, 255, 255, 0.75, 0.25, 1.0, 1.0},
        {"a dim, pale base", 128, 64, 64, 0.5, 0.5, 0.5, 128 / 255.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CColor base;
        base.assignLinear(c.baseR, c.baseG, c.baseB);
        base.setOpacity(0.75);
        CColorRGB input;
        CColor::getSpectrumColor(c.inputHue, input);
        CColorizedBandColor band;
        band.assign(input, &base, false);
        const CColor::CColorHSV hsv = hsvAtFull(band.getColor());
        EXPECT_NEAR(c.expectedHue, hsv.hue, 1.0 / 255);
        EXPECT_NEAR(c.expectedSaturation, hsv.saturation, 2.0 / 255);
        EXPECT_NEAR(c.expectedValue, hsv.value, 1.0 / 255);
        EXPECT_EQ(0.75, band.getColor().getOpacity());
    }
}

TEST(CColorizedBandColorTest, UnchangedInputIsNotRebuilt) {
    CColor base;
    base.assignLinear(0, 255, 255);
    CColorizedBandColor band;
    const int start = band.getColor().getChangeCounter();
    band.assign({1, 0.5, 0}, &base, true);
    band.assign({1, 0.5, 0}, &base, true);
    // Two equal calls count as one change, so the second left the colour alone.
    EXPECT_EQ(start + 1, band.getColor().getChangeCounter());
    // A theme change shows in the base's counter.
    base.assignLinear(255, 0, 0);
    band.assign({1, 0.5, 0}, &base, true);
    EXPECT_EQ(start + 2, band.getColor().getChangeCounter());
    // So do another flag and another input.
    band.assign({1, 0.5, 0}, &base, false);
    band.assign({1, 0.6, 0}, &base, false);
    // Two more steps, one for the flag and one for green going from 0.5 to 0.6.
    EXPECT_EQ(start + 4, band.getColor().getChangeCounter());
}

} // namespace
} // namespace zek::test::colorized_band_color_test

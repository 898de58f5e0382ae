/*
 * Checks the bytes CLinearBitmap leaves in its pixels after resizing, rectangles, lines, copies,
 * merges, fading and image layers. Pixels have four bytes: rectangles, lines and layers in colour
 * leave the fourth alone, so backgrounds carry a marker there, while inverting, copying, merging
 * and fading change it like the others. Layers come in two forms, run-length rows built by
 * runLengthData and runLengthLayer, and texture pages that are resampled to the drawing scale.
 * Expected values follow from integer formulas worked by hand, so a change of rounding shows up
 * here; only the kept resampling is compared with a second drawing instead.
 */
#include "CLinearBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "CImage.h"
#include "UI/BitmapTestSupport.h"

namespace zek::linear_bitmap_test {
namespace {

using test::colorAt;
using test::pixelAt;
using test::Rgb;
using test::Rgbx;

// The 9 is a marker in the fourth byte: a colour drawing that wrote this byte would no longer
// match the expected pixels.
constexpr Rgbx Black9 = {0, 0, 0, 9};

class LinearBitmapTest : public test::BitmapTest {};

// Rows are packed without padding, so 5 pixels of 4 bytes give 20 bytes per row. A zero or
// negative side is no error: resize still returns 0, but gives up the pixels and sets both sides
// to 0.
TEST_F(LinearBitmapTest, ResizeSetsTheSizeAndEmptiesOnZero) {
    ASSERT_EQ(0, bitmap.resize(5, 3));
    EXPECT_EQ(5, bitmap.getWidth());
    EXPECT_EQ(3, bitmap.getHeight());
    EXPECT_EQ(20, bitmap.getBytesPerRow());
    ASSERT_NE(nullptr, bitmap.getPixels());

    // The same size keeps the pixels.
    bitmap.getPixel(4, 2)[3] = 77;
    // The address and the byte written above are both compared, so neither a new buffer nor a
    // cleared old one would pass.
    unsigned char* pixels = bitmap.getPixels();
    ASSERT_EQ(0, bitmap.resize(5, 3));
    EXPECT_EQ(pixels, bitmap.getPixels());
    EXPECT_EQ(77, bitmap.getPixel(4, 2)[3]);

    for (auto [w, h] : {std::pair{0, 3}, {5, 0}, {-1, 4}}) {
        // Goes back to a filled bitmap first; otherwise the second and third sizes would be tried
        // on one that is already empty and prove nothing.
        ASSERT_EQ(0, bitmap.resize(5, 3));
        EXPECT_EQ(0, bitmap.resize(w, h));
        EXPECT_EQ(nullptr, bitmap.getPixels());
        EXPECT_EQ(0, bitmap.getWidth());
        EXPECT_EQ(0, bitmap.getHeight());
        EXPECT_EQ(0, bitmap.getBytesPerRow());
    }
}

TEST_F(LinearBitmapTest, FilledRectBlendsWithTheEightBitAlpha) {
    // The alpha is colorOpacity * opacity * 255, rounded, and a blended byte is d + (((s - d) *
    // alpha) >> 8): over grey, 100 + ((155 * 128) >> 8) = 177. At alpha 255 this formula would
    // reach only 254 over black, so full alpha has to copy. Products above 1 must be held there,
    // since 1.002 * 255 already rounds to 256.
    struct Case {
        char const* name;
        double colorOpacity, opacity;
        int background, expected;
    } const cases[] = {
        {"half: 127.5 rounds to 128, (128 * 255) >> 8", 0.5, 1.0, 0, 127},
        {"alpha 255 copies", 1.0, 1.0, 0, 255},
        {"alpha 254", 1.0, 254.0 / 255.0, 0, 253},
        {"over grey", 0.5, 1.0, 100, 177},
        {"product 1.002 stays opaque", 1.0, 1.002, 0, 255},
        {"product 2 stays opaque", 2.0, 1.0, 0, 255},
        {"opacity 0 draws nothing", 1.0, 0.0, 40, 40},
        {"negative draws nothing", 1.0, -0.5, 40, 40},
    };
    CColor white;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::setSolidColor(white, {255, 255, 255}, c.colorOpacity);
        test::makeBitmap(bitmap, 4, 4, {c.background, c.background, c.background, 9});
        bitmap.drawFilledRect({1, 1, 2, 2}, &white, 255, c.opacity);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // The rectangle is given as x, y, width and height, so {1, 1, 2, 2} covers the
                // pixels 1 and 2 both ways. The ring around it is checked too and must keep the
                // background.
                const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                const int v = inside ? c.expected : c.background;
                EXPECT_EQ((Rgbx{v, v, v, 9}), pixelAt(bitmap, x, y)) << x << ", " << y;
            }
    }
}

TEST_F(LinearBitmapTest, FilledRectTakesTheColourAtThePosition) {
    CColor ramp;
    // The ramp gives position p the colour (p, p / 2, 255 - p), so a drawn pixel tells which
    // position was looked up: 40 becomes (40, 20, 215) and 90 becomes (90, 45, 165).
    test::setRampColor(ramp);
    test::makeBitmap(bitmap, 3, 2, Black9);
    bitmap.drawFilledRect({0, 0, 3, 2}, &ramp, 40, 1.0);
    EXPECT_EQ((Rgbx{40, 20, 215, 9}), pixelAt(bitmap, 2, 1));
    // A rectangle reaching beyond the bitmap is cut to it.
    bitmap.drawFilledRect({-5, 1, 50, 50}, &ramp, 90, 1.0);
    // Row 0 still has the colour of the first rectangle: the second one starts at y = 1, and
    // cutting its left side must not shift it.
    EXPECT_EQ((Rgbx{40, 20, 215, 9}), pixelAt(bitmap, 0, 0));
    EXPECT_EQ((Rgbx{90, 45, 165, 9}), pixelAt(bitmap, 0, 1));
    EXPECT_EQ((Rgbx{90, 45, 165, 9}), pixelAt(bitmap, 2, 1));
}

TEST_F(LinearBitmapTest, InvertedRectXorsAllFourBytes) {
    test::makeBitmap(bitmap, 3, 3, {0x0F, 0xF0, 0x55, 0x01});
    // The masks 255 turn over the three colour bytes, and the leading 64 lands in the fourth: 0x01
    // ^ 0x40 = 0x41. The rectangle is one pixel wide and two high, so (1, 1) and (1, 2) change.
    bitmap.drawInvertedRect({1, 1, 1, 2}, 64, 255, 255, 255, 0.0);
    EXPECT_EQ((Rgbx{0xF0, 0x0F, 0xAA, 0x41}), pixelAt(bitmap, 1, 1));
    EXPECT_EQ((Rgbx{0xF0, 0x0F, 0xAA, 0x41}), pixelAt(bitmap, 1, 2));
    EXPECT_EQ((Rgbx{0x0F, 0xF0, 0x55, 0x01}), pixelAt(bitmap, 0, 1));
    EXPECT_EQ((Rgbx{0x0F, 0xF0, 0x55, 0x01}), pixelAt(bitmap, 1, 0));
}

// Line alphas run from 0 to 65536 for opaque, unlike the 8-bit alpha of the filled rectangle. Both
// ends of a line belong to it: 1 to 3 draws three pixels.
TEST_F(LinearBitmapTest, LinesBlendWithTheRoundedSixteenBitAlpha) {
    test::makeBitmap(bitmap, 6, 6, Black9);
    bitmap.drawLineH(1, 3, 0, 255, 100, 10, 65536);
    bitmap.drawLineH(4, 2, 1, 255, 255, 255, 65536); // x2 < x1: nothing
    bitmap.drawLineV(5, 2, 4, 255, 0, 7, 32768);
    EXPECT_EQ((Rgbx{0, 0, 0, 9}), pixelAt(bitmap, 0, 0));
    for (int x = 1; x <= 3; ++x)
        EXPECT_EQ((Rgbx{255, 100, 10, 9}), pixelAt(bitmap, x, 0));
    EXPECT_EQ((Rgbx{0, 0, 0, 9}), pixelAt(bitmap, 4, 0));
    EXPECT_EQ((std::vector<std::string>{"(1, 0)", "(2, 0)", "(3, 0)", "(5, 2)", "(5, 3)", "(5, 4)"}),
              test::changedPixels(bitmap, Black9));
    // (255 * 32768 + 32768) >> 16 = 128; (7 * 32768 + 32768) >> 16 = 4.
    EXPECT_EQ((Rgbx{128, 0, 4, 9}), pixelAt(bitmap, 5, 3));
}

TEST_F(LinearBitmapTest, CopiesTakeTheSourceSizeAndAllFourBytes) {
    CLinearBitmap source;
    test::makeBitmap(source, 3, 2, {1, 2, 3, 4});
    // A different fourth byte in one corner shows that this byte is copied from the matching
    // pixel, not filled in or left out.
    source.getPixel(2, 1)[3] = 99;
    bitmap.copyFrom(source);
    ASSERT_EQ(3, bitmap.getWidth());
    ASSERT_EQ(2, bitmap.getHeight());
    EXPECT_EQ((Rgbx{1, 2, 3, 99}), pixelAt(bitmap, 2, 1));

    test::fillBitmap(bitmap, {0, 0, 0, 0});
    // The area names the same place in source and target, here the last two pixels of row 1.
    // Source pixels hold no zero byte, so a copied pixel differs from the cleared background.
    bitmap.copyFromArea(source, {1, 1, 2, 1});
    EXPECT_EQ((std::vector<std::string>{"(1, 1)", "(2, 1)"}), test::changedPixels(bitmap, {0, 0, 0, 0}));

    CLinearBitmap empty;
    // Copying an empty bitmap empties the target as well; the earlier 3 x 2 pixels must not stay
    // behind.
    bitmap.copyFrom(empty);
    EXPECT_EQ(0, bitmap.getWidth());
    EXPECT_EQ(nullptr, bitmap.getPixels());
}

TEST_F(LinearBitmapTest, MergesBlendAllFourBytesOrRefuseAnotherSize) {
    CLinearBitmap source;
    test::makeBitmap(source, 2, 2, {110, 120, 130, 140});
    test::makeBitmap(bitmap, 2, 2, {10, 20, 30, 40});
    // Halfway from 10 to 110 is 60, and the fourth byte goes from 40 to 90 in the same way. The
    // area covers column 0 only, so (1, 1) keeps its old bytes.
    bitmap.mergeFromArea(source, 0.5, {0, 0, 1, 2});
    EXPECT_EQ((Rgbx{60, 70, 80, 90}), pixelAt(bitmap, 0, 1));
    EXPECT_EQ((Rgbx{10, 20, 30, 40}), pixelAt(bitmap, 1, 1));

    bitmap.mergeFrom(source, 1.0);
    EXPECT_EQ((Rgbx{110, 120, 130, 140}), pixelAt(bitmap, 1, 1));

    CLinearBitmap other;
    test::makeBitmap(other, 3, 2, {255, 255, 255, 255});
    // A source of 3 x 2 does not fit the 2 x 2 target, and nothing is blended, not even the part
    // both have in common: at 0.5 the white would have raised the 110.
    bitmap.mergeFrom(other, 0.5);
    EXPECT_EQ((Rgbx{110, 120, 130, 140}), pixelAt(bitmap, 0, 0));
}

TEST_F(LinearBitmapTest, FadeOutDarkensEveryByteInSteps) {
    // The values sit on both sides of the steps: 151 and 255 lose 4, 150 and 81 lose 70, and 80
    // stays. A bound moved by one would change one of them.
    test::makeBitmap(bitmap, 1, 2, {151, 150, 80, 255});
    bitmap.getPixel(0, 1)[0] = 81;
    bitmap.fadeOut();
    EXPECT_EQ((Rgbx{147, 80, 80, 251}), pixelAt(bitmap, 0, 0));
    EXPECT_EQ(11, bitmap.getPixel(0, 1)[0]);
}

TEST_F(LinearBitmapTest, VerticalGradientLines) {
    test::makeBitmap(bitmap, 2, 4, Black9);
    const unsigned char rgb[] = {200, 100, 50};
    // The alpha falls from 65536 at row 0 towards 0 at row 3. The step is cut to a whole number,
    // so row 3 still gets alpha 1, which rounds away. Row 1 gives (200 * 43691 + 32768) >> 16 =
    // 133.
    bitmap.drawLineVOpacityGrad2(0, 0, 3, rgb, 65536, 0);
    // Steps of 65536 / 3 = 21845: 65536, 43691, 21846, 1.
    EXPECT_EQ((Rgb{200, 100, 50}), colorAt(bitmap, 0, 0));
    EXPECT_EQ((Rgb{133, 67, 33}), colorAt(bitmap, 0, 1));
    EXPECT_EQ((Rgb{67, 33, 17}), colorAt(bitmap, 0, 2));
    EXPECT_EQ((Rgb{0, 0, 0}), colorAt(bitmap, 0, 3));

    // One red, green, blue triple per row from y1 to y2, so the array must hold three bytes for
    // each row of the line.
    const unsigned char colours[] = {1, 2, 3, 4, 5, 6};
    bitmap.drawLineVGrad(1, 2, 3, colours, 65536);
    EXPECT_EQ((Rgb{1, 2, 3}), colorAt(bitmap, 1, 2));
    EXPECT_EQ((Rgb{4, 5, 6}), colorAt(bitmap, 1, 3));
    // One alpha per row this time. The 0 in the second place leaves row 1 black.
    const int alphas[] = {65536, 0};
    bitmap.drawLineVOpacityGrad(1, 0, 1, rgb, alphas);
    EXPECT_EQ((Rgb{200, 100, 50}), colorAt(bitmap, 1, 0));
    EXPECT_EQ((Rgb{0, 0, 0}), colorAt(bitmap, 1, 1));
}

// --- Image layers ---

// Run-length data: the u16 row count, a 32-bit offset per row, then the rows.
std::vector<unsigned char> runLengthData(std::vector<std::vector<unsigned char>> const& rows) {
    std::vector<unsigned char> data(2 + 4 * rows.size());
    // Only the low byte of the count is written and the high one stays 0, so this helper can
    // describe at most 255 rows.
    data[0] = (unsigned char)rows.size();
    for (size_t r = 0; r < rows.size(); ++r) {
        // Offsets count from the start of the data, and 0 marks a row without runs. With three
        // rows the header takes 14 bytes, so the first row starts at 14; the size must be read
        // before the row is appended.
        const std::int32_t offset = rows[r].empty() ? 0 : (std::int32_t)data.size();
        // The offsets begin at byte 2 and so do not fall on multiples of four from the start;
        // copying bytes avoids a misaligned write.
        std::memcpy(&data[2 + 4 * r], &offset, 4);
        data.insert(data.end(), rows[r].begin(), rows[r].end());
    }
    return data;
}

// The layer only points into data, so the caller's vector must outlive the drawing and must not
// grow in between.
CLinearBitmap::CLayerSource runLengthLayer(std::vector<unsigned char> const& data, int width, int height,
                                           int channels) {
    CLinearBitmap::CLayerSource layer;
    layer.width = width;
    layer.height = height;
    layer.channels = channels;
    layer.runs = data.data();
    return layer;
}

// A middle grey lets blending show in both directions: a translucent pixel can pull red below 100
// while it lifts blue above it.
constexpr Rgbx Grey7 = {100, 100, 100, 7};

// In a run header the low two bits are the kind (0 transparent, 1 translucent, 2 opaque), 4
// announces a second header byte, and the count starts at 8: 0x12 is two opaque pixels, 0x1E is 3
// * 8 + 4 + 2. The pixel 30 has the ramp colour (30, 15, 225); at t = 128 its green is 100 +
// floor(-85 / 2) = 57, rounded down and not towards zero.
TEST_F(LinearBitmapTest, RunLengthFixtureDecodesWithAClip) {
    // 4 x 3 pixels of gradient positions: row 0 two opaque (10, 20), one translucent
    // (30 at alpha 128), one transparent; row 1 empty; row 2 three opaque (40, 50,
    // 60) under a two-byte header, one translucent (70 at alpha 64).
    const auto data = runLengthData({
        {0x12, 10, 20, 0x09, 30, 128, 0x08},
        {},
        {0x1E, 0x00, 40, 50, 60, 0x09, 70, 64},
    });
    CColor ramp;
    test::setRampColor(ramp);
    test::makeBitmap(bitmap, 6, 5, Grey7);
    // Drawn at (1, 1); the clip cuts the layer's first column.
    bitmap.drawLayer(runLengthLayer(data, 4, 3, 2), 1, 1, {2, 0, 4, 5}, &ramp, 1.0, false, 1.0);

    // Translucent: d + floor((s - d) * t / 256).
    const Rgbx expected[5][6] = {
        {Grey7, Grey7, Grey7, Grey7, Grey7, Grey7},
        {Grey7, Grey7, {20, 10, 235, 7}, {65, 57, 162, 7}, Grey7, Grey7},
        {Grey7, Grey7, Grey7, Grey7, Grey7, Grey7},
        {Grey7, Grey7, {50, 25, 205, 7}, {60, 30, 195, 7}, {92, 83, 121, 7}, Grey7},
        {Grey7, Grey7, Grey7, Grey7, Grey7, Grey7},
    };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(expected[y][x], pixelAt(bitmap, x, y)) << x << ", " << y;
}

// The clip keeps x = 3 and 4 of row 0. The decoder therefore has to skip the first three position
// bytes of the single run, not the whole run, and stop before its end: x = 3 shows position 4.
TEST_F(LinearBitmapTest, RunLengthClipStartsInsideARun) {
    const auto data = runLengthData({{6 * 8 + 2, 1, 2, 3, 4, 5, 6}, {6 * 8 + 2, 11, 12, 13, 14, 15, 16}});
    CColor ramp;
    test::setRampColor(ramp);
    // Bottom row and right column cut too.
    test::makeBitmap(bitmap, 8, 3, Grey7);
    bitmap.drawLayer(runLengthLayer(data, 6, 2, 2), 0, 0, {3, 0, 2, 1}, &ramp, 1.0, false, 1.0);
    EXPECT_EQ((std::vector<std::string>{"(3, 0)", "(4, 0)"}), test::changedPixels(bitmap, Grey7));
    EXPECT_EQ(test::rampAt(4), colorAt(bitmap, 3, 0));
    EXPECT_EQ(test::rampAt(5), colorAt(bitmap, 4, 0));
}

TEST_F(LinearBitmapTest, RunLengthOpacityAndPixelKinds) {
    CColor white;
    test::setSolidColor(white, {255, 255, 255});
    CColor ramp;
    test::setRampColor(ramp);
    // Opaque pixels carry one byte less than the channel count, translucent ones add their alpha
    // as the last byte, and transparent ones carry none. The opacity is scaled to 32768: 0.996
    // gives 32637 and (255 * 32637) >> 15 = 253, while 0.997 gives 32670 and counts as full. With
    // four channels the pixel brings its own colour and the white passed in has no effect.
    struct Case {
        char const* name;
        std::vector<unsigned char> row;
        int channels;
        CColor const* color;
        double opacity;
        bool isFullOpacity;
        Rgb expected;
    } const cases[] = {
        // 1-channel opaque runs carry no bytes and take the colour at 255.
        {"O 32637 is applied", {0x0A}, 1, &white, 0.996, false, {253, 253, 253}},
        {"O 32670 draws as full", {0x0A}, 1, &white, 0.997, false, {255, 255, 255}},
        {"full opacity ignores the opacity", {0x0A}, 1, &white, 0.5, true, {255, 255, 255}},
        {"opacity 0 draws nothing", {0x0A}, 1, &white, 0.0, false, {0, 0, 0}},
        {"translucent alpha 128 at opacity 0.5", {0x09, 128}, 1, &white, 0.5, false, {63, 63, 63}},
        {"4 bytes are blue, green, red", {0x0A, 1, 2, 3}, 4, &white, 1.0, false, {3, 2, 1}},
        {"4-byte translucent", {0x09, 0, 100, 200, 128}, 4, &white, 1.0, false, {100, 50, 0}},
        {"2 bytes are a position", {0x0A, 40}, 2, &ramp, 1.0, false, {40, 20, 215}},
        {"transparent", {0x08}, 2, &ramp, 1.0, false, {0, 0, 0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = runLengthData({c.row});
        test::makeBitmap(bitmap, 1, 1, Black9);
        bitmap.drawLayer(runLengthLayer(data, 1, 1, c.channels), 0, 0, {0, 0, 1, 1}, c.color, c.opacity,
                         c.isFullOpacity, 1.0);
        EXPECT_EQ(c.expected, colorAt(bitmap, 0, 0));
        EXPECT_EQ(9, bitmap.getPixel(0, 0)[3]);
    }
}

TEST_F(LinearBitmapTest, RunLengthLayerAtAnotherScaleIsCutToItsRows) {
    // Drawn at twice its scale without a texture: no more than its own 2 x 2 pixels.
    const auto data = runLengthData({{0x12, 5, 6}, {0x12, 7, 8}});
    CColor ramp;
    test::setRampColor(ramp);
    test::makeBitmap(bitmap, 6, 6, Grey7);
    bitmap.drawLayer(runLengthLayer(data, 2, 2, 2), 0, 0, {0, 0, 6, 6}, &ramp, 1.0, false, 2.0);
    EXPECT_EQ((std::vector<std::string>{"(0, 0)", "(1, 0)", "(0, 1)", "(1, 1)"}),
              test::changedPixels(bitmap, Grey7));
}

// A 4 x 4 page whose inner 2 x 2 texels hold the layer; the border repeats nothing.
struct TexturePage {
    // Holds the texels that layer.page points to. A copied TexturePage would still have its layer
    // point at the bytes of the original.
    std::vector<unsigned char> bytes;
    CLinearBitmap::CLayerSource layer;

    // The inner texels come row by row with channels bytes each, so the list needs 4 * channels
    // values. They land at texels 5, 6, 9 and 10 of the page; the rest stays 0.
    TexturePage(int channels, std::vector<unsigned char> inner) : bytes(16 * channels, 0) {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < channels; ++c)
                    bytes[((y + 1) * 4 + x + 1) * channels + c] = inner[(y * 2 + x) * channels + c];
        layer.width = layer.height = 2;
        layer.channels = channels;
        layer.page = bytes.data();
        layer.pageWidth = layer.pageHeight = 4;
        // Skips the border, so that sampling past the layer's edge meets zero texels and fades
        // out.
        layer.textureX = layer.textureY = 1;
    }
};

TEST_F(LinearBitmapTest, TextureResampleMatchesHandComputedWeights) {
    // A layer made at scale 1 drawn at scale 2: 4 x 4 samples 0.5 texels apart from
    // 0.25 on, so u and v alternate between 0.25 and 0.75. Alpha weights with the
    // full opacity P = 64: floor(u * 514) * 64 = 8192 or 24640 of 32896; colour
    // weights floor(v * 256) = 64 or 192. The first sample, from the texels 255, 128
    // (row 1) and 64, 32 (row 2):
    //   W = ((255 * 24704 + 128 * 8192) * 192 + (64 * 24704 + 32 * 8192) * 64) >> 8
    //     = 5971872, and white over black gives floor(255 * W / 2^23) = 181.
    TexturePage page(1, {255, 128, 64, 32});
    CColor white;
    test::setSolidColor(white, {255, 255, 255});
    test::makeBitmap(bitmap, 8, 8, Black9);
    bitmap.drawLayer(page.layer, 2, 3, {0, 0, 8, 8}, &white, 1.0, false, 2.0);
    // The last two columns and rows blend with the zero border. The top right sample takes 8256 of
    // 32896 from the texels 128 and 32, so W = (128 * 8256 * 192 + 32 * 8256 * 64) >> 8 = 858624,
    // and floor(255 * W / 2^23) = 26.
    const int expected[4][4] = {{181, 129, 78, 26}, {97, 69, 42, 14}, {42, 30, 18, 6}, {14, 10, 6, 2}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int v = expected[y][x];
            EXPECT_EQ((Rgbx{v, v, v, 9}), pixelAt(bitmap, 2 + x, 3 + y)) << x << ", " << y;
        }
    EXPECT_EQ(16u, test::changedPixels(bitmap, Black9).size());
}

TEST_F(LinearBitmapTest, TextureResampleInterpolatesPositionsAndHonoursTheClip) {
    // Positions 0, 100 / 200, 40 at full alpha: the first sample's position is
    // ((0 * 192 + 100 * 64) * 192 + (200 * 192 + 40 * 64) * 64) >> 16 = 58, and
    // W = 255 * 32896 = 8388480 takes the colour to floor(s * W / 2^23).
    TexturePage page(2, {0, 255, 100, 255, 200, 255, 40, 255});
    CColor ramp;
    test::setRampColor(ramp);
    test::makeBitmap(bitmap, 8, 8, Black9);
    bitmap.drawLayer(page.layer, 2, 3, {2, 3, 1, 1}, &ramp, 1.0, false, 2.0);
    // Position 58 has the ramp colour (58, 29, 197). W falls just short of 2^23, so rounding down
    // takes one off each byte, even at full alpha.
    EXPECT_EQ((Rgbx{57, 28, 196, 9}), pixelAt(bitmap, 2, 3));
    EXPECT_EQ(1u, test::changedPixels(bitmap, Black9).size());
}

TEST_F(LinearBitmapTest, TextureReadsAtThePageEdgeStayInThePage) {
    // The layer fills the whole 2 x 2 page: samples right of and below it read the
    // page's last column and row.
    const std::vector<unsigned char> texels = {255, 255, 255, 255};
    CLinearBitmap::CLayerSource layer;
    layer.width = layer.height = 2;
    layer.page = texels.data();
    layer.pageWidth = layer.pageHeight = 2;
    CColor white;
    test::setSolidColor(white, {255, 255, 255});
    test::makeBitmap(bitmap, 4, 4, Black9);
    // At twice the scale the last samples lie at 1.75 and would need a texel 2, past the end of
    // the page. Repeating texel 1 keeps the alpha full up to the edge, and each byte is floor(255
    // * 8388480 / 2^23) = 254.
    bitmap.drawLayer(layer, 0, 0, {0, 0, 4, 4}, &white, 1.0, true, 2.0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(254, bitmap.getPixel(x, y)[0]) << x << ", " << y;
}

TEST_F(LinearBitmapTest, ALayerDrawnFromItsKeptResamplingMatchesOneResampledAtEveryDraw) {
    // One owner through changes of scale, page, channels, opacity and clip: each draw
    // must find out that its kept resampling no longer fits, and draw what the plain
    // resampler draws.
    std::vector<unsigned char> pages[2];
    // The two factors give the pages different bytes almost from the start (128 against 182 at
    // index 1), so a resampling kept from the wrong page cannot pass as the right one.
    for (int p = 0; p < 2; ++p) {
        pages[p].resize(13 * 11 * 4);
        for (std::size_t i = 0; i < pages[p].size(); ++i)
            pages[p][i] = (unsigned char)((i * (p ? 151 : 97) + 31) % 256);
    }
    constexpr Rgbx Olive = {90, 160, 30, 9};
    CColor ramp;
    test::setRampColor(ramp);
    // Lives outside the loop on purpose: each case after the first meets what the case before it
    // left behind.
    CImageLayer owner;
    struct Case {
        int page, channels;
        double scale, opacity;
        CRectangleInt clip;
    };
    // Neighbouring cases share some of their fields. The second changes only opacity and clip, the
    // fifth turns to the other page at the same scale, and the sixth goes from two channels to
    // four.
    const Case cases[] = {
        {0, 2, 1.0, 1.0, {0, 0, 24, 24}}, {0, 2, 1.0, 0.45, {5, 4, 7, 9}}, {0, 2, 1.5, 0.45, {0, 0, 24, 24}},
        {0, 2, 2.0, 1.0, {3, 6, 20, 5}},  {1, 2, 2.0, 1.0, {0, 0, 24, 24}}, {1, 4, 2.0, 0.7, {0, 0, 24, 24}},
        {1, 1, 0.75, 1.0, {0, 0, 24, 24}}, {1, 1, 2.5, 0.2, {4, 4, 9, 9}},
    };
    for (Case const& c : cases) {
        CLinearBitmap::CLayerSource layer;
        // The drawing scale counts relative to this one: 1.0 and 0.75 shrink the layer, 1.5 draws
        // it at its own size, and 2.0 and 2.5 enlarge it.
        layer.scale = 1.5;
        layer.width = 7;
        layer.height = 6;
        layer.offsetX = 1;
        layer.offsetY = 2;
        layer.channels = c.channels;
        layer.page = pages[c.page].data();
        // Keeps a page row at 52 bytes for 1, 2 and 4 channels, so the same 572 bytes serve as a
        // page of 11 rows each time.
        layer.pageWidth = 13 * 4 / c.channels;
        layer.pageHeight = 11;
        layer.textureX = 2;
        layer.textureY = 3;
        CLinearBitmap expected;
        test::makeBitmap(expected, 24, 24, Olive);
        // Must run before the owner is set below, so that the reference is resampled afresh and
        // takes nothing from the kept data.
        expected.drawLayer(layer, 2, 1, c.clip, &ramp, c.opacity, false, c.scale);
        layer.resampledOwner = &owner;
        // The first draw meets the resampling of the previous case, the second one that of its own
        // case.
        for (int draw = 0; draw < 2; ++draw) {
            test::makeBitmap(bitmap, 24, 24, Olive);
            bitmap.drawLayer(layer, 2, 1, c.clip, &ramp, c.opacity, false, c.scale);
            ASSERT_EQ(0, std::memcmp(expected.getPixels(), bitmap.getPixels(), 24 * 24 * 4))
                << "page " << c.page << ", " << c.channels << " channels, scale " << c.scale << ", draw " << draw;
        }
        // Without this check the test would also pass if nothing were ever kept.
        EXPECT_NE(nullptr, owner.resampled);
    }
}

TEST_F(LinearBitmapTest, LayerOutsideTheClipDrawsNothing) {
    const auto data = runLengthData({{0x12, 5, 6}, {0x12, 7, 8}});
    CColor ramp;
    test::setRampColor(ramp);
    test::makeBitmap(bitmap, 6, 6, Grey7);
    // The layer covers x and y from 3 to 4. The clips lie to its left, directly to its right,
    // directly below it, on it with no width, and wholly at negative positions.
    const CRectangleInt clips[] = {{0, 0, 2, 6}, {5, 0, 1, 6}, {0, 5, 6, 1}, {3, 3, 0, 3}, {-9, -9, 3, 3}};
    for (auto const& clip : clips)
        bitmap.drawLayer(runLengthLayer(data, 2, 2, 2), 3, 3, clip, &ramp, 1.0, false, 1.0);
    EXPECT_TRUE(test::changedPixels(bitmap, Grey7).empty());
}

} // namespace
} // namespace zek::linear_bitmap_test

/*
 * Checks that CFont reads, refuses and writes its stored form, with bytes that the fixture helpers
 * build or that a compiled font stores. The stored form is a font version, an image set with its
 * own version, then the metrics ascent, descent and capInset at four bytes each. The load goes
 * through loadFrom, which gives 0 or an empty message on success, and the tests then look at glyph
 * records, metrics and rounded sizes. The lent flag chooses whether the reader may leave pixels in
 * the caller's bytes, so those bytes have to outlive the font.
 */
#include "CFont.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Other/ImageSetTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::font_test {
namespace {

using test::Bytes;
using test::errorMessage;

TEST(CFontTest, HandBuiltFontLoads) {
    const Bytes bytes = test::fontBytes(test::fontFixture());
    for (bool lent : {true, false}) {
        CFont font;
        EXPECT_EQ(0x746E6F66, font.getDataSetId());
        // The id is a number whose lowest byte comes first in memory: 0x66 is 'f', then 0x6F, 0x6E
        // and 0x74 give "ont".
        EXPECT_EQ(0, std::memcmp(&CFont::DataSetId, "font", 4));
        ASSERT_EQ("", errorMessage(test::loadFrom(font, bytes, lent)));
        EXPECT_EQ(14, font.ascent);
        EXPECT_EQ(3, font.descent);
        EXPECT_EQ(3, font.capInset);

        CImageLayerData const* a = font.getGlyph('A');
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(-17, a->offsetY);
        EXPECT_EQ(14.8125, a->advance);
        EXPECT_EQ(1.5, a->scale);
        EXPECT_EQ(255, a->colorPosition);
        // 14.8125 / 1.5 = 9.875 at draw scale 1; the line is 14 + 3.
        EXPECT_EQ(10, font.getAdvance('A', 1.0));
        // Here the draw scale equals the glyph's own scale, so 14.8125 stays as it is and rounds
        // up to 15.
        EXPECT_EQ(15, font.getAdvance('A', 1.5));
        EXPECT_EQ(17, font.getLineHeight(1.0));
        EXPECT_EQ(26, font.getLineHeight(1.5)); // 25.5 rounds up
        EXPECT_EQ(4, font.getAdvance(' ', 1.0));

        // Null is the answer for a negative code and for one far above the glyphs, as well as for
        // 66, right after the 'A' that exists.
        for (int code : {128, 0, 66, -1, 0x10FFFF})
            EXPECT_EQ(nullptr, font.getGlyph(code)) << code;
        EXPECT_EQ(0, font.getAdvance(128, 1.0));
        EXPECT_GT(test::touchEveryPixel(font), 0);
    }
}

// An unknown font version is a success that changes nothing: a new font stays at its zeros and a
// filled one keeps its glyphs and metrics. An unknown version of the inner set is different, as it
// empties the set and reading goes on.
TEST(CFontTest, OtherFontVersionsKeepWhatTheFontHeld) {
    test::FontSpec v2 = test::fontFixture();
    v2.version = 2;
    CFont fresh;
    ASSERT_EQ(0, test::loadFrom(fresh, test::fontBytes(v2), false));
    EXPECT_EQ(0, fresh.getImageSlotCount());
    EXPECT_EQ(0, fresh.ascent);
    EXPECT_EQ(0, fresh.descent);
    EXPECT_EQ(0, fresh.capInset);

    CFont loaded;
    ASSERT_EQ(0, test::loadFrom(loaded, test::fontBytes(test::fontFixture()), false));
    ASSERT_EQ(0, test::loadFrom(loaded, test::fontBytes(v2), false));
    EXPECT_NE(nullptr, loaded.getGlyph('A'));
    EXPECT_EQ(14, loaded.ascent);

    // Another set version inside: no glyphs, but the metrics are read.
    Bytes bytes;
    // Font version 1 is read, set version 2 is not. The set's part ends right after its version,
    // so the twelve metric bytes have to follow at once.
    test::putU32(bytes, 1);
    test::putU32(bytes, 2);
    for (int metric : {11, 3, 2})
        test::put(bytes, metric);
    // The font still holds 'A' from the load before, so a null glyph afterwards shows that the set
    // was emptied.
    ASSERT_EQ(0, test::loadFrom(loaded, bytes, false));
    EXPECT_EQ(nullptr, loaded.getGlyph('A'));
    EXPECT_EQ(11, loaded.ascent);
    EXPECT_EQ(2, loaded.capInset);
}

TEST(CFontTest, MissingMetricsKeepTheirValues) {
    Bytes bytes = test::fontBytes(test::fontFixture());
    // Six of the twelve metric bytes go: ascent is whole, descent has two of its four bytes and
    // capInset has none.
    bytes.resize(bytes.size() - 6);
    CFont font;
    // A value the fixture doesn't store, so finding 99 after the load proves that capInset was not
    // written.
    font.capInset = 99;
    EXPECT_NE("", errorMessage(test::loadFrom(font, bytes, false)));
    EXPECT_EQ(14, font.ascent);
    EXPECT_EQ(0, font.descent);
    EXPECT_EQ(99, font.capInset);
    EXPECT_NE(nullptr, font.getGlyph('A'));
}

TEST(CFontTest, CompiledFontsLoadAgainEqual) {
    CFont built;
    built.ascent = 16;
    built.descent = 5;
    built.capInset = 4;
    // Glyphs 'i' (2 x 9) and 'm' (8 x 6) of one channel, and a transparent space.
    const struct {
        // Code 0x20AC lies far above the others, which leaves a long gap of empty slots between
        // the glyphs.
        int code, width, height, offsetY;
        double advance;
    } glyphs[] = {{'i', 2, 9, -9, 3.5}, {'m', 8, 6, -6, 9.25}, {' ', 1, 1, 0, 4.0}, {0x20AC, 7, 9, -9, 8.0}};
    for (auto const& g : glyphs) {
        // One-channel glyphs take the fourth byte of each 32-bit pixel. It runs from 40 to 240 and
        // starts again at pixel 11, so shifted rows or columns would show.
        Bytes source;
        for (int i = 0; i < g.width * g.height; ++i)
            source.insert(source.end(), {0, 0, 0, (unsigned char)(g.code == ' ' ? 0 : 40 + 20 * (i % 11))});
        built.createImage(g.code)->addLayer()->compile(0, source.data(), g.width, g.height, 32, 0, g.offsetY, 0, 0,
                                                       g.advance, 1, 1.5, true, 0);
    }
    const Bytes bytes = test::storedBytes(built);
    // The glyphs share one scale and one channel count, so a single page takes them.
    ASSERT_EQ(1, built.getTextureArray()->getTextureCount());

    CFont loaded;
    ASSERT_EQ("", errorMessage(test::loadFrom(loaded, bytes, true)));
    EXPECT_EQ(16, loaded.ascent);
    EXPECT_EQ(5, loaded.descent);
    EXPECT_EQ(4, loaded.capInset);
    EXPECT_EQ(built.getImageSlotCount(), loaded.getImageSlotCount());
    for (auto const& g : glyphs) {
        CImageLayerData const* b = &built.getImage(g.code)->getLayer(0)->variants.begin()->value;
        CImageLayerData const* l = loaded.getGlyph(g.code);
        ASSERT_NE(nullptr, l) << g.code;
        EXPECT_EQ(b->width, l->width);
        EXPECT_EQ(b->offsetY, l->offsetY);
        EXPECT_EQ(g.advance, l->advance);
        EXPECT_EQ(b->textureX, l->textureX);
        EXPECT_EQ(b->textureY, l->textureY);
        CImageTexture const* page = loaded.getTexture(l->textureIndex);
        ASSERT_NE(nullptr, page);
        // Rows are compared one at a time because they lie b->width apart in the glyph but
        // page->width apart in the page. With one channel, pixel and byte offsets are the same.
        for (int y = 0; y < l->height; ++y)
            EXPECT_EQ(0, std::memcmp(b->pixels.data + y * b->width,
                                     page->getPixels().data + (l->textureY + y) * page->width + l->textureX,
                                     (size_t)b->width))
                << g.code;
    }
    EXPECT_EQ(bytes, test::storedBytes(built));
}

TEST(CFontTest, DamagedFontsLoadOrFailAndNeverReadOutOfBounds) {
    test::Layout layout;
    const Bytes image = test::fontBytes(test::fontFixture(), &layout);
    layout.plain.push_back({image.size() - 12, image.size()}); // the metrics
    int loaded = 0;
    // Either outcome is accepted for a damaged copy. What matters is that reading, measuring and
    // storing the font work afterwards, even when the load stopped halfway.
    auto use = [&](Bytes const& damaged) {
        for (bool lent : {true, false}) {
            CFont font;
            if (errorMessage(test::loadFrom(font, damaged, lent)).empty()) ++loaded;
            test::touchEveryPixel(font);
            font.getAdvance('A', 1.0);
            font.getLineHeight(1.25);
            test::storedBytes(font);
        }
    };
    test::forEachDamagedCopy(image, layout.u32Counts, layout.plain, use);
    for (size_t offset : layout.i16Counts)
        for (int huge : {0x7FFF, 0x8000, 0xFFFF}) {
            Bytes damaged(image);
            // Low byte first: 0x7FFF reads as 32767, 0x8000 as -32768 and 0xFFFF as -1.
            damaged[offset] = (unsigned char)huge;
            damaged[offset + 1] = (unsigned char)(huge >> 8);
            use(damaged);
        }
    // If no copy loaded, the calls above would have run on fonts cut short and nothing else.
    EXPECT_GT(loaded, 0);
}

} // namespace
} // namespace zek::font_test

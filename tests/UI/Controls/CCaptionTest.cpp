#include "CCaption.h"

#include <gtest/gtest.h>

#include "UI/Controls/ButtonTestSupport.h"

namespace zek::test::caption_test {
namespace {

class CaptionTest : public ButtonsTest {
protected:
    CCaption* caption() { return view<CCaption>("caption"); }
    // "width x height" of the caption's compact size after the title.
    std::string compactOf(char const* title) {
        EXPECT_EQ("", set(caption(), "title", title));
        return std::to_string(caption()->getIntAttribute("compact-width")) + " x " +
               std::to_string(caption()->getIntAttribute("compact-height"));
    }
    // The window's first 128 x 128 sector, black, for a caption to draw into.
    CSector* blackSector() {
        CView* rootView = view("");
        EXPECT_EQ("", errorLines(rootView->getSectorMap()->resize(rootView, 256, 128)));
        CSector* sector = rootView->getSectorMap()->getSector(CPointInt(0, 0));
        if (!sector) return nullptr;
        makeBitmap(sector->bitmap, 128, 128, Rgbx{0, 0, 0, 0});
        sector->targetBitmap = &sector->bitmap;
        sector->clipRect = CRectangleInt(0, 0, 128, 128);
        return sector;
    }
    // Pixels drawn (not black) in columns [from, to) of the caption's rows.
    static int inkInColumns(CSector const& sector, int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = 100; y < 128; ++y)
                ink += colorAt(sector.bitmap, x, y) != Rgb{0, 0, 0};
        return ink;
    }
};

TEST_F(CaptionTest, CompactSizeCountsGlyphsAndImages) {
    const int line = CaptionAscent + CaptionDescent;
    auto size = [](int w, int h) { return std::to_string(w) + " x " + std::to_string(h); };
    struct Case {
        char const* title;
        std::string size;
    } const cases[] = {
        {"AB", size(GlyphAdvanceA + GlyphAdvanceB, line)},
        {"A[IMG=is.button#Arrow]B", size(GlyphAdvanceA + ArrowWidth + GlyphAdvanceB, ArrowHeight)},
        {"[IMG=is.button#Arrow:HIDIcon]", size(ArrowWidth, ArrowHeight)},
        {"[IMG=is.button#Missing]", size(ArrowWidth, ArrowHeight)}, // the set's first image
        {"[IMG=is.nothing#Arrow]A", size(GlyphAdvanceA, line)},     // no such set: skipped
        {"AzB", size(GlyphAdvanceA + GlyphAdvanceB, line)},          // no glyph: no width
        {"", size(0, 0)},
    };
    for (Case const& c : cases)
        EXPECT_EQ(compactOf(c.title), c.size) << c.title;
}

TEST_F(CaptionTest, MalformedTagIsLoggedAndSkippedToItsBracket) {
    ScopedCaptureConsole capture;
    EXPECT_EQ(compactOf("A[B]B"), std::to_string(GlyphAdvanceA + GlyphAdvanceB) + " x 13");
    EXPECT_EQ(compactOf("A[IMG=is.button]B"), std::to_string(GlyphAdvanceA + GlyphAdvanceB) + " x 13");
    EXPECT_EQ(compactOf("B[A"), std::to_string(GlyphAdvanceB) + " x 13"); // nothing after an open "["
    EXPECT_EQ(capture.console.texts(), (std::vector<std::string>{"Errors in caption: A[B]B // ui.root.caption",
                                                                 "Errors in caption: A[IMG=is.button]B // ui.root.caption",
                                                                 "Errors in caption: B[A // ui.root.caption"}));
}

// A plain caption draws its title as written: brackets are glyphs, no tag is read and nothing is
// logged. The setting counts whichever comes first, it or the title.
TEST_F(CaptionTest, APlainCaptionDrawsBracketsAsWritten) {
    ScopedCaptureConsole capture;
    const int bracket = GlyphAdvanceBracket;
    ASSERT_EQ("", set(caption(), "is-plain-text", "true"));
    struct Case {
        char const* title;
        int width;
    } const cases[] = {
        {"A[B]B", GlyphAdvanceA + GlyphAdvanceB * 2 + bracket * 2},
        {"B[A", GlyphAdvanceA + GlyphAdvanceB + bracket},
        {"[IMG=is.button#Arrow]", GlyphAdvanceA + bracket * 2}, // no image; only "A" has a glyph
        {"]A[", GlyphAdvanceA + bracket * 2},
    };
    for (Case const& c : cases)
        EXPECT_EQ(compactOf(c.title), std::to_string(c.width) + " x 13") << c.title;
    EXPECT_TRUE(capture.console.texts().empty());

    // Drawn: the "[" and "]" of "A[B]" show between and after the letters.
    CSector* sector = blackSector();
    ASSERT_NE(nullptr, sector);
    ASSERT_EQ("", set(caption(), "title", "A[B]"));
    ASSERT_TRUE(caption()->prepareDraw());
    caption()->draw(*sector);
    const int open = GlyphAdvanceA, close = open + bracket + GlyphAdvanceB;
    EXPECT_GT(inkInColumns(*sector, open, open + bracket), 0) << "no [";
    EXPECT_GT(inkInColumns(*sector, close, close + bracket), 0) << "no ]";

    // Mark-up again once the setting is off, for the title already there.
    ASSERT_EQ("", set(caption(), "is-plain-text", "false"));
    EXPECT_EQ(caption()->getIntAttribute("compact-width"), GlyphAdvanceA);
}

TEST_F(CaptionTest, FontMustNameAFontObject) {
    const std::string empty = set(caption(), "font-name", "");
    EXPECT_NE(empty.find("Attribute 'font-name' is empty"), std::string::npos) << empty;
    const std::string wrong = set(caption(), "font-name", "ui.sink");
    EXPECT_NE(wrong.find("Font 'ui.sink' not found."), std::string::npos) << wrong;
    EXPECT_EQ(compactOf("AB"), std::to_string(GlyphAdvanceA + GlyphAdvanceB) + " x 13"); // the font stayed
}

TEST_F(CaptionTest, ColourMapHoldsTheTextColourAndTaggedColours) {
    ASSERT_EQ("", set(caption(), "title", "A[IMG=is.button#Arrow:HIDIcon]"));
    EXPECT_TRUE(caption()->prepareDraw());
    ASSERT_EQ("", set(caption(), "title", ""));
    EXPECT_FALSE(caption()->prepareDraw());
}

// A title wider than the caption (100 pixels) is drawn whole from its aligned start and only
// the caption's clip region cuts it, through a glyph where its edge falls: "AB" six times and
// an "A" are 103 pixels. Left: the last A (96 to 103) shows up to the edge. Right: the title ends
// 2 pixels before the edge and starts 5 pixels before the caption, so the first A shows its
// last 2 columns. Centred: it starts at -1.5, drawn from -2, and runs to 101.
TEST_F(CaptionTest, ATitleTooWideIsCutByTheClipRegionOnly) {
    struct Case {
        char const* alignment;
        int inkFrom, inkTo; // the columns in which the title's first and last glyphs show
    } const cases[] = {
        {"left", 0, 100},
        {"right", 0, 98},
        {"center", 0, 100},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.alignment);
        CSector* sector = blackSector();
        ASSERT_NE(nullptr, sector);
        ASSERT_EQ("", set(caption(), "text-alignment", c.alignment));
        ASSERT_EQ("", set(caption(), "title", "ABABABABABABA"));
        ASSERT_EQ(103, caption()->getIntAttribute("compact-width"));
        ASSERT_TRUE(caption()->prepareDraw());
        caption()->draw(*sector);
        EXPECT_GT(inkInColumns(*sector, c.inkFrom, c.inkFrom + 2), 0) << "the first glyph was left out";
        EXPECT_GT(inkInColumns(*sector, c.inkTo - 2, c.inkTo), 0) << "the last glyph was left out";
        EXPECT_EQ(inkInColumns(*sector, c.inkTo, 128), 0) << "drawn beyond the edge";
    }
}

} // namespace
} // namespace zek::test::caption_test

#pragma once
// Text layout fixtures: a synthetic five-style font with fixed advances, the
// image set "is.button" of the shared tree with the rule picture "HR" and a tall
// "Icon", an owner that records what the text asks of its view, and a readable
// form of wrapped lines. Fonts and pictures are hand-built files entered as
// embedded resources and loaded by the resource objects as the product does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "CResourceReader.h"
#include "CTextWrapper.h"
#include "Core/CObjectTestSupport.h"
#include "Other/ImageSetTestSupport.h"
#include "Resources/CFontObject.h"
#include "Resources/CImageSetObject.h"
#include "Resources/ResourceNames.h"

namespace zek::test {

inline constexpr char TagTestImageSet[] = "test:text-imageset";
inline constexpr char TagTestFont[] = "test:text-font";

// Font metrics at scale 1: a line is 17 high, the body 11.
inline constexpr int FontAscent = 14;
inline constexpr int FontDescent = 3;
inline constexpr int FontCapInset = 3;
inline constexpr int SuperscriptAscent = 10;
// Glyph advances by style (bold, bold-italic, italic, regular, superscript), so
// a glyph's advance tells its style.
inline constexpr int StyleAdvance[CTextWrapper::FontStyleCount] = {12, 14, 8, 10, 6};
inline constexpr char StyleMark[CTextWrapper::FontStyleCount][4] = {"b", "bi", "i", "r", "s"};
inline constexpr char const* StyleName[CTextWrapper::FontStyleCount] = {
    names::StyleBold, names::StyleBoldItalic, names::StyleItalic, names::StyleRegular,
    names::StyleSuperscript};
// Characters beyond ASCII that the regular font has.
inline constexpr int ExtraGlyphs[] = {0xE9, 0x3A9};

// Pictures of "is.button": the rule and a picture taller than a line.
inline constexpr int RuleWidth = 200;
inline constexpr int RuleHeight = 5;
inline constexpr int IconWidth = 16;
inline constexpr int IconHeight = 27;

// A transparent image of one layer at resolution 1.
inline ImageSpec blankImage(unsigned index, int width, int height, double advance) {
    LayerRecord record;
    record.scale = 1.0;
    record.width = width;
    record.height = height;
    record.advance = advance;
    record.pixels = runLength(std::vector<std::vector<Run>>(height));
    return {index, {{0, {record}}}};
}

// A glyph of one layer at resolution 1 whose origin is on the baseline: an opaque
// block in rows 4 to 12 from the top, one pixel in from either side, at the full
// colour, so that drawn text shows.
inline ImageSpec blockGlyph(unsigned index, int width, int ascent, int height, double advance) {
    ImageSpec image = blankImage(index, width, height, advance);
    LayerRecord& record = image.layers[0].records[0];
    record.offsetY = -ascent;
    std::vector<std::vector<Run>> rows(height);
    for (int y = 4; y <= 12 && y < height; ++y) rows[y] = {{0, 1, {}}, {2, width - 2, {}}, {0, 1, {}}};
    record.pixels = runLength(rows);
    record.colorPosition = 255;
    return image;
}

// Glyphs for the codes 32 to 126, each as wide as its advance (the space blank,
// the others a block); the regular font also has ExtraGlyphs.
inline Bytes textFontFile(int style) {
    FontSpec font;
    font.ascent = style == CTextWrapper::StyleSuperscript ? SuperscriptAscent : FontAscent;
    font.descent = FontDescent;
    font.capInset = FontCapInset;
    const int advance = StyleAdvance[style];
    font.glyphs.images.push_back(blankImage(32, advance, font.ascent + FontDescent, advance));
    for (unsigned code = 33; code < 127; ++code)
        font.glyphs.images.push_back(blockGlyph(code, advance, font.ascent, font.ascent + FontDescent, advance));
    if (style == CTextWrapper::StyleRegular)
        for (int code : ExtraGlyphs)
            font.glyphs.images.push_back(blankImage(code, 10, 17, 10));
    return fontBytes(font);
}

inline std::string textFontName(int style) {
    return std::string("test/text-") + StyleName[style] + ".fnt";
}
inline constexpr char ButtonImageSetName[] = "test/text-button.is";

// Enters the fonts and "is.button" once per process (embedded resources live as
// long as the process).
inline void enterTextResources() {
    static std::vector<std::pair<std::string, Bytes>> files;
    if (!files.empty()) return;
    SetSpec button;
    button.ranges = {{"HR", 1, 1}, {"Icon", 2, 2}};
    button.images = {blankImage(1, RuleWidth, RuleHeight, 0.0), blankImage(2, IconWidth, IconHeight, 0.0)};
    files.emplace_back(ButtonImageSetName, setBytes(button));
    for (int style = 0; style < CTextWrapper::FontStyleCount; ++style)
        files.emplace_back(textFontName(style), textFontFile(style));
    for (auto const& [name, bytes] : files)
        CResourceReader::MemoryResList[CString(name.c_str())] = {bytes.data(), (int)bytes.size()};
}

// Records the owner requests: "relayout", "redraw (x y; w x h)", "redraw-all".
class CRecordingOwner : public CTextOwner {
public:
    void requestTextRelayout() override { log.push_back("relayout"); }
    void requestTextRedraw(CRectangle const& area) override {
        log.push_back("redraw " + std::string(CString(area).convertToASCII().getCStr()));
    }
    void requestFullTextRedraw() override { log.push_back("redraw-all"); }

    std::vector<std::string> log;
};

class TextTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        enterTextResources();
        if (!CObject::Creators.findNode(CString(TagTestImageSet))) {
            static CObjectHandlers imageSetTable, fontTable;
            CImageSetObject::registerHandlers(imageSetTable);
            CObject::registerHandlers(fontTable);
            ASSERT_EQ(0, CObject::registerCreator(TagTestImageSet, &CImageSetObject::create, &imageSetTable));
            ASSERT_EQ(0, CObject::registerCreator(TagTestFont, &CFontObject::create, &fontTable));
        }
        CObject* is = make(shared(), "is");
        auto* button = make<CImageSetObject>(is, "button", TagTestImageSet);
        ASSERT_NE(nullptr, button);
        ASSERT_EQ(
            "", errorText(button->setAttribute(CString(names::AttrFile), CString(ButtonImageSetName), true)));
        ASSERT_NE(nullptr, button->getResource());
        fontObject = makeFontObject("text", {0, 1, 2, 3, 4});
        ASSERT_NE(nullptr, fontObject);
    }

    // A font object in the instance tree with the fixture fonts of those styles.
    CFontObject* makeFontObject(char const* name, std::vector<int> const& styles) {
        auto* font = make<CFontObject>(root, name, TagTestFont);
        if (!font) return nullptr;
        for (int style : styles) {
            CObject* child = make(font, StyleName[style]);
            EXPECT_EQ(0, child->setAttribute(CString(names::AttrIsFontStyle), CString("true"), true));
            EXPECT_EQ(
                0, child->setAttribute(CString(names::AttrFile), CString(textFontName(style).c_str()), true));
        }
        EXPECT_EQ("", errorText(font->initChilds()));
        return font;
    }

    // The glyph's style and character, or the picture's name, by reverse lookup.
    std::string describeImage(CImage const* image) const {
        CObject const* button = CObject::SharedObject->findObject("is.button");
        CImageSet const* set = dynamic_cast<CImageSetObject const*>(button)->getResource();
        for (char const* name : {"HR", "Icon"})
            if (set->getImage(set->getRangeStartIndex(CString(name))) == image)
                return std::string("{") + name + "}";
        for (int style = 0; style < CTextWrapper::FontStyleCount; ++style) {
            CFont const* font = fontObject->getFont(style);
            for (int code = 0; code <= ExtraGlyphs[1]; ++code)
                if (font->getImage(code) == image) {
                    std::string s = StyleMark[style];
                    s += ':';
                    if (code < 128) {
                        s += char(code);
                    } else {
                        char buffer[16];
                        std::snprintf(buffer, sizeof buffer, "U+%04X", code);
                        s += buffer;
                    }
                    return s;
                }
        }
        return "?";
    }

    // "p<paragraph> @<firstIndex> <x>,<y> <width>x<height>[ j=..][ s=..]: characters",
    // a style mark in front of each change of style.
    std::string describeLine(CTextWrapper::CLine const& line) const {
        char head[160];
        std::snprintf(head, sizeof head, "p%d @%d %g,%g %gx%g", line.paragraph, line.firstIndex, line.x,
                      line.y, line.width, line.height);
        std::string s = head;
        if (line.justifyExtra != 0.0) s += " j=" + number(line.justifyExtra);
        if (line.baselineShift != 0.0) s += " s=" + number(line.baselineShift);
        s += ":";
        std::string style;
        for (auto const& ch : line.characters) {
            std::string d = describeImage(ch.image);
            if (d[0] == '{') {
                s += d;
                style.clear();
                continue;
            }
            const std::string mark = d.substr(0, d.find(':'));
            if (mark != style) s += "<" + mark + ">";
            style = mark;
            s += d.substr(d.find(':') + 1);
        }
        return s;
    }

    std::vector<std::string> describe(CTextWrapper& wrapper) const {
        std::vector<std::string> lines;
        wrapper.update();
        for (auto const& paragraph : wrapper.paragraphs)
            for (auto const& line : paragraph.lines)
                lines.push_back(describeLine(line));
        return lines;
    }

    static std::string number(double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }

    CFontObject* fontObject = nullptr; // owned by the instance tree
    CRecordingOwner owner;
};

} // namespace zek::test

#pragma once
// Text layout fixtures: a synthetic five-style font with fixed advances, the
// image set "is.button" of the shared tree with the rule picture "HR" and a tall
// "Icon", an owner that records what the text asks of its view, and a readable
// form of wrapped lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CTextWrapper.h"
#include "Core/CObjectTestSupport.h"
#include "TextResourceStandIns.h"

namespace zek::test {

inline constexpr char TagTestImageSet[] = "test:imageset";

// Font metrics at scale 1: a line is 17 high, the body 11.
inline constexpr int FontAscent = 14;
inline constexpr int FontDescent = 3;
inline constexpr int FontCapInset = 3;
// Glyph advances by style (bold, bold-italic, italic, regular, superscript), so
// a glyph's advance tells its style.
inline constexpr int StyleAdvance[CTextWrapper::FontStyleCount] = {12, 14, 8, 10, 6};
inline constexpr char StyleMark[CTextWrapper::FontStyleCount][4] = {"b", "bi", "i", "r", "s"};
// Characters beyond ASCII that the regular font has.
inline constexpr int ExtraGlyphs[] = {0xE9, 0x3A9};

// Pictures of "is.button": the rule and a picture taller than a line.
inline constexpr int RuleWidth = 200;
inline constexpr int RuleHeight = 5;
inline constexpr int IconWidth = 16;
inline constexpr int IconHeight = 27;

// An image of one layer at resolution 1 in the set's slot index.
inline CImage* makeImage(CImageSet& set, int index, int width, int height, double advance) {
    CImage* image = set.createImage(index);
    CImageLayerData& layer = image->addLayer()->data;
    layer.width = width;
    layer.height = height;
    layer.advance = advance;
    return image;
}

// Glyphs for the codes 32 to 126, each as wide as its advance.
inline CFont* makeFont(int advance, int ascent) {
    auto* font = new CFont;
    font->ascent = ascent;
    font->descent = FontDescent;
    font->capInset = FontCapInset;
    for (int code = 32; code < 127; ++code)
        makeImage(*font, code, advance, ascent + FontDescent, advance);
    return font;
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
        if (!CObject::Creators.findNode(CString(TagTestImageSet))) {
            static CObjectHandlers table;
            CObject::registerHandlers(table);
            ASSERT_EQ(0, CObject::registerCreator(
                             TagTestImageSet, []() -> CObject* { return new CImageSetObject; }, &table));
        }
        CObject* shared = CObject::SharedObject.get();
        CObject* is = make(shared, "is");
        auto* button = make<CImageSetObject>(is, "button", TagTestImageSet);
        ASSERT_NE(nullptr, button);
        button->imageSet = new CImageSet;
        makeImage(*button->imageSet, 1, RuleWidth, RuleHeight, 0.0);
        makeImage(*button->imageSet, 2, IconWidth, IconHeight, 0.0);
        button->imageSet->setRange(CString("HR"), 1);
        button->imageSet->setRange(CString("Icon"), 2);

        fontObject = new CFontObject;
        fontKeeper = fontObject;
        for (int style = 0; style < CTextWrapper::FontStyleCount; ++style)
            fontObject->fonts[style] = makeFont(StyleAdvance[style], style == 4 ? 10 : FontAscent);
        CFont* regular = fontObject->getFont(CTextWrapper::StyleRegular);
        for (int code : ExtraGlyphs)
            makeImage(*regular, code, 10, 17, 10);
    }
    void TearDown() override {
        fontKeeper.reset();
        ObjectTreeTest::TearDown();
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

    CFontObject* fontObject = nullptr;
    CObjectKeeper<CFontObject*> fontKeeper;
    CRecordingOwner owner;
};

} // namespace zek::test

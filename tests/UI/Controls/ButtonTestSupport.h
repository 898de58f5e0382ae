#pragma once
// The buttons' fixture: ButtonsTest.xml with the real control classes under their tags,
// a plug-in control whose "on-ab" counts (and fails on request), a sink of
// "popup-result" choices, a dynamic list of the "items" attribute, a two-glyph font
// ("A" and "B") and the shared image set "is.button" whose first image is the 12 x 20 "Arrow".
#include <string>
#include <vector>

#include "CButtonAB.h"
#include "CButtonOK.h"
#include "CCaption.h"
#include "CColorFill.h"
#include "CDynList.h"
#include "CIntervalTimer.h"
#include "CSector.h"
#include "CSectorMap.h"
#include "Core/LogCapture.h"
#include "UI/BitmapTestSupport.h"
#include "Other/ImageSetTestSupport.h"
#include "CResourceReader.h"
#include "Resources/CFontObject.h"
#include "Resources/CImageSetObject.h"
#include "UI/ViewTestSupport.h"

namespace zek::test {

inline constexpr int GlyphAdvanceA = 7;
inline constexpr int GlyphAdvanceB = 9;
inline constexpr int GlyphAdvanceBracket = 4; // "[" and "]"
inline constexpr int CaptionAscent = 10;
inline constexpr int CaptionDescent = 3;
inline constexpr int ArrowWidth = 12;
inline constexpr int ArrowHeight = 20;
inline constexpr char CaptionFontFile[] = "test/caption.fnt";
inline constexpr char CaptionImageSetFile[] = "test/caption-button.is";

// The plug-in control without an instance: counts its "on-ab" in "count"; fails it
// while "fail" is true.
class CTestPluginControl : public CPluginControl {
public:
    static CObject* create() { return new CTestPluginControl; }
    long onAB() override {
        if (getBoolAttribute("fail")) return ZEK_ERROR(0, "test", getFullName(), "swap refused");
        return setAttribute(CString("count"), getIntAttribute("count") + 1, true);
    }
};

// The test window, also counting the "popup-close" that a chosen list item sends it.
class CButtonsWindow : public CTestWindow {
public:
    static CObject* create() { return new CButtonsWindow; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CTestWindow::registerHandlers(handlers);
        handlers.regEvent(names::EventPopupClose, &onPopupClose);
    }

private:
    static long onPopupClose(CObject* o) {
        return o->setAttribute(CString(names::EventPopupClose), o->getIntAttribute(names::EventPopupClose) + 1, true);
    }
};

// Records each "popup-result" as "index/combine-changes" ("index/-" without the latter).
class CResultSink : public CObject {
public:
    static CObject* create() { return new CResultSink; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CObject::registerHandlers(handlers);
        handlers.regEvent("popup-result", &onResult);
    }
    std::vector<std::string> results;

private:
    static long onResult(CObject* o, CAttributeMap& args) {
        auto* index = args.findNode(CString("index"));
        auto* combine = args.findNode(CString("combine-changes"));
        static_cast<CResultSink*>(o)->results.push_back(std::to_string(index ? index->value.getInt(-9) : -9) + "/" +
                                                        (combine ? std::to_string(combine->value.getInt(-9)) : "-"));
        return 0;
    }
};

// The items of "items" ('|'-separated); the indices in "disabled" carry the disabled flag,
// recorded as the texts are made or, with "records-on-update", only by updateListValues.
class CTestDynList : public CDynListObject {
public:
    static CObject* create() { return new CTestDynList; }
    void generateList(int listId, CStringList& items) override {
        CStringList texts;
        getStringAttribute("items").split(texts, '|', true, true);
        for (int i = 0; i < texts.getCount(); ++i) {
            items.add(texts[i]);
            if (!getBoolAttribute("records-on-update")) listItems[listId][i].isDisabled = isDisabled(i);
        }
    }
    void updateListValues(int listId) override {
        CStringList texts;
        generateList(listId, texts);
        for (int i = 0; i < texts.getCount(); ++i)
            listItems[listId][i].isDisabled = isDisabled(i);
    }

private:
    bool isDisabled(int index) const {
        CStringList disabled;
        getStringAttribute("disabled").split(disabled, ' ', true, true);
        for (CString const& d : disabled)
            if (d.getInt(-1) == index) return true;
        return false;
    }
};

// A transparent image of one layer at resolution 1.
inline ImageSpec clearImage(unsigned index, int width, int height, double advance) {
    LayerRecord record;
    record.scale = 1.0;
    record.width = width;
    record.height = height;
    record.advance = advance;
    record.pixels = runLength(std::vector<std::vector<Run>>(height));
    return {index, {{0, {record}}}};
}

// A glyph of one layer at resolution 1, its origin on the baseline: an opaque block one
// pixel in from either side, so that a drawn glyph shows where it lies.
inline ImageSpec inkedGlyph(unsigned index, int width, int height, int ascent) {
    ImageSpec image = clearImage(index, width, height, width);
    LayerRecord& record = image.layers[0].records[0];
    record.offsetY = -ascent;
    record.colorPosition = 255;
    std::vector<std::vector<Run>> rows(height);
    for (auto& row : rows)
        row = {{0, 1, {}}, {2, width - 2, {}}, {0, 1, {}}};
    record.pixels = runLength(rows);
    return image;
}

inline void enterCaptionResources() {
    static std::vector<std::pair<std::string, Bytes>> files;
    if (!files.empty()) return;
    FontSpec font;
    font.ascent = CaptionAscent;
    font.descent = CaptionDescent;
    font.capInset = 2;
    font.glyphs.images = {inkedGlyph('A', GlyphAdvanceA, 13, CaptionAscent),
                          inkedGlyph('B', GlyphAdvanceB, 13, CaptionAscent),
                          inkedGlyph('[', GlyphAdvanceBracket, 13, CaptionAscent),
                          inkedGlyph(']', GlyphAdvanceBracket, 13, CaptionAscent)};
    SetSpec button;
    button.ranges = {{"Arrow", 0, 0}, {"HR", 1, 1}};
    button.images = {clearImage(0, ArrowWidth, ArrowHeight, 0.0), clearImage(1, 30, 2, 0.0)};
    files = {{CaptionFontFile, fontBytes(font)}, {CaptionImageSetFile, setBytes(button)}};
    for (auto const& [name, bytes] : files)
        CResourceReader::MemoryResList[CString(name.c_str())] = {bytes.data(), (int)bytes.size()};
}

class ButtonsTest : public ViewTreeTest {
protected:
    char const* fixture() const override { return "ButtonsTest.xml"; }

    void SetUp() override {
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            ensureViewRegistry();
            enterCaptionResources();
            static const CreatorRow rows[] = {
                {"ui:button-base", &CButton::create, &CButton::registerHandlers},
                {"ui:button-ab", &CButtonAB::create, &CButtonAB::registerHandlers},
                {"ui:button-ok", &CButtonOK::create, &CButtonOK::registerHandlers},
                {"ui:caption", &CCaption::create, &CCaption::registerHandlers},
                {"ui:color-fill", &CColorFill::create, &CView::registerHandlers},
                {"ui:interval-timer", &CIntervalTimer::create, &CIntervalTimer::registerHandlers},
                {"font", &CFontObject::create, &CObject::registerHandlers},
                {"test:image-set", &CImageSetObject::create, &CImageSetObject::registerHandlers},
                {"test:buttons-window", &CButtonsWindow::create, &CButtonsWindow::registerHandlers},
                {"test:plugin-control", &CTestPluginControl::create, &CPluginControl::registerHandlers},
                {"test:result-sink", &CResultSink::create, &CResultSink::registerHandlers},
                {"test:dyn-list", &CTestDynList::create, &CObject::registerHandlers},
            };
            // Other fixtures of this program may have registered some of the tags already.
            static CObjectHandlers tables[std::size(rows)];
            for (std::size_t i = 0; i < std::size(rows); ++i) {
                if (CObject::Creators.findNode(CString(rows[i].tag))) continue;
                rows[i].registrar(tables[i]);
                ASSERT_EQ(0, CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]));
            }
        }
        ViewTreeTest::SetUp();
        auto* button = make<CImageSetObject>(make(CObject::SharedObject.get(), "is"), "button", "test:image-set");
        ASSERT_NE(nullptr, button);
        ASSERT_EQ("", errorText(button->setAttribute(CString("file"), CString(CaptionImageSetFile), true)));
        CView* rootView = view("");
        ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
    }

    // Sets an attribute with its handler run at once; the error text, "" on success.
    static std::string set(CObject* o, char const* name, char const* value) {
        return errorLines(o->setAttribute(CString(name), CString(value), true));
    }
    static bool ran(CObject* o, char const* what) { return o->getBoolAttribute((std::string("ran-") + what).c_str()); }
    static bool hasState(CView* v, char const* state) { return v->isStateActive(CString(state)); }
    CResultSink* sink() { return dynamic_cast<CResultSink*>(root->findObject("ui.sink")); }
    static std::string wheel(CButton* b, char const* delta) {
        CAttributeMap args;
        args[CString("delta")].assignOptimal(CString(delta));
        return errorLines(b->onMouseWheel(args));
    }
};

} // namespace zek::test

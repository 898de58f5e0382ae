#include "CTextView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CValueList.h"
#include "ListNames.h"
#include "TextNames.h"
#include "VizNames.h"
#include "WindowNames.h"
#include "CErrorCode.h"
#include "CSector.h"
#include "CSectorMap.h"
#include "CViewColors.h"
#include "Core/LogCapture.h"
#include "UI/BitmapTestSupport.h"
#include "UI/ViewTestSupport.h"
#include "ZekHeadlessWindows.h"
#include "ZekTestPng.h"

namespace zek::test {
void enterTextViewFonts();
} // namespace zek::test

namespace zek::test::text_view_test {

namespace {

std::vector<std::string> Log;

std::string argText(CAttributeMap& args, char const* key) {
    auto it = args.find(CString(key));
    return it == args.end() ? "-" : str(it->value.getString());
}

// A text view that records its "popup-toggle"s instead of opening popups.
class CProbeTextView : public CTextView {
public:
    static CObject* create() { return new CProbeTextView; }
    static inline long editBoxError = 0;
    long showEditBox(int paragraph, bool checkRename) override {
        Log.push_back("editbox " + std::to_string(paragraph) + (checkRename ? " check" : ""));
        return 0;
    }
    long onEditBoxTextChanged(CAttributeMap&) override {
        return editBoxError ? ZEK_ERROR(0, "tests/UI/CTextViewTest", CString(), "edit box failed") : 0;
    }
    long onPopupToggle(CAttributeMap& params) override {
        if (params.find(CString(names::AttrPopupTag)) == params.end()) {
            Log.push_back("toggle");
            return 0;
        }
        std::string line = "toggle";
        for (char const* key :
             {names::AttrPopupTag, names::ArgPopupDynamicListParentId, names::ArgPopupDynamicListParentItem,
              names::ArgShiftX, names::ArgShiftY, names::AttrWindowAlignment, names::ArgOriginalOpener,
              names::ArgPopupResultTargetRedirectAttr, names::ArgIsLocalPopup, names::ArgPopupInnerBorder})
            line += std::string(" ") + key + "=" + argText(params, key);
        Log.push_back(line);
        return 0;
    }
};

// The result target and receiver: logs its index attribute, the view's selection
// change it listens to, and the "popup-result" it gets.
class CPopupProbe : public CObject {
public:
    static CObject* create() { return new CPopupProbe; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CObject::registerHandlers(handlers);
        handlers.regAttr("chosen", +[](CObject*, CAttribute& value) {
            Log.push_back("chosen=" + std::to_string(value.getInt(-9)));
            return 0L;
        });
        handlers.regEvent("on-selected", +[](CObject*) {
            Log.push_back("selected-paragraph-changed");
            return 0L;
        });
        handlers.regEvent("on-editbox-shown", +[](CObject*) {
            Log.push_back("shown");
            return 0L;
        });
        handlers.regEvent("on-editbox-hidden", +[](CObject*) {
            Log.push_back("hidden");
            return 0L;
        });
        handlers.regEvent("on-paragraph-text-changed", +[](CObject*, CAttributeMap& args) {
            Log.push_back("changed " + argText(args, names::AttrParagraphIndex));
            return 0L;
        });
        handlers.regEvent(names::EventPopupResult, +[](CObject*, CAttributeMap& args) {
            std::string line = "result";
            for (char const* key : {names::ArgListId, names::ArgIndex, names::ArgText, "value"})
                line += std::string(" ") + key + "=" + argText(args, key);
            Log.push_back(line);
            return 0L;
        });
    }
};

// Top list: "Alpha", "Beta" (opens sub-list 1), "Gamma" (disabled); every item
// carries "value" = "v<index>".
class CTestDynList : public CDynListObject {
public:
    static CObject* create() { return new CTestDynList; }
    int getSubListId(int listId, int itemIndex) override {
        if (listId == -1) return 0;
        return listId == 0 && itemIndex == 1 ? 1 : -1;
    }
    void generateList(int listId, CStringList& items) override {
        static char const* const texts[] = {"Alpha", "Beta", "Gamma"};
        for (int i = 0; i < 3; ++i) {
            items.add(CString(texts[i]));
            listItems[listId][i].isDisabled = i == 2;
        }
    }
    long getListItemAttrs(int, int itemIndex, CMap<CString, CString>& attrs) override {
        attrs.clear();
        attrs[CString("value")] = CString(std::string("v").append(std::to_string(itemIndex)).c_str());
        attrs[CString(names::ArgText)] = CString("provider's text");
        return 0;
    }
};

// A window that logs the focus moves the views ask of it.
class CFocusWindowProbe : public CTestWindow {
public:
    static CObject* create() { return new CFocusWindowProbe; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CTestWindow::registerHandlers(handlers);
        handlers.regEvent(names::EventChangeKeyFocus, +[](CObject*, CAttributeMap& args) {
            Log.push_back("focus '" + argText(args, names::ArgKeyFocusView) + "' tab=" + argText(args, names::ArgIsTab));
            return 0L;
        });
        handlers.regEvent(names::EventFocusLost, +[](CObject*) {
            Log.push_back("focus-lost");
            return 0L;
        });
    }
};

void ensureTextViewRegistry() {
    static RegistryMark done;
    if (done) return;
    done = true;
    static CObjectHandlers textView, plain, probe, list, focusWindow;
    CFocusWindowProbe::registerHandlers(focusWindow);
    CTextView::registerHandlers(textView);
    CObject::registerHandlers(plain);
    CPopupProbe::registerHandlers(probe);
    CValueList::registerHandlers(list);
    EXPECT_EQ(0, CObject::registerCreator("test:textview", &CProbeTextView::create, &textView));
    EXPECT_EQ(0, CObject::registerCreator("test:popup-probe", &CPopupProbe::create, &probe));
    EXPECT_EQ(0, CObject::registerCreator("test:dynlist", &CTestDynList::create, &plain));
    EXPECT_EQ(0, CObject::registerCreator("test:focus-window", &CFocusWindowProbe::create, &focusWindow));
    EXPECT_EQ(0, CObject::registerCreator("test:plain-textview", &CTextView::create, &textView));
    // Its own tag: the list tests register the product's.
    EXPECT_EQ(0, CObject::registerCreator("test:value-list", &CValueList::create, &list));
}

class TextViewTest : public ViewTreeTest {
protected:
    char const* fixture() const override { return "TextViewTest.xml"; }
    void SetUp() override {
        enterTextViewFonts();
        ensureViewRegistry();
        ensureTextViewRegistry();
        Log.clear();
        ViewTreeTest::SetUp();
        CStringList items;
        for (char const* item : {"One;1", "Two;2", "[N/A]Three;3"}) items.add(CString(item));
        auto* list = dynamic_cast<CValueList*>(root->findObject("ui.items"));
        ASSERT_EQ("", errorLines(list->setValues(items)));
        CObject* probe = root->findObject("ui.popup");
        for (char const* name : {"list", "dynamic", "renamable"})
            probe->listenObject(view(name)->getFullName(), CString(names::EventSelectedParagraphChanged),
                                CString("on-selected"));
    }

    std::vector<std::string> paragraphs(char const* name) {
        std::vector<std::string> out;
        CTextEditor* e = view<CTextView>(name)->getEditor();
        for (int i = 0; i < e->getParagraphCount(); ++i) {
            CTextWrapper::CParagraph* p = e->getParagraph(i);
            out.push_back((p->isDisabled ? "(off)" : "") + str(p->text));
        }
        return out;
    }

    static CAttributeMap at(int row) {
        CAttributeMap args;
        args[CString(names::ArgX)] = 10.0;
        args[CString(names::ArgY)] = row * 17 + 8.0;
        return args;
    }
    // A click in the middle of paragraph `row` (17-pixel lines, no spacing).
    long click(char const* name, int row) {
        CAttributeMap args = at(row);
        CTextView* v = view<CTextView>(name);
        if (long err = v->onMousePress(args)) return err;
        return v->onMouseRelease(args);
    }
    // The pointer moves onto the row, then clicks it.
    long moveAndClick(char const* name, int row) {
        CAttributeMap args = at(row);
        if (long err = view<CTextView>(name)->onMouseMove(args)) return err;
        return click(name, row);
    }
};

TEST_F(TextViewTest, ATitleTakesPrecedenceOverTheTextSource) {
    EXPECT_EQ((std::vector<std::string>{"One", "Two", "(off)Three"}), paragraphs("list"));
    EXPECT_EQ((std::vector<std::string>{"Title wins"}), paragraphs("titled"));
    EXPECT_FALSE(view("list")->getBoolAttribute(names::AttrIsDisabled));
}

TEST_F(TextViewTest, AnEmptySourceShowsTheNoItemsTitleAndDisablesTheView) {
    EXPECT_EQ((std::vector<std::string>{"<no items>"}), paragraphs("empty"));
    EXPECT_TRUE(view<CTextView>("empty")->getIsNoItems());
    EXPECT_TRUE(view("empty")->getBoolAttribute(names::AttrIsDisabled));

    // Items arriving later enable it again.
    auto* list = dynamic_cast<CValueList*>(root->findObject("ui.empty"));
    CStringList values;
    values.add(CString("Now"));
    ASSERT_EQ("", errorLines(list->setValues(values)));
    EXPECT_EQ((std::vector<std::string>{"Now"}), paragraphs("empty"));
    EXPECT_FALSE(view<CTextView>("empty")->getIsNoItems());
    EXPECT_FALSE(view("empty")->getBoolAttribute(names::AttrIsDisabled));
}

TEST_F(TextViewTest, MaxItemCountSetsTheMaxTextHeight) {
    // (5 + 1) x (ascent 14 + descent 3) + 5 x spacing 0 at visual scale 1.
    EXPECT_DOUBLE_EQ(102.0, view("list")->getDoubleAttribute(names::AttrMaxTextHeight));
}

TEST(TextViewMaxTextHeight, ShowsCountLinesAndOneMoreInWholeRows) {
    struct {
        int count;
        double ascent, descent, spacing, modifier, scale, height;
    } const cases[] = {
        {5, 10.0, 3.0, 0.0, 0.0, 1.0, 78.0},  // (5 + 1) x 13
        {5, 20.0, 6.0, 0.0, 0.0, 2.0, 78.0},  // the same font at twice the scale
        {3, 10.0, 3.0, 4.0, 0.0, 1.0, 64.0},  // 4 x 13 + 3 x 4
        {1, 14.0, 3.0, 10.0, 0.0, 1.0, 44.0}, // 2 x 17 + 10
        // Rows taller than their font by the height modifier: only the whole rows that fit
        // in that room, never part of the next one.
        {10, 14.0, 3.0, 0.0, 1.0, 1.0, 180.0}, // 187 of room holds 10 rows of 18
        {10, 21.0, 4.5, 0.0, 1.5, 1.5, 180.0}, // the same at 150 %: 10 rows of 27 pixels
        {5, 10.0, 3.0, 0.0, 1.0, 1.0, 70.0},   // 78 holds 5 rows of 14
        {3, 10.0, 3.0, 4.0, 1.0, 1.0, 50.0},   // 64 holds 3 rows of 14 and 2 spacings
        {5, 10.0, 3.0, 0.0, -1.0, 1.0, 72.0},  // shorter rows: the 6 whole rows of 12 that fit
        {1, 3.0, 1.0, 0.0, 10.0, 1.0, 14.0},   // a row taller than the room: still one row
    };
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(c.height,
                         CTextView::maxTextHeightFor(c.count, c.ascent, c.descent, c.spacing, c.modifier, c.scale))
            << c.count << " items at scale " << c.scale << ", modifier " << c.modifier;
}

TEST(TextViewScrollRatio, NearlyWholeRatiosCountAsOne) {
    struct {
        double visible, total, ratio;
    } const cases[] = {
        {99.5, 100.0, 1.0}, {50.0, 100.0, 0.5}, {80.0, 1.0, 1.0}, {200.0, 100.0, 1.0}, {0.0, 100.0, 0.0},
    };
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(c.ratio, CTextView::scrollRatio(c.visible, c.total)) << c.visible << "/" << c.total;
}

TEST_F(TextViewTest, AClickAnnouncesTheSelectionThenSetsTheIndexThenReportsTheResult) {
    ASSERT_EQ("", errorLines(click("list", 1)));
    EXPECT_EQ(1, view<CTextView>("list")->getSelectedParagraph());
    EXPECT_EQ((std::vector<std::string>{"selected-paragraph-changed", "chosen=1",
                                        "result list-id=-1 index=1 text=Two;2 value=-"}),
              Log);

    // The same paragraph again reports nothing without "do-send-same-result".
    Log.clear();
    ASSERT_EQ("", errorLines(click("list", 1)));
    EXPECT_TRUE(Log.empty());
}

TEST_F(TextViewTest, AClickOnADisabledParagraphOrBelowTheTextChangesNothing) {
    for (int row : {2, 5}) {
        ASSERT_EQ("", errorLines(click("list", row)));
        EXPECT_EQ(-1, view<CTextView>("list")->getSelectedParagraph()) << row;
    }
    EXPECT_TRUE(Log.empty());
}

TEST_F(TextViewTest, DynamicListItemsCarryTheirAttributesIntoThePopupResult) {
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta", "(off)Gamma"}), paragraphs("dynamic"));
    ASSERT_EQ("", errorLines(click("dynamic", 0)));
    // The fixed entries override the provider's "text".
    EXPECT_EQ((std::vector<std::string>{"selected-paragraph-changed", "toggle",
                                        "result list-id=0 index=0 text=Alpha value=v0"}),
              Log);
}

// The sub-list's popup sends its result to whoever opened the first list: here the list's window
// is that first popup, opened by "owner.button".
TEST_F(TextViewTest, ASubListItemOpensThePopupListInsteadOfAResult) {
    CObject* window = view<CTextView>("dynamic")->getRootView();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ("", errorLines(window->setAttribute(CString("opener"), CString("owner.button"), true)));
    ASSERT_EQ("", errorLines(click("dynamic", 1)));
    EXPECT_EQ((std::vector<std::string>{
                  "selected-paragraph-changed", "toggle",
                  "toggle popup-tag=ui:window-app-popup-list popup-dynamic-list-parent-id=0 "
                  "popup-dynamic-list-parent-item=1 shift-x=-5 shift-y=17.0000 window-alignment=right "
                  "original-opener=owner.button popup-result-target-redirect-attr=original-opener "
                  "is-local-popup=true popup-inner-border=LR6"}),
              Log);
}

TEST_F(TextViewTest, ASecondClickOnTheSelectedParagraphArmsTheEditTimerThatOpensTheEditBox) {
    ASSERT_EQ("", errorLines(moveAndClick("renamable", 1)));
    CTextView* v = view<CTextView>("renamable");
    EXPECT_EQ(nullptr, v->findObject(".editbox-timer"));

    ASSERT_EQ("", errorLines(moveAndClick("renamable", 1)));
    CObject* timer = v->findObject(".editbox-timer");
    ASSERT_NE(nullptr, timer);
    EXPECT_DOUBLE_EQ(0.25, timer->getDoubleAttribute(names::AttrInterval));

    Log.clear();
    ASSERT_EQ("", errorLines(timer->sendEvent(CString(names::EventTick), false)));
    EXPECT_EQ((std::vector<std::string>{"editbox -1 check"}), Log);
    loop->pump(); // the timer goes on the next turn
    EXPECT_EQ(nullptr, v->findObject(".editbox-timer"));

    // A click elsewhere first removes a timer that has not ticked.
    ASSERT_EQ("", errorLines(moveAndClick("renamable", 1)));
    ASSERT_NE(nullptr, v->findObject(".editbox-timer"));
    ASSERT_EQ("", errorLines(moveAndClick("renamable", 0)));
    loop->pump();
    EXPECT_EQ(nullptr, v->findObject(".editbox-timer"));

    // The window closes with a timer armed: the tree releases the timer before the view.
    ASSERT_EQ("", errorLines(moveAndClick("renamable", 0)));
    ASSERT_NE(nullptr, v->findObject(".editbox-timer"));
    v->release();
}

TEST_F(TextViewTest, WithoutTheTimerTemplateTheClickFailsAndRunsNoReleaseCommands) {
    CTextView* v = view<CTextView>("renamable");
    ASSERT_EQ("", errorLines(v->setAttribute(CString(names::AttrIntervalTimerTag), CString("test:missing"), true)));
    ASSERT_EQ("", errorLines(moveAndClick("renamable", 0)));
    const std::string text = errorLines(moveAndClick("renamable", 0));
    EXPECT_NE(std::string::npos, text.find("Run-time template 'test:missing' does not exist.")) << text;
    EXPECT_EQ(nullptr, v->findObject(".editbox-timer"));
}

TEST_F(TextViewTest, AFailingHandlerGainsTheLocationLineOfItsEvent) {
    CProbeTextView::editBoxError = 1;
    CAttributeMap args;
    const std::string text = errorLines(view("list")->runEvent(CString(names::EventEditBoxTextChanged), args));
    CProbeTextView::editBoxError = 0;
    EXPECT_NE(std::string::npos, text.find("edit box failed")) << text;
    EXPECT_NE(std::string::npos, text.find("/derize/Sources/UI/CTextView( 649 )")) << text;
    // A handler that succeeds passes 0 through.
    EXPECT_EQ("", errorLines(view("list")->runEvent(CString(names::EventCopy))));
}

TEST_F(TextViewTest, TabGroupMembersListThemselvesAndLeaveOneByOne) {
    auto* tabbed = dynamic_cast<CView*>(root->findObject("ui.tabbed"));
    ASSERT_NE(nullptr, tabbed);
    auto* group = dynamic_cast<CValueList*>(tabbed->findObject(".tab-group-value-list-gain--band--1"));
    ASSERT_NE(nullptr, group);
    auto members = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < group->getValues(false).getCount(); ++i) out.push_back(str(group->getValues(false)[i]));
        return out;
    };
    EXPECT_EQ((std::vector<std::string>{"ui.tabbed.first", "ui.tabbed.second"}), members());
    auto* first = dynamic_cast<CTextView*>(root->findObject("ui.tabbed.first"));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(".tab-group-value-list-gain--band--1", str(first->getTabGroup()));

    first->release();
    EXPECT_EQ((std::vector<std::string>{"ui.tabbed.second"}), members());
}

// One sector of the list with the first item selected, the second hovered and the
// third disabled, against its golden picture.
TEST_F(TextViewTest, ASectorShowsTheSelectionTheHoverAndADimmedParagraph) {
    CView* rootView = view("");
    ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
    ASSERT_EQ("", errorLines(rootView->getSectorMap()->resize(rootView, 384, 256)));
    CSector* sector = rootView->getSectorMap()->getSector(CPointInt(0, 0));
    ASSERT_NE(nullptr, sector);
    const Rgbx background{0, 0, 0, 0};
    makeBitmap(sector->bitmap, 128, 128, background);
    sector->targetBitmap = &sector->bitmap;
    sector->clipRect = CRectangleInt(0, 0, 128, 128);

    ASSERT_EQ("", errorLines(click("list", 0)));
    CAttributeMap hover = at(1);
    ASSERT_EQ("", errorLines(view<CTextView>("list")->onMouseMove(hover)));
    EXPECT_EQ(1, window->getIntAttribute(names::EventResetAutoClick)); // the hover changed
    CTextView* list = view<CTextView>("list");
    ASSERT_TRUE(list->getIsPrepareDraw(1));
    list->drawAll(*sector);
    CLinearBitmap const& bitmap = sector->bitmap;

    auto colorOf = [&](char const* name) {
        CColor const* color = list->getViewColors()->findColor(CString(name));
        Rgb rgb{0, 0, 0};
        if (color) color->getRGB(rgb[0], rgb[1], rgb[2], 255);
        return rgb;
    };
    // Right of the text: the fills at full opacity, nothing under the third item.
    EXPECT_EQ(colorOf("Selection"), colorAt(bitmap, 120, 8));
    EXPECT_EQ(colorOf("HoveredParagraph"), colorAt(bitmap, 120, 17 + 8));
    EXPECT_EQ(background, pixelAt(bitmap, 120, 34 + 8));
    // The selected item's text is in the selection's text colour; the disabled one is
    // drawn at a third of the text colour's strength.
    auto brightest = [&](int row) {
        int most = 0;
        for (int y = row * 17; y < row * 17 + 17; ++y)
            for (int x = 0; x < 60; ++x)
                for (int c : colorAt(bitmap, x, y)) most = std::max(most, c);
        return most;
    };
    const Rgb text = colorOf("PanelText");
    const int full = std::max({text[0], text[1], text[2]});
    EXPECT_GT(brightest(2), 0);
    EXPECT_LE(brightest(2), full * 0.33 + 2);
    bool selectedText = false;
    for (int y = 0; y < 17 && !selectedText; ++y)
        for (int x = 0; x < 60 && !selectedText; ++x) selectedText = colorAt(bitmap, x, y) == colorOf("SelectionText");
    EXPECT_TRUE(selectedText);

    const std::string golden = std::string(ZEK_TEST_GOLDEN_DIR) + "/TextViewListSector.png";
    if (std::getenv("ZEK_UPDATE_GOLDEN")) {
        ASSERT_TRUE(writePng(bitmap, golden));
    }
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(platform::readPng(golden, width, height, pixels)) << golden;
    ASSERT_EQ(128, width);
    ASSERT_EQ(128, height);
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb shown = colorAt(bitmap, x, y);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(shown[c] - pixels[(size_t(y) * width + x) * 4 + c]));
        }
    EXPECT_LE(worst, 2);
    if (worst > 2) writeTestPicture(bitmap, "TextViewListSector");
}

// The sector under the area's top left corner, drawing into a bitmap of its own cleared to black.
CSector* blankSectorAt(CView* rootView, CRectangle const& area) {
    CSector* sector = rootView->getSectorMap()->getSector(CPointInt(int(area.x) / 128, int(area.y) / 128));
    if (!sector) return nullptr;
    makeBitmap(sector->bitmap, 128, 128, Rgbx{0, 0, 0, 0});
    sector->targetBitmap = &sector->bitmap;
    sector->clipRect = CRectangleInt(0, 0, 128, 128);
    return sector;
}

// Selected text in an editable field inverts what is drawn, also where the view names selection
// colours (those are its selected paragraph's): on black the block turns to the mask 255, 255, 64,
// the glyphs to their colour inverted.
TEST_F(TextViewTest, SelectedTextIsInvertedWhetherOrNotTheViewNamesSelectionColours) {
    CView* rootView = view("");
    ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
    ASSERT_EQ("", errorLines(rootView->getSectorMap()->resize(rootView, 384, 256)));
    CColor const* textColor = view("list")->getViewColors()->findColor(CString("PanelText"));
    ASSERT_NE(textColor, nullptr);
    Rgb text{0, 0, 0};
    textColor->getRGB(text[0], text[1], text[2], 255);
    const Rgb inverted{255, 255, 64}, invertedText{255 ^ text[0], 255 ^ text[1], 64 ^ text[2]};
    for (char const* name : {"entry", "plain-entry"}) {
        SCOPED_TRACE(name);
        auto* field = view<CTextView>(name);
        CRectangle const& area = field->getViewArea()->getTotalArea();
        CSector* sector = blankSectorAt(rootView, area);
        ASSERT_NE(nullptr, sector);
        field->getEditor()->update();
        field->getEditor()->selectAll(false);
        field->updateClipRegions();
        ASSERT_TRUE(field->getIsPrepareDraw(1));
        field->drawAll(*sector);
        CRectangle const& selected = field->getEditor()->selectedArea[0];
        ASSERT_GT(selected.width, 20.0) << "nothing is selected";
        const int left = int(area.x + selected.x) - sector->pixelRect.x, top = int(area.y) - sector->pixelRect.y;
        // The line's top row lies above the glyphs' ink.
        EXPECT_EQ(inverted, colorAt(sector->bitmap, left + int(selected.width / 2), top));
        EXPECT_EQ(Rgb({0, 0, 0}), colorAt(sector->bitmap, left + int(selected.width) + 4, top + 8)) << "beyond the text";
        bool glyph = false;
        for (int y = top; y < top + 17 && !glyph; ++y)
            for (int x = left; x < left + int(selected.width) && !glyph; ++x) glyph = colorAt(sector->bitmap, x, y) == invertedText;
        EXPECT_TRUE(glyph) << "no glyph pixel in the inverted text colour";
    }
}

// The caret is the 2-pixel column at its place, over its line's height, inverted: on black it
// shows the mask 255, 255, 64. After a text longer than the field the line moves aside, so that
// the caret stands at the field's right edge, inside it, and nothing is drawn beyond the field.
TEST_F(TextViewTest, TheCaretInvertsTwoPixelsAtItsPlace) {
    CView* rootView = view("");
    ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
    ASSERT_EQ("", errorLines(rootView->getSectorMap()->resize(rootView, 384, 256)));
    auto* field = view<CTextView>("entry");
    const Rgb inverted{255, 255, 64};
    ASSERT_EQ("", errorLines(field->setAttribute(CString("is-text-wrapped"), false, true)));
    for (char const* title : {"abc", "abcdefghijklmnopqrstuvwxyz"}) {
        SCOPED_TRACE(title);
        ASSERT_EQ("", errorLines(field->setAttribute(CString("title"), CString(title), true)));
        ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
        CRectangle const& area = field->getViewArea()->getTotalArea();
        CSector* sector = blankSectorAt(rootView, area);
        ASSERT_NE(nullptr, sector);
        CTextEditor* editor = field->getEditor();
        editor->update();
        editor->getCursorFromOffset(0, int(std::strlen(title)), editor->cursor, false, true, false);
        editor->isCursorVisible = true;
        field->updateClipRegions();
        ASSERT_TRUE(field->getIsPrepareDraw(1));
        field->drawAll(*sector);
        const int left = int(area.x) - sector->pixelRect.x, top = int(area.y) - sector->pixelRect.y;
        const int right = left + int(area.width);
        ASSERT_EQ(editor->lineMap.getCount(), 1);
        const int lineHeight = int(editor->lineMap.begin()->value->height);
        auto isCaretColumn = [&](int x) {
            for (int y = top; y < top + lineHeight; ++y)
                if (colorAt(sector->bitmap, x, y) != inverted) return false;
            return true;
        };
        const int caret = left + int(std::lround(editor->cursor.x + field->getTextOffsetX()));
        EXPECT_TRUE(isCaretColumn(caret) && isCaretColumn(caret + 1)) << "no inverted caret at " << caret;
        EXPECT_FALSE(isCaretColumn(caret - 1) || isCaretColumn(caret + 2)) << "the caret is not 2 pixels wide";
        EXPECT_GE(caret, left) << "the caret stands left of the field";
        EXPECT_LE(caret + 2, right) << "the caret stands beyond the field";
        for (int x = right; x < std::min(right + 4, 128); ++x)
            for (int y = top; y < top + int(area.height); ++y)
                EXPECT_EQ(Rgb({0, 0, 0}), colorAt(sector->bitmap, x, y)) << "drawn beyond the field at " << x << ", " << y;
    }
}

// A line longer than its view is drawn glyph by glyph from its start, and only the view's clip
// region ends it: the glyph across the view's edge shows its part inside, nothing beyond.
TEST_F(TextViewTest, ALineLongerThanItsViewIsCutByTheClipRegionOnly) {
    CView* rootView = view("");
    ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
    ASSERT_EQ("", errorLines(rootView->getSectorMap()->resize(rootView, 384, 256)));
    auto* label = view<CTextView>("cut");
    ASSERT_TRUE(label->getEditor()->isReadOnly);
    CRectangle const& area = label->getViewArea()->getTotalArea();
    ASSERT_EQ(55.0, area.width);
    CSector* sector = blankSectorAt(rootView, area);
    ASSERT_NE(nullptr, sector);
    label->getEditor()->update();
    ASSERT_TRUE(label->getIsPrepareDraw(1));
    label->drawAll(*sector);
    CColor const* textColor = label->getViewColors()->findColor(CString("PanelText"));
    ASSERT_NE(textColor, nullptr);
    Rgb text{0, 0, 0};
    textColor->getRGB(text[0], text[1], text[2], 255);
    const int left = int(area.x) - sector->pixelRect.x, top = int(area.y) - sector->pixelRect.y;
    // A regular glyph is a block 10 pixels apart with ink in its columns 1 to 8, rows 4 to 12
    // below the line's top: the sixth ("f") starts at 50, 5 pixels before the view ends.
    auto inkIn = [&](int from, int to) {
        int n = 0;
        for (int x = left + from; x < left + to; ++x)
            for (int y = top; y < top + 17; ++y) n += colorAt(sector->bitmap, x, y) == text ? 1 : 0;
        return n;
    };
    EXPECT_GT(inkIn(41, 49), 0) << "the fifth glyph is missing";
    EXPECT_GT(inkIn(51, 55), 0) << "the glyph across the edge is left out";
    EXPECT_EQ(inkIn(55, 80), 0) << "drawn beyond the view";
}

} // namespace
} // namespace zek::test::text_view_test

namespace zek::test::text_view_test {
namespace {

// The "keys" window: band read-outs that open edit boxes, and an editable field.
class TextViewKeysTest : public TextViewTest {
protected:
    void SetUp() override {
        TextViewTest::SetUp();
        CObject* probe = root->findObject("ui.popup");
        for (char const* band : {"band1", "band3"})
            for (char const* event :
                 {names::EventEditBoxShown, names::EventEditBoxHidden, names::EventParagraphTextChanged})
                probe->listenObject(key(band)->getFullName(), CString(event), CString((std::string("on-") + event).c_str()));
        ASSERT_EQ("", errorLines(key("band1")->updateDelayedOperations()));
        Log.clear();
    }
    CTextView* key(char const* name) {
        auto* found = dynamic_cast<CTextView*>(root->findObject(CString((std::string("ui.keys.") + name).c_str())));
        EXPECT_NE(nullptr, found) << name;
        return found;
    }
    std::string text(CTextView* v) { return str(v->getEditor()->getParagraph(0)->text); }
    long press(CObject* target, int code, bool shift = false) {
        CAttributeMap args;
        args[CString(names::ArgKeyCode)] = code;
        args[CString(names::ArgIsShift)].assignBool(shift);
        return target->runEvent(CString(names::EventKeyPress), args);
    }
    long focus(CObject* target, bool isTab) {
        CAttributeMap args;
        args[CString(names::ArgIsTab)].assignBool(isTab);
        return target->runEvent(CString(names::EventFocus), args);
    }
    // Double-clicks the view and runs the area update that opens the edit box.
    CTextView* openEditBox(CTextView* band) {
        CAttributeMap args = at(0);
        args[CString(names::ArgIsDoubleClick)].assignBool(true);
        EXPECT_EQ("", errorLines(band->onMousePress(args)));
        EXPECT_EQ("", errorLines(band->updateDelayedOperations()));
        auto* readout = dynamic_cast<CTextView*>(band->findObject(".temp-editbox.readout"));
        if (readout) readout->getEditor()->isReadOnly = false;
        return readout;
    }
};

TEST_F(TextViewKeysTest, ReturnInTheEditBoxCommitsTheTypedTextAndEscapeRestoresIt) {
    CTextView* band = key("band1");
    CTextView* readout = openEditBox(band);
    ASSERT_NE(nullptr, readout);
    EXPECT_EQ("1.0", text(readout));
    EXPECT_EQ(0, band->getEditedParagraph());
    EXPECT_EQ((std::vector<std::string>{"hidden", "focus 'ui.keys.band1.temp-editbox.readout' tab=true", "shown"}),
              Log);

    // The window focuses the read-out as by Tab: the whole text is replaced.
    Log.clear();
    ASSERT_EQ("", errorLines(focus(readout, true)));
    for (int code : {'3', '.', '5'}) ASSERT_EQ("", errorLines(press(readout, code)));
    ASSERT_EQ("", errorLines(press(readout, platform::KeyReturn)));
    EXPECT_EQ("3.5", text(readout));
    ASSERT_EQ("", errorLines(readout->runEvent(CString(names::EventBlur))));
    EXPECT_EQ((std::vector<std::string>{"focus '' tab=false", "hidden", "changed 0"}), Log);
    EXPECT_EQ("3.5", text(band));
    EXPECT_EQ(-1, band->getEditedParagraph());
    loop->pump();
    EXPECT_EQ(nullptr, band->findObject(".temp-editbox"));

    // Escape ends the editing; the read-out's blur restores and the owner keeps its text.
    readout = openEditBox(band);
    ASSERT_NE(nullptr, readout);
    Log.clear();
    ASSERT_EQ("", errorLines(focus(readout, true)));
    ASSERT_EQ("", errorLines(press(readout, '9')));
    ASSERT_EQ("", errorLines(press(readout, platform::KeyEscape)));
    ASSERT_EQ("", errorLines(readout->runEvent(CString(names::EventBlur))));
    EXPECT_EQ("3.5", text(readout));
    EXPECT_EQ((std::vector<std::string>{"focus-lost", "hidden"}), Log);
    EXPECT_EQ("3.5", text(band));
}

TEST_F(TextViewKeysTest, TheOwnerStoresOnlyAChangedTrimmedResult) {
    struct Case {
        char const* text;
        bool cancelled;
        char const* stored;
        bool changed;
    } const cases[] = {
        {" 3.5\t\r\n", false, "3.5", true},
        {"3.5 ", false, "3.5", false}, // only blank-padded: unchanged
        {"7", true, "3.5", false},     // cancelled
        {"  ", false, "0", true},      // empty: the trimmed empty value
    };
    CTextView* band = key("band1");
    for (Case const& c : cases) {
        Log.clear();
        CAttributeMap args;
        args[CString(names::ArgText)].assignOptimal(CString(c.text));
        args[CString(names::AttrParagraphIndex)] = 5; // a double-click owner always edits paragraph 0
        args[CString(names::ArgIsCancelled)].assignBool(c.cancelled);
        ASSERT_EQ("", errorLines(band->runEvent(CString(names::EventEditBoxTextChanged), args)));
        EXPECT_EQ(c.stored, text(band)) << c.text;
        std::vector<std::string> expected{"hidden"};
        if (c.changed) expected.push_back("changed 0");
        EXPECT_EQ(expected, Log) << c.text;
    }
}

TEST_F(TextViewKeysTest, TabMovesThroughTheGroupPassingOverHiddenMembersAndWrapping) {
    CTextView* readout = openEditBox(key("band1"));
    ASSERT_NE(nullptr, readout);
    struct Case {
        CTextView* from;
        bool backwards;
        char const* expected;
    } const cases[] = {
        // From the edit box its owner is the reference; backwards wraps around and
        // passes over the edit box Tab was pressed in.
        {readout, true, "focus 'ui.keys.field' tab=true"},
        // Hidden band2 is passed over; band3 opens its own edit box.
        {readout, false, "focus 'ui.keys.band3.temp-editbox.readout' tab=true"},
        // An edit box's read-out is a member too: after field comes band1's.
        {key("field"), false, "focus 'ui.keys.band1.temp-editbox.readout' tab=true"},
    };
    for (Case const& c : cases) {
        Log.clear();
        ASSERT_EQ("", errorLines(press(c.from, platform::KeyTab, c.backwards)));
        ASSERT_EQ("", errorLines(key("band3")->updateDelayedOperations()));
        std::string all;
        for (auto const& line : Log) all += line + "; ";
        EXPECT_NE(Log.end(), std::find(Log.begin(), Log.end(), c.expected)) << c.expected << " in " << all;
    }
}

TEST_F(TextViewKeysTest, VirtualKeysTypeLowerCaseUntilCapsAndCapsWithoutAButtonTypesNothing) {
    struct Case {
        std::vector<char const*> keys;
        char const* capsButton;
        char const* typed;
    } const cases[] = {
        {{"A", "b", " ", "7"}, "ui.caps", "ab 7"},
        {{"CAPS", "A", "CAPS", "A"}, "ui.caps", "Aa"},
        {{"CAPS", "A"}, "", "a"},
        {{"x", "Bkspace", "K"}, "", "k"},
        {{"", "Tab"}, "", ""},
    };
    CTextView* field = key("field");
    field->getEditor()->isReadOnly = false;
    CObject* caps = root->findObject("ui.caps");
    for (Case const& c : cases) {
        ASSERT_EQ("", errorLines(field->setAttribute(CString(names::AttrTitle), CString(), true)));
        ASSERT_EQ("", errorLines(caps->setAttribute(CString(names::AttrIsActive), false, true)));
        ASSERT_EQ("", errorLines(focus(field, false)));
        for (char const* k : c.keys) {
            CAttributeMap args;
            args[CString(names::ArgKey)].assignOptimal(CString(k));
            args[CString(names::ArgCapsButton)].assignOptimal(CString(c.capsButton));
            ASSERT_EQ("", errorLines(field->runEvent(CString(names::EventVirtualKeyboardPress), args)));
        }
        EXPECT_EQ(c.typed, text(field)) << c.keys.size();
        ASSERT_EQ("", errorLines(field->runEvent(CString(names::EventBlur))));
    }
}

// The global settings are a required reference of every text view: a field that may open the
// virtual keyboard, focused where no "ui.global-settings" exists, says so in the log.
TEST_F(TextViewKeysTest, AFieldFocusedWithoutTheGlobalSettingsLogsThemMissing) {
    CAttributeMap attrs;
    attrs[CString("font-name")].assignOptimal(CString("ui.font"));
    attrs[CString("title")].assignOptimal(CString("abc"));
    attrs[CString("is-read-only")].assignOptimal(CString("0"));
    attrs[CString(names::AttrIsVirtualKeyboardAllowed)].assignBool(true);
    CObject* made = nullptr;
    ASSERT_EQ("", errorLines(root->findObject("ui.keys")->createChild(made, CString("test:plain-textview"),
                                                                    CString("typed"), false, &attrs, nullptr)));
    auto* field = dynamic_cast<CTextView*>(made);
    ASSERT_NE(nullptr, field);
    ScopedCaptureConsole capture;
    ASSERT_EQ("", errorLines(focus(field, false)));
    ASSERT_EQ("", errorLines(field->updateDelayedOperations()));
    const std::vector<std::string> lines = capture.console.texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Target object not found: ui.global-settings (attr: )"), lines.end())
        << ::testing::PrintToString(lines);
    ASSERT_EQ("", errorLines(field->runEvent(CString(names::EventBlur))));
}

} // namespace
} // namespace zek::test::text_view_test

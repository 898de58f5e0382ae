#include "CTextView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CValueList.h"
#include "ListNames.h"
#include "TextNames.h"
#include "UI/ViewTestSupport.h"

namespace zek::test {

void enterTextViewFonts();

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
        attrs[CString("value")] = CString(("v" + std::to_string(itemIndex)).c_str());
        attrs[CString(names::ArgText)] = CString("provider's text");
        return 0;
    }
};

void ensureTextViewRegistry() {
    static bool done = false;
    if (done) return;
    done = true;
    static CObjectHandlers textView, plain, probe, list;
    CTextView::registerHandlers(textView);
    CObject::registerHandlers(plain);
    CPopupProbe::registerHandlers(probe);
    CValueList::registerHandlers(list);
    EXPECT_EQ(0, CObject::registerCreator("test:textview", &CProbeTextView::create, &textView));
    EXPECT_EQ(0, CObject::registerCreator("test:popup-probe", &CPopupProbe::create, &probe));
    EXPECT_EQ(0, CObject::registerCreator("test:dynlist", &CTestDynList::create, &plain));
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
        for (char const* name : {"list", "dynamic"})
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

    // A click in the middle of paragraph `row` (17-pixel lines, no spacing).
    long click(char const* name, int row) {
        CAttributeMap args;
        args[CString(names::ArgX)] = 10.0;
        args[CString(names::ArgY)] = row * 17 + 8.0;
        CTextView* v = view<CTextView>(name);
        if (long err = v->onMousePress(args)) return err;
        return v->onMouseRelease(args);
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

TEST_F(TextViewTest, ASubListItemOpensThePopupListInsteadOfAResult) {
    ASSERT_EQ("", errorLines(click("dynamic", 1)));
    EXPECT_EQ((std::vector<std::string>{
                  "selected-paragraph-changed", "toggle",
                  "toggle popup-tag=ui:window-app-popup-list popup-dynamic-list-parent-id=0 "
                  "popup-dynamic-list-parent-item=1 shift-x=-5 shift-y=17.0000 window-alignment=right "
                  "original-opener={original-opener} popup-result-target-redirect-attr=original-opener "
                  "is-local-popup=true popup-inner-border=LR6"}),
              Log);
}

} // namespace
} // namespace zek::test

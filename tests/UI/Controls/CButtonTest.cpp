#include "CButton.h"

#include <gtest/gtest.h>

#include "UI/Controls/ButtonTestSupport.h"

namespace zek::test::button_test {
namespace {

TEST_F(ButtonsTest, PressThenCancelRunsOnlyTheCancelCommands) {
    auto* push = view<CButton>("push");
    CAttributeMap none;
    ASSERT_EQ("", errorLines(push->onMousePress(none)));
    EXPECT_TRUE(ran(push, "press"));
    EXPECT_TRUE(hasState(push, "pushed"));
    EXPECT_TRUE(push->getBoolAttribute("is-shadow-hidden"));

    ASSERT_EQ("", errorLines(push->onMouseCancel()));
    EXPECT_FALSE(push->getIsPushed());
    EXPECT_FALSE(hasState(push, "pushed"));
    EXPECT_TRUE(ran(push, "cancel"));
    EXPECT_FALSE(ran(push, "release"));
    EXPECT_FALSE(push->getBoolAttribute("is-shadow-hidden"));
}

TEST_F(ButtonsTest, LeavingWhileHeldRestoresHoverPushedOnReturn) {
    auto* push = view<CButton>("push");
    CAttributeMap none;
    ASSERT_EQ("", errorLines(push->onMouseEnterTop()));
    EXPECT_TRUE(hasState(push, "hover"));
    EXPECT_TRUE(ran(push, "enter"));
    ASSERT_EQ("", errorLines(push->onMousePress(none)));
    ASSERT_EQ("", errorLines(push->onMouseExitTop()));
    EXPECT_FALSE(hasState(push, "hover"));
    EXPECT_FALSE(hasState(push, "pushed"));
    EXPECT_TRUE(push->getIsPushed()); // still held
    ASSERT_EQ("", errorLines(push->onMouseEnterTop()));
    EXPECT_TRUE(hasState(push, "hover"));
    EXPECT_TRUE(hasState(push, "pushed"));
    ASSERT_EQ("", errorLines(push->onMouseRelease(none)));
    EXPECT_TRUE(ran(push, "release"));
    EXPECT_FALSE(hasState(push, "pushed"));
    EXPECT_TRUE(hasState(push, "hover"));
}

// The list is "Low", the separator line, "High"; the wheel wraps and skips the separator.
TEST_F(ButtonsTest, WheelStepsThroughTheListSkippingTheSeparator) {
    auto* list = view<CButton>("list");
    struct Case {
        char const* selected;
        char const* delta;
        char const* result;
    } const cases[] = {
        {"0", "1", "2/1"},  // upward: forward past the separator
        {"2", "1", "0/1"},  // wraps to the start
        {"2", "0", "0/1"},  // a zero delta steps downward, past the separator
        {"0", "-1", "2/1"}, // wraps to the end
    };
    for (Case const& c : cases) {
        sink()->results.clear();
        ASSERT_EQ("", set(list, "selected-item", c.selected));
        ASSERT_EQ("", wheel(list, c.delta));
        EXPECT_EQ(sink()->results, std::vector<std::string>{c.result}) << c.selected << " " << c.delta;
    }
    EXPECT_FALSE(ran(list, "xbutton")); // toggled once per step: an even count
    // Every other item disabled: the selection stays and nothing is sent.
    sink()->results.clear();
    ASSERT_EQ("", set(root->findObject("ui.three"), "disabled", "0"));
    ASSERT_EQ("", set(list, "selected-item", "2"));
    ASSERT_EQ("", wheel(list, "1"));
    EXPECT_TRUE(sink()->results.empty());
}

// A list whose popup has shown its texts holds no item records for them; the wheel updates
// the records before it steps, so an item that cannot be chosen is still skipped.
TEST_F(ButtonsTest, WheelSkipsDisabledItemsOfAListThatHasNoRecordsYet) {
    auto* list = view<CButton>("list");
    auto* items = dynamic_cast<CDynListObject*>(root->findObject("ui.three"));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ("", set(items, "items", "Low|Mid|High"));
    ASSERT_EQ("", set(items, "disabled", "1"));
    ASSERT_EQ("", set(items, "records-on-update", "true"));
    CStringList shown;
    items->getListItems(0, shown, false);
    ASSERT_EQ(shown.getCount(), 3);
    ASSERT_EQ(items->listItems.findNode(0)->value.getCount(), 0) << "the shown list already holds records";
    ASSERT_EQ("", set(list, "selected-item", "0"));
    ASSERT_EQ("", wheel(list, "1"));
    EXPECT_EQ(sink()->results, std::vector<std::string>{"2/1"});
}

TEST_F(ButtonsTest, WheelDoesNothingWhenDisabledOrSwitchedOffGlobally) {
    auto* noWheel = view<CButton>("no-wheel");
    ASSERT_EQ("", wheel(noWheel, "1"));
    CAttributeMap args;
    args[CString("xbutton")] = 1;
    ASSERT_EQ("", errorLines(noWheel->onMouseXButtonRelease(args)));
    EXPECT_FALSE(ran(noWheel, "xbutton"));
    EXPECT_TRUE(sink()->results.empty());

    auto* list = view<CButton>("list");
    ASSERT_EQ("", set(root->findObject("ui.global-settings"), "is-mouse-wheel-on-lists", "false"));
    ASSERT_EQ("", wheel(list, "1"));
    EXPECT_FALSE(ran(list, "xbutton"));
    EXPECT_TRUE(sink()->results.empty());
}

TEST_F(ButtonsTest, TwoItemListTogglesOnReleaseWithoutAPopup) {
    auto* toggle = view<CButton>("toggle");
    CAttributeMap none;
    ASSERT_EQ("", errorLines(toggle->onPopupToggleCheckPress(none)));
    EXPECT_FALSE(toggle->getBoolAttribute("is-active")); // no popup opened
    for (char const* selected : {"0", "1"}) {
        ASSERT_EQ("", set(toggle, "selected-item", selected));
        ASSERT_EQ("", errorLines(toggle->onPopupToggleCheckRelease()));
    }
    EXPECT_EQ(sink()->results, (std::vector<std::string>{"1/-", "0/-"}));
    // The release does nothing for a longer list, which opens a popup on press instead.
    sink()->results.clear();
    ASSERT_EQ("", errorLines(view<CButton>("list")->onPopupToggleCheckRelease()));
    EXPECT_TRUE(sink()->results.empty());
}

TEST_F(ButtonsTest, DerivedAttributesFollowTheListAndTheTitle) {
    auto* dashes = view<CButton>("dashes");
    EXPECT_TRUE(dashes->getBoolAttribute("is-item-list-empty"));
    EXPECT_TRUE(dashes->getBoolAttribute("is-value-undefined"));
    EXPECT_TRUE(dashes->getIsDisabled());

    auto* push = view<CButton>("push");
    ASSERT_EQ("", set(push, "title", "?"));
    EXPECT_TRUE(push->getBoolAttribute("is-value-undefined"));
    EXPECT_FALSE(push->getIsDisabled());
    ASSERT_EQ("", set(push, "title", "Reset"));
    EXPECT_FALSE(push->getBoolAttribute("is-value-undefined"));
}

TEST_F(ButtonsTest, OnStateDrivesActiveStateAndShadow) {
    struct Case {
        char const* button;
        bool activeStateWhileOn, shadowHiddenWhileOn;
    } const cases[] = {{"push", true, true}, {"check", true, false}, {"inverse", false, true}};
    for (Case const& c : cases) {
        auto* b = view<CButton>(c.button);
        EXPECT_EQ(hasState(b, "active"), !c.activeStateWhileOn) << c.button; // as built: off
        ASSERT_EQ("", set(b, "is-active", "true"));
        EXPECT_EQ(hasState(b, "active"), c.activeStateWhileOn) << c.button;
        EXPECT_EQ(b->getBoolAttribute("is-shadow-hidden"), c.shadowHiddenWhileOn) << c.button;
        ASSERT_EQ("", set(b, "is-active", "false"));
        EXPECT_EQ(hasState(b, "active"), !c.activeStateWhileOn) << c.button;
        EXPECT_FALSE(b->getBoolAttribute("is-shadow-hidden")) << c.button;
    }
}

// A button is built on a fresh frame: no cell computed yet, and the nine cell clip
// regions only when "has-borders" asks for them; the OK button alike.
TEST_F(ButtonsTest, FreshButtonsAreFramesWithCellsOnlyWhenBordered) {
    CView* rootView = view("");
    CView* plain = nullptr;
    ASSERT_EQ("", errorLines(rootView->createChild(plain, CString("ui:view"), CString("plain"), false, nullptr, nullptr)));
    const int viewRegions = plain->getClipRegionCount();
    for (char const* tag : {"ui:button-base", "ui:button-ok"})
        for (bool bordered : {false, true}) {
            SCOPED_TRACE(std::string(tag) + (bordered ? " bordered" : " plain"));
            CAttributeMap attrs;
            attrs[CString("has-borders")].assignOptimal(CString(bordered ? "true" : "false"));
            CButton* button = nullptr;
            ASSERT_EQ("", errorLines(rootView->createChild(button, CString(tag), CString("fresh"), false, &attrs, nullptr)));
            EXPECT_FALSE(button->getIsAreasValid());
            EXPECT_EQ(button->getClipRegionCount(), viewRegions + (bordered ? 9 : 0));
            static_cast<CObject*>(button)->release();
        }
}

} // namespace
} // namespace zek::test::button_test

namespace zek::test::button_test {
namespace {

// Each control's table holds the view names plus exactly its own, each event in its
// form; the OK button answers its two events and not the A/B button's one.
TEST(ButtonHandlerTables, HoldTheViewNamesAndTheirOwn) {
    struct Name {
        char const* name;
        char form; // 'a' attribute, 'e' plain event, 'E' event with arguments
    };
    const std::vector<Name> button = {{"image-set-index", 'a'},
                                      {"is-active", 'a'},
                                      {"is-item-list-empty", 'a'},
                                      {"is-temp-pushed", 'a'},
                                      {"selected-item", 'a'},
                                      {"title", 'a'},
                                      {"ui-style-shadow-hidden", 'a'},
                                      {"item-list-updated", 'e'},
                                      {"popup-toggle-check-press", 'E'},
                                      {"popup-toggle-check-release", 'e'},
                                      {"shared-attr-toggle", 'e'}};
    auto with = [&button](std::vector<Name> own) {
        own.insert(own.begin(), button.begin(), button.end());
        return own;
    };
    struct Case {
        char const* tag;
        void (*registrar)(CObjectHandlers&);
        std::vector<Name> own;
        std::vector<char const*> absent;
    } const cases[] = {
        {"ui:button-base", &CButton::registerHandlers, button, {"copy-button-ready", "show-ok-title", "font-name"}},
        {"ui:button-ab", &CButtonAB::registerHandlers, with({{"copy-button-ready", 'e'}}), {"show-ok-title"}},
        {"ui:button-ok",
         &CButtonOK::registerHandlers,
         with({{"hide-ok-title", 'e'}, {"show-ok-title", 'e'}}),
         {"copy-button-ready"}},
        {"ui:caption",
         &CCaption::registerHandlers,
         {{"font-name", 'a'},
          {"text-alignment", 'a'},
          {"text-alignment-v", 'a'},
          {"text-color", 'a'},
          {"title", 'a'},
          {"is-plain-text", 'a'}},
         {"is-active", "item-list-updated"}},
    };
    CObjectHandlers viewTable;
    CView::registerHandlers(viewTable);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.tag);
        CObjectHandlers table;
        c.registrar(table);
        int attrs = viewTable.attrHandlers.getCount(), events = viewTable.eventHandlers.getCount();
        for (Name const& n : c.own) {
            if (n.form == 'a') {
                auto const* entry = table.attrHandlers.findNode(CString(n.name));
                ASSERT_NE(entry, nullptr) << n.name;
                EXPECT_NE(entry->value, nullptr) << n.name;
                ++attrs;
                continue;
            }
            auto const* entry = table.eventHandlers.findNode(CString(n.name));
            ASSERT_NE(entry, nullptr) << n.name;
            EXPECT_EQ(entry->value.takesArgs, n.form == 'E') << n.name;
            ++events;
        }
        for (auto const& view : viewTable.attrHandlers)
            EXPECT_NE(table.attrHandlers.findNode(view.key), nullptr) << view.key.getCStr();
        for (auto const& view : viewTable.eventHandlers)
            EXPECT_NE(table.eventHandlers.findNode(view.key), nullptr) << view.key.getCStr();
        for (char const* name : c.absent) {
            EXPECT_EQ(table.attrHandlers.findNode(CString(name)), nullptr) << name;
            EXPECT_EQ(table.eventHandlers.findNode(CString(name)), nullptr) << name;
        }
        EXPECT_EQ(table.attrHandlers.getCount(), attrs);
        EXPECT_EQ(table.eventHandlers.getCount(), events);
    }
}

} // namespace
} // namespace zek::test::button_test

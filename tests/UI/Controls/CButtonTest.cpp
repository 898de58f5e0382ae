#include "CButton.h"

#include <gtest/gtest.h>

#include "UI/Controls/ButtonTestSupport.h"

namespace zek::test {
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

} // namespace
} // namespace zek::test

#include "CButtonAB.h"

#include <gtest/gtest.h>

#include "UI/Controls/ButtonTestSupport.h"

namespace zek::test::button_ab_test {
namespace {

class ButtonABTest : public ButtonsTest {
protected:
    CButtonAB* ab() { return view<CButtonAB>("ab"); }
    CButton* copy() { return view<CButton>("ab-copy"); }
    CObject* control() { return root->findObject("ui.plugin-control"); }
    std::string labels() {
        CView* a = view("ab.labels.a");
        CView* b = view("ab.labels.b");
        return std::string(a->getStringAttribute("title").getCStr()) + " " + a->getStringAttribute("color").getCStr() +
               " | " + b->getStringAttribute("title").getCStr() + " " + b->getStringAttribute("color").getCStr();
    }
    std::string click() {
        CAttributeMap none;
        std::string err = errorLines(ab()->onMousePress(none));
        return err + errorLines(ab()->onMouseRelease(none));
    }
};

TEST_F(ButtonABTest, StartsOnAWithoutSwapping) {
    EXPECT_TRUE(ab()->getIsACurrent());
    EXPECT_FALSE(hasState(ab(), "b-state"));
    EXPECT_FALSE(hasState(copy(), "b-state"));
    EXPECT_EQ(labels(), "[B]A[/B] Selection | B ButtonAB");
    EXPECT_EQ(control()->getIntAttribute("count"), 0);
}

// The copy button is declared after the A/B button: its "view-ready" gives it the state.
TEST_F(ButtonABTest, ClickSwapsOnceAndShowsTheStateOnBothButtons) {
    ASSERT_EQ("", click());
    EXPECT_EQ(control()->getIntAttribute("count"), 1);
    EXPECT_FALSE(ab()->getIsACurrent());
    EXPECT_TRUE(hasState(ab(), "b-state"));
    EXPECT_TRUE(hasState(copy(), "b-state"));
    EXPECT_EQ(labels(), "A ButtonAB | [B]B[/B] Selection");
    ASSERT_EQ("", click());
    EXPECT_EQ(control()->getIntAttribute("count"), 2);
    EXPECT_FALSE(hasState(ab(), "b-state"));
    EXPECT_FALSE(hasState(copy(), "b-state"));
}

TEST_F(ButtonABTest, HoldingShiftsTheLabels) {
    CAttributeMap none;
    ASSERT_EQ("", errorLines(ab()->onMousePress(none)));
    EXPECT_EQ(std::string(view("ab.labels")->getStringAttribute("inner-border").getCStr()), "LT1");
    ASSERT_EQ("", errorLines(ab()->onMouseCancel()));
    EXPECT_EQ(std::string(view("ab.labels")->getStringAttribute("inner-border").getCStr()), "BR1");
}

// A refused swap leaves the button where the plug-in is: still A, nothing shown as B.
TEST_F(ButtonABTest, RefusedSwapKeepsTheCurrentState) {
    ASSERT_EQ("", set(control(), "fail", "true"));
    EXPECT_NE("", click());
    EXPECT_FALSE(ab()->getIsPushed());
    EXPECT_FALSE(hasState(ab(), "pushed"));
    EXPECT_TRUE(ab()->getIsACurrent());
    EXPECT_FALSE(hasState(ab(), "b-state"));
    EXPECT_EQ(labels(), "[B]A[/B] Selection | B ButtonAB");
    ASSERT_EQ("", set(control(), "fail", "false"));
    ASSERT_EQ("", click());
    EXPECT_FALSE(ab()->getIsACurrent());
    EXPECT_EQ(control()->getIntAttribute("count"), 1);
}

} // namespace
} // namespace zek::test::button_ab_test

// The button's binding to a UI parameter, on the loopback instance of the parameter tests.
#include "CButton.h"

#include <gtest/gtest.h>

#include "UI/UIParamTestSupport.h"
#include "UI/ViewTestSupport.h"

namespace zek::test::button_param_test {
namespace {

// A switch bound to element 0 of the gains through its child "ui-param-activity".
class ButtonParamTest : public UIParamTest {
protected:
    void SetUp() override {
        ensureViewRegistry();
        UIParamTest::SetUp();
        if (!CObject::Creators.findNode(CString("ui:button-base"))) {
            static CObjectHandlers table;
            CButton::registerHandlers(table);
            ASSERT_EQ(0, CObject::registerCreator("ui:button-base", &CButton::create, &table));
        }
        makeWith(ui, "window-shared-data", names::TagWindowSharedData, {});
        makeWith(ui, "window", TagTestWindow, {});
        makeWith(ui, "palette", names::TagDynamicPalette, {{"colors", "Button"}});
        auto* rootView = makeWith<CView>(ui, "root", names::TagView,
                                         {{"is-root-view", "true"}, {"window", "ui.window"}, {"width", "100"},
                                          {"height", "40"}});
        button = makeWith<CButton>(rootView, "switch", "ui:button-base", {{"has-view-states", "true"}});
        makeWith<CUIParam>(button, "ui-param-activity", "ui:ui-param", {{"bridge", bridge->getFullName().getCStr()}});
        writer = handle("writer");
        tick();
    }
    void write(double value) {
        writer->startChange(false, -1, nullptr);
        writer->setRealValue(0, CSubDouble(value), -1);
        writer->finishChange();
        tick();
    }
    double stored() { return gains().getStorage().getElementValue(0, 0, -99.0); }

    CButton* button = nullptr;
    CUIParam* writer = nullptr;
};

TEST_F(ButtonParamTest, FollowsTheParameterWithoutWritingBack) {
    write(0.6);
    EXPECT_TRUE(button->getIsActive());
    EXPECT_TRUE(button->getBoolAttribute("is-active"));
    EXPECT_TRUE(button->isStateActive(CString("active")));
    EXPECT_EQ(stored(), 0.6); // not rewritten as 1
    write(0.4);
    EXPECT_FALSE(button->getIsActive());
    EXPECT_FALSE(button->isStateActive(CString("active")));
    EXPECT_EQ(stored(), 0.4);
}

TEST_F(ButtonParamTest, SwitchingWritesTheParameterAsOneGesture) {
    ASSERT_EQ("", errorLines(button->setAttribute(CString("is-active"), CString("true"), true)));
    EXPECT_EQ(stored(), 1.0);
    EXPECT_EQ(double(writer->getRealValue(0, -1)), 1.0);
    ASSERT_EQ("", errorLines(button->setAttribute(CString("is-active"), CString("false"), true)));
    EXPECT_LT(stored(), 0.5); // 0, as far down as the gains go
}

} // namespace
} // namespace zek::test::button_param_test

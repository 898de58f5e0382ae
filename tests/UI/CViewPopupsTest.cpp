// The view's side of popups: where a toggle puts its popup, toggling a popup
// closed, and "popup-result" forwarding.
#include <gtest/gtest.h>

#include "UI/WindowLifecycleTestSupport.h"
#include "ViewNames.h"

namespace zek::test::view_popups_test {
namespace {

using ViewPopupsTest = WindowLifecycleTest;

// The popup's attributes come from the toggle: a plain object stands in for it.
class ViewPopupPositionTest : public WindowLifecycleTest {
protected:
    void beforeLoad() override {
        WindowLifecycleTest::beforeLoad();
        ASSERT_EQ(root->setAttribute(names::AttrVisualScale, 2.0, true), 0);
    }
};

TEST_F(ViewPopupPositionTest, APopupOpensBelowItsViewInScreenPixels) {
    CView* mainView = view("ui.main-window");
    // At scale 2: the total area 100, 40, 200 x 24.
    CView* probe = makeWith<CView>(mainView, "probe", names::TagView,
                                   {{"placement", "overlay"}, {"outer-border", "L50 T20"}, {"width", "100"}, {"height", "12"}});
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(errorLines(mainView->updateDelayedOperations()), "");
    CRectangle const& area = probe->getViewArea()->getTotalArea();
    ASSERT_EQ(area.x, 100);
    ASSERT_EQ(area.y, 40);
    ASSERT_EQ(area.width, 200);
    ASSERT_EQ(area.height, 24);
    ASSERT_EQ(mainWindow->setAttribute(names::AttrActualX, 500.0, true), 0);
    ASSERT_EQ(mainWindow->setAttribute(names::AttrActualY, 300.0, true), 0);

    struct Case {
        AttrList params;
        double x, y;
        char const* width;
    };
    const Case cases[] = {
        {{{"shift-y", "-1"}, {"is-same-width", "true"}, {"width-modif", "-9"}}, 600, 362, "91"},
        {{{"shift-y", "-1"}}, 600, 362, "compact"},
        {{{"is-manual-coords", "true"}, {"shift-x", "10"}, {"shift-y", "5"}}, 520, 310, "compact"},
    };
    for (Case const& c : cases) {
        CAttributeMap args;
        args[names::AttrPopupTag].assignOptimal(CString(TagPlain));
        args["color"].assignOptimal(CString("red"));
        for (auto const& [key, value] : c.params)
            args[CString(key)].assignOptimal(CString(value));
        ASSERT_EQ(errorLines(probe->runEvent(names::EventPopupToggle, args)), "");
        CObject* popup = probe->getChilds()[probe->getChilds().getCount() - 1];
        ASSERT_TRUE(str(popup->getName()).rfind("popup-", 0) == 0);
        EXPECT_EQ(popup->getDoubleAttribute(names::AttrWindowX), c.x);
        EXPECT_EQ(popup->getDoubleAttribute(names::AttrWindowY), c.y);
        if (std::string(c.width) == names::SizeCompact)
            EXPECT_EQ(str(popup->getStringAttribute(names::ArgPopupWidth)), c.width);
        else
            EXPECT_EQ(popup->getDoubleAttribute(names::ArgPopupWidth), std::stod(c.width));
        // The width is the popup's own choice: its template reads "popup-width" where it wants it.
        EXPECT_FALSE(popup->hasAttribute(names::AttrWidth));
        EXPECT_EQ(str(popup->getStringAttribute(names::AttrOpener)), str(probe->getFullName()));
        EXPECT_EQ(str(popup->getStringAttribute("color")), "red"); // passed through
        EXPECT_FALSE(popup->hasAttribute(names::ArgShiftY));
        EXPECT_FALSE(popup->hasAttribute(names::ArgDoShowError));
        EXPECT_EQ(popup->hasAttribute(names::AttrIsManualCoords), c.x == 520);
    }
}

TEST_F(ViewPopupsTest, PopupsAreNumberedAcrossTheProcessAndASecondToggleCloses) {
    CWindowRenderer* first = toggle("ui.main-window.top", {{"popup-tag", "test:popup"}});
    ASSERT_NE(first, nullptr);
    const std::string name = str(first->getRootView()->getName());
    const int number = std::stoi(name.substr(std::string("popup-").size()));
    // The toggle closes the open popup of its tag and opens nothing.
    EXPECT_EQ(toggle("ui.main-window.top", {{"popup-tag", "test:popup"}}), nullptr);
    settle();
    EXPECT_EQ(shared->getWindows().getCount(), 1);

    CWindowRenderer* second = toggle("ui.main-window.bottom", {{"popup-tag", "test:popup"}});
    ASSERT_NE(second, nullptr);
    EXPECT_GT(std::stoi(str(second->getRootView()->getName()).substr(6)), number);
}

TEST_F(ViewPopupsTest, AlwaysCreateReplacesTheOpenPopupOnceItIsGone) {
    ASSERT_NE(toggle("ui.main-window.top", {{"popup-tag", "test:popup"}}), nullptr);
    // The new popup waits for the old one to go.
    EXPECT_EQ(toggle("ui.main-window.top", {{"popup-tag", "test:popup"}, {"is-popup-toggle-always-create", "true"}}),
              nullptr);
    settle();
    for (int i = 0; i < 20 && shared->getWindows().getCount() != 2; ++i)
        step(50);
    EXPECT_EQ(shared->getWindows().getCount(), 2);
    EXPECT_NE(shared->getPopupWindow(), nullptr);
}

// A local popup is the opening view's own. A toggle that closes it and opens anew keeps the
// closing one recorded until its successor reports its creation; a plain toggle forgets it.
TEST_F(ViewPopupsTest, ALocalPopupStaysRecordedUntilItsSuccessorComes) {
    CView* top = view("ui.main-window.top");
    CWindowRenderer* first = toggle("ui.main-window.top", {{"popup-tag", "test:local-popup"}});
    ASSERT_NE(first, nullptr);
    const std::string firstName = str(first->getFullName());
    EXPECT_EQ(str(top->getLocalPopupName()), firstName);
    EXPECT_TRUE(top->getIsLocalPopupOpen());

    EXPECT_EQ(toggle("ui.main-window.top",
                     {{"popup-tag", "test:local-popup"}, {"is-popup-toggle-always-create", "true"}}),
              nullptr);
    EXPECT_EQ(str(top->getLocalPopupName()), firstName);
    EXPECT_TRUE(top->getIsLocalPopupOpen());
    for (int i = 0; i < 20 && str(top->getLocalPopupName()) == firstName; ++i)
        step(50);
    const std::string secondName = str(top->getLocalPopupName());
    EXPECT_NE(secondName, firstName);
    EXPECT_NE(root->findObject(CString(secondName.c_str())), nullptr);
    EXPECT_TRUE(top->getIsLocalPopupOpen());

    EXPECT_EQ(toggle("ui.main-window.top", {{"popup-tag", "test:local-popup"}}), nullptr);
    EXPECT_EQ(str(top->getLocalPopupName()), "");
    EXPECT_FALSE(top->getIsLocalPopupOpen());
}

// A window that is not a popup is recorded by its tag on the main window's root view until it
// goes.
TEST_F(ViewPopupsTest, AClosedWindowLeavesTheMainWindowsRegister) {
    CWindowRenderer* window = toggle("ui.main-window.top", {{"popup-tag", "test:message"}});
    ASSERT_NE(window, nullptr);
    CView* mainView = view("ui.main-window");
    EXPECT_EQ(str(mainView->getPopupWindowName(CString("test:message"))), str(window->getFullName()));
    ASSERT_EQ(errorLines(window->runEvent(names::EventCloseWindow)), "");
    settle();
    EXPECT_EQ(shared->getWindows().getCount(), 1);
    EXPECT_EQ(str(mainView->getPopupWindowName(CString("test:message"))), "");
}

TEST_F(ViewPopupsTest, PopupResultsForwardedInACircleStop) {
    CView* mainView = view("ui.main-window");
    CView* a = makeWith<CView>(mainView, "a", names::TagView, {{"popup-result-target", "ui.main-window.b"}});
    CView* b = makeWith<CView>(mainView, "b", names::TagView, {{"popup-result-target", "ui.main-window.c"}});
    makeWith<CView>(mainView, "c", names::TagView, {{"popup-result-target", "ui.main-window.a"}});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CAttributeMap result;
    result["value"] = 3;
    // a -> b -> c -> a would recurse until the stack ran out.
    EXPECT_EQ(errorLines(a->runEvent(names::EventPopupResult, result)), "");
    EXPECT_FALSE(result.findNode(CString(names::ArgSource))); // the caller's map keeps no source
    // A view that forwards to itself stops at once as well.
    ASSERT_EQ(b->setAttribute(names::AttrPopupResultTarget, CString("ui.main-window.b"), true), 0);
    EXPECT_EQ(errorLines(b->runEvent(names::EventPopupResult, result)), "");
}

TEST_F(ViewPopupsTest, APlainViewConfirmsEveryCloseAndAMissingQueueIdAnswersZero) {
    CWindowCloser* closer = shared->getWindowCloser();
    ASSERT_NE(closer, nullptr);
    CView* top = view("ui.main-window.top");
    closer->addWindow(0, top->getFullName());
    closer->addWindow(0, view("ui.main-window.bottom")->getFullName());
    CAttributeMap params;
    params[names::ArgWindowCloser].assignOptimal(closer->getFullName());
    ASSERT_EQ(errorLines(top->runEvent(names::EventPreCloseWindow, params)), "");
    // "top" confirmed queue 0: a denial of the next entry now settles it.
    EXPECT_FALSE(closer->hasNegativeReaction(0));
    closer->acceptReaction(0, view("ui.main-window.bottom")->getFullName(), false);
    EXPECT_TRUE(closer->hasNegativeReaction(0));

    params[names::ArgWindowCloser].assignOptimal(CString("ui.nothing"));
    EXPECT_NE(errorLines(top->runEvent(names::EventPreCloseWindow, params)), "");
}

} // namespace
} // namespace zek::test::view_popups_test

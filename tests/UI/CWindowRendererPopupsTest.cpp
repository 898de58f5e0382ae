// Placement on two scripted screens, popups following their window, the close
// vote and the stored positions.
#include <gtest/gtest.h>

#include "CAppData.h"
#include "UI/WindowLifecycleTestSupport.h"

namespace zek::test::window_renderer_popups_test {
namespace {

using WindowPlacementTest = WindowLifecycleTest;

TEST_F(WindowPlacementTest, AnOwnMainWindowIsCentredOnTheMainScreensWorkArea) {
    const platform::Rect frame = frameOf(mainWindow);
    EXPECT_EQ(frame.x, (1920 - 400) / 2);
    EXPECT_EQ(frame.y, (1040 - 300) / 2);
}

// A drop-down opens above its opener where the opener lies in the lower half of its window or
// where the drop-down would pass the work area's bottom less 50. An on-screen keyboard (a helper
// window) opens below, and above only where the work area's bottom would push it up over its
// opener. Both 200 high; "top" is 40..63 in the window, "bottom" 270..289; the work area ends
// at 1040.
TEST_F(WindowPlacementTest, ADropDownOpensUpwardAsItsOpenerLiesAndAKeyboardOnlyWhereTheEdgeWouldPushItOver) {
    struct Case {
        char const* view;
        bool isKeyboard;
        double windowY;
        double y;
    };
    for (Case const& c : {
             Case{"top", false, 100, 100 + 64},
             Case{"bottom", false, 100, 100 + 270 - 200}, // the lower half
             Case{"bottom", false, 540, 540 + 270 - 200}, // 830 + 200 passes 990
             Case{"bottom", false, 700, 700 + 270 - 200},
             Case{"top", true, 100, 100 + 64},
             Case{"bottom", true, 100, 100 + 290},
             Case{"bottom", true, 540, 540 + 290},        // 830 + 200 stays within 1040
             Case{"bottom", true, 700, 700 + 270 - 200}, // pushed up to 840, over 970..989
         }) {
        SCOPED_TRACE(std::string(c.view) + (c.isKeyboard ? ", keyboard" : ", drop-down") + " at " +
                     std::to_string(int(c.windowY)));
        moveWindow(mainWindow, 760, c.windowY);
        AttrList params = {{"popup-tag", "test:popup"}};
        if (c.isKeyboard) params.insert(params.end(), {{"is-popup-window", "false"}, {"is-helper-window", "true"}});
        CWindowRenderer* window = toggle(std::string("ui.main-window.") + c.view, params);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getRootView()->getBoolAttribute(names::AttrIsHelperWindow), c.isKeyboard);
        EXPECT_EQ(frameOf(window).y, c.y);
        EXPECT_EQ(errorLines(window->runEvent(names::EventCloseWindow)), "");
        settle();
    }
}

// A window is placed by the alignment it declares: one that declares none, or another value than
// the eight, is not made, and says why.
TEST_F(WindowPlacementTest, AWindowWithoutAKnownAlignmentIsNotMade) {
    for (std::string alignment : {"", "sideways"}) {
        SCOPED_TRACE("'" + alignment + "'");
        CAttributeMap args;
        args[CString("popup-tag")].assignOptimal(CString("test:popup"));
        args[CString("window-alignment")].assignOptimal(CString(alignment.c_str()));
        const std::string lines = errorLines(view("ui.main-window.top")->runEvent(names::EventPopupToggle, args));
        EXPECT_NE(lines.find("Invalid window alignment '" + alignment + "'"), std::string::npos) << lines;
        settle();
        EXPECT_EQ(headless->getWindows().size(), 1u);
    }
}

TEST_F(WindowPlacementTest, AMessageBoxIsCentredOnTheMainWindow) {
    moveWindow(mainWindow, 760, 700);
    for (char const* opener : {"ui.main-window.top", "ui.main-window.bottom"}) {
        CWindowRenderer* box = toggle(opener, {{"popup-tag", "test:message"}});
        ASSERT_NE(box, nullptr);
        const platform::Rect frame = frameOf(box);
        EXPECT_EQ(frame.x + frame.width / 2, 760 + 400 / 2) << opener;
        EXPECT_EQ(frame.y + frame.height / 2, 700 + 300 / 2) << opener;
        EXPECT_EQ(errorLines(box->runEvent(names::EventCloseWindow)), "");
        settle();
    }
}

// A modal window that closes gives the input back at once: its root view leaves later, from
// the event bridge, and a click that arrives before that reaches the window below.
TEST_F(WindowPlacementTest, AClosedModalWindowNoLongerBlocksTheWindowBelow) {
    auto blocked = [&] { return mainWindow->getRootView()->getBoolAttribute(names::AttrIsBlocked); };
    CWindowRenderer* box = toggle("ui.main-window.top", {{"popup-tag", "test:message"}, {"is-modal-window", "true"}});
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(blocked());
    ASSERT_EQ(errorLines(box->runEvent(names::EventCloseWindow)), "");
    EXPECT_FALSE(blocked());
    settle();
    EXPECT_FALSE(blocked());
    EXPECT_EQ(shared->getWindows().getCount(), 1);
}

// Esc closes no window: it ends typing in an edit box, and windows close by
// their close glyph.
TEST_F(WindowPlacementTest, EscClosesNoWindow) {
    auto escape = [&](CWindowRenderer* window) {
        CAttributeMap args;
        args[names::ArgKeyCode] = platform::KeyEscape;
        EXPECT_EQ(errorLines(window->runEvent(names::EventKeyPress, args)), "");
        settle();
    };
    for (char const* tag : {"test:message", "test:popup", "test:preset-manager"}) {
        SCOPED_TRACE(tag);
        CWindowRenderer* box = toggle("ui.main-window.top", {{"popup-tag", tag}});
        ASSERT_NE(box, nullptr);
        escape(box);
        EXPECT_EQ(shared->getWindows().getCount(), 2);
        ASSERT_EQ(errorLines(box->runEvent(names::EventCloseWindow)), "");
        settle();
    }
    escape(mainWindow);
    EXPECT_EQ(shared->getWindows().getCount(), 1);
    EXPECT_NE(mainWindow->getNativeWindow(), nullptr);
}

TEST_F(WindowPlacementTest, ConstrainKeepsAWindowOnItsScreen) {
    CWindowRenderer* box = toggle("ui.main-window.top", {{"popup-tag", "test:message"}});
    ASSERT_NE(box, nullptr);
    struct Case {
        double x, y, wantX, wantY;
    };
    // Screen 1 spans 1920..3199 x 0..1023; the box is 200 x 100.
    for (Case const& c : {Case{3050, 100, 3000, 100}, Case{3100, 1000, 3000, 924}, Case{2000, 50, 2000, 50},
                          Case{1900, -30, 1920, 0}}) {
        moveWindow(box, c.x, c.y);
        ASSERT_EQ(errorLines(box->runEvent(names::EventConstrainWindow)), "");
        EXPECT_EQ(frameOf(box).x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(frameOf(box).y, c.wantY) << c.x << "," << c.y;
    }
}

TEST_F(WindowPlacementTest, AClosingVoteWithADenyingViewKeepsTheWindows) {
    CWindowRenderer* box = toggle("ui.main-window.top", {{"popup-tag", "test:message"}, {"vote", "deny"}});
    ASSERT_NE(box, nullptr);
    auto* mainView = dynamic_cast<CVoteView*>(view("ui.main-window"));
    ASSERT_EQ(errorLines(mainView->runEvent(names::EventCloseWindow)), "");
    settle();
    // The box, opened from inside the main window, was asked first and refused.
    EXPECT_NE(mainWindow->getNativeWindow(), nullptr);
    EXPECT_NE(box->getNativeWindow(), nullptr);
    EXPECT_EQ(mainView->asked, 0);
    EXPECT_EQ(shared->getWindows().getCount(), 2);

    ASSERT_EQ(box->getRootView()->setAttribute("vote", CString("later"), true), 0);
    ASSERT_EQ(errorLines(mainView->runEvent(names::EventCloseWindow)), "");
    EXPECT_EQ(mainView->asked, 1);
    EXPECT_NE(mainWindow->getNativeWindow(), nullptr); // waiting for the box
    ASSERT_EQ(errorLines(static_cast<CVoteView*>(box->getRootView())->answerLater(true)), "");
    EXPECT_EQ(mainWindow->getNativeWindow(), nullptr);
    settle();
    EXPECT_TRUE(shared->getWindows().isEmpty());
    EXPECT_TRUE(headless->getWindows().empty());
}

TEST_F(WindowPlacementTest, ThePresetManagerStoresItsPositionRelativeToTheMainWindowAndRestoresIt) {
    moveWindow(mainWindow, 400, 200);
    CWindowRenderer* manager = toggle("ui.main-window.top", {{"popup-tag", "test:preset-manager"}});
    ASSERT_NE(manager, nullptr);
    moveWindow(manager, 500, 300);
    CAttributeMap none;
    ASSERT_EQ(manager->runEvent(names::EventMouseMove, none), 0);
    ASSERT_EQ(errorLines(manager->runEvent(names::EventCloseWindow)), "");
    settle();
    ASSERT_EQ(shared->getWindows().getCount(), 1);
    EXPECT_EQ(str(AppDataLocal.getString(CString("winpos-plugin-preset-manager"), CString())), "100 100");

    moveWindow(mainWindow, 0, 0);
    manager = toggle("ui.main-window.top", {{"popup-tag", "test:preset-manager"}});
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(frameOf(manager).x, 100);
    EXPECT_EQ(frameOf(manager).y, 100);
}

TEST_F(WindowPlacementTest, RestoredPositionsAreParsedStrictlyAndKeptOnTheScreen) {
    moveWindow(mainWindow, 400, 200);
    struct Case {
        char const* stored;
        double x, y;
    };
    // Without a usable value the window drops below "top" (400 + 100, 200 + 64).
    for (Case const& c : {Case{"100", 500, 264}, Case{"1 2 3", 500, 264}, Case{"  100   -20 ", 500, 180},
                          Case{"5000 10", 1920 - 300, 210}}) {
        AppDataLocal.setString(CString("winpos-plugin-preset-manager"), CString(c.stored), nullptr);
        CWindowRenderer* manager = toggle("ui.main-window.top", {{"popup-tag", "test:preset-manager"}});
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(frameOf(manager).x, c.x) << c.stored;
        EXPECT_EQ(frameOf(manager).y, c.y) << c.stored;
        ASSERT_EQ(errorLines(manager->runEvent(names::EventCloseWindow)), "");
        settle();
    }
}

// A popup closes when the window of its opener moves. The place it follows is taken at the
// first tick and again at every tick while it is 0, 0: a window at the screen's origin is
// taken anew where it went at its first move, and only its next move counts.
TEST_F(WindowPlacementTest, APopupClosesWhenItsOpenerWindowMovesFromAPlaceOtherThanTheOrigin) {
    struct Case {
        double x, y;
        int movesToClose;
    };
    for (Case const& c : {Case{100, 50, 1}, Case{0, 0, 2}}) {
        SCOPED_TRACE(std::to_string(int(c.x)) + "," + std::to_string(int(c.y)));
        moveWindow(mainWindow, c.x, c.y);
        CWindowRenderer* popup = toggle("ui.main-window.top", {{"popup-tag", "test:popup"}});
        ASSERT_NE(popup, nullptr);
        settle();
        EXPECT_NE(popup->getNativeWindow(), nullptr); // the opener stayed where it was
        for (int move = 1; move <= c.movesToClose; ++move) {
            EXPECT_EQ(shared->getWindows().getCount(), 2) << "before move " << move;
            moveWindow(mainWindow, c.x + 10.0 * move, c.y);
            settle();
        }
        EXPECT_EQ(shared->getWindows().getCount(), 1);
        EXPECT_EQ(headless->getWindows().size(), 1u);
    }
}

TEST_F(WindowPlacementTest, ADeactivatedPopupClosesUnlessAWindowFromInsideItIsActivated) {
    CWindowRenderer* popup = toggle("ui.main-window.top", {{"popup-tag", "test:popup"}});
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(shared->getPopupWindow(), popup);
    ASSERT_EQ(popup->runEvent(names::EventDeactivateWindow), 0);
    ASSERT_EQ(popup->runEvent(names::EventActivateWindow), 0);
    settle();
    EXPECT_NE(popup->getNativeWindow(), nullptr);

    ASSERT_EQ(popup->runEvent(names::EventDeactivateWindow), 0);
    ASSERT_EQ(mainWindow->runEvent(names::EventActivateWindow), 0); // unrelated
    settle();
    EXPECT_EQ(shared->getPopupWindow(), nullptr);
    EXPECT_EQ(shared->getWindows().getCount(), 1);
}

// The same, driven by the window system's keyboard focus leaving and reaching
// native windows, as the X11 focus changes report it.
TEST_F(WindowPlacementTest, FocusChangesOfTheSystemActivateAndDeactivateWindows) {
    auto native = [](CWindowRenderer* window) {
        return static_cast<platform::HeadlessWindow*>(window->getNativeWindow());
    };
    struct Case {
        bool isPopupRefocused;
        bool staysOpen;
    };
    for (Case const c : {Case{true, true}, Case{false, false}}) {
        CWindowRenderer* popup = toggle("ui.main-window.top", {{"popup-tag", "test:popup"}});
        ASSERT_NE(popup, nullptr);
        native(popup)->activate(false);
        native(c.isPopupRefocused ? popup : mainWindow)->activate(true);
        settle();
        EXPECT_EQ(shared->getPopupWindow() != nullptr, c.staysOpen) << c.isPopupRefocused;
        EXPECT_EQ(shared->getWindows().getCount(), c.staysOpen ? 2 : 1);
        if (c.staysOpen) {
            ASSERT_EQ(errorLines(popup->runEvent(names::EventCloseWindow)), "");
            settle();
        }
    }
}

TEST_F(WindowPlacementTest, CloseAppClosesAnOwnMainWindowWithoutEndingTheProcess) {
    // An own main window closes; the registry forgets it without ending anything.
    ASSERT_EQ(errorLines(mainWindow->runEvent(names::EventCloseApp)), "");
    settle();
    EXPECT_TRUE(shared->getWindows().isEmpty());
    EXPECT_EQ(shared->getMainAppWindow(), nullptr);
}

} // namespace
} // namespace zek::test::window_renderer_popups_test

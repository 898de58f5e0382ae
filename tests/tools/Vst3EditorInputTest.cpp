// The pointer and the keys as a user's hand and a tablet pen give them: gestures after a pointer
// jump, the keys of the modal windows with no window manager, and the status line's hints and
// jumps, and the keypad.
#include "Vst3EditorTestSupport.h"
// After gtest, whose names Xlib's macros clash with.
#include "Platform/ZekTestX11Keyboard.h"

namespace zek::vst3host {
namespace {

using namespace editor_test;

// Moves the X server's pointer to a point of the screen at once, as a pen set down there does.
void jumpTo(XTestHost& host, int x, int y) {
    XTestFakeMotionEvent(host.peer, -1, x, y, CurrentTime);
    XSync(host.peer, False);
}

// The ids of the parameters the host heard of in edit gestures, since the last host-calls, once
// every gesture begun has ended: those begun, and those edited (performEdit).
struct Gestures {
    std::set<int> begun, edited;
};
Gestures gesturesUntilEnded(XTestHost& host, std::chrono::milliseconds time = Patience) {
    Gestures g;
    std::map<int, int> open;
    bool hasEnded = false;
    waitUntil([&] {
        std::string answer;
        if (!host.command("host-calls", &answer)) return true;
        for (auto const& [kind, id] : hostEdits(answer)) {
            if (kind == "beginEdit") {
                g.begun.insert(id);
                ++open[id];
            } else if (kind == "performEdit") {
                g.edited.insert(id);
            } else if (kind == "endEdit" && --open[id] == 0) {
                hasEnded = true;
            }
        }
        return hasEnded && std::all_of(open.begin(), open.end(), [](auto const& o) { return o.second == 0; });
    }, time);
    return g;
}

// A user's pointer jumps from band to band (a pen set down on each knob, no path between) and
// drags each up, with Ctrl (the underlay's band moves too) or without. Each drag writes a band
// beyond those the group held before, which the editor sends with the bands before it at their
// values: the host hears a gesture only on the parameters whose values the drag changed, so a
// host that writes touch automation touches no other band.
TEST_F(ProductEditorSessionTest, AGestureAfterAPointerJumpTouchesOnlyWhatItChanges) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(startRecordingHostCalls(host)) << host.output;
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(host.findView(".band-surface", x, y, width, height)) << host.output;
    unsigned const control = XKeysymToKeycode(host.peer, XK_Control_L);
    struct Drag {
        int band;
        bool withCtrl;
    } const drags[] = {{5, true}, {7, false}, {11, true}};
    for (Drag const& d : drags) {
        SCOPED_TRACE("band " + std::to_string(d.band) + (d.withCtrl ? " with Ctrl" : ""));
        // The knob of a flat band (see dragBandUp).
        const int knobX = host.left + x + (width - 1) * d.band / 15 + 1, knobY = host.top + y + height / 2;
        // A drag the editor missed (one while it was busy with the last) grabs nothing and moves
        // nothing, and the user drags again.
        Gestures g;
        for (int attempt = 0; attempt < 3 && g.edited.empty(); ++attempt) {
            if (d.withCtrl) XTestFakeKeyEvent(host.peer, control, True, CurrentTime);
            ASSERT_TRUE(host.stroke(1, knobX, knobY, knobX, knobY - 40, 4));
            if (d.withCtrl) XTestFakeKeyEvent(host.peer, control, False, CurrentTime);
            XSync(host.peer, False);
            g = gesturesUntilEnded(host, std::chrono::seconds(10));
        }
        // The band, and with Ctrl the underlay's band.
        EXPECT_GE(g.edited.size(), d.withCtrl ? 2u : 1u) << host.output;
        EXPECT_EQ(g.begun, g.edited) << host.output;
    }
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// Every modal window kind takes the keyboard as it opens, with no window manager to hand it over
// and the pointer on another window: Escape closes it, and so does Return. It takes the keyboard
// again as it comes back after the host hid and showed the editor's window: then Return closes
// the error window, and Escape the confirmation (whose Return deletes the bank).
TEST_F(ProductEditorSessionTest, EveryModalWindowTakesTheKeysAsItOpens) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences;
    const std::string missing = preferences.folder() / "missing.csv";
    DialogStandIn dialog(missing, missing);
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    // The preset manager covers the curve's menu: it opens after the curve's cases, with a bank
    // to delete, named as it comes.
    TopLevel manager;
    auto const askToDeleteABank = [&]() -> ::testing::AssertionResult {
        if (!manager.id) {
            if (auto opened = openWindowFrom(host, nullptr, "", ".preset-manager-button", manager); !opened)
                return opened;
            if (auto added = clickInWindow(host, manager, ".c.banks.buttons.add"); !added) return added;
            if (!awaitViewListed(host, ".c.banks.frame.list.temp-editbox"))
                return ::testing::AssertionFailure() << "no name box for the bank";
            pressKeys(host.peer, {XK_Return});
            if (!awaitViewListed(host, ".c.banks.frame.list.temp-editbox", false))
                return ::testing::AssertionFailure() << "the name box stayed";
        }
        return clickInWindow(host, manager, ".c.banks.buttons.delete");
    };
    struct Case {
        char const* kind;
        std::function<::testing::AssertionResult()> open;
        int width, height;
        KeySym keyShownAgain;
    } const cases[] = {
        {"error", [&] {
             return pickFromTheCSVMenu(host, 0) ? ::testing::AssertionSuccess()
                                                : ::testing::AssertionFailure() << "no curve menu";
         }, 420, 160, XK_Return},
        {"confirmation", askToDeleteABank, 400, 150, XK_Escape},
    };
    auto const hasTheKeyboard = [&](Window window) {
        return waitUntil([&] {
            Window focused = 0;
            int revert = 0;
            XGetInputFocus(host.peer, &focused, &revert);
            return focused == window;
        });
    };
    for (Case const& c : cases)
        for (KeySym key : {XK_Escape, XK_Return})
            for (bool isShownAgain : {false, true}) {
                if (isShownAgain && key != c.keyShownAgain) continue;
                SCOPED_TRACE(std::string(c.kind) + (key == XK_Return ? " Return" : " Escape") +
                             (isShownAgain ? ", shown again" : ""));
                ASSERT_TRUE(c.open()) << host.output;
                TopLevel window;
                ASSERT_TRUE(waitForTopLevel(host.peer, c.width, c.height, window)) << "no window opened";
                ASSERT_TRUE(awaitDrawnText(host.peer, window.id));
                // The pointer rests on the main window's top left, beside the modal window, which
                // has the keyboard.
                jumpTo(host, host.left + 8, host.top + 8);
                EXPECT_TRUE(hasTheKeyboard(window.id)) << "the window did not take the keyboard";
                if (isShownAgain) {
                    ASSERT_TRUE(host.command("hide")) << host.output;
                    ASSERT_TRUE(waitForTopLevelGone(host.peer, window.id)) << "the window stayed";
                    ASSERT_TRUE(host.command("show")) << host.output;
                    ASSERT_TRUE(waitForTopLevel(host.peer, c.width, c.height, window)) << "the window stayed hidden";
                    EXPECT_TRUE(hasTheKeyboard(window.id)) << "the window did not take the keyboard again";
                }
                pressKeys(host.peer, {key});
                EXPECT_TRUE(waitForTopLevelGone(host.peer, window.id)) << "the key did not reach the window";
            }
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// The status line shows the hint of the control under the pointer, and only while the pointer is
// there: a pointer that goes on to the settings window, which shows no hints, takes the hint
// with it. Entered, the status line goes to the top; a pointer that then jumps straight onto "B"
// under it, as a tablet pen does, sends it back down, and its click switches to B.
TEST_F(ProductEditorSessionTest, TheStatusLineFollowsAPointerThatLeavesOrJumps) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int sx = 0, sy = 0, sw = 0, sh = 0, bx = 0, by = 0, bw = 0, bh = 0, x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".window-status.status-line", sx, sy, sw, sh));
    ASSERT_TRUE(host.findView(".top-bar.ab", bx, by, bw, bh)) << host.output;
    ASSERT_TRUE(host.findView(".bypass-button", x, y, width, height)) << host.output;
    Picture const blank = host.picture();
    auto const statusDiffers = [&](int atLeast) {
        Picture const now = host.picture();
        return now.width == blank.width && differingPixels(now, blank, sx, sy, sw, sh) >= atLeast;
    };

    jumpTo(host, host.left + x + width / 2, host.top + y + height / 2);
    ASSERT_TRUE(waitUntil([&] { return statusDiffers(20); })) << "no hint of the bypass button";
    TopLevel settings;
    ASSERT_TRUE(openWindowFrom(host, nullptr, "", ".settings-button", settings)) << host.output;
    ASSERT_TRUE(waitUntil([&] { return statusDiffers(20); })) << "no hint of the settings button";
    ASSERT_TRUE(findOpenView(host, ".look-row-1.shadows", x, y, width, height)) << host.output;
    jumpTo(host, settings.x + x + width / 2, settings.y + y + height / 2);
    EXPECT_TRUE(waitUntil([&] { return !statusDiffers(4); })) << "the settings button's hint stayed";

    // Onto the line at the bottom: it goes to the top, over the top bar's left part.
    Picture const down = host.picture();
    jumpTo(host, host.left + sx + sw / 4, host.top + sy + sh / 2);
    ASSERT_TRUE(waitUntil([&] {
        Picture const now = host.picture();
        return now.width == down.width && differingPixels(now, down, bx, by, bw, bh) > bw * bh / 4;
    })) << "the status line did not go to the top";
    ASSERT_LT(by + 4, sh) << "the line at the top does not cover B";
    // B is the button's right half, under the line; the click comes with no move between.
    host.clickAt(host.left + bx + bw * 3 / 4, host.top + by + 4);
    // Away from the button, it shows B chosen: it differs from the fresh editor's A.
    jumpTo(host, host.left + 8, host.top + sy - 40);
    Picture const golden = goldenEditor();
    Picture shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = host.picture();
        return shown.width == golden.width && differingPixels(shown, golden, bx, by, bw, bh) > 20;
    })) << "the click did not reach B";
    if (HasFailure()) keepPicture(shown, "editor-status-line-jump.png");
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// Whether the host reported, at the end of its session, that the editor changed the parameter of
// this title to a value of this text.
bool changedTo(std::string const& output, std::string const& title, std::string const& text) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("The editor changed parameter ") &&
            line.find(" \"" + title + "\" from ") != std::string::npos && line.ends_with(" = \"" + text + "\""))
            return true;
    return false;
}

// The keypad types into the editor's boxes as the main row does, through the X server. A band's
// read-out takes the keypad's minus, always, and the main row's 3; with Num Lock on, a gain typed
// on the keypad alone, its decimal point and Enter too: the host hears -3 dB and -1.5 dB. The
// instance's name box takes "x" with the keypad's minus and 1, and shows the name as "x-1" typed on
// the main row shows it.
TEST_F(ProductEditorSessionTest, TheKeypadTypesIntoTheBoxesAsTheMainRowDoes) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    platform::ScopedNumLock numLock(host.peer);
    if (!numLock.isKnown()) GTEST_SKIP() << "the keyboard has no Num Lock";
    numLock.set(false);
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));

    // The keypad's keys by the symbols they give without Num Lock: its decimal point is on Delete.
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_KP_Subtract, XK_3, XK_Return}, 3)) << host.output;
    ASSERT_TRUE(awaitViewListed(host, ".temp-editbox", false)) << host.output;
    numLock.set(true);
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_KP_Subtract, XK_KP_End, XK_KP_Delete, XK_KP_Begin, XK_KP_Enter}, 9))
        << host.output;
    ASSERT_TRUE(awaitViewListed(host, ".temp-editbox", false)) << host.output;

    // The name typed with the keypad, then on the main row over it.
    ASSERT_TRUE(host.findView(".instance-name", x, y, width, height)) << host.output;
    auto name = [&](std::initializer_list<Key> keys) -> ::testing::AssertionResult {
        // A click the editor missed opens nothing, and the user clicks again (on a loaded machine
        // the first click on a name just renamed may open none); one on a box still opening lands
        // in it.
        bool isOpen = false;
        for (int attempt = 0; attempt < 4 && !isOpen; ++attempt) {
            host.clickAt(host.left + x + width / 2, host.top + y + height / 2);
            isOpen = waitUntil([&] {
                std::string views;
                return host.command("views", &views) &&
                       views.find(".instance-name.temp-editbox.readout ") != std::string::npos;
            }, std::chrono::seconds(3));
        }
        if (!isOpen) return ::testing::AssertionFailure() << "no name box opened";
        pressKeys(host.peer, keys);
        if (!awaitViewListed(host, ".instance-name.temp-editbox", false))
            return ::testing::AssertionFailure() << "the name box stayed open";
        // Away from the name, which shows it plain.
        XTestFakeMotionEvent(host.peer, -1, host.left + x + width / 2, host.top + y + height * 12, CurrentTime);
        XSync(host.peer, False);
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(name({XK_x, XK_KP_Subtract, XK_KP_End, XK_Return})) << host.output;
    Picture const keypad = host.drawnPicture();
    ASSERT_TRUE(name({ctrl(XK_a), XK_x, XK_minus, XK_1, XK_Return})) << host.output;
    Picture mainRow;
    EXPECT_TRUE(waitUntil([&] {
        mainRow = host.picture();
        return mainRow.width == keypad.width && differingPixels(mainRow, keypad, x, y, width, height) == 0;
    })) << "the name typed on the keypad is not \"x-1\" (test-pictures/keypad-name.png, main-row-name.png)";
    if (HasFailure()) {
        keepPicture(keypad, "keypad-name.png");
        keepPicture(mainRow, "main-row-name.png");
    }

    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
    EXPECT_TRUE(changedTo(host.output, "1EQ3", "-3.0")) << host.output;
    EXPECT_TRUE(changedTo(host.output, "1EQ9", "-1.5")) << host.output;
}

}  // namespace
}  // namespace zek::vst3host

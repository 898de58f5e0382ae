// The pointer and the keys as a user's hand and a tablet pen give them: gestures after a pointer
// jump, modal windows that take no keys, the keyboard back where it was after the host hid and
// showed the editor, keys no view takes passed on to the host from every window, the status
// line's hints and jumps, and the keypad.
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

// No modal window takes a key, with no window manager as with one: each kind opens and leaves the
// keyboard where it was; given the keyboard, as a manager gives it to a window clicked, it passes
// Return and Escape on to the host's window and stays open, also after the host hid and showed the
// editor's window. Its buttons answer it: Close the error, Cancel the confirmation.
TEST_F(ProductEditorSessionTest, NoModalWindowTakesAKey) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences;
    const std::string missing = preferences.folder() / "missing.cpf";
    DialogStandIn dialog(missing, missing);
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    // Both windows open from the preset manager.
    TopLevel manager;
    auto const openManager = [&]() -> ::testing::AssertionResult {
        if (manager.id) return ::testing::AssertionSuccess();
        return openWindowFrom(host, nullptr, "", ".preset-manager-button", manager);
    };
    // A preset file that is not there: the load error.
    auto const failToLoadAPreset = [&]() -> ::testing::AssertionResult {
        if (auto opened = openManager(); !opened) return opened;
        return clickInWindow(host, manager, ".c.presets.buttons.load");
    };
    // A bank to delete, named as it comes.
    bool isBankAdded = false;
    auto const askToDeleteABank = [&]() -> ::testing::AssertionResult {
        if (!isBankAdded) {
            if (auto opened = openManager(); !opened) return opened;
            isBankAdded = true;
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
        char const* answer;
    } const cases[] = {
        {"error", failToLoadAPreset, 420, 160, ".button-row.close-button"},
        {"confirmation", askToDeleteABank, 400, 150, ".button-row.cancel-button"},
    };
    auto const focus = [&] {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(host.peer, &focused, &revert);
        return focused;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.kind);
        XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
        ASSERT_TRUE(c.open()) << host.output;
        TopLevel window;
        ASSERT_TRUE(waitForTopLevel(host.peer, c.width, c.height, window)) << "no window opened";
        ASSERT_TRUE(awaitDrawnText(host.peer, window.id));
        // The pointer rests on the main window's top left, beside the modal window.
        jumpTo(host, host.left + 8, host.top + 8);
        // Drawn, the window asked for whatever it asks as it opens; the server has it after a key
        // the editor handled.
        ASSERT_TRUE(host.awaitInputHandled());
        EXPECT_NE(focus(), window.id) << "the window took the keyboard";
        for (bool isShownAgain : {false, true}) {
            if (isShownAgain) {
                ASSERT_TRUE(host.command("hide")) << host.output;
                ASSERT_TRUE(waitForTopLevelGone(host.peer, window.id)) << "the window stayed";
                ASSERT_TRUE(host.command("show")) << host.output;
                ASSERT_TRUE(waitForTopLevel(host.peer, c.width, c.height, window)) << "the window stayed hidden";
            }
            for (KeySym key : {XK_Return, XK_Escape}) {
                SCOPED_TRACE(std::string(key == XK_Return ? "Return" : "Escape") +
                             (isShownAgain ? ", shown again" : ""));
                XSetInputFocus(host.peer, window.id, RevertToParent, CurrentTime);
                XSelectInput(host.peer, host.window, KeyPressMask);
                pressKeys(host.peer, {key});
                EXPECT_TRUE(host.awaitPassedKey(XKeysymToKeycode(host.peer, key))) << "the key stayed in the window";
                EXPECT_TRUE(isShownOnRoot(host.peer, window.id)) << "the key answered the window";
            }
        }
        XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
        ASSERT_TRUE(clickInWindow(host, window, c.answer)) << host.output;
        EXPECT_TRUE(waitForTopLevelGone(host.peer, window.id)) << "the click did not answer the window";
    }
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// With Routing, Group names, Channel labels and the preset manager open, the manager on top, and a
// name half typed in Group names, the host hides the editor and shows it again: Group names has
// the keyboard again, not the manager, and a key that no view takes goes from there on to the
// host's window.
TEST_F(ProductEditorSessionTest, TheWindowThatHadTheKeyboardGetsItBackWhenTheHostShowsTheEditor) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".routing-button", x, y, width, height));
    TopLevel routing, labels, names, manager;
    ASSERT_TRUE(openWindowFrom(host, nullptr, "", ".routing-button", routing)) << host.output;
    ASSERT_TRUE(openWindowFrom(host, &routing, ".routing-button.popup-", ".channel-labels-button", labels))
        << host.output;
    ASSERT_TRUE(openWindowFrom(host, &routing, ".routing-button.popup-", ".group-names-button", names))
        << host.output;
    // Group names has the size of Channel labels, and lies above it.
    for (TopLevel const& shown : viewableTopLevels(host.peer))
        if (shown.width == names.width && shown.height == names.height) names = shown;
    ASSERT_NE(names.id, labels.id);
    ASSERT_TRUE(awaitDrawnText(host.peer, names.id));
    ASSERT_TRUE(openWindowFrom(host, nullptr, "", ".preset-manager-button", manager)) << host.output;
    // The manager stays on top, out of the way of the names.
    XMoveWindow(host.peer, manager.id, DisplayWidth(host.peer, 0) - manager.width,
                DisplayHeight(host.peer, 0) - manager.height);
    XSync(host.peer, False);
    std::array<TopLevel const*, 4> const windows{&routing, &labels, &names, &manager};

    // The first group's name field, half a name typed into it.
    std::string views;
    ASSERT_TRUE(host.command("views", &views)) << host.output;
    std::istringstream lines(views);
    int fx = -1, fy = -1, fw = 0, fh = 0;
    for (std::string line; std::getline(lines, line) && fx < 0;) {
        std::istringstream fields(line);
        std::string word, name;
        int vx = 0, vy = 0, vw = 0, vh = 0;
        if (fields >> word >> name >> vx >> vy >> vw >> vh &&
            name.find(".group-names-button.popup-") != std::string::npos &&
            name.find(".list.object0.") != std::string::npos && name.ends_with(".readout"))
            fx = vx, fy = vy, fw = vw, fh = vh;
    }
    ASSERT_GE(fx, 0) << "no name field: " << views;
    Picture const before = pictureOf(host.peer, names.id);
    clickIn(host.peer, names.id, fx + fw / 2, fy + fh / 2);
    pressKeys(host.peer, {XK_a, XK_b});
    ASSERT_TRUE(waitUntil([&] {
        Picture const now = pictureOf(host.peer, names.id);
        return now.width == before.width && differingPixels(now, before, fx, fy, fw, fh) > 0;
    })) << "the field shows nothing typed";
    auto const focus = [&] {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(host.peer, &focused, &revert);
        return focused;
    };
    ASSERT_TRUE(waitUntil([&] { return focus() == names.id; })) << "typing did not give Group names the keyboard";

    ASSERT_TRUE(host.command("hide")) << host.output;
    for (TopLevel const* window : windows)
        ASSERT_TRUE(waitForTopLevelGone(host.peer, window->id)) << "a window stayed on the screen";
    ASSERT_TRUE(host.command("show")) << host.output;
    for (TopLevel const* window : windows)
        ASSERT_TRUE(waitUntil([&] { return isShownOnRoot(host.peer, window->id); })) << "a window stayed hidden";
    EXPECT_TRUE(waitUntil([&] { return focus() == names.id; })) << "the keyboard went to " << focus();

    // F12, which no view takes, typed where the keyboard is.
    unsigned const f12 = XKeysymToKeycode(host.peer, XK_F12);
    XSelectInput(host.peer, host.window, KeyPressMask);
    XTestFakeKeyEvent(host.peer, f12, True, CurrentTime);
    XTestFakeKeyEvent(host.peer, f12, False, CurrentTime);
    XSync(host.peer, False);
    EXPECT_TRUE(host.awaitPassedKey(f12)) << "the key did not reach the host's window";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// Every window of the editor passes a key that no view takes on to the host's window, once: a
// character key that reaches a window whose views hold no key focus (Space), one without a
// character (F5), in the main window, each window the editor opens by its template (the modal ones
// among them) and the group copy list, a popup.
TEST_F(ProductEditorSessionTest, EveryWindowPassesAKeyNoViewTakesOnToTheHostOnce) {
    Display* const display = openTestDisplay();
    if (!display) GTEST_SKIP() << "no XTEST";
    {
        ShownEditor shown;
        ASSERT_TRUE(shown.open(module, display, 0));
        ASSERT_TRUE(turnUntil({&shown}, [&] { return shown.shows(); }));
        auto opener = queryInterfaceAs<IZekWindowOpener>(shown.view.get());
        ASSERT_TRUE(opener);
        XSelectInput(display, shown.window, KeyPressMask);
        unsigned const space = XKeysymToKeycode(display, XK_space), f5 = XKeysymToKeycode(display, XK_F5),
                       end = XKeysymToKeycode(display, XK_F12);
        // Gives the window the keyboard and types Space, F5 and F12 into it; how many of Space and
        // of F5 the host's window got before F12, or -1 when F12 did not come.
        auto passedOn = [&](Window target) -> std::pair<int, int> {
            XSetInputFocus(display, target, RevertToParent, CurrentTime);
            for (unsigned key : {space, f5, end}) {
                XTestFakeKeyEvent(display, key, True, CurrentTime);
                XTestFakeKeyEvent(display, key, False, CurrentTime);
            }
            XSync(display, False);
            int spaces = 0, f5s = 0;
            bool isEnd = false;
            turnUntil({&shown}, [&] {
                XEvent e;
                while (!isEnd && XCheckTypedWindowEvent(display, shown.window, KeyPress, &e)) {
                    if (!e.xkey.send_event) continue;
                    spaces += e.xkey.keycode == space;
                    f5s += e.xkey.keycode == f5;
                    isEnd = e.xkey.keycode == end;
                }
                return isEnd;
            });
            XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
            return isEnd ? std::pair{spaces, f5s} : std::pair{-1, -1};
        };
        std::pair<int, int> const once{1, 1};

        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        ASSERT_TRUE(XQueryTree(display, shown.window, &root, &parent, &children, &count) && count > 0);
        Window const main = children[0];
        XFree(children);
        EXPECT_EQ(passedOn(main), once) << "the main window";

        std::string names(std::size_t(opener->getWindowTemplates(nullptr, 0)), '\0');
        opener->getWindowTemplates(names.data(), int32(names.size()));
        std::istringstream templates(names);
        int opened = 0;
        for (std::string name; std::getline(templates, name);) {
            if (name.empty() || name[0] == '\0') continue;
            SCOPED_TRACE(name);
            ASSERT_EQ(opener->openWindow(name.c_str()), kResultOk);
            Window id = 0;
            ASSERT_TRUE(turnUntil({&shown}, [&] {
                id = Window(opener->getWindowId(name.c_str()));
                return id && isShownOnRoot(display, id);
            })) << "the window did not open";
            EXPECT_EQ(passedOn(id), once);
            ASSERT_EQ(opener->closeWindow(name.c_str()), kResultOk);
            ASSERT_TRUE(turnUntil({&shown}, [&] { return !opener->getWindowId(name.c_str()); }));
            ++opened;
        }
        EXPECT_GE(opened, 10) << names;

        int button[4] = {};
        ASSERT_TRUE(shown.findView(".param-copy-button", button));
        Window list = 0;
        for (int attempt = 0; attempt < 3 && !list; ++attempt) {
            clickIn(display, shown.window, button[0] + button[2] / 2, button[1] + button[3] / 2);
            turnUntil({&shown}, [&] { return (list = findTopPopup(display, 0)) != 0; });
        }
        ASSERT_NE(list, 0u) << "the copy list did not open";
        EXPECT_EQ(passedOn(list), once) << "the copy list";
        EXPECT_EQ(shown.close(), 0);
    }
    XCloseDisplay(display);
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
    // A name shows once its box is drawn away and the read-out has shown it, each on a turn that
    // may come after the input was handled: the read-out's left half then differs from what it
    // showed before, and its right half is the bare plate again, as a name this short leaves it.
    Picture const unnamed = host.drawnPicture();
    auto shownAfter = [&](Picture const& before, Picture& shown, char const* file) -> ::testing::AssertionResult {
        bool const isShown = waitUntil([&] {
            shown = host.drawnPicture();
            return shown.width == unnamed.width && differingPixels(shown, before, x, y, width / 2, height) > 0 &&
                   differingPixels(shown, unnamed, x + width / 2, y, width - width / 2, height) == 0;
        });
        if (isShown) return ::testing::AssertionSuccess();
        keepPicture(shown, file);
        return ::testing::AssertionFailure() << "no new name shows plain (test-pictures/" << file << ")";
    };
    ASSERT_TRUE(name({XK_x, XK_KP_Subtract, XK_KP_End, XK_Return})) << host.output;
    Picture keypad, other, mainRow;
    ASSERT_TRUE(shownAfter(unnamed, keypad, "keypad-name.png"));
    // Another name between, so that the main row's shows as it comes.
    ASSERT_TRUE(name({ctrl(XK_a), XK_y, XK_Return})) << host.output;
    ASSERT_TRUE(shownAfter(keypad, other, "other-name.png"));
    ASSERT_TRUE(name({ctrl(XK_a), XK_x, XK_minus, XK_1, XK_Return})) << host.output;
    ASSERT_TRUE(shownAfter(other, mainRow, "main-row-name.png"));
    EXPECT_EQ(differingPixels(mainRow, keypad, x, y, width, height), 0)
        << "the name typed on the keypad is not \"x-1\" (test-pictures/keypad-name.png, main-row-name.png)";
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

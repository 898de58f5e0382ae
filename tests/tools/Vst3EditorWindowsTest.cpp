// The product's other windows as a user works them: the preset manager, the settings and their
// scale and scheme, the colour editor, file dialogs, windows moved by their title bars,
// the routing window by processing channel, and a walk through the whole editor.
// Before the support header, whose Xlib macros clash with its names.
#include "CWaveFile.h"
#include "Vst3EditorTestSupport.h"

namespace zek::vst3host {
namespace {

using namespace editor_test;

// A user moves the preset manager and closes the editor: the next editor's preset manager
// opens where it was left. With the editor's window moved to the screen's
// corner, the stored place lies off the screen: the window opens clamped to the screen.
TEST_F(ProductEditorSessionTest, AMovedPresetManagerReopensWhereItWasLeft) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    auto opener = queryInterfaceAs<IZekWindowOpener>(editor.get());
    ASSERT_TRUE(opener);
    constexpr char Manager[] = "ui:win-preset-manager";
    struct Place {
        int x = -1, y = -1, width = 0, height = 0;
    };
    // Where the manager is while the session runs.
    auto placeOf = [&](IZekWindowOpener* windows, Place& place) {
        const Window window = Window(windows->getWindowId(Manager));
        XWindowAttributes a{};
        if (!window || !XGetWindowAttributes(peer, window, &a)) return false;
        place.width = a.width;
        place.height = a.height;
        return screenPlace(peer, window, place.x, place.y);
    };

    // The first session: the user moves the window 60 right and 40 down. The session goes on for
    // its next picture, and the editor hears of the move meanwhile.
    Place opened, moved;
    EditorOptions options = session("winpos", 1.5);
    options.windowName = Manager;
    options.nextScreenshotPath = picturePath("zek-winpos-moved");
    options.afterScreenshot = [&] {
        if (!placeOf(opener.get(), opened)) return;
        const Window window = Window(opener->getWindowId(Manager));
        // The pointer passes over the window; then the window goes 60 right and 40 down, as a
        // drag of its title bar takes it (the drag itself is tested with the window-drag control).
        // Without a window manager the server moves it at once.
        XTestFakeMotionEvent(peer, -1, opened.x + opened.width / 2, opened.y + 8, CurrentTime);
        XTestFakeMotionEvent(peer, -1, opened.x + opened.width / 2 + 4, opened.y + 10, CurrentTime);
        XMoveWindow(peer, window, opened.x + 60, opened.y + 40);
        XSync(peer, False);
        screenPlace(peer, window, moved.x, moved.y);
    };
    std::string error, warning;
    ASSERT_TRUE(runEditor(editor.get(), options, error, warning)) << error;
    std::remove(options.nextScreenshotPath.c_str());
    ASSERT_GE(opened.x, 0) << "the preset manager did not open";
    ASSERT_EQ(moved.x, opened.x + 60) << "the window did not move";
    ASSERT_EQ(moved.y, opened.y + 40);

    // The second editor: the manager opens where the user left it, not where it first opened.
    auto again = VstPtr<IPlugView>::adopt(plugin->controller()->createView(kEditorViewType));
    ASSERT_TRUE(again);
    auto againOpener = queryInterfaceAs<IZekWindowOpener>(again.get());
    ASSERT_TRUE(againOpener);
    Place reopened;
    EditorOptions second = session("winpos", 1.0);
    second.windowName = Manager;
    second.afterScreenshot = [&] { placeOf(againOpener.get(), reopened); };
    ASSERT_TRUE(runEditor(again.get(), second, error, warning)) << error;
    EXPECT_EQ(reopened.x, opened.x + 60);
    EXPECT_EQ(reopened.y, opened.y + 40);

    // The third editor, moved by the user to the screen's bottom right corner before the
    // manager opens.
    auto third = VstPtr<IPlugView>::adopt(plugin->controller()->createView(kEditorViewType));
    ASSERT_TRUE(third);
    auto thirdOpener = queryInterfaceAs<IZekWindowOpener>(third.get());
    ASSERT_TRUE(thirdOpener);
    const int screenWidth = DisplayWidth(peer, DefaultScreen(peer));
    const int screenHeight = DisplayHeight(peer, DefaultScreen(peer));
    Place clamped;
    EditorOptions corner = session("winpos-corner", 1.0);
    corner.windowName = Manager;
    corner.onViews = [&](std::string const&) {
        if (const Window top = findTopLevelNamed(peer, "winpos-corner")) {
            XMoveWindow(peer, top, screenWidth - 100, screenHeight - 100);
            XSync(peer, False);
        }
    };
    corner.afterScreenshot = [&] { placeOf(thirdOpener.get(), clamped); };
    ASSERT_TRUE(runEditor(third.get(), corner, error, warning)) << error;
    ASSERT_GT(clamped.width, 0);
    EXPECT_EQ(clamped.x, screenWidth - clamped.width);
    EXPECT_EQ(clamped.y, screenHeight - clamped.height);
}

// A user opens the settings window, picks 150 % from the scale selector's list and opens the
// editor again: the new editor is one and a half times as large.
TEST_F(ProductEditorSessionTest, ChoosingOneHundredFiftyPercentReopensTheEditorLarger) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".settings-button", x, y, width, height));
    EXPECT_EQ(sizeLimits(host.peer, host.window), (SizeLimits{640, 400, 640, 400}));
    ASSERT_TRUE(reopenAtOneHundredFiftyPercent(host, x, y, width, height)) << host.output;
    XWindowAttributes main{};
    ASSERT_TRUE(XGetWindowAttributes(host.peer, host.window, &main));
    EXPECT_EQ(main.width, 960);
    EXPECT_EQ(main.height, 600);
    // The host's window keeps the editor's new size.
    EXPECT_EQ(sizeLimits(host.peer, host.window), (SizeLimits{960, 600, 960, 600}));
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// The interface scale changes from its popup list only: the wheel over the settings window's scale
// button changes nothing, with "wheel on lists" off, as it ships, and with it switched on in the
// global settings: the editor opened again is as large as before.
TEST_F(ProductEditorSessionTest, TheWheelOverTheScaleButtonChangesNothing) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".settings-button", x, y, width, height));
    ASSERT_TRUE(host.clickView(".settings-button")) << host.output;
    TopLevel settings, global;
    ASSERT_TRUE(waitForTopLevel(host.peer, 344, 268, settings)) << "the settings window did not open";
    ASSERT_TRUE(host.command("views")) << host.output;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    ASSERT_TRUE(host.findView(".scale-selector.button", sx, sy, sw, sh)) << host.output;
    auto wheelUpOverScale = [&] {
        XTestFakeMotionEvent(host.peer, -1, settings.x + sx + sw / 2, settings.y + sy + sh / 2, CurrentTime);
        XTestFakeButtonEvent(host.peer, 4, True, CurrentTime);
        XTestFakeButtonEvent(host.peer, 4, False, CurrentTime);
        XSync(host.peer, False);
    };
    wheelUpOverScale();

    ASSERT_TRUE(host.findView(".global-row.global-settings-button", x, y, width, height)) << host.output;
    clickIn(host.peer, settings.id, x + width / 2, y + height / 2);
    ASSERT_TRUE(waitForTopLevel(host.peer, 424, 266, global)) << "the global settings window did not open";
    ASSERT_TRUE(host.command("views")) << host.output;
    ASSERT_TRUE(host.findView(".input-row.wheel-on-lists", x, y, width, height)) << host.output;
    // The switch as the window first shows it, all drawn.
    ASSERT_TRUE(awaitDrawnText(host.peer, global.id) && host.awaitDrawn()) << "the global settings show nothing";
    Picture const off = pictureOf(host.peer, global.id);
    clickIn(host.peer, global.id, x + width / 2, y + height / 2);
    ASSERT_TRUE(waitUntil([&] {
        Picture const now = pictureOf(host.peer, global.id);
        return now.width == off.width && differingPixels(now, off, x, y, width, height) > 0;
    })) << "the switch did not light";
    // The global settings window lies over the settings window: its close button, 4 units
    // inside the top right corner of the 424-unit window, closes it again.
    clickIn(host.peer, global.id, 424 - 4 - 12, 2 + 12);
    ASSERT_TRUE(waitForTopLevelGone(host.peer, global.id)) << "the global settings window did not close";

    wheelUpOverScale();
    // The editor has handled the turn before it opens again: a key comes back from the main
    // window's corner (the settings window keeps its keys) after the events before it. A look
    // at the button would not tell: the pointer's arrival changes it too.
    XTestFakeMotionEvent(host.peer, -1, host.left + 2, host.top + 2, CurrentTime);
    ASSERT_TRUE(host.awaitInputHandled()) << "the editor did not handle the wheel turn";
    ASSERT_TRUE(host.command("reopen")) << host.output;
    ASSERT_TRUE(host.findView(".band-surface", x, y, width, height)) << host.output;
    XWindowAttributes main{};
    ASSERT_TRUE(XGetWindowAttributes(host.peer, host.window, &main));
    EXPECT_EQ(main.width, 640);
    EXPECT_EQ(main.height, 400);
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A user opens the colour editor from the settings window and picks a red in its square for the
// selected theme colour (the panel): the editor's panels turn red. The scheme is shared through the
// user's settings: the host gets a settings folder of its own.
TEST_F(ProductEditorSessionTest, AColourChangedInTheColourEditorShowsInTheNextPicture) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    zek::test::ScopedPreferences prefs;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".settings-button", x, y, width, height));
    host.clickAt(host.left + x + width / 2, host.top + y + height / 2);
    // The settings window (344 x 268): its "Edit UI colors" button. The colour editor (580 x 348)
    // opens on the panel colour: the top of its hue strip (red), then the top right of its
    // square (full saturation and value); the square's corner is at 264, 42 and the strip's
    // at 528, 42 of the window.
    TopLevel settings, colours;
    XWindowAttributes place{};
    ASSERT_TRUE(waitForTopLevel(peer, 344, 268, settings)) << "the settings window did not open";
    ASSERT_TRUE(awaitSettledPlace(peer, settings.id, place)) << "the settings window did not settle";
    clickIn(peer, settings.id, 245, 208);
    ASSERT_TRUE(waitForTopLevel(peer, 580, 348, colours)) << "the colour editor did not open";
    ASSERT_TRUE(awaitSettledPlace(peer, colours.id, place)) << "the colour editor did not settle";
    // It opens below its button, so the main window's curves stay in view while it is used.
    ASSERT_TRUE(host.findView(".curve-editor", x, y, width, height)) << host.output;
    const int curveTop = host.top + y, curveBottom = host.top + y + height;
    EXPECT_GE(colours.y, settings.y + 200);
    EXPECT_GE(std::max(0, std::min(colours.y, curveBottom) - curveTop), height / 2)
        << "curve " << curveTop << ".." << curveBottom << ", colour editor from " << colours.y;
    // The colour editor takes clicks once it has laid out its views: a click before that is lost,
    // and the user clicks again (each click sets a colour, whatever it was).
    auto const clickUntil = [&](int x, int y, std::function<bool()> const& done) {
        return waitUntil([&] {
            clickIn(peer, colours.id, x, y);
            return waitUntil(done, std::chrono::seconds(2));
        });
    };
    auto const isRedAt = [](Picture const& picture, int x, int y) {
        if (x >= picture.width || y >= picture.height) return false;
        std::uint8_t const* p = picture.at(x, y);
        return p[0] > 160 && p[1] < 90 && p[2] < 90;
    };
    // The square's top right corner turns red with the hue.
    EXPECT_TRUE(clickUntil(544, 44, [&] { return isRedAt(pictureOf(peer, colours.id), 264 + 250, 42 + 6); }))
        << "the colour editor's square did not turn red";

    // The panel left of the curve editor, clear of both windows (the colour editor, centred,
    // begins 30 pixels in).
    Picture shown;
    auto const isRed = [&] {
        shown = host.picture();
        int red = 0;
        for (int j = 150; j < 250; ++j)
            for (int i = 5; i < 25; ++i)
                red += isRedAt(shown, i, j);
        return red > 20 * 100 * 3 / 4;
    };
    EXPECT_TRUE(clickUntil(264 + 250, 42 + 6, isRed))
        << "the panels did not turn red (test-pictures/editor-colour-changed.png)";
    keepPicture(shown, "editor-colour-changed.png");
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// Every window that keeps its place is moved by a drag of its title bar, in every direction, by
// the pointer's displacement; one dragged past the screen's corner comes back onto the screen
// when the button is released.
TEST_F(ProductEditorSessionTest, EveryWindowThatKeepsItsPlaceMovesWithItsTitleBar) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    // The editor away from the screen's edges, so that the windows it opens can move every way.
    XMoveWindow(host.peer, host.window, 500, 150);
    XSync(host.peer, False);
    struct Step {
        char const* button; // opens the window; empty: closes the last window still open
        int from;           // the window the button is in (index of its step); -1 the editor
    };
    // Each window's button lies in a window that no other window covers by then.
    const Step steps[] = {
        {".settings-button", -1}, {".global-settings-button", 0}, {".whatsnew-button", 1}, {"", 0}, {"", 0},
        {".colours-button", 0},   {".presets-button", 5},         {"", 0},  {"", 0},       {"", 0},
        {".routing-button", -1},  {".group-names-button", 10},    {"", 0},  {".channel-labels-button", 10},
        {"", 0},                  {"", 0},                        {".preset-manager-button", -1},
    };
    std::vector<TopLevel> windows(std::size(steps));
    std::vector<int> open;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        Step const& step = steps[i];
        if (!*step.button) {
            const std::size_t last = std::size_t(open.back());
            open.pop_back();
            ASSERT_TRUE(clickViewOf(host, windows[last], std::string(steps[last].button) + ".popup-",
                                    ".title-bar.close-button"));
            ASSERT_TRUE(waitForTopLevelGone(host.peer, windows[last].id)) << steps[last].button;
            continue;
        }
        SCOPED_TRACE(step.button);
        TopLevel& window = windows[i];
        const std::size_t from = std::size_t(std::max(step.from, 0));
        ASSERT_TRUE(openWindowFrom(host, step.from < 0 ? nullptr : &windows[from],
                                   std::string(steps[from].button) + ".popup-", step.button, window))
            << host.output;
        open.push_back(int(i));
        ASSERT_TRUE(dragBackAndForth(host, window));
    }
    // Past the bottom right corner and past the top left one: back to the screen's edges.
    TopLevel const& last = windows[std::size_t(open.back())];
    const int screenWidth = DisplayWidth(host.peer, 0), screenHeight = DisplayHeight(host.peer, 0);
    EXPECT_TRUE(dragTitleBar(host, last, screenWidth, screenHeight, screenWidth - last.width, screenHeight - last.height));
    EXPECT_TRUE(dragTitleBar(host, last, -screenWidth, -screenHeight, 0, 0));
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A host hides the editor's window and keeps the editor (as one does when its plug-in window is
// closed): the routing window and the channel labels opened from it go off the screen, where they
// would cover the host's windows and take their clicks, and come back where they were, the labels
// above, when the host shows the editor again. They close with the editor.
TEST_F(ProductEditorSessionTest, TheEditorsWindowsHideAndShowWithTheHostsWindow) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".routing-button", x, y, width, height));
    TopLevel routing, labels;
    ASSERT_TRUE(openWindowFrom(host, nullptr, "", ".routing-button", routing)) << host.output;
    ASSERT_TRUE(openWindowFrom(host, &routing, ".routing-button.popup-", ".channel-labels-button", labels))
        << host.output;
    Display* const peer = host.peer;
    auto isViewable = [peer](Window window) {
        XWindowAttributes a{};
        return XGetWindowAttributes(peer, window, &a) && a.map_state == IsViewable;
    };
    // Bottom first among the root's children.
    auto stackIndex = [peer](Window window) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        int index = -1;
        if (XQueryTree(peer, DefaultRootWindow(peer), &root, &parent, &children, &count))
            for (unsigned i = 0; i < count; ++i)
                if (children[i] == window) index = int(i);
        if (children) XFree(children);
        return index;
    };

    ASSERT_TRUE(host.command("hide")) << host.output;
    EXPECT_FALSE(isViewable(host.window));
    for (TopLevel const* window : {&routing, &labels})
        EXPECT_TRUE(waitForTopLevelGone(peer, window->id)) << "a window stayed on the screen";

    ASSERT_TRUE(host.command("show")) << host.output;
    for (TopLevel const* window : {&routing, &labels}) {
        EXPECT_TRUE(waitUntil([&] { return isViewable(window->id); })) << "a window stayed hidden";
        int atX = -1, atY = -1;
        EXPECT_TRUE(screenPlace(peer, window->id, atX, atY));
        EXPECT_EQ(atX, window->x);
        EXPECT_EQ(atY, window->y);
    }
    EXPECT_LT(stackIndex(routing.id), stackIndex(labels.id));
    EXPECT_TRUE(awaitDrawnText(peer, labels.id));

    // A new editor: the old one's windows went with it.
    ASSERT_TRUE(host.command("reopen")) << host.output;
    ASSERT_TRUE(awaitFreshView(host, ".routing-button", x, y, width, height));
    for (TopLevel const* window : {&routing, &labels}) {
        XWindowAttributes a{};
        EXPECT_TRUE(waitUntil([&] { return !XGetWindowAttributes(peer, window->id, &a); })) << "a window stayed";
    }
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// At 150 % as well: the settings, routing and preset manager windows of an editor reopened at that
// scale move both ways with their title bars.
TEST_F(ProductEditorSessionTest, WindowsMoveWithTheirTitleBarsAtOneHundredFiftyPercent) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(reopenAtOneHundredFiftyPercent(host, x, y, width, height)) << host.output;
    XMoveWindow(host.peer, host.window, 300, 150);
    XSync(host.peer, False);
    struct Case {
        char const* button;
        int width; // at 100 %
    } const cases[] = {{".settings-button", 344}, {".routing-button", 640}, {".preset-manager-button", 640}};
    for (auto const& [button, width100] : cases) {
        SCOPED_TRACE(button);
        TopLevel window;
        ASSERT_TRUE(openWindowFrom(host, nullptr, "", button, window)) << host.output;
        EXPECT_EQ(window.width, width100 * 3 / 2);
        ASSERT_TRUE(dragBackAndForth(host, window));
        ASSERT_TRUE(clickViewOf(host, window, std::string(button) + ".popup-", ".title-bar.close-button"));
        ASSERT_TRUE(waitForTopLevelGone(host.peer, window.id));
    }
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A user adds a bank and a preset in the preset manager and renames the preset: each time the
// name is edited on the list's row, not over the whole list. The bank's name is typed on the
// keyboard, the preset's on the on-screen keyboard, whose keys type into the box and leave it open
// until OK. The pictures stay in test-pictures.
TEST_F(ProductEditorSessionTest, ThePresetManagerEditsANameOnItsRow) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    ASSERT_TRUE(host.clickView(".preset-manager-button")) << host.output;
    TopLevel manager;
    ASSERT_TRUE(awaitPopupWindow(host, ".preset-manager-button.popup-", manager)) << host.output;
    std::filesystem::create_directories(ZEK_TEST_PICTURES_DIR);

    struct Edit {
        char const* list;
        char const* button;
        char const* picture;
        bool isOnScreen; // typed on the on-screen keyboard
    };
    const Edit edits[] = {
        {".c.banks.frame.list", ".c.banks.buttons.add", "preset-manager-bank-add", false},
        {".c.presets.frame.list", ".c.presets.buttons.add", "preset-manager-preset-add", true},
    };
    TopLevel keyboard;
    for (Edit const& edit : edits) {
        SCOPED_TRACE(edit.button);
        ASSERT_TRUE(clickInWindow(host, manager, edit.button)) << host.output;
        int listX = 0, listY = 0, listWidth = 0, listHeight = 0, boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
        const std::string box = std::string(edit.list) + ".temp-editbox";
        ASSERT_TRUE(awaitViewListed(host, box)) << host.output;
        ASSERT_TRUE(host.findView(box.c_str(), boxX, boxY, boxWidth, boxHeight)) << host.output;
        ASSERT_TRUE(host.findView(edit.list, listX, listY, listWidth, listHeight)) << host.output;
        // The picture shows the box's on-screen keyboard too; the last box's has gone.
        ASSERT_TRUE(!keyboard.id || waitForTopLevelGone(host.peer, keyboard.id));
        ASSERT_TRUE(awaitPopupWindow(host, box + ".readout.popup-", keyboard)) << host.output;
        ASSERT_TRUE(saveWindowPicture(host.peer, manager.id,
                                      std::string(ZEK_TEST_PICTURES_DIR) + "/" + edit.picture + ".png",
                                      {keyboard.id}));
        // One row high, inside the list and as wide as its text area at most.
        EXPECT_GT(boxHeight, 10) << host.output;
        EXPECT_LT(boxHeight, 40) << host.output;
        EXPECT_GE(boxX, listX);
        EXPECT_LE(boxX + boxWidth, listX + listWidth);
        EXPECT_GE(boxY, listY);
        EXPECT_LE(boxY + boxHeight, listY + listHeight);
        // The typed name is kept by Return (OK), and the box closes.
        if (edit.isOnScreen) {
            ASSERT_TRUE(clickKeys(host, keyboard, {"m", "i", "n", "e"}, false)) << host.output;
            ASSERT_TRUE(awaitViewListed(host, box)) << "a key closed the name's box\n" << host.output;
            ASSERT_TRUE(clickKeys(host, keyboard, {"ok"}, false)) << host.output;
        } else {
            pressKeys(host.peer, {XK_m, XK_i, XK_n, XK_e, XK_Return});
        }
        EXPECT_TRUE(awaitViewListed(host, box, false)) << host.output;
    }
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// File dialogs through the bundle: a preset's or a bank's opens in the folder last used for its
// kind of file, at first the user's home, and a save proposes the preset manager's prefix and the
// selected name.
TEST_F(ProductEditorSessionTest, FileDialogsStartInTheLastFolderOfTheirKindAndProposeNames) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences;
    const std::string home = std::getenv("HOME"), folder = preferences.folder() / "files";
    std::filesystem::create_directories(folder);
    DialogStandIn dialog(folder + "/preset.cpf", folder + "/preset.cpf");
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    // The arguments of the next call of the dialog program.
    auto const nextCall = [&](std::function<void()> const& action) {
        const std::size_t before = dialog.calls().size();
        action();
        if (!waitUntil([&] { return dialog.calls().size() > before; })) ADD_FAILURE() << "no dialog program started";
        const std::vector<std::string> calls = dialog.calls();
        return calls.size() > before ? calls[before] : std::string();
    };
    auto const startsAt = [](std::string const& call, std::string const& start) {
        return call.find("--filename=" + start + " ") != std::string::npos;
    };

    // Presets and banks have folders of their own; a save proposes the prefix and the name.
    ASSERT_TRUE(host.clickView(".preset-manager-button")) << host.output;
    TopLevel manager;
    ASSERT_TRUE(awaitPopupWindow(host, ".preset-manager-button.popup-", manager)) << host.output;
    ASSERT_TRUE(awaitTheSessionsProgramSelected(host, manager, 1.0)) << host.output;
    // Each save's file is awaited before the next click: the manager remembers the save's folder
    // before it writes the file, and the load below opens there.
    dialog.setOpenPath(folder + "/preset.cpf");
    dialog.setSavePath(folder + "/preset.cpf");
    std::string call =
        nextCall([&] { ASSERT_TRUE(clickInWindow(host, manager, ".c.presets.buttons.save")); });
    EXPECT_TRUE(startsAt(call, home + "/TamselZIZ_Default")) << call;
    EXPECT_FALSE(awaitFile(folder + "/preset.cpf").empty());
    dialog.setSavePath(folder + "/bank.cbf");
    call = nextCall([&] { ASSERT_TRUE(clickInWindow(host, manager, ".c.banks.buttons.save")); });
    EXPECT_TRUE(startsAt(call, home + "/TamselZIZ_Session Bank")) << call;
    EXPECT_FALSE(awaitFile(folder + "/bank.cbf").empty());
    call = nextCall([&] { ASSERT_TRUE(clickInWindow(host, manager, ".c.presets.buttons.load")); });
    EXPECT_TRUE(startsAt(call, folder + "/")) << call;
    ASSERT_TRUE(host.command("close")) << host.output;
    host.finish();
}

// A user's session through the bundle in one host, measuring the processed audio after each step:
// a factory preset from the top bar, a band dragged, a gain typed, undone, A/B switched to the
// flat copy and back, the right input's channel put in group 2, the editor reopened at 125 %, the setting
// saved to a preset file, and that file loaded into a new instance, which then plays the same.
TEST_F(ProductEditorSessionTest, AUsersWalkThroughTheEditorIsHeardInTheAudio) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    XSetInputFocus(peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences; // the stored scale and banks stay this test's own
    const std::string presetFile = ::testing::TempDir() + "zek-walk-" + std::to_string(getpid()) + ".cpf";
    std::remove(presetFile.c_str());
    DialogStandIn dialog(presetFile, presetFile);
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(host.findView(".band-surface", x, y, width, height)) << host.output;
    auto const flat = [](int) { return 0.0; };
    ASSERT_TRUE(awaitFreshView(host, x, y, width, height));
    // B keeps the flat start.
    ASSERT_TRUE(host.clickView(".top-bar.ab-copy")) << host.output;

    // The preset.
    ASSERT_TRUE(chooseAFactoryPresetInTheTopBar(host)) << host.output;
    std::map<int, BandRow> rows = measureUntil(host, [](auto const& r) { return std::fabs(r.at(0).target - 4.62) < 0.01; });
    std::map<int, double> preset;
    for (auto const& [band, row] : rows)
        preset[band] = row.target;
    ASSERT_TRUE(isTheChosenFactoryPreset(preset)) << host.output;
    EXPECT_TRUE(channelsFollow(2)(rows)) << host.output;
    // The editor hears of the preset after the instance: its knobs leave the flat line.
    Picture const flatLook = goldenEditor();
    ASSERT_TRUE(waitUntil([&] {
        Picture const now = host.picture();
        return now.width == flatLook.width &&
               differingPixels(now, flatLook, x, y, width, height) > width * height / 200;
    })) << "the editor did not show the preset";

    // A band dragged up.
    // The knob sits at the preset's gain once the editor shows it; a drag that came before grabs
    // nothing, and the user drags again.
    auto const raised = [&](std::map<int, BandRow> const& r) {
        return r.size() == 16 && r.at(DraggedBand).target > preset[DraggedBand] + 1.0;
    };
    rows = dragUntilRaised(host, x, y, width, height, raised, preset[DraggedBand]);
    const double dragged = rows.at(DraggedBand).target;
    ASSERT_GT(dragged, preset[DraggedBand] + 1.0) << host.output;
    // The release puts the pointer back on the knob; the read-out's clicks wait for it.
    ASSERT_TRUE(host.awaitInputHandled());
    auto const afterDrag = [&](int band) { return band == DraggedBand ? dragged : preset[band]; };
    EXPECT_TRUE(targetsAre(afterDrag)(rows)) << host.output;

    // A gain typed into its read-out, then undone.
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_minus, XK_5, XK_Return})) << host.output;
    rows = measureUntil(host, [](auto const& r) { return std::fabs(r.at(DraggedBand).target + 5.0) < 0.01; });
    EXPECT_NEAR(rows.at(DraggedBand).target, -5.0, 0.01) << host.output;
    ASSERT_TRUE(host.clickView(".history.button-undo")) << host.output;
    rows = measureUntil(host, targetsAre(afterDrag));
    EXPECT_TRUE(targetsAre(afterDrag)(rows)) << host.output;

    // A/B: the flat copy, then the setting again.
    ASSERT_TRUE(host.clickView(".top-bar.ab")) << host.output;
    EXPECT_TRUE(targetsAre(flat)(measureUntil(host, targetsAre(flat)))) << host.output;
    ASSERT_TRUE(host.clickView(".top-bar.ab")) << host.output;
    rows = measureUntil(host, targetsAre(afterDrag));
    EXPECT_TRUE(targetsAre(afterDrag)(rows)) << host.output;

    // The routing window: channel D, which the right input feeds, goes to group 2, which is flat;
    // group 1 is measured on the left channel alone, which still follows the curve.
    ASSERT_TRUE(host.clickView(".routing-button")) << host.output;
    TopLevel routing;
    ASSERT_TRUE(waitForTopLevel(peer, 640, 360, routing)) << "the routing window did not open";
    ASSERT_TRUE(findOpenView(host, ".c.channels.grouping.object1.button", x, y, width, height)) << host.output;
    ASSERT_TRUE(chooseFromList(peer, routing.id, x + width / 2, y + height / 2, 1, 8)) << "no list opened";
    ASSERT_TRUE(waitUntil([&] { return !findTopPopup(peer, routing.id); })) << "the list did not close";
    rows = measureUntil(host, channelsFollow(1));
    EXPECT_TRUE(channelsFollow(1)(rows)) << host.output;
    ASSERT_TRUE(clickInWindow(host, routing, ".title-bar.close-button")) << host.output;
    ASSERT_TRUE(waitForTopLevelGone(peer, routing.id)) << "the routing window did not close";

    // 125 % in the settings; the editor opened again is a quarter larger.
    ASSERT_TRUE(host.clickView(".settings-button")) << host.output;
    TopLevel settings;
    ASSERT_TRUE(waitForTopLevel(peer, 344, 268, settings)) << "the settings window did not open";
    ASSERT_TRUE(findOpenView(host, ".scale-selector.button", x, y, width, height)) << host.output;
    ASSERT_TRUE(chooseFromList(peer, settings.id, x + width / 2, y + height / 2, 4, 6));
    ASSERT_TRUE(waitUntil([&] { return !findTopPopup(peer, 0); })) << "the scale list did not close";
    ASSERT_TRUE(host.command("reopen")) << host.output;
    ASSERT_TRUE(host.findView(".band-surface", x, y, width, height)) << host.output;
    XWindowAttributes main{};
    ASSERT_TRUE(XGetWindowAttributes(peer, host.window, &main));
    EXPECT_EQ(main.width, 800);
    EXPECT_EQ(main.height, 500);

    // The setting saved to a preset file from the preset manager, and loaded into a new instance.
    auto const openManager = [&](TopLevel& manager) {
        ASSERT_TRUE(host.clickView(".preset-manager-button")) << host.output;
        ASSERT_TRUE(waitForTopLevel(peer, 800, 500, manager, host.window)) << "the preset manager did not open";
        ASSERT_TRUE(awaitTheSessionsProgramSelected(host, manager, 1.25)) << host.output;
    };
    TopLevel manager;
    ASSERT_NO_FATAL_FAILURE(openManager(manager));
    ASSERT_TRUE(clickInWindow(host, manager, ".c.presets.buttons.save")) << host.output;
    EXPECT_FALSE(awaitFile(presetFile).empty()) << "no preset file";
    ASSERT_TRUE(host.command("new-instance")) << host.output;
    EXPECT_TRUE(targetsAre(flat)(measureUntil(host, targetsAre(flat)))) << host.output;
    ASSERT_NO_FATAL_FAILURE(openManager(manager));
    ASSERT_TRUE(clickInWindow(host, manager, ".c.presets.buttons.load")) << host.output;
    auto const same = [&](std::map<int, BandRow> const& r) {
        return targetsAre(afterDrag)(r) && channelsFollow(1)(r);
    };
    EXPECT_TRUE(same(measureUntil(host, same))) << host.output;
    std::remove(presetFile.c_str());

    ASSERT_TRUE(host.command("close")) << host.output;
    // The host's closing check measures group 1 on the left channel, the one it alone feeds.
    const int status = host.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << host.output;
}

// A user opens the routing window, presses the first output's button and picks "D", the right
// input's channel, from its list of "off" and the eight channels. The file the host processes
// afterwards, silent on the left and a tone on the right, plays the tone on both outputs.
TEST_F(ProductEditorSessionTest, TheRightInputsChannelChosenForTheFirstOutputPlaysOnBoth) {
    test::TempFolder folder; // outlives the host, which reads and writes there as it ends
    const std::string in = folder / "in.wav", out = folder / "out.wav";
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    {
        std::vector<double> left(24000, 0.0), right(24000);
        for (std::size_t i = 0; i < right.size(); ++i)
            right[i] = 0.25 * std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0);
        CWaveFile w;
        w.isFloat = true;
        w.sampleRate = 48000;
        w.channelCount = 2;
        w.physicalBitDepth = w.realBitDepth = 32;
        w.blockAlign = 8;
        const double* channels[2] = {left.data(), right.data()};
        ASSERT_EQ(w.saveFile(zek::CString(in.c_str())), 0);
        ASSERT_EQ(w.writeData(channels, int(right.size())), 0);
        ASSERT_EQ(w.finalize(), 0);
    }
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands", "--in", in.c_str(), "--out", out.c_str()}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".routing-button", x, y, width, height));
    ASSERT_TRUE(host.clickView(".routing-button")) << host.output;
    TopLevel routing;
    ASSERT_TRUE(waitForTopLevel(peer, 640, 360, routing)) << "the routing window did not open";
    ASSERT_TRUE(findOpenView(host, ".c.outputs.routing.object0.button", x, y, width, height)) << host.output;
    ASSERT_TRUE(chooseFromList(peer, routing.id, x + width / 2, y + height / 2, 2, 9)) << "no list opened";
    ASSERT_TRUE(waitUntil([&] { return !findTopPopup(peer, routing.id); })) << "the list did not close";
    // The choice reached the instance once the editor has handled what came after it: the
    // pointer back on the main window, above the routing window over it, and a key there.
    ASSERT_GT(routing.y, host.top + 2);
    XTestFakeMotionEvent(peer, -1, host.left + 320, host.top + 2, CurrentTime);
    ASSERT_TRUE(host.awaitInputHandled());
    ASSERT_TRUE(host.command("close")) << host.output;
    ASSERT_EQ(host.finish(), 0) << host.output;

    CWaveFile r;
    ASSERT_EQ(r.loadFile(zek::CString(out.c_str())), 0) << host.output;
    ASSERT_EQ(r.channelCount, 2);
    std::vector<double> first(std::size_t(r.sampleCount)), second(std::size_t(r.sampleCount));
    double* channels[2] = {first.data(), second.data()};
    int got = 0;
    ASSERT_EQ(r.readData(channels, int(r.sampleCount), got), 0);
    ASSERT_GT(got, 0);
    double energy = 0.0;
    for (int i = 0; i < got; ++i) {
        ASSERT_NEAR(first[std::size_t(i)], second[std::size_t(i)], 1e-6) << "sample " << i;
        energy += first[std::size_t(i)] * first[std::size_t(i)];
    }
    EXPECT_NEAR(std::sqrt(energy / got), 0.25 / std::sqrt(2.0), 0.01) << "the first output does not play the tone";
}

// A user of a stereo track works the routing window by processing channel; the host hears that
// the state changed after each step, and the audio the host measures for group 1 follows it: the
// left input routed from C to E leaves group 1 on the right output alone; the first output set to
// play E and E's group button set to the first group bring it back on both; E's group button set
// to the second group takes it away again; D's and E's pair buttons set to pair 1 make D the mid
// and E the side of the inputs, so group 1, which holds D, plays a mono signal on both outputs
// again.
TEST_F(ProductEditorSessionTest, WorkingTheRoutingWindowByChannelIsHeardInTheAudio) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    std::vector<char const*> options{"--channels", "stereo"};
    options.insert(options.end(), MeasuringSession.begin(), MeasuringSession.end());
    ASSERT_TRUE(host.start(options));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".routing-button", x, y, width, height));
    ASSERT_TRUE(host.clickView(".routing-button")) << host.output;
    TopLevel routing;
    ASSERT_TRUE(waitForTopLevel(peer, 640, 360, routing)) << "the routing window did not open";
    // Picks item of the list of that many items that the button at path opens.
    auto choose = [&](char const* path, int item, int items) {
        if (!findOpenView(host, path, x, y, width, height)) return ::testing::AssertionFailure() << "no " << path;
        if (!chooseFromList(peer, routing.id, x + width / 2, y + height / 2, item, items))
            return ::testing::AssertionFailure() << path << " opened no list";
        if (!waitUntil([&] { return !findTopPopup(peer, routing.id); }))
            return ::testing::AssertionFailure() << path << "'s list did not close";
        return ::testing::AssertionSuccess();
    };
    // The channels' lists: "off" and C to J; the groups: "STEREO", "G-2" ... "G-8"; the pairs: "off",
    // "M/S 1" ... "M/S 4".
    struct Step {
        char const* what;
        std::vector<std::tuple<char const*, int, int>> choices;
        std::size_t channels; // the outputs group 1 is measured on afterwards
    } const steps[] = {
        {"L to E", {{".c.inputs.routing.object0.button", 3, 9}}, 1},
        {"OUT1 to E and E to the first group",
         {{".c.outputs.routing.object0.button", 3, 9}, {".c.channels.grouping.object2.button", 0, 8}}, 2},
        {"E to the second group", {{".c.channels.grouping.object2.button", 1, 8}}, 1},
        {"D and E to pair 1", {{".c.channels.pairs.object1.button", 1, 5}, {".c.channels.pairs.object2.button", 1, 5}}, 2},
    };
    // Routing is no parameter of the host's: the host hears that the state changed.
    auto const heardDirty = [&] {
        bool heard = false;
        waitUntil([&] {
            std::string answer;
            if (!host.command("host-calls", &answer)) return true;
            heard = heard || answer.find("Host call setDirty 1\n") != std::string::npos;
            return heard;
        });
        return heard;
    };
    ASSERT_TRUE(host.command("host-calls")) << host.output;
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        for (auto const& [path, item, items] : step.choices)
            ASSERT_TRUE(choose(path, item, items)) << host.output;
        EXPECT_TRUE(heardDirty()) << host.output;
        const std::map<int, BandRow> rows = measureUntil(host, channelsFollow(step.channels));
        EXPECT_TRUE(channelsFollow(step.channels)(rows)) << host.output;
    }
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// The naming windows of a track of each layout the host offers, opened from the routing window:
// Channel labels has a row per input of the track, Group names one per group of the instance.
TEST_F(ProductEditorSessionTest, TheNamingWindowsListTheTracksInputsAndTheGroups) {
    for (auto [layout, inputs] : {std::pair{"mono", 1}, {"stereo", 2}, {"5.1", 6}, {"7.1", 8}}) {
        SCOPED_TRACE(layout);
        XTestHost host;
        if (!host.open()) GTEST_SKIP() << "no XTEST";
        ASSERT_TRUE(host.start({"--channels", layout, "--editor", "--list-views", "--commands"}));
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(awaitFreshView(host, ".routing-button", x, y, width, height));
        TopLevel routing;
        ASSERT_TRUE(openWindowFrom(host, nullptr, "", ".routing-button", routing)) << host.output;
        for (auto [button, count] : {std::pair{".channel-labels-button", inputs}, {".group-names-button", 8}}) {
            SCOPED_TRACE(button);
            const std::string window = std::string(button) + ".popup-";
            TopLevel shown;
            ASSERT_TRUE(openWindowFrom(host, &routing, ".routing-button.popup-", button, shown)) << host.output;
            // The name fields of the window's rows, once its lists have their items.
            int rows = 0;
            waitUntil([&] {
                std::string views;
                if (!host.command("views", &views)) return false;
                std::istringstream lines(views);
                rows = 0;
                for (std::string line; std::getline(lines, line);) {
                    std::istringstream fields(line);
                    std::string word, name;
                    if (fields >> word >> name && name.find(window) != std::string::npos &&
                        name.find(".list.object") != std::string::npos && name.ends_with(".readout"))
                        ++rows;
                }
                return rows == count;
            });
            EXPECT_EQ(rows, count) << host.output;
            ASSERT_TRUE(clickViewOf(host, shown, window, ".title-bar.close-button"));
            ASSERT_TRUE(waitForTopLevelGone(host.peer, shown.id));
        }
        ASSERT_TRUE(host.command("close")) << host.output;
        EXPECT_EQ(host.finish(), 0) << host.output;
    }
}

// A user opens the settings, presses "UI colors:" and picks the light scheme from its list, then
// closes the settings: the main window is light in the next picture, where the golden one is dark,
// also where the settings had covered it (repainted when they closed).
TEST_F(ProductEditorSessionTest, ChoosingTheLightSchemeInTheSettingsRecoloursTheEditor) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    // The host keeps the chosen scheme in preferences of this test's own.
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    ASSERT_TRUE(chooseTheLightScheme(host));

    Picture shown;
    Picture const golden = goldenEditor();
    ASSERT_FALSE(golden.pixels.empty());
    // The left edge of the window and its status line lay outside the settings window, the
    // middle of the curve editor under it.
    std::array<std::array<int, 4>, 3> const areas{std::array<int, 4>{4, 40, 100, 300},
                                                  std::array<int, 4>{4, golden.height - 16, 600, 12},
                                                  std::array<int, 4>{200, 120, 240, 160}};
    for (auto [x0, y0, w, h] : areas)
        EXPECT_LT(meanLevel(golden.pixels, golden.width, x0, y0, w, h), 110.0);
    EXPECT_TRUE(waitUntil([&] {
        shown = host.picture();
        return shown.width == golden.width && shown.height == golden.height &&
               std::all_of(areas.begin(), areas.end(), [&](auto const& a) {
                   return meanLevel(shown.pixels, shown.width, a[0], a[1], a[2], a[3]) > 170.0;
               });
    })) << "the editor did not turn light (test-pictures/editor-light-scheme.png)";
    keepPicture(shown, "editor-light-scheme.png");
    EXPECT_EQ(host.finish(), 0) << host.output;
}

}  // namespace
}  // namespace zek::vst3host

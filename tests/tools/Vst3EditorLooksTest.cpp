// How the product's windows look and lie as a user meets them through the X server: the keypad
// near the screen's edge; and the command-line host's list of the open windows' views and its
// account of a bypassed plug-in.
#include "Vst3EditorTestSupport.h"

namespace zek::vst3host {
namespace {

using namespace editor_test;

// With the host's window low on a 1920 x 1080 screen (at 1271,660), band 16's keypad has no room
// below its read-out: it opens above it, so that what is typed stays in view, and on the screen.
TEST_F(ProductEditorSessionTest, AKeypadNearTheScreensBottomEdgeOpensAboveItsReadOut) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    const int screenHeight = DisplayHeight(peer, DefaultScreen(peer));
    ASSERT_TRUE(startTypingSession(host)) << host.output;
    XMoveWindow(peer, host.window, 1271, 660);
    XSync(peer, False);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(waitUntil([&] { return screenPlace(peer, host.window, x, y) && x == 1271 && y == 660; }));
    // The band's read-out where the window lies now.
    ASSERT_TRUE(host.findView(".ruler-values.label#15", x, y, width, height)) << host.output;
    const int readOutTop = host.top + y;

    // A double-click on the read-out opens its edit box with the keypad.
    const std::string box = ".ruler-values.label#15.temp-editbox";
    XTestFakeMotionEvent(peer, -1, host.left + x + width / 2, readOutTop + height / 2, CurrentTime);
    for (int click = 0; click < 2; ++click) {
        XTestFakeButtonEvent(peer, 1, True, CurrentTime);
        XTestFakeButtonEvent(peer, 1, False, CurrentTime);
    }
    XSync(peer, False);
    ASSERT_TRUE(awaitViewListed(host, box)) << host.output;
    TopLevel keypad;
    ASSERT_TRUE(awaitPopupWindow(host, box + ".readout.popup-", keypad)) << host.output;
    XWindowAttributes place{};
    ASSERT_TRUE(awaitSettledPlace(peer, keypad.id, place));
    ASSERT_GT(readOutTop + height + place.height, screenHeight) << "the keypad has room below; it tests nothing";
    int left = 0, top = 0;
    ASSERT_TRUE(screenPlace(peer, keypad.id, left, top));
    EXPECT_LE(top + place.height, readOutTop) << "the keypad (" << top << " to " << top + place.height
                                              << ") lies over the read-out from " << readOutTop;
    EXPECT_GE(top, 0);
    ASSERT_TRUE(clickKeys(host, keypad, {"cancel"})) << host.output;
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// The host's commands: `views` lists the views of the windows open beside the main window's,
// after the main window's and each after a line that names its template, and a measure of a
// plug-in the user bypassed in the editor measures it and says that it is bypassed.
TEST_F(ProductEditorSessionTest, TheHostListsOpenWindowsViewsAndSaysWhenItMeasuresABypass) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start(MeasuringSession)) << host.output;
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".settings-button", x, y, width, height)) << host.output;
    ASSERT_TRUE(host.clickView(".settings-button")) << host.output;
    TopLevel settings;
    ASSERT_TRUE(awaitPopupWindow(host, ".settings-button.popup-", settings)) << host.output;
    std::string views;
    ASSERT_TRUE(host.command("views", &views)) << host.output;
    const std::size_t window = views.find("Window ui:win-settings\nView ui.main-window.top-bar.settings-button.popup-");
    ASSERT_NE(window, std::string::npos) << views;
    EXPECT_GT(views.find(".colors-row.uicolor-selector "), window) << views;
    EXPECT_LT(views.find("View ui.main-window.top-bar "), window) << views;
    ASSERT_TRUE(clickInWindow(host, settings, ".title-bar.close-button")) << host.output;
    ASSERT_TRUE(waitForTopLevelGone(host.peer, settings.id));

    ASSERT_TRUE(awaitFreshView(host, ".bypass-button", x, y, width, height)) << host.output;
    ASSERT_TRUE(host.clickViewUntilChanged(".bypass-button")) << host.output;
    std::string answer;
    ASSERT_TRUE(waitUntil([&] {
        return host.command("measure", &answer) && answer.find("The plug-in is bypassed") != std::string::npos;
    })) << host.output;
    // Said just before the verdict (PASS here: the default program is flat).
    EXPECT_NE(answer.find("The plug-in is bypassed: its output is its input, not the designed response.\nPASS: "),
              std::string::npos)
        << answer;
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

} // namespace
} // namespace zek::vst3host

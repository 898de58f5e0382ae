// Names in the product's top bar as a user sees them: a name longer than its room shows the arrow
// of its hidden side and scrolls as far as the pointer's place on it asks.
#include <cctype>

#include "Vst3EditorTestSupport.h"

namespace zek::vst3host {
namespace {

using namespace editor_test;

// Whether the rectangle looks the same in both pictures.
bool isSameIn(Picture const& a, Picture const& b, int x, int y, int width, int height) {
    return a.width == b.width && a.height == b.height && differingPixels(a, b, x, y, width, height) == 0;
}

// Whether the picture shows the light scheme all over: every square in which the editor draws its
// window (128 pixels a side) is light, none still dark.
bool isLightAllOver(Picture const& picture) {
    constexpr int Square = 128;
    if (picture.pixels.empty()) return false;
    for (int y = 0; y < picture.height; y += Square)
        for (int x = 0; x < picture.width; x += Square)
            if (meanLevel(picture.pixels, picture.width, x, y, std::min(Square, picture.width - x),
                          std::min(Square, picture.height - y)) < 128.0)
                return false;
    return true;
}

// In the light scheme, the factory preset "Side Bass Removal" is longer than the preset button's
// room. The pointer on the name's right end shows the name's end, with the left arrow where the
// start is hidden and without the right one; back on the name's left part, it shows the start as
// it was there before, so the place decides, not the time the pointer has rested. The instance's
// name typed at its full length scrolls to its end likewise.
TEST_F(ProductEditorSessionTest, ALongPresetNameScrollsAsFarAsThePointersPlaceAsks) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start({"--program", "3", "--editor", "--list-views", "--commands"}));
    ASSERT_TRUE(chooseTheLightScheme(host));

    int lx = 0, ly = 0, lw = 0, lh = 0, rx = 0, ry = 0, rw = 0, rh = 0;
    ASSERT_TRUE(host.findView(".presets-button.label", lx, ly, lw, lh));
    ASSERT_TRUE(host.findView(".presets-button.label.auto-scroll-arrow-right", rx, ry, rw, rh));
    const int middle = host.top + ly + lh / 2;
    auto rest = [&](double at) {
        XTestFakeMotionEvent(host.peer, -1, host.left + lx + int(at * lw), middle, CurrentTime);
        XSync(host.peer, False);
    };
    // The button shows the pointer over it before the name is looked at. The main window has
    // repainted in the new scheme first (the scheme comes a few frames after the choice): a
    // repaint still due would pass for the pointer's look.
    Picture away;
    ASSERT_TRUE(waitUntil([&] { return isLightAllOver(away = host.picture()); }))
        << "the main window did not turn light";
    rest(0.1);
    ASSERT_TRUE(waitUntil([&] { return !isSameIn(host.picture(), away, lx, ly, lw, lh); }))
        << "the button did not show the pointer over it";
    // All of the frame that began to show it.
    Picture const start = host.drawnPicture();
    keepPicture(start, "preset-name-start.png");
    rest(0.95);
    // Scrolled: the right arrow went and the name's start left its place.
    EXPECT_TRUE(waitUntil([&] {
        Picture const now = host.picture();
        return !isSameIn(now, start, rx, ry, rw, rh) && !isSameIn(now, start, lx, ly, lw / 4, lh);
    })) << "the name did not scroll with the pointer on its right end";
    Picture const end = host.drawnPicture();
    keepPicture(end, "preset-name-end.png");
    // The right arrow went with the hidden end; the left part changed with the start gone.
    EXPECT_GT(differingPixels(start, end, rx, ry, rw, rh), 0) << "the right arrow did not go";
    EXPECT_GT(differingPixels(start, end, lx, ly, lw / 4, lh), 0) << "the start did not scroll away";
    rest(0.1);
    Picture back;
    EXPECT_TRUE(waitUntil([&] { return isSameIn(back = host.picture(), start, lx, ly, lw, lh); }))
        << "the name did not come back to its start with the pointer on its left part "
           "(test-pictures/preset-name-back.png)";
    keepPicture(back, "preset-name-back.png");

    // The instance's name at the 18 characters its box takes shows its arrow where it is cut;
    // the pointer on its right end shows its end.
    int nx = 0, ny = 0, nw = 0, nh = 0;
    ASSERT_TRUE(host.findView(".instance-name.label", nx, ny, nw, nh));
    host.clickAt(host.left + nx + nw / 2, host.top + ny + nh / 2);
    ASSERT_TRUE(awaitViewListed(host, ".instance-name.temp-editbox.readout"))
        << "no edit box opened";
    for (char const c : std::string("My {Lead} Vox WWWW")) {
        const bool shift = std::isupper(static_cast<unsigned char>(c)) || c == '{' || c == '}';
        const KeySym sym = c == ' ' ? XK_space : c == '{' ? XK_braceleft : c == '}' ? XK_braceright : KeySym(c);
        pressKeys(host.peer, {Key(sym, false, shift)});
    }
    pressKeys(host.peer, {Key(XK_Return)});
    ASSERT_TRUE(awaitViewListed(host, ".instance-name.temp-editbox", false))
        << "the edit box did not close";
    // The pointer leaves, and the name glides back to its start; cut at its right end wherever the
    // glide is, it shows the right arrow. On the name's right end, the arrow goes with the end in
    // view.
    int ax = 0, ay = 0, aw = 0, ah = 0;
    ASSERT_TRUE(host.findView(".instance-name.label.auto-scroll-arrow-right", ax, ay, aw, ah));
    XTestFakeMotionEvent(host.peer, -1, host.left + nx + nw / 2, host.top + ny + nh * 12, CurrentTime);
    XSync(host.peer, False);
    Picture const named = host.drawnPicture();
    XTestFakeMotionEvent(host.peer, -1, host.left + nx + nw - 2, host.top + ny + nh / 2, CurrentTime);
    XSync(host.peer, False);
    EXPECT_TRUE(waitUntil([&] { return !isSameIn(host.picture(), named, ax, ay, aw, ah); }))
        << "the instance's name did not scroll with the pointer on its right end";
    keepPicture(named, "instance-name-rest.png");
    keepPicture(host.drawnPicture(), "instance-name-end.png");
    EXPECT_TRUE(host.command("close"));
    EXPECT_EQ(host.finish(), 0) << host.output;
}

} // namespace
} // namespace zek::vst3host

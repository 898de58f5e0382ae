// Names in the product's top bar and routing window as a user sees them: a name longer than its
// room scrolls as far as the pointer's place on it asks, its arrows following that place (at rest
// the right one, on its right end the left one), and eight groups' buttons read apart.
#include <algorithm>
#include <array>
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

    // The instance's name at the 18 characters its box takes shows the right arrow at rest;
    // the pointer on its right end shows its end.
    int nx = 0, ny = 0, nw = 0, nh = 0, ax = 0, ay = 0, aw = 0, ah = 0;
    ASSERT_TRUE(host.findView(".instance-name.label", nx, ny, nw, nh));
    ASSERT_TRUE(host.findView(".instance-name.label.auto-scroll-arrow-right", ax, ay, aw, ah));
    Picture const unnamed = host.drawnPicture();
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
    // The pointer leaves, and the name glides back to its start from the middle, where the click
    // was: below 7/10 of the way it shows the right arrow. On the name's right end the arrow goes,
    // with the end in view. The label shows the name on its timer's turn, which may come after the
    // input was handled, and the arrow fades in: it is there once it differs from the unnamed
    // label's and holds still.
    XTestFakeMotionEvent(host.peer, -1, host.left + nx + nw / 2, host.top + ny + nh * 12, CurrentTime);
    XSync(host.peer, False);
    Picture named, last;
    ASSERT_TRUE(waitUntil([&] {
        named = host.drawnPicture();
        bool const isThere = named.width > 0 && !isSameIn(named, unnamed, ax, ay, aw, ah) &&
                             isSameIn(named, last, ax, ay, aw, ah);
        last = named;
        return isThere;
    })) << "the name at rest shows no right arrow";
    XTestFakeMotionEvent(host.peer, -1, host.left + nx + nw - 2, host.top + ny + nh / 2, CurrentTime);
    XSync(host.peer, False);
    EXPECT_TRUE(waitUntil([&] { return !isSameIn(host.picture(), named, ax, ay, aw, ah); }))
        << "the instance's name did not scroll with the pointer on its right end";
    keepPicture(named, "instance-name-rest.png");
    keepPicture(host.drawnPicture(), "instance-name-end.png");
    EXPECT_TRUE(host.command("close"));
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// Whether two areas of a picture, of one size, look the same.
bool areAlike(Picture const& picture, std::array<int, 4> const& a, std::array<int, 4> const& b) {
    if (a[2] != b[2] || a[3] != b[3]) return false;
    for (int y = 0; y < a[3]; ++y)
        for (int x = 0; x < a[2]; ++x) {
            std::uint8_t const *p = picture.at(a[0] + x, a[1] + y), *q = picture.at(b[0] + x, b[1] + y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) return false;
        }
    return true;
}

// Whether an area of a picture holds a pixel of the accent (#4FB3FF in the dark scheme), blue far
// above red, as no text or panel is.
bool hasAccent(Picture const& picture, std::array<int, 4> const& a) {
    for (int y = a[1]; y < a[1] + a[3]; ++y)
        for (int x = a[0]; x < a[0] + a[2]; ++x)
            if (picture.at(x, y)[2] > picture.at(x, y)[0] + 60) return true;
    return false;
}

// On a track of eight channels a user sends the inputs R, C, Lfe and Ls to channel C, with L, and
// puts channels D to J into the groups "G-2" to "G-8", one each, in the routing window. Channel C's
// title, "C (L+R+C+Lfe+Ls)", is longer than its row: the pointer on its right end shows its end. The
// routing window closed, the top bar's rows hold eight buttons, and no two that are not chosen look
// alike.
TEST_F(ProductEditorSessionTest, EightGroupsReadApartAndALongChannelTitleScrolls) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    ASSERT_TRUE(host.start({"--channels", "8", "--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".routing-button", x, y, width, height));
    ASSERT_TRUE(host.clickView(".routing-button")) << host.output;
    TopLevel routing;
    ASSERT_TRUE(waitForTopLevel(peer, 640, 360, routing)) << "the routing window did not open";
    auto choose = [&](std::string const& path, int item, int items) {
        if (!findOpenView(host, path.c_str(), x, y, width, height))
            return ::testing::AssertionFailure() << "no " << path;
        if (!chooseFromList(peer, routing.id, x + width / 2, y + height / 2, item, items))
            return ::testing::AssertionFailure() << path << " opened no list";
        if (!waitUntil([&] { return !findTopPopup(peer, routing.id); }))
            return ::testing::AssertionFailure() << path << "'s list did not close";
        return ::testing::AssertionSuccess();
    };
    for (int input = 1; input < 5; ++input)
        ASSERT_TRUE(choose(".c.inputs.routing.object" + std::to_string(input) + ".button", 1, 9))
            << host.output;
    for (int channel = 1; channel < 8; ++channel)
        ASSERT_TRUE(choose(".c.channels.grouping.object" + std::to_string(channel) + ".button", channel, 8))
            << host.output;
    std::array<int, 4> title{}, leftArrow{}, rightArrow{};
    ASSERT_TRUE(
        findOpenView(host, ".c.channels.titles.object0.label", title[0], title[1], title[2], title[3]));
    for (auto [suffix, area] : {std::pair{"left", &leftArrow}, std::pair{"right", &rightArrow}})
        ASSERT_TRUE(host.findView(
            (std::string(".c.channels.titles.object0.label.auto-scroll-arrow-") + suffix).c_str(), (*area)[0],
            (*area)[1], (*area)[2], (*area)[3]));
    int left = 0, top = 0;
    ASSERT_TRUE(screenPlace(peer, routing.id, left, top));
    auto rest = [&](int along) {
        XTestFakeMotionEvent(peer, -1, left + title[0] + along, top + title[1] + title[3] / 2, CurrentTime);
        XSync(peer, False);
    };
    // The arrows are drawn in the accent, the text is not: an arrow shows where the title is cut.
    auto arrowsShown = [&](bool onTheLeft, bool onTheRight) {
        Picture const now = pictureOf(peer, routing.id);
        return hasAccent(now, leftArrow) == onTheLeft && hasAccent(now, rightArrow) == onTheRight;
    };
    rest(2);
    EXPECT_TRUE(waitUntil([&] { return arrowsShown(false, true); }))
        << "the cut title shows no arrow at its end";
    keepPicture(pictureOf(peer, routing.id), "routing-title-start.png");
    rest(title[2] - 2);
    EXPECT_TRUE(waitUntil([&] { return arrowsShown(true, false); }))
        << "the title did not scroll to its end with the pointer on its right end";
    keepPicture(pictureOf(peer, routing.id), "routing-title-end.png");
    // The routing window closed, the main window shows the rows under the top bar's buttons.
    ASSERT_TRUE(clickInWindow(host, routing, ".title-bar.close-button")) << host.output;
    ASSERT_TRUE(waitForTopLevelGone(peer, routing.id));
    // The upper row's buttons, laid out in their row, left to right; but for the edited group's
    // (the first), no two alike.
    std::string views, alike;
    auto readApart = [&] {
        if (!host.command("views", &views)) return false;
        std::array<int, 4> row{};
        std::vector<std::array<int, 4>> buttons;
        std::istringstream lines(views);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string word, name;
            std::array<int, 4> a{};
            if (!(fields >> word >> name >> a[0] >> a[1] >> a[2] >> a[3])) continue;
            if (name.ends_with(".top-bar.groups.edit-group")) row = a;
            if (name.find(".edit-group.button") != std::string::npos &&
                name.find(".label") == std::string::npos)
                buttons.push_back(a);
        }
        if (buttons.size() != 8 || !std::ranges::all_of(buttons, [&](auto const& b) {
                return b[0] >= row[0] && b[0] + b[2] <= row[0] + row[2];
            })) {
            alike = "the row holds " + std::to_string(buttons.size()) + " buttons, not all laid out";
            return false;
        }
        std::ranges::sort(buttons);
        Picture const shown = host.picture();
        for (size_t i = 1; i < buttons.size(); ++i)
            for (size_t j = i + 1; j < buttons.size(); ++j)
                if (areAlike(shown, buttons[i], buttons[j])) {
                    alike =
                        "buttons " + std::to_string(i + 1) + " and " + std::to_string(j + 1) + " look alike";
                    return false;
                }
        return true;
    };
    EXPECT_TRUE(waitUntil(readApart)) << alike << "\n" << views;
    keepPicture(host.drawnPicture(), "eight-groups.png");

    ASSERT_TRUE(host.command("close"));
    EXPECT_EQ(host.finish(), 0) << host.output;
}

} // namespace
} // namespace zek::vst3host

// Names in the product's top bar as a user sees them: eight groups' buttons read apart.
#include <algorithm>
#include <array>

#include "Vst3EditorTestSupport.h"

namespace zek::vst3host {
namespace {

using namespace editor_test;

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

// On a track of eight channels a user sends the inputs R, C, Lfe and Ls to channel C, with L, and
// puts channels D to J into the groups "G-2" to "G-8", one each, in the routing window. The
// routing window closed, the top bar's rows hold eight buttons, and no two that are not chosen look
// alike.
TEST_F(ProductEditorSessionTest, EightGroupsReadApart) {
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

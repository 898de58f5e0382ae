// The style switches: the derived attributes and one redraw per open window.
#include "CStyle.h"

#include <gtest/gtest.h>

#include "UI/WindowLifecycleTestSupport.h"
#include "ViewNames.h"

namespace zek::test::style_test {
namespace {

class StyleTest : public WindowLifecycleTest {
protected:
    void SetUp() override {
        WindowLifecycleTest::SetUp();
        style = root->findObject("ui.style");
        ASSERT_NE(style, nullptr);
    }
    void setInputs(bool flat, bool shadows, bool spotlight, bool textures) {
        // The four attributes are set one by one, so the style passes through mixed states;
        // derived values are worth reading only after the last one. A failed assertion leaves only
        // this helper.
        for (auto [name, on] : {std::pair{names::AttrUIFlatPanels, flat}, std::pair{names::AttrUIShadows, shadows},
                                std::pair{names::AttrUISpotlight, spotlight}, std::pair{names::AttrUITextures, textures}})
            ASSERT_EQ(errorLines(style->setAttribute(name, CString(on ? "true" : "false"), true)), "");
    }
    CObject* style = nullptr;
};

TEST_F(StyleTest, DerivedAttributesFollowTheFourSwitches) {
    struct Case {
        bool flat, shadows, spotlight, textures;
        int lightHidden, shadowHidden;
        char const* spread;
        double gradient, scroller, texture;
        char const* panel;
        char const* panelGradient;
    };
    // In these rows flat panels give spread "1" and gradient 0; without them the gradient is 0.66
    // with spotlight and 1 without. Texture opacity depends on two switches: 0.75 for flat with
    // textures, 0 for flat alone, 1 for textures alone, 0.33 for neither. The panel is realistic
    // when both are off, while its gradient follows textures alone, so the third row mixes the two
    // kinds.
    const Case cases[] = {
        {true, true, true, true, 0, 0, "1", 0.0, 0.33, 0.75, "Panel", "PanelGradient"},
        {false, false, false, false, 1, 1, "0", 1.0, 0.0, 0.33, "RealisticPanel", "RealisticPanelGradient"},
        {true, false, false, false, 1, 1, "1", 0.0, 0.0, 0.0, "Panel", "RealisticPanelGradient"},
        {false, true, true, false, 0, 0, "0", 0.66, 0.33, 0.33, "RealisticPanel", "RealisticPanelGradient"},
        {false, false, true, true, 0, 1, "0", 0.66, 0.0, 1.0, "Panel", "PanelGradient"},
    };
    for (Case const& c : cases) {
        setInputs(c.flat, c.shadows, c.spotlight, c.textures);
        // The loop variable refers into the array, so the pointer difference is the row index.
        const std::string row = std::to_string(&c - cases);
        EXPECT_EQ(style->getIntAttribute(names::AttrIsGlobalLightHidden), c.lightHidden) << row;
        EXPECT_EQ(style->getIntAttribute(names::AttrIsShadowHidden), c.shadowHidden) << row;
        EXPECT_EQ(str(style->getStringAttribute(names::AttrTitleFrameSpread)), c.spread) << row;
        EXPECT_DOUBLE_EQ(style->getDoubleAttribute(names::AttrOverlayGradientOpacity), c.gradient) << row;
        EXPECT_DOUBLE_EQ(style->getDoubleAttribute(names::AttrScrollerShadowOpacity), c.scroller) << row;
        EXPECT_DOUBLE_EQ(style->getDoubleAttribute(names::AttrOverlayTextureOpacity), c.texture) << row;
        EXPECT_EQ(str(style->getStringAttribute(names::AttrPanelColor)), c.panel) << row;
        EXPECT_EQ(str(style->getStringAttribute(names::AttrPanelGradientColor)), c.panelGradient) << row;
    }
}

TEST_F(StyleTest, AChangeRedrawsEachOpenWindowOnce) {
    CWindowRenderer* box = toggle("ui.main-window.top", {{"popup-tag", "test:message"}});
    ASSERT_NE(box, nullptr);
    // Drawing caused by opening the box has to be over before the first count, or it would end up
    // in the difference.
    settle();
    headless->display();
    // Counts come in the order of getWindows, so two samples compare by index as long as no window
    // opens or closes in between.
    auto blits = [this]() {
        std::vector<int> counts;
        for (platform::HeadlessWindow* w : headless->getWindows())
            counts.push_back(w->getBlitCount());
        return counts;
    };
    const std::vector<int> before = blits();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(errorLines(style->setAttribute(names::AttrUIShadows, CString("false"), true)), "");
    // Displaying after each of several steps lets a late second redraw show up; it would double
    // the differences to 24 and 4.
    for (int i = 0; i < 4; ++i) {
        step(25);
        headless->display();
    }
    // Every square of each window once: 400 x 300 is 4 x 3 squares, 200 x 100 two.
    const std::vector<int> after = blits();
    EXPECT_EQ(after[0] - before[0], 12);
    EXPECT_EQ(after[1] - before[1], 2);
}

} // namespace
} // namespace zek::test::style_test

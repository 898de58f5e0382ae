// The axis ruler beside a 200 x 200 pixel view: where its ticks and label views
// go, how label views are reused, and what it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMinMax.h"
#include "CRuler.h"
#include "CValueList.h"
#include "RulerNames.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace zek::test::ruler_test {
namespace {

constexpr Rgb BlackRgb = {0, 0, 0};

class RulerTest : public ViewTreeTest {
protected:
    char const* fixture() const override { return "RulerTest.xml"; }

    void SetUp() override {
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            ensureViewRegistry();
            static CObjectHandlers ruler, minMax, list;
            CRuler::registerHandlers(ruler);
            CMinMax::registerHandlers(minMax);
            CValueList::registerHandlers(list);
            ASSERT_EQ(0, CObject::registerCreator(names::TagRuler, &CRuler::create, &ruler));
            ASSERT_EQ(0, CObject::registerCreator("ui:min-max", &CMinMax::create, &minMax));
            ASSERT_EQ(0, CObject::registerCreator("ui:value-list-manual", &CValueList::create, &list));
        }
        ViewTreeTest::SetUp();
        layout();
        gain = view<CRuler>("gain");
        ASSERT_NE(gain, nullptr);
    }

    // The ruler's update moves its label views, which the next pass lays out.
    void layout() {
        for (int pass = 0; pass < 2; ++pass)
            ASSERT_EQ("", errorLines(view("")->updateDelayedOperations()));
    }

    void setBands(int count) {
        CStringList titles;
        for (int i = 0; i < count; ++i)
            titles.add(CString::itos(i + 1));
        auto* bands = dynamic_cast<CValueList*>(root->findObject("ui.bands"));
        ASSERT_NE(bands, nullptr);
        ASSERT_EQ("", errorLines(bands->setValues(titles)));
        layout();
    }

    // The label view showing the text, or null.
    static CView* labelWithTitle(CRuler* ruler, char const* text) {
        for (int i = 0; i < ruler->getLabelViewCount(); ++i) {
            CView* label = ruler->getLabelView(i);
            if (label->getStringAttribute(CString(names::AttrTitle)) == text && label->getOpacity() > 0.5) return label;
        }
        return nullptr;
    }
    static int visibleLabels(CRuler* ruler) {
        int n = 0;
        for (int i = 0; i < ruler->getLabelViewCount(); ++i)
            n += ruler->getLabelView(i)->getOpacity() > 0.5 ? 1 : 0;
        return n;
    }
    static std::vector<int> tickRows(CRuler* ruler, int level) {
        std::vector<int> rows;
        auto* ticks = ruler->getTickPoints().findNode(level);
        if (ticks)
            for (CPointInt const& p : ticks->value)
                rows.push_back(p.y);
        return rows;
    }

    CRuler* gain = nullptr;
};

TEST_F(RulerTest, GainScaleTicksAndLabelsSitAtTheirValuesOffsets) {
    // -12 .. 12 dB over rows 0 .. 199: the main values at the ends and in the middle
    // (row 99.5 rounds to 100), 6 dB steps as major ticks, 3 dB labels between.
    EXPECT_EQ((std::vector<int>{0, 199, 100}), tickRows(gain, 3));
    EXPECT_EQ((std::vector<int>{50, 149}), tickRows(gain, 2));
    EXPECT_EQ((std::vector<int>{25, 75, 124, 174}), tickRows(gain, 1));
    for (CPointInt const& p : gain->getTickPoints().findNode(3)->value)
        EXPECT_EQ(30, p.x); // the plot's left edge

    // Label boxes: the ruler's width, 13 pixels high, their middle on the tick.
    // Labels every 3 dB fit (25 pixels apart, more than a label).
    EXPECT_EQ(9, visibleLabels(gain));
    struct Case {
        char const* title;
        int top;
    };
    for (Case c : {Case{"12.0", -6}, Case{"-12.0", 193}, Case{"0.0", 94}, Case{"6.0", 44}, Case{"-6.0", 143},
                   Case{"9.0", 19}, Case{"-9.0", 168}}) {
        CView* label = labelWithTitle(gain, c.title);
        ASSERT_NE(label, nullptr) << c.title;
        CRectangle const& box = label->getViewArea()->getTotalArea();
        EXPECT_EQ(c.top, (int)box.y) << c.title;
        EXPECT_EQ(0, (int)box.x) << c.title;
        EXPECT_EQ(30, (int)box.width) << c.title;
        EXPECT_EQ(13, (int)box.height) << c.title;
        EXPECT_EQ(CString("gains"), label->getStringAttribute(CString(names::AttrTabGroup)));
    }
}

TEST_F(RulerTest, TicksArePaintedOutsideThePlotInTheRulersColour) {
    CSector* sector = firstSector(view(""), 260, 230, Rgbx{0, 0, 0, 0});
    ASSERT_TRUE(gain->prepareDraw());
    ASSERT_NE(gain->getHairlineColor(), nullptr);
    gain->draw(*sector);
    const Rgb tick = colorAt(sector->bitmap, 26, 0);
    EXPECT_NE(BlackRgb, tick);
    // Level 3 is 8 pixels long from 4 pixels left of the plot; level 2 is 6 long.
    struct Case {
        int x, y;
        bool isPainted;
    };
    for (Case c : {Case{26, 0, true}, Case{19, 0, true}, Case{18, 0, false}, Case{27, 0, false}, Case{21, 50, true},
                   Case{20, 50, false}, Case{26, 1, false}})
        EXPECT_EQ(c.isPainted, colorAt(sector->bitmap, c.x, c.y) == tick) << c.x << "," << c.y;

    // The tick-only ruler at the right draws and shows no labels.
    auto* ticks = view<CRuler>("ticks");
    EXPECT_EQ(0, visibleLabels(ticks));
    EXPECT_FALSE(tickRows(ticks, 2).empty());
}

TEST_F(RulerTest, FewerLabelsHideSurplusViewsAndMoreReuseThem) {
    auto* values = view<CRuler>("values");
    setBands(16);
    ASSERT_EQ(16, values->getLabelViewCount());
    EXPECT_EQ(16, visibleLabels(values));
    CView* first = values->getLabelView(0);
    setBands(8);
    EXPECT_EQ(16, values->getLabelViewCount());
    EXPECT_EQ(8, visibleLabels(values));
    setBands(16);
    EXPECT_EQ(16, values->getLabelViewCount());
    EXPECT_EQ(16, visibleLabels(values));
    EXPECT_EQ(first, values->getLabelView(0));
    // Linear labels spread from the plot's right end (the first title) to its left.
    EXPECT_EQ(CString("1"), values->getLabelView(0)->getStringAttribute(CString(names::AttrTitle)));
    EXPECT_EQ(CString::itos(14), values->getLabelView(13)->getStringAttribute(CString(names::AttrTitle)));
}

TEST_F(RulerTest, HairlineLengthsNeedFourNumbers) {
    std::vector<int> lengths;
    for (int length : gain->getHairlineLengths())
        lengths.push_back(length);
    EXPECT_EQ((std::vector<int>{4, 5, 6, 8}), lengths);
    for (char const* text : {"4 5 6", "4 5 6 8 9", ""}) {
        CAttributeMap attrs;
        attrs[CString(names::AttrHairlineLengths)].assignOptimal(CString(text));
        CRuler* ruler = nullptr;
        const long err = view("")->createChild(ruler, CString(names::TagRuler), CString("extra"), false, &attrs, nullptr);
        EXPECT_NE(std::string::npos, errorLines(err).find("Invalid 'hairline-lengths' value.")) << text;
    }
}

TEST_F(RulerTest, WithoutAColourNoTickIsDrawn) {
    CSector* sector = firstSector(view(""), 260, 230, Rgbx{0, 0, 0, 0});
    // The window's colour table loses its palettes.
    CViewColors* colors = view("")->getViewColors();
    CDynamicPalette* palette = colors->getDynamicPalette();
    colors->setPalette(nullptr);
    colors->setDynamicPalette(nullptr);
    ASSERT_TRUE(gain->prepareDraw());
    EXPECT_EQ(nullptr, gain->getHairlineColor());
    gain->draw(*sector);
    colors->setDynamicPalette(palette);
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 128; ++y)
            ASSERT_EQ(BlackRgb, colorAt(sector->bitmap, x, y)) << x << "," << y;
}

} // namespace
} // namespace zek::test::ruler_test

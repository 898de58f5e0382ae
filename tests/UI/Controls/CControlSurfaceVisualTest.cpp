#include "CControlSurfaceVisual.h"

#include <gtest/gtest.h>

#include <set>

#include "ControlSurfaceTestSupport.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace zek::test::control_surface_visual_test {
namespace {

using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;
using CDrawQueueItem = CControlSurfaceVisual::CDrawQueueItem;

constexpr int Sliders = 0;
constexpr int Underlays = 1;

class ControlSurfaceVisualTest : public SliderSurfaceTest {
protected:
    // Queue items that draw the image, in queue order.
    std::vector<CDrawQueueItem const*> imagesOf(int image) const {
        std::vector<CDrawQueueItem const*> out;
        for (CDrawQueueItem const& item : bars->drawQueue)
            if (item.kind == CDrawQueueItem::Image && item.image == image) out.push_back(&item);
        return out;
    }
};

TEST_F(ControlSurfaceVisualTest, ActualAreaLeavesRoomForTheKnobs) {
    ASSERT_DOUBLE_EQ(bars->getDrawSizeX(), 300.0);
    ASSERT_DOUBLE_EQ(bars->getDrawSizeY(), 200.0);
    CRectangle const& a = bars->getActualArea();
    EXPECT_EQ((std::array<double, 4>{10, 5, 280, 190}), (std::array<double, 4>{a.x, a.y, a.width, a.height}));

    // One band: only the knob height keeps a margin, the width stays whole.
    setBands(1);
    EXPECT_EQ((std::array<double, 4>{0, 5, 300, 190}),
              (std::array<double, 4>{a.x, a.y, a.width, a.height}));
}

TEST_F(ControlSurfaceVisualTest, SixteenSlidersAreLaidOutAcrossTheArea) {
    // Later layers come first: the underlays, then the sliders.
    ASSERT_EQ(bars->drawPoints.getCount(), 32);
    EXPECT_EQ(bars->drawPoints[0].index, CCSPointIndex(Underlays, 0));
    EXPECT_EQ(bars->drawPoints[16].index, CCSPointIndex(Sliders, 0));
    EXPECT_EQ(bars->drawPoints[16].colorName, CString("CSBand"));
    EXPECT_EQ(bars->drawPoints[0].colorName, CString("CSUnderlay"));
    ASSERT_EQ(bars->sliderCount, 16);
    const double ox = bars->getDrawOriginX(), oy = bars->getDrawOriginY();
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        auto const& s = bars->sliders[k];
        auto const& e = bars->drawPoints[16 + k];
        EXPECT_EQ(s.index, CCSPointIndex(Sliders, k));
        EXPECT_EQ(e.image, 100);
        // x spreads over (w - 1) from x0; y is the gain on -12..12 dB.
        EXPECT_NEAR(e.x, 279.0 * k / 15 + 10, 1e-9);
        EXPECT_NEAR(e.y, (1 - norm(gain(0, k))) * 190 + 5, 1e-9);
        EXPECT_EQ(s.pointPixel, CPointInt(e.pixelX, e.pixelY));
        // Pick rectangle: the knob, narrowed to 0.65 across the bar.
        EXPECT_NEAR(e.rect.width, 13.0, 1e-9);
        EXPECT_NEAR(e.rect.height, 10.0, 1e-9);
        // The slider's rectangle is the bar's width over the area's height.
        EXPECT_NEAR(s.rect.width, 4.0, 1e-9);
        EXPECT_NEAR(s.rect.y, 5.0, 1e-9);
        EXPECT_NEAR(s.rect.height, 190.0, 1e-9);
        EXPECT_EQ(s.barStart, CPointInt(e.pixelX, (int)std::lround(oy + 5)));
        EXPECT_EQ(s.barEnd, CPointInt(e.pixelX, (int)std::lround(oy + 195)));
        // The bar body is clipped between the bar's start and end parts.
        CRectangleShort const& clip = bars->getClipRegion(s.clipRegion)->requestedRect;
        EXPECT_EQ(clip.y, oy + 5 + 3);
        EXPECT_EQ(clip.height, 190 - 6);
    }
    EXPECT_GT(bars->drawPoints[16].pixelX, ox);
}

// A slider surface keeps one hairline overlay per slider, whether or not it sets
// "is-show-hairlines" ("bars" does not).
TEST_F(ControlSurfaceVisualTest, EverySliderGetsAHairlineOverlay) {
    ASSERT_FALSE(bars->getBoolAttribute(CString("is-show-hairlines")));
    EXPECT_EQ(bars->hairlines.getCount(), 16);
    setBands(4);
    EXPECT_EQ(bars->hairlines.getCount(), 4);
}

TEST_F(ControlSurfaceVisualTest, QueueHoldsBarsKnobsAndShadows) {
    bars->isShadowHidden = false;
    bars->getSelection()->selectPoint(CCSPointIndex(Sliders, 2), false);
    const CString base = bars->getViewColors()->getBaseColorName();
    ASSERT_TRUE(bars->prepareDraw());
    // Three bar parts per slider, first in the queue.
    for (int part : {102, 103, 104})
        EXPECT_EQ(imagesOf(part).size(), 16u) << part;
    for (int k = 0; k < 16 * 3; ++k)
        EXPECT_GE(bars->drawQueue[k].image, 102) << k;
    // A selected knob is image 101 without a shadow; the others are 100 over their shadow.
    EXPECT_EQ(imagesOf(101).size(), 1u);
    EXPECT_EQ(imagesOf(100).size(), 31u);
    EXPECT_EQ(imagesOf(105).size(), 31u);
    auto const& selected = bars->drawPoints[16 + 2];
    EXPECT_EQ(imagesOf(101)[0]->position, CPointInt(selected.pixelX, selected.pixelY));
    for (int k = 0; k + 1 < bars->drawQueue.getCount(); ++k)
        if (bars->drawQueue[k].image == 105) {
            EXPECT_EQ(bars->drawQueue[k + 1].image, 100) << k;
        }
    // Every image is resolved, relative to the image-set range, at full opacity.
    for (CDrawQueueItem const& item : bars->drawQueue) {
        EXPECT_EQ(item.layerColors.getCount(), 1);
        EXPECT_TRUE(item.useImageSetRange);
        EXPECT_EQ(item.opacity, 1.0);
    }
    // The base colour is what it was.
    EXPECT_EQ(bars->getViewColors()->getBaseColorName(), base);

    // Shadows hidden: knobs only.
    bars->isShadowHidden = true;
    ASSERT_TRUE(bars->prepareDraw());
    EXPECT_TRUE(imagesOf(105).empty());
    EXPECT_EQ(bars->drawQueue.getCount(), 16 * 3 + 32);
}

TEST_F(ControlSurfaceVisualTest, SixtyFourBandsAreLaidOutAndDrawn) {
    setBands(64);
    ASSERT_EQ(bars->sliderCount, 64);
    std::set<int> regions;
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(bars->sliders[k].index, CCSPointIndex(Sliders, k));
        EXPECT_GT(bars->sliders[k].rect.width, 0.0);
        regions.insert(bars->sliders[k].clipRegion);
    }
    EXPECT_EQ(regions.size(), 64u);
    EXPECT_EQ(regions.count(0), 0u);
    ASSERT_TRUE(bars->prepareDraw());
    EXPECT_EQ(imagesOf(103).size(), 64u);
    EXPECT_EQ(imagesOf(100).size(), 128u);
    // The pointer finds the last slider.
    auto const& last = bars->sliders[63];
    ASSERT_EQ("", errorLines(bars->hoverAt(last.rect.x + 1, last.rect.y + 1)));
    EXPECT_EQ(bars->hoveredSlider, CCSPointIndex(Sliders, 63));

    // Back to 16: the table keeps its entries and their clip regions.
    const int region = bars->sliders[40].clipRegion;
    setBands(16);
    EXPECT_EQ(bars->sliderCount, 16);
    EXPECT_EQ(bars->sliders[40].clipRegion, region);
}

TEST_F(ControlSurfaceVisualTest, HostAutomationMovesTheSlider) {
    const int before = bars->drawPoints[16 + 3].pixelY;
    hostSets(0, 3, 6.0);
    // The next frame rebuilds the draw list before it queues.
    ASSERT_TRUE(bars->prepareDraw());
    const int after = bars->drawPoints[16 + 3].pixelY;
    EXPECT_LT(after, before);
    EXPECT_EQ(after, (int)std::lround(bars->getDrawOriginY() + std::round(((1 - norm(6.0)) * 190 + 5) * 10) * 0.1));
    EXPECT_EQ(imagesOf(100)[16 + 3]->position.y, after);
}

TEST_F(ControlSurfaceVisualTest, ColorizedBandsFollowThePosition) {
    // A theme colour of hue 1/2 (cyan) turns each band's spectrum hue by half a turn.
    CColor theme;
    theme.assignLinear(0, 255, 255);
    theme.setOpacity(0.5);
    bars->setAttribute(CString(names::AttrColorizedBandsEnable), 1, true);
    bars->setColorModifier(&theme);
    ASSERT_TRUE(bars->prepareDraw());
    auto knobs = imagesOf(100);
    ASSERT_EQ(knobs.size(), 32u);
    const double ox = bars->getDrawOriginX(), width = bars->getDrawSizeX();
    for (int i : {0, 16, 20, 31}) {
        SCOPED_TRACE(i);
        CColor::CColorRGB spectrum, got;
        CColor::getSpectrumColor((bars->drawPoints[i].pixelX - ox) / width, spectrum);
        // The spectrum colour is brought to full luminance first.
        CColorizedBandColor::optimizeColor(spectrum);
        CColor::CColorHSV in, out;
        spectrum.convertToHSV(in);
        knobs[i]->layerColors[0]->getRGB(got, 255);
        got.convertToHSV(out);
        EXPECT_NEAR(std::fmod(in.hue + 0.5, 1.0), out.hue, 2.0 / 255);
        EXPECT_NEAR(1.0, out.saturation, 1e-9);
        EXPECT_EQ(0.5, knobs[i]->layerColors[0]->getOpacity());
    }
    // A second frame reuses the colours; a theme change rebuilds them.
    CColor const* first = knobs[16]->layerColors[0];
    const int counter = first->getChangeCounter();
    ASSERT_TRUE(bars->prepareDraw());
    EXPECT_EQ(first->getChangeCounter(), counter);
    theme.assignLinear(255, 0, 0);
    ASSERT_TRUE(bars->prepareDraw());
    EXPECT_EQ(first->getChangeCounter(), counter + 1);
}

TEST_F(ControlSurfaceVisualTest, EmptySurfaceOutsideSliderModeKeepsItsQueue) {
    ASSERT_TRUE(bars->prepareDraw());
    const int queued = bars->drawQueue.getCount();
    bars->setAttribute(CString(names::AttrIsSliderMode), 0, true);
    ASSERT_TRUE(bars->prepareDraw()); // the mode's layout, still with its points
    const int queuedOutsideSliderMode = bars->drawQueue.getCount();
    EXPECT_NE(queuedOutsideSliderMode, queued);
    bars->drawPoints.clear();
    bars->segments.clear();
    EXPECT_FALSE(bars->prepareDraw());
    EXPECT_EQ(bars->drawQueue.getCount(), queuedOutsideSliderMode);
}

// Outside slider mode an area selection paints its rectangle and then its four edges:
// image 50 tiled across from the top-left and from the bottom-right corner, then image
// 60 tiled down from both.
TEST_F(ControlSurfaceVisualTest, AreaSelectionPaintsItsFourEdges) {
    ASSERT_EQ("", errorLines(bars->setAttribute(CString(names::AttrIsSliderMode), 0, true)));
    bars->isSelectingArea = true;
    ASSERT_EQ("", errorLines(bars->handleSelectArea(40.0, 30.0)));
    ASSERT_TRUE(bars->prepareDraw());
    int i = bars->drawQueue.getCount() - 5;
    ASSERT_GE(i, 0);
    EXPECT_EQ(bars->drawQueue[i].kind, CDrawQueueItem::FilledRect);
    const int region = bars->drawQueue[i].clipRegion;
    struct Edge {
        int image;
        bool tileX, tileY;
    } const edges[] = {{50, true, false}, {50, true, false}, {60, false, true}, {60, false, true}};
    for (Edge const& edge : edges) {
        CDrawQueueItem const& item = bars->drawQueue[++i];
        SCOPED_TRACE(i);
        EXPECT_EQ(item.kind, CDrawQueueItem::Image);
        EXPECT_EQ(item.image, edge.image);
        EXPECT_EQ(item.tileX, edge.tileX);
        EXPECT_EQ(item.tileY, edge.tileY);
        EXPECT_EQ(item.clipRegion, region);
        EXPECT_EQ(item.opacity, 1.0);
        EXPECT_TRUE(item.useImageSetRange);
    }
}

// Band hiding shows only the selected points while a point drag runs, whatever point the
// last drag started from; the snap point shows unless a left-button gesture other than a
// pending snap-add is pressed.
TEST_F(ControlSurfaceVisualTest, BandFilterAndSnapPointFollowTheGesture) {
    ASSERT_EQ("", errorLines(bars->setAttribute(CString(names::AttrIsSliderMode), 0, true)));
    ASSERT_TRUE(bars->prepareDraw());
    const size_t points = bars->drawPoints.getCount();
    ASSERT_GT(points, 0u);
    bars->isBandHidingEnabled = true;
    bars->dragPoint = CCSPointIndex(Sliders, 3); // left by an earlier drag that has ended
    ASSERT_TRUE(bars->prepareDraw());
    EXPECT_EQ(imagesOf(0).size(), points);

    bars->isBandHidingEnabled = false;
    bars->isSnapAddBand = true;
    struct Case {
        bool pressed, snapAddPending;
        size_t snapImages;
    } const cases[] = {{false, false, 1}, {true, false, 0}, {true, true, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pressed << c.snapAddPending);
        bars->snapPoint = CPoint(0.5, 0.5);
        bars->isPressed = c.pressed;
        bars->isSnapAddPending = c.snapAddPending;
        ASSERT_TRUE(bars->prepareDraw());
        EXPECT_EQ(imagesOf(0).size() - points, c.snapImages);
    }
    bars->isPressed = bars->isSnapAddPending = false;
}

TEST_F(ControlSurfaceVisualTest, NextActivePointWalksInWindowOrder) {
    auto* selection = bars->getSelection();
    // No active point yet: the first point of the current layer.
    ASSERT_EQ("", errorLines(selection->selectNextActivePoint(1)));
    EXPECT_TRUE(selection->isSelected(CCSPointIndex(Sliders, 0)));
    EXPECT_EQ(selection->getSelectedPointCount(false), 1);
    // Clicking a selected point with toggle deselects it.
    auto const& e = bars->drawPoints[16 + 5];
    ASSERT_EQ("", errorLines(selection->selectPointAt(e.x, e.y, false, true)));
    EXPECT_TRUE(selection->isSelected(CCSPointIndex(Sliders, 5)));
    EXPECT_TRUE(selection->hasSelectedPointsAt(e.x, e.y));
    ASSERT_EQ("", errorLines(selection->selectPointAt(e.x, e.y, true, true)));
    EXPECT_FALSE(selection->isSelected(CCSPointIndex(Sliders, 5)));
    // The layers have no "ui-param-sel": no point becomes active.
    selection->actualizeNextActivePoint();
    EXPECT_FALSE(bars->getActivePoint().isDefined());
}

} // namespace
} // namespace zek::test::control_surface_visual_test

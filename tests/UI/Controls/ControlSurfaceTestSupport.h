#pragma once
// A band surface on the loopback instance of UIParamTest: ControlSurfaceTest.xml
// loaded into the editor's "ui", with the gains of groups 0 and 1 holding 64
// distinct values, and a test surface whose draw points and segments a test
// fills by hand.
#include "CControlSurface.h"
#include "CControlSurfaceLayer.h"
#include "CHIDInfo.h"
#include "CIntervalTimer.h"
#include "CValueList.h"
#include "CView.h"
#include "CErrorCode.h"
#include "CWindowSharedData.h"
#include "Resources/CColorSwatch.h"
#include "Resources/ResourceNames.h"
#include "ControlSurfaceNames.h"
#include "UI/UIParamTestSupport.h"
#include "WindowNames.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace zek::test {

inline constexpr char TagTestControlSurface[] = "test:control-surface";
// The classes are registered once per class registry.
inline RegistryMark ControlSurfaceClassesRegistered;

// A surface that opens the drawing pass's lists to the tests.
class CTestControlSurface : public CControlSurface {
public:
    static CObject* create() { return new CTestControlSurface; }
    using CControlSurfaceBase::drawPoints;
    using CControlSurfaceBase::hoveredPoint;
    using CControlSurfaceBase::hoveredSegment;
    using CControlSurfaceBase::hoveredSlider;
    using CControlSurfaceBase::isSelectingArea;
    using CControlSurfaceBase::isZoomRectangle;
    using CControlSurfaceBase::segments;
    using CControlSurfaceBase::selectionArea;
    using CControlSurfaceBase::sliderCount;
    using CControlSurfaceBase::sliders;
    using CControlSurfaceBase::addBandAutoTypes;
    using CControlSurfaceBase::rulers;
    using CControlSurfaceBase::isShadowHidden;
    using CControlSurfaceBase::isGluedValid;
    using CControlSurfaceBase::lastInsertedPoint;
    using CControlSurfaceBase::isPopupOpening;
    using CControlSurfaceBase::crosshairRegionX;
    using CControlSurfaceBase::crosshairRegionY;
    using CControlSurfaceBase::scrollPending;
    using CControlSurfaceEvents::zoomStart;
    using CControlSurfaceEvents::dragInfo;
    using CControlSurfaceBase::isSimpleXYParamMode;
    using CControlSurfaceBase::sweep;
    using CControlSurfaceBase::dragPoint;
    using CControlSurfaceBase::isBandHidingEnabled;
    using CControlSurfaceBase::isSnapAddBand;
    using CControlSurfaceBase::snapPoint;
    using CControlSurfaceEvents::isPressed;
    using CControlSurfaceEvents::isSnapAddPending;
    using CControlSurfaceVisual::drawQueue;
    using CControlSurfaceVisual::hairlines;
    void setImageSet(CImageSet* set) { imageSet = set; }
    // Records the pop-up requests instead of opening windows.
    long onPopupToggle(CAttributeMap& args) override {
        popupArgs = args;
        ++popupToggles;
        return 0;
    }
    CAttributeMap popupArgs;
    int popupToggles = 0;
    // Paints colourised bands with this colour in place of the theme's.
    void setColorModifier(CColor const* color) { colorModifier = color; }
    CColor const* getColorModifier() override { return colorModifier ? colorModifier : CControlSurface::getColorModifier(); }

private:
    CColor const* colorModifier = nullptr;
};

// A surface whose band insertion and deletion only record what the sweep asks
// for: the temporary band of group g is point g + 1 of the layer, and the
// insertion into failGroup fails.
class CSweepTestSurface : public CControlSurface {
public:
    static CObject* create() { return new CSweepTestSurface; }
    using CControlSurfaceBase::drawPoints;
    using CControlSurfaceBase::sweep;
    long insertPointAt(int layer, double, double, bool, int group) override {
        lastInsertedPoint = noPoint;
        if (group == failGroup) return ZEK_ERROR(0, "Tests/CSweepTestSurface", getFullName(), "insertion refused");
        inserted.push_back(group);
        lastInsertedPoint = CCSPointIndex(layer, group + 1);
        return 0;
    }
    long deletePoint(CCSPointIndex const&, bool, int group) override {
        deleted.push_back(group);
        return 0;
    }

    int failGroup = -100;
    std::vector<int> inserted, deleted;
};

namespace {

class ControlSurfaceTest : public UIParamTest {
protected:
    static constexpr int Elements = 64;

    void SetUp() override {
        UIParamTest::SetUp();
        if (!ControlSurfaceClassesRegistered) {
            ControlSurfaceClassesRegistered = true;
            static const CreatorRow rows[] = {
                {names::TagView, &CView::create, &CView::registerHandlers},
                {names::TagWindowSharedData, &CWindowSharedData::create, &CObject::registerHandlers},
                {names::TagDynamicPalette, &CDynamicPalette::create, &CObject::registerHandlers},
                {names::TagIntervalTimer, &CIntervalTimer::create, &CIntervalTimer::registerHandlers},
                {names::TagControlSurface, &CControlSurface::create, &CControlSurfaceEvents::registerHandlers},
                {names::TagControlSurfaceLayer, &CControlSurfaceLayer::create, &CControlSurfaceLayer::registerHandlers},
                {TagTestControlSurface, &CTestControlSurface::create, &CControlSurfaceEvents::registerHandlers},
                {"test:sweep-surface", &CSweepTestSurface::create, &CControlSurfaceEvents::registerHandlers},
                {"test:value-list", &CValueList::create, &CValueList::registerHandlers},
                {names::TagCSPoint, &CObject::create, &CObject::registerHandlers},
                {names::TagColorSwatch, &CColorSwatch::create, &CObject::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        // Gains: group 0 counts up from -10 dB, group 1 down from 10 dB, in steps of 0.25 dB.
        for (int g : {0, 1}) {
            std::vector<double> v;
            for (int i = 0; i < Elements; ++i)
                v.push_back(factor(gain(g, i)));
            gains().setElements(change(gains(), g, 0, v), nullptr, CAudioParamDist{});
        }
        drain();
        // The document's scale is the tree root's, which the editor's tree already has.
        ASSERT_EQ(root->setAttribute(CString(names::AttrVisualScale), 2.0, true), 0);
        ASSERT_EQ("", errorLines(ui->loadXMLData(CString("ControlSurfaceTest.xml"), false)));
        tick();
        surface = dynamic_cast<CControlSurface*>(root->findObject(CString("ui.root.surface")));
        picks = dynamic_cast<CTestControlSurface*>(root->findObject(CString("ui.root.picks")));
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(picks, nullptr);
    }

    // The gains are linear factors on a logarithmic scale of -12..12 dB: a point's
    // y is the gain in dB mapped onto 0..1.
    static double norm(double dB) { return (dB + 12.0) / 24.0; }
    static double factor(double dB) { return std::pow(10.0, dB / 20.0); }
    // The host sets one gain (in dB); the editors hear of it at the next tick.
    void hostSets(int group, int element, double dB) {
        std::vector<double> v = {factor(dB)};
        gains().setElements(change(gains(), group, element, v), nullptr, CAudioParamDist{});
        drain();
        tick();
    }
    static double gain(int group, int element) { return group == 0 ? -10.0 + 0.25 * element : 10.0 - 0.25 * element; }

    CUIParam* param(char const* layer, char const* name) {
        const std::string path = std::string(".") + layer + "." + name;
        return dynamic_cast<CUIParam*>(surface->findObject(CString(path.c_str())));
    }
    void setCount(char const* layer, int n) {
        ASSERT_EQ("", errorLines(param(layer, names::NameUIParamCount)
                                     ->setAttribute(CString(names::AttrSharedAttributeValue),
                                                    CString(std::to_string(n).c_str()), true)));
    }

    CControlSurface* surface = nullptr;
    CTestControlSurface* picks = nullptr;
};

// The slider surface "bars" (300 x 200 pixels at scale 2) with the slider images
// of a vertical layer: a knob of 20 x 10 pixels, bar parts of 4 x 6 pixels.
class SliderSurfaceTest : public ControlSurfaceTest {
protected:
    void SetUp() override {
        ControlSurfaceTest::SetUp();
        bars = dynamic_cast<CTestControlSurface*>(root->findObject(CString("ui.root.row.bars")));
        ASSERT_NE(bars, nullptr);
        for (int i = 100; i <= 105; ++i)
            addGreyImage(images, i, i < 102 || i == 105 ? 10 : 2, i < 102 || i == 105 ? 5 : 3, 200);
        bars->setImageSet(&images);
        relayout();
    }
    void relayout() {
        CRectangle const& area = bars->getViewArea()->getTotalArea();
        ASSERT_EQ("", errorLines(bars->handleViewAreaUpdate(area, area)));
    }
    CUIParam* gainParam(char const* layer) {
        return dynamic_cast<CUIParam*>(bars->findObject(CString((std::string(".") + layer + ".ui-param-y").c_str())));
    }
    double value(char const* layer, int band) { return gainParam(layer)->getAutomationValue(band, -1)[0]; }
    int undoSteps() { return editor.client->getUndoHistoryNames().getCount(); }
    // The centre of a band's knob on the editable layer "sliders".
    CPoint knob(int band) {
        auto const& d = bars->drawPoints[bars->drawPoints.getCount() - bars->sliderCount + band];
        EXPECT_EQ(d.index, CControlSurfaceStructs::CCSPointIndex(0, band));
        return CPoint(d.x, d.y);
    }
    void setBands(int n) {
        for (char const* layer : {".sliders.", ".underlays."}) {
            auto* count = bars->findObject(CString((std::string(layer) + names::NameUIParamCount).c_str()));
            ASSERT_EQ("", errorLines(count->setAttribute(CString(names::AttrSharedAttributeValue),
                                                         CString(std::to_string(n).c_str()), true)));
        }
        tick();
        relayout();
    }

    CImageSet images;
    CTestControlSurface* bars = nullptr;
};

// Sends a mouse event to a view as the window does: the pointer state first,
// then the event with its position and the given arguments.
inline std::string sendMouse(CView* view, char const* event, CPoint at, CAttributeMap args) {
    CHIDInfo* hid = view->getHIDInfo();
    EXPECT_NE(hid, nullptr);
    if (hid) {
        hid->x = hid->prevX = at.x;
        hid->y = hid->prevY = at.y;
    }
    args[CString(names::ArgX)] = at.x;
    args[CString(names::ArgY)] = at.y;
    return errorLines(view->runEvent(CString(event), args));
}

using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

struct Keys {
    bool ctrl = false;
    bool shift = false;
    bool doubleClick = false;
};

// Left-button gestures on the 16 sliders of "bars" (300 x 200 pixels, plot
// 280 x 190), scripted as the window sends them: the pointer state first, then
// the view's event.
class SliderGestureTest : public SliderSurfaceTest {
protected:
    static constexpr int SliderLayer = 0;

    std::string send(char const* event, CPoint at, Keys keys = {}, bool buttonL = true) {
        CAttributeMap args;
        args[CString(names::ArgIsCtrl)] = keys.ctrl ? 1 : 0;
        args[CString(names::ArgIsShift)] = keys.shift ? 1 : 0;
        args[CString(names::ArgIsDoubleClick)] = keys.doubleClick ? 1 : 0;
        args[CString(names::ArgIsButtonL)] = buttonL ? 1 : 0;
        args[CString(names::ArgButton)] = buttonL ? 76 : 0;
        return sendMouse(bars, event, at, args);
    }
    // Press on the band's knob, move up by dy pixels in steps with a timer tick
    // after each, and leave the button down.
    void pressAndMove(int band, double dy, Keys keys = {}) {
        const CPoint at = knob(band);
        ASSERT_EQ("", send(names::EventMousePress, at, keys));
        for (double step = 5.0; step <= dy; step += 5.0) {
            ASSERT_EQ("", send(names::EventMouseMove, CPoint(at.x, at.y - step), keys));
            ASSERT_EQ("", errorLines(bars->runEvent(CString(names::EventUpdateTimer))));
        }
    }
    std::string release(int band, double dy) {
        const CPoint at = knob(band);
        const std::string errors = send(names::EventMouseRelease, CPoint(at.x, at.y - dy), {}, false);
        // The instance reports undo steps and resets at the next tick.
        tick();
        return errors;
    }
};

} // namespace
} // namespace zek::test

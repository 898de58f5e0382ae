#pragma once
#include "CColor.h"
#include "CColorFill.h"
#include "CDynamicColor.h"
#include "CPicture.h"
#include "CReadOut.h"
#include "CTarget.h"
#include "CUIParam.h"
#include "CUpdateTimer.h"
#include "CValueList.h"
#include "CView.h"

namespace zek {

// The colour editor's picker ("ui:color-picker"): edits one editable theme colour
// of "ui.palette", chosen in the colour list, by a saturation/value square, a hue
// strip, a hexadecimal read-out and contrast and opacity sliders. It draws nothing
// itself: it moves the markers of the child pictures, keeps the read-out and the
// sliders in step and writes the colour's "tone", "contrast" and "opacity". Edits
// are gathered and written at the update timer's tick, so at most once a frame;
// when the palette reloads its scheme, the picker reads the colour again. The
// contrast slider shows one minus the colour's contrast.
//
// Every reference is a late-bound path from the attribute of the same name;
// nothing is owned. UI thread only.
class CColorPicker : public CView {
public:
    using CView::operator new;
    using CView::operator delete;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    long onMouseMove(CAttributeMap& params) override;
    long onMousePress(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;

    virtual long onColorReadOutChanged();
    virtual long onColorIndexUpdate();
    virtual long onContrastUpdate();
    virtual long onOpacityUpdate();
    virtual long onPaletteUpdatedFromParam();
    virtual long onUpdateTimer();

    // Points in pixels relative to the square or the strip; outside points are
    // clamped to their edges.
    void setGradientPos(CPoint const& point);
    void setSpectrumPos(CPoint const& point);
    long updateReadoutFromGradSpec();
    long updateGradSpecFromReadout();
    long importValuesFromSelectedColor();

    double getSaturation() const { return saturation_; }
    double getValue() const { return value_; }
    CColor::CColorRGB const& getHueColor() const { return hueColor_; }

protected:
    static long _onColorReadOutChanged(CObject* object);
    static long _onColorIndexUpdate(CObject* object);
    static long _onContrastUpdate(CObject* object);
    static long _onOpacityUpdate(CObject* object);
    static long _onPaletteUpdatedFromParam(CObject* object);
    static long _onUpdateTimer(CObject* object);

private:
    // The square and strip side in pixels.
    double side() const;
    // Logs a tick without a selected colour.
    void logTargetNull() const;

    CTarget<CColorFill*> colorFill_;
    CTarget<CValueList*> colorList_;
    CTarget<CTextView*> listView_;
    CTarget<CReadOut*> readOut_;
    CTarget<CUIParam*> contrastParam_;
    CTarget<CPicture*> grad_;
    CTarget<CPicture*> gradSelector_;
    double saturation_ = 0.0;
    double value_ = 0.0;
    bool isWritingTone_ = false;
    bool isDraggingGrad_ = false;
    bool isDraggingSpec_ = false;
    CTarget<CUIParam*> opacityParam_;
    bool isGradSpecChanged_ = false;
    bool isContrastChanged_ = false;
    bool isOpacityChanged_ = false;
    CTarget<CPicture*> spec_;
    CColor::CColorRGB hueColor_;
    CTarget<CPicture*> specSelector_;
    CTarget<CDynamicColor*> selectedColor_;
    CTarget<CUpdateTimer*> updateTimer_;
};

} // namespace zek

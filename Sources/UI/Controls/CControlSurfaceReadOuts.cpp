// The surface's exported read-outs: what lies under the pointer, published as
// "curpos-" attributes of the surface for the declarations to show, and the
// crosshair regions moved there.
#include "CControlSurfaceEvents.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Converters/CAudioParamConverterUnits.h"
#include "CColor.h"
#include "CErrorCode.h"
#include "CHIDInfo.h"
#include "CParamBridge.h"
#include "CUIParam.h"
#include "CSpectrumContainer.h"
#include "CValueConverter.h"
#include "ControlSurfaceNames.h"

// Turns the hovered, dragged or active point, or failing these the bare cursor, into texts and
// numbers written as attributes of the surface, and moves two one-pixel crosshair strips to match.
// The main method works from top to bottom: it settles the cursor position, picks one point and
// its layer, then derives X, Y, bandwidth and dynamics from that choice, so the choice has to come
// first. Two smaller methods publish the spectrum's level difference and the current graph point
// independently of it. A failing attribute write ends the method with that error, leaving the
// attributes after it as they were.
#define SourcePath "UI/Controls/CControlSurfaceReadOuts"

namespace zek {
namespace {

// Plot sizes below this count as this (pixels).
constexpr double AxisMargin = 1.1;
// A read-out box flips sides this close to the clip area's edge (pixels).
constexpr double ReadoutMargin = 30.0;
// An anchor's read-out line sits this far above the plot's bottom (layout units).
constexpr double AnchorReadoutHeight = 15.0;

// A null parameter, or one without a bridge, does not count as inactive here, so it cannot hide
// the read-outs through this test.
bool isInactiveBridged(CUIParam* p) {
    return p && p->getBridge() && !p->isActive();
}

// The real value of a range at a normalised position, following its scale.
double rangeValueAt(CMinMax const& range, double position) {
    return CValueConverter::convertAutomationToReal(position, range.getMinValue(), range.getMaxValue(), range.isLog(),
                                                    range.getScalePower());
}

} // namespace

// Expands to a bare if without braces, so an else written directly after a use would bind to the
// macro's own if. It needs getFullName() and therefore works only inside members.
#define ZEK_CS_RETURN_ERR(expr)                                                                               \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

// The early exits leave different states behind. With nothing exported or no layers the crosshair
// is cleared; with no valid layer nothing is touched; with an inactive parameter the read-outs are
// hidden and the crosshair is cleared. With the pointer outside, the value texts keep their last
// content and only the hide flags and later steps run.
long CControlSurfaceEvents::updateExportedReadouts() {
    const bool anyExport = isExportX || isExportY || isExportBW || isExportDyn;
    if (!anyExport || layers.isEmpty()) {
        clearClipRegion(crosshairRegionX);
        clearClipRegion(crosshairRegionY);
        return 0;
    }
    const double x0 = actualArea.x, y0 = actualArea.y;
    // The last pixel stands for position 1.0, hence the size less one: in a plot 401 wide, 100
    // pixels from the left is 100 / 400 = 0.25. The lower limit of 1.1 keeps the divisor at 0.1 or
    // more for an empty plot.
    const double wm = std::max(AxisMargin, actualArea.width) - 1.0;
    double hm = std::max(AxisMargin, actualArea.height) - 1.0;
    // Both strips start at -1, just outside the surface, and stay there unless the matching axis
    // is exported and the pointer is inside.
    CRectangle lineH(0.0, -1.0, getDrawSizeX(), 1.0);
    CRectangle lineV(-1.0, 0.0, 1.0, getDrawSizeY());
    CPoint c;
    getCursorCoords(c, false);
    const bool outside = getIsMouseOutside();

    CPoint element;
    // A dragged segment outranks a hovered one. Either replaces the cursor position, so the values
    // read follow the segment and not the pointer beside it. For the dragged one the height is
    // used without the one-pixel reduction.
    if (dragSegment >= 0 && getDragElementCoords(element)) {
        c = element;
        hm = std::max(AxisMargin, actualArea.height);
    } else if (hoveredSegment >= 0 && hoveredSegment < segments.getCount()) {
        CPoint foot;
        getPositionOnSegment(c.x, c.y, segments[hoveredSegment], foot);
        c = foot;
    }

    // The point read out and its layer.
    CCSPointIndex const& active = selection ? selection->getActivePoint() : noPoint;
    // The order is the priority: the sweep's temporary point, then the hovered point, then the
    // active point, the last only while a drag runs that is not selecting an area.
    CCSPointIndex readout = noPoint;
    if (sweep.hasTempPoint())
        readout = sweep.getTempPoint();
    else if (hoveredPoint.isDefined())
        readout = hoveredPoint;
    else if (active.isDefined() && dragInfo.isActive && !isSelectingArea)
        readout = active;
    CCSPointStruct* r = getPointStruct(readout);
    // A read-out point brings its own layer, which may differ from the current one; the ranges and
    // parameters below must come from that layer for its values to be converted correctly.
    const int layerIndex = r ? readout.layer : currentLayer;
    if (layerIndex < 0 || layerIndex >= layers.getCount()) return 0;
    CCSLayerStruct& l = layers[layerIndex];
    CMinMax* rangeX = l.minMaxX.get();
    CMinMax* rangeY = l.minMaxY.get();
    CMinMax* rangeYAlt = l.minMaxYAlt.get();

    if (!outside) {
        // Only exported axes count: an inactive Y parameter does not hide the read-outs of a
        // surface that exports X alone. Bandwidth matters only when there is a point to read it
        // from.
        const bool inactive =
            (isExportX && (isInactiveBridged(l.paramXY) || isInactiveBridged(l.paramX) || (rangeX && !rangeX->isActive()))) ||
            (isExportY && (isInactiveBridged(l.paramXY) || isInactiveBridged(l.paramY) ||
                           (rangeY && !rangeY->isActive()) || (rangeYAlt && !rangeYAlt->isActive()))) ||
            (isExportBW && r && l.paramBW && !l.paramBW->isActive());
        if (inactive) {
            for (char const* hidden : {names::AttrCurposHideLabels, names::AttrCurposHideSpectrum,
                                       names::AttrCurposHideValues, names::AttrCurposHideTDValues})
                ZEK_CS_RETURN_ERR(setAttribute(CString(hidden), 1, true));
            clearClipRegion(crosshairRegionX);
            clearClipRegion(crosshairRegionY);
            return 0;
        }
    }
    // A snap point at exactly (0, 0) means that there is none, so one non-zero coordinate is
    // enough to make both count.
    const bool hasSnap = std::fabs(snapPoint.x) > DBL_EPSILON || std::fabs(snapPoint.y) > DBL_EPSILON;

    if (isExportX && !outside) {
        // A point's stored position wins over the snap point, and that over the cursor. Only the
        // cursor needs clamping, as it can lie beyond the plot's edges.
        const double xn = r ? r->posX : (hasSnap ? snapPoint.x : std::clamp((c.x - x0) / wm, 0.0, 1.0));
        lineV.x = x0 + wm * xn;
        double v = 1.0;
        CString text, note;
        if (rangeX) {
            // The text comes from the bridge of the combined XY parameter, else from that of the X
            // parameter, else from the plain frequency format. Without a range the text stays
            // empty and the note is worked out from 1.0.
            v = rangeValueAt(*rangeX, xn);
            if (CParamBridge* b = l.paramXY ? l.paramXY->getBridge() : nullptr)
                text = b->convertRealToStringValue(v, 0, 0);
            else if (CParamBridge* bx = l.paramX ? l.paramX->getBridge() : nullptr)
                text = bx->convertRealToStringValue(v, 0, 0);
            else
                text = CAudioParamConverterFreq::convertRealToStringS(v, 0);
        }
        int cents = 0;
        CValueConverter::convertFreqToNote(v, note, cents);
        ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposX), text, true));
        ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposNote), note, true));
        ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposDetune), CString::convertIntToStringDec(cents, 0), true));
    }
    // Follows the active point, not the one read out, and is written even when X is not exported
    // or the pointer is outside.
    if (CCSPointStruct* a = getPointStruct(active))
        ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposXNorm), a->posX, true));

    bool hasReadoutHeight = false;
    double readoutHeight = 0.0;
    if (isExportY && !outside) {
        // Positions grow upwards while pixels grow downwards, so the cursor is flipped: 50 pixels
        // below the top of a 200 pixel height gives 1 - 0.25 = 0.75. A valid glued position
        // replaces the point's own.
        const double yn = r ? (isGluedValid ? r->gluedY : r->posY)
                            : (hasSnap ? snapPoint.y : std::clamp(1.0 - (c.y - y0) / hm, 0.0, 1.0));
        lineH.y = r && r->imageKind == 3 ? hm + y0 - applyScale(AnchorReadoutHeight) : (1.0 - yn) * hm + y0;
        hasReadoutHeight = true;
        readoutHeight = yn;
        const double automation = convertNormVisualPosToAutomation(yn, true, layerIndex);
        CString text, textAlt;
        if (CParamBridge* b = l.paramXY ? l.paramXY->getBridge() : nullptr)
            text = b->convertAutomationToStringValue(automation, 1, -1);
        else if (CParamBridge* by = l.paramY ? l.paramY->getBridge() : nullptr)
            text = by->convertAutomationToStringValue(automation, 0, -1);
        else if (rangeY)
            text = CString::ftos(rangeValueAt(*rangeY, yn), 1);
        CView* altView = scrollerBaseViewYAlt.get();
        if (rangeYAlt && altView) {
            double p = 0.0;
            if (r) {
                // The point's pixel height is relative to this surface, so the difference of the
                // two draw origins carries it into the alternative view before that view's own
                // height divides it.
                p = (1.0 - r->posY) * hm + y0 + getDrawOriginY() - altView->getDrawOriginY();
            } else {
                CPoint inAlt;
                altView->getCursorCoords(inAlt, false);
                p = inAlt.y;
            }
            const double ha = altView->getDrawSizeY() - 1.0;
            const double n = std::fabs(ha) <= DBL_EPSILON ? 0.0 : std::clamp(1.0 - p / ha, 0.0, 1.0);
            textAlt = CString::ftos(rangeValueAt(*rangeYAlt, n), 1);
        }
        CHIDInfo* hid = getHIDInfo();
        // With the gain hidden, the Y text appears only while Ctrl is held. The alternative text
        // is not affected, and the empty text also sets the opacity to zero.
        if (!isGainShown && !(hid && hid->isCtrl)) text = CString();
        ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposY), text, true));
        ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposYOpacity), text.isEmpty() ? 0.0 : 1.0, true));
        ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposYAlt), textAlt, true));
    }
    // Bandwidth and dynamics differ only in these fields. Without a point, a parameter or its
    // bridge the text is empty, which makes the opacity zero.
    struct Extra {
        bool isExported;
        CUIParam* param;
        double value;
        char const* text;
        char const* opacity;
    } const extras[] = {
        {isExportBW, l.paramBW, r ? r->bw : 0.0, names::AttrCurposBW, names::AttrCurposBWOpacity},
        {isExportDyn, l.paramDyn, r ? r->dyn : 0.0, names::AttrCurposDyn, names::AttrCurposDynOpacity},
    };
    for (Extra const& e : extras) {
        if (!e.isExported || outside) continue;
        CString text;
        if (CParamBridge* b = r && e.param ? e.param->getBridge() : nullptr)
            text = b->convertAutomationToStringValue(e.value, 0, -1);
        ZEK_CS_RETURN_ERR(setAttribute(CString(e.text), text, true));
        ZEK_CS_RETURN_ERR(setAttribute(CString(e.opacity), text.isEmpty() ? 0.0 : 1.0, true));
    }

    // Where a read-out box sits: it keeps its side until the line comes near the edge.
    const bool wasBottom = getStringAttribute(CString(names::AttrCurposAlignment)) == names::PlacementBottom;
    if (isReadoutPositionFixed) {
        if (wasBottom) ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposAlignment), CString(names::PlacementTop), true));
    } else if (hasReadoutHeight) {
        CRectangle const& clip = getClipArea();
        const double p = getDrawOriginY() + (1.0 - readoutHeight) * getDrawSizeY();
        bool bottom = wasBottom;
        // The two thresholds lie at opposite ends, which stops the box from flickering. With a
        // clip area from 0 to 300, a bottom box moves to the top once the line passes 270, and
        // returns only when the line rises above 30.
        if (bottom && p > clip.y - ReadoutMargin + clip.height)
            bottom = false;
        else if (!bottom && p < clip.y + ReadoutMargin)
            bottom = true;
        if (bottom != wasBottom)
            ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposAlignment),
                                           CString(bottom ? names::PlacementBottom : names::PlacementTop), true));
    }
    ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposHideLabels), outside ? 1 : 0, true));
    ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposHideSpectrum), outside ? 1 : 0, true));

    bool valid = false;
    // The active index can outlive its point, so both layer and point are checked against the
    // current counts before anything is shown for it.
    if (active.isDefined() && active.layer >= 0 && active.layer < layers.getCount()) {
        int count = 0, maxCount = 0;
        ZEK_CS_RETURN_ERR(getPointCount(active.layer, count, maxCount, -1));
        valid = active.point >= 0 && active.point < count;
    }
    // At most one of the two is true, so the values of the current layer and those of another
    // layer are not shown together.
    const bool own = valid && active.layer == currentLayer, other = valid && active.layer != currentLayer;
    ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposHideValues), own ? 0 : 1, true));
    ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposHideTDValues), other ? 0 : 1, true));
    if (valid)
        for (CCSDrawPoint const& d : drawPoints) {
            if (d.index != active) continue;
            CString color = d.colorName;
            if (isColorizedBandsEnable && getDrawSizeX() > 0.0 && !d.isNeutral) {
                CColor::CColorRGB rgb;
                CColor::getSpectrumColor((d.pixelX - getDrawOriginX()) / getDrawSizeX(), rgb);
                // Eight characters hold the hash sign, six digits and the terminator. A channel of
                // 0.5 gives 127.5, rounded to 128 and written as 80.
                char hex[8];
                std::snprintf(hex, sizeof hex, "#%02x%02x%02x", int(std::lround(rgb.red * 255.0)),
                              int(std::lround(rgb.green * 255.0)), int(std::lround(rgb.blue * 255.0)));
                color = hex;
            }
            ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposActiveColor), color, true));
            break;
        }
    // The hover parameter counts from one, since zero means no point: point index 0 is sent as 1.
    if (l.paramHover) l.paramHover->setRealValue(0, CSubDouble(r ? readout.point + 1.0 : 0.0), -1);
    changeClipRegion(crosshairRegionY, lineH);
    changeClipRegion(crosshairRegionX, lineV);
    return 0;
}

// Without a spectrum container nothing is written. If the pointer is outside or no level is
// available there, only the opacity drops to zero and the old text stays.
long CControlSurfaceBase::updateExportedDBDelta() {
    auto* container = dynamic_cast<CSpectrumContainer*>(spectrumContainer.get());
    if (!container) return 0;
    double opacity = 0.0;
    if (!getIsMouseOutside()) {
        CPoint cursor;
        getCursorCoords(cursor, true);
        double delta = 0.0;
        if (container->getLevelDelta(int(std::lround(cursor.x)), delta)) {
            // One decimal is kept by scaling: a difference of 3.14 becomes the integer 31 and is
            // shown as 3.1.
            ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposDBDelta),
                                           CString::convertIntToStringDec(std::llround(delta * 10.0), 1), true));
            opacity = 1.0;
        }
    }
    ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurposDBDeltaOpacity), opacity, true));
    return 0;
}

// The hovered point goes before the active one. Its index is published only if its layer has a
// filter mode parameter whose rounded value is above zero; force skips the value test but not the
// need for the parameter. Otherwise -1 is written.
long CControlSurfaceBase::updateCurrentGraphPointAttr(bool force) {
    CCSPointIndex const index =
        hoveredPoint.layer != -1 && hoveredPoint.point != -1 ? hoveredPoint : (selection ? selection->getActivePoint() : noPoint);
    if (checkPointIndex(index))
        if (CUIParam* mode = layers[index.layer].paramFilterMode;
            mode && (std::lround(double(mode->getRealValue(index.point, -1))) > 0 || force)) {
            ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurrentGraphPoint), index.point, true));
            return 0;
        }
    ZEK_CS_RETURN_ERR(setAttribute(CString(names::AttrCurrentGraphPoint), -1, true));
    return 0;
}

#undef ZEK_CS_RETURN_ERR

} // namespace zek

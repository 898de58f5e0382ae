// Per-band behaviours of the control surface: filter types, the glued display and
// resets.
#include "CControlSurfaceBase.h"

#include <algorithm>
#include <cmath>

#include "CErrorCode.h"
#include "CGraph.h"
#include "CParamBridge.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"
#include "GraphNames.h"
#include "UIParamNames.h"

// Switches a band's filter type off and on, picks a type for a band that has none remembered,
// measures the graph's curve for the glued display and resets points. Switching and resets go
// through the layer's UI parameters, while updateGluedY writes gluedY and gluedScale into the
// current layer's points. isGluedValid marks those results as usable and also decides whether
// switching a band on asks the caller for a y reset.
#define SourcePath "UI/Controls/CControlSurfaceBaseFilters"

namespace zek {
namespace {

constexpr double GluedSteepnessCap = 3.0;
constexpr double NoCandidate = 1e10;

int roundHalfAway(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

// Type 0 means off, and the last non-zero type waits in paramPrevFilterMode. With type 3, the
// first call stores 3 there and writes 0, and the next call reads 3 back. yResetNeeded is only a
// request to the caller; nothing is reset here.
long CControlSurfaceBase::togglePointFilterType(CCSPointIndex const& index, bool onlyEnable, bool submitUndo,
                                                 bool& yResetNeeded) {
    yResetNeeded = false;
    if (!checkPointIndex(index)) return 0;
    CCSLayerStruct& l = layers[index.layer];
    if (!l.paramFilterMode || !l.paramPrevFilterMode) return 0;
    const int type = roundHalfAway(l.paramFilterMode->getRealValue(index.point, -1)[0]);
    const int prev = roundHalfAway(l.paramPrevFilterMode->getRealValue(index.point, -1)[0]);
    groupUndo.registerParamChange(l.paramFilterMode);
    if (type == 0) {
        double next = prev;
        if (prev == 0) {
            // With no remembered type the choice follows the point's x. getFilterAutoType expects
            // an automation value, so the visual position is converted first.
            CCSPointStruct const& p = l.getPoint(index.point);
            next = getFilterAutoType(index.layer, convertNormVisualPosToAutomation(p.posX, false, index.layer));
        }
        l.paramFilterMode->setRealValue(index.point, CSubDouble(next), -1);
        if (long err = updateCurrentGraphPointAttr(false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (prev != 0 && isGluedValid) yResetNeeded = true;
    } else {
        if (onlyEnable) return 0;
        groupUndo.registerParamChange(l.paramPrevFilterMode);
        l.paramPrevFilterMode->setRealValue(index.point, CSubDouble(type), -1);
        l.paramFilterMode->setRealValue(index.point, CSubDouble(0.0), -1);
    }
    if (submitUndo) groupUndo.submit(CString(names::UndoFilterTypeChange));
    CAttributeMap args;
    args[CString(names::ArgIndex)] = index.point;
    // The surface handles no such event itself: its listeners (a graph) hear it.
    if (long err = sendEvent(CString(names::EventBandModeChanged), args, false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// The real x value is rounded and looked up in addBandAutoTypes, both ends inclusive. With ranges
// 10 to 100 and 100 to 500, in that order, 100.4 rounds to 100 and takes the first. No match or no
// bridge gives 0.
double CControlSurfaceBase::getFilterAutoType(int layer, double x) {
    if (layer < 0 || layer >= layers.getCount()) return 0.0;
    CCSLayerStruct const& l = layers[layer];
    CUIParam* param = isSimpleXYParamMode ? l.paramXY : l.paramX;
    CParamBridge* bridge = param ? param->getBridge() : nullptr;
    if (!bridge) return 0.0;
    const int f = roundHalfAway(bridge->convertAutomationToRealValue(x, 0));
    for (CAddBandAutoTypeStruct const& t : addBandAutoTypes)
        if (t.min <= f && f <= t.max) return t.type;
    return 0.0;
}

long CControlSurfaceBase::updateGluedY() {
    if (!isGluedMode || isSimpleXYParamMode || currentLayer < 0 || currentLayer >= layers.getCount()) return 0;
    auto* g = dynamic_cast<CGraph*>(graph.get());
    if (!g) return 0;
    const double w = getDrawSizeX(), h = getDrawSizeY();
    // The curve's steepness is measured one pixel either side: a view below one
    // pixel has no pixel to measure over.
    if (w < 1.0) return 0;
    // One pixel in normalised x: a width of 500 gives 0.002.
    const double d = 1.0 / w;
    CCSLayerStruct& l = layers[currentLayer];
    for (int i = 0; i < l.points.getCount(); ++i) {
        CCSPointStruct& p = l.points[i];
        const double ux = p.normX;
        p.gluedY = g->getValueAtPosition(ux, p.normY, -1, nullptr);
        bool okLeft = false, okRight = false;
        const double yl = g->getValueAtPosition(ux - d, 0.0, i, &okLeft) * h;
        const double yr = g->getValueAtPosition(ux + d, 0.0, i, &okRight) * h;
        if (!okLeft || !okRight) {
            p.gluedScale = 1.0;
            continue;
        }
        // The samples lie two pixels apart, so half their difference is the slope in pixels per
        // pixel. A flat curve gives scale 1, and the cap of 3 gives about 0.56, the smallest scale
        // possible.
        const double s = std::min(GluedSteepnessCap, std::fabs((yr - yl) * 0.5));
        p.gluedScale = std::sqrt(1.0 / std::sqrt(1.0 + s * s));
    }
    isGluedValid = true;
    if (long err = updateControlSurface()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    requestLayoutUpdate();
    return 0;
}

void CControlSurfaceBase::resetLayerPoint(CCSPointIndex const& index) {
    if (!checkPointIndex(index)) return;
    layers[index.layer].forEachPositionParam([&](CUIParam* p) { p->reset(index.point, true, false, -1, -1); });
}

void CControlSurfaceBase::resetSliderAt(double x, double y, bool withLinkedLayer) {
    if (!isSliderMode) return;
    const int i = getNearestDrawPoint(x, y, true, false, NoCandidate, false);
    if (i >= 0) {
        CCSPointIndex const index = drawPoints[i].index;
        resetLayerPoint(index);
        // The linked layer is reset at the same point number. If it has fewer points,
        // resetLayerPoint ignores the call.
        if (withLinkedLayer) {
            const int linked = getLayerByName(layers[index.layer].linkedLayer);
            if (linked >= 0) resetLayerPoint(CCSPointIndex(linked, index.point));
        }
    }
    hoveredPoints.clear();
    hoveredPoint = noPoint;
    hoveredSlider = noPoint;
    redrawPending = true;
    redrawAll();
}

} // namespace zek

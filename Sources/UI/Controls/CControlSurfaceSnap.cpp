// Where a new band goes and what it starts with: the snap point on the graph's
// curve, the bandwidth taken from the nearest band, and the per-point actions of
// a simple-xy default and the filter-type pop-up.
#include "CControlSurfaceBase.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CErrorCode.h"
#include "CGraph.h"
#include "CParamBridge.h"
#include "CUIParam.h"
#include "CValueList.h"
#include "ControlNames.h"
#include "ControlSurfaceNames.h"
#include "PixelMath.h"
#include "TextNames.h"
#include "WindowNames.h"

#define SourcePath "UI/Controls/CControlSurfaceSnap"

namespace zek {
namespace {

// Serves twice in updateSnapPoint: as the reach from the cursor to the curve, and as the distance
// within which an existing band blocks the snap.
constexpr double SnapDistance = 12.0;
constexpr double MinSnapFrequency = 1.0;
// The two bandwidth limits are in octaves and act differently: a smaller distance is raised to the
// minimum, a larger one gives the caller's default instead of the maximum.
constexpr double MinSnapBandwidth = 0.25;
constexpr double MaxSnapBandwidth = 2.5;
constexpr double MinViewSize = 1.0;
constexpr double NoCandidate = 1e10;
constexpr char PopupInnerBorder[] = "LR6";

} // namespace

// The result is the distance in octaves from x to the nearest counted point. With x at 1000 and
// that point at 2000 it is log(2) / log(2) = 1.0; a point at 1100 gives about 0.14, raised to
// 0.25; one at 8000 gives 3.0, so defaultValue is returned.
double CControlSurfaceBase::getSnapBandwidth(int layer, double x, double defaultValue) {
    if (layer < 0 || layer >= layers.getCount()) return defaultValue;
    CCSLayerStruct& l = layers[layer];
    CParamBridge* bridge = l.paramX ? l.paramX->getBridge() : nullptr;
    if (!bridge) return defaultValue;
    auto frequency = [&](double visualX) {
        return bridge->convertAutomationToRealValue(convertNormVisualPosToAutomation(visualX, false, layer), 0);
    };
    const double f = frequency(x);
    // Keeps zero and negative values out of the quotient and the logarithm below; g gets the same
    // test.
    if (f < MinSnapFrequency) return defaultValue;
    int nearest = -1;
    double best = NoCandidate;
    for (int i = 0; i < l.pointCount; ++i) {
        CCSPointStruct const& p = l.getPoint(i);
        // Points with filterMode 0 don't count as neighbours. Nearness is then measured in
        // normalised x, and only the final distance in octaves.
        if (p.filterMode == 0) continue;
        const double d = std::fabs(p.posX - x);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest < 0) return defaultValue;
    const double g = frequency(l.getPoint(nearest).posX);
    if (g < MinSnapFrequency) return defaultValue;
    const double octaves = std::fabs(std::log(g / f)) / std::log(2.0);
    return octaves > MaxSnapBandwidth ? defaultValue : std::max(MinSnapBandwidth, octaves);
}

long CControlSurfaceBase::updateSnapPoint() {
    const CPoint before = snapPoint;
    // (0, 0) means no snap point. Resetting it first lets every condition that fails below drop
    // the old one, and the comparison at the end redraws only if it really changed.
    snapPoint = CPoint(0.0, 0.0);
    const double w = getDrawSizeX(), h = getDrawSizeY();
    const bool isHidden = currentLayer >= 0 && currentLayer < layers.getCount() && layers[currentLayer].isPointsHidden;
    // The graph is looked up last: without snapping a missing one is no matter.
    CGraph* g = nullptr;
    // The size test also protects the divisions by w and h further down.
    if (isSnapAddBand && w >= MinViewSize && h >= MinViewSize && hoveredPoints.isEmpty() && !isMouseOutside &&
        !isZoomAreaDrag && !isHidden && (g = dynamic_cast<CGraph*>(graph.get()))) {
        CPoint cursor;
        getCursorCoords(cursor, false);
        CPoint found;
        g->findNearestPoint(cursor, found, SnapDistance);
        // A result still at (0, 0) is taken as nothing found within reach.
        if (std::fabs(found.x) > DBL_EPSILON || std::fabs(found.y) > DBL_EPSILON) {
            // A band already there is picked, not added again.
            if (getNearestDrawPoint(found.x, found.y, true, false, SnapDistance, true) < 0)
                snapPoint = CPoint(found.x / w, 1.0 - found.y / h);
        }
    }
    if (std::fabs(snapPoint.x - before.x) > DBL_EPSILON || std::fabs(snapPoint.y - before.y) > DBL_EPSILON)
        redrawAll();
    return 0;
}

long CControlSurfaceBase::restoreDefValue(CCSPointIndex const& index) {
    if (!isSimpleXYParamMode || !checkPointIndex(index)) return 0;
    CCSLayerStruct& l = layers[index.layer];
    if (!l.paramXY) return 0;
    CCSPointStruct& p = l.getPoint(index.point);
    // The default is an automation value and has to pass through the layer's visual conversion
    // before it can be a position. Only posY changes.
    p.posY = clampVisualPosY(
        convertAutomationToNormVisualPos(l.paramXY->getDefAutomationValue(index.point, 1), true, index.layer));
    updateLayerPoint(index);
    // On an error the selection and the hovered points stay as they were.
    if (long err = sendLayerUpdates()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (selection) selection->clearSelectedPoints(false);
    clearHoveredPoints();
    redrawPending = true;
    requestLayoutUpdate();
    return 0;
}

long CControlSurfaceBase::showPopupForPointAt(double x, double y) {
    if (isSliderMode || isSimpleXYParamMode || !selection) return 0;
    const int near = getNearestDrawPoint(x, y, true, false, NoCandidate, false);
    if (near < 0 || !checkPointIndex(drawPoints[near].index)) return 0;
    // A copy, because selectPointAt redraws and the draw list it came from may be rebuilt.
    CCSPointIndex const index = drawPoints[near].index;
    CCSLayerStruct& l = layers[index.layer];
    // Leaves before the selection is touched, so a layer without a filter-mode list keeps what was
    // selected.
    if (l.filterModeValueList.isEmpty()) return 0;
    selection->clearSelectedPoints(false);
    if (long err = selection->selectPointAt(x, y, false, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isPopupOpening = true;

    const double scale = getVisualScale();
    CAttributeMap args;
    args[CString(names::AttrPopupTag)] = getStringAttribute(CString(names::AttrPopupListTag)).getCStr();
    args[CString(names::AttrIsManualCoords)].assignBool(true);
    args[CString(names::ArgIsPopupToggleAlwaysCreate)].assignBool(true);
    // Goes from scaled view pixels back to unscaled units: x 150 with origin 50 at scale 2 gives
    // 100.
    args[CString(names::ArgShiftX)] = (x + getDrawOriginX()) / scale;
    args[CString(names::ArgShiftY)] = (y + getDrawOriginY()) / scale;
    args[CString(names::ArgPopupInnerBorder)] = PopupInnerBorder;
    args[CString(names::ArgPopupTextSource)] = l.filterModeValueList.getCStr();
    // An item is preselected only for a single point. The list's leading entries shift the mode: 1
    // leading entry and mode 3 select item 4.
    if (selection->getSelectedPointCount(false) == 1 && l.paramFilterMode)
        if (auto* list = dynamic_cast<CValueList*>(findObject(l.filterModeValueList)))
            args[CString(names::AttrSelectedItem)] =
                list->getLeadCount() + roundToInt(l.paramFilterMode->getRealValue(index.point, -1)[0]);
    if (long err = runEvent(CString(names::EventPopupToggle), args))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek

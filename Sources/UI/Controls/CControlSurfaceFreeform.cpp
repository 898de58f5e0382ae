// Freehand strokes across the sliders and the freeform drawing mode of a
// simple-xy layer.
#include "CControlSurfaceEvents.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CAudioSpline.h"
#include "CErrorCode.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"
#include "CoreNames.h"

#define SourcePath "UI/Controls/CControlSurfaceFreeform"

namespace zek {
namespace {

// A slider captures the pointer up to this share of the gap to each neighbour.
constexpr double CaptureFactor = 0.5;
// A slider with nothing on one side keeps this gap, so its capture range there reaches 5e9 and the
// outermost slider takes the pointer however far out it goes.
constexpr double NoNeighbour = 1e10;
// The spline's tension for freeform drawing.
constexpr double FreeformTension = 0.5;

} // namespace

#define ZEK_CS_RETURN_ERR(expr)                                                                               \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

// --- Freehand strokes ---

long CControlSurfaceEvents::handleFreeHandMode(double x, double y, bool resetToDefault) {
    // The piece of stroke handled here runs from the last pointer position to this one. The start
    // moves on even when the call returns early below, so once the travel reaches the threshold
    // only the newest piece is applied and the earlier ones change nothing.
    const CPoint previous = freehandStart;
    freehandTravel += std::hypot(x - previous.x, y - previous.y);
    freehandStart = CPoint(x, y);
    if (!isSliderMode && freehandTravel < freehandRightButtonDelta) return 0;
    CRectangle const& a = actualArea;
    if (a.width <= 0.0 || a.height <= 0.0) return 0;

    // Holds numbers into drawPoints, not point numbers. Sliders of several layers can be mixed, so
    // each one below uses its own layer's orientation.
    CArray<int, 32> candidates;
    for (int i = 0; i < drawPoints.getCount(); ++i) {
        CCSPointIndex const& index = drawPoints[i].index;
        if (checkPointIndex(index) && layers[index.layer].isEditable && !layers[index.layer].isInactive &&
            getPointStruct(index))
            candidates.add(i);
    }
    // A candidate's position across the stroke and along its value axis.
    auto across = [](bool vertical, double px, double py) { return vertical ? px : py; };
    auto along = [](bool vertical, double px, double py) { return vertical ? py : px; };
    for (int i : candidates) {
        CCSDrawPoint const& d = drawPoints[i];
        CCSPointIndex const index = d.index;
        CCSLayerStruct& l = layers[index.layer];
        const bool vertical = l.isVertical;
        const double c = across(vertical, d.x, d.y), m = across(vertical, x, y);
        const double q = across(vertical, previous.x, previous.y);
        double gapBelow = NoNeighbour, gapAbove = NoNeighbour;
        // Only strictly smaller or larger positions count as neighbours. Two sliders at the same
        // place therefore don't shrink each other's range to zero.
        for (int j : candidates) {
            if (j == i) continue;
            const double other = across(vertical, drawPoints[j].x, drawPoints[j].y);
            if (other < c) gapBelow = std::min(gapBelow, c - other);
            if (other > c) gapAbove = std::min(gapAbove, other - c);
        }
        double t = 0.0;
        // With sliders at 100, 120 and 140 the middle one captures 110 < m < 130 and takes the
        // pointer's own value (t = 1). If a fast stroke jumps from q = 90 to m = 150, it is passed
        // over instead: t = (120 - 90) / (150 - 90) = 0.5, the point where the stroke crossed it.
        if (c - CaptureFactor * gapBelow < m && m < c + CaptureFactor * gapAbove)
            t = 1.0;
        else if (c > std::min(q, m) && c < std::max(q, m))
            t = std::fabs(m - q) <= DBL_EPSILON ? 1.0 : std::fabs((c - q) / (m - q));
        if (t <= 0.0) continue;

        const double from = along(vertical, previous.x, previous.y), to = along(vertical, x, y);
        // Interpolates the stroke at the crossing: from = 200, to = 100 and t = 0.5 give 150.
        const double value = from - t * (from - to);
        // Pixel y grows downwards while values grow upwards, hence the 1 - for vertical sliders:
        // a.y = 10, height 200 and value 60 give 0.75. The clamp holds a stroke that leaves the
        // plot at the slider's end.
        double position = std::clamp(vertical ? 1.0 - (value - a.y) / a.height : (value - a.x) / a.width, 0.0, 1.0);
        bool yResetNeeded = false;
        ZEK_CS_RETURN_ERR(togglePointFilterType(index, true, true, yResetNeeded));
        CUIParam* valueParam = vertical ? l.paramY : l.paramX;
        // A reset stroke uses the pointer only to choose the sliders; the position computed above
        // is replaced by the parameter's default.
        if (resetToDefault && valueParam)
            position = convertAutomationToNormVisualPos(valueParam->getDefAutomationValue(index.point, 0), vertical,
                                                        index.layer);
        CCSPointStruct& p = *getPointStruct(index);
        if (vertical)
            p.posY = p.normY = position;
        else
            p.posX = p.normX = position;
        updateLayerPoint(index);
        if (changedParams.isEmpty())
            if (CUIParam* changed = l.paramXY ? l.paramXY : valueParam) {
                groupUndo.registerParamChange(changed);
                changedParams.add(changed);
            }
    }
    return 0;
}

// --- Freeform drawing mode ---

void CControlSurfaceBase::spreadFreeformPoints(CInitArray<CPoint, 32> const& pairs, int count,
                                               CInitArray<CPoint, 32>& out) {
    // Cleared first, so each early return leaves out empty. setFreeformDrawingMode then writes no
    // values and the curve keeps its points.
    out.clear();
    if (count < 2) return;
    const int n = pairs.getCount();
    CBuffer<double, 64> xs, ys, values;
    double* px = xs.allocinit(std::max(n, 1));
    double* py = ys.allocinit(std::max(n, 1));
    for (int i = 0; i < n; ++i) {
        px[i] = pairs[i].x;
        py[i] = pairs[i].y;
    }
    CAudioSpline spline;
    if (long err = spline.init(count, FreeformTension, false)) {
        freeErrorCode(err);
        return;
    }
    double* v = values.allocinit(count);
    // v[k] is taken as the curve's height at x = k / (count - 1), so count = 5 gives x = 0, 0.25,
    // 0.5, 0.75 and 1. The divisor is why count must be at least 2.
    spline.buildSpline(px, py, n, v, count, 0.0, 1);
    for (int k = 0; k < count; ++k)
        out.add(CPoint(double(k) / double(count - 1), v[k]));
}

// Drops each inner point that lies closer than threshold to the line through its two neighbours.
// The first and last points stay, and two or fewer points are left as they are. With threshold
// 0.01, (0,0), (0.5,0.5), (1,1) becomes just the two ends, while a threshold of 0 removes nothing.
void CControlSurfaceBase::thinFreeformPoints(CInitArray<CPoint, 32>& pairs, double threshold) {
    int i = 0;
    while (pairs.getCount() > i + 2) {
        // After a removal i stays, so the next point is tested from the same left neighbour.
        // Removed points are not measured again against the longer line.
        if (getDistancePointToLine(pairs[i + 1], pairs[i], pairs[i + 2]) < threshold)
            pairs.erase(i + 1);
        else
            ++i;
    }
}

// Switching on replaces the curve by evenly spaced points, switching off thins it again. An
// invalid layer or an unchanged mode returns before anything is touched, and the point count is
// checked before the flag is set.
long CControlSurfaceBase::setFreeformDrawingMode(int layer, bool on) {
    if (layer < 0 || layer >= layers.getCount()) return 0;
    CCSLayerStruct& l = layers[layer];
    if (l.isFreeformDrawing == on) return 0;
    // Spreading n points puts them at k / (n - 1).
    if (on && l.freeformPointCount < 2)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CControlSurfaceBase_setFreeformDrawingMode_PointCount "
                         "freeform-drawing-point-count must be at least 2, not %1.",
                         CString::itos(l.freeformPointCount));
    l.isFreeformDrawing = on;
    requestLayoutUpdate();
    if (selection) selection->clearSelectedPoints(true);
    // Both parameters are registered before their values are written, and the submit at the end
    // closes them as one undo step.
    if (l.paramXY) groupUndo.registerParamChange(l.paramXY);
    if (l.paramFreeformDrawing) {
        groupUndo.registerParamChange(l.paramFreeformDrawing);
        l.paramFreeformDrawing->setRealValue(0, CSubDouble(on ? 1.0 : 0.0), -1);
    }
    int count = 0, maxCount = 0;
    ZEK_CS_RETURN_ERR(getPointCount(layer, count, maxCount, -1));
    if (l.paramXY) {
        CInitArray<CPoint, 32> pairs;
        for (int i = 0; i < count; ++i) {
            const CSubDouble v = l.paramXY->getAutomationValue(i, -1);
            pairs.add(CPoint(v[0], v[1]));
        }
        if (on) {
            CInitArray<CPoint, 32> spread;
            spreadFreeformPoints(pairs, l.freeformPointCount, spread);
            pairs = spread;
        } else {
            thinFreeformPoints(pairs, l.freeformThreshold);
        }
        CInitArray<CSubDouble, 32> values;
        for (CPoint const& p : pairs) {
            CSubDouble& v = values.add();
            v[0] = p.x;
            v[1] = p.y;
        }
        // Taking &values[0] needs at least one element; an empty result also means there is
        // nothing to replace the curve with.
        if (!values.isEmpty()) l.paramXY->setAutomationValues(0, values.getCount(), &values[0], true, -1);
    }
    groupUndo.submit(CString(names::UndoFreeformDrawingToggle));
    return 0;
}

// The range check is needed here because the current flag is read from layers[currentLayer].
// onDisableFreeformDrawing can leave that check to setFreeformDrawingMode.
long CControlSurfaceEvents::onToggleFreeformDrawing(CAttributeMap&) {
    if (currentLayer < 0 || currentLayer >= layers.getCount()) return 0;
    ZEK_CS_RETURN_ERR(setFreeformDrawingMode(currentLayer, !layers[currentLayer].isFreeformDrawing));
    return 0;
}

long CControlSurfaceEvents::onDisableFreeformDrawing() {
    ZEK_CS_RETURN_ERR(setFreeformDrawingMode(currentLayer, false));
    return 0;
}

#undef ZEK_CS_RETURN_ERR

} // namespace zek

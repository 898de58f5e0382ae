// Adding and removing points, and keeping a simple-xy layer sorted by x. A point
// is one element of each of its layer's parameters, so both write parameter
// elements and then rebuild the layer from them.
#include "CControlSurfaceEvents.h"

#include <cmath>

#include "CErrorCode.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"
#include "PixelMath.h"

#define SourcePath "UI/Controls/CControlSurfaceInsert"

namespace zek {
namespace {

// In normalised plot width: a new point must lie at least this far inside the first and last
// points.
constexpr double SimpleXYInsertMargin = 0.001;
// Turns x into a whole-number sort key, 0.25 becoming 2500. Points less than about 0.0001 apart
// can share a key, which sortSimpleXYPoints resolves.
constexpr double SortKeyScale = 10000.0;
constexpr double DefaultSnapBandwidth = 2.5;
// Far larger than distances between normalised positions, so the first point compared replaces it.
constexpr double NoCandidate = 1e10;

double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

} // namespace

#define ZEK_CS_RETURN_ERR(expr)                                                                               \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

// Adds a point at pixel position x, y. A lasting insert into a simple-xy layer goes through
// sortSimpleXYPoints, which puts it in x order; other inserts append a band after the last one. A
// refused insert also returns 0, so callers must look at lastInsertedPoint: it is cleared first
// and set only at the very end.
long CControlSurfaceEvents::insertPointAt(int layer, double x, double y, bool temporary, int group) {
    lastInsertedPoint = noPoint;
    if (layer < 0 || layer >= layers.getCount()) return 0;
    CCSLayerStruct& l = layers[layer];
    if (!isSimpleXYParamMode && !l.paramCount) return 0;
    ZEK_CS_RETURN_ERR(clearHoveredPoints());
    if (selection) selection->clearSelectedPoints(false);
    if (isSimpleXYParamMode && isSimpleXYFromBridge) {
        updateLayer(layer);
        ZEK_CS_RETURN_ERR(sendLayerUpdates());
    }
    CRectangle const& a = actualArea;
    // An empty plot has no position to insert at.
    if (a.width <= 0.0 || a.height <= 0.0) return 0;
    // Pixel y grows downwards, so it is flipped: in a 400 x 200 plot at the origin, the pixel
    // (100, 50) gives nx = 0.25 and ny = 0.75.
    const double nx = (x - a.x) / a.width, ny = 1.0 - (y - a.y) / a.height;
    const double ax = convertNormVisualPosToAutomation(nx, false, layer);
    const double ay = convertNormVisualPosToAutomation(ny, true, layer);

    int newPoint = 0;
    if (isSimpleXYParamMode && !temporary) {
        if (l.pointCount < 1 || !l.paramXY) return 0;
        // Keeps the ends of the curve the outermost points. This relies on the layer being sorted,
        // with point 0 leftmost. With ends at 0 and 1, nx = 0.0005 is refused.
        if (l.getPoint(0).posX + SimpleXYInsertMargin > nx ||
            nx > l.getPoint(l.pointCount - 1).posX - SimpleXYInsertMargin)
            return 0;
        int count = 0, maxCount = 0;
        ZEK_CS_RETURN_ERR(getPointCount(layer, count, maxCount, group));
        if (count >= maxCount) return 0;
        groupUndo.registerParamChange(l.paramXY);
        const CPoint added(ax, ay);
        // The undo step is named by the drag that follows the double click.
        ZEK_CS_RETURN_ERR(sortSimpleXYPoints(layer, true, group, &added));
        updateLayerPointsFromParams(layer);
        const CPoint target(clamp01(convertAutomationToNormVisualPos(ax, false, layer)),
                            clampVisualPosY(convertAutomationToNormVisualPos(ay, true, layer)));
        // The sort doesn't report where the new point landed, so its number is found as the point
        // nearest to the target, which is clamped the same way as the points are. On a tie the
        // lowest number wins.
        double best = NoCandidate;
        for (int i = 0; i < l.pointCount; ++i) {
            CCSPointStruct const& p = l.getPoint(i);
            const double d = std::hypot(p.posX - target.x, p.posY - target.y);
            if (d < best) {
                best = d;
                newPoint = i;
            }
        }
    } else {
        // Reached without a count parameter by a temporary insert in simple-xy mode, which the
        // check at the top lets through.
        if (!l.paramCount) return 0;
        int n = 0, maxCount = 0;
        ZEK_CS_RETURN_ERR(getPointCount(layer, n, maxCount, group));
        // A full layer takes no further band: its parameters have no element for it.
        if (n >= maxCount) return 0;
        // Guards a snapped bandwidth against the reset to defaults after the loop.
        bool isBandwidthSnapped = false;
        // Writes element n of each parameter the layer has. With n = 3, elements 0 to 2 are in
        // use, the new band goes into element 3 and the count becomes 4. The count comes last in
        // the list, so the band's values are in place before it is counted.
        for (CUIParam* p : {l.paramX, l.paramY, l.paramBW, l.paramDyn, l.paramFilterMode, l.paramPrevFilterMode,
                            l.paramCount}) {
            if (!p) continue;
            if (!temporary) groupUndo.registerParamChange(p);
            if (p == l.paramCount) {
                p->setRealValue(0, CSubDouble(n + 1.0), group);
            } else if (p == l.paramX) {
                p->setAutomationValue(n, CSubDouble(ax), group);
            } else if (p == l.paramY) {
                p->setAutomationValue(n, CSubDouble(ay), group);
            } else if (p == l.paramFilterMode && l.paramX) {
                // A temporary band takes the sweep's filter type unless that is -1; otherwise the
                // type is picked from the position.
                const int sweepType = sweep.getFilterMode();
                const double type = temporary && sweepType != -1 ? sweepType : getFilterAutoType(layer, ax);
                p->setRealValue(n, CSubDouble(type), group);
            } else {
                p->setAutomationValue(n, CSubDouble(p->getDefAutomationValue(n, 0)), group);
            }
            // The bandwidth already got its default in the chain above. A temporary band replaces
            // it with the sweep's, a snapped one with a width from getSnapBandwidth.
            if (p != l.paramBW) continue;
            if (temporary) {
                p->setRealValue(n, CSubDouble(sweep.getBandwidth()), group);
            } else if (isSnapAddBand) {
                p->setRealValue(n, CSubDouble(getSnapBandwidth(layer, nx, DefaultSnapBandwidth)), group);
                isBandwidthSnapped = true;
            }
        }
        if (!temporary) groupUndo.submit(CString(names::UndoPointAdd));
        // Outside the undo step: a new band starts from the defaults.
        if (l.paramBW && !temporary && !isBandwidthSnapped) l.paramBW->reset(n, false, false, group, -1);
        // Also runs for a temporary band, unlike the bandwidth reset, which would wipe out the
        // sweep's value.
        if (l.paramDyn) l.paramDyn->reset(n, false, false, group, -1);
        updateLayerPointsFromParams(layer);
        newPoint = n;
    }
    if (!isSimpleXYParamMode && selection) selection->requestActivePoint(CCSPointIndex(layer, newPoint));
    ZEK_CS_RETURN_ERR(updateControlSurface());
    // Set after the update, so an error there leaves noPoint behind.
    lastInsertedPoint = CCSPointIndex(layer, newPoint);
    return 0;
}

// Removes a band by copying the last one into its place and lowering the count, so band order is
// not kept: deleting 1 of 5 moves element 4 into element 1. Numbers that referred to the last band
// no longer fit, and hover and selection are cleared beforehand. A simple-xy layer closes the gap
// instead, which keeps its x order.
long CControlSurfaceEvents::deletePoint(CCSPointIndex const& index, bool temporary, int group) {
    if (index.layer < 0 || index.layer >= layers.getCount()) return 0;
    CCSLayerStruct& l = layers[index.layer];
    ZEK_CS_RETURN_ERR(clearHoveredPoints());
    if (selection) selection->clearSelectedPoints(false);
    if (isSimpleXYParamMode && isSimpleXYFromBridge) {
        updateLayer(index.layer);
        ZEK_CS_RETURN_ERR(sendLayerUpdates());
    }
    // The sweep's layer is handled as a band layer even in simple-xy mode.
    const bool isSimpleXY = isSimpleXYParamMode && index.layer != sweep.getLayer();
    int count = 0;
    if (isSimpleXY) {
        int maxCount = 0;
        ZEK_CS_RETURN_ERR(getPointCount(index.layer, count, maxCount, group));
        // The ends of a simple-xy curve stay: deleting one resets it instead.
        if (index.point == 0 || index.point == count - 1) return restoreDefValue(index);
    } else {
        if (!l.paramCount) return 0;
        count = roundToInt(l.paramCount->getRealValue(0, group)[0]);
    }
    // A stale number (or an empty layer) must not move the last band anywhere.
    if (index.point < 0 || index.point >= count) return 0;
    // A temporary delete leaves a band alone when its type differs from the sweep's; -1 turns this
    // check off.
    if (temporary && sweep.getFilterMode() != -1 && l.paramFilterMode &&
        roundToInt(l.paramFilterMode->getRealValue(index.point, group)[0]) != sweep.getFilterMode())
        return 0;

    // The count is lowered last, and the local copy taken before the loop still names the last
    // band for each parameter.
    for (CUIParam* p : {l.paramXY, l.paramX, l.paramY, l.paramBW, l.paramDyn, l.paramFilterMode,
                        l.paramPrevFilterMode, l.paramCount}) {
        if (!p) continue;
        if (!temporary) groupUndo.registerParamChange(p);
        if (p == l.paramCount) {
            p->setRealValue(0, CSubDouble(count > 0 ? count - 1.0 : 0.0), group);
        } else if (isSimpleXY) {
            CArray<CSubDouble, 32> rest;
            for (int i = 0; i < count; ++i)
                if (i != index.point) rest.add(p->getAutomationValue(i, group));
            p->setAutomationValues(0, rest.getCount(), rest.getCount() ? &rest[0] : nullptr, true, group);
        } else {
            p->setAutomationValue(index.point, p->getAutomationValue(count - 1, group), group);
        }
    }
    if (!temporary) groupUndo.submit(CString(names::UndoPointRemove));
    updateLayerPointsFromParams(index.layer);
    return 0;
}

// Puts the points of a simple-xy layer in x order, with an optional new point, and writes them
// back only if the order changed. References to the points are renumbered to match.
long CControlSurfaceEvents::sortSimpleXYPoints(int layer, bool doSort, int group, CPoint const* added) {
    if (!isSimpleXYParamMode || !doSort || layer < 0 || layer >= layers.getCount()) return 0;
    CCSLayerStruct& l = layers[layer];
    if (!l.paramXY) return 0;
    int count = 0, maxCount = 0;
    ZEK_CS_RETURN_ERR(getPointCount(layer, count, maxCount, group));

    // Keyed by x; equal keys keep their order, an added point goes after them.
    CMap<int, CPointSortMapItem> sorted;
    auto insert = [&](double x, double y, int index) {
        // Points at x = 0.25 and 0.25003 both give 2500, so the second moves to 2501. The loop
        // further down relies on the map being walked in ascending key order.
        int key = roundToInt(x * SortKeyScale);
        while (sorted.findNode(key))
            ++key;
        sorted[key] = CPointSortMapItem{index, x, y};
    };
    for (int i = 0; i < count; ++i) {
        // During a drag the layer's shown positions are the input, otherwise the parameter's
        // stored values. All points are read before any is overwritten below.
        if (isDragStarted) {
            CCSPointStruct const& p = l.getPoint(i);
            insert(convertNormVisualPosToAutomation(p.posX, false, layer),
                   convertNormVisualPosToAutomation(p.posY, true, layer), i);
        } else {
            const CSubDouble v = l.paramXY->getAutomationValue(i, group);
            insert(v[0], v[1], i);
        }
    }
    if (added) {
        // The index -1 matches no position, so an added point forces the write below and never
        // enters the renumbering.
        insert(added->x, added->y, -1);
        ++count;
    }

    CArray<CSubDouble, 32> values;
    CMap<int, int> moved; // old number -> new number
    bool isChanged = false;
    int k = 0;
    for (auto& entry : sorted) {
        CPointSortMapItem const& item = entry.value;
        CSubDouble v(item.x);
        v[1] = item.y;
        values.add(v);
        // The layer's points are rewritten even when the order holds; the early return after the
        // loop skips only the renumbering and the parameter write.
        CCSPointStruct& p = l.getPoint(k);
        p.normX = convertAutomationToNormVisualPos(item.x, false, layer);
        p.normY = convertAutomationToNormVisualPos(item.y, true, layer);
        p.posX = clamp01(p.normX);
        p.posY = clampVisualPosY(p.normY);
        // Dragging point 1 past point 2 gives the order 0, 2, 1, so moved holds 2 -> 1 and 1 -> 2.
        // Points that stay put are not entered.
        if (item.index != k) {
            isChanged = true;
            if (item.index >= 0) moved[item.index] = k;
        }
        ++k;
    }
    if (!isChanged) return 0;

    // Each reference may pass through here only once per sort: a second pass would take the new
    // number for an old one and move it again.
    auto renumber = [&](CCSPointIndex& ref) {
        if (ref.layer != layer) return;
        if (auto* node = moved.findNode(ref.point)) ref.point = node->value;
    };
    if (dragInfo.isActive) {
        renumber(dragPoint);
        renumber(hoveredPoint);
    }
    for (CCSPointIndex& ref : hoveredPoints)
        renumber(ref);
    // The selection is renumbered before its segment ends are compared. If they no longer match
    // the dragged segment's from and to, the drag has turned the segment around.
    if (selection) {
        selection->renumberPoints(layer, moved);
        if (dragSegment >= 0 && dragSegment < segments.getCount() && selection->getSegmentEndCount() == 2)
            isSegmentReversed = selection->getSegmentEnd(0) != segments[dragSegment].from ||
                                selection->getSegmentEnd(1) != segments[dragSegment].to;
        else
            isSegmentReversed = false;
    }
    // count includes an added point. &values[0] is valid because a change needs at least one
    // entry.
    l.pointCount = count;
    l.paramXY->setAutomationValues(0, values.getCount(), &values[0], true, group);
    return 0;
}

#undef ZEK_CS_RETURN_ERR

} // namespace zek

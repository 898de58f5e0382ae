// Both directions of the mirror between a layer's points and its UI parameters:
// parameter changes rewrite points, marked points are written back as runs of
// consecutive elements, and the edited parameters are held during a gesture.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CControlSurfaceBase.h"
#include "CErrorCode.h"
#include "CParamBridge.h"
#include "CParamInterfaceConnector.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"

// Copies parameter values into layer points and sends edited points back to the parameters.
// Inbound, updateParamState converts automation values to visual positions, then refreshes the
// order, the readouts and the redraw state. Outbound, updateLayer and updateLayerPoint only mark
// what changed, and sendLayerUpdates later gathers the marks and writes them in one pass.
// pointCount must be right before elements are read, which is why the count is handled ahead of
// the coordinates.
#define SourcePath "UI/Controls/CControlSurfaceBase"

namespace zek {
namespace {

double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

int roundToInt(double v) {
    return (int)std::round(v);
}

} // namespace

void CControlSurfaceBase::activateParam(int layer, CUIParam*) {
    CCSLayerStruct& l = layers[layer];
    // The layer counts as active only if every position parameter passes its check, so all are
    // asked again whichever one triggered the call. deactivateParam needs no such round: one
    // inactive parameter is enough.
    l.isInactive = false;
    l.forEachPositionParam([&](CUIParam* p) {
        if (!l.isInactive && !p->checkActiveState()) l.isInactive = true;
    });
    requestLayoutUpdate();
}

void CControlSurfaceBase::deactivateParam(int layer, CUIParam*) {
    layers[layer].isInactive = true;
    requestLayoutUpdate();
}

// The special parameters are handled first and return early; the rest reach the shared loop over
// elements. A count below 1 asks for the whole layer.
long CControlSurfaceBase::updateParamState(int layer, CUIParam* param, int first, int count) {
    if (layer < 0 || layer >= layers.getCount() || !param) return 0;
    CCSLayerStruct& l = layers[layer];
    if (param == l.paramHover) return 0;
    if (param == l.paramFreeformDrawing) {
        l.isFreeformDrawing = double(param->getRealValue(0, -1)) > 0.5;
        requestLayoutUpdate();
        return 0;
    }
    if (param == l.paramHidePoints) {
        const bool hidden = double(param->getRealValue(0, -1)) > 0.5;
        // Only the change from shown to hidden clears the selection. A repeated update with the
        // same value leaves it alone.
        const bool became = hidden && !l.isPointsHidden;
        l.isPointsHidden = hidden;
        if (became && selection) selection->clearSelectedPoints(false);
        requestLayoutUpdate();
        return 0;
    }
    if (l.isEditable && layer == currentLayer) {
        CUIParam* keyParam = isSimpleXYParamMode ? l.paramXY : l.paramX;
        if (keyParam && keyParam->getBridge()) {
            // The key joins the group and the bridge's name, as in "Group=2,Bridge=" and then the
            // name, so it changes when either does.
            selectionKey = CString("Group=");
            selectionKey.append(CString::itos(keyParam->getCurrentGroup()));
            selectionKey.append(",Bridge=");
            selectionKey.append(keyParam->getBridge()->getFullName());
        }
    }
    if (param == l.paramCount) {
        if (long err = setLayerPointCount(layer, roundToInt(double(param->getRealValue(0, -1)))))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        // The selection value is read again after the count, because the point it names may only
        // exist now.
        if (l.paramSel)
            if (long err = updateParamState(layer, l.paramSel, 0, 0))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    // Elements may have come or gone since the last update, so the count is matched before any of
    // them is read.
    if (isSimpleXYParamMode) {
        int n = 0, maxCount = 0;
        if (long err = getPointCount(layer, n, maxCount, -1)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = setLayerPointCount(layer, n)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (param == l.paramSel) {
        // The value is one-based and 0 means no selection: 3 makes point 2 the next active one. A
        // 0 clears the active point only if that point belongs to this layer.
        const int v = roundToInt(double(param->getRealValue(0, -1)));
        if (v - 1 != -1) {
            if (selection) selection->setNextActivePoint(CCSPointIndex(layer, v - 1));
            return 0;
        }
        if (v == 0 && activePoint.layer == layer && selection)
            if (long err = selection->updateActivePoint(noPoint, true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }

    int from = first, to = first + count - 1;
    // A whole-layer request covers the larger of the two counts: 4 points and 6 elements give 0 to
    // 5. A range that does not fit falls back to all points, so first 2 with count 5 on 4 points
    // gives 0 to 3. An empty layer ends with to at -1, and the loops below do nothing.
    if (count < 1) {
        from = 0;
        to = std::max(l.pointCount, param->getElementCount(-1)) - 1;
    } else if (first < 0 || first + count - 1 >= l.pointCount) {
        from = 0;
        to = l.pointCount - 1;
    }

    // There is no return after this step. The shared loop then changes no coordinates, but the
    // readouts, order and layout are still refreshed.
    if (param == l.paramFilterMode) {
        if (long err = updateCurrentGraphPointAttr(false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        for (int i = from; i <= to; ++i)
            l.getPoint(i).filterMode = roundToInt(double(param->getRealValue(i, -1)));
    }

    // With no elements to read through the parameter, the points are taken straight from the
    // bridge's storage. The flag set here makes updateLayerPoint mark the whole layer instead of
    // one point.
    if (isSimpleXYParamMode && from == 0 && to == -1 && l.paramXY && l.paramXY->isActive() &&
        l.paramXY->getBridge()) {
        CParamBridge* bridge = l.paramXY->getBridge();
        CAudioParamStorage const& storage = bridge->getStorage();
        isSimpleXYFromBridge = true;
        int group = 0;
        // The first group with elements is used: counts of 0, 0 and 5 select group 2. If all are
        // empty, the layer is left as it is.
        while (group < storage.getGroupCount() && storage.getElementCount(group) == 0)
            ++group;
        if (group >= storage.getGroupCount()) return 0;
        l.pointCount = storage.getElementCount(group);
        for (int i = 0; i < l.pointCount; ++i) {
            CSubDouble real;
            bridge->getRealValue(group, i, real);
            CCSPointStruct& p = l.getPoint(i);
            p.posX = bridge->convertRealToAutomationValue(real[0], 0);
            p.posY = bridge->convertRealToAutomationValue(real[1], 1);
        }
        reorderLayerPoints(layer);
        requestLayoutUpdate();
        return 0;
    }

    bool isXChanged = false;
    isSimpleXYFromBridge = false;
    for (int i = from; i <= to; ++i) {
        CCSPointStruct& p = l.getPoint(i);
        if (param == l.paramXY) {
            const CSubDouble a = param->getAutomationValue(i, -1);
            // The norm values keep positions outside the view, while the pos values are held to
            // its edge: 1.2 stays 1.2 in normX and becomes 1.0 in posX. updateGluedY samples the
            // curve at normX, so it needs the unclamped value.
            p.normX = convertAutomationToNormVisualPos(a[0], false, layer);
            p.normY = convertAutomationToNormVisualPos(a[1], true, layer);
            p.posX = clamp01(p.normX);
            p.posY = clamp01(p.normY);
            isXChanged = true;
        } else if (param == l.paramX) {
            p.normX = convertAutomationToNormVisualPos(param->getAutomationValue(i, -1)[0], false, layer);
            p.posX = clamp01(p.normX);
            isXChanged = true;
        } else if (param == l.paramY) {
            p.normY = convertAutomationToNormVisualPos(param->getAutomationValue(i, -1)[0], true, layer);
            p.posY = clampVisualPosY(p.normY);
        } else if (param == l.paramBW) {
            p.bw = param->getAutomationValue(i, -1)[0];
        } else if (param == l.paramDyn) {
            p.dyn = param->getAutomationValue(i, -1)[0];
        }
    }
    if (long err = updateExportedReadouts()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    calcWeakUpdates();
    // Sorting reads the clamped positions, so it has to follow the loop that rewrites them.
    reorderLayerPoints(layer);
    if (isXChanged)
        if (long err = updateGluedY()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    requestLayoutUpdate();
    scrollToPointStart();
    return 0;
}

// The count comes first in the list, so that the parameters after it fill the right number of
// points. Errors are logged, not returned, and one failing parameter does not keep the others from
// being read.
void CControlSurfaceBase::updateLayerPointsFromParams(int layer) {
    reorderLayerPoints(layer);
    CCSLayerStruct& l = layers[layer];
    for (CUIParam* p : {l.paramCount, l.paramXY, l.paramX, l.paramY, l.paramBW, l.paramDyn, l.paramFilterMode,
                        l.paramPrevFilterMode})
        if (p) logParamInterfaceError(updateParamState(layer, p, 0, 0));
    requestLayoutUpdate();
}

// A mark on the whole layer covers its points, so their single marks are dropped. updateLayerPoint
// keeps the same rule by adding none while the layer is marked, and no point is gathered twice.
void CControlSurfaceBase::updateLayer(int layer) {
    dirtyLayers[layer] = true;
    dirtyPoints.erase(layer);
}

void CControlSurfaceBase::updateLayerPoint(CCSPointIndex const& index) {
    if (isSimpleXYParamMode && isSimpleXYFromBridge) {
        updateLayer(index.layer);
        return;
    }
    if (dirtyLayers.findNode(index.layer)) return;
    dirtyPoints[index.layer][index.point] = true;
}

// Values are gathered per parameter and element before any of them goes through pending. Linked
// changes go in first, so if a marked point touches the same element, its own value replaces the
// linked one.
long CControlSurfaceBase::sendLayerUpdates() {
    CPendingValues pending;
    CMap<int, bool> resort;

    for (CCSLinkedChangeStruct const& c : linkedChanges) {
        // The layer may have lost points since the change was noted, so an index that no longer
        // exists is dropped.
        if (!checkPointIndex(c.index)) continue;
        CCSLayerStruct& l = layers[c.index.layer];
        const int e = c.index.point;
        if ((c.isX || c.isY) && l.paramXY) {
            CSubDouble v = l.paramXY->getAutomationValue(e, -1);
            // The offset is added to the parameter's current value and held in range: 0.95 plus
            // 0.1 gives 1.
            v[0] = clamp01(v[0] + c.dx);
            v[1] = clamp01(v[1] + c.dy);
            pending[l.paramXY][e] = v;
        }
        if (c.isX && l.paramX) pending[l.paramX][e] = CSubDouble(clamp01(l.paramX->getAutomationValue(e, -1)[0] + c.dx));
        if (c.isY && l.paramY) pending[l.paramY][e] = CSubDouble(clamp01(l.paramY->getAutomationValue(e, -1)[0] + c.dy));
    }
    linkedChanges.clear();

    for (auto& entry : dirtyLayers) {
        if (entry.key < 0 || entry.key >= layers.getCount()) continue;
        for (int i = 0; i < layers[entry.key].pointCount; ++i)
            sendLayerUpdatesSinglePoint(entry.key, i, pending, resort);
    }
    dirtyLayers.clear();
    for (auto& entry : dirtyPoints) {
        if (entry.key < 0 || entry.key >= layers.getCount()) continue;
        for (auto& point : entry.value)
            sendLayerUpdatesSinglePoint(entry.key, point.key, pending, resort);
    }
    dirtyPoints.clear();

    for (auto& entry : pending) {
        CUIParam* param = entry.key;
        CMap<int, CSubDouble>& values = entry.value;
        for (auto it = values.begin(); it != values.end();) {
            CArray<CSubDouble, 32> run;
            const int first = it->key;
            // Neighbouring elements are joined into one write: keys 2, 3, 4 and 7 become a run of
            // three from 2 and a run of one from 7. This relies on the map giving its keys in
            // ascending order. The first key always matches, so a run is never empty when its
            // first value is addressed below.
            while (it != values.end() && it->key == first + run.getCount()) {
                run.add(it->value);
                ++it;
            }
            // The parameter is registered before its values change. The undo group is not
            // submitted here, so that remains with the caller.
            groupUndo.registerParamChange(param);
            param->setAutomationValues(first, run.getCount(), &run[0], false, -1);
        }
    }

    // Band mode keeps its order; a simple-xy layer stays sorted by x.
    if (isSimpleXYParamMode)
        for (auto& entry : resort)
            if (long err = sortSimpleXYPoints(entry.key, true, -1, nullptr))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// The main values only go into pending; sendLayerUpdates writes them. The stored position is
// visual and must be converted back to automation first. A layer change in x is noted in resort,
// because it can upset the order by x.
void CControlSurfaceBase::sendLayerUpdatesSinglePoint(int layer, int point, CPendingValues& pending,
                                                      CMap<int, bool>& resort) {
    CCSLayerStruct& l = layers[layer];
    CCSPointStruct const& p = l.getPoint(point);
    const double ax = convertNormVisualPosToAutomation(p.posX, false, layer);
    const double ay = convertNormVisualPosToAutomation(p.posY, true, layer);
    CSubDouble xy(ax);
    xy[1] = ay;
    if (l.paramXY) {
        pending[l.paramXY][point] = xy;
        resort[layer] = true;
    }
    if (l.paramX) {
        pending[l.paramX][point] = CSubDouble(ax);
        resort[layer] = true;
    }
    if (l.paramY) pending[l.paramY][point] = CSubDouble(ay);
    if (l.paramBW) pending[l.paramBW][point] = CSubDouble(p.bw);
    if (l.paramDyn) pending[l.paramDyn][point] = CSubDouble(p.dyn);

    // A temporary sweep point stands for elements in several groups. pending is keyed by parameter
    // and element alone and cannot name a group, so the other groups are written at once.
    if (!sweep.isTempPoint(CCSPointIndex(layer, point))) return;
    const int ownGroup = getAudioGroup(layer);
    for (auto& entry : sweep.getTempPoints()) {
        // The layer's own group is already covered by pending.
        if (entry.key == ownGroup) continue;
        const int element = entry.value.point;
        if (l.paramXY) {
            l.paramXY->setAutomationValue(element, xy, entry.key);
            resort[layer] = true;
        }
        if (l.paramX) {
            l.paramX->setAutomationValue(element, CSubDouble(ax), entry.key);
            resort[layer] = true;
        }
        if (l.paramY) l.paramY->setAutomationValue(element, CSubDouble(ay), entry.key);
        if (l.paramBW) l.paramBW->setAutomationValue(element, CSubDouble(p.bw), entry.key);
        if (l.paramDyn) l.paramDyn->setAutomationValue(element, CSubDouble(p.dyn), entry.key);
    }
}

// Slider mode compares each draw point with its last recorded state and redraws only the strips
// that differ. Outside slider mode, or when the number of draw points has changed, a full layout
// is requested instead.
void CControlSurfaceBase::calcWeakUpdates() {
    if (!isSliderMode) {
        requestLayoutUpdate();
        return;
    }
    auto isHovered = [&](CCSPointIndex const& index) { return hoveredPoints.find(index) >= 0; };
    auto isSelected = [&](CCSPointIndex const& index) { return selection && selection->isSelected(index); };
    if (drawPointsLast.getCount() == drawPoints.getCount()) {
        for (int i = 0; i < drawPointsLast.getCount(); ++i) {
            CCSDrawPointLast& last = drawPointsLast[i];
            CCSPointStruct const* p = getPointStruct(last.index);
            // A point that no longer exists counts as lying at 0, 0, so losing one that stood
            // elsewhere shows up as a move.
            const double x = p ? p->posX : 0.0;
            const double y = p ? p->posY : 0.0;
            const bool hovered = isHovered(last.index);
            const bool selected = isSelected(last.index);
            if (std::fabs(x - last.x) <= DBL_EPSILON && std::fabs(y - last.y) <= DBL_EPSILON &&
                hovered == last.isHovered && selected == last.isSelected)
                continue;
            // The new state is stored before the slider number is checked, so a point without a
            // slider is not reported as changed on every call.
            last.x = x;
            last.y = y;
            last.isHovered = hovered;
            last.isSelected = selected;
            const int slider = last.index.point;
            if (slider < 0 || slider >= sliderCount) continue;
            weakUpdatePending = true;
            // The strip also holds the knob's image, which is wider than its slider's bar.
            CRectangle r = sliders[slider].rect;
            // The two lists match in length but perhaps not in order, so the image is used only
            // when both entries name the same point.
            if (drawPoints[i].index == last.index) {
                double w = 0.0, h = 0.0;
                getFirstLayerSize(drawPoints[i].image, true, w, h);
                // The image size is applied to each side of the point: at (50,40) with w and h of
                // 8, the rectangle is 16 by 16 from (42,32).
                r.expandBy(CRectangle(drawPoints[i].x - w, drawPoints[i].y - h, 2.0 * w, 2.0 * h));
            }
            CRectangle const& total = getViewArea()->getTotalArea();
            // The strip runs the full length of the slider's direction, so the knob's old place is
            // repainted along with the new one. A vertical slider at x 30 and 20 wide redraws 20
            // by the total height.
            if (layers[last.index.layer].isVertical)
                redrawArea(CRectangle(r.x, 0.0, r.width, total.height));
            else
                redrawArea(CRectangle(0.0, r.y, total.width, r.height));
        }
        return;
    }
    drawPointsLast.clear();
    for (CCSDrawPoint const& d : drawPoints) {
        CCSDrawPointLast& last = drawPointsLast.add();
        last.index = d.index;
        last.isHovered = isHovered(d.index);
        last.isSelected = isSelected(d.index);
        if (CCSPointStruct const* p = getPointStruct(d.index)) {
            last.x = p->posX;
            last.y = p->posY;
        }
    }
    requestLayoutUpdate();
}

void CControlSurfaceBase::holdEditableLayers() {
    for (CCSLayerStruct& l : layers)
        if (l.isEditable) l.forEachPositionParam([](CUIParam* p) { p->holdUpdates(); });
}

// Release is delayed: a timer is created, and its tick arrives as EventUnholdTimer. If an earlier
// timer is still waiting, its release is carried out first, so at most one is bound at a time.
long CControlSurfaceBase::unholdEditableLayers() {
    if (unholdTimer.get())
        if (long err = doUnholdEditableLayers()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CAttributeMap args;
    args[CString(names::AttrInterval)] = getDoubleAttribute(CString(names::AttrUnholdTime));
    CObject* timer = nullptr;
    if (long err = createChild(timer, getStringAttribute(CString(names::AttrIntervalTimerTag)),
                               CString(names::NameUnholdTimer), false, &args, nullptr)) {
        // A failed creation can still hand back an object, which must be released here because
        // nothing has been bound to it yet.
        if (timer) timer->release();
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    unholdTimer.bindRequired(this, timer->getFullName(), CString(), nullptr, CString());
    unholdTimer.listen(CString(names::EventTick), CString(names::EventUnholdTimer));
    return 0;
}

long CControlSurfaceBase::doUnholdEditableLayers() {
    if (CObject* timer = unholdTimer.get()) {
        // The reference is dropped before the timer is released, so unholdTimer does not point at
        // a released object.
        unholdTimer.reset();
        timer->release();
    }
    long first = 0;
    for (CCSLayerStruct& l : layers)
        if (l.isEditable)
            l.forEachPositionParam([&](CUIParam* p) {
                // Every parameter is released even after a failure, so none stays held because
                // another went wrong. The first error is returned and later results go to the log.
                const long err = p->unholdUpdates();
                if (!first) first = err;
                else logParamInterfaceError(err);
            });
    if (first) return ZEK_PASS_ERROR(first, SourcePath, getFullName());
    return 0;
}

// Only order changes; the points keep their numbers. With posX of 0.5, 0.2 and 0.8 a sorted layer
// gets 1, 0, 2, and an unsorted one 0, 1, 2. A vertical layer is sorted by posY.
void CControlSurfaceBase::reorderLayerPoints(int layer) {
    CCSLayerStruct& l = layers[layer];
    l.order.clear();
    for (int i = 0; i < l.pointCount; ++i)
        l.order.add(i);
    if (!l.isSorted) return;
    // A stable insertion sort: equal coordinates keep ascending point numbers.
    auto key = [&](int i) { return l.isVertical ? l.getPoint(i).posY : l.getPoint(i).posX; };
    for (int i = 1; i < l.order.getCount(); ++i) {
        const int moving = l.order[i];
        int j = i;
        while (j > 0 && key(l.order[j - 1]) > key(moving)) {
            l.order[j] = l.order[j - 1];
            --j;
        }
        l.order[j] = moving;
    }
}

// --- Layer setters ---

void CControlSurfaceBase::setLayerColorSwatch(int layer, CColorSwatch* swatch) {
    CCSLayerStruct& l = layers[layer];
    // The product never clears a swatch once set: none keeps the old one.
    if (!swatch || l.colorSwatch.get() == swatch) return;
    l.colorSwatch.bindRequired(this, swatch->getFullName(), CString(), nullptr, CString());
    requestLayoutUpdate();
}

// Like the other simple setters here, this does not check the layer number, so the caller must
// pass an existing one. Only setLayerPointCount tests it.
void CControlSurfaceBase::setLayerFreeformDrawingDistanceThreshold(int layer, double value) {
    layers[layer].freeformThreshold = value;
}

void CControlSurfaceBase::setLayerFreeformDrawingPointCount(int layer, int value) {
    layers[layer].freeformPointCount = value;
}

void CControlSurfaceBase::setLayerIsDragSegments(int layer, bool value) {
    if (layers[layer].isDragSegments == value) return;
    layers[layer].isDragSegments = value;
    requestLayoutUpdate();
}

void CControlSurfaceBase::setLayerIsEditable(int layer, bool value) {
    if (layers[layer].isEditable == value) return;
    layers[layer].isEditable = value;
    requestLayoutUpdate();
}

void CControlSurfaceBase::setLayerIsVisible(int layer, bool value) {
    if (layers[layer].isVisible == value) return;
    layers[layer].isVisible = value;
    requestLayoutUpdate();
}

// Switching sorting off leaves the current order standing until reorderLayerPoints next runs and
// restores plain numbering.
void CControlSurfaceBase::setLayerIsSorted(int layer, bool value) {
    if (layers[layer].isSorted == value) return;
    layers[layer].isSorted = value;
    if (value) reorderLayerPoints(layer);
}

void CControlSurfaceBase::setLayerIsVertical(int layer, bool value) {
    if (layers[layer].isVertical == value) return;
    layers[layer].isVertical = value;
    // The direction decides which coordinate is the sort key, so a sorted layer has to be ordered
    // anew.
    if (layers[layer].isSorted) reorderLayerPoints(layer);
}

long CControlSurfaceBase::setLayerPointCount(int layer, int n) {
    if (layer < 0 || layer >= layers.getCount()) return 0;
    CCSLayerStruct& l = layers[layer];
    if (n == l.pointCount) return 0;
    const int old = l.pointCount;
    // The new count must be set before the parameters are read. updateParamState would otherwise
    // find the new elements out of range, and in simple-xy mode it calls back here, where the
    // equal count ends the recursion.
    l.pointCount = n;
    if (n > old)
        for (CUIParam* p : {l.paramXY, l.paramX, l.paramY, l.paramBW, l.paramDyn})
            if (p)
                if (long err = updateParamState(layer, p, old, n - old))
                    return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    reorderLayerPoints(layer);
    requestLayoutUpdate();
    return 0;
}

// The new points bring their own settings, but the filter mode is carried over, and so is each
// coordinate not marked as fixed. Points beyond the old number keep what they came with.
void CControlSurfaceBase::setLayerPoints(int layer, CInitArray<CCSPointStruct, 32> const& points) {
    CCSLayerStruct& l = layers[layer];
    const CInitArray<CCSPointStruct, 32> old = l.points;
    l.points = points;
    for (int i = 0; i < std::min(old.getCount(), l.points.getCount()); ++i) {
        CCSPointStruct& p = l.points[i];
        if (!p.isFixedX) p.posX = old[i].posX;
        if (!p.isFixedY) p.posY = old[i].posY;
        p.filterMode = old[i].filterMode;
    }
    // The hover state may name points from the replaced set, so it is dropped before redrawing.
    hoveredPoints.clear();
    hoveredPoint = noPoint;
    redrawPending = true;
    redrawAll();
    if (selection && checkPointIndex(selection->getActivePoint()))
        selection->selectPoint(selection->getActivePoint(), false);
    // The parameters have the last word: coordinates backed by one are read from it again, over
    // the values carried across above.
    updateLayerPointsFromParams(layer);
}

} // namespace zek

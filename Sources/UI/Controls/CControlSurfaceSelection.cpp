/*
 * Keeps which points of a control surface are selected and steers which one is active. The
 * selection lists change at once, but a new active point is only requested by writing a layer's
 * paramSel; updateActivePoint is what stores it in the surface, and it selects the point as well.
 * A press on a point and stepping with selectNextActivePoint both run through selectPoint and
 * requestActivePoint, while a picked segment selects its two ends and leaves the active point
 * alone. The surface pointer is used without a null check, so setControlSurface has to come first.
 */
#include "CControlSurfaceSelection.h"

#include "CControlSurfaceEvents.h"
#include "CErrorCode.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"

#define SourcePath "UI/Controls/CControlSurfaceSelection"

namespace zek {

long CControlSurfaceSelection::setControlSurface(CControlSurfaceBase* surface) {
    surface_ = surface;
    return 0;
}

// A refused index is dropped silently, so callers can't tell from the return. With carry false a
// point that is already selected stays selected but loses its carried mark.
void CControlSurfaceSelection::selectPoint(CCSPointIndex const& index, bool carry) {
    if (!surface_->checkPointIndex(index)) return;
    auto const& l = surface_->getLayer(index.layer);
    if (l.isInactive || l.isPointsHidden || l.isFreeformDrawing) return;
    if (!isSelected(index)) selected_.add(index);
    if (carry) {
        if (carried_.find(index) < 0) carried_.add(index);
    } else {
        carried_.remove(index);
    }
}

long CControlSurfaceSelection::selectPointAt(double x, double y, bool toggle, bool editableOnly) {
    surface_->redrawAll();
    if (surface_->drawPoints.isEmpty()) return 0;
    const int i = surface_->getNearestDrawPoint(x, y, editableOnly, false, 1e10, false);
    if (i < 0) {
        selectedSegment_ = surface_->getNearestSegment(x, y, editableOnly);
        if (selectedSegment_ >= 0) {
            // A picked segment moves only vertically.
            if (auto* events = dynamic_cast<CControlSurfaceEvents*>(surface_)) events->dragInfo.fixDeltaX(true, false);
            auto const& segment = surface_->segments[selectedSegment_];
            selectPoint(segment.from, false);
            selectPoint(segment.to, false);
            // Both ends are recorded even if selectPoint refused one of them, so segmentEnds_ may
            // name points that are not in selected_.
            segmentEnds_.clear();
            segmentEnds_.add(segment.from);
            segmentEnds_.add(segment.to);
        }
    } else {
        const CCSPointIndex index = surface_->drawPoints[i].index;
        if (isSelected(index) && toggle) {
            // The active point is given up before the point leaves the selection; otherwise a
            // deselected point would stay active.
            if (index == surface_->activePoint) requestActivePoint(CCSPointIndex());
            clearSelectedPoint(index);
            return 0;
        }
        requestActivePoint(index);
        selectPoint(index, true);
    }
    surface_->calcWeakUpdates();
    return 0;
}

// index must not refer to an element of selected_ or carried_, because both are emptied before it
// is read. Clearing with false avoids writing "none" to the parameter just before the new number.
void CControlSurfaceSelection::selectPointAndMakeActive(CCSPointIndex const& index) {
    clearSelectedPoints(false);
    selectPoint(index, false);
    requestActivePoint(index);
}

bool CControlSurfaceSelection::hasSelectedPointsAt(double x, double y) const {
    for (auto const& d : surface_->drawPoints) {
        CRectangle const& r = d.rect;
        // Left and top edges count, right and bottom don't: a rectangle at x 10 with width 8 is
        // hit from 10 up to but not including 18.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height && isSelected(d.index)) return true;
    }
    return false;
}

void CControlSurfaceSelection::clearSelectedSegment() {
    // Without this test a call with no segment picked would replace the current selection with the
    // copy from an earlier press.
    if (selectedSegment_ < 0) return;
    selected_ = savedAtPress_;
    selectedSegment_ = -1;
    segmentEnds_.clear();
}

void CControlSurfaceSelection::clearSelectedPoint(CCSPointIndex const& index) {
    selected_.remove(index);
    carried_.remove(index);
}

void CControlSurfaceSelection::clearSelectedPoints(bool clearActive) {
    selected_.clear();
    carried_.clear();
    if (clearActive) requestActivePoint(CCSPointIndex());
    surface_->redrawAll();
}

// Each index is looked up once by its old number, so a swap such as 2 -> 3 and 3 -> 2 comes out
// right. Numbers without an entry in moved stay as they are.
void CControlSurfaceSelection::renumberPoints(int layer, CMap<int, int> const& moved) {
    for (auto* list : {&selected_, &segmentEnds_})
        for (CCSPointIndex& index : *list)
            if (index.layer == layer)
                if (auto* node = moved.findNode(index.point)) index.point = node->value;
}

void CControlSurfaceSelection::validateSelectedPoints() {
    // Runs from the end because erase moves the later entries down by one.
    for (auto* list : {&selected_, &carried_})
        for (int i = list->getCount() - 1; i >= 0; --i)
            if (!surface_->checkPointIndex((*list)[i])) list->erase(i);
}

CControlSurfaceSelection::CCSPointIndex const& CControlSurfaceSelection::getActivePoint() const {
    return surface_->activePoint;
}

// The parameter holds the point number plus one, with 0 for none: point 4 is written as 5. When
// the active point's layer uses another bridge, or nothing valid is requested, its parameter is
// set to 0 first, so two layers don't both claim an active point.
void CControlSurfaceSelection::requestActivePoint(CCSPointIndex const& index) {
    const bool valid = index.layer >= 0 && index.layer < surface_->getLayerCount();
    CUIParam* requested = valid ? surface_->getLayer(index.layer).paramSel : nullptr;
    CCSPointIndex const& active = surface_->activePoint;
    if (active.layer >= 0 && active.layer < surface_->getLayerCount())
        if (CUIParam* current = surface_->getLayer(active.layer).paramSel)
            if (!requested || current->getBridge() != requested->getBridge()) current->setRealValue(0, 0.0, -1);
    if (requested) requested->setRealValue(0, double(index.point + 1), -1);
}

void CControlSurfaceSelection::setNextActivePoint(CCSPointIndex const& index) {
    surface_->nextActivePoint = index;
}

long CControlSurfaceSelection::updateActivePoint(CCSPointIndex const& index, bool clearNext) {
    if (clearNext) surface_->nextActivePoint = CCSPointIndex();
    if (surface_->isSimpleXYParamMode) return 0;
    const CCSPointIndex before = surface_->activePoint;
    const bool valid = surface_->checkPointIndex(index);
    // The attribute goes first: if it fails, activePoint keeps its old value.
    if (long err = surface_->setAttribute(CString(names::AttrCurposBandSel), valid ? index.point : -1, true))
        return ZEK_PASS_ERROR(err, SourcePath, surface_->getFullName());
    surface_->activePoint = valid ? index : CCSPointIndex();
    if (valid) selectPoint(index, false);
    if (surface_->activePoint != before) surface_->requestLayoutUpdate();
    return 0;
}

void CControlSurfaceSelection::actualizeNextActivePoint() {
    if (surface_->nextActivePoint.layer == -1) return;
    // clearNext has to be false here, since index refers to nextActivePoint itself and would be
    // wiped before use. All three calls run before the loop looks at the first error, so one
    // failure doesn't skip the others.
    for (long err : {updateActivePoint(surface_->nextActivePoint, false), surface_->updateExportedReadouts(),
                     surface_->updateCurrentGraphPointAttr(false)})
        if (err) {
            CErrorCodeInfo::fromCode(err)->echoLines();
            freeErrorCode(err);
        }
    surface_->nextActivePoint = CCSPointIndex();
}

long CControlSurfaceSelection::selectNextActivePoint(int step) {
    if (surface_->getLayerCount() == 0) return 0;
    const int layer = surface_->currentLayer;
    if (!surface_->activePoint.isDefined()) {
        selectPointAndMakeActive(CCSPointIndex(layer, 0));
        return 0;
    }
    // Window x times 1000; equal x keep the drawing order.
    CMap<long long, CCSPointIndex> byX;
    for (auto const& d : surface_->drawPoints) {
        // Two points at x 120 get the keys 120000 and 120001, both still below 121000 for the next
        // pixel. The cast comes before the product to keep it out of int range.
        long long key = (long long)d.pixelX * 1000;
        while (byX.find(key).getNode()) ++key;
        byX[key] = d.index;
    }
    CStructArray<CCSPointIndex, 32> order;
    for (auto const& node : byX) order.add(node.value);
    if (order.isEmpty()) return 0;
    // An active point that isn't drawn gives -1 from find, so +1 leads to the first entry and -1
    // to the last. Any overshoot lands on an end: with 4 entries, 3 + 1 becomes 0.
    int q = order.find(surface_->activePoint) + step;
    if (q >= order.getCount()) q = 0;
    if (q < 0) q = order.getCount() - 1;
    CCSPointIndex next = order[q];
    // A draw entry that is no valid point is replaced by its layer's first point going forward, or
    // its last going back.
    if (!surface_->checkPointIndex(next))
        next.point = step >= 1 ? 0 : surface_->getLayer(next.layer).pointCount - 1;
    selectPointAndMakeActive(next);
    return 0;
}

void CControlSurfaceSelection::rememberStateBeforeSweep() {
    surface_->activePointBeforeSweep = surface_->activePoint;
    savedBeforeSweep_ = selected_;
}

// Pairs with one rememberStateBeforeSweep: the copy is emptied here, so a second call would leave
// nothing selected. The selection returns at once, the active point only through its parameter.
void CControlSurfaceSelection::restoreStateBeforeSweep() {
    selected_ = savedBeforeSweep_;
    savedBeforeSweep_.clear();
    requestActivePoint(surface_->activePointBeforeSweep);
}

bool CControlSurfaceSelection::canScalePoint(CUIParam* param, int point) const {
    if (selected_.isEmpty()) return true;
    for (int l = 0; l < surface_->getLayerCount(); ++l) {
        auto const& layer = surface_->getLayer(l);
        // The test of param itself keeps a null param from matching layers that have no xy or y
        // parameter.
        if ((layer.paramXY == param || layer.paramY == param) && param && isSelected(CCSPointIndex(l, point)))
            return true;
    }
    return false;
}

} // namespace zek

// The sweep's temporary bands and the unit labels it retitles while it runs.
#include "CControlSurfaceSweep.h"

#include "CControlSurfaceEvents.h"
#include "CErrorCode.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"
#include "WindowNames.h"

#define SourcePath "UI/Controls/CControlSurfaceSweep"

namespace zek {

namespace {

// The audio group an item of the group list names: the number after its last
// ";", counted from 1; false for an item without ";".
bool parseGroupItem(CString const& item, int& group) {
    // The last ";" decides, so the text before it may contain others: "A;B;3" gives group 2.
    const int at = item.rfindChar(';');
    if (at < 0) return false;
    group = item.substr(at + 1).getInt(0) - 1;
    return true;
}

} // namespace

// With a filter mode of -1 the group list is never bound. updateAudioGroups then leaves no groups,
// and a start inserts nothing.
long CControlSurfaceSweep::setControlSurface(CControlSurfaceBase* surface) {
    surface_ = surface;
    filterMode_ = surface->getIntAttribute(CString(names::AttrTempPointFilterMode));
    if (filterMode_ != -1)
        groupList_.bindRequired(surface, CString(), CString(), nullptr, CString(names::AttrTempPointAudioGroups));
    const int layer = surface->getLayerByName(surface->getStringAttribute(CString(names::AttrTempPointLayerName)));
    // An unknown layer name keeps the present layer_, which is 0 at first.
    if (layer >= 0) layer_ = layer;
    return 0;
}

void CControlSurfaceSweep::updateAudioGroups() {
    audioGroups_.clear();
    // Two items naming the same group must not give it two bands, as tempPoints_ holds one point
    // per group.
    auto addGroup = [&](int group) {
        if (audioGroups_.find(group) < 0) audioGroups_.add(group);
    };
    CValueList* list = groupList_.get();
    if (!list) return;
    for (CString const& item : list->getValues(true)) {
        int group = 0;
        if (parseGroupItem(item, group)) addGroup(group);
    }
    CControlSurfaceBase& s = *surface_;
    const int current = s.currentLayer;
    // The current layer's group joins even if the list doesn't name it. The result therefore
    // depends on currentLayer at the time of the call.
    if (current >= 0 && current < s.layers.getCount() && s.layers[current].paramCount)
        addGroup(s.layers[current].paramCount->getCurrentGroup());
}

long CControlSurfaceSweep::findUnitLabels(CObject*& labelX, CObject*& labelY) const {
    cptr<CObject*> x, y;
    if (long err = surface_->findObjectByAttr(x, CString(names::AttrLabelUnitsX), true))
        return ZEK_PASS_ERROR(err, SourcePath, surface_->getFullName());
    if (long err = surface_->findObjectByAttr(y, CString(names::AttrLabelUnitsY), true))
        return ZEK_PASS_ERROR(err, SourcePath, surface_->getFullName());
    // Both outputs are written only once both lookups have succeeded; after an error the caller's
    // pointers are unchanged.
    labelX = x.get();
    labelY = y.get();
    return 0;
}

long CControlSurfaceSweep::setUnitTitles(CString const& x, CString const& y) const {
    CObject *labelX = nullptr, *labelY = nullptr;
    if (long err = findUnitLabels(labelX, labelY)) return ZEK_PASS_ERROR(err, SourcePath, surface_->getFullName());
    if (long err = labelX->setAttributeLiteral(CString(names::AttrTitle), x, true))
        return ZEK_PASS_ERROR(err, SourcePath, surface_->getFullName());
    if (long err = labelY->setAttributeLiteral(CString(names::AttrTitle), y, true))
        return ZEK_PASS_ERROR(err, SourcePath, surface_->getFullName());
    return 0;
}

long CControlSurfaceSweep::startSweepingMode(double x, double y) {
    CControlSurfaceBase& s = *surface_;
    auto* events = dynamic_cast<CControlSurfaceEvents*>(surface_);
    if (!events) return 0;
    // The titles are taken before anything is inserted: a start that fails half
    // way still runs, and its release must put back these titles, not older ones.
    hasSavedTitles_ = false;
    CObject *labelX = nullptr, *labelY = nullptr;
    if (long err = findUnitLabels(labelX, labelY)) {
        // Missing labels don't stop the start at this point. The bands still go in, and
        // setUnitTitles reports the error at the end.
        freeErrorCode(err);
    } else {
        savedTitleX_ = labelX->getStringAttribute(CString(names::AttrTitle));
        savedTitleY_ = labelY->getStringAttribute(CString(names::AttrTitle));
        hasSavedTitles_ = true;
    }

    // Has to come before updateAudioGroups, getAudioGroup and the inserts, which all work on
    // currentLayer.
    if (s.isSimpleXYParamMode) {
        savedLayer_ = s.currentLayer;
        s.currentLayer = layer_;
    }
    tempPoints_.clear();
    sweepPoint_ = CCSPointIndex();
    updateAudioGroups();
    // Without a band the sweep does not run and no release stops it: the layer
    // goes back now.
    auto failed = [&](long err) {
        // Once a band exists the layer stays switched, because stopSweepingMode will bring it
        // back.
        if (tempPoints_.isEmpty()) restoreLayer();
        return ZEK_PASS_ERROR(err, SourcePath, s.getFullName());
    };
    const int ownGroup = s.getAudioGroup(s.currentLayer);
    for (int group : audioGroups_) {
        // The own group is left for last, so that lastInsertedPoint ends up as the sweep point.
        // With groups 0, 1 and 2 and own group 1 the order is 0, 2, 1.
        if (group == ownGroup) continue;
        if (long err = events->insertPointAt(s.currentLayer, x, y, true, group)) return failed(err);
        // An insert can return without an error and still leave no defined point; that group then
        // gets no entry and nothing to delete later.
        if (s.lastInsertedPoint.isDefined()) tempPoints_[group] = s.lastInsertedPoint;
    }
    if (audioGroups_.find(ownGroup) >= 0) {
        if (long err = events->insertPointAt(s.currentLayer, x, y, true, ownGroup)) return failed(err);
        if (s.lastInsertedPoint.isDefined()) {
            tempPoints_[ownGroup] = sweepPoint_ = s.lastInsertedPoint;
            if (CControlSurfaceSelection* selection = s.selection) {
                // The old active point is given up too, then the sweep point is selected as
                // carried.
                selection->clearSelectedPoints(true);
                selection->selectPoint(sweepPoint_, true);
            }
        }
    }
    // A start that inserted nothing leaves the labels and the layer as they were.
    if (tempPoints_.isEmpty()) {
        restoreLayer();
        return 0;
    }
    // An error here doesn't undo the start: the bands are in place, hasTempPoint is true and the
    // release still has to stop the sweep.
    if (long err = setUnitTitles(CString(names::TitleSweepUnitsX), CString(names::TitleSweepUnitsY)))
        return ZEK_PASS_ERROR(err, SourcePath, s.getFullName());
    return 0;
}

long CControlSurfaceSweep::stopSweepingMode() {
    CControlSurfaceBase& s = *surface_;
    auto* events = dynamic_cast<CControlSurfaceEvents*>(surface_);
    if (!events) return 0;
    for (auto& entry : tempPoints_) {
        CCSPointIndex const point = entry.value;
        if (point.layer < 0 || point.layer >= s.layers.getCount()) continue;
        // The width has to be read before deletePoint, as the point's number no longer stands for
        // this band afterwards. Only the sweep point's width is kept, not that of the bands in the
        // other groups.
        CUIParam* bw = s.layers[point.layer].paramBW;
        // The next sweep starts with the width this one ended with.
        if (point == sweepPoint_ && bw) bandwidth_ = bw->getRealValue(point.point, -1)[0];
        if (long err = events->deletePoint(point, true, entry.key))
            return ZEK_PASS_ERROR(err, SourcePath, s.getFullName());
    }
    tempPoints_.clear();
    sweepPoint_ = CCSPointIndex();
    if (hasSavedTitles_) {
        // The flag drops before the titles are written, so a failed write isn't repeated by a
        // later stop with titles that are out of date by then.
        hasSavedTitles_ = false;
        if (long err = setUnitTitles(savedTitleX_, savedTitleY_))
            return ZEK_PASS_ERROR(err, SourcePath, s.getFullName());
    } else {
        CObject *labelX = nullptr, *labelY = nullptr;
        if (long err = findUnitLabels(labelX, labelY)) return ZEK_PASS_ERROR(err, SourcePath, s.getFullName());
    }
    restoreLayer();
    return 0;
}

void CControlSurfaceSweep::restoreLayer() {
    // savedLayer_ is -1 when nothing is saved, which makes a repeated call harmless: after a
    // failed start has restored the layer, another call changes nothing.
    if (!surface_->isSimpleXYParamMode || savedLayer_ < 0) return;
    surface_->currentLayer = savedLayer_;
    savedLayer_ = -1;
}

// --- The surface's side: the press starts the sweep, the release stops it ---

long CControlSurfaceEvents::startSweepingMode(double x, double y) {
    if (long err = sweep.startSweepingMode(x, y)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Works the same way through deletePoint. A call with no temporary bands deletes nothing but still
// deals with the labels and the layer.
long CControlSurfaceEvents::stopSweepingMode() {
    if (long err = sweep.stopSweepingMode()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek

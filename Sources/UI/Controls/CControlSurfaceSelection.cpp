#include "CControlSurfaceSelection.h"

#include "CControlSurfaceBase.h"
#include "CErrorCode.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"

#define SourcePath "UI/Controls/CControlSurfaceSelection"

namespace zek {

long CControlSurfaceSelection::setControlSurface(CControlSurfaceBase* surface) {
    surface_ = surface;
    return 0;
}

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

void CControlSurfaceSelection::clearSelectedPoint(CCSPointIndex const& index) {
    selected_.remove(index);
    carried_.remove(index);
}

void CControlSurfaceSelection::clearSelectedPoints(bool clearActive) {
    selected_.clear();
    carried_.clear();
    // Requesting no active point writes the selection parameters; that joins with
    // the gestures. The points themselves are gone from the lists already.
    (void)clearActive;
    surface_->redrawAll();
}

void CControlSurfaceSelection::validateSelectedPoints() {
    for (auto* list : {&selected_, &carried_})
        for (int i = list->getCount() - 1; i >= 0; --i)
            if (!surface_->checkPointIndex((*list)[i])) list->erase(i);
}

CControlSurfaceSelection::CCSPointIndex const& CControlSurfaceSelection::getActivePoint() const {
    return surface_->activePoint;
}

void CControlSurfaceSelection::setNextActivePoint(CCSPointIndex const& index) {
    surface_->nextActivePoint = index;
}

long CControlSurfaceSelection::updateActivePoint(CCSPointIndex const& index, bool clearNext) {
    if (clearNext) surface_->nextActivePoint = CCSPointIndex();
    if (surface_->isSimpleXYParamMode) return 0;
    const CCSPointIndex before = surface_->activePoint;
    const bool valid = surface_->checkPointIndex(index);
    if (long err = surface_->setAttribute(CString(names::AttrCurposBandSel), valid ? index.point : -1, true))
        return ZEK_PASS_ERROR(err, SourcePath, surface_->getFullName());
    surface_->activePoint = valid ? index : CCSPointIndex();
    if (valid) selectPoint(index, false);
    if (surface_->activePoint != before) surface_->requestLayoutUpdate();
    return 0;
}

bool CControlSurfaceSelection::canScalePoint(CUIParam* param, int point) const {
    if (selected_.isEmpty()) return true;
    for (int l = 0; l < surface_->getLayerCount(); ++l) {
        auto const& layer = surface_->getLayer(l);
        if ((layer.paramXY == param || layer.paramY == param) && param && isSelected(CCSPointIndex(l, point)))
            return true;
    }
    return false;
}

} // namespace zek

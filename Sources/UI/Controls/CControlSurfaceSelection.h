#pragma once
#include "CArray.h"
#include "CControlSurfaceStructs.h"

namespace zek {

class CControlSurfaceBase;
class CUIParam;

// One selection context of a control surface: the points selected while one
// (group, bridge) pair is edited, in selection order, and the points picked by
// hand ("carried" into another context of a layer shared by all groups). The
// active point is the surface's. Owned by the surface's map of contexts. UI thread.
//
// Holds what the model needs so far: selecting, clearing, validating and the
// active point requested through "ui-param-sel"; picking at a position, stepping
// the active point and the sweep's saved state join with the gestures.
class CControlSurfaceSelection {
public:
    using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

    long setControlSurface(CControlSurfaceBase* surface);
    // Only a valid point of a layer that is active, shows its points and is not in
    // freeform drawing; appended once.
    void selectPoint(CCSPointIndex const& index, bool carry);
    void clearSelectedPoint(CCSPointIndex const& index);
    void clearSelectedPoints(bool clearActive);
    bool isSelected(CCSPointIndex const& index) const { return selected_.find(index) >= 0; }
    int getSelectedPointCount(bool carried) const { return (carried ? carried_ : selected_).getCount(); }
    CCSPointIndex const& getSelectedPoint(int i, bool carried) const { return (carried ? carried_ : selected_)[i]; }
    // The two ends of the selected segment, in the segment's order, or none.
    int getSegmentEndCount() const { return segmentEnds_.getCount(); }
    CCSPointIndex const& getSegmentEnd(int i) const { return segmentEnds_[i]; }
    // Drops points that no longer exist, keeping the order of the rest.
    void validateSelectedPoints();

    CCSPointIndex const& getActivePoint() const;
    void setNextActivePoint(CCSPointIndex const& index);
    // Makes a valid index the active point ("curpos-band-sel" its number) and
    // selects it; anything else clears the active point.
    long updateActivePoint(CCSPointIndex const& index, bool clearNext);
    // True when nothing is selected or the point of a layer whose xy or y
    // parameter is param is selected.
    bool canScalePoint(CUIParam* param, int point) const;

private:
    CStructArray<CCSPointIndex, 32> selected_;
    CStructArray<CCSPointIndex, 32> segmentEnds_;
    CStructArray<CCSPointIndex, 32> carried_;
    CControlSurfaceBase* surface_ = nullptr;
};

} // namespace zek

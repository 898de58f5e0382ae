#pragma once
#include "CArray.h"
#include "CControlSurfaceStructs.h"
#include "CMap.h"

namespace zek {

class CControlSurfaceBase;
class CUIParam;

// One selection context of a control surface: the points selected while one
// (group, bridge) pair is edited, in selection order, and the points picked by
// hand ("carried" into another context of a layer shared by all groups). The
// active point is the surface's. Owned by the surface's map of contexts. UI thread.
//
class CControlSurfaceSelection {
public:
    using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

    long setControlSurface(CControlSurfaceBase* surface);
    // Only a valid point of a layer that is active, shows its points and is not in
    // freeform drawing; appended once.
    void selectPoint(CCSPointIndex const& index, bool carry);
    // Picks the draw point at (x, y) (view pixels), else the segment there; with
    // toggle a selected point is deselected instead.
    long selectPointAt(double x, double y, bool toggle, bool editableOnly);
    // Deselects all (the active point stays), selects the index and requests it
    // as the active point.
    void selectPointAndMakeActive(CCSPointIndex const& index);
    bool hasSelectedPointsAt(double x, double y) const;
    void clearSelectedPoint(CCSPointIndex const& index);
    // Only while a segment is selected: the selection made before its pick returns.
    void clearSelectedSegment();
    int getSelectedSegment() const { return selectedSegment_; }
    // Copy of the selection when a press starts a new pick.
    void saveSelectionAtPress() { savedAtPress_ = selected_; }
    void clearSelectedPoints(bool clearActive);
    bool isSelected(CCSPointIndex const& index) const { return selected_.find(index) >= 0; }
    int getSelectedPointCount(bool carried) const { return (carried ? carried_ : selected_).getCount(); }
    CCSPointIndex const& getSelectedPoint(int i, bool carried) const { return (carried ? carried_ : selected_)[i]; }
    // The two ends of the selected segment, in the segment's order, or none.
    int getSegmentEndCount() const { return segmentEnds_.getCount(); }
    CCSPointIndex const& getSegmentEnd(int i) const { return segmentEnds_[i]; }
    // Drops points that no longer exist, keeping the order of the rest.
    void validateSelectedPoints();
    // The layer's points were re-sorted: old number -> new number.
    void renumberPoints(int layer, CMap<int, int> const& moved);

    CCSPointIndex const& getActivePoint() const;
    // Writes the layers' "ui-param-sel": the active point follows when the change
    // comes back. A layer without one never gets an active point.
    void requestActivePoint(CCSPointIndex const& index);
    void setNextActivePoint(CCSPointIndex const& index);
    // Before each drawing pass: makes a pending next active point the active one.
    void actualizeNextActivePoint();
    // Makes a valid index the active point ("curpos-band-sel" its number) and
    // selects it; anything else clears the active point.
    long updateActivePoint(CCSPointIndex const& index, bool clearNext);
    // Steps the active point through the draw points in window x order (+1 next,
    // -1 previous), wrapping at both ends.
    long selectNextActivePoint(int step);
    void rememberStateBeforeSweep();
    void restoreStateBeforeSweep();
    // True when nothing is selected or the point of a layer whose xy or y
    // parameter is param is selected.
    bool canScalePoint(CUIParam* param, int point) const;

private:
    CStructArray<CCSPointIndex, 32> selected_;
    CStructArray<CCSPointIndex, 32> segmentEnds_;
    CStructArray<CCSPointIndex, 32> carried_;
    CStructArray<CCSPointIndex, 32> savedAtPress_;
    CStructArray<CCSPointIndex, 32> savedBeforeSweep_;
    int selectedSegment_ = -1;
    CControlSurfaceBase* surface_ = nullptr;
};

} // namespace zek

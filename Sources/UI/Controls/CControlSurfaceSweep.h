#pragma once
#include "CArray.h"
#include "CControlSurfaceStructs.h"
#include "CMap.h"
#include "CTarget.h"
#include "CValueList.h"

namespace zek {

class CControlSurfaceBase;

// A sweep: while the left button is held after a Ctrl press on empty space, one
// temporary band in each audio group of "temp-point-audio-groups" follows the
// pointer. The band of the current layer's group, the sweep point, is the one
// dragged; the surface copies its changes to the others. The release deletes
// them again and gives the unit labels ("label-units-x", "label-units-y") back
// the titles they had before the press.
//
// Embedded in the surface, which it borrows; the group list is a late-bound
// reference. Running while it holds temporary bands. UI thread.
class CControlSurfaceSweep {
public:
    using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

    // Once from the surface's initChilds, after its layers exist.
    long setControlSurface(CControlSurfaceBase* surface);
    // Inserts the temporary bands at the press (view pixels) and selects the sweep point.
    long startSweepingMode(double x, double y);
    // Deletes the temporary bands and restores the labels and, in simple-xy mode, the layer.
    long stopSweepingMode();
    // Re-reads the audio groups from the group list and the current layer.
    void updateAudioGroups();

    // Running: temporary bands exist.
    bool hasTempPoint() const { return !tempPoints_.isEmpty(); }
    CCSPointIndex const& getTempPoint() const { return sweepPoint_; }
    bool isTempPoint(CCSPointIndex const& index) const { return sweepPoint_.isDefined() && index == sweepPoint_; }
    // Audio group -> its temporary band, in ascending group order.
    CMap<int, CCSPointIndex> const& getTempPoints() const { return tempPoints_; }
    CArray<int, 8> const& getAudioGroups() const { return audioGroups_; }
    // What a temporary band gets: the bandwidth (real value) and the filter mode
    // (real value, -1 for the automatic type); the layer a simple-xy sweep edits.
    double getBandwidth() const { return bandwidth_; }
    int getFilterMode() const { return filterMode_; }
    int getLayer() const { return layer_; }

private:
    long findUnitLabels(CObject*& labelX, CObject*& labelY) const;
    long setUnitTitles(CString const& x, CString const& y) const;
    // Simple-xy mode: the current layer the start replaced comes back.
    void restoreLayer();

    double bandwidth_ = 0.5;
    int filterMode_ = -1;
    int layer_ = 0;
    CMap<int, CCSPointIndex> tempPoints_;
    CCSPointIndex sweepPoint_;
    CArray<int, 8> audioGroups_;
    CTarget<CValueList*> groupList_;
    int savedLayer_ = -1;
    // The labels' titles from before this sweep's start; only a start that found
    // the labels saves them, so a failed start never restores stale titles.
    CString savedTitleX_;
    CString savedTitleY_;
    bool hasSavedTitles_ = false;
    CControlSurfaceBase* surface_ = nullptr;
};

} // namespace zek

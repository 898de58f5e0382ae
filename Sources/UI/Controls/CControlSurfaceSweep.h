#pragma once
#include "CControlSurfaceStructs.h"
#include "CMap.h"

namespace zek {

class CControlSurfaceBase;

// The sweep's state on a control surface: the temporary band it adds while the
// user sweeps and, for each further audio group, the point that mirrors it.
// Idle until the sweep gesture starts one. Embedded in the surface. UI thread.
class CControlSurfaceSweep {
public:
    using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

    long setControlSurface(CControlSurfaceBase* surface) {
        surface_ = surface;
        return 0;
    }
    bool hasTempPoint() const { return tempPoint_.isDefined(); }
    CCSPointIndex const& getTempPoint() const { return tempPoint_; }
    bool isTempPoint(CCSPointIndex const& index) const { return tempPoint_.isDefined() && index == tempPoint_; }
    // Audio group -> point index of the temporary band in that group.
    CMap<int, int> const& getGroupPoints() const { return groupPoints_; }
    // What a temporary band gets: its bandwidth (real value) and filter type (-1:
    // the automatic type); the layer a simple-xy sweep edits.
    double getBandwidth() const { return bandwidth_; }
    int getFilterMode() const { return filterMode_; }
    int getLayer() const { return layer_; }

private:
    CControlSurfaceBase* surface_ = nullptr;
    double bandwidth_ = 0.5;
    int filterMode_ = -1;
    int layer_ = 0;
    CCSPointIndex tempPoint_;
    CMap<int, int> groupPoints_;
};

} // namespace zek

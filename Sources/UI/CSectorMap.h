#pragma once
#include "CArray.h"
#include "CRectangle.h"

namespace zek {

// The sectors of one window, as far as the views report to them: this form only
// collects the window areas whose sectors must be drawn again. Owned by the
// window's root view; UI thread only.
class CSectorMap : public CCheckedObject {
public:
    // A view's area changed: the sectors under the old area are redrawn.
    void moveView(void* view, CRectangle const& oldArea, CRectangle const& newArea);
    // A view goes away: the sectors under its area are redrawn.
    void deleteView(void* view, CRectangle const& area);
    // A static view was hidden: the cached images under its area are dropped and
    // those sectors redrawn.
    void clearSnapshot(CRectangle const& area, void* view);

    // The areas queued for redrawing since the last clear, in order.
    CArray<CRectangle, 32> const& getDirtyAreas() const { return dirtyAreas_; }
    void clearDirtyAreas() { dirtyAreas_.clear(); }

private:
    void markDirty(CRectangle const& area);

    CArray<CRectangle, 32> dirtyAreas_;
};

} // namespace zek

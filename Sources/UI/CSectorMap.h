#pragma once
#include "CArray.h"
#include "CRectangle.h"
#include "CSyncObject.h"

namespace zek {

class CSector;
class CViewBasePlacement;

// The grid of 128 x 128 pixel sectors of one window: which views touch which
// sector in which z order, which sectors are dirty and by how much, and which
// view lies under a point. Sector (x, y) covers the window pixels from
// (x * 128, y * 128); the grid has one column and one row more than the window
// fills. Before the first resize it has no sectors: every range is empty and
// nothing is drawn or hit.
//
// Views report their moves, removals and hiding here; the window renderer draws
// the pending sectors and asks for the view at a point.
//
// Ownership: owned by the window's root view (made by its init, destroyed with
// it); owns its sectors. Views are neither owned nor retained.
// Thread: the main thread, except that render threads take sectors from the
// pending list and add them to the rendered list while holding getSync(); the
// main thread changes the pending list only while no render thread runs.
class CSectorMap : public CCheckedObject {
public:
    using SectorList = CArray<CPointInt, 32>;

    CSectorMap() = default;
    CSectorMap(CSectorMap const&) = delete;
    CSectorMap& operator=(CSectorMap const&) = delete;
    ~CSectorMap();

    // Sizes the grid for a window of width x height pixels: (round(size) / 128) + 1
    // columns and rows. Unchanged counts keep everything; otherwise sectors that
    // stay keep their pixels, new ones are made, the view tree is entered afresh
    // and every sector becomes pending. An error (no memory for a sector) leaves
    // the grid as it was.
    long resize(CViewBasePlacement* rootView, double width, double height);

    // The sector at (column, row); null outside the grid.
    CSector* getSector(CPointInt const& coords) const;
    // The inclusive column and row ranges under a window rectangle, clamped into
    // the grid; empty (x0 0, x1 -1, y0 0, y1 -1) for a rectangle below 1e-5 in
    // width or height or a map without sectors.
    void convertAreaToSectorRange(CRectangle const& area, int& x0, int& x1, int& y0, int& y1) const;

    // Enters a view subtree into one sector: each cumulatively visible view whose
    // rectangle's range holds the sector joins the group of its z-index.
    void populateSector(CPointInt const& coords, CViewBasePlacement* view);
    // A view asks for a redraw of a window rectangle: the sectors under it extend
    // their update areas and become pending; their snapshots drop it if static, and
    // are dropped whole for a static view new to them that lies under their static views.
    void updateSectors(CRectangle const& area, CViewBasePlacement* view);
    // A view's rectangle changed: the sectors under the old one are redrawn, the
    // view joins the sectors under the new one and leaves those it left.
    void moveView(CViewBasePlacement* view, CRectangle const& oldArea, CRectangle const& newArea);
    // A view goes away: it leaves the sectors under its rectangle, which are redrawn.
    void deleteView(CViewBasePlacement* view, CRectangle const& area);
    // A view is hidden or shown: the snapshots that hold it are dropped and the
    // sectors under it become pending (their update areas stay).
    void clearSnapshot(CRectangle const& area, CViewBasePlacement* view);
    // The view is not dynamic and its pixels are in the sector's snapshot.
    bool getIsViewStatic(CPointInt const& coords, CViewBasePlacement* view) const;
    // The view is not dynamic, not in the sector's snapshot and below its static views.
    static bool getIsViewUnderSnapshot(CSector const& sector, CViewBasePlacement* view);
    // The topmost visible view at a window point: decorative views count only for
    // hints and only when they have one; for a hint, a view without one stands
    // for its nearest ancestor with one. A view naming another in
    // "redirect-get-view-at" stands for it. Null when no view is there.
    CViewBasePlacement* getViewAt(double x, double y, bool isForHint) const;

    int getColumns() const { return columns; }
    int getRows() const { return rows; }
    bool getIsResizing() const { return isResizing; }
    // The sectors waiting to be drawn (each at most once) and those drawn in the
    // current render pass.
    SectorList& getPendingSectors() { return pendingSectors; }
    SectorList& getRenderedSectors() { return renderedSectors; }
    CSyncObject& getSync() { return sync; }

private:
    void addPending(CPointInt const& coords);
    // Calls visit(sector, coords) for each sector of the range of area, column by
    // column.
    template <class F> void forEachSector(CRectangle const& area, F&& visit) const;
    void destroySectors();

    SectorList renderedSectors;
    bool isResizing = false;
    int columns = 0;
    int rows = 0;
    CSyncObject sync;
    SectorList pendingSectors;
    // columns x rows sectors, index x + y * columns.
    CArray<CSector*, 32> grid;
};

} // namespace zek

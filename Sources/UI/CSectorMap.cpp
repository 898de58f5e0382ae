/*
 * Keeps the window's tiles, the views listed in each and the tiles waiting to be redrawn in step
 * with one another. Window rectangles are turned into ranges of tiles by convertAreaToSectorRange,
 * and redraws, moves and removals then touch the tiles in those ranges only. Each tile lists its
 * views by z-index, and getViewAt reads the same lists from the top down to find the view under a
 * point. The lists hold plain pointers, so a view has to be taken out, with the rectangle and
 * z-index it was entered under, before it is destroyed.
 */
#include "CSectorMap.h"

#include "CErrorCode.h"
#include "CSector.h"
#include "CViewBasePlacement.h"
#include "PixelMath.h"
#include "ViewNames.h"

namespace zek {

namespace {

constexpr int SectorShift = 7; // 128 pixels

bool isVisible(CViewBasePlacement const* view) {
    return view->getViewArea()->getIsCumulativeVisible();
}

CRectangle const& rectangleOf(CViewBasePlacement const* view) {
    return view->getViewArea()->getTotalArea();
}

} // namespace

CSectorMap::~CSectorMap() {
    destroySectors();
}

void CSectorMap::destroySectors() {
    for (int i = grid.getCount() - 1; i >= 0; --i)
        delete grid[i];
    grid.clear();
}

CSector* CSectorMap::getSector(CPointInt const& coords) const {
    // Both axes are checked separately because the index alone cannot tell: with 5 columns, (5, 0)
    // would yield index 5, which is the tile at (0, 1).
    if (coords.x < 0 || coords.y < 0 || coords.x >= columns || coords.y >= rows) return nullptr;
    return grid[coords.x + coords.y * columns];
}

void CSectorMap::convertAreaToSectorRange(CRectangle const& area, int& x0, int& x1, int& y0, int& y1) const {
    if (area.isDegenerate() || columns < 1 || rows < 1) {
        x0 = y0 = 0;
        x1 = y1 = -1;
        return;
    }
    auto toSector = [](double v, int count) {
        return std::min(std::max(roundToInt(v), 0) >> SectorShift, count - 1);
    };
    // The far edge is exclusive, hence the minus 1: x 0, width 128 ends at pixel 127 and stays in
    // column 0, while x 100, width 60 ends at 159 and covers columns 0 and 1. Clamping puts a
    // rectangle wholly outside the window into the border tiles, so being in the range does not
    // prove an overlap.
    x0 = toSector(area.x, columns);
    x1 = toSector(area.x - 1 + area.width, columns);
    y0 = toSector(area.y, rows);
    y1 = toSector(area.y - 1 + area.height, rows);
}

template <class F> void CSectorMap::forEachSector(CRectangle const& area, F&& visit) const {
    int x0, x1, y0, y1;
    convertAreaToSectorRange(area, x0, x1, y0, y1);
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            visit(*grid[x + y * columns], CPointInt(x, y));
}

void CSectorMap::addPending(CPointInt const& coords) {
    pendingSectors.addUnique(coords);
}

long CSectorMap::resize(CViewBasePlacement* rootView, double width, double height) {
    // A width of 800 gives 800 >> 7 = 6, plus 1, so 7 columns; 768 also gives 7, the last one
    // starting right at the window's edge.
    const int newColumns = (std::max(roundToInt(width), 0) >> SectorShift) + 1;
    const int newRows = (std::max(roundToInt(height), 0) >> SectorShift) + 1;
    if (newColumns == columns && newRows == rows) return 0;

    // The new grid is complete before the old one changes, so a sector that cannot
    // be made leaves the map as it was.
    isResizing = true;
    CArray<CSector*, 32> newGrid;
    newGrid.setItemCount(newColumns * newRows);
    for (int y = 0; y < newRows; ++y)
        for (int x = 0; x < newColumns; ++x) {
            CSector*& slot = newGrid[x + y * newColumns];
            // A tile present in both grids is carried over by pointer, so until the switch below
            // it belongs to the old grid and the new one at once.
            if (x < columns && y < rows) {
                slot = grid[x + y * columns];
                continue;
            }
            slot = new CSector;
            long err = slot ? slot->init(CPointInt(x, y))
                            : ZEK_ERROR(0, "UI/CSector", CString::EmptyString,
                                        "@zekstr_CSector_init_NoMemory Not enough memory for a sector.");
            if (err) {
                // Undoes only this call's work, from the failed slot backwards: tiles outside the
                // old grid were made here and are deleted, while shared ones still belong to the
                // unchanged grid.
                for (int i = x + y * newColumns; i >= 0; --i) {
                    const int ox = i % newColumns, oy = i / newColumns;
                    if (ox >= columns || oy >= rows) delete newGrid[i];
                }
                isResizing = false;
                return ZEK_PASS_ERROR(err, "UI/CSectorMap");
            }
        }
    // Frees the tiles a smaller window no longer has. This has to happen while grid, columns and
    // rows still describe the old layout, since the next lines overwrite the only pointers to
    // them.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (x >= newColumns || y >= newRows) delete grid[x + y * columns];
    grid = newGrid;
    columns = newColumns;
    rows = newRows;

    // Coordinates of sectors that went away are dropped from the lists.
    auto dropOutside = [&](SectorList& list) {
        // Walking from the end keeps erase from shifting entries not yet looked at. getSector
        // already judges by the new column and row counts, so this must follow their assignment.
        for (int i = list.getCount() - 1; i >= 0; --i)
            if (!getSector(list[i])) list.erase(i);
    };
    dropOutside(pendingSectors);
    dropOutside(renderedSectors);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            CSector* sector = grid[x + y * columns];
            // Membership is rebuilt even for tiles that stay, because ranges are clamped to the
            // grid: a view reaching past the old border was listed in the border tile and may now
            // belong to others. Clearing staticViews also invalidates the snapshot.
            sector->staticViews.clear();
            sector->viewsByZIndex.clear();
            if (rootView) populateSector(CPointInt(x, y), rootView);
            addPending(CPointInt(x, y));
        }
    isResizing = false;
    return 0;
}

// Walks the view tree depth first, entering a parent before its children. Within one z-index a
// child therefore stands after its parent, and getViewAt, which reads groups from the end, finds
// the child first.
void CSectorMap::populateSector(CPointInt const& coords, CViewBasePlacement* view) {
    CSector* sector = getSector(coords);
    if (!sector || !view) return;
    if (isVisible(view)) {
        int x0, x1, y0, y1;
        convertAreaToSectorRange(rectangleOf(view), x0, x1, y0, y1);
        if (coords.x >= x0 && coords.x <= x1 && coords.y >= y0 && coords.y <= y1)
            sector->group(view->getZIndex()).addUnique(view);
    }
    // Invisible views are left out, their children are not.
    for (CObject* child : view->getChilds()) {
        auto* childView = dynamic_cast<CViewBasePlacement*>(child);
        // Only children that name this view as their parent view are followed; other objects are
        // skipped together with whatever lies below them.
        if (childView && childView->getParentView() == view) populateSector(coords, childView);
    }
}

bool CSectorMap::getIsViewStatic(CPointInt const& coords, CViewBasePlacement* view) const {
    CSector const* sector = getSector(coords);
    return sector && !view->getIsDynamic() && sector->staticViews.find(view) >= 0;
}

// The comparison is with the last static view: if that one has z-index 4, a new static view at 2
// lies under the snapshot, but one at 4 does not.
bool CSectorMap::getIsViewUnderSnapshot(CSector const& sector, CViewBasePlacement* view) {
    // Drawn over the snapshot, such a view would cover the static views above it
    // (overlays that shade what lies under them lose their effect on it).
    return !view->getIsDynamic() && !sector.staticViews.isEmpty() && sector.staticViews.find(view) < 0 &&
           view->getZIndex() < sector.staticViews[sector.staticViews.getCount() - 1]->getZIndex();
}

void CSectorMap::updateSectors(CRectangle const& area, CViewBasePlacement* view) {
    forEachSector(area, [&](CSector& sector, CPointInt coords) {
        if (getIsViewStatic(coords, view) || getIsViewUnderSnapshot(sector, view)) sector.staticViews.clear();
        // The area is added uncut, so a tile's update area can reach beyond the tile itself.
        sector.updateArea.expandBy(area);
        addPending(coords);
    });
}

void CSectorMap::moveView(CViewBasePlacement* view, CRectangle const& oldArea, CRectangle const& newArea) {
    int ax0, ax1, ay0, ay1, bx0, bx1, by0, by1;
    convertAreaToSectorRange(oldArea, ax0, ax1, ay0, ay1);
    convertAreaToSectorRange(newArea, bx0, bx1, by0, by1);
    forEachSector(oldArea, [&](CSector& sector, CPointInt coords) {
        sector.updateArea.expandBy(oldArea);
        addPending(coords);
    });
    // With the same range before and after, the view's tile lists are already right and only the
    // old area needed marking.
    if (ax0 == bx0 && ax1 == bx1 && ay0 == by0 && ay1 == by1) return;
    auto inA = [&](int x, int y) { return x >= ax0 && x <= ax1 && y >= ay0 && y <= ay1; };
    auto inB = [&](int x, int y) { return x >= bx0 && x <= bx1 && y >= by0 && y <= by1; };
    // The view must still have the z-index it was entered with. With another value the lookup
    // below would search the wrong group and leave the old pointer behind.
    const int z = view->getZIndex();
    // The sectors under the new area are dirtied when the view's redraw arrives.
    for (int x = bx0; x <= bx1; ++x)
        for (int y = by0; y <= by1; ++y)
            if (!inA(x, y))
                if (CSector* sector = getSector(CPointInt(x, y))) sector->group(z).addUnique(view);
    // Handles the tiles the view has left. Moving x 100, width 60 to x 140 changes the columns
    // from 0..1 to 1..1, so the view leaves column 0 and stays listed in column 1.
    for (int x = ax0; x <= ax1; ++x)
        for (int y = ay0; y <= ay1; ++y) {
            if (inB(x, y)) continue;
            CSector* sector = getSector(CPointInt(x, y));
            CSector::ViewList* group = sector ? sector->findGroup(z) : nullptr;
            if (!group) continue;
            if (getIsViewStatic(CPointInt(x, y), view))
                sector->staticViews.clear();
            else
                sector->updateArea.expandBy(oldArea);
            addPending(CPointInt(x, y));
            group->remove(view);
        }
}

// The area must be the rectangle the view was last entered under, because tiles outside its range
// are not searched and would keep the pointer. Tiles without a group for the z-index are left
// untouched.
void CSectorMap::deleteView(CViewBasePlacement* view, CRectangle const& area) {
    const int z = view->getZIndex();
    forEachSector(area, [&](CSector& sector, CPointInt coords) {
        CSector::ViewList* group = sector.findGroup(z);
        if (!group) return;
        if (getIsViewStatic(coords, view))
            sector.staticViews.clear();
        else
            sector.updateArea.expandBy(area);
        addPending(coords);
        group->remove(view);
    });
}

// The view stays in its groups here, which is why getViewAt checks visibility itself instead of
// relying on membership.
void CSectorMap::clearSnapshot(CRectangle const& area, CViewBasePlacement* view) {
    forEachSector(area, [&](CSector& sector, CPointInt coords) {
        if (sector.staticViews.find(view) >= 0) sector.staticViews.clear();
        addPending(coords);
    });
}

CViewBasePlacement* CSectorMap::getViewAt(double x, double y, bool isForHint) const {
    const int rx = roundToInt(x), ry = roundToInt(y);
    if (rx < 0 || ry < 0) return nullptr;
    CSector const* sector = getSector(CPointInt(rx >> SectorShift, ry >> SectorShift));
    if (!sector) return nullptr;
    using Node = decltype(sector->viewsByZIndex)::CNode;
    // Highest z-index first, the last view added first.
    for (auto* node = static_cast<Node*>(CMapFuncClass::rightmost(sector->viewsByZIndex.getRoot())); node;
         node = static_cast<Node*>(CMapFuncClass::prev(node))) {
        CSector::ViewList const& group = node->value;
        for (int i = group.getCount() - 1; i >= 0; --i) {
            CViewBasePlacement* view = group[i];
            if (!isVisible(view)) continue;
            if (view->getIsDecorative() && !(isForHint && !view->getHint().isEmpty())) continue;
            CRectangle const& r = rectangleOf(view);
            // Left and top edges belong to the view, right and bottom do not: x 100, width 60 is
            // hit from 100 up to but not including 160, so adjoining views do not both claim a
            // shared edge.
            if (x < r.x || x >= r.right() || y < r.y || y >= r.bottom()) continue;
            CViewBasePlacement* hit = view;
            if (isForHint)
                while (hit && hit->getHint().isEmpty())
                    hit = hit->getParentView();
            // If neither the view nor an ancestor has a hint, the search goes on with the views
            // underneath.
            if (!hit) continue;
            CString const& redirect = hit->getStringAttribute(names::AttrRedirectGetViewAt);
            // A name that does not lead to a view leaves the hit as it is. The redirect is
            // followed once; the target's own redirect attribute is not read.
            if (!redirect.isEmpty())
                if (auto* target = dynamic_cast<CViewBasePlacement*>(hit->findObjectInternal(redirect)))
                    hit = target;
            return hit;
        }
    }
    return nullptr;
}

} // namespace zek

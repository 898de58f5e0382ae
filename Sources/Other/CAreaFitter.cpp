/*
 * Packs rectangles onto pages by a pruned depth-first search, run with an explicit stack instead
 * of recursion. fitAreas() sorts a copy of the areas, runs one searcher and carries the best
 * layout back to the caller's order. A stack level takes one area off the unplaced list, tries it
 * in the free rectangles, cuts up the space left over and pushes a level for the next area. What a
 * level changes in the lists, the pages and the total is undone in reverse order before it tries
 * something else. Complete layouts go to the shared globals, whose total and page count prune the
 * rest.
 */
#include "CAreaFitter.h"

#include <cstdlib>

namespace zek {

namespace {

// Widest first. The order of equal widths is qsort's; any order gives a valid layout.
int byWidthDescending(void const* a, void const* b) {
    return static_cast<CAreaFitter::CFitArea const*>(b)->width - static_cast<CAreaFitter::CFitArea const*>(a)->width;
}

} // namespace

bool CAreaFitter::fitAreas(CArray<CFitArea>& areas, CArray<COutImage>& pages) {
    const int count = areas.getCount();
    if (count == 0) return false;
    if (count == 1) {
        // A single area needs no search: its page is exactly its size, and neither MinPageSize nor
        // MaxPageArea plays a part.
        areas[0].page = areas[0].x = areas[0].y = 0;
        pages.setItemCount(1);
        pages[0] = {areas[0].width, areas[0].height, (long long)areas[0].width * areas[0].height};
        return true;
    }

    // The search works on the areas sorted; each remembers where it came from.
    CArray<CFitArea> sorted(areas);
    // x is borrowed to carry the original index through the sort, then saved in origin because the
    // search overwrites it. Widths 10, 50, 30 sort to 50, 30, 10 and give origin 1, 2, 0, so
    // result 0 goes to areas[1].
    for (int i = 0; i < count; ++i)
        sorted[i].x = i;
    std::qsort(sorted.getPtr(), (size_t)count, sizeof(CFitArea), &byWidthDescending);
    CArray<int> origin;
    origin.setItemCount(count);
    for (int i = 0; i < count; ++i)
        origin[i] = sorted[i].x;

    CGlobals globals;
    CAreaFitter fitter(globals, sorted);
    fitter.fitUnfittedAreas();
    // bestAreas stays empty until a complete layout is recorded, so a search that found none shows
    // up as a different count.
    if (globals.bestAreas.getCount() != count) return false;

    for (int i = 0; i < count; ++i) {
        CFitArea& area = areas[origin[i]];
        area.page = globals.bestAreas[i].page;
        area.x = globals.bestAreas[i].x;
        area.y = globals.bestAreas[i].y;
    }
    pages = globals.bestPages;
    return true;
}

// Links the areas in the order given and starts page 0 with one free square. The arrays get their
// full size here because lists and stack items hold pointers into them, which growing an array
// later could break.
CAreaFitter::CAreaFitter(CGlobals& globals, CArray<CFitArea> const& areas) : globals_(globals), areas_(areas) {
    const int count = areas_.getCount();
    CFitArea* last = &unplacedHead_;
    for (int i = 0; i < count; ++i) {
        last->next = &areas_[i];
        last = last->next;
    }
    last->next = nullptr;

    stack_.setItemCount(count);
    // Page 0 and at most one opened page for each level.
    data_.pages.setItemCount(count + 1);
    // Slot 0 is page 0's square and level d owns the three slots from 1 + 3 * d. Level 2 uses 7
    // and 8 for the parts of a cut and 9 for a new page.
    data_.rectSlots.setItemCount(1 + 3 * count);
    data_.pageCount = 1;
    data_.pages[0] = COutImage();
    COutArea& first = data_.rectSlots[0];
    first = COutArea();
    first.width = first.height = MinPageSize;
    data_.freeHead.next = &first;
}

void CAreaFitter::push() {
    CFitAreaStackItem& item = stack_[++depth_];
    item = CFitAreaStackItem();
    item.areaPrev = &unplacedHead_;
    item.area = unplacedHead_.next;
    item.phase = Enter;
}

bool CAreaFitter::takeStep(bool& leave) {
    leave = false;
    if (heldSteps_ == 0) {
        globals_.lock.lock();
        if (globals_.bestTotal < data_.bound || globals_.bestPageCount < data_.pageLimit) {
            // Another searcher found better: go on from its bound.
            data_.bound = globals_.bestTotal;
            data_.pageLimit = globals_.bestPageCount;
            globals_.lock.unlock();
            // No step is used up. The caller drops the level, and the levels below it on the stack
            // meet the new bound when they resume.
            leave = true;
            return true;
        }
        if (globals_.budget == 0) {
            globals_.lock.unlock();
            return false;
        }
        // Chunks keep the lock from being taken at every step. A budget of 15000 gives 29 chunks
        // of 512 and a last one of 152.
        heldSteps_ = globals_.budget < StepChunk ? globals_.budget : StepChunk;
        globals_.budget -= heldSteps_;
        globals_.lock.unlock();
    }
    --heldSteps_;
    return true;
}

// Goes behind rectangles of the same height. prev is handed back so the rectangle can be unlinked
// without a search; it stays right only if later insertions are undone first.
void CAreaFitter::insertFree(COutArea* rect, COutArea*& prev) {
    prev = &data_.freeHead;
    while (prev->next && prev->next->height <= rect->height)
        prev = prev->next;
    rect->next = prev->next;
    prev->next = rect;
}

void CAreaFitter::unlink(COutArea* prev, COutArea* rect) {
    prev->next = rect->next;
}

// Puts the area at the rectangle's top-left corner and stretches the page's extent to cover it. A
// 500 by 300 page that takes a 200 by 400 area at x 500, y 0 becomes 700 by 400, and the total
// grows by 280000 - 150000 = 130000.
CAreaFitter::Placement CAreaFitter::place(CFitAreaStackItem& item) {
    CFitArea& area = *item.area;
    COutArea const& rect = *item.rect;
    COutImage& page = data_.pages[rect.page];
    item.grewPage = false;
    const int width = page.width > rect.x + area.width ? page.width : rect.x + area.width;
    const int height = page.height > rect.y + area.height ? page.height : rect.y + area.height;
    if (width != page.width || height != page.height) {
        const long long newArea = (long long)width * height;
        // The two refusals differ in item.tried: a page grown too large still lets the area open a
        // new page, while a total at the bound counts as tried and rules that out.
        if (newArea > MaxPageArea) return Rejected;
        const long long newTotal = data_.total - page.area + newArea;
        if (newTotal >= data_.bound) return RejectedTried;
        item.grewPage = true;
        item.savedWidth = page.width;
        item.savedHeight = page.height;
        item.savedArea = page.area;
        item.savedTotal = data_.total;
        page.width = width;
        page.height = height;
        page.area = newArea;
        data_.total = newTotal;
    }
    area.page = rect.page;
    area.x = rect.x;
    area.y = rect.y;
    item.leftWidth = rect.width - area.width;
    item.leftHeight = rect.height - area.height;
    return Placed;
}

// Finds the page through the area, where place() stored it. The area's position is left as it is,
// since the next place() overwrites it.
void CAreaFitter::undoPlace(CFitAreaStackItem& item) {
    if (!item.grewPage) return;
    COutImage& page = data_.pages[item.area->page];
    page.width = item.savedWidth;
    page.height = item.savedHeight;
    page.area = item.savedArea;
    data_.total = item.savedTotal;
    item.grewPage = false;
}

void CAreaFitter::recordLayout() {
    globals_.lock.lock();
    // A smaller total is not enough if it takes more pages: a layout on 2 pages does not replace
    // one on 1. When refused, the searcher still takes over the shared limits.
    if (globals_.bestTotal > data_.total && globals_.bestPageCount >= data_.pageCount) {
        globals_.bestTotal = data_.bound = data_.total;
        globals_.bestPageCount = data_.pageLimit = data_.pageCount;
        globals_.bestAreas = areas_;
        globals_.bestPages.setItemCount(data_.pageCount);
        for (int i = 0; i < data_.pageCount; ++i)
            globals_.bestPages[i] = data_.pages[i];
    } else {
        data_.bound = globals_.bestTotal;
        data_.pageLimit = globals_.bestPageCount;
    }
    globals_.lock.unlock();
}

// Relies on place() for the area's position and the leftover sizes. For a 300 by 200 area in a
// free 1024 by 1024 square, the first cut leaves 724 by 1024 on the right and 300 by 824 below;
// the second leaves 724 by 200 and 1024 by 824.
int CAreaFitter::applyCut(CFitAreaStackItem& item, bool first) {
    CFitArea const& area = *item.area;
    COutArea const& rect = *item.rect;
    // First cut: the right part spans the rectangle's height; second: the lower
    // part spans its width.
    const COutArea parts[2] = {
        {rect.page, area.x + area.width, area.y, item.leftWidth, first ? rect.height : area.height, nullptr},
        {rect.page, area.x, area.y + area.height, first ? area.width : rect.width, item.leftHeight, nullptr},
    };
    item.insertedCount = 0;
    for (COutArea const& part : parts) {
        if (part.width < item.minWidth || part.height < item.minHeight) continue;
        // The slot follows from depth_, so a cut must be applied while the item is the top level:
        // before push(), or after the child has been popped.
        COutArea* slot = &data_.rectSlots[1 + 3 * depth_ + item.insertedCount];
        *slot = part;
        insertFree(slot, item.insertedPrev[item.insertedCount]);
        item.inserted[item.insertedCount++] = slot;
    }
    return item.insertedCount;
}

void CAreaFitter::removeInserted(CFitAreaStackItem& item) {
    // Last inserted first: each one's predecessor is then as it was.
    while (item.insertedCount > 0) {
        --item.insertedCount;
        unlink(item.insertedPrev[item.insertedCount], item.inserted[item.insertedCount]);
    }
}

void CAreaFitter::afterRect(CFitAreaStackItem& item) {
    // A new page is the last thing tried for an area, so closing it also finishes the area.
    if (item.openedPage) {
        unlink(item.rectPrev, item.rect);
        --data_.pageCount;
        item.openedPage = false;
        item.phase = AreaDone;
        return;
    }
    // The levels above may have lowered the bound since this rectangle was chosen, so the limits
    // are tested again before the next one.
    if (data_.total >= data_.bound || data_.pageCount > data_.pageLimit) {
        item.phase = AreaDone;
        return;
    }
    item.rectPrev = item.rect;
    item.rect = item.rect->next;
    item.phase = TryRect;
}

// Each turn advances the top level by one phase. A level ends in Enter, when its candidates run
// out or a limit is reached, and its parent then resumes in AfterChild.
void CAreaFitter::fitUnfittedAreas() {
    if (areas_.isEmpty()) return;
    push();
    while (depth_ >= 0) {
        CFitAreaStackItem& item = stack_[depth_];
        switch (item.phase) {
        case Enter: {
            if (!item.area || data_.total >= data_.bound || data_.pageCount > data_.pageLimit) {
                --depth_;
                break;
            }
            bool leave = false;
            if (!takeStep(leave)) {
                // Out of budget: the levels are dropped without undoing their changes, so the
                // lists stay as they stood. The result is whatever the globals hold.
                depth_ = -1;
                break;
            }
            if (leave) {
                --depth_;
                break;
            }
            // Taken off only after the checks above, so a level that ends there leaves the
            // unplaced list whole.
            item.areaPrev->next = item.area->next;
            item.tried = 0;
            item.rectPrev = &data_.freeHead;
            item.rect = data_.freeHead.next;
            item.phase = TryRect;
            break;
        }
        case TryRect: {
            if (!item.rect) {
                if (item.tried > 0 || data_.pageCount >= data_.pageLimit) {
                    item.phase = AreaDone;
                    break;
                }
                // No free rectangle took the area: try it on a new page.
                const int page = data_.pageCount++;
                data_.pages[page] = COutImage();
                COutArea* rect = &data_.rectSlots[1 + 3 * depth_ + 2];
                *rect = COutArea();
                rect->page = page;
                rect->width = item.area->width > MinPageSize ? item.area->width : MinPageSize;
                rect->height = item.area->height > MinPageSize ? item.area->height : MinPageSize;
                insertFree(rect, item.rectPrev);
                item.rect = rect;
                item.openedPage = true;
            }
            if (item.rect->width < item.area->width || item.rect->height < item.area->height) {
                afterRect(item);
                break;
            }
            const Placement placement = place(item);
            if (placement != Rejected) ++item.tried;
            if (placement != Placed) {
                afterRect(item);
                break;
            }
            if (!unplacedHead_.next) {
                recordLayout();
                undoPlace(item);
                afterRect(item);
                break;
            }
            // The two minimums may come from different areas, so the test in applyCut() can keep a
            // useless part but drops no usable one.
            item.minWidth = item.minHeight = 2147483647;
            for (CFitArea const* a = unplacedHead_.next; a; a = a->next) {
                if (a->width < item.minWidth) item.minWidth = a->width;
                if (a->height < item.minHeight) item.minHeight = a->height;
            }
            unlink(item.rectPrev, item.rect);
            item.firstCutCount = applyCut(item, true);
            item.cut = 2;
            item.phase = AfterChild;
            push();
            break;
        }
        case AfterChild: {
            removeInserted(item);
            if (item.cut == 2 && data_.total < data_.bound && data_.pageCount <= data_.pageLimit) {
                // Repeats applyCut()'s size test for the second cut. If neither cut inserts a
                // part, both leave the same free list and a second child would only repeat the
                // first search.
                const bool secondCutInserts =
                    (item.leftWidth >= item.minWidth && item.area->height >= item.minHeight) ||
                    (item.rect->width >= item.minWidth && item.leftHeight >= item.minHeight);
                if (item.firstCutCount > 0 || secondCutInserts) {
                    applyCut(item, false);
                    item.cut = 3;
                    push();
                    break;
                }
            }
            item.cut = 0;
            // Possible only after the parts of the cut are gone: rectPrev->next is then again what
            // followed the rectangle when it was unlinked.
            item.rect->next = item.rectPrev->next;
            item.rectPrev->next = item.rect;
            undoPlace(item);
            afterRect(item);
            break;
        }
        case AreaDone:
            // Goes back to its old place before the next candidate is taken, so the list keeps its
            // order.
            item.area->next = item.areaPrev->next;
            item.areaPrev->next = item.area;
            item.areaPrev = item.area;
            item.area = item.area->next;
            item.phase = Enter;
            break;
        }
    }
    globals_.lock.lock();
    // Steps taken from the budget but not used go back for other searchers.
    globals_.budget += heldSteps_;
    globals_.lock.unlock();
    heldSteps_ = 0;
}

} // namespace zek

// Delayed operations of CViewArea: rearranging queued areas, computing and
// clipping the rectangles of changed areas and reporting them, and letting
// content views recompute their compact sizes, until nothing is left.
#include "CConsole.h"
#include "CErrorCode.h"
#include "CViewArea.h"

namespace zek {

namespace {

char const* const SourcePath = ZEK_SOURCE_PATH("UI/CViewArea");

// Location lines of the error records.
constexpr int LineUpdateDelayed = 950;
constexpr int LineUpdateParentByParent = 1559;
constexpr int LineClipByParent = 1611;
constexpr int LineUpdateParentByScrollable = 1641;
constexpr int LineClipByScrollable = 1693;
constexpr int LineUpdatePass = 1752;
constexpr int LineRestartAfterUpdates = 1770;
constexpr int LineRecompactPass = 1796;
constexpr int LineRestartAfterRecompact = 1799;
constexpr int LineHiddenReport = 2914;
constexpr int LineClipScrollableOrRoot = 3014;
constexpr int LineClipParents = 3019;
constexpr int LineReport = 3044;

// Passes after which a layout that keeps changing itself is left for the next call.
constexpr int MaxPasses = 1000;

long passError(long err, int line) {
    return createErrorCode(err, SourcePath, line);
}

} // namespace

long CViewArea::updateDelayedOperations() {
    // The lists are the tree's; working them from the root keeps the loop
    // independent of an area that a handler destroys meanwhile.
    if (long err = root->doUpdateDelayedOperations()) return passError(err, LineUpdateDelayed);
    return 0;
}

// The passes restart until an update pass brings no new updates and nothing
// waits for recompaction. Each restart stands for one nesting of the operation:
// a failure carries one location line for each restart before it, innermost first.
long CViewArea::doUpdateDelayedOperations() {
    CArray<int, 64> restarts;
    for (int pass = 0; pass < MaxPasses; ++pass) {
        runRearrangePass();
        bool hasWork = false;
        long err = runUpdatePass(hasWork);
        if (!err && hasWork) {
            restarts.add(LineRestartAfterUpdates);
            continue;
        }
        if (!err) err = runRecompactPass(hasWork);
        if (!err && !hasWork) return 0;
        if (!err) {
            restarts.add(LineRestartAfterRecompact);
            continue;
        }
        for (int i = restarts.count - 1; i >= 0; --i)
            err = passError(err, restarts[i]);
        return err;
    }
    CConsole::writeToLogFormat("Layout did not settle after %i passes", MaxPasses);
    return 0;
}

void CViewArea::runRearrangePass() {
    CAreaList* batch = exprSystem->takeRearrangeList();
    if (!batch) return;
    for (void* p : *batch)
        static_cast<CViewArea*>(p)->rearrangeBatch = batch;
    // The most recently queued area first.
    while (!batch->isEmpty()) {
        auto* area = static_cast<CViewArea*>(batch->last());
        batch->erase(batch->count - 1);
        area->rearrangeBatch = nullptr;
        area->rearrangeChilds();
    }
    delete batch;
}

// hasNewUpdates: the pass worked off a list and new updates arrived meanwhile.
long CViewArea::runUpdatePass(bool& hasNewUpdates) {
    hasNewUpdates = false;
    CAreaList* list = exprSystem->takeUpdateList();
    if (!list) return 0;
    if (list->isEmpty()) {
        delete list;
        return 0;
    }
    for (void* p : *list)
        static_cast<CViewArea*>(p)->updateLists.add(list);
    // updateSingleArea takes the area out of the list (a parent that still
    // waits goes first), so the loop advances.
    while (!list->isEmpty()) {
        auto* area = static_cast<CViewArea*>((*list)[0]);
        if (long err = updateSingleArea(area)) {
            // The areas left over go back to the engine for the next call and
            // keep no reference to the discarded list.
            exprSystem->updateObject(area);
            for (void* p : *list) {
                auto* left = static_cast<CViewArea*>(p);
                left->updateLists.remove(list);
                exprSystem->updateObject(left);
            }
            delete list;
            return passError(err, LineUpdatePass);
        }
    }
    delete list;
    CAreaList const* fresh = exprSystem->getUpdateList();
    hasNewUpdates = fresh && !fresh->isEmpty();
    return 0;
}

// hadWork: the recompact list held areas.
long CViewArea::runRecompactPass(bool& hadWork) {
    CAreaList* batch = exprSystem->takeRecompactList();
    hadWork = batch && !batch->isEmpty();
    if (!hadWork) {
        delete batch;
        return 0;
    }
    for (void* p : *batch)
        static_cast<CViewArea*>(p)->recompactBatch = batch;
    while (!batch->isEmpty()) {
        auto* area = static_cast<CViewArea*>(batch->last());
        batch->erase(batch->count - 1);
        area->recompactBatch = nullptr;
        long err = area->handler ? area->handler->updateCompactSize() : 0;
        if (!err) continue;
        for (void* p : *batch) {
            auto* left = static_cast<CViewArea*>(p);
            left->recompactBatch = nullptr;
            exprSystem->recompactObject(left);
        }
        delete batch;
        return passError(err, LineRecompactPass);
    }
    delete batch;
    return 0;
}

// --- Rectangles ---

long CViewArea::updateSingleArea(CViewArea* area) {
    area->removeFromUpdateListPtrs();
    CViewAreaUpdateHandler* reporter = area->handler;
    if (!area->isCumulativeVisible) {
        // Reported every time, without comparison.
        area->totalArea = CRectangle();
        if (long err = reporter ? reporter->handleViewAreaUpdate(CRectangle(), CRectangle()) : 0)
            return passError(err, LineHiddenReport);
        return 0;
    }
    CRectangle clip, total;
    for (bool retry = true; retry;) {
        retry = false;
        const double x = area->getValue(PosX), y = area->getValue(PosY);
        const double w = area->getValue(SizeX), h = area->getValue(SizeY);
        double vw = w, vh = h; // the viewport, less the scroller strips
        total = CRectangle(x, y, w, h);
        if (area->isScrollable) {
            vw = w - area->getValue(ScrollerSizeX);
            vh = h - area->getValue(ScrollerSizeY);
            const double rx = area->getValue(VirtualRatioX), ry = area->getValue(VirtualRatioY);
            total = CRectangle(x - area->getValue(VirtualOffsetX) * vw / rx, y - area->getValue(VirtualOffsetY) * vh / ry,
                               vw / rx, vh / ry);
        }
        clip = CRectangle(x, y, vw, vh);
        area->addSpreads(clip);
        area->addSpreads(total);
        long err = 0;
        if (area->unclipLevel == -2) {
            clip.clipBy(area->root->clipArea);
        } else if (area->unclipLevel == -1) {
            if ((err = area->clipAreaByScrollableOrRoot(clip, retry))) return passError(err, LineClipScrollableOrRoot);
        } else if ((err = area->clipAreaByParent(clip, area->unclipLevel, retry))) {
            return passError(err, LineClipParents);
        }
    }
    if (!(clip != area->clipArea) && !(total != area->totalArea) && !area->isUnclipChanged && !area->isForcedUpdate)
        return 0;
    area->clipArea = clip;
    area->totalArea = total;
    area->isUnclipChanged = false;
    area->isForcedUpdate = false;
    if (reporter) {
        if (long err = reporter->handleViewAreaUpdate(total, clip)) return passError(err, LineReport);
    }
    exprSystem->redrawObject(area);
    return 0;
}

void CViewArea::addSpreads(CRectangle& r) const {
    if (r.isDegenerate()) return;
    r = CRectangle(r.x - spreadLeft, r.y - spreadTop, r.width + spreadLeft + spreadRight,
                   r.height + spreadTop + spreadBottom);
}

long CViewArea::updateWaitingParent(bool& retry, int srcLine) {
    if (parent->updateLists.isEmpty()) return 0;
    retry = true;
    if (long err = updateSingleArea(parent)) return passError(err, srcLine);
    return 0;
}

void CViewArea::clipByParentAreas(CRectangle& r) const {
    CRectangle visible = parent->clipArea;
    CRectangle content = parent->totalArea;
    if (placement != Overlay) {
        double left, top, right, bottom;
        parent->getInnerBorder(left, top, right, bottom);
        content = CRectangle(content.x + left, content.y + top, content.width - left - right,
                             content.height - top - bottom);
    }
    if (isScrollerPart && parent->isScrollable) {
        // Scrollers show in the strips outside the viewport.
        visible.width += parent->getValue(ScrollerSizeX);
        visible.height += parent->getValue(ScrollerSizeY);
    } else {
        r.clipBy(content);
    }
    r.clipBy(visible);
}

long CViewArea::clipAreaByParent(CRectangle& r, int level, bool& retry) {
    if (placement == WindowOverlay) {
        r.clipBy(root->clipArea);
        return 0;
    }
    if (!parent) return 0;
    if (long err = updateWaitingParent(retry, LineUpdateParentByParent)) return err;
    if (!parent->isCumulativeVisible) {
        if (level < 1) r = CRectangle();
        return 0;
    }
    if (level < 1) clipByParentAreas(r);
    if (long err = parent->clipAreaByParent(r, level - 1, retry)) return passError(err, LineClipByParent);
    return 0;
}

long CViewArea::clipAreaByScrollableOrRoot(CRectangle& r, bool& retry) {
    if (placement == WindowOverlay) {
        r.clipBy(root->clipArea);
        return 0;
    }
    if (!parent) return 0;
    if (long err = updateWaitingParent(retry, LineUpdateParentByScrollable)) return err;
    if (!parent->isCumulativeVisible) return 0;
    if (parent->isScrollable) clipByParentAreas(r);
    if (long err = parent->clipAreaByScrollableOrRoot(r, retry)) return passError(err, LineClipByScrollable);
    return 0;
}

// --- Visibility and list membership ---

void CViewArea::updateCumulativeVisibility() {
    const bool visible = parent->isCumulativeVisible && isVisible;
    if (visible == isCumulativeVisible) return;
    isCumulativeVisible = visible;
    for (CViewArea* c : children)
        c->updateCumulativeVisibility();
    // The parent's arrangement queues an update of this area, which then
    // reports its new rectangles (zero while hidden).
    queueParent();
}

void CViewArea::removeFromUpdateListPtrs() {
    for (CAreaList* list : updateLists)
        list->remove(this);
    updateLists.clear();
}

} // namespace zek

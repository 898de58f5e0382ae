// What a view does with the layout's reports: its clip regions, its place in the
// sector map, its window's bounds, "view-area-update", and the ratios and scroll
// bars of a scrollable view.
#include <cfloat>
#include <cmath>

#include "CView.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "ViewNames.h"

#define SourcePath "UI/CView"

namespace zek {

namespace {

// Region 0 is the clip area and region 1 the main region, the total area; both
// follow the layout. A view may draw into a narrower region of its own
// (viewClipRegion), which changes like any other region.
constexpr int MainRegion = 1;

// A difference beyond DBL_EPSILON, or one that is not a number.
bool differs(double a, double b) {
    return !(std::fabs(a - b) <= DBL_EPSILON);
}

bool differs(CRectangle const& a, CRectangle const& b) {
    return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.width, b.width) || differs(a.height, b.height);
}

// Visible size over content size, in 0..1; 1 for a content below one unit.
double ratioOf(double visible, double content) {
    if (content < 1.0) return 1.0;
    const double r = visible / content;
    if (r < 0.0) return 0.0;
    return r > 1.0 ? 1.0 : r;
}

} // namespace

int CView::addClipRegion() {
    const int index = clipRegions.getCount();
    CViewClipRegion& region = clipRegions.add();
    if (index > 0) region.parent = &clipRegions[0];
    return index;
}

CViewClipRegion const* CView::getClipRegion(int index) const {
    return index >= 0 && index < clipRegions.getCount() ? &clipRegions[index] : nullptr;
}

void CView::changeClipRegion(int index, CRectangle const& rect) {
    if (index <= MainRegion || index >= clipRegions.getCount()) return;
    CRectangleShort origin;
    origin.importRound(viewArea->getTotalArea());
    CViewClipRegion& region = clipRegions[index];
    region.requestedRect.importRound(
        CRectangle(rect.x + origin.x, rect.y + origin.y, rect.width, rect.height));
    region.doUpdate();
}

void CView::clearClipRegion(int index) {
    if (index <= MainRegion || index >= clipRegions.getCount()) return;
    clipRegions[index].requestedRect = CRectangleShort();
    clipRegions[index].doUpdate();
}

long CView::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    if (long err = CViewAreaUpdateHandler::handleViewAreaUpdate(totalArea, clipArea))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (clipRegions.getCount() > MainRegion) {
        clipRegions[0].requestedRect.importRound(clipArea);
        clipRegions[MainRegion].requestedRect.importRound(totalArea);
        for (int i = 0; i < clipRegions.getCount(); ++i) clipRegions[i].doUpdate();
    }
    if (rootView && rootView->getSectorMap())
        rootView->getSectorMap()->moveView(this, lastClipArea, clipArea);

    const bool changed = differs(clipArea, lastClipArea) || differs(totalArea, lastTotalArea);
    lastClipArea = clipArea;
    lastTotalArea = totalArea;

    if (!parentView)
        if (auto* window = dynamic_cast<CWindowRenderer*>(findWindow()))
            if (long err = window->runEvent(CString(names::EventUpdateWindowBounds)))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (changed && isViewAreaUpdateRequested)
        if (long err = sendEvent(CString(names::EventViewAreaUpdate), false))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (!isScrollable) return 0;

    if (isAutoRatio) {
        CRectangle const& visible = viewArea->getClipArea();
        double rx = ratioOf(visible.width, viewArea->getValue(CViewArea::CompactSizeX));
        double ry = ratioOf(visible.height, viewArea->getValue(CViewArea::CompactSizeY));
        const double ox = getDoubleAttribute(names::AttrOffsetX);
        const double oy = getDoubleAttribute(names::AttrOffsetY);
        if (rx > 0.99) rx = 1.0;
        if (ry > 0.99) ry = 1.0;
        if (long err = setAttribute(CString(names::AttrRatioX), rx, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = setAttribute(CString(names::AttrRatioY), ry, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (ox > 1.0 - rx)
            if (long err = setAttribute(CString(names::AttrOffsetX), 1.0 - rx, true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (oy > 1.0 - ry)
            if (long err = setAttribute(CString(names::AttrOffsetY), 1.0 - ry, true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (long err = redrawScrollers()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CView::handleVisibilityUpdate() {
    if (long err = updateDelayedOperations()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // A view that appears under the resting pointer becomes the hover view.
    if (!windowSharedData) return 0;
    CHIDInfo const& hid = windowSharedData->getHIDInfo();
    if (windowSharedData->getViewAt(hid.x, hid.y, false) != this) return 0;
    if (long err = windowSharedData->setHoverView(this)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CView::redrawScrollers() {
    if (long err = sendEvent(CString(names::EventUpdateScroller), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CView::onRequestViewAreaUpdates() {
    isViewAreaUpdateRequested = true;
    return 0;
}

} // namespace zek

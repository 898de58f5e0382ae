// Zoom, pan and auto-scroll: the surface moves the window of its scrollable base
// views through their "ratio-" and "offset-" attributes.
#include "CControlSurfaceEvents.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CErrorCode.h"
#include "CViewArea.h"
#include "ControlSurfaceNames.h"

#define SourcePath "UI/Controls/CControlSurfaceZoom"

namespace zek {
namespace {

// zoomIn ignores a drag whose diagonal is shorter than this many pixels, so a slight slip during a
// click does not zoom.
constexpr double MinZoomDiagonal = 10.0;
// How far inside the window auto-scroll keeps a point (pixels).
constexpr double ScrollMargin = 20.0;
// Share of the remaining way one auto-scroll step covers.
constexpr double ScrollSmoothing = 0.15;
constexpr double MinAreaSize = 0.1;

// One axis of a base view's window onto its content.
struct CAxisWindow {
    double offset = 0.0;  // fraction of the content before the window
    double ratio = 1.0;   // visible fraction
    double size = 0.0;    // pixels
    double minRatio = CViewArea::DefaultMinRatio;
};

// Without an area this returns the defaults with size 0, which scrollToPoint skips. A view that is
// not scrollable reports its size but keeps offset 0 and ratio 1, its whole content visible.
CAxisWindow readAxis(CView* view, bool isX) {
    CAxisWindow w;
    CViewArea* area = view->getViewArea();
    if (!area) return w;
    w.size = isX ? area->getTotalArea().width : area->getTotalArea().height;
    if (area->getIsScrollable()) {
        w.offset = area->getValue(isX ? CViewArea::VirtualOffsetX : CViewArea::VirtualOffsetY);
        w.ratio = area->getValue(isX ? CViewArea::VirtualRatioX : CViewArea::VirtualRatioY);
        w.minRatio = isX ? area->getVirtualMinRatioX() : area->getVirtualMinRatioY();
    }
    return w;
}

} // namespace

#define ZEK_CS_RETURN_ERR(expr)                                                                               \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

long CControlSurfaceEvents::zoomIn(CPoint const& end) {
    const double dx = (end.x - zoomStart.x) * actualArea.width, dy = (end.y - zoomStart.y) * actualArea.height;
    if (std::sqrt(dx * dx + dy * dy) < MinZoomDiagonal) return 0;
    struct Axis {
        CView* view;
        bool isX;
        double from, to;
        char const* ratio;
        char const* offset;
    } const axes[] = {
        {scrollerBaseViewX.get(), true, zoomStart.x, end.x, names::AttrRatioX, names::AttrOffsetX},
        {scrollerBaseViewYAlt.get(), false, zoomStart.y, end.y, names::AttrRatioY, names::AttrOffsetY},
    };
    for (Axis const& a : axes) {
        if (!a.view) continue;
        double lo = std::min(a.from, a.to), w = std::max(a.from, a.to) - lo;
        const double m = readAxis(a.view, a.isX).minRatio;
        // With m = 0.1 and a drag from 0.50 to 0.54, lo becomes 0.50 + (0.04 - 0.1) * 0.5 = 0.47
        // and the window 0.47 to 0.57, still centred on 0.52.
        if (m > w) {
            // Too narrow to show: the smallest window, around the rectangle's centre.
            lo += (w - m) * 0.5;
            w = m;
        }
        ZEK_CS_RETURN_ERR(a.view->setAttribute(CString(a.ratio), w, true));
        // Widening can push lo below 0 or too near the end: lo = 0.95 with w = 0.1 is pulled back
        // to 0.9. The inner max keeps the bounds in order, as std::clamp requires.
        ZEK_CS_RETURN_ERR(a.view->setAttribute(CString(a.offset), std::clamp(lo, 0.0, std::max(0.0, 1.0 - w)), true));
    }
    return 0;
}

long CControlSurfaceEvents::zoomOut() {
    if (CView* v = scrollerBaseViewX.get()) {
        // The offset goes to 0 before the ratio goes to 1, so offset + ratio does not exceed 1
        // between the two writes.
        ZEK_CS_RETURN_ERR(v->setAttribute(CString(names::AttrOffsetX), 0.0, true));
        ZEK_CS_RETURN_ERR(v->setAttribute(CString(names::AttrRatioX), 1.0, true));
    }
    if (CView* v = scrollerBaseViewYAlt.get()) {
        ZEK_CS_RETURN_ERR(v->setAttribute(CString(names::AttrOffsetY), 0.0, true));
        ZEK_CS_RETURN_ERR(v->setAttribute(CString(names::AttrRatioY), 1.0, true));
    }
    // Drops a pending auto-scroll, whose target was computed for the window before the reset.
    scrollPending = false;
    return 0;
}

long CControlSurfaceEvents::zoomPan(double dx, double dy) {
    struct Axis {
        CView* view;
        bool isX;
        double delta;
        char const* offset;
    } const axes[] = {
        {scrollerBaseViewX.get(), true, dx, names::AttrOffsetX},
        {scrollerBaseViewYAlt.get(), false, dy, names::AttrOffsetY},
    };
    for (Axis const& a : axes) {
        if (!a.view) continue;
        const CAxisWindow w = readAxis(a.view, a.isX);
        double o = std::max(0.0, w.offset + a.delta);
        // Offset 0.6 with ratio 0.3 and a delta of 0.2 would end at 1.1, so o becomes 0.7 and the
        // window stops at the end of the content.
        if (w.ratio + o > 1.0) o = 1.0 - w.ratio;
        ZEK_CS_RETURN_ERR(a.view->setAttribute(CString(a.offset), o, true));
    }
    return 0;
}

// Starts each target at the present offset, so an axis that scrollToPoint leaves alone has no way
// to go. The flag makes onAutoScrollTimer carry the scroll on.
void CControlSurfaceBase::scrollToPointStart() {
    if (!isChildsInitialised) return;
    CView* x = scrollerBaseViewX.get();
    CView* y = scrollerBaseViewY.get();
    scrollTargetX = x ? readAxis(x, true).offset : 0.0;
    scrollTargetY = y ? readAxis(y, false).offset : 0.0;
    scrollPending = true;
}

// Moves the targets, not the window, just far enough to bring the point ScrollMargin inside. To
// combine points, pass fromCurrent for the first only; the rest build on the target so far. With
// size 1000, ratio 0.5, offset 0.2 and position 0.9, c = 900 lies beyond 200 + 500 - 20, so n =
// 420 and the target is 0.42.
void CControlSurfaceEvents::scrollToPoint(double x, double y, bool fromCurrent) {
    struct Axis {
        CView* view;
        bool isX;
        double position;  // fraction of the content from the left or top
        double& target;
    } const axes[] = {
        {scrollerBaseViewX.get(), true, x, scrollTargetX},
        {scrollerBaseViewY.get(), false, 1.0 - y, scrollTargetY},
    };
    for (Axis const& a : axes) {
        if (!a.view) continue;
        const CAxisWindow w = readAxis(a.view, a.isX);
        const double start = fromCurrent ? w.offset : a.target;
        if (w.size < MinAreaSize) continue;
        const double c = a.position * w.size, o = start * w.size, v = w.ratio * w.size;
        double n = 0.0;
        if (c > o + v - ScrollMargin)
            n = c + ScrollMargin - v;
        else if (c < o + ScrollMargin)
            n = c - ScrollMargin;
        else
            continue;
        double t = std::max(start + (n - o) / w.size, 0.0);
        if (w.ratio + t > 1.0) t = 1.0 - w.ratio;
        a.target = t;
    }
}

long CControlSurfaceEvents::scrollToPointAdvance() {
    struct Axis {
        CView* view;
        bool isX;
        double target;
        char const* offset;
    } const axes[] = {
        {scrollerBaseViewX.get(), true, scrollTargetX, names::AttrOffsetX},
        {scrollerBaseViewY.get(), false, scrollTargetY, names::AttrOffsetY},
    };
    bool moved = false;
    for (Axis const& a : axes) {
        if (!a.view) continue;
        const CAxisWindow w = readAxis(a.view, a.isX);
        // From offset 0.2 towards 0.42 this gives 0.2 * 0.85 + 0.42 * 0.15 = 0.233; the steps
        // shrink as the target nears.
        double next = w.offset * (1.0 - ScrollSmoothing) + a.target * ScrollSmoothing;
        if (w.ratio + next > 1.0) next = 1.0 - w.ratio;
        if (std::fabs(a.view->getDoubleAttribute(CString(a.offset)) - next) > DBL_EPSILON) {
            ZEK_CS_RETURN_ERR(a.view->setAttribute(CString(a.offset), next, true));
            moved = true;
        }
    }
    // The scroll ends only when neither axis has moved by more than rounding error in this step.
    if (!moved) scrollPending = false;
    return 0;
}

long CControlSurfaceEvents::onAutoScrollTimer() {
    // scrollPending survives these modes, so a waiting scroll goes on once they end.
    if (isSliderMode || isBandwidthMode || isDynMode || isFreehandRunning) return 0;
    CViewArea* area = getViewArea();
    if (!area || area->getTotalArea().width < MinAreaSize || area->getTotalArea().height < MinAreaSize) return 0;
    if (isSelectingArea) {
        // The window follows the pointer while an area is drawn.
        CPoint cursor;
        getCursorCoords(cursor, false);
        scrollToPointStart();
        // The cursor counts down from the top while scrollToPoint takes y counted up from the
        // bottom, hence the flip.
        scrollToPoint(cursor.x / area->getTotalArea().width, 1.0 - cursor.y / area->getTotalArea().height, true);
        ZEK_CS_RETURN_ERR(scrollToPointAdvance());
        ZEK_CS_RETURN_ERR(handleSelectArea(cursor.x, cursor.y));
        return 0;
    }
    if (!scrollPending) return 0;
    bool first = true;
    // Runs again on each tick, so the scroll follows points that move. A missing point leaves
    // first set for the next one.
    auto aimAt = [&](CCSPointIndex const& index) {
        if (CCSPointStruct* p = getPointStruct(index)) {
            scrollToPoint(p->posX, p->posY, first);
            first = false;
        }
    };
    for (int i = 0; selection && i < selection->getSelectedPointCount(false); ++i)
        aimAt(selection->getSelectedPoint(i, false));
    // The active point comes last, so its wish decides when the selection does not fit in the
    // window.
    if (selection) aimAt(selection->getActivePoint());
    ZEK_CS_RETURN_ERR(scrollToPointAdvance());
    return 0;
}

#undef ZEK_CS_RETURN_ERR

} // namespace zek

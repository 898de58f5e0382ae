/*
 * Turns pointer movement into limited, scaled steps for one or more drag points, and looks after
 * the cursor during the drag. start clears everything left from the previous drag, so limits,
 * locks, factors and modifier must be set after it. Each update measures the movement since lastX
 * and lastY, stores it as the points' deltas and passes them through applyDeltaLimits. stop
 * unregisters from the pointer source and puts the cursor back.
 */
#include "CDragInfo.h"

#include <cmath>

#include "CDragModifier.h"
#include "CGlobalSettings.h"
#include "CView.h"
#include "CWindowRenderer.h"
#include "WindowNames.h"

namespace zek {

CDragInfo::CDragInfo() {
    // update and setMinMaxAuto read points[0] without a check, so the array must not be empty.
    points.add();
}

CDragInfo::~CDragInfo() {
    // Removes this object from the pointer source's handlers before its memory goes.
    stop();
}

CHIDInfo* CDragInfo::getHID() const {
    return view ? view->getHIDInfo() : nullptr;
}

bool CDragInfo::getIsTabletMode() {
    CGlobalSettings* settings = nullptr;
    // A missing settings object is logged by the reference and counts as off.
    if (long err = globalSettings.getChecked(settings)) {
        freeErrorCode(err);
        return false;
    }
    return settings->getIsTabletMode();
}

void CDragInfo::resetPoints() {
    points.clear();
    points.add();
}

void CDragInfo::hideCursorOnce() {
    // The flag makes sure that one hide is matched by the one show in stop, however often this is
    // called.
    if (!isHideCursor || isCursorHidden || !view) return;
    view->showCursor(false);
    isCursorHidden = true;
}

long CDragInfo::start(CView* dragView, CDragInfo* parentDrag, bool vertical, bool hideCursor, bool returnToOrigin) {
    isMinXSet = isMinYSet = isMaxXSet = isMaxYSet = false;
    view = dragView;
    scale = 1.0;
    modifierValue = 0.0;
    modifier = nullptr;
    // The hidden flag is cleared without showing the cursor, so a running drag has to be stopped
    // before the next start.
    isAbsoluteLimits = isLockX = isLockY = isCursorHidden = false;
    isReturnToOrigin = returnToOrigin;
    isVertical = vertical;
    parent = parentDrag;
    isHideCursor = hideCursor;
    resetPoints();
    globalSettings.bindRequired(view, names::PathGlobalSettings, CString::EmptyString, nullptr, CString::EmptyString);
    CHIDInfo* hid = getHID();
    // A drag with a parent shares its origin, so both return the cursor to the same place and
    // measure the same distance.
    if (parent) {
        originX = parent->originX;
        originY = parent->originY;
    } else if (hid) {
        originX = hid->prevX;
        originY = hid->prevY;
    }
    if (hid) hid->addUpdateHandler(this);
    lastX = originX;
    lastY = originY;
    isActive = true;
    return 0;
}

void CDragInfo::update(bool fine) {
    if (!isActive) return;
    // Copies the parent's first delta as it stands, already limited and locked, so the parent must
    // be updated first. This drag's own limits still apply afterwards.
    if (parent) {
        points[0].dx = parent->points[0].dx;
        points[0].dy = parent->points[0].dy;
        lastX = parent->lastX;
        lastY = parent->lastY;
    } else {
        // Fine mode shrinks the step: with a precision of 0.1, a move of 20 gives a delta of 2 at
        // factor 1. If the settings cannot be read, the full step is used.
        double k = 1.0;
        if (fine) {
            CGlobalSettings* settings = nullptr;
            if (long err = globalSettings.getChecked(settings))
                freeErrorCode(err);
            else
                k = settings->getShiftKeyPrecision();
        }
        CHIDInfo* hid = getHID();
        const double x = hid ? hid->prevX : lastX, y = hid ? hid->prevY : lastY;
        const double mx = x - lastX, my = y - lastY;
        for (CDragPoint& point : points) {
            point.dx = point.factorX * mx * k;
            point.dy = point.factorY * my * k;
            // The modifier works in scaled units, so the delta is multiplied before and divided
            // after; a scale of 0 would make that division fail. Only the drag axis is modified.
            if (modifier && scale != 0.0) {
                double& along = isVertical ? point.dy : point.dx;
                along = modifier->modifyDelta(modifierValue, along * scale) / scale;
            }
        }
        lastX = x;
        lastY = y;
    }
    for (CDragPoint& point : points)
        applyDeltaLimits(point);
    if (isHideCursor && !isCursorHidden && !getIsTabletMode()) hideCursorOnce();
}

void CDragInfo::applyDeltaLimits(CDragPoint& p) {
    p.sumX += p.dx;
    p.sumY += p.dy;
    p.sum2X += p.dx;
    p.sum2Y += p.dy;
    if (isAbsoluteLimits) {
        // sumX counts the movement without any limit. While it is beyond maxX the delta cannot be
        // negative, so moving back takes effect only once the sum is within the limit again.
        if (isMaxXSet && p.sumX > maxX) {
            p.dx = std::max(0.0, maxX - p.posX);
            p.posX = maxX;
        }
        if (isMaxYSet && p.sumY > maxY) {
            p.dy = std::max(0.0, maxY - p.posY);
            p.posY = maxY;
        }
        if (isMinXSet && p.sumX < minX) {
            p.dx = std::min(0.0, minX - p.posX);
            p.posX = minX;
        }
        if (isMinYSet && p.sumY < minY) {
            p.dy = std::min(0.0, minY - p.posY);
            p.posY = minY;
        }
    }
    // Comes after the limits so that a locked axis wins over them: the position returns to the
    // remembered one and the delta is zero.
    if (isLockX) {
        p.dx = 0.0;
        p.posX = p.lockPosX;
        p.sum2X = p.lockSum2X;
    }
    if (isLockY) {
        p.dy = 0.0;
        p.posY = p.lockPosY;
        p.sum2Y = p.lockSum2Y;
    }
    p.posX += p.dx;
    p.posY += p.dy;
    // In this mode only the position is held at the limit; the delta keeps its full size, and
    // moving back counts at once.
    if (!isAbsoluteLimits) {
        if (isMinXSet && p.posX < minX) p.posX = minX;
        if (isMinYSet && p.posY < minY) p.posY = minY;
        if (isMaxXSet && p.posX > maxX) p.posX = maxX;
        if (isMaxYSet && p.posY > maxY) p.posY = maxY;
    }
}

void CDragInfo::setMinMax(double min, double max) {
    isAbsoluteLimits = true;
    // Only the drag axis is limited; limits left on the other axis are dropped.
    isMinXSet = isMinYSet = isMaxXSet = isMaxYSet = false;
    if (isVertical) {
        minY = min;
        maxY = max;
        isMinYSet = isMaxYSet = true;
    } else {
        minX = min;
        maxX = max;
        isMinXSet = isMaxXSet = true;
    }
}

void CDragInfo::setMinMaxAuto() {
    const double p = isVertical ? points[0].posY : points[0].posX;
    isAbsoluteLimits = false;
    isMinXSet = isMinYSet = isMaxXSet = isMaxYSet = false;
    // The present position becomes the limit away from zero: at 5 the maximum is 5, at -5 the
    // minimum is -5, and at 0 the minimum is 0. The other direction stays open.
    if (p > 0) {
        (isVertical ? maxY : maxX) = p;
        (isVertical ? isMaxYSet : isMaxXSet) = true;
    } else {
        (isVertical ? minY : minX) = p;
        (isVertical ? isMinYSet : isMinXSet) = true;
    }
}

void CDragInfo::setMinMaxFromRect(CRectangle const& bounds, CRectangle const& dragged) {
    isAbsoluteLimits = false;
    isMinXSet = isMinYSet = isMaxXSet = isMaxYSet = true;
    // The limits are offsets and let the dragged rectangle go until it just touches the bounds
    // from outside. For bounds from 0 to 100 and a rectangle at 10 with width 20, x may move by
    // -30 to 90.
    minX = bounds.x - dragged.x - dragged.width;
    minY = bounds.y - dragged.y - dragged.height;
    maxX = bounds.x + bounds.width - dragged.x;
    maxY = bounds.y + bounds.height - dragged.y;
}

void CDragInfo::fixDeltaX(bool fix, bool toStart) {
    // Repeating the same state must not overwrite the position remembered when the lock began.
    if (isLockX == fix) return;
    isLockX = fix;
    for (CDragPoint& p : points) {
        // With toStart the point goes back to offset 0 while locked; otherwise it stays where it
        // is. After unlocking, movement goes on from there.
        p.lockPosX = toStart ? 0.0 : p.posX;
        p.lockSum2X = toStart ? 0.0 : p.sum2X;
    }
}

void CDragInfo::fixDeltaY(bool fix, bool toStart) {
    if (isLockY == fix) return;
    isLockY = fix;
    for (CDragPoint& p : points) {
        p.lockPosY = toStart ? 0.0 : p.posY;
        p.lockSum2Y = toStart ? 0.0 : p.sum2Y;
    }
}

void CDragInfo::stop() {
    if (!isActive) return;
    if (CHIDInfo* hid = getHID()) hid->removeUpdateHandler(this);
    parent = nullptr;
    // Positions and sums are lost here, so a caller must read them before stopping.
    resetPoints();
    if (isReturnToOrigin && !getIsTabletMode()) {
        // The cursor is hidden during the jump and shown only below, so that it reappears at the
        // origin. This hides nothing if the drag was started without cursor hiding.
        hideCursorOnce();
        if (view) view->moveCursor(CPoint(originX, originY));
    }
    if (isCursorHidden) {
        if (view) view->showCursor(true);
        isCursorHidden = false;
    }
    isActive = false;
}

void CDragInfo::center(CRectangle const& rect) {
    if (!view || getIsTabletMode()) return;
    view->moveCursorInView(CPoint(rect.x + 0.5 * rect.width, rect.y + 0.5 * rect.height));
    if (CHIDInfo* hid = getHID()) {
        // The origin is read after the move, so stop and getCursorDistance now refer to the centre
        // and no longer to where the drag began.
        originX = hid->x;
        originY = hid->y;
    }
}

void CDragInfo::moveCursorToOrigin() {
    if (!isActive || getIsTabletMode()) return;
    hideCursorOnce();
    if (view) view->moveCursor(CPoint(originX, originY));
}

void CDragInfo::wrapAroundCursor() {
    if (!isActive || getIsTabletMode() || !view) return;
    CObject* window = view->findWindow();
    if (!window) return;
    if (long err = window->runEvent(CString(names::EventWrapAroundMouseCursor))) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
    if (CHIDInfo* hid = getHID()) {
        // update measures from lastX and lastY, so they are taken again after the window's event;
        // otherwise the cursor's jump would count as dragging.
        lastX = hid->x;
        lastY = hid->y;
    }
}

double CDragInfo::getCursorDistance() const {
    CHIDInfo* hid = getHID();
    if (!view || !hid) return 0.0;
    // A straight-line distance: from origin (10, 10) to (13, 14) it is 5. Scale, limits and locks
    // have no influence.
    return std::hypot(hid->x - originX, hid->y - originY);
}

void CDragInfo::handleMouseMove() {
    // Moves the base without touching the points, so the movement up to here is left out of the
    // next delta.
    if (CHIDInfo* hid = getHID()) {
        lastX = hid->x;
        lastY = hid->y;
    }
}

} // namespace zek

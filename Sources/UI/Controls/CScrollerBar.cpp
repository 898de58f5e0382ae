/*
 * Shows a view's visible window as a thumb on a bar and lets the user move or resize that window.
 * The window is kept as offset_ and ratio_, fractions of the content, while thumbPos_ and
 * thumbLength_ describe the thumb, which may be longer than the window because it has a minimum
 * size. Mouse, wheel and timer input goes through setScrollOffset and setScrollRatio, which limit
 * the values, write them to the view and the bound parameters, and have updateAreas rebuild the
 * regions for drawing and hit testing. Changes made elsewhere come in through updateScroller,
 * which reads the view's window and writes nothing back.
 */
#include "CScrollerBar.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CHandlerForward.h"
#include "CUIParam.h"
#include "CViewArea.h"
#include "ControlNames.h"

#define SourcePath "UI/Controls/CScrollerBar"

namespace zek {

namespace {
constexpr double MinThumbPixels = 40.0;
// The codes are compared with the button argument of a mouse move.
constexpr int ButtonLeft = 'L';
constexpr int ButtonRight = 'R';
// A tenth of a pixel, then a whole one.
int roundPixel(double v) {
    // The two roundings are not the same as one: 2.46 becomes 2.5 and then 3, where a single
    // rounding gives 2.
    return (int)std::lround(std::round(v * 10.0) / 10.0);
}
} // namespace

CObject* CScrollerBar::create() {
    return new CScrollerBar;
}

// These static functions are what registerHandlers registers. They receive a plain CObject, and
// the cast is right only for objects of this class, so they must not be registered for another
// one.
long CScrollerBar::_onChangeRatioBy(CObject* o, CAttributeMap& a) {
    return ZEK_FORWARD(static_cast<CScrollerBar*>(o)->onChangeRatioBy(a), SourcePath);
}
long CScrollerBar::_onScrollStart(CObject* o, CAttributeMap& a) {
    return ZEK_FORWARD(static_cast<CScrollerBar*>(o)->onScrollStart(a), SourcePath);
}
long CScrollerBar::_onScrollStop(CObject* o) {
    return ZEK_FORWARD(static_cast<CScrollerBar*>(o)->onScrollStop(), SourcePath);
}
long CScrollerBar::_onScrollTimer(CObject* o) {
    return ZEK_FORWARD(static_cast<CScrollerBar*>(o)->onScrollTimer(), SourcePath);
}
long CScrollerBar::_onScrolledViewChanged(CObject* o) {
    return ZEK_FORWARD(static_cast<CScrollerBar*>(o)->onScrolledViewChanged(), SourcePath);
}
long CScrollerBar::_onSwitchSnapshot(CObject* o) {
    return ZEK_FORWARD(static_cast<CScrollerBar*>(o)->onSwitchSnapshot(), SourcePath);
}
long CScrollerBar::_onUpdateScroller(CObject* o) {
    return ZEK_FORWARD(static_cast<CScrollerBar*>(o)->onUpdateScroller(), SourcePath);
}

void CScrollerBar::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regEvent(CString(names::EventChangeRatioBy), &_onChangeRatioBy);
    handlers.regEvent(CString(names::EventScrollStart), &_onScrollStart);
    handlers.regEvent(CString(names::EventScrollStop), &_onScrollStop);
    // initChilds has the timer's tick delivered under this attribute name, so both places must use
    // the same one.
    handlers.regEvent(CString(names::AttrScrollTimer), &_onScrollTimer);
    handlers.regEvent(CString(names::EventScrolledViewChanged), &_onScrolledViewChanged);
    handlers.regEvent(CString(names::EventSwitchSnapshot), &_onSwitchSnapshot);
    handlers.regEvent(CString(names::EventUpdateScroller), &_onUpdateScroller);
}

CScrollerBar::~CScrollerBar() {
    // The drag was started with this bar as its object, so it has to end with the bar.
    drag_.stop();
}

// The auto-scroll sets and tests nextStepTime_ with this clock. The first-second test in
// setScrollRatio uses getTime instead, and the two must not be mixed.
double CScrollerBar::now() {
    return CUpdateTimer::getClockSeconds();
}

// --- Set-up ---

long CScrollerBar::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Without its parameters the bar still works, and with one of them it follows
    // that one; a bound but inactive one disables it.
    isDisableOnAbsent_ = false;
    isIgnoreAbsent_ = true;
    offsetParamId_ = registerUIParam(CString(names::ChildUIParamOffset), true);
    ratioParamId_ = registerUIParam(CString(names::ChildUIParamRatio), true);
    isResizeable_ = getBoolAttribute(CString(names::AttrIsResizeable));
    isShowRealRange_ = getBoolAttribute(CString(names::AttrIsShowRealRange));
    isSnapshotsEnabled_ = getBoolAttribute(CString(names::AttrIsSnapshotsEnabled));
    isVertical_ = getBoolAttribute(CString(names::AttrIsVertical));
    scrollFastFPS_ = getDoubleAttribute(CString(names::AttrScrollFastFPS));
    scrollFrameSize_ = getDoubleAttribute(CString(names::AttrScrollFrameSize));
    scrollHoldTime_ = getDoubleAttribute(CString(names::AttrScrollHoldTime));
    scrollScreensPerSecond_ = getDoubleAttribute(CString(names::AttrScrollScreensPerSecond));
    scrollStepSize_ = getDoubleAttribute(CString(names::AttrScrollStepSize));
    initTime_ = getTime();
    // The region's index is the image's index throughout: 0 is the thumb's body, 1 its end cap, 2
    // its start cap, 3 the end handle and 4 the start handle.
    for (int& region : imageRegions_)
        region = addClipRegion();
    // This region exists only with the flag, so each use of it must test the flag too.
    if (isShowRealRange_) realRangeRegion_ = addClipRegion();
    if (CViewColors* colors = getViewColors()) {
        colors->setSlotColor(0, CString());
        colors->setSlotColor(1, CString(names::ColorSlotEdge));
    }
    if (long err = updateScroller()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The container of a resizeable bar is shown here once and for all, because setScrollRatio
    // switches that state only for bars that cannot be resized.
    if (isResizeable_)
        if (CView* parent = getParentCView())
            if (long err = parent->setState(CString(names::StateShown), true))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The event named here leads to onScrolledViewChanged, which starts listening to the view and
    // applies the bound parameters.
    if (CObject* parent = getParent())
        scrolledView_.bind(parent, CString(), CString(names::EventScrolledViewChanged), this,
                           CString(names::AttrScrolledView));
    return 0;
}

long CScrollerBar::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    scrollTimer_.bindRequired(this, CString(), CString(), nullptr, CString(names::AttrScrollTimer));
    scrollTimer_.listen(CString(names::EventTick), CString(names::AttrScrollTimer));
    return 0;
}

// --- Geometry ---

double CScrollerBar::length() const {
    CRectangle const& a = getLastTotalArea();
    return isVertical_ ? a.height : a.width;
}

double CScrollerBar::thickness() const {
    CRectangle const& a = getLastTotalArea();
    return isVertical_ ? a.width : a.height;
}

double CScrollerBar::minThumbFraction() const {
    const double L = length();
    // On a bar of 200 pixels the smallest thumb is 40 / 200 = 0.2. A bar shorter than 40 pixels
    // gives 1, and so does one without length, which also avoids the division by zero.
    return L > 0.0 ? std::min(L, MinThumbPixels) / L : 1.0;
}

double CScrollerBar::minRatio() {
    CView* view = scrolledView_.get();
    CViewArea* node = view ? view->getViewArea() : nullptr;
    if (!node) return CViewArea::DefaultMinRatio;
    return isVertical_ ? node->getVirtualMinRatioY() : node->getVirtualMinRatioX();
}

void CScrollerBar::readScrolledWindow(CView* view, double& offset, double& ratio) const {
    // A view without an area, or one that does not scroll, counts as fully visible: offset 0 and
    // ratio 1.
    offset = 0.0;
    ratio = 1.0;
    CViewArea* node = view->getViewArea();
    if (!node || !node->getIsScrollable()) return;
    offset = node->getValue(isVertical_ ? CViewArea::VirtualOffsetY : CViewArea::VirtualOffsetX);
    ratio = node->getValue(isVertical_ ? CViewArea::VirtualRatioY : CViewArea::VirtualRatioX);
}

long CScrollerBar::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    if (long err = CView::handleViewAreaUpdate(totalArea, clipArea))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    updateAreas();
    return 0;
}

void CScrollerBar::updateAreas() {
    const double L = length(), T = thickness();
    // Too short a bar keeps its previous regions and hit areas.
    if (L < 0.1) return;
    double size[5][2] = {};
    for (int i = 1; i < 5; ++i)
        getFirstLayerSize(i, true, size[i][0], size[i][1]);
    const int a = isVertical_ ? 1 : 0;
    const double S1 = size[1][a], S2 = size[2][a];
    // Without resizing, the handles get no extent. Their hit areas are then empty and the thumb's
    // area covers the whole thumb, so the mouse code needs no separate case.
    const double H3 = isResizeable_ ? size[3][a] : 0.0, H4 = isResizeable_ ? size[4][a] : 0.0;
    // With a length of 200, a thumb position of 0.25 and a thumb length of 0.5, the thumb runs
    // from 50 to 150. Caps of 6 pixels then cover 50 to 56 and 144 to 150, and the body takes the
    // 88 between them.
    const double P = thumbPos_ * L, E = P + thumbLength_ * L;
    // A band along the axis, across the whole thickness.
    auto band = [&](double from, double extent) {
        return isVertical_ ? CRectangle(0, from, T, extent) : CRectangle(from, 0, extent, T);
    };
    if (isShowRealRange_) {
        // The real range is drawn from the window itself, not from the thumb, so it also shows a
        // window smaller than the minimum thumb. It takes the middle fifth of the thickness.
        const double from = offset_ * L, extent = ratio_ * L;
        changeClipRegion(realRangeRegion_, isVertical_ ? CRectangle(0.4 * T, from, 0.2 * T, extent)
                                                       : CRectangle(from, 0.4 * T, extent, 0.2 * T));
    }
    // The caps go to whole pixels and the body is measured from the rounded caps, not from P and
    // E, so that the pieces meet.
    const int A = roundPixel(P), B = roundPixel(E - S1);
    const double bodyStart = std::round((A + S2) * 10.0) / 10.0;
    changeClipRegion(imageRegions_[2], band(A, S2));
    changeClipRegion(imageRegions_[1], band(B, S1));
    changeClipRegion(imageRegions_[0], band(bodyStart, std::round(B - (A + S2))));
    changeClipRegion(imageRegions_[4], band(P, H4));
    changeClipRegion(imageRegions_[3], band(E - H3, H3));
    // Hit areas use the unrounded positions. Together the three cover the thumb from P to E
    // without overlapping while the handles fit into it.
    hitAreas_[AreaStartHandle] = band(P, H4);
    hitAreas_[AreaThumb] = band(P + H4, (E - P) - H4 - H3);
    hitAreas_[AreaEndHandle] = band(E - H3, H3);
    // Has to follow the region changes above, since the image positions are worked out from the
    // regions.
    for (int i = 0; i < 5; ++i)
        getAlignedImageCoords(i, true, isVertical_ ? 0 : -1, isVertical_ ? -1 : 0, imageRegions_[i],
                              imagePositions_[i]);
}

// --- The window ---

long CScrollerBar::setParamValue(int handle, double value) {
    CUIParam* param = getUIParam(handle);
    // An unbound parameter is not an error, so callers can write both without asking which is
    // bound.
    if (!param) return 0;
    CSubDouble v(value);
    param->setAutomationValue(0, v, -1);
    return 0;
}

long CScrollerBar::setScrollOffset(double value, bool setAttrs, bool moveThumb) {
    CView* view = scrolledView_.get();
    if (!view) return 0;
    // The window must end within the content, so the offset's limit depends on ratio_; a caller
    // that changes both must set ratio_ first.
    const double fresh = value < 0.0 ? 0.0 : std::min(1.0 - ratio_, value);
    // An unchanged offset ends the call before anything is written or redrawn, which also stops a
    // change that comes back as an echo.
    if (std::fabs(fresh - offset_) <= DBL_EPSILON) return 0;
    const double d = fresh - offset_;
    offset_ = fresh;
    // setScrollRatio passes false because it works out the thumb's place itself.
    if (moveThumb) {
        double p = thumbPos_ + d;
        // Take a thumb of 0.2 at 0.05 and a window of 0.05 moving from 0.1 to 0.4. Half of the
        // move gives 0.2, but the window would end at 0.45, beyond the thumb's 0.4, so the thumb
        // goes to 0.25.
        if (thumbLength_ > ratio_) {
            // Half speed, with the window kept inside the thumb.
            p -= d / 2;
            if (d < 0 && p > fresh)
                thumbPos_ = fresh;
            else if (d > 0 && fresh + ratio_ > p + thumbLength_)
                thumbPos_ = fresh + ratio_ - thumbLength_;
            else
                thumbPos_ = p;
        } else {
            thumbPos_ = p;
        }
        thumbPos_ = std::max(0.0, std::min(thumbPos_, 1.0 - thumbLength_));
    }
    // updateScroller passes false, as the values then come from the view and must not be written
    // back to it.
    if (setAttrs) {
        if (long err = view->setAttribute(CString(isVertical_ ? names::AttrOffsetY : names::AttrOffsetX), offset_, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = setParamValue(offsetParamId_, offset_)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    updateAreas();
    redrawAll();
    view->redrawAll();
    return 0;
}

// The anchor tells what stays in place: -1 the window's start, 0 its centre, 1 its end. Any other
// anchor changes nothing. The last argument is not used.
long CScrollerBar::setScrollRatio(double value, int anchor, bool setAttrs, bool) {
    CView* view = scrolledView_.get();
    if (!view || length() < 0.1) return 0;
    const double m = minThumbFraction(), lowest = minRatio();
    const double fresh = value < lowest ? lowest : std::min(1.0, value);
    const double d = fresh - ratio_;
    if (std::fabs(d) <= DBL_EPSILON) return 0;
    double pos = thumbPos_, len = thumbLength_;
    switch (anchor) {
    case -1: {
        const bool grew = fresh > ratio_;
        // With the start fixed, growth ends at the content's end: at an offset of 0.7, a requested
        // ratio of 0.5 becomes 0.3.
        ratio_ = offset_ > 1.0 - fresh ? 1.0 - offset_ : fresh;
        if (ratio_ > m) {
            pos = offset_;
            len = ratio_;
        } else {
            len = m;
            // The thumb is at its minimum length and the window is growing inside it, so the thumb
            // is pushed along just far enough to reach the window's end.
            if (grew && offset_ - m + ratio_ > pos) pos = offset_ - m + ratio_;
        }
        break;
    }
    case 0: {
        // ratio_ has to be set before the call below, which limits the offset with it. Going from
        // offset 0.4 and ratio 0.2 to a ratio of 0.4 gives an offset of 0.3, with the centre still
        // at 0.5.
        ratio_ = fresh;
        // A window ending at most 0.01 past the content keeps its centre, then is clamped.
        const double start = offset_ > 1.01 - fresh ? 1.0 - fresh : offset_ - d / 2;
        if (long err = setScrollOffset(start, setAttrs, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (m > ratio_) {
            len = m;
            // Centres the minimum thumb on the window: for a window from 0.5 to 0.6 and a minimum
            // of 0.2 the thumb starts at 0.45. Near the ends it is held inside the bar.
            pos = std::max(0.0, std::min(offset_ + (ratio_ - m) / 2, 1.0 - m));
        } else {
            pos = offset_;
            len = ratio_;
        }
        break;
    }
    case 1: {
        // The window cannot grow past the content's start.
        const double g = offset_ - d < 0.0 ? offset_ : d;
        const double old = ratio_, oldLength = thumbLength_;
        ratio_ = old + g;
        const double start = offset_ - g;
        if (ratio_ > m) {
            len = ratio_;
            pos = std::max(0.0, std::min(start, 1.0 - ratio_));
        } else {
            len = m;
            // offset_ still holds the old start here, while ratio_ is already the new one.
            if (ratio_ > old && pos > offset_ && pos + oldLength > ratio_ + offset_)
                pos = offset_;
            else
                pos = pos + oldLength - m;
        }
        // Stored before the call because setScrollOffset rebuilds the areas from these members.
        thumbPos_ = pos;
        thumbLength_ = len;
        if (long err = setScrollOffset(start, setAttrs, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        break;
    }
    default:
        return 0;
    }
    thumbPos_ = pos;
    thumbLength_ = len;
    // The offset, if it moved, was already written by setScrollOffset, so the ratio alone is left
    // to write.
    if (setAttrs) {
        if (long err = view->setAttribute(CString(isVertical_ ? names::AttrRatioY : names::AttrRatioX), ratio_, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = setParamValue(ratioParamId_, ratio_)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (!isResizeable_) {
        // The container shows only while part of the content is hidden; without its
        // transition during the first second.
        const bool immediate = getTime() - initTime_ < 1.0;
        if (CView* parent = getParentCView()) {
            const CString shown(names::StateShown);
            const long err = std::fabs(ratio_ - 1.0) <= DBL_EPSILON ? parent->unsetState(shown, immediate)
                                                                     : parent->setState(shown, immediate);
            if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
    }
    updateAreas();
    redrawAll();
    view->redrawAll();
    return 0;
}

long CScrollerBar::updateScroller() {
    CView* view = scrolledView_.get();
    if (!view) return 0;
    double offset = 0.0, ratio = 1.0;
    readScrolledWindow(view, offset, ratio);
    // The first offset may have been limited by the old ratio, and the centre anchor
    // may move it.
    if (long err = setScrollOffset(offset, false, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setScrollRatio(ratio, 0, false, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setScrollOffset(offset, false, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    updateAreas();
    return 0;
}

long CScrollerBar::onUpdateScroller() {
    // During a drag the bar itself sets the window, so it does not take the position back from the
    // view.
    if (dragArea_ != AreaNone) return 0;
    if (long err = updateScroller()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Mouse ---

int CScrollerBar::hitTest(double x, double y) const {
    // The upper edges are exclusive, so neighbouring areas do not share a pixel edge and an area
    // without extent is not hit. If areas do overlap, the later one wins.
    int hit = AreaNone;
    for (int i = 0; i < 3; ++i) {
        CRectangle const& r = hitAreas_[i];
        if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height) hit = i;
    }
    return hit;
}

void CScrollerBar::stopDrag() {
    drag_.stop();
    dragArea_ = AreaNone;
    if (CView* view = scrolledView_.get()) view->redrawAll();
    isPopupDrag_ = false;
}

long CScrollerBar::startDrag(double x, double y, bool isRight, bool isPan, bool isPagingAllowed) {
    const double L = length();
    for (int i = 0; i < 3; ++i) {
        CRectangle const& r = hitAreas_[i];
        // A pan takes the thumb wherever the pointer is.
        const bool hit = (isPan && i == AreaThumb) ||
                         (!isPan && x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height);
        if (!hit || i == dragArea_) continue;
        dragArea_ = i;
        // The pointer is hidden where it would part from what it moves. That includes a thumb
        // longer than its window, which moves at half speed. A popup drag keeps the pointer
        // visible.
        bool hide = isRight || isPan || i != AreaThumb || thumbLength_ > ratio_;
        if (isPopupDrag_) hide = false;
        isCursorHiddenByDrag_ = hide;
        if (long err = drag_.start(this, nullptr, isVertical_, hide, false))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        // The thumb cannot leave the bar.
        if (!isResizeable_) drag_.setMinMax(-offset_ * L, (1.0 - ratio_) * L - offset_ * L);
    }
    // A left press beside the thumb pages towards the pointer. The press position is kept as a
    // fraction of the bar, the same unit as offset_.
    if (isPagingAllowed && dragArea_ == AreaNone && !isRight && L > 0.0) {
        CRectangle const& thumb = hitAreas_[AreaThumb];
        const double p = along(x, y);
        const double direction = p < (isVertical_ ? thumb.y : thumb.x) ? -1.0 : 1.0;
        if (long err = startAutoScroll(direction, true, p / L)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

long CScrollerBar::onMousePress(CAttributeMap& params) {
    if (long err = runMouseCommands(names::EventMousePress, &params)) return err;
    // A drag carried into a popup gets no press of its own, so one still running is ended before
    // this press begins a new one.
    if (isPopupDrag_) stopDrag();
    // onMouseMove uses this to tell a drag that began here from one that came in from another
    // window.
    isPressed_ = true;
    if (!scrolledView_.get()) return 0;
    const bool isPan = boolArg(params, names::ArgIsPan);
    if (boolArg(params, names::ArgIsDoubleClick) && !isPan && isSnapshotsEnabled_) {
        if (long err = switchSnapshot()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    if (long err = startDrag(doubleArg(params, names::ArgX), doubleArg(params, names::ArgY), false, isPan, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (isPan) {
        hoverArea_ = AreaThumb;
        redrawAll();
    }
    return 0;
}

long CScrollerBar::onMousePressR(CAttributeMap& params) {
    if (long err = runMouseCommands(names::EventMousePressR, &params)) return err;
    const bool isPan = boolArg(params, names::ArgIsPan);
    if (long err = startDrag(doubleArg(params, names::ArgX), doubleArg(params, names::ArgY), true, isPan, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (isPan) {
        hoverArea_ = AreaThumb;
        redrawAll();
    }
    return 0;
}

long CScrollerBar::onMouseMove(CAttributeMap& params) {
    if (long err = runMouseCommands(names::EventMouseMove, &params)) return err;
    const double L = length();
    // The positions below are divided by the length.
    if (L < 0.1) return 0;
    const double x = doubleArg(params, names::ArgX), y = doubleArg(params, names::ArgY);
    const bool isPan = boolArg(params, names::ArgIsPan);
    const int button = intArg(params, names::ArgButton);
    if (button == ButtonLeft && !isPressed_ && !isPopupDrag_) {
        // A drag that a press in another window began continues in a popup.
        CView* root = getRootCView();
        if (root && root->getBoolAttribute(CString(names::AttrIsPopupWindow))) {
            // Set before startDrag, which reads it to keep the pointer visible. Paging is not
            // allowed here, so entering beside the thumb does not scroll.
            isPopupDrag_ = true;
            if (long err = startDrag(x, y, false, isPan, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
    }
    bool redraw = false, hoverHit = false;
    const double p = along(x, y);
    for (int i = 0; i < 3; ++i) {
        if (dragArea_ == AreaNone) {
            if (hitTest(x, y) == i && !isPan) {
                hoverHit = true;
                if (i != hoverArea_) {
                    hoverArea_ = i;
                    redraw = true;
                }
            }
        } else if (i == dragArea_) {
            drag_.update(boolArg(params, names::ArgIsShift));
            // A hidden pointer is put back while it moves: in a pan at every tenth move, otherwise
            // once it has left the bar's ends.
            if (isCursorHiddenByDrag_) {
                if (isPan ? ++panMoveCounter_ % 10 == 0 : (p < 0.0 || p > L)) drag_.moveCursorToOrigin();
            }
            auto const& point = drag_.points[0];
            // The movement becomes a fraction of the bar, so 10 pixels on a bar of 200 shift the
            // offset by 0.05. It is added to the current value, which setScrollOffset and
            // setScrollRatio then limit.
            const double delta = (isVertical_ ? point.dy : point.dx) / L;
            long err = 0;
            if (i == AreaThumb) {
                // Dragging the thumb with the right button zooms about the centre. On a vertical
                // bar the sign is turned, so moving towards smaller y enlarges the window.
                if (isResizeable_ && button == ButtonRight)
                    err = setScrollRatio(ratio_ + (isVertical_ ? -delta : delta), 0, true, false);
                else
                    err = setScrollOffset(offset_ + delta, true, true);
            } else if (i == AreaEndHandle) {
                // Each handle keeps the opposite end of the window fixed. The start handle
                // subtracts its movement because going towards the start makes the window larger.
                err = setScrollRatio(ratio_ + delta, -1, true, false);
            } else {
                err = setScrollRatio(ratio_ - delta, 1, true, false);
            }
            if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
    }
    if (dragArea_ == AreaNone && !hoverHit && hoverArea_ != AreaNone) {
        hoverArea_ = AreaNone;
        redraw = true;
    }
    if (isAutoScrolling_) {
        // Paging follows the pointer.
        CRectangle const& thumb = hitAreas_[AreaThumb];
        // Only the direction follows the pointer; the size of the step stays as startAutoScroll
        // set it.
        step_ = (p < (isVertical_ ? thumb.y : thumb.x) ? -1.0 : 1.0) * std::fabs(step_);
        target_ = p / L;
    }
    if (redraw) redrawAll();
    return 0;
}

long CScrollerBar::onMouseRelease(CAttributeMap& params) {
    if (long err = runMouseCommands(names::EventMouseRelease, &params)) return err;
    isPressed_ = false;
    CHIDInfo* hid = getHIDInfo();
    // Must run before dragArea_ is reset, because it picks the area by that index, and before the
    // drag is stopped.
    if (hid && hid->isCursorHidden && dragArea_ != AreaNone) drag_.center(hitAreas_[dragArea_]);
    dragArea_ = AreaNone;
    if (boolArg(params, names::ArgIsPan)) {
        hoverArea_ = AreaNone;
        redrawAll();
    }
    drag_.stop();
    isAutoScrolling_ = false;
    return 0;
}

long CScrollerBar::onMouseReleaseR(CAttributeMap& params) {
    if (long err = runMouseCommands(names::EventMouseReleaseR, &params)) return err;
    if (dragArea_ != AreaNone) {
        // A pan began without the pointer being on the thumb, so the pointer is not centred on it
        // afterwards.
        if (boolArg(params, names::ArgIsPan)) {
            hoverArea_ = AreaNone;
            redrawAll();
        } else {
            drag_.center(hitAreas_[dragArea_]);
        }
    }
    dragArea_ = AreaNone;
    drag_.stop();
    return 0;
}

long CScrollerBar::onMouseExit() {
    if (hoverArea_ != AreaNone) {
        hoverArea_ = AreaNone;
        redrawAll();
    }
    // A popup drag ends when the pointer leaves the bar; an ordinary one goes on until its button
    // is released.
    if (isPopupDrag_) stopDrag();
    return 0;
}

long CScrollerBar::onMouseWheel(CAttributeMap& params) {
    // The wheel would change the window under a running drag, so it is ignored until the drag
    // ends.
    if (dragArea_ != AreaNone) return 0;
    if (hoverArea_ != AreaNone) {
        hoverArea_ = AreaNone;
        redrawAll();
    }
    const double delta = doubleArg(params, names::ArgDelta);
    // One wheel unit changes the ratio, or shifts the window, by a tenth of the content. A
    // positive delta enlarges the window or scrolls towards the start.
    const long err = isResizeable_ ? setScrollRatio(ratio_ + 0.1 * delta, 0, true, false)
                                   : setScrollOffset(offset_ - 0.1 * delta, true, true);
    if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The hover follows the moved thumb.
    return onMouseMove(params);
}

long CScrollerBar::onChangeRatioBy(CAttributeMap& args) {
    if (!isResizeable_) return 0;
    if (long err = setScrollRatio(ratio_ + doubleArg(args, names::ArgDelta), 0, true, false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Auto-scrolling ---

long CScrollerBar::startAutoScroll(double direction, bool isPaging, double target) {
    CUpdateTimer* timer = scrollTimer_.get();
    if (!timer) return 0;
    // The timer's interval is in milliseconds, while the scrolling speed is given per second.
    const double interval = timer->getInterval() * 0.001;
    const double first = isPaging ? scrollFrameSize_ : scrollStepSize_;
    // The first step is made at once. The timer adds further ones after the hold time, so a short
    // press moves the window a single time.
    if (long err = setScrollOffset(offset_ + direction * first * ratio_, true, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (isPaging) {
        stepRate_ = scrollFastFPS_;
        step_ = direction * ratio_ * scrollFrameSize_;
    } else {
        // A step on every tick.
        stepRate_ = 9999.0;
        // With a ratio of 0.25, an interval of 0.02 seconds and 2 screens per second, each step is
        // 0.01 of the content. The high rate above makes the waiting time shorter than any usual
        // timer interval.
        step_ = direction * ratio_ * interval * scrollScreensPerSecond_;
    }
    target_ = target;
    isAutoScrolling_ = true;
    nextStepTime_ = now() + scrollHoldTime_;
    return 0;
}

long CScrollerBar::onScrollTimer() {
    const double t = now();
    if (!isAutoScrolling_ || t <= nextStepTime_) return 0;
    // Paging stops under the pointer.
    if (target_ >= offset_ && target_ <= offset_ + ratio_) return 0;
    if (long err = setScrollOffset(offset_ + step_, true, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Counted from the present tick and not from the planned time, so a late tick is not followed
    // by a burst of steps.
    nextStepTime_ = t + 1.0 / stepRate_;
    return 0;
}

long CScrollerBar::onScrollStart(CAttributeMap& args) {
    // The target of -1 lies below any offset, so the test for having reached the pointer does not
    // stop this kind of scrolling. It runs until it is stopped or its steps have no room left.
    if (long err = startAutoScroll(doubleArg(args, names::ArgDelta) > 0.0 ? 1.0 : -1.0, false, -1.0))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CScrollerBar::onScrollStop() {
    stopAutoScroll();
    return 0;
}

// --- Snapshots and parameters ---

long CScrollerBar::applyWindow(CView* view, double offset, double ratio, bool isRatioFirst) {
    const CString offsetName(isVertical_ ? names::AttrOffsetY : names::AttrOffsetX);
    const CString ratioName(isVertical_ ? names::AttrRatioY : names::AttrRatioX);
    if (isRatioFirst)
        if (long err = view->setAttribute(ratioName, ratio, true)) return err;
    if (long err = view->setAttribute(offsetName, offset, true)) return err;
    if (!isRatioFirst)
        if (long err = view->setAttribute(ratioName, ratio, true)) return err;
    return 0;
}

long CScrollerBar::switchSnapshot() {
    if (!isSnapshotsEnabled_) return 0;
    CView* view = scrolledView_.get();
    if (!view) return 0;
    CSnapshot& current = snapshots_[snapshotIndex_];
    // The window is stored in the slot being left, so scrolling done since the last switch is
    // still there on the way back. The index alternates between 0 and 1.
    readScrolledWindow(view, current.offset, current.ratio);
    snapshotIndex_ = 1 - snapshotIndex_;
    CSnapshot const& other = snapshots_[snapshotIndex_];
    if (long err = applyWindow(view, other.offset, other.ratio, false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The view answers with "update-scroller", which brings the bar up to date.
    if (long err = view->redrawScrollers()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setParamValue(offsetParamId_, other.offset)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setParamValue(ratioParamId_, other.ratio)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    hoverArea_ = AreaNone;
    redrawAll();
    return 0;
}

long CScrollerBar::onSwitchSnapshot() {
    if (long err = switchSnapshot()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CScrollerBar::handleUIParam(CUIParamChangeData const& change) {
    if (change.count != 0) return 0;
    CView* view = scrolledView_.get();
    if (!view) return 0;
    // Either parameter may be bound alone: apply only what is bound.
    CUIParam* offsetParam = getUIParam(offsetParamId_);
    CUIParam* ratioParam = getUIParam(ratioParamId_);
    // The ratio is written before the offset, and updateScroller then reads both from the view, so
    // the bar shows what the view accepted. As updateScroller writes nothing back, the parameters
    // are not set again from here.
    if (ratioParam)
        if (long err = view->setAttribute(CString(isVertical_ ? names::AttrRatioY : names::AttrRatioX),
                                          double(ratioParam->getAutomationValue(0, -1)), true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (offsetParam)
        if (long err = view->setAttribute(CString(isVertical_ ? names::AttrOffsetY : names::AttrOffsetX),
                                          double(offsetParam->getAutomationValue(0, -1)), true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateScroller()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CScrollerBar::onScrolledViewChanged() {
    CView* view = scrolledView_.get();
    if (!view) return 0;
    // Follow the new view's "update-scroller".
    if (listenedView_ != view->getFullName()) {
        if (!listenedView_.isEmpty()) unlistenObject(listenedView_, CString(names::EventUpdateScroller));
        listenedView_ = view->getFullName();
        listenObject(listenedView_, CString(names::EventUpdateScroller), CString(names::EventUpdateScroller));
    }
    // Bound parameters take precedence over the new view's own window, so they are applied to it
    // at once.
    if (getUIParam(offsetParamId_) || getUIParam(ratioParamId_)) {
        CUIParamChangeData whole;
        if (long err = handleUIParam(whole)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (CViewArea* node = getViewArea()) node->forceUpdate();
    return 0;
}

// --- Drawing ---

bool CScrollerBar::prepareDraw() {
    CViewColors* colors = getViewColors();
    if (!colors) return true;
    // The colour state applies to the images prepared after it, so the state is changed before
    // each group of images and cleared at the end. The thumb's three pieces light up together, the
    // handles one by one.
    colors->setColorState(hoverArea_ == AreaThumb ? CString(names::ColorStateHilite) : CString());
    for (int i = 0; i < 3; ++i)
        prepareDrawImage(i, true, drawData_[i]);
    if (isResizeable_) {
        colors->setColorState(hoverArea_ == AreaEndHandle ? CString(names::ColorStateHover) : CString());
        prepareDrawImage(3, true, drawData_[3]);
        colors->setColorState(hoverArea_ == AreaStartHandle ? CString(names::ColorStateHover) : CString());
        prepareDrawImage(4, true, drawData_[4]);
    }
    colors->setColorState(CString());
    return true;
}

void CScrollerBar::draw(CSector const& sector) const {
    // The images of the two handles are prepared only for a resizeable bar, and this count has to
    // agree with prepareDraw.
    const int images = isResizeable_ ? 5 : 3;
    for (int i = 0; i < images; ++i)
        drawImage(sector, i, true, drawData_[i], imagePositions_[i], imageRegions_[i], 1.0, i == 0 && !isVertical_,
                  i == 0 && isVertical_, false);
    // Drawn last, because the inversion works on the thumb already painted beneath it.
    if (isShowRealRange_) drawInvertedRect(sector, realRangeRegion_);
}

} // namespace zek

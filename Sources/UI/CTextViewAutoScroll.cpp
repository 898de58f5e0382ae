#include "CTextViewAutoScroll.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "CErrorCode.h"
#include "CObjectHandlers.h"
#include "TextNames.h"
#include "ViewNames.h"
#include "WindowNames.h"

#define SourcePath "UI/CTextViewAutoScroll"

namespace zek {

#define AS_PASS(expr)                                                                                        \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

void CTextViewAutoScroll::registerHandlers(CObjectHandlers& handlers) {
    CTextView::registerHandlers(handlers);
    handlers.regEvent(CString(names::EventAutoScrollTimer), &_onAutoScrollTimer);
}

long CTextViewAutoScroll::_onAutoScrollTimer(CObject* object) {
    // Named as the controls include the header.
    if (long err = static_cast<CTextViewAutoScroll*>(object)->onAutoScrollTimer())
        return ZEK_PASS_ERROR(err, "UI/Controls/../CTextViewAutoScroll");
    return 0;
}

CTextViewAutoScroll::~CTextViewAutoScroll() = default;

long CTextViewAutoScroll::initChilds() {
    AS_PASS(CTextView::initChilds());
    cptr<CView*> left, right;
    AS_PASS(findObjectChecked(left, CString(names::PathAutoScrollArrowLeft)));
    AS_PASS(findObjectChecked(right, CString(names::PathAutoScrollArrowRight)));
    leftArrow = left.get();
    rightArrow = right.get();
    return 0;
}

long CTextViewAutoScroll::onMouseEnter() {
    AS_PASS(CTextView::onMouseEnter());
    // A stop requested by the last exit still holds: the timer goes once the text is back
    // at its start.
    if (autoScrollTimer) return 0;
    CAttributeMap attrs;
    attrs[CString(names::AttrFPS)].assignOptimal(CString(names::ValueOwnerUpdateFPS));
    CObject* timer = nullptr;
    AS_PASS(createChild(timer, getStringAttribute(CString(names::AttrTimerTag)), CString(names::NameAutoScrollTimer),
                        true, &attrs, nullptr));
    autoScrollTimer = timer;
    listenObject(timer->getFullName(), CString(names::EventTick), CString(names::EventAutoScrollTimer));
    AS_PASS(advanceAutoScroll());
    return 0;
}

long CTextViewAutoScroll::onMouseMove(CAttributeMap& args) {
    AS_PASS(CTextView::onMouseMove(args));
    const double width = getViewArea() ? getDrawSizeX() : 0.0;
    if (width > 1.0) scrollTarget = doubleArg(args, names::ArgX) / width;
    return 0;
}

long CTextViewAutoScroll::onMouseExit() {
    AS_PASS(CTextView::onMouseExit());
    isStopRequested = true;
    scrollTarget = 0.0;
    return 0;
}

long CTextViewAutoScroll::onAutoScrollTimer() {
    AS_PASS(advanceAutoScroll());
    if (!isStopRequested || scrollPosition >= 0.001 || !autoScrollTimer) return 0;
    isStopRequested = false;
    // Released later: the timer is still running the tick that brought us here.
    unlistenObject(autoScrollTimer->getFullName(), CString(names::EventTick));
    autoScrollTimer->releaseBridged();
    autoScrollTimer = nullptr;
    return 0;
}

long CTextViewAutoScroll::showArrow(CView* arrow, bool show, bool& isShown, bool& changed) {
    if (show == isShown) return 0;
    isShown = show;
    changed = true;
    if (!arrow) return 0;
    const CString state(names::StateShow);
    return show ? arrow->setState(state, false) : arrow->unsetState(state, false);
}

long CTextViewAutoScroll::advanceAutoScroll() {
    scrollPosition = 0.9 * scrollPosition + 0.1 * scrollTarget;
    // The text stays at its start up to a smoothed position of 0.1875 and shows its
    // end from 0.8125 on, so the edges of the view are easy to reach.
    const double s = std::clamp(1.6 * scrollPosition - 0.3, 0.0, 1.0);
    const double offset = -s * overflow;
    // Steps of a tenth of a pixel or less are not worth a redraw.
    if (std::fabs(offset - textOffsetX) > 0.1) redrawAll();
    textOffsetX = offset;
    // The arrows follow the pointer's side: the left one past 0.3 of the way, the right one
    // before 0.7, and neither for a text that overflows by a pixel or less.
    bool changed = false;
    AS_PASS(showArrow(leftArrow, scrollPosition > 0.3 && overflow > 1.0, isLeftArrowShown, changed));
    AS_PASS(showArrow(rightArrow, scrollPosition < 0.7 && overflow > 1.0, isRightArrowShown, changed));
    if (changed) updateAutoScrollRegion();
    return 0;
}

long CTextViewAutoScroll::checkAutoScroll() {
    if (!getViewArea()) return 0;
    double textWidth = 0.0, textHeight = 0.0;
    ensureEditor().getTextSize(textWidth, textHeight);
    const double width = getDrawSizeX();
    if (textWidth < 1.0 || width < 1.0) return 0;
    if (textWidth > width) {
        overflow = textWidth - width;
        AS_PASS(advanceAutoScroll());
        return 0;
    }
    overflow = scrollPosition = scrollTarget = 0.0;
    if (std::fabs(textOffsetX) > 0.4) {
        textOffsetX = 0.0;
        redrawAll();
    }
    const CString state(names::StateShow);
    bool wasShown = false;
    for (auto [arrow, isShown] : {std::pair{leftArrow, &isLeftArrowShown}, std::pair{rightArrow, &isRightArrowShown}}) {
        if (!*isShown) continue;
        *isShown = false;
        wasShown = true;
        if (arrow) AS_PASS(arrow->unsetState(state, true));
    }
    // The room kept for a hidden arrow goes back to the text: a shorter text after a longer one
    // changes no area, so no area update would give it back.
    if (wasShown) updateAutoScrollRegion();
    return 0;
}

void CTextViewAutoScroll::updateAutoScrollRegion() {
    if (autoScrollRegion < 0) viewClipRegion = autoScrollRegion = addClipRegion();
    const double scale = getVisualScale();
    CRectangle rect(0.0, 0.0, getDrawSizeX(), getDrawSizeY());
    if (isLeftArrowShown) {
        rect.x = LeftArrowRoom * scale;
        rect.width -= LeftArrowRoom * scale;
    }
    if (isRightArrowShown) rect.width -= RightArrowRoom * scale;
    changeClipRegion(viewClipRegion, rect);
    redrawAll();
}

long CTextViewAutoScroll::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    AS_PASS(CTextView::handleViewAreaUpdate(totalArea, clipArea));
    AS_PASS(checkAutoScroll());
    updateAutoScrollRegion();
    return 0;
}

long CTextViewAutoScroll::updateCompactSize() {
    AS_PASS(CTextView::updateCompactSize());
    AS_PASS(checkAutoScroll());
    return 0;
}

} // namespace zek

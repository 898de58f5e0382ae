#pragma once
#include "CTextView.h"

namespace zek {

// A text view for one line that may be wider than the view. While the pointer
// hovers, its horizontal position chooses how far the text is shifted left, with
// a smooth approach driven by a timer child (made from "timer-tag", ticking at
// the view's "update-fps"); the arrow children ".auto-scroll-arrow-left" and
// "-right" show, through their state "show", on the side where text is hidden.
// After the pointer leaves, the text glides back and the timer is released.
//
// Ownership: the arrows and the timer belong to the object tree. Thread: the UI
// thread (pointer events, layout callbacks and timer ticks).
class CTextViewAutoScroll : public CTextView {
public:
    // The text view's handlers and "auto-scroll-timer".
    static void registerHandlers(CObjectHandlers& handlers);

    ~CTextViewAutoScroll() override;

    long initChilds() override;
    long onMouseEnter() override;
    long onMouseExit() override;
    // The pointer's x as a fraction of the view's width is where the scroll heads.
    long onMouseMove(CAttributeMap& args) override;
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    long updateCompactSize() override;
    virtual long onAutoScrollTimer();

    // One step of the smoothing, the text offset and the arrows.
    long advanceAutoScroll();
    // Takes the overflow from the text and view widths after a layout change.
    long checkAutoScroll();
    // Keeps the text out from under the shown arrows.
    void updateAutoScrollRegion();

    double getScrollPosition() const { return scrollPosition; }
    double getOverflow() const { return overflow; }
    CObject* getAutoScrollTimer() const { return autoScrollTimer; }

    // The arrows' room at visual scale 1: the left arrow's, then the right one's.
    static constexpr double LeftArrowRoom = 11.0;
    static constexpr double RightArrowRoom = 12.0;

private:
    static long _onAutoScrollTimer(CObject* object);
    long showArrow(CView* arrow, bool show, bool& isShown, bool& changed);

    CView* leftArrow = nullptr;
    CView* rightArrow = nullptr;
    bool isLeftArrowShown = false;
    bool isRightArrowShown = false;
    bool isStopRequested = false;
    double overflow = 0.0;
    double scrollPosition = 0.0;
    double scrollTarget = 0.0;
    CObject* autoScrollTimer = nullptr; // a child of the view while hovering and settling
    int autoScrollRegion = -1;          // the drawing clip region once it is narrowed
};

} // namespace zek

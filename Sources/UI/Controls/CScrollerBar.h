#pragma once
#include "CDragInfo.h"
#include "CRectangle.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"
#include "CUpdateTimer.h"
#include "CView.h"

namespace zek {

// The scroll bar of a scrollable view ("ui:scroller-bar"), the child "bar" of a
// container view inside the scrolled view (the container's "scrolled-view" names
// it). Along one axis it shows the window, the visible part of the content, as an
// offset and a ratio (fractions of the content: 0 <= offset <= 1 - ratio), and
// moves it by thumb drags, paging presses on the track with auto-repeat, the wheel
// and "scroll-start"/"scroll-stop" from arrow buttons; a resizeable bar also
// changes the ratio. It reads the window from the scrolled view's layout node and
// writes it through the view's "offset-x"/"ratio-x" (or "-y") attributes; the view
// answers with "update-scroller". Optionally it remembers two windows (snapshots)
// and mirrors the window into the UI parameters ".ui-param-offset" and
// ".ui-param-ratio", each used only when bound. The thumb is never shorter than 40
// pixels; a longer thumb keeps the window inside it. Images of its range: 0 body
// (tiled), 1 end cap, 2 start cap, 3 end handle, 4 start handle.
//
// Ownership: the scrolled view, its container and the scroll timer are borrowed
// through late-bound references. UI thread only; draw reads what prepareDraw left.
class CScrollerBar : public CView, public CUIParamUpdateHandler {
public:
    using CView::operator new;
    using CView::operator delete;

    // Hit areas, in the bar's own pixels.
    enum { AreaNone = -1, AreaThumb = 0, AreaEndHandle = 1, AreaStartHandle = 2 };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    ~CScrollerBar() override;
    long init() override;
    long initChilds() override;
    long onMouseExit() override;
    long onMouseMove(CAttributeMap& params) override;
    long onMousePress(CAttributeMap& params) override;
    long onMousePressR(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;
    long onMouseReleaseR(CAttributeMap& params) override;
    long onMouseWheel(CAttributeMap& params) override;
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    void draw(CSector const& sector) const override;
    bool prepareDraw() override;
    long handleUIParam(CUIParamChangeData const& change) override;

    virtual long onChangeRatioBy(CAttributeMap& args);
    virtual long onScrollStart(CAttributeMap& args);
    virtual long onScrollStop();
    virtual long onScrollTimer();
    virtual long onScrolledViewChanged();
    virtual long onSwitchSnapshot();
    virtual long onUpdateScroller();

    // setAttrs writes the scrolled view's attribute and the offset parameter;
    // moveThumb moves the drawn thumb along.
    long setScrollOffset(double value, bool setAttrs, bool moveThumb);
    // anchor -1 keeps the window's start, 0 its centre, 1 its end.
    long setScrollRatio(double value, int anchor, bool setAttrs, bool unused);
    long startDrag(double x, double y, bool isRight, bool isPan, bool isPagingAllowed);
    // direction +1 or -1; paging steps by the frame size towards target (a fraction
    // of the bar, -1 for none), continuous scrolling by the screens per second.
    long startAutoScroll(double direction, bool isPaging, double target);
    void stopAutoScroll() { isAutoScrolling_ = false; }
    long switchSnapshot();
    void updateAreas();
    long updateScroller();

    double getOffset() const { return offset_; }
    double getRatio() const { return ratio_; }
    double getThumbPosition() const { return thumbPos_; }
    double getThumbLength() const { return thumbLength_; }
    bool getIsAutoScrolling() const { return isAutoScrolling_; }
    int getHoverArea() const { return hoverArea_; }
    int getDragArea() const { return dragArea_; }
    CRectangle const& getHitArea(int area) const { return hitAreas_[area]; }

protected:
    static long _onChangeRatioBy(CObject* object, CAttributeMap& args);
    static long _onScrollStart(CObject* object, CAttributeMap& args);
    static long _onScrollStop(CObject* object);
    static long _onScrollTimer(CObject* object);
    static long _onScrolledViewChanged(CObject* object);
    static long _onSwitchSnapshot(CObject* object);
    static long _onUpdateScroller(CObject* object);

private:
    struct CSnapshot {
        double offset = 0.0;
        double ratio = 1.0;
    };

    // Length and thickness of the bar in pixels.
    double length() const;
    double thickness() const;
    // The pointer coordinate along the axis.
    double along(double x, double y) const { return isVertical_ ? y : x; }
    double minThumbFraction() const;
    double minRatio();
    // The scrolled view's window (0 and 1 when it does not scroll).
    void readScrolledWindow(CView* view, double& offset, double& ratio) const;
    int hitTest(double x, double y) const;
    // Writes the window to the scrolled view (and the bound parameters).
    long applyWindow(CView* view, double offset, double ratio, bool isRatioFirst);
    long setParamValue(int handle, double value);
    void stopDrag();
    static double now();

    int imageRegions_[5] = {0, 0, 0, 0, 0};
    double stepRate_ = 0.0;
    double step_ = 0.0;
    double target_ = -1.0;
    double nextStepTime_ = 0.0;
    CPointInt imagePositions_[5];
    int snapshotIndex_ = 0;
    PreparedColors drawData_[5];
    int panMoveCounter_ = 0;
    int hoverArea_ = AreaNone;
    CDragInfo drag_;
    bool isAutoScrolling_ = false;
    bool isCursorHiddenByDrag_ = false;
    bool isPopupDrag_ = false;
    bool isPressed_ = false;
    bool isResizeable_ = false;
    bool isShowRealRange_ = false;
    bool isSnapshotsEnabled_ = false;
    bool isVertical_ = false;
    int dragArea_ = AreaNone;
    CRectangle hitAreas_[3];
    int realRangeRegion_ = 0;
    CTarget<CView*> scrolledView_;
    CString listenedView_;
    double scrollFastFPS_ = 0.0;
    double scrollFrameSize_ = 0.0;
    double scrollHoldTime_ = 0.0;
    double offset_ = 0.0;
    double ratio_ = 1.0;
    double scrollScreensPerSecond_ = 0.0;
    double scrollStepSize_ = 0.0;
    CTarget<CUpdateTimer*> scrollTimer_;
    CSnapshot snapshots_[2];
    double initTime_ = 0.0;
    int offsetParamId_ = -1;
    int ratioParamId_ = -1;
    double thumbPos_ = 0.0;
    double thumbLength_ = 1.0;
};

} // namespace zek

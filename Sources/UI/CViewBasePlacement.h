#pragma once
#include "CArray.h"
#include "CObject.h"
#include "CPtr.h"
#include "CRectangle.h"
#include "CSectorMap.h"
#include "CViewArea.h"
#include "CViewAreaUpdateHandler.h"

namespace zek {

// The innermost layer of every view: binds a view object to its parent view,
// its window's root view and its own layout node, and turns the placement
// attributes into settings of that node. Lengths given as plain numbers are
// unscaled layout units and are multiplied by the window's visual scale; per-cent
// lengths are not. It also carries the view's opacities, disabled flag and
// pending redraw requests (CViewBaseOpacity.cpp), which the window renderer
// consumes once per render pass.
//
// Layers above: CViewBaseState, CViewBaseCtlEvents, CViewBase, CView. Abstract:
// only CView and its subclasses are made.
//
// Ownership: the view owns its layout node, its redraw rectangles and, as a root
// view, the window's sector map; parent and root view are not owned. The object
// model calls init before it runs the attribute handlers, which need the node.
//
// Thread: the UI thread only; no locks.
class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static void registerHandlers(CObjectHandlers& handlers);

    CViewBasePlacement() = default;
    ~CViewBasePlacement() override;

    long init() override;

    // --- Opacity, disabled state and redraw (CViewBaseOpacity.cpp) ---
    // Changes the own flag: runs the view's "mouse-exit", redraws the subtree
    // and lets it recompute what depends on the disabled state.
    virtual long setIsDisabled(bool isDisabled);

    // --- Placement attribute handlers ---
    virtual long attrAlignmentH(CAttribute& value);
    virtual long attrAlignmentV(CAttribute& value);
    virtual long attrCompactWidth(CAttribute& value);
    virtual long attrCompactHeight(CAttribute& value);
    virtual long attrDrawOpacity(CAttribute& value);
    virtual long attrInlineAlignmentH(CAttribute& value);
    virtual long attrInlineAlignmentV(CAttribute& value);
    virtual long attrInnerBorder(CAttribute& value);
    virtual long attrIsDisabled(CAttribute& value);
    virtual long attrIsHidden(CAttribute& value);
    virtual long attrIsInlineVertical(CAttribute& value);
    virtual long attrIsNewInlineRow(CAttribute& value);
    virtual long attrIsVisible(CAttribute& value);
    virtual long attrMaxWidth(CAttribute& value);
    virtual long attrMaxHeight(CAttribute& value);
    virtual long attrMinRatioX(CAttribute& value);
    virtual long attrMinRatioY(CAttribute& value);
    virtual long attrMinWidth(CAttribute& value);
    virtual long attrMinHeight(CAttribute& value);
    virtual long attrOffsetX(CAttribute& value);
    virtual long attrOffsetY(CAttribute& value);
    virtual long attrOpacity(CAttribute& value);
    virtual long attrOuterBorder(CAttribute& value);
    virtual long attrPlacement(CAttribute& value);
    virtual long attrRatioX(CAttribute& value);
    virtual long attrRatioY(CAttribute& value);
    virtual long attrScrollerWidth(CAttribute& value);
    virtual long attrScrollerHeight(CAttribute& value);
    virtual long attrSpread(CAttribute& value);
    virtual long attrWidth(CAttribute& value);
    virtual long attrHeight(CAttribute& value);

    // Called after the view's visibility changed (not for a weak hide).
    virtual long handleVisibilityUpdate() = 0;
    // Walks the child views; the place where a view class recomputes what
    // depends on the disabled state of its ancestors.
    virtual long updateCumulativeDisabledState();

    // --- Layout node and geometry ---
    CViewArea* getViewArea() const { return viewArea.get(); }
    CViewArea::EPlacement getPlacement() const { return viewArea->getPlacement(); }
    CRectangle const& getClipArea() const { return viewArea->getClipArea(); }
    // The layout node's rectangle in window coordinates.
    double getDrawOriginX() const { return viewArea->getTotalArea().x; }
    double getDrawOriginY() const { return viewArea->getTotalArea().y; }
    double getDrawSizeX() const { return viewArea->getTotalArea().width; }
    double getDrawSizeY() const { return viewArea->getTotalArea().height; }
    double applyScale(double v) const { return v * viewArea->getVisualScale(); }
    double removeScale(double v) const { return v / viewArea->getVisualScale(); }
    CString const& getHint() const;

    // Parses border text ("LR2 B1 *LT1 *RB-1"): tokens of side letters L, R, T, B
    // (none: all four) and '*' (add instead of assign) before a number. Bad text
    // is logged; the sides keep what the tokens before it gave.
    void convertStringToBorders(CString const& text, double& left, double& top, double& right, double& bottom,
                                bool isRounded, bool isScaled) const;
    // The text without its last character as a number (0 when none), / 100.
    double convertStringToPercents(CString const& text) const;

    // --- Links and flags (set by init) ---
    CViewBasePlacement* getParentView() const { return parentView; }
    CViewBasePlacement* getRootView() const { return rootView; }
    CSectorMap* getSectorMap() const { return sectorMap.get(); }
    int getZIndex() const { return zIndex; }
    bool getIsDecorative() const { return isDecorative; }
    bool getIsDynamic() const { return isDynamic; }
    bool getIsScrollable() const { return isScrollable; }

    // --- Opacity, disabled state and redraw (CViewBaseOpacity.cpp) ---
    // True when this view or an ancestor view is disabled.
    bool getIsDisabled() const;
    bool getIsOwnDisabled() const { return isDisabled; }
    double getOpacity() const { return opacity; }
    double getCumulativeOpacity() const { return cumulativeOpacity; }
    double getDrawOpacity() const { return drawOpacity; }
    double getCumulativeDrawOpacity() const { return cumulativeDrawOpacity; }
    // Setters do not clamp; a change within DBL_EPSILON changes nothing.
    void setOpacity(double value);
    void setDrawOpacity(double value);
    void updateCumulativeOpacity();
    void updateCumulativeDrawOpacity();
    // Redraw requests, consumed by the window renderer's next render pass.
    void redrawAll();
    // rect is in the view's own coordinates; stored in window coordinates.
    void redrawArea(CRectangle const& rect);
    void redrawAllChilds();
    // Applies the layout's queued operations now.
    long updateDelayedOperations();
    bool getIsRedrawAllPending() const { return isRedrawAllPending; }
    CStructArray<CRectangle, 32> const& getRedrawRects() const { return redrawRects; }
    // The render pass took the requests: clears the flag and the rectangles.
    void clearRedrawRequests();
    int getPrepareDrawFrame() const { return prepareDrawFrame; }
    void setPrepareDrawFrame(int frame) { prepareDrawFrame = frame; }

protected:
    static long _attrAlignmentH(CObject* object, CAttribute& value);
    static long _attrAlignmentV(CObject* object, CAttribute& value);
    static long _attrCompactWidth(CObject* object, CAttribute& value);
    static long _attrCompactHeight(CObject* object, CAttribute& value);
    static long _attrDrawOpacity(CObject* object, CAttribute& value);
    static long _attrInlineAlignmentH(CObject* object, CAttribute& value);
    static long _attrInlineAlignmentV(CObject* object, CAttribute& value);
    static long _attrInnerBorder(CObject* object, CAttribute& value);
    static long _attrIsDisabled(CObject* object, CAttribute& value);
    static long _attrIsHidden(CObject* object, CAttribute& value);
    static long _attrIsInlineVertical(CObject* object, CAttribute& value);
    static long _attrIsNewInlineRow(CObject* object, CAttribute& value);
    static long _attrIsVisible(CObject* object, CAttribute& value);
    static long _attrMaxWidth(CObject* object, CAttribute& value);
    static long _attrMaxHeight(CObject* object, CAttribute& value);
    static long _attrMinRatioX(CObject* object, CAttribute& value);
    static long _attrMinRatioY(CObject* object, CAttribute& value);
    static long _attrMinWidth(CObject* object, CAttribute& value);
    static long _attrMinHeight(CObject* object, CAttribute& value);
    static long _attrOffsetX(CObject* object, CAttribute& value);
    static long _attrOffsetY(CObject* object, CAttribute& value);
    static long _attrOpacity(CObject* object, CAttribute& value);
    static long _attrOuterBorder(CObject* object, CAttribute& value);
    static long _attrPlacement(CObject* object, CAttribute& value);
    static long _attrRatioX(CObject* object, CAttribute& value);
    static long _attrRatioY(CObject* object, CAttribute& value);
    static long _attrScrollerWidth(CObject* object, CAttribute& value);
    static long _attrScrollerHeight(CObject* object, CAttribute& value);
    static long _attrSpread(CObject* object, CAttribute& value);
    static long _attrWidth(CObject* object, CAttribute& value);
    static long _attrHeight(CObject* object, CAttribute& value);

    // The child objects that are views, in child order.
    template <class F> void forEachChildView(F&& visit) const {
        for (CObject* child : getChilds())
            if (auto* view = dynamic_cast<CViewBasePlacement*>(child)) visit(view);
    }

    int prepareDrawFrame = 0;
    CPtrKeeper<CSectorMap*> sectorMap;
    CStructArray<CRectangle, 32> redrawRects;
    double drawOpacity = 1.0;
    double cumulativeDrawOpacity = 1.0;
    bool isDecorative = false;
    bool isDisabled = false;
    bool isDynamic = false;
    bool isRedrawAllPending = false;
    bool isScrollable = false;
    double opacity = 1.0;
    double cumulativeOpacity = 1.0;
    CViewBasePlacement* parentView = nullptr;
    CViewBasePlacement* rootView = nullptr;
    CPtrKeeper<CViewArea*> viewArea;
    int zIndex = -1;

private:
    // One axis of the size attributes: the setters of width or of height.
    struct CSizeSetters;
    static CSizeSetters const SizeX;
    static CSizeSetters const SizeY;

    // An own opacity and its product down the tree.
    using OpacityField = double CViewBasePlacement::*;
    void setOwnOpacity(double value, OpacityField own, OpacityField cumulative);
    void updateCumulative(OpacityField own, OpacityField cumulative);
    void initZIndex();
    long setSize(CAttribute& value, CSizeSetters const& axis);
    long setMinSize(CAttribute& value, CSizeSetters const& axis);
    void setMaxSize(CAttribute& value, CSizeSetters const& axis);
    // A plain number, or fallback when the text is none.
    double readNumber(CAttribute& value, double fallback) const;
    bool isPercent(CString const& text) const;
};

} // namespace zek

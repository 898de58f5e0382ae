#pragma once
#include "CArray.h"
#include "CExpressionSystem.h"
#include "CPtr.h"
#include "CRectangle.h"
#include "CViewAreaUpdateHandler.h"

namespace zek {

// The layout node of one view. Areas form a tree parallel to the view tree; the
// root area creates and owns the tree's CExpressionSystem, every other area
// borrows it. An area describes its size, borders, placement and alignment as
// engine variables; arranging a parent (rearrangeChilds) only rebuilds the
// expressions that tie its children to it, and the engine keeps every value
// current. updateDelayedOperations turns the queued work into rectangles and
// reports the changed ones to each area's handler.
//
// Lengths are window pixels (the view layer scales attribute lengths first).
// Setters never lay out: they queue the area or its parent, or change
// variables. The area owns nothing but its inline-row variables, its own
// variables and (as root) the engine; the view owns the area and destroys its
// children's areas before its own (children are not destroyed with their
// parent). UI thread only; no locking.
class CViewArea : public CCheckedObject {
public:
    // How the parent places an area (the view layer's "placement" keywords).
    enum EPlacement {
        None = 0,          // not placed
        Inline = 1,        // "inline": flows in rows with its inline siblings
        Full = 2,          // "full": the whole remaining area, without reducing it
        Top = 3,           // "top": docked at the top of the remaining area
        Bottom = 4,        // "bottom"
        Left = 5,          // "left"
        Right = 6,         // "right"
        Overlay = 7,       // "overlay": over the parent's whole area, outside the flow
        WindowOverlay = 8, // "window-overlay": over the root area
        Match = 9,         // "match": copies the rectangle of the match target
        ScrollerH = 10,    // "scroller-h": along the scrollable parent's bottom edge
        ScrollerV = 11,    // "scroller-v": along its right edge
        ScrollerP = 12,    // "scroller-p": the bottom-right corner piece
    };

    // Which size setter set the width (sizeModeX) or height (sizeModeY) last.
    enum ESizeMode {
        SizeModeNone = 0,
        SizeModeBalanced = 1,
        SizeModeCompact = 2,
        SizeModeFullCompact = 3,
        SizeModeManual = 4,
        SizeModePercent = 5,
    };

    // The area's layout variables, in registration order; the last six exist
    // only on a scrollable area.
    enum EVar {
        PosX, PosY, SizeX, SizeY,
        InnerBorderBottom, InnerBorderLeft, InnerBorderRight, InnerBorderTop,
        OuterBorderBottom, OuterBorderLeft, OuterBorderRight, OuterBorderTop,
        ChildCount, CompactSizeX, CompactSizeY, MinSizeX, MinSizeY, MaxSizeX, MaxSizeY,
        AvailPosX, AvailPosY, AvailSizeX, AvailSizeY, GroupSizeX, GroupSizeY,
        VirtualOffsetX, VirtualOffsetY, VirtualRatioX, VirtualRatioY, ScrollerSizeX, ScrollerSizeY,
        VarCount,
        BaseVarCount = VirtualOffsetX,
    };

    static constexpr double DefaultMinRatio = 0.0001;
    static constexpr double DefaultMaxSize = 999999.0;

    // One inline row of the children (columns when the flow is vertical): the
    // children first..last (inclusive indices into children) and two variables
    // owned by the arranging area, the row's length along the flow and its
    // thickness across it. Ids are -1 when the engine refused them.
    struct CInlineRowVars {
        int firstChild = 0;
        int lastChild = 0;
        int lengthVar = -1;
        int thicknessVar = -1;
        float const* lengthValue = nullptr;
        float const* thicknessValue = nullptr;
    };

    // A root area (parent null) creates the engine; a child joins its parent's
    // children and queues the parent for rearrangement. handler receives the
    // reports (normally the owning view; may be null).
    CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable, double visualScale);
    virtual ~CViewArea();
    CViewArea(CViewArea const&) = delete;
    CViewArea& operator=(CViewArea const&) = delete;

    // --- Placement and flow ---
    void setAlignmentX(int alignment); // <0 start, 0 centre, >0 end
    void setAlignmentY(int alignment);
    void setInlineAlignmentX(int alignment);
    void setInlineAlignmentY(int alignment);
    void setInlineChildsVertical(bool isVertical);
    void setNewInlineRow(bool isNewRow);
    // Ignored on the root. A scroller placement under a parent that cannot
    // scroll is logged and stored as Inline.
    void setPlacement(EPlacement placement);
    // The area a Match child copies, read at the parent's next arrangement; it
    // must stay alive while it is set.
    void setMatchTarget(CViewArea* target) { matchTarget = target; }
    // Ignored on the root.
    void setVisibility(bool isVisible);

    // --- Borders, spreads and clipping ---
    void setInnerBorderBottom(double v) { setPermanent(InnerBorderBottom, v); }
    void setInnerBorderLeft(double v) { setPermanent(InnerBorderLeft, v); }
    void setInnerBorderRight(double v) { setPermanent(InnerBorderRight, v); }
    void setInnerBorderTop(double v) { setPermanent(InnerBorderTop, v); }
    void setOuterBorderBottom(double v) { setPermanent(OuterBorderBottom, v); }
    void setOuterBorderLeft(double v) { setPermanent(OuterBorderLeft, v); }
    void setOuterBorderRight(double v) { setPermanent(OuterBorderRight, v); }
    void setOuterBorderTop(double v) { setPermanent(OuterBorderTop, v); }
    // Extra margin around both reported rectangles (not a layout variable).
    void setSpreadBottom(double v);
    void setSpreadLeft(double v);
    void setSpreadRight(double v);
    void setSpreadTop(double v);
    // 0 clips by every ancestor, n > 0 skips the n nearest, -1 clips by
    // scrollable ancestors only, -2 by the root only.
    void setUnclipLevel(int level);
    void getInnerBorder(double& left, double& top, double& right, double& bottom) const;

    // --- Sizes (expressions in CViewAreaSizing.cpp) ---
    void setCompactSizeX(double v);
    void setCompactSizeY(double v);
    void setMinSizeXManual(double v) { setPermanent(MinSizeX, v < 0 ? 0 : v); }
    void setMinSizeYManual(double v) { setPermanent(MinSizeY, v < 0 ? 0 : v); }
    void setMaxSizeXManual(double v) { setPermanent(MaxSizeX, v < 0 ? 0 : v); }
    void setMaxSizeYManual(double v) { setPermanent(MaxSizeY, v < 0 ? 0 : v); }
    void setMinSizeXBalanced() { setMinSizeBalanced(AxisX); }
    void setMinSizeYBalanced() { setMinSizeBalanced(AxisY); }
    void setMinSizeXCompact() { setMinSizeCompact(AxisX); }
    void setMinSizeYCompact() { setMinSizeCompact(AxisY); }
    void setMinSizeXPercent(double p) { setMinSizePercent(AxisX, p); }
    void setMinSizeYPercent(double p) { setMinSizePercent(AxisY, p); }
    void setMaxSizeXPercent(double p) { setMaxSizePercent(AxisX, p); }
    void setMaxSizeYPercent(double p) { setMaxSizePercent(AxisY, p); }
    void setSizeXManual(double v) { setSizeManual(AxisX, v); }
    void setSizeYManual(double v) { setSizeManual(AxisY, v); }
    void setSizeXBalanced() { setSizeBalanced(AxisX); }
    void setSizeYBalanced() { setSizeBalanced(AxisY); }
    void setSizeXCompact() { setSizeCompact(AxisX); }
    void setSizeYCompact() { setSizeCompact(AxisY); }
    // On the root (no parent compact size) this is the compact size.
    void setSizeXFullCompact() { setSizeFullCompact(AxisX); }
    void setSizeYFullCompact() { setSizeFullCompact(AxisY); }
    void setSizeXPercent(double p) { setSizePercent(AxisX, p); }
    void setSizeYPercent(double p) { setSizePercent(AxisY, p); }

    // --- Scrolling (ignored unless the area is scrollable) ---
    void setVirtualOffsetX(double v);
    void setVirtualOffsetY(double v);
    // Stored no lower than the minimum ratio.
    void setVirtualRatioX(double v);
    void setVirtualRatioY(double v);
    // Kept within 0.0001..1; the current ratio is not re-clamped.
    void setVirtualMinRatioX(double v);
    void setVirtualMinRatioY(double v);
    void setScrollerSizeX(double v);
    void setScrollerSizeY(double v);

    // --- Delayed work (CViewAreaUpdate.cpp) ---
    // Rearranges, updates and recompacts the queued areas of the whole tree
    // until nothing is left (any area of the tree may be asked). The first
    // handler failure stops it and is returned; the areas not yet processed
    // stay queued for the next call.
    long updateDelayedOperations();
    // Reports the area to its handler in the next update even when it is unchanged.
    void forceUpdate() {
        isUnclipChanged = true;
        queueUpdate();
    }
    // Asks the window renderer to redraw the area (the engine's redraw list).
    void queueRedraw() { exprSystem->redrawObject(this); }

    // --- Reading ---
    // Current value of a layout variable (0 for one the area does not have).
    float getValue(EVar var) const { return *varValues[var]; }
    int getVarId(EVar var) const { return varIds[var]; }
    CRectangle const& getClipArea() const { return clipArea; }
    CRectangle const& getTotalArea() const { return totalArea; }
    CViewAreaUpdateHandler* getHandler() const { return handler; }
    CViewArea* getParent() const { return parent; }
    CViewArea* getRoot() const { return root; }
    CExpressionSystem* getExpressionSystem() const { return exprSystem; }
    int getChildCount() const { return children.count; }
    CViewArea* getChild(int i) const { return children[i]; }
    EPlacement getPlacement() const { return (EPlacement)placement; }
    int getSizeModeX() const { return sizeModeX; }
    int getSizeModeY() const { return sizeModeY; }
    int getUnclipLevel() const { return unclipLevel; }
    double getVisualScale() const { return visualScale; }
    // Queues the area so that its handler hears of it even when nothing moved.
    void queueForcedUpdate() {
        isForcedUpdate = true;
        exprSystem->updateObject(this);
    }
    bool getIsScrollable() const { return isScrollable; }
    double getVirtualMinRatioX() const { return virtualMinRatioX; }
    double getVirtualMinRatioY() const { return virtualMinRatioY; }
    bool getIsScrollerPart() const { return isScrollerPart; }
    bool getIsVisible() const { return isVisible; }
    bool getIsCumulativeVisible() const { return isCumulativeVisible; }
    bool getIsCompactSizeXAuto() const { return isCompactSizeXAuto; }
    bool getIsCompactSizeYAuto() const { return isCompactSizeYAuto; }
    CArray<CInlineRowVars, 32> const& getInlineRows() const { return inlineRows; }

private:
    using CExpression = CExpressionSystem::CExpression;
    using CAreaList = CExpressionSystem::CObjectList;

    // The variables of one axis; the Y twin of every X rule swaps them all.
    struct CAxis {
        EVar pos, size, groupSize, minSize, maxSize, compactSize, scrollerSize;
        EVar availPos, availSize;
        EVar outerBefore, outerAfter, innerBefore, innerAfter;
        EVar virtualOffset, virtualRatio;
        bool isX;
    };
    static CAxis const AxisX;
    static CAxis const AxisY;

    int id(EVar var) const { return varIds[var]; }
    void setPermanent(EVar var, double v);
    void queueSelf();
    void queueParent();
    void queueUpdate() { exprSystem->updateObject(this); }
    void setSpread(float& spread, double v);
    void setVirtualOffset(CAxis const& a, double v);
    void setVirtualRatio(CAxis const& a, double v);
    // Pushes a constant registered with the engine.
    CExpression& addConst(CExpression& e, double v) const;
    // Emits var sizeX(Y) + outer borders of the axis: the outer extent.
    CExpression& addOuterExtent(CExpression& e, CAxis const& a) const;
    // Emits var minSize; var maxSize; clamp.
    void addClamp(CExpression& e, CAxis const& a) const;
    // Emits var groupSize; const p; mul; outer borders subtracted.
    void addPercentOfGroup(CExpression& e, CAxis const& a, double p) const;
    // Emits the balanced share of the group less the outer borders.
    void addBalancedShare(CExpression& e, CAxis const& a) const;
    // Emits compactSize + inner borders [+ scroller size].
    void addCompactExtent(CExpression& e, CAxis const& a) const;

    // Sizing (CViewAreaSizing.cpp).
    void setSizeManual(CAxis const& a, double v);
    void setSizeBalanced(CAxis const& a);
    void setSizeCompact(CAxis const& a);
    void setSizeFullCompact(CAxis const& a);
    void setSizePercent(CAxis const& a, double p);
    void setMinSizeBalanced(CAxis const& a);
    void setMinSizeCompact(CAxis const& a);
    void setMinSizePercent(CAxis const& a, double p);
    void setMaxSizePercent(CAxis const& a, double p);
    void assignSize(CAxis const& a, CExpression const& e, ESizeMode mode);
    void assignCompactSize(CAxis const& a);
    void assignChildCount();
    // The children's inline measure along an axis; false when there are no rows.
    bool addInlineMeasure(CExpression& e, CAxis const& a) const;
    void calculateInlineRowMaxLength(CExpression& e) const;
    void calculateInlineRowsSize(CExpression& e) const;

    // Arrangement (CViewAreaArrange.cpp).
    void rearrangeChilds();
    void calculateTotalAvailableArea(bool withInnerBorders);
    void rearrangeClear();
    void rearrangeNonInlines();
    void fillInlineRowVars();
    void clearInlineRowVars();
    void fillInlineSingleRowVars(int first, int last);
    void rearrangeInlines();
    void rearrangeInlineRowOffset();
    void rearrangeOverlays();
    bool isPlacedInline(CViewArea const* child) const {
        return child->isCumulativeVisible && child->placement == Inline;
    }
    void assignChild(CViewArea* child, EVar var, CExpression const& e) const {
        exprSystem->assignExpression(child->id(var), e);
    }
    void assignChildVar(CViewArea* child, EVar var, CViewArea const* from, EVar fromVar) const;
    // The child's available and group variables from the current free space.
    void offerFreeSpace(CViewArea* c, CExpression const& groupW, CExpression const& groupH) const;
    void assignDockedPos(CViewArea* c, CAxis const& a, bool isEndDocked, bool isAligned) const;
    void assignScroller(CViewArea* c) const;

    // Updates (CViewAreaUpdate.cpp).
    long doUpdateDelayedOperations();
    void runRearrangePass();
    long runUpdatePass(bool& hasNewUpdates);
    long runRecompactPass(bool& hadWork);
    long updateSingleArea(CViewArea* area);
    long clipAreaByParent(CRectangle& r, int level, bool& retry);
    long clipAreaByScrollableOrRoot(CRectangle& r, bool& retry);
    // Clips r by the parent's content (less its inner borders unless this area
    // is an overlay) and visible rectangles.
    void clipByParentAreas(CRectangle& r) const;
    // Brings the parent up to date first when it still waits in an update list.
    long updateWaitingParent(bool& retry, int srcLine);
    // Enlarges a rectangle that is not degenerate by the spreads.
    void addSpreads(CRectangle& r) const;
    void updateCumulativeVisibility();
    void removeFromUpdateListPtrs();

    CInitArray<cptr<CViewArea*>> children;
    CExpression availExprX, availExprY, availExprW, availExprH;
    CExpressionSystem* exprSystem = nullptr;
    CRectangle clipArea;
    CArray<CInlineRowVars, 32> inlineRows;
    CViewArea* matchTarget = nullptr;
    double virtualMinRatioX = DefaultMinRatio;
    double virtualMinRatioY = DefaultMinRatio;
    CViewAreaUpdateHandler* handler;
    CViewArea* parent;
    int placement;
    CViewArea* root;
    double visualScale;
    int sizeModeX = SizeModeNone;
    int sizeModeY = SizeModeNone;
    float spreadBottom = 0, spreadLeft = 0, spreadRight = 0, spreadTop = 0;
    CRectangle totalArea;
    int unclipLevel = 0;
    // Engine ids (-1: refused or absent) and value pointers, by EVar.
    int varIds[VarCount];
    float const* varValues[VarCount];
    signed char alignmentX = 0, alignmentY = 0;
    signed char inlineAlignmentX = 0, inlineAlignmentY = 0;
    bool isScrollable;
    bool isCompactSizeXAuto = true;
    bool isCompactSizeYAuto = true;
    bool isInlineChildsVertical = false;
    bool isNewInlineRow = false;
    bool isScrollerPart = false;
    bool isUnclipChanged = false;
    bool isForcedUpdate = false;
    bool isVisible = true;
    bool isCumulativeVisible = true;
    // The detached lists that hold the area while they are worked off.
    CAreaList* rearrangeBatch = nullptr;
    CAreaList* recompactBatch = nullptr;
    CArray<CAreaList*, 32> updateLists;
};

} // namespace zek

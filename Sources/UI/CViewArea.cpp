/*
 * Builds a tree of layout areas whose sizes, positions and borders are variables in one expression
 * system shared by the whole tree, and turns property changes into queued layout work. The root
 * creates that system and each child borrows it, so children must be destroyed before their parent
 * and the root last. Setters store a value and then queue whoever has to react: the parent for how
 * an area is placed, the area itself for how it arranges its content, or an area update for
 * spreads and unclipping. Scrolling values go straight into the expression system as permanent
 * values.
 */
#include "CViewArea.h"

#include <algorithm>

#include "CConsole.h"
#include "ZekAssert.h"

namespace zek {

// Initialised by position, so the order must match the fields of CAxis and stay parallel to AxisY.
// The final flag tells shared per-axis code which direction it handles, as setVirtualRatio does to
// pick the minimum ratio.
CViewArea::CAxis const CViewArea::AxisX = {
    PosX,          SizeX,           GroupSizeX,      MinSizeX,         MaxSizeX,       CompactSizeX,
    ScrollerSizeX, AvailPosX,       AvailSizeX,      OuterBorderLeft,  OuterBorderRight,
    InnerBorderLeft, InnerBorderRight, VirtualOffsetX, VirtualRatioX, true,
};
CViewArea::CAxis const CViewArea::AxisY = {
    PosY,          SizeY,           GroupSizeY,      MinSizeY,         MaxSizeY,       CompactSizeY,
    ScrollerSizeY, AvailPosY,       AvailSizeY,      OuterBorderTop,   OuterBorderBottom,
    InnerBorderTop, InnerBorderBottom, VirtualOffsetY, VirtualRatioY, false,
};

// An area without a parent becomes its own root with placement Full; a child starts with None and
// takes over its parent's root.
CViewArea::CViewArea(CViewAreaUpdateHandler* handler_, CViewArea* parent_, bool isScrollable_, double visualScale_)
    : handler(handler_), parent(parent_), placement(parent_ ? None : Full), root(parent_ ? parent_->root : this),
      visualScale(visualScale_), isScrollable(isScrollable_) {
    if (parent) {
        exprSystem = parent->exprSystem;
        parent->children.add(cptr<CViewArea*>(this));
        queueParent();
        isScrollerPart = parent->isScrollerPart;
        isCumulativeVisible = parent->isCumulativeVisible;
    } else {
        exprSystem = new CExpressionSystem;
    }
    // Variables from BaseVarCount upwards exist for scrollable areas alone. Elsewhere they get id
    // -1 and point at the shared NoValue, so reading through varValues still works, but they must
    // not be assigned or unregistered.
    const int count = isScrollable ? VarCount : BaseVarCount;
    for (int i = 0; i < VarCount; ++i) {
        if (i < count) {
            varIds[i] = exprSystem->registerVariable(this, varValues[i]);
        } else {
            varIds[i] = -1;
            varValues[i] = &CExpressionSystem::NoValue;
        }
    }
    // Needs the variables registered above, as do the ratios below.
    setMaxSizeXManual(DefaultMaxSize);
    setMaxSizeYManual(DefaultMaxSize);
    if (isScrollable) {
        setVirtualRatioX(1.0);
        setVirtualRatioY(1.0);
    }
}

CViewArea::~CViewArea() {
    // Each view destroys its children's areas before its own.
    ZEK_ASSERT(children.count == 0);
    // Any batch or update list still holding this area must drop it first, or it would later work
    // on a destroyed object.
    if (rearrangeBatch) rearrangeBatch->remove(this);
    if (recompactBatch) recompactBatch->remove(this);
    removeFromUpdateListPtrs();
    exprSystem->removeObject(this);
    if (parent) {
        parent->children.remove(this);
        queueParent();
    }
    clearInlineRowVars();
    // Skips the ids left at -1 by the constructor.
    for (int i = 0; i < VarCount; ++i)
        if (varIds[i] >= 0) exprSystem->unregisterVariable((unsigned short)varIds[i]);
    // The root owns the expression system, so deleting it replaces the second removal below.
    if (root == this) {
        delete exprSystem;
        return;
    }
    // Unregistering queues the owners of the expressions that named the
    // variables, which may be this area itself.
    exprSystem->removeObject(this);
}

// --- Queueing ---

void CViewArea::queueSelf() {
    // An area already in a rearrange batch is not queued again.
    if (!rearrangeBatch) exprSystem->rearrangeObject(this);
}

void CViewArea::queueParent() {
    if (parent) parent->queueSelf();
}

void CViewArea::setPermanent(EVar var, double v) {
    exprSystem->assignPermanentValue(id(var), v);
}

// --- Placement and flow ---

void CViewArea::setAlignmentX(int alignment) {
    // Compares after narrowing to the stored type, so setting the same alignment again costs no
    // layout pass.
    if ((signed char)alignment == alignmentX) return;
    alignmentX = (signed char)alignment;
    queueParent();
}

void CViewArea::setAlignmentY(int alignment) {
    if ((signed char)alignment == alignmentY) return;
    alignmentY = (signed char)alignment;
    queueParent();
}

void CViewArea::setInlineAlignmentX(int alignment) {
    inlineAlignmentX = (signed char)alignment;
    queueSelf();
}

void CViewArea::setInlineAlignmentY(int alignment) {
    inlineAlignmentY = (signed char)alignment;
    queueSelf();
}

void CViewArea::setInlineChildsVertical(bool isVertical) {
    isInlineChildsVertical = isVertical;
    queueSelf();
}

void CViewArea::setNewInlineRow(bool isNewRow) {
    isNewInlineRow = isNewRow;
    queueParent();
}

// A root ignores this and stays Full. The three scroller placements need a scrollable parent;
// under any other parent the area is logged and falls back to Inline.
void CViewArea::setPlacement(EPlacement newPlacement) {
    if (!parent) return;
    placement = newPlacement;
    if (newPlacement == ScrollerH || newPlacement == ScrollerV || newPlacement == ScrollerP) {
        isScrollerPart = true;
        if (!parent->isScrollable) {
            CConsole::writeToLogFormat("Invalid placement %i, parent view does not support scrolling",
                                       (int)newPlacement);
            placement = Inline;
        }
    }
    queueParent();
}

// Ignored for a root. The effective state also depends on the ancestors, hence the cumulative
// update after the flag is stored.
void CViewArea::setVisibility(bool visible) {
    if (!parent) return;
    isVisible = visible;
    updateCumulativeVisibility();
}

// --- Borders, spreads and clipping ---

void CViewArea::setSpread(float& spread, double v) {
    spread = (float)v;
    queueUpdate();
}

void CViewArea::setSpreadBottom(double v) {
    setSpread(spreadBottom, v);
}

void CViewArea::setSpreadLeft(double v) {
    setSpread(spreadLeft, v);
}

void CViewArea::setSpreadRight(double v) {
    setSpread(spreadRight, v);
}

void CViewArea::setSpreadTop(double v) {
    setSpread(spreadTop, v);
}

void CViewArea::setUnclipLevel(int level) {
    unclipLevel = level;
    isUnclipChanged = true;
    queueUpdate();
}

void CViewArea::getInnerBorder(double& left, double& top, double& right, double& bottom) const {
    left = getValue(InnerBorderLeft);
    top = getValue(InnerBorderTop);
    right = getValue(InnerBorderRight);
    bottom = getValue(InnerBorderBottom);
}

// --- Scrolling ---

void CViewArea::setVirtualOffset(CAxis const& a, double v) {
    // The guard matters because a non-scrollable area has no registered variable to assign.
    if (isScrollable) setPermanent(a.virtualOffset, v);
}

void CViewArea::setVirtualOffsetX(double v) {
    setVirtualOffset(AxisX, v);
}

void CViewArea::setVirtualOffsetY(double v) {
    setVirtualOffset(AxisY, v);
}

void CViewArea::setVirtualRatio(CAxis const& a, double v) {
    if (isScrollable) setPermanent(a.virtualRatio, std::max(a.isX ? virtualMinRatioX : virtualMinRatioY, v));
}

void CViewArea::setVirtualRatioX(double v) {
    setVirtualRatio(AxisX, v);
}

void CViewArea::setVirtualRatioY(double v) {
    setVirtualRatio(AxisY, v);
}

namespace {

// Clamps to 0..1, then raises to DefaultMinRatio: 1.7 gives 1.0, while -0.3 becomes 0 and ends at
// the default minimum.
double limitMinRatio(double v) {
    return std::max(CViewArea::DefaultMinRatio, std::min(1.0, std::max(0.0, v)));
}

} // namespace

// Leaves the current ratio untouched; the new minimum applies from the next setVirtualRatioX call.
void CViewArea::setVirtualMinRatioX(double v) {
    virtualMinRatioX = limitMinRatio(v);
}

void CViewArea::setVirtualMinRatioY(double v) {
    virtualMinRatioY = limitMinRatio(v);
}

void CViewArea::setScrollerSizeX(double v) {
    if (isScrollable) setPermanent(ScrollerSizeX, v);
}

void CViewArea::setScrollerSizeY(double v) {
    if (isScrollable) setPermanent(ScrollerSizeY, v);
}

} // namespace zek

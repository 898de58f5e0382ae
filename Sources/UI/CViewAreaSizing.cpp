// Size expressions of CViewArea: width and height in each size mode, their
// limits, the compact size computed from the children and the child count.
#include <algorithm>

#include "CViewArea.h"

namespace zek {

namespace {

using Code = CExpressionSystem::ECode;

double limitPercent(double p) {
    return p < 0 ? 0 : std::min(p, 1.0);
}

bool isDocked(int placement) {
    return placement >= CViewArea::Top && placement <= CViewArea::Right;
}

} // namespace

// --- Program pieces ---

CExpressionSystem::CExpression& CViewArea::addConst(CExpression& e, double v) const {
    return e.constant(exprSystem->registerConstant(v));
}

CExpressionSystem::CExpression& CViewArea::addOuterExtent(CExpression& e, CAxis const& a) const {
    return e.var(id(a.size)).var(id(a.outerBefore)).code(Code::Add).var(id(a.outerAfter)).code(Code::Add);
}

void CViewArea::addClamp(CExpression& e, CAxis const& a) const {
    e.var(id(a.minSize)).var(id(a.maxSize)).code(Code::Clamp);
}

void CViewArea::addPercentOfGroup(CExpression& e, CAxis const& a, double p) const {
    e.var(id(a.groupSize));
    addConst(e, limitPercent(p)).code(Code::Mul);
    e.var(id(a.outerBefore)).code(Code::Sub).var(id(a.outerAfter)).code(Code::Sub);
}

void CViewArea::addBalancedShare(CExpression& e, CAxis const& a) const {
    e.var(id(a.groupSize)).var(parent->id(ChildCount)).var(id(a.groupSize)).code(Code::SafeDiv);
    e.var(id(a.outerBefore)).code(Code::Sub).var(id(a.outerAfter)).code(Code::Sub);
}

void CViewArea::addCompactExtent(CExpression& e, CAxis const& a) const {
    e.var(id(a.compactSize)).var(id(a.innerBefore)).code(Code::Add).var(id(a.innerAfter)).code(Code::Add);
    if (isScrollable) e.var(id(a.scrollerSize)).code(Code::Add);
}

// --- Width and height ---

void CViewArea::assignSize(CAxis const& a, CExpression const& e, ESizeMode mode) {
    exprSystem->assignExpression(id(a.size), e);
    (a.isX ? sizeModeX : sizeModeY) = mode;
}

void CViewArea::setSizeManual(CAxis const& a, double v) {
    CExpression e;
    addConst(e, std::max(0.0, v));
    addClamp(e, a);
    e.code(Code::Round);
    assignSize(a, e, SizeModeManual);
    // Clipping by the root works before the first update.
    if (!parent) (a.isX ? clipArea.width : clipArea.height) = v;
}

void CViewArea::setSizeBalanced(CAxis const& a) {
    CExpression e;
    if (parent)
        addBalancedShare(e, a);
    else
        addConst(e, 0);
    addClamp(e, a);
    e.code(Code::Round);
    assignSize(a, e, SizeModeBalanced);
}

void CViewArea::setSizeCompact(CAxis const& a) {
    CExpression e;
    addCompactExtent(e, a);
    addClamp(e, a);
    e.code(Code::Round);
    assignSize(a, e, SizeModeCompact);
}

void CViewArea::setSizeFullCompact(CAxis const& a) {
    CExpression e;
    if (parent) {
        // The parent's compact size already holds this area's scroll bar.
        e.var(parent->id(a.compactSize)).var(id(a.groupSize));
        e.var(id(a.outerBefore)).code(Code::Sub).var(id(a.outerAfter)).code(Code::Sub).code(Code::Max);
    } else {
        addCompactExtent(e, a);
    }
    addClamp(e, a);
    e.code(Code::Round);
    assignSize(a, e, SizeModeFullCompact);
}

void CViewArea::setSizePercent(CAxis const& a, double p) {
    CExpression e;
    addPercentOfGroup(e, a, p);
    addClamp(e, a);
    assignSize(a, e, SizeModePercent);
}

// --- Limits ---

void CViewArea::setMinSizeBalanced(CAxis const& a) {
    CExpression e;
    if (parent) addBalancedShare(e, a);
    exprSystem->assignExpression(id(a.minSize), e);
}

void CViewArea::setMinSizeCompact(CAxis const& a) {
    CExpression e;
    addCompactExtent(e, a);
    exprSystem->assignExpression(id(a.minSize), e);
}

void CViewArea::setMinSizePercent(CAxis const& a, double p) {
    CExpression e;
    addPercentOfGroup(e, a, p);
    exprSystem->assignExpression(id(a.minSize), e);
}

void CViewArea::setMaxSizePercent(CAxis const& a, double p) {
    CExpression e;
    addPercentOfGroup(e, a, p);
    exprSystem->assignExpression(id(a.maxSize), e);
}

// --- Compact size and child count ---

void CViewArea::setCompactSizeX(double v) {
    isCompactSizeXAuto = false;
    setPermanent(CompactSizeX, std::max(0.0, v));
}

void CViewArea::setCompactSizeY(double v) {
    isCompactSizeYAuto = false;
    setPermanent(CompactSizeY, std::max(0.0, v));
}

void CViewArea::calculateInlineRowMaxLength(CExpression& e) const {
    for (CInlineRowVars const& row : inlineRows)
        e.var(row.lengthVar);
    addConst(e, inlineRows.count).code(Code::MaxN);
}

void CViewArea::calculateInlineRowsSize(CExpression& e) const {
    for (int i = 0; i < inlineRows.count; ++i) {
        e.var(inlineRows[i].thicknessVar);
        if (i > 0) e.code(Code::Add);
    }
}

bool CViewArea::addInlineMeasure(CExpression& e, CAxis const& a) const {
    if (inlineRows.isEmpty()) {
        addConst(e, 0);
        return false;
    }
    // Along the flow the longest row counts, across it the rows side by side.
    if (a.isX != isInlineChildsVertical)
        calculateInlineRowMaxLength(e);
    else
        calculateInlineRowsSize(e);
    return true;
}

// The larger of the inline measure plus the outer extents of the children docked
// along the axis (and of the filler), and the outer extent of each child stacked
// across it whose size does not depend on this area.
void CViewArea::assignCompactSize(CAxis const& a) {
    const int compactId = id(a.compactSize);
    if (children.isEmpty()) {
        exprSystem->assignPermanentValue(compactId, 0);
        return;
    }
    CExpression e;
    CViewArea const* filler = nullptr;
    if (!addInlineMeasure(e, a)) {
        for (int i = children.count - 1; i >= 0 && !filler; --i) {
            CViewArea const* c = children[i];
            if (c->isCumulativeVisible && (c->placement == Full || isDocked(c->placement))) filler = c;
        }
    }
    // Children docked at the sides of the axis sit next to each other along it.
    const int sideA = a.isX ? Left : Top;
    const int sideB = a.isX ? Right : Bottom;
    // A child's size, or the compact content of a full-compact one with its scroll bar: a
    // full-compact child is that much wider than its content, and left without room for it
    // would stand over both its parent's edges.
    auto addTerm = [&](CViewArea const* c) {
        if ((a.isX ? c->sizeModeX : c->sizeModeY) == SizeModeFullCompact) {
            c->addCompactExtent(e, a);
        } else {
            e.var(c->id(a.size));
        }
    };
    auto addOuterBorders = [&](CViewArea const* c) {
        e.var(c->id(a.outerBefore)).code(Code::Add).var(c->id(a.outerAfter)).code(Code::Add);
    };
    for (CViewArea const* c : children) {
        if (!c->isCumulativeVisible) continue;
        if (c->placement == sideA || c->placement == sideB || c->placement == Full || c == filler) {
            addTerm(c);
            e.code(Code::Add);
            addOuterBorders(c);
        }
    }
    int n = 1;
    for (CViewArea const* c : children) {
        const int mode = a.isX ? c->sizeModeX : c->sizeModeY;
        if (!c->isCumulativeVisible || !isDocked(c->placement) || c->placement == sideA || c->placement == sideB ||
            mode == SizeModeBalanced || mode == SizeModePercent)
            continue;
        addTerm(c);
        addOuterBorders(c);
        ++n;
    }
    addConst(e, n).code(Code::MaxN);
    exprSystem->assignExpression(compactId, e);
}

void CViewArea::assignChildCount() {
    int n = 0;
    for (CViewArea const* c : children)
        if (c->isCumulativeVisible && c->placement >= Inline && c->placement <= Right) ++n;
    exprSystem->assignPermanentValue(id(ChildCount), n);
}

} // namespace zek

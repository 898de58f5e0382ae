// Arrangement of CViewArea: the expressions that tie each child's position and
// offered space to this area and to the siblings before it. Docked and full
// children come first, then the inline rows in what docking left, then the
// overlays and scrollers over the whole area.
#include "CViewArea.h"

namespace zek {

namespace {

using Code = CExpressionSystem::ECode;

} // namespace

// The order matters: the rows come first because the compact sizes measure them, and the free
// space must be reset before any child is placed. Docked and full children then shrink that space
// for the rows. The second calculateTotalAvailableArea throws the shrunken expressions away, so
// overlays start again from the whole area, this time with the inner borders included.
void CViewArea::rearrangeChilds() {
    fillInlineRowVars();
    if (isCompactSizeXAuto) assignCompactSize(AxisX);
    if (isCompactSizeYAuto) assignCompactSize(AxisY);
    assignChildCount();
    calculateTotalAvailableArea(true);
    rearrangeClear();
    rearrangeNonInlines();
    rearrangeInlines();
    calculateTotalAvailableArea(false);
    rearrangeOverlays();
}

// Builds the four availExpr members in postfix form, discarding whatever an earlier pass left in
// them. For a scrollable area of size 220 with scroller size 20, ratio 0.5 and offset 0.25, the
// content size is 200 / 0.5 = 400 and its start moves back by 0.25 * 200 / 0.5 = 100. Inner
// borders of 10 and 10 then move the start forward by 10 and leave 380.
void CViewArea::calculateTotalAvailableArea(bool withInnerBorders) {
    const bool isRounded = visualScale < 0.9 || visualScale > 1.1;
    for (CAxis const* a : {&AxisX, &AxisY}) {
        CExpression& pos = a->isX ? availExprX : availExprY;
        CExpression& size = a->isX ? availExprW : availExprH;
        pos.clear();
        size.clear();
        pos.var(id(a->pos));
        size.var(id(a->size));
        if (isScrollable) {
            // The children lie on the content plane: viewport / ratio, moved by
            // offset x the content size.
            pos.var(id(a->virtualOffset)).var(id(a->size)).var(id(a->scrollerSize)).code(Code::Sub);
            pos.code(Code::Mul).var(id(a->virtualRatio)).code(Code::Div).code(Code::Sub);
            size.var(id(a->scrollerSize)).code(Code::Sub).var(id(a->virtualRatio)).code(Code::Div);
        }
        if (withInnerBorders) {
            pos.var(id(a->innerBefore)).code(Code::Add);
            size.var(id(a->innerBefore)).code(Code::Sub).var(id(a->innerAfter)).code(Code::Sub);
        }
        // Only the start is rounded, and only for scales outside 0.9..1.1; the size keeps its
        // fraction.
        if (isRounded) pos.code(Code::Round);
    }
}

// Hidden children are cleared too, because the placing passes skip them and would otherwise leave
// them tied to their former siblings. SizeX and SizeY are not in the list, so the expressions of
// the size setters survive a rearrangement.
void CViewArea::rearrangeClear() {
    static constexpr EVar Cleared[] = {PosX, PosY, AvailPosX, AvailPosY, AvailSizeX, AvailSizeY, GroupSizeX, GroupSizeY};
    for (CViewArea* c : children) {
        for (EVar var : Cleared)
            exprSystem->removeExpression(c->id(var));
        exprSystem->updateObject(c);
    }
}

// Ties the variable to its source instead of copying a number, so it follows later changes of the
// source without a new arrangement.
void CViewArea::assignChildVar(CViewArea* child, EVar var, CViewArea const* from, EVar fromVar) const {
    CExpression e;
    e.var(from->id(fromVar));
    assignChild(child, var, e);
}

// The available variables describe what is free at this moment, read from the availExpr members,
// so the caller must have those up to date. The group sizes are passed separately because percent
// and balanced sizes are measured against a space that siblings may share.
void CViewArea::offerFreeSpace(CViewArea* c, CExpression const& groupW, CExpression const& groupH) const {
    assignChild(c, AvailPosX, availExprX);
    assignChild(c, AvailPosY, availExprY);
    assignChild(c, AvailSizeX, availExprW);
    assignChild(c, AvailSizeY, availExprH);
    assignChild(c, GroupSizeX, groupW);
    assignChild(c, GroupSizeY, groupH);
}

// --- Docked and full children ---

// pos = availPos + outer border before, then moved to the end of the free
// space (docked at the end) or within it by the alignment (aligned placements).
void CViewArea::assignDockedPos(CViewArea* c, CAxis const& a, bool isEndDocked, bool isAligned) const {
    // With free space 0..101, size 30 and outer borders 2 and 3, the extent is 35: a start-aligned
    // child lands at 2, a centred one at 2 + 66 / 2 = 35 and an end-docked one at 2 + 66 = 68,
    // where its outer edge meets 101.
    const int alignment = a.isX ? c->alignmentX : c->alignmentY;
    CExpression e;
    e.var(c->id(a.availPos)).var(c->id(a.outerBefore)).code(Code::Add);
    if (isEndDocked || (alignment >= 0 && isAligned)) {
        e.var(c->id(a.availSize));
        c->addOuterExtent(e, a);
        if (isEndDocked) e.code(Code::Round);
        e.code(Code::Sub);
        // Alignment defaults to 0, so without the isEndDocked test a Right or Bottom child would
        // be centred instead of pushed to the edge.
        if (alignment == 0 && !isEndDocked) e.code(Code::Half);
        e.code(Code::Add);
    }
    e.code(Code::Round);
    assignChild(c, a.pos, e);
}

// Walks the children in order, each one taking its strip from what the earlier ones left. Hidden
// children and other placements are skipped before the group key is compared, so they do not end a
// run.
void CViewArea::rearrangeNonInlines() {
    CExpression groupW(availExprW), groupH(availExprH);
    bool keySide = false, keyStacked = false;
    int keyModeX = 0, keyModeY = 0;
    for (CViewArea* c : children) {
        if (!c->isCumulativeVisible) continue;
        const int p = c->placement;
        const bool isSide = p == Left || p == Right;
        const bool isStacked = p == Top || p == Bottom;
        if (p == Full) {
            groupW = availExprW;
            groupH = availExprH;
        } else if (isSide || isStacked) {
            // Consecutive docked children of one direction and the same size
            // modes share the space measured before the first of them.
            if (isSide != keySide || isStacked != keyStacked || c->sizeModeX != keyModeX ||
                c->sizeModeY != keyModeY) {
                // Both flags start false while a docked child sets one of them, so the first
                // docked child opens a group. Two Left children that each take half of a width of
                // 200 both measure against 200 and get 100; without the shared group the second
                // would get only 50.
                keySide = isSide;
                keyStacked = isStacked;
                keyModeX = c->sizeModeX;
                keyModeY = c->sizeModeY;
                groupW = availExprW;
                groupH = availExprH;
            }
        } else {
            continue;
        }
        offerFreeSpace(c, groupW, groupH);

        // Later siblings depend on this child's variables, not on a growing
        // expression.
        availExprX.clear();
        availExprX.var(c->id(AvailPosX));
        // Left and Top move the start and shorten the space, Right and Bottom only shorten it.
        // From 0..200, a Left extent of 50 leaves start 50 and width 150; a Right extent of 30
        // after it leaves start 50 and width 120. A Full child changes neither, so later siblings
        // are offered the same space.
        if (p == Left) c->addOuterExtent(availExprX, AxisX).code(Code::Add);
        availExprY.clear();
        availExprY.var(c->id(AvailPosY));
        if (p == Top) c->addOuterExtent(availExprY, AxisY).code(Code::Add);
        availExprW.clear();
        availExprW.var(c->id(AvailSizeX));
        if (isSide) c->addOuterExtent(availExprW, AxisX).code(Code::Sub);
        availExprH.clear();
        availExprH.var(c->id(AvailSizeY));
        if (isStacked) c->addOuterExtent(availExprH, AxisY).code(Code::Sub);

        // A docked child is aligned only across its docking direction: Left and Right vertically,
        // Top and Bottom horizontally. A Full child is aligned on both axes.
        assignDockedPos(c, AxisX, p == Right, p == Full || isStacked);
        assignDockedPos(c, AxisY, p == Bottom, p == Full || isSide);
    }
}

// --- Inline rows ---

void CViewArea::clearInlineRowVars() {
    // This area owns the row variables, so they must be given back before the list that holds
    // their ids is emptied. A refused id of -1 has to be skipped, since the cast would turn it
    // into 65535.
    for (CInlineRowVars const& row : inlineRows) {
        if (row.lengthVar >= 0) exprSystem->unregisterVariable((unsigned short)row.lengthVar);
        if (row.thicknessVar >= 0) exprSystem->unregisterVariable((unsigned short)row.thicknessVar);
    }
    inlineRows.clear();
}

// Splits the visible inline children into rows. With A, a hidden B that carries the mark, and C,
// the mark stays pending until C, giving the rows A and C.
void CViewArea::fillInlineRowVars() {
    clearInlineRowVars();
    bool isNewRow = true;
    int first = -1, last = -1;
    for (int i = 0; i < children.count; ++i) {
        CViewArea const* c = children[i];
        // This test precedes the mark, so a mark on a child that is not inline has no effect. Such
        // a child may still lie between a row's first and last index, which is why users of a row
        // test isPlacedInline again.
        if (c->placement != Inline) continue;
        // A mark starts a new row even on a hidden child.
        if (c->isNewInlineRow) isNewRow = true;
        if (!c->isCumulativeVisible) continue;
        if (isNewRow) {
            isNewRow = false;
            if (first >= 0) fillInlineSingleRowVars(first, last);
            first = -1;
        }
        if (first < 0) first = i;
        last = i;
    }
    // The loop closes a row only when the next one begins, so the last row is closed here; with no
    // visible inline child there is no row at all.
    if (first >= 0) fillInlineSingleRowVars(first, last);
}

// The length is the sum of the outer extents along the flow, the thickness the largest extent
// across it. Children of 40 and 60 with borders of 5 on each side give 50 + 70 = 120; extents of
// 20 and 35 across give 35.
void CViewArea::fillInlineSingleRowVars(int first, int last) {
    CAxis const& main = isInlineChildsVertical ? AxisY : AxisX;
    CAxis const& cross = isInlineChildsVertical ? AxisX : AxisY;
    CExpression length, thickness;
    int n = 0;
    for (int i = first; i <= last; ++i) {
        CViewArea const* c = children[i];
        if (!isPlacedInline(c)) continue;
        length.var(c->id(main.size));
        // The first child has no running sum beneath it on the stack, so an Add there would lack
        // an operand.
        if (n > 0) length.code(Code::Add);
        length.var(c->id(main.outerBefore)).code(Code::Add).var(c->id(main.outerAfter)).code(Code::Add);
        c->addOuterExtent(thickness, cross);
        ++n;
    }
    // MaxN takes its operand count from the top of the stack, so n must equal the number of
    // extents pushed in the loop.
    addConst(thickness, n).code(Code::MaxN);
    CInlineRowVars& row = inlineRows.add();
    row.firstChild = first;
    row.lastChild = last;
    row.lengthVar = exprSystem->registerVariable(this, row.lengthValue);
    row.thicknessVar = exprSystem->registerVariable(this, row.thicknessValue);
    exprSystem->assignExpression(row.lengthVar, length);
    exprSystem->assignExpression(row.thicknessVar, thickness);
}

void CViewArea::rearrangeInlineRowOffset() {
    const int alignment = isInlineChildsVertical ? inlineAlignmentX : inlineAlignmentY;
    if (alignment < 0 || inlineRows.isEmpty()) return;
    // The block of rows is centred or pushed to the end across the flow.
    CExpression& start = isInlineChildsVertical ? availExprX : availExprY;
    // With 100 free and rows 30 and 20 thick, 50 is left over: centred rows start 25 further on,
    // end-aligned ones 50. Only the start is changed, so this must run before any row is placed.
    CExpression offset(isInlineChildsVertical ? availExprW : availExprH);
    for (CInlineRowVars const& row : inlineRows)
        offset.var(row.thicknessVar).code(Code::Sub);
    if (alignment == 0) offset.code(Code::Half).code(Code::Round);
    start.addExpression(offset).code(Code::Add);
}

void CViewArea::rearrangeInlines() {
    rearrangeInlineRowOffset();
    const bool isVertical = isInlineChildsVertical;
    CAxis const& main = isVertical ? AxisY : AxisX;
    CAxis const& cross = isVertical ? AxisX : AxisY;
    // These are references to the members that offerFreeSpace reads, so advancing crossStart and
    // crossSize after a row also changes what the next row's children are offered.
    CExpression& mainStart = isVertical ? availExprY : availExprX;
    CExpression& mainSize = isVertical ? availExprH : availExprW;
    CExpression& crossStart = isVertical ? availExprX : availExprY;
    CExpression& crossSize = isVertical ? availExprW : availExprH;
    const int mainAlignment = isVertical ? inlineAlignmentY : inlineAlignmentX;
    // Copied before the first row shrinks the space, so percent and balanced sizes in every row
    // refer to the same group.
    const CExpression groupW(availExprW), groupH(availExprH);
    for (CInlineRowVars const& row : inlineRows) {
        // The cursor along the row: its start, moved by the row's alignment.
        CExpression cursor(mainStart);
        if (mainAlignment >= 0) {
            // A row of 120 in 300 starts at 90 when centred and at 180 when end-aligned. A longer
            // row has negative slack: 340 centred in 300 starts at -20 and overhangs both ends
            // equally.
            cursor.addExpression(mainSize).var(row.lengthVar).code(Code::Sub);
            if (mainAlignment == 0) cursor.code(Code::Half);
            cursor.code(Code::Add);
        }
        CViewArea* lastPlaced = nullptr;
        for (int i = row.firstChild; i <= row.lastChild; ++i) {
            CViewArea* c = children[i];
            if (!isPlacedInline(c)) continue;
            // Along the flow, each child of the row is offered the full space, not what its
            // predecessors left; the cursor alone keeps them apart.
            offerFreeSpace(c, groupW, groupH);
            CExpression mainPos(cursor);
            mainPos.var(c->id(main.outerBefore)).code(Code::Add).code(Code::Round);
            // Across the flow: at the row's start, or within its thickness.
            const int alignment = isVertical ? c->alignmentX : c->alignmentY;
            CExpression crossPos(crossStart);
            crossPos.var(c->id(cross.outerBefore)).code(Code::Add);
            // In a row 36 thick, a child with an extent of 20 and a leading border of 2 sits at 2
            // + 8 = 10 when centred and at 2 + 16 = 18 at the end.
            if (alignment >= 0) {
                crossPos.var(row.thicknessVar);
                c->addOuterExtent(crossPos, cross);
                crossPos.code(Code::Sub);
                if (alignment == 0) crossPos.code(Code::Half);
                crossPos.code(Code::Add);
            }
            crossPos.code(Code::Round);
            assignChild(c, AxisX.pos, isVertical ? crossPos : mainPos);
            assignChild(c, AxisY.pos, isVertical ? mainPos : crossPos);
            // The cursor restarts from this child's own variables, so the next child follows its
            // rounded position and moves along when its size changes, and the expression does not
            // grow with the row.
            cursor.clear();
            cursor.var(c->id(main.pos)).var(c->id(main.size)).code(Code::Add);
            cursor.var(c->id(main.outerAfter)).code(Code::Add);
            lastPlaced = c;
        }
        if (!lastPlaced) continue;
        // The next row starts past this one.
        crossStart.clear();
        // Any child of the row would serve, as all were offered the same space. The available
        // position is used because the child's own position includes its border and alignment. A
        // row 35 thick in 0..100 leaves start 35 and size 65.
        crossStart.var(lastPlaced->id(cross.availPos)).var(row.thicknessVar).code(Code::Add);
        crossSize.clear();
        crossSize.var(lastPlaced->id(cross.availSize)).var(row.thicknessVar).code(Code::Sub);
    }
}

// --- Overlays and scrollers ---

void CViewArea::rearrangeOverlays() {
    for (CViewArea* c : children) {
        // Relies on the enum order: every placement below Overlay is either unplaced or was
        // handled by the earlier passes.
        if (!c->isCumulativeVisible || c->placement < Overlay) continue;
        CExpression e;
        switch (c->placement) {
        case Overlay:
            // The space is not reduced afterwards, so overlays may cover each other. In a
            // scrollable area it is the content plane, so an overlay moves with the scrolled
            // content.
            offerFreeSpace(c, availExprW, availExprH);
            break;
        case WindowOverlay:
        case Match:
            assignChildVar(c, AvailPosX, root, PosX);
            assignChildVar(c, AvailPosY, root, PosY);
            assignChildVar(c, AvailSizeX, root, SizeX);
            assignChildVar(c, GroupSizeX, root, SizeX);
            assignChildVar(c, AvailSizeY, root, SizeY);
            assignChildVar(c, GroupSizeY, root, SizeY);
            break;
        default: // scrollers
            // Taken from the area's own position rather than availExprX and availExprY, so
            // scrolling the content does not move the scrollers. Their available sizes are set in
            // assignScroller.
            assignChildVar(c, AvailPosX, this, PosX);
            assignChildVar(c, AvailPosY, this, PosY);
            break;
        }
        switch (c->placement) {
        case Overlay:
        case WindowOverlay:
            // Neither rounded nor aligned.
            e.var(c->id(AvailPosX)).var(c->id(OuterBorderLeft)).code(Code::Add);
            assignChild(c, PosX, e);
            e.clear();
            e.var(c->id(AvailPosY)).var(c->id(OuterBorderTop)).code(Code::Add);
            assignChild(c, PosY, e);
            break;
        case Match:
            if (!c->matchTarget) break;
            // The size is tied as well as the position, so the child follows the target when it
            // moves or resizes. Without a target only the available and group variables are set.
            for (EVar var : {PosX, PosY, SizeX, SizeY})
                assignChildVar(c, var, c->matchTarget, var);
            break;
        default:
            assignScroller(c);
            break;
        }
    }
}

// Scrollers cover the strips the scrollable area keeps free at its right and
// bottom edges; their outer borders do not count.
void CViewArea::assignScroller(CViewArea* c) const {
    // For a 200 by 100 area at 0,0 with both scroller sizes 10 and parts 10 thick, ScrollerH gets
    // width 190 at 0,90, ScrollerV gets height 90 at 190,0, and ScrollerP sits in the corner at
    // 190,90.
    const int p = c->placement;
    CExpression viewportW, viewportH, fullW, fullH;
    fullW.var(id(SizeX));
    fullH.var(id(SizeY));
    viewportW.var(id(SizeX)).var(id(ScrollerSizeX)).code(Code::Sub);
    viewportH.var(id(SizeY)).var(id(ScrollerSizeY)).code(Code::Sub);
    CExpression const& w = p == ScrollerH ? viewportW : fullW;
    CExpression const& h = p == ScrollerV ? viewportH : fullH;
    // The size across the scroller comes first, so its position is right at once.
    if (p != ScrollerH) {
        assignChild(c, AvailSizeX, w);
        assignChild(c, GroupSizeX, w);
    }
    if (p != ScrollerV) {
        assignChild(c, AvailSizeY, h);
        assignChild(c, GroupSizeY, h);
    }
    for (CAxis const* a : {&AxisX, &AxisY}) {
        // ScrollerH is at the end only vertically and ScrollerV only horizontally; the corner
        // piece is at the end on both axes.
        const bool isAtEnd = a->isX ? p != ScrollerH : p != ScrollerV;
        CExpression e;
        e.var(c->id(a->availPos));
        if (isAtEnd) e.var(c->id(a->availSize)).code(Code::Add).var(c->id(a->size)).code(Code::Sub);
        assignChild(c, a->pos, e);
    }
    // The size along the scroller can wait until now, because its position on that axis is just
    // the available start.
    if (p == ScrollerH) {
        assignChild(c, AvailSizeX, w);
        assignChild(c, GroupSizeX, w);
    }
    if (p == ScrollerV) {
        assignChild(c, AvailSizeY, h);
        assignChild(c, GroupSizeY, h);
    }
}

} // namespace zek

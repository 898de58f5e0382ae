// The text view's layout answers, clip regions and drawing.
#include <algorithm>
#include <cmath>

#include "CErrorCode.h"
#include "CExpressionSystem.h"
#include "CSector.h"
#include "CTextView.h"
#include "CViewColors.h"
#include "PixelMath.h"
#include "TextNames.h"
#include "ViewNames.h"

#define SourcePath "UI/CTextView"

namespace zek {

namespace {

constexpr double Epsilon = CTextWrapper::Epsilon;

bool differs(double a, double b) {
    return std::fabs(a - b) > Epsilon;
}

// Halves away from zero.
int rnd(double v) {
    return (int)std::round(v);
}

} // namespace

// Wraps a failing call's error with this file's path and the view's full name and returns it from
// the enclosing method, so it fits only in CTextView methods that return long. It expands to a
// bare if: an else written after it would bind to that if.
#define TV_PASS(expr)                                                                                        \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

// --- Layout ---

long CTextView::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    // The base class goes first; the later steps read the view area and the last clip and total
    // areas.
    TV_PASS(CView::handleViewAreaUpdate(totalArea, clipArea));
    CTextEditor& e = ensureEditor();
    CTextWrapper::CInnerBorders borders;
    getViewArea()->getInnerBorder(borders.left, borders.top, borders.right, borders.bottom);
    auto& b = e.innerBorders;
    // The borders are compared before they are copied, so the editor is asked for a full update
    // only when one of them moved by more than Epsilon, not on every layout pass.
    if (differs(borders.left, b.left) || differs(borders.right, b.right) || differs(borders.top, b.top) ||
        differs(borders.bottom, b.bottom)) {
        b = borders;
        e.requireFullUpdate();
    }
    // Measures the text before the new wrap width is handed over. When that width or the height
    // has changed, the recompaction requested below has the layout look at the view again.
    TV_PASS(updateHeightFromText());
    CExpressionSystem* layout = getViewArea()->getExpressionSystem();
    // Must be computed before the two setters, because it compares the new area with the sizes the
    // editor still holds from the last pass.
    const bool wrapChanged = differs(totalArea.width, e.wrapWidth) || differs(totalArea.height, e.availableHeight);
    e.setWrapWidth(totalArea.width);
    e.setAvailableHeight(totalArea.height);
    if (wrapChanged && layout) layout->recompactObject(getViewArea());
    updateClipRegions();
    // Edit boxes and keyboards open once the layout is final.
    if (isEditBoxPending) {
        // Cleared before the call, so that neither an error nor an area update started by opening
        // the box repeats the request.
        isEditBoxPending = false;
        TV_PASS(doShowEditBox());
    }
    if (isVirtualKeyboardPending) TV_PASS(openVirtualKeyboard());
    return 0;
}

long CTextView::updateHeightFromText() {
    // A bound of 1 or less, including the default 0, means that the text does not drive the view's
    // height.
    if (maxTextHeight <= 1.0) return 0;
    double width = 0.0, height = 0.0;
    ensureEditor().getTextSize(width, height);
    // Besides saving work, this ends the cycle of setting the height, recompacting and coming back
    // here: an unchanged text height writes nothing.
    if (!differs(height, lastTextHeight)) return 0;
    lastTextHeight = height;
    const double h = height / getVisualScale();
    // The text height is in pixels, the attribute in layout units. With a bound of 100 and a
    // visual scale of 2, a text of 214 pixels gives 107, which is under 108, so the height becomes
    // 107.3; a text of 220 pixels gives 110 and the height stays at 100.
    TV_PASS(setAttribute(CString(names::AttrHeight), h < maxTextHeight + 8.0 ? h + 0.3 : maxTextHeight, true));
    if (CExpressionSystem* layout = getViewArea()->getExpressionSystem()) layout->recompactObject(getViewArea());
    return 0;
}

long CTextView::scrollToSelectedParagraph() {
    // Without a selection this stores -1, which doScrollToParagraph ignores.
    scrollToParagraph = getSelectedParagraph();
    scrollDeadline = getTime() + 1.0;
    if (CExpressionSystem* layout = getViewArea()->getExpressionSystem()) layout->recompactObject(getViewArea());
    return 0;
}

long CTextView::doScrollToParagraph(double flag) {
    if (scrollToParagraph < 0 || getDrawSizeY() < 1.0) return 0;
    CTextEditor& e = ensureEditor();
    const double r = getIsScrollable() ? getDoubleAttribute(CString(names::AttrRatioY)) : 1.0;
    // Offsets are fractions of the whole text height, so 1 - r is the furthest scroll, with the
    // end of the text in sight. It stands when the requested index lies past the last paragraph.
    double offset = 1.0 - r;
    if (scrollToParagraph < e.getParagraphCount()) {
        const double y0 = e.getParagraph(scrollToParagraph)->y;
        double y1 = y0;
        if (scrollToParagraph + 1 < e.getParagraphCount()) {
            y1 = e.getParagraph(scrollToParagraph + 1)->y;
            // The next paragraph's y serves as the bottom of this one. A y below 1 cannot follow
            // another paragraph, so the top is used for both, as it is for the last paragraph.
            if (y1 < 1.0) y1 = y0;
        }
        // With a nonzero flag, a paragraph at the very top leaves the current scroll position
        // alone.
        if (flag != 0.0 && y0 <= 1.0) return 0;
        double width = 0.0, height = 0.0;
        e.getTextSize(width, height);
        // Puts the paragraph's middle in the middle of the visible height. For a paragraph from
        // 200 to 220, 100 visible and a text height of 400, this is (420 - 100) * 0.5 / 400 = 0.4,
        // within the limit of 0.75 that a ratio of 0.25 allows.
        offset = height > 0.0 ? (y0 + y1 - lastClipArea.height) * 0.5 / height : 0.0;
        offset = offset < 0.0 ? 0.0 : (offset > 1.0 - r ? 1.0 - r : offset);
    }
    TV_PASS(setAttribute(CString(names::AttrOffsetY), offset, true));
    return redrawScrollers();
}

double CTextView::textX(double x) const {
    // Undoes the shift that draw adds. The offset of an editable text is zero or negative, so with
    // an offset of -50 a pointer at 10 reads the text at 60.
    return editor.get() && !editor.get()->isReadOnly ? x - textOffsetX : x;
}

void CTextView::keepCursorInView() {
    CTextEditor& e = ensureEditor();
    // Leaves textOffsetX untouched rather than resetting it: in a read-only view a derived class
    // may be steering it, as CTextViewAutoScroll does.
    if (e.isReadOnly || isTextWrapped) return;
    // The part of the view in sight, in the view's coordinates.
    const double from = lastClipArea.x - lastTotalArea.x, to = from + lastClipArea.width;
    // Stays 0, the unshifted position, when no line is found or less than 4 pixels are in sight.
    double offset = 0.0;
    CTextWrapper::CLine* line = e.getLineAt(e.cursor.lineY, true);
    if (line && to - from >= 4.0) {
        // The caret where the current lines put it: a relayout may not have moved it yet.
        CTextEditor::CCursor at;
        e.getCursorFromOffset(line->paragraph, e.cursor.position, at, false, false, false);
        if ((line = e.getLineAt(at.lineY, true))) {
            offset = std::min(0.0, textOffsetX);
            // What fits is shown from its start; a caret that left the sight brings it along.
            const double end = line->x + line->width;
            // The three steps build on each other, and 2 pixels are kept for the caret. With 0 to
            // 100 in sight and the caret at 150, the second step gives an offset of -52. If the
            // text then shrinks to end at 120, the first step pulls it back to -22, so no empty
            // room is left at the right. The last step brings back a caret that is hidden on the
            // left.
            if (offset + end + 2.0 < to) offset = std::min(0.0, to - 2.0 - end);
            if (at.x + offset + 2.0 > to) offset = to - 2.0 - at.x;
            if (at.x + offset < from) offset = std::min(0.0, from - at.x);
        }
    }
    if (std::fabs(offset - textOffsetX) < 1e-9) return;
    textOffsetX = offset;
    redrawAll();
}

void CTextView::updateClipRegions() {
    CTextEditor& e = ensureEditor();
    // The text may have lost paragraphs since the pointer last moved; a stale index must not reach
    // band.
    if (e.hoveredParagraph >= e.getParagraphCount()) e.hoveredParagraph = -1;
    // Has to run before shift is read below, or the selection and the caret would be placed with
    // the old offset.
    keepCursorInView();
    const double width = getDrawSizeX();
    auto band = [&](int paragraph) {
        CTextWrapper::CParagraph* p = e.getParagraph(paragraph);
        return CRectangle(0.0, p->y, width, paragraph < 0 ? 0.0 : p->height);
    };
    // The hover band is emptied on the selected paragraph, because draw fills hover after
    // selection and would cover the selection colour.
    changeClipRegion(hoverRegion,
                     e.hoveredParagraph != e.selectedParagraph ? band(e.hoveredParagraph) : CRectangle());
    changeClipRegion(selectedRegion, band(e.selectedParagraph));
    // Selection and caret go where the text is drawn, shifted as it is.
    const double shift = e.isReadOnly ? 0.0 : textOffsetX;
    for (int i = 0; i < 3; ++i) {
        CRectangle r = e.selectedArea[i];
        r.x += shift;
        changeClipRegion(selectionRegions[i], r);
    }
    CRectangle cursor;
    if (e.isCursorVisible)
        if (CTextWrapper::CLine* line = e.getLineAt(e.cursor.lineY, true))
            cursor = CRectangle(e.cursor.x + shift, line->y, 2.0, line->height);
    changeClipRegion(cursorRegion, cursor);
    auto shown = [](CRectangle const& r) { return r.width >= 1e-05 && r.height >= 1e-05; };
    // Latches: once a caret or selection has had a visible area, the flag stays set and draw
    // visits the inverted regions even while they are empty.
    if (!invertRegionsShown)
        invertRegionsShown = shown(cursor) || shown(e.selectedArea[0]) || shown(e.selectedArea[1]) ||
                             shown(e.selectedArea[2]);
}

// --- Drawing ---

bool CTextView::prepareDraw() {
    // Colours are looked up here once per frame, since draw only reads drawData. A slot without a
    // name yields null, and draw then leaves out that fill or falls back to the text's own colour.
    CViewColors* colors = getViewColors();
    auto slot = [&](int index) -> CColor const* {
        return colors && isSlotNamed[index] ? colors->getSlotColor(index) : nullptr;
    };
    drawData.hoverColor = slot(HoverSlot);
    drawData.selectColor = slot(SelectSlot);
    drawData.selectTextColor = slot(SelectTextSlot);
    drawData.subListArrows.clear();
    drawData.slotColors.clear();
    drawData.stateColors.clear();
    CTextEditor& e = ensureEditor();
    // Brings the layout up to date before lineMap is walked; the maps filled below must match the
    // lines that draw will visit.
    e.update();
    CDynList* list = dynList();
    for (auto const& node : e.lineMap) {
        CTextWrapper::CLine const& line = *node.value;
        CTextWrapper::CParagraph* paragraph = e.getParagraph(line.paragraph);
        for (auto const& c : line.characters) {
            // Stateful pictures are keyed by state name joined with the layer's colour, other
            // characters by colour index. Draw builds the same keys, so a change to either form
            // has to be made in both methods.
            if (!c.isStateless) {
                CString const state = c.stateIndex >= 0 && c.stateIndex < paragraph->imageStates.getCount()
                                          ? paragraph->imageStates[c.stateIndex]
                                          : CString();
                for (int i = 0; c.image && i < c.image->getLayerCount(); ++i) {
                    CImageLayer const* layer = c.image->getLayer(i);
                    drawData.stateColors[state + layer->getColor()] = colors ? colors->findColor(state) : nullptr;
                    const int slot = layer->colorSlot + TextColorSlot;
                    if (layer->colorSlot != 0 && !drawData.slotColors.findNode(slot))
                        drawData.slotColors[slot] = colors ? colors->getSlotColor(slot) : nullptr;
                }
            } else if (!drawData.slotColors.findNode(c.colorIndex + TextColorSlot)) {
                drawData.slotColors[c.colorIndex + TextColorSlot] =
                    colors ? colors->getSlotColor(c.colorIndex + TextColorSlot) : nullptr;
            }
        }
        if (list && dynListArrowLayer && list->getSubListId(subListId, line.paragraph) != -1)
            drawData.subListArrows[line.paragraph] = true;
    }
    return true;
}

void CTextView::draw(CSector const& sector) const {
    CTextEditor const* e = editor.get();
    if (!e) return;
    CDrawData const& d = drawData;
    if (e->selectedParagraph >= 0 && d.selectColor && !getIsDisabled())
        drawFilledRect(sector, selectedRegion, d.selectColor, 255);
    if (d.hoverColor) drawFilledRect(sector, hoverRegion, d.hoverColor, 255);

    CRectangle const& area = getLastTotalArea();
    // Sector edges are made relative to the view vertically, to compare with line->y, while x and
    // right stay in absolute pixels.
    const double top = sector.pixelRect.y - area.y;
    const double bottom = sector.pixelRect.y + sector.pixelRect.height - area.y;
    const double right = sector.pixelRect.x + sector.pixelRect.width;
    const double scale = getVisualScale();
    CTextWrapper::CLine* line = e->findLineByKey(top);
    if (!line && e->lineMap.begin() != e->lineMap.end()) line = e->lineMap.begin()->value;
    for (; line && line->y < bottom; line = line->next) {
        // The paragraph being edited is left out, as the edit box stands in its place.
        if (line->paragraph == editedParagraph) continue;
        CTextWrapper::CParagraph const* paragraph =
            line->paragraph < e->paragraphs.getCount() ? &e->paragraphs[line->paragraph] : nullptr;
        const bool isSelected = line->paragraph == e->selectedParagraph;
        const double opacity = paragraph && paragraph->isDisabled ? disabledParagraphOpacity : 1.0;
        // The view's y is rounded once for all lines, whereas x keeps its fraction and is rounded
        // for each character, so rounding errors do not add up along a line.
        const double base = line->y + rnd(area.y);
        double x = area.x + textOffsetX + line->x;
        bool hasPlainText = false, hasBaseColorText = false;
        for (auto const& c : line->characters) {
            // Up to the sector's right edge: the view's clip region alone cuts a glyph at its edge.
            if (x > right) break;
            const bool isPlain = c.isGlyph || c.isStateless;
            hasPlainText |= isPlain;
            hasBaseColorText |= isPlain && c.colorIndex == 0;
            // Characters that end left of the sector are not drawn but still advance x below. A
            // rule is exempt from that test.
            if ((x + c.advance >= sector.pixelRect.x || c.isRule) && c.image) {
                CColor const* color = nullptr;
                CString const state =
                    !c.isStateless && paragraph && c.stateIndex >= 0 && c.stateIndex < paragraph->imageStates.getCount()
                        ? paragraph->imageStates[c.stateIndex]
                        : CString();
                const CPointInt at(rnd(x), rnd(base + line->baselineShift + c.yOffset));
                for (int i = 0; i < c.image->getLayerCount(); ++i) {
                    CImageLayer const* layer = c.image->getLayer(i);
                    // A stateful picture's layer with a slot of its own (a swatch's rim) is
                    // tinted like the text around it, and left out with an invisible state.
                    const bool isRim = !c.isStateless && layer->colorSlot != 0;
                    double layerOpacity = opacity;
                    if (isRim) {
                        auto* node = d.stateColors.findNode(state + layer->getColor());
                        if (!node || !node->value || node->value->getOpacity() <= 0.0) layerOpacity = 0.0;
                    }
                    // The selected-text colour wins for text and rims; a picture's other layers
                    // keep their state colour even in a selected paragraph.
                    if (isSelected && (isPlain || isRim) && d.selectTextColor) {
                        color = d.selectTextColor;
                    } else if (isRim) {
                        auto* node = d.slotColors.findNode(layer->colorSlot + TextColorSlot);
                        color = node ? node->value : nullptr;
                    } else if (!c.isStateless) {
                        auto* node = d.stateColors.findNode(state + layer->getColor());
                        color = node ? node->value : nullptr;
                    } else {
                        auto* node = d.slotColors.findNode(c.colorIndex + TextColorSlot);
                        color = node ? node->value : nullptr;
                    }
                    drawImageLayer(sector, layer, at, viewClipRegion, color, layerOpacity, c.isGlyph, false);
                }
            }
            x += c.advance;
            if (c.isSpace) x += line->justifyExtra;
        }
        if (dynListArrowLayer && d.subListArrows.findNode(line->paragraph)) {
            const int w = dynListArrowLayer->data.getDrawWidth(scale);
            const int h = dynListArrowLayer->data.getDrawHeight(scale);
            // The arrow takes the hover colour unless the line offers a better match: the
            // selected-text colour in a selected line with text, else the base text colour when
            // some text uses colour index 0.
            CColor const* color = d.hoverColor;
            if (isSelected && hasPlainText && d.selectTextColor)
                color = d.selectTextColor;
            else if (hasBaseColorText)
                if (auto* node = d.slotColors.findNode(TextColorSlot)) color = node->value;
            const CPointInt at(rnd(area.x + area.width - w),
                               rnd(line->y + line->baselineShift + area.y + (line->height - h) * 0.5));
            drawImageLayer(sector, dynListArrowLayer, at, viewClipRegion, color, 1.0, false, false);
        }
    }
    // The text selection and the caret invert what lies below them.
    if (invertRegionsShown) {
        // Comes after all fills and glyphs, because inverting works on the pixels already drawn.
        for (int region : selectionRegions) drawInvertedRect(sector, region);
        drawInvertedRect(sector, cursorRegion);
    }
}

} // namespace zek

/*
 * Draws a panel as one plain fill or as a three by three grid of image pieces, and lets a status
 * panel jump between two edges when the pointer enters it. A layout change only raises
 * isAreasUpdateNeeded_; the next prepareDraw computes the cell rectangles and then the image
 * positions, in that order, because the positions are aligned to the clip regions just set. draw
 * only reads the result. Per-cell arrays are indexed by column first, through cell(), but
 * BorderIndices by row first.
 */
#include "CFrame.h"

#include <algorithm>

#include "ControlNames.h"

namespace zek {

namespace {
// Below this size (pixels) a frame or a cell counts as empty.
constexpr double MinSize = 0.1;
} // namespace

// Read as rows: 6 3 7 at the top, 1 8 2 in the middle, 4 0 5 at the bottom. The top-right piece
// (column 2, row 0) is entry 2, image 7, although its clip region is at cell(2, 0) = 6.
int const CFrame::BorderIndices[9] = {6, 3, 7, 1, 8, 2, 4, 0, 5};

CObject* CFrame::create() {
    return new CFrame;
}

long CFrame::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, "UI/Controls/CFrame", getFullName());
    hasBorders_ = getBoolAttribute(names::AttrHasBorders);
    isFixedFrame_ = getBoolAttribute(names::AttrIsFixedFrame);
    isIgnoreColorOpacity_ = getBoolAttribute(names::AttrIsIgnoreColorOpacity);
    isTexturedBackground_ = getBoolAttribute(names::AttrIsTexturedBackground);
    texturedBackgroundOffsetX_ = getIntAttribute(names::AttrTexturedBackgroundOffsetX);
    if (hasBorders_)
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                clipRegions_[cell(column, row)] = addClipRegion();
    CString const& second = getStringAttribute(names::AttrSecondLayerColor);
    if (!second.isEmpty() && getViewColors()) {
        getViewColors()->setSlotColor(0, CString::EmptyString);
        getViewColors()->setSlotColor(1, CString("/") + second);
    }
    return 0;
}

long CFrame::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    if (long err = CView::handleViewAreaUpdate(totalArea, clipArea))
        return ZEK_PASS_ERROR(err, "UI/Controls/CFrame", getFullName());
    isAreasUpdateNeeded_ = true;
    return 0;
}

// With borders this returns true even when the areas are not valid; draw then stops at
// isAreasValid_. Without borders a missing fill colour means there is nothing to draw.
bool CFrame::prepareDraw() {
    getFirstLayerColor(5, true, fillColor_, fillColorPosition_);
    if (!hasBorders_) return fillColor_ != nullptr;
    if (isAreasUpdateNeeded_) {
        isAreasUpdateNeeded_ = false;
        updateFrameAreas();
        updateFrameCoords();
    }
    if (isAreasValid_) prepareDrawImage(6, true, layerColors_);
    return true;
}

void CFrame::updateFrameAreas() {
    isAreasValid_ = false;
    CRectangle const& total = getLastTotalArea();
    CRectangle const& visible = getLastClipArea();
    CRectangle const& frame = isFixedFrame_ ? visible : total;
    const double width = frame.width, height = frame.height;
    // The clip regions keep their old rectangles here, but isAreasValid_ stays false, so draw does
    // not use them.
    if (width < MinSize || height < MinSize) return;

    double w[4], h[4];
    const int corners[4] = {6, 5, 7, 4}; // top-left, bottom-right, top-right, bottom-left
    for (int i = 0; i < 4; ++i)
        getFirstLayerSize(corners[i], true, w[i], h[i]);
    double left = std::max(w[3], w[0]), right = std::max(w[2], w[1]);
    double top = std::max(h[2], h[0]), bottom = std::max(h[3], h[1]);
    if (left + right > width) {
        // Each side gives up half of the overlap: 60 and 80 in a width of 100 overlap by 40 and
        // become 40 and 60, which leaves the middle column no width.
        const double excess = (left + right - width) * 0.5;
        left -= excess;
        right -= excess;
    }
    if (top + bottom > height) {
        const double excess = (top + bottom - height) * 0.5;
        top -= excess;
        bottom -= excess;
    }
    const double xs[3] = {0.0, left, width - right}, ws[3] = {left, width - left - right, right};
    const double ys[3] = {0.0, top, height - bottom}, hs[3] = {top, height - top - bottom, bottom};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) {
            CRectangle rect;
            if (ws[column] > MinSize && hs[row] > MinSize) {
                rect = CRectangle(xs[column], ys[row], ws[column], hs[row]);
                // The top-left corner alone decides whether the frame is drawn.
                if (column == 0 && row == 0) isAreasValid_ = true;
            }
            // A fixed frame is laid out from the visible part's corner, while clip regions count
            // from the total area's: with total.x = 10 and visible.x = 50 each cell moves by 40.
            if (isFixedFrame_) {
                rect.x += visible.x - total.x;
                rect.y += visible.y - total.y;
            }
            changeClipRegion(clipRegions_[cell(column, row)], rect);
        }
}

void CFrame::updateFrameCoords() {
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) {
            if (column == 1 && row == 1 && !isTexturedBackground_) continue;
            CPointInt& position = cellPositions_[cell(column, row)];
            getAlignedImageCoords(BorderIndices[3 * row + column], true, column == 2 ? 1 : -1, row == 2 ? 1 : -1,
                                  clipRegions_[cell(column, row)], position);
            // Applies to the whole middle column, so the top and bottom edges shift along with the
            // centre.
            if (column == 1) position.x += texturedBackgroundOffsetX_;
        }
}

void CFrame::draw(CSector const& sector) const {
    CColor const* fill = fillColor_ ? getFirstLayerDrawColor(sector, 5, true, fillColor_) : nullptr;
    if (!hasBorders_) {
        if (fill) drawFilledRect(sector, getViewClipRegion(), fill, fillColorPosition_);
        return;
    }
    if (!isAreasValid_) return;
    if (!isTexturedBackground_ && fill) drawFilledRect(sector, clipRegions_[cell(1, 1)], fill, fillColorPosition_);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) {
            if (column == 1 && row == 1 && !isTexturedBackground_) continue;
            // Middle cells tile: column 1 along x, row 1 along y, the centre both ways. Corners
            // are drawn once.
            drawImage(sector, BorderIndices[3 * row + column], true, layerColors_, cellPositions_[cell(column, row)],
                      clipRegions_[cell(column, row)], 1.0, column == 1, row == 1, isIgnoreColorOpacity_);
        }
}

} // namespace zek

namespace zek {

CObject* CStatusLineController::create() {
    return new CStatusLineController;
}

long CStatusLineController::onMouseEnter() {
    if (long err = CFrame::onMouseEnter())
        return ZEK_PASS_ERROR(err, "UI/Controls/CStatusLineController", getFullName());
    const bool isBottom = getStringAttribute(names::AttrPlacement) == CString(names::PlacementBottom);
    // The attribute is written before the delayed operations run, so if those fail the error is
    // passed on but the new placement stays.
    if (long err = setAttribute(CString(names::AttrPlacement),
                                CString(isBottom ? names::PlacementTop : names::PlacementBottom), true))
        return ZEK_PASS_ERROR(err, "UI/Controls/CStatusLineController", getFullName());
    // The jump takes effect now, not at the next frame: a click that follows the move at once
    // is meant for the control the panel covered.
    if (long err = updateDelayedOperations())
        return ZEK_PASS_ERROR(err, "UI/Controls/CStatusLineController", getFullName());
    return 0;
}

} // namespace zek

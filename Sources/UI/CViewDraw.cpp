// The drawing side of CView: the per-frame preparation, the composition of a view
// into a sector (opacity layer and state cross-fade) and the shapes views draw.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "CBrush.h"
#include "CColor.h"
#include "CSector.h"
#include "CView.h"
#include "CViewArea.h"
#include "CWaveform.h"
#include "CWindowSharedData.h"
#include "PixelMath.h"
#include "ViewNames.h"

namespace zek {

namespace {

// Below these a view is not drawn at all; from FullOpacity on it needs no layer.
constexpr double MinClipSize = 0.1;
constexpr double MinOpacity = 0.001;
constexpr double FullOpacity = 0.999;
// A side of a cross-fade that weighs this little is not drawn.
constexpr double MinMorphWeight = 0.01;

// The part of a per-column curve (first point at column x0, one point a column)
// that reaches the columns left..end - 1: skip points from the start and pass n.
// False when none does or the curve starts at stop or beyond.
bool cutColumns(int x0, int count, int left, int stop, int end, int& skip, int& n) {
    // Worked case: x0 = 10, count = 100, left = 30 and stop = end = 60 give skip = 20 and n = 80.
    // The curve would then run to column 110, so n is cut to 60 - 20 - 10 = 30 points, columns 30
    // to 59.
    if (x0 >= stop) return false;
    skip = x0 < left ? left - x0 : 0;
    n = count - skip;
    // n drops below 1 here when the curve ends before left, for example 5 points from column 0
    // with left = 30.
    if (n < 1) return false;
    // The sum is formed in 64 bits so that a long curve at a large column cannot overflow int
    // before the comparison.
    if ((long long)skip + n + x0 > end) n = end - skip - x0;
    return n >= 1;
}

// Orders a and b and clamps them into lo..hi - 1; false when they miss it.
bool clampSpan(int& a, int& b, int lo, int hi) {
    // Both ends are inclusive while hi is exclusive: a = 12, b = 3 in 5..10 is swapped to 3..12
    // and clamped to 5..9. The swap has to come first, as the miss test reads a as the lower end.
    if (a > b) std::swap(a, b);
    if (b < lo || a >= hi) return false;
    a = std::max(a, lo);
    b = std::min(b, hi - 1);
    return true;
}

} // namespace

// The base view draws nothing. drawAll calls this after it has set the sector's target bitmap,
// image range and colour state, so an override should take all three from the sector. During a
// cross-fade it can run twice for one drawAll, once for each state.
void CView::draw(CSector const&) const {}

bool CView::prepareDraw() {
    return true;
}

// Does the preparation once per frame number: a repeated or older frame gets the stored answer of
// the last prepareDraw. A view that must prepare again therefore needs a higher frame number.
bool CView::getIsPrepareDraw(int frame) {
    if (frame > prepareDrawFrame) {
        prepareDrawFrame = frame;
        // Taken before the colours and prepareDraw, because prepareDrawImage picks disabled or
        // slot colours by this flag. The drawing methods read the same stored flag, so shapes and
        // prepared colours agree for the whole frame.
        isDrawDisabled = getIsDisabled();
        prepareDrawColors();
        isDrawPrepared = prepareDraw();
    }
    return isDrawPrepared;
}

// The size limits are exclusive and the opacity limit is inclusive: a side of exactly 0.1 is
// rejected, while an opacity of exactly 0.001 still passes.
bool CView::getIsVisibleEnough(CRectangle const& clipArea, double opacity) {
    return clipArea.width > MinClipSize && clipArea.height > MinClipSize && opacity >= MinOpacity;
}

// Redirects the sector's target bitmap through up to two levels of layers, calls draw for each
// state that counts, and merges the layers back into the bitmap the caller supplied. Opacity is
// applied once to the finished layer, so overlapping shapes of one view fade as a group instead of
// showing through each other.
void CView::drawAll(CSector& sector) const {
    if (!viewArea || !getIsVisibleEnough(viewArea->getClipArea(), cumulativeOpacity)) return;
    CLinearBitmap* const target = sector.targetBitmap;
    if (!target) return;
    const bool isLayered = cumulativeOpacity < FullOpacity;
    if (isLayered) {
        // The layer starts as a copy of what lies below, so translucent shapes and smoothed edges
        // blend with the real background before the layer is merged.
        sector.opacityLayer.copyFromArea(*target, sector.clipRect);
        sector.targetBitmap = &sector.opacityLayer;
    }
    CStateData const* data = getStateData();
    if (data && data->isMorphRunning) {
        // The base is the opacity layer when there is one, otherwise the caller's bitmap. Both
        // sides of the fade merge into it, so the fade is complete before the view's opacity is
        // applied.
        CLinearBitmap* const base = sector.targetBitmap;
        const double p = data->morph.progress;
        // Each side is drawn over a copy of what lies below and merged by its weight.
        auto drawSide = [&](CLinearBitmap& layer, CMorphState const& state, double weight) {
            // Set ahead of the weight test, so the sector ends a cross-fade with the image range
            // of the "to" state even when that side was too light to draw.
            sector.imageSetRange = state.imageSetRange;
            if (weight > MinMorphWeight) {
                sector.colorState = findDrawColorState(state.colorState);
                // The copy is taken anew for each side. The second side therefore starts from a
                // base that already holds the first: at p = 0.25 the "from" side is merged at
                // 0.75, then "to" is drawn over that result and merged at 0.25.
                layer.copyFromArea(*base, sector.clipRect);
                sector.targetBitmap = &layer;
                draw(sector);
                base->mergeFromArea(layer, weight, sector.clipRect);
            }
        };
        drawSide(sector.transitionLayers[0], data->morph.from, 1.0 - p);
        drawSide(sector.transitionLayers[1], data->morph.to, p);
        sector.targetBitmap = base;
    } else {
        // Outside a fade the "from" state is the current one to draw. A view without state data
        // uses a default image range and an empty state name.
        sector.imageSetRange = data ? data->morph.from.imageSetRange : CString();
        sector.colorState = findDrawColorState(data ? data->morph.from.colorState : CString::EmptyString);
        draw(sector);
    }
    // The caller's bitmap goes back into the sector on both paths; otherwise later drawing through
    // the same sector would land in a layer of this view.
    sector.targetBitmap = target;
    if (isDebugArea) drawInvertedRect(sector, viewClipRegion);
    if (isLayered) target->mergeFromArea(sector.opacityLayer, cumulativeOpacity, sector.clipRect);
}

double CView::getVisualScale() const {
    return windowSharedData ? windowSharedData->getVisualScale() : 1.0;
}

// Fills colors with one entry per image layer, in layer order, which drawImage later reads by the
// same index and refuses when the counts differ. The list is emptied first, so a missing image or
// missing view colours leaves no entries from an earlier frame.
void CView::prepareDrawImage(int index, bool relative, PreparedColors& colors) {
    colors.clear();
    CImage* image = getImageNoContext(index, relative);
    if (!image || !viewColors) return;
    viewColors->update();
    for (int i = 0; i < image->getLayerCount(); ++i)
        colors.add(isDrawDisabled ? viewColors->getDisabledColor()
                                  : viewColors->getSlotColor(image->getLayer(i)->colorSlot));
}

// The size is in drawn pixels with the visual scale already applied. It is 0 by 0 without an image
// or a layer, so callers need no separate failure check.
void CView::getFirstLayerSize(int index, bool relative, double& width, double& height) const {
    width = height = 0.0;
    CImage* image = getImageNoContext(index, relative);
    if (!image || image->getLayerCount() == 0) return;
    CImageLayerData const& data = image->getLayer(0)->data;
    width = data.getDrawWidth(getVisualScale());
    height = data.getDrawHeight(getVisualScale());
}

// Divides the drawn size by the scale again, since the attributes hold unscaled units: 30 pixels
// at scale 1.5 are stored as 20. Without an image both attributes become 0. An error on the width
// returns before the height is written.
long CView::setCompactSizeFromImage(int index) {
    double width = 0.0, height = 0.0;
    getFirstLayerSize(index, true, width, height);
    const double scale = getVisualScale();
    if (long err = setAttribute(CString(names::AttrCompactWidth), width / scale, true)) return err;
    return setAttribute(CString(names::AttrCompactHeight), height / scale, true);
}

// Gives a null colour and position 0 when there is no image, layer or colour table. The colour
// comes from getColor, and getFirstLayerDrawColor relies on that when it tests whether a prepared
// colour came from the table. Position 256 becomes 255 and 0 stays 0.
void CView::getFirstLayerColor(int index, bool relative, CColor const*& color, int& position) {
    color = nullptr;
    position = 0;
    CImage* image = getImageNoContext(index, relative);
    if (!image || image->getLayerCount() == 0 || !viewColors) return;
    CImageLayer const* layer = image->getLayer(0);
    color = viewColors->getColor(layer->colorSlot);
    // The 0..256 position into the 0..255 table, as 23-bit fixed point.
    position = int(((long long)layer->data.colorPosition * 8388480) >> 23);
}

// Aligns the first layer's scaled size within the region's requested rectangle, each axis on its
// own. When the image, its layer or the region is missing, position keeps the value the caller
// gave it, so set it beforehand.
void CView::getAlignedImageCoords(int index, bool relative, int alignmentX, int alignmentY, int region,
                                  CPointInt& position) const {
    if (region == 0) writeToLogNamed(CString("getAlignedImageCoords CLIP 0"));
    CImage* image = getImageNoContext(index, relative);
    CViewClipRegion const* clip = getClipRegion(region);
    if (!image || image->getLayerCount() == 0 || !clip) return;
    CImageLayerData const& data = image->getLayer(0)->data;
    CRectangleShort const& r = clip->requestedRect;
    position = CPointInt(getAlignedCoord(r.x, r.width, data.getDrawWidth(getVisualScale()), alignmentX),
                         getAlignedCoord(r.y, r.height, data.getDrawHeight(getVisualScale()), alignmentY));
}

// Draws every layer at position, repeated along the tiled axes. The colours must come from
// prepareDrawImage for the same index, because entry i is used for layer i. The image is looked up
// again in the sector's range, so each side of a cross-fade can show its own picture.
void CView::drawImage(CSector const& sector, int index, bool relative, PreparedColors const& colors,
                      CPointInt const& position, int region, double opacity, bool tileX, bool tileY,
                      bool isIgnoreColorOpacity) const {
    CImage const* image = getImageOfRange(index, relative, sector.imageSetRange);
    if (!image || image->getLayerCount() == 0 || !sector.targetBitmap) return;
    const int layers = image->getLayerCount();
    // A range of the current state may hold an image with another number of layers than the
    // prepared one; indexing colors would then run past its end.
    if (layers != colors.getCount()) {
        writeToLogNamed(CString("PreparedColors mismatch"));
        return;
    }
    CRectangleInt area;
    if (!getSectorDrawArea(region, sector, area)) return;
    const double o = opacity * cumulativeDrawOpacity, scale = getVisualScale();
    CRectangleInt const& sectorRect = sector.pixelRect;
    int x = position.x, y = position.y, columns = 1, rows = 1, w = 0, h = 0;
    if (tileX || tileY) {
        CImageLayerData const& first = image->getLayer(0)->data;
        w = first.getDrawWidth(scale);
        h = first.getDrawHeight(scale);
        // getTileRange divides by the size and steps by it, so a zero size would divide by zero or
        // loop without end.
        if (w <= 0 || h <= 0) return;
        // x is passed by reference and moves back or forward by whole tiles to the first one
        // needed; columns counts from there.
        if (tileX) columns = getTileRange(x, w, sectorRect.x, sectorRect.width);
        if (tileY) rows = getTileRange(y, h, sectorRect.y, sectorRect.height);
    }
    // Layers go outermost, so layer 0 covers all its tiles before the next layer is laid on top.
    for (int i = 0; i < layers; ++i) {
        CImageLayer const* layer = image->getLayer(i);
        CColor const* color = getPassLayerColor(sector, layer, colors[i]);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                // position is in the coordinates of sector.pixelRect, while area and the bitmap
                // count from the sector's corner, hence the subtraction. With x = 45, a sector at
                // 50 and w = 20, the tiles start at -5, 15, 35.
                const int left = x - sectorRect.x + c * w, top = y - sectorRect.y + r * h;
                // A tile steps by whole pixels, but a scaled image reaches into its last
                // pixel part way: each tile keeps to its own cell, or a translucent one
                // would be laid twice where its neighbour begins.
                CRectangleInt cell = area;
                if (tileX || tileY)
                    cell = area.intersect(CRectangleInt(tileX ? left : area.x, tileY ? top : area.y,
                                                        tileX ? w : area.width, tileY ? h : area.height));
                // getTileRange can count tiles outside the sector, and the clip region can be
                // smaller than the sector; such cells come out empty and are skipped.
                if (!cell.isEmpty())
                    sector.targetBitmap->drawImageLayer(layer, left, top, cell, color, o, isIgnoreColorOpacity,
                                                        scale);
            }
    }
}

// Prepared colours are those of the state the view was prepared in; each side of a
// cross-fade paints in its own state's colours. Only a colour the table gave for the
// prepared state follows the pass: a caller's own colour stays.
CColor const* CView::getPassLayerColor(CSector const& sector, CImageLayer const* layer,
                                       CColor const* prepared) const {
    if (isDrawDisabled || !viewColors || !layer) return prepared;
    const int slot = layer->colorSlot;
    // Compares pointers and not colour values, so a caller's own colour that merely looks like the
    // table's still counts as the caller's.
    if (prepared != viewColors->getSlotColorOfState(slot, viewColors->getColorStateIndex())) return prepared;
    CColor const* color = getDrawSlotColor(sector, slot);
    return color ? color : prepared;
}

// The same rule as getPassLayerColor for a colour obtained through getFirstLayerColor. It looks in
// the getColorOfState table rather than the slot table, because the pointer test works only
// against the table the colour was taken from.
CColor const* CView::getFirstLayerDrawColor(CSector const& sector, int index, bool relative,
                                            CColor const* prepared) const {
    CImage const* image = getImageOfRange(index, relative, sector.imageSetRange);
    if (isDrawDisabled || !viewColors || !image || image->getLayerCount() == 0) return prepared;
    const int slot = image->getLayer(0)->colorSlot;
    if (prepared != viewColors->getColorOfState(slot, viewColors->getColorStateIndex())) return prepared;
    CColor const* color = getDrawColor(sector, slot);
    return color ? color : prepared;
}

// Draws one layer in the colour given, without switching it to the state being drawn. A caller
// that wants the right colour in a cross-fade has to fetch it first, for instance with
// getDrawColor. A disabled view replaces the colour, with separate choices for text and pictures.
void CView::drawImageLayer(CSector const& sector, CImageLayer const* layer, CPointInt const& position,
                           int region, CColor const* color, double opacity, bool isText,
                           bool isIgnoreColorOpacity) const {
    CRectangleInt area;
    if (!sector.targetBitmap || !getSectorDrawArea(region, sector, area)) return;
    if (isDrawDisabled && viewColors)
        color = isText ? viewColors->getDisabledTextColor() : viewColors->getDisabledColor();
    sector.targetBitmap->drawImageLayer(
        layer, position.x - sector.pixelRect.x, position.y - sector.pixelRect.y, area, color,
        opacity * cumulativeDrawOpacity, isIgnoreColorOpacity, getVisualScale());
}

int CView::findDrawColorState(CString const& name) const {
    if (!viewColors) return 0;
    // A borrowed table stays in its owner's state; an unknown state (the view was
    // not prepared for this frame) draws in the current one.
    const int index = isColorShared ? -1 : viewColors->findColorState(name);
    // The index found belongs to the table of this view, so it must not be used with another
    // view's colours.
    return index >= 0 ? index : viewColors->getColorStateIndex();
}

CColor const* CView::getDrawColor(CSector const& sector, int index) const {
    return viewColors ? viewColors->getColorOfState(index, sector.colorState) : nullptr;
}

CColor const* CView::getDrawSlotColor(CSector const& sector, int index) const {
    return viewColors ? viewColors->getSlotColorOfState(index, sector.colorState) : nullptr;
}

// Intersects the region with the sector's clip and returns the result relative to the sector.
// False covers both an unknown region and an empty intersection, so callers can simply stop.
bool CView::getSectorDrawArea(int region, CSector const& sector, CRectangleInt& area) const {
    CViewClipRegion const* clip = getClipRegion(region);
    return clip && clip->getSectorDrawArea(sector.position.x, sector.position.y, sector.clipRect, area) &&
           !area.isEmpty();
}

void CView::drawFilledRect(CSector const& sector, int region, CColor const* color, int position) const {
    // A disabled view without a colour table ends up with a null colour, and the next test then
    // leaves the rectangle out.
    if (isDrawDisabled) color = viewColors ? viewColors->getDisabledColor() : nullptr;
    CRectangleInt area;
    if (!color || !sector.targetBitmap || !getSectorDrawArea(region, sector, area)) return;
    sector.targetBitmap->drawFilledRect(area, color, position, cumulativeDrawOpacity);
}

void CView::drawInvertedRect(CSector const& sector, int region) const {
    CRectangleInt area;
    if (!sector.targetBitmap || !getSectorDrawArea(region, sector, area)) return;
    sector.targetBitmap->drawInvertedRect(area, 255, 255, 255, 64, cumulativeDrawOpacity);
}

// Handles upright and level lines only: equal x draws a column, anything else draws a row at
// from.y and ignores to.y. A single point takes the upright branch and gives one pixel, as both
// ends are inclusive.
void CView::drawSimpleLine(CSector const& sector, CPointInt const& from, CPointInt const& to, double opacity,
                           CColor const* color, int position) const {
    if (!color || !sector.targetBitmap) return;
    // Opacity as 16-bit fixed point: 0.5 with an opaque colour gives 32768, and 1.0 gives 65536.
    // Values that round to 0 would leave no mark, so the line is skipped.
    const int strength = roundToInt(opacity * color->getOpacity() * 65536.0);
    CRectangleInt area;
    if (strength == 0 || !getSectorDrawArea(viewClipRegion, sector, area)) return;
    int red, green, blue;
    color->getRGB(red, green, blue, position);
    const int originX = sector.pixelRect.x, originY = sector.pixelRect.y;
    if (from.x == to.x) {
        const int x = from.x - originX;
        int y1 = from.y - originY, y2 = to.y - originY;
        if (x < area.x || x >= area.right() || !clampSpan(y1, y2, area.y, area.bottom())) return;
        sector.targetBitmap->drawLineV(x, y1, y2, red, green, blue, strength);
    } else {
        const int y = from.y - originY;
        int x1 = from.x - originX, x2 = to.x - originX;
        if (y < area.y || y >= area.bottom() || !clampSpan(x1, x2, area.x, area.right())) return;
        sector.targetBitmap->drawLineH(x1, x2, y, red, green, blue, strength);
    }
}

// Every slot of points counts as a point, so the buffer has to be exactly as long as the curve.
// With isPerColumn the points must advance one column each from the first, since the part to draw
// is found by arithmetic and not by search.
void CView::drawPolyLine(CSector const& sector, PointBuffer const& points, CBrush const* brush,
                         double opacity, CColor const* color, int position, bool isPerColumn) const {
    const int count = points.getCapacity();
    CRectangleInt area;
    if (!brush || count < 1 || !color || !sector.targetBitmap ||
        !getSectorDrawArea(viewClipRegion, sector, area))
        return;
    const int originX = sector.pixelRect.x, originY = sector.pixelRect.y;
    int skip = 0, n = count;
    if (isPerColumn) {
        // The brush reaches half its size (and a pixel of anti-aliasing) beyond a column.
        const int half = ceilToInt(brush->size * 0.5);
        // The limits are moved by originX because the points are still in unshifted coordinates.
        // For an area 0..100, origin 200 and brush size 5, half is 3 and the columns kept are 196
        // to 304.
        const int right = area.right() + half + 2 + originX;
        const int left = area.x - (half + 1) + originX;
        if (!cutColumns(floorToInt(points[0].x), count, left, right, right, skip, n)) return;
    }
    sector.targetBitmap->drawPolyLine(points.getPtr() + skip, n, -originX, -originY, brush, area, color,
                                      position, opacity * cumulativeDrawOpacity);
}

// Draws a thin curve, or with isFilled a curve with its fill, in one or two parts around split.
// split is a fraction of the view's total height, and the buffer rules are those of drawPolyLine.
void CView::drawPolyLineFast(CSector const& sector, PointBuffer const& points, double opacity,
                             CColor const* color, int position, bool isPerColumn, bool isFilled,
                             double fillOpacity1, double fillOpacity2, bool fillFlag, double split) const {
    const int count = points.getCapacity();
    CRectangleInt area;
    if (count < 1 || !color || !sector.targetBitmap || !getSectorDrawArea(viewClipRegion, sector, area))
        return;
    const int originX = sector.pixelRect.x, originY = sector.pixelRect.y;
    const double o = opacity * cumulativeDrawOpacity;
    CLinearBitmap& bitmap = *sector.targetBitmap;
    int skip = 0, n = count;
    // One column beyond the area on each side, so the curve meets its neighbours.
    if (isPerColumn && !cutColumns(floorToInt(points[0].x - originX), count, area.x - 1, area.right(),
                                   area.right() + 1, skip, n))
        return;
    CPoint const* first = points.getPtr() + skip;
    if (!isFilled) {
        if (isPerColumn)
            bitmap.drawPolyLineFastPerPixel(first, n, -originX, -originY, area, color, position, o);
        else
            bitmap.drawPolyLineFast(first, n, -originX, -originY, area, color, position, o);
        return;
    }
    // The fill is measured on the whole view and not on the sector's area, so neighbouring sectors
    // compute the same shading. This needs viewArea, which drawAll has checked before it calls
    // draw.
    CRectangle const& total = viewArea->getTotalArea();
    const double top = total.y, height = total.height;
    // For height 200, top 40 and split 0.75 this call gets 151 and 40, and the one below gets 50
    // and 190. The two fill opacities are swapped for the second part.
    bitmap.drawPolyLineFilled(first, n, -originX, -originY, area, color, position, o, split * height + 1.0,
                              top, fillOpacity1, fillOpacity2, fillFlag, false);
    // At split 1.0 the second part would have no height, so one call is enough.
    if (std::fabs(split - 1.0) > DBL_EPSILON)
        bitmap.drawPolyLineFilled(first, n, -originX, -originY, area, color, position, o,
                                  (1.0 - split) * height, split * height + top, fillOpacity2, fillOpacity1,
                                  fillFlag, true);
}

// Fills between two curves. Both buffers need the same length and the same starting column: the
// cut is worked out from upper alone and the same skip and n are applied to lower. The unnamed
// bool has no effect.
void CView::drawPolyLineFast2(CSector const& sector, PointBuffer const& upper, PointBuffer const& lower,
                              double opacity, CColor const* color, int position, bool, double fillOpacity1,
                              double fillOpacity2, bool fillFlag) const {
    const int count = upper.getCapacity();
    CRectangleInt area;
    if (count < 1 || lower.getCapacity() != count || !color || !sector.targetBitmap ||
        !getSectorDrawArea(viewClipRegion, sector, area))
        return;
    const int originX = sector.pixelRect.x, originY = sector.pixelRect.y;
    int skip = 0, n = count;
    // Both curves are per column, so the cut always applies.
    if (!cutColumns(floorToInt(upper[0].x - originX), count, area.x - 1, area.right(), area.right() + 1, skip,
                    n))
        return;
    CRectangle const& total = viewArea->getTotalArea();
    sector.targetBitmap->drawPolyLineFilled2(
        upper.getPtr() + skip, lower.getPtr() + skip, n, -originX, -originY, area, color, position,
        opacity * cumulativeDrawOpacity, total.height + 1.0, total.y, fillOpacity1, fillOpacity2, fillFlag);
}

// The rectangle and waveform stay in unshifted coordinates and the negated sector origin is handed
// along, while area is already relative to the sector.
void CView::drawWaveform(CSector const& sector, CRectangle const& rect, CWaveform const& waveform,
                         CBrush const* brush, CColor const* color, int position, CColor const* secondColor,
                         int secondPosition, bool flag) const {
    CRectangleInt area;
    if (!brush || !sector.targetBitmap || !getSectorDrawArea(viewClipRegion, sector, area)) return;
    waveform.drawWaveform(rect, sector.targetBitmap, -sector.pixelRect.x, -sector.pixelRect.y, area, color,
                          position, cumulativeDrawOpacity, secondColor, secondPosition, brush, flag);
}

// Moves start to the first tile needed and returns how many tiles follow from there. With size 20,
// origin 50 and extent 100, a start of 5 becomes 45 with 6 tiles (45 to 145), and a start of 70
// becomes 50 with 5 tiles. size must be above 0.
int CView::getTileRange(int& start, int size, int origin, int extent) {
    if (start < origin) start += (origin - start) / size * size;
    // end keeps the position from before the walk back, so tiles added on the left and on the
    // right are counted once each. A start beyond the right edge still counts its tiles there, and
    // drawImage drops them as empty cells.
    int end = start, count = 1;
    while (start > origin) {
        start -= size;
        ++count;
    }
    while (end + size < origin + extent) {
        ++count;
        end += size;
    }
    return count;
}

// For start 10, extent 100 and size 30, alignment 0 centres at 45, 1 puts the far edges together
// at 80, and any other value gives 10. An image larger than the extent gets a coordinate before
// start: size 130 centred gives -5.
int CView::getAlignedCoord(int start, int extent, int size, int alignment) {
    switch (alignment) {
    case 0:
        return start + roundToInt((extent - size) * 0.5);
    case 1:
        return start + extent - size;
    default:
        return start;
    }
}

} // namespace zek

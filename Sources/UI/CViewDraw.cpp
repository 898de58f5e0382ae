// The drawing side of CView: the per-frame preparation, the composition of a view
// into a sector (opacity layer and state cross-fade) and the shapes views draw.
#include <algorithm>
#include <utility>

#include "CColor.h"
#include "CSector.h"
#include "CView.h"
#include "CViewArea.h"
#include "PixelMath.h"

namespace zek {

namespace {

// Below these a view is not drawn at all; from FullOpacity on it needs no layer.
constexpr double MinClipSize = 0.1;
constexpr double MinOpacity = 0.001;
constexpr double FullOpacity = 0.999;
// A side of a cross-fade that weighs this little is not drawn.
constexpr double MinMorphWeight = 0.01;

// Orders a and b and clamps them into lo..hi - 1; false when they miss it.
bool clampSpan(int& a, int& b, int lo, int hi) {
    if (a > b) std::swap(a, b);
    if (b < lo || a >= hi) return false;
    a = std::max(a, lo);
    b = std::min(b, hi - 1);
    return true;
}

} // namespace

void CView::draw(CSector const&) const {}

bool CView::prepareDraw() {
    return true;
}

bool CView::getIsPrepareDraw(int frame) {
    if (frame > prepareDrawFrame) {
        prepareDrawFrame = frame;
        isDrawDisabled = getIsDisabled();
        prepareDrawColors();
        isDrawPrepared = prepareDraw();
    }
    return isDrawPrepared;
}

void CView::drawAll(CSector& sector) const {
    CViewArea const* area = getViewArea();
    if (!area || area->getClipArea().width <= MinClipSize || area->getClipArea().height <= MinClipSize ||
        cumulativeOpacity < MinOpacity)
        return;
    CLinearBitmap* const target = sector.targetBitmap;
    if (!target) return;
    const bool isLayered = cumulativeOpacity < FullOpacity;
    if (isLayered) {
        sector.opacityLayer.copyFromArea(*target, sector.clipRect);
        sector.targetBitmap = &sector.opacityLayer;
    }
    CStateData const* data = getStateData();
    if (data && data->isMorphRunning) {
        CLinearBitmap* const base = sector.targetBitmap;
        const double p = data->morph.progress;
        // Each side is drawn over a copy of what lies below and merged by its weight.
        auto drawSide = [&](CLinearBitmap& layer, CMorphState const& state, double weight) {
            sector.imageSetRange = state.imageSetRange;
            if (weight > MinMorphWeight) {
                sector.colorState = findDrawColorState(state.colorState);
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
        sector.imageSetRange = data ? data->morph.from.imageSetRange : CString();
        sector.colorState = findDrawColorState(data ? data->morph.from.colorState : CString::EmptyString);
        draw(sector);
    }
    sector.targetBitmap = target;
    if (isDebugArea) drawInvertedRect(sector, viewClipRegion);
    if (isLayered) target->mergeFromArea(sector.opacityLayer, cumulativeOpacity, sector.clipRect);
}

int CView::findDrawColorState(CString const& name) const {
    if (!viewColors) return 0;
    // A borrowed table stays in its owner's state; an unknown state (the view was
    // not prepared for this frame) draws in the current one.
    const int index = isColorShared ? -1 : viewColors->findColorState(name);
    return index >= 0 ? index : viewColors->getColorStateIndex();
}

CColor const* CView::getDrawColor(CSector const& sector, int index) const {
    return viewColors ? viewColors->getColorOfState(index, sector.colorState) : nullptr;
}

CColor const* CView::getDrawSlotColor(CSector const& sector, int index) const {
    return viewColors ? viewColors->getSlotColorOfState(index, sector.colorState) : nullptr;
}

bool CView::getSectorDrawArea(int region, CSector const& sector, CRectangleInt& area) const {
    CViewClipRegion const* clip = getClipRegion(region);
    return clip && clip->getSectorDrawArea(sector.position.x, sector.position.y, sector.clipRect, area) &&
           !area.isEmpty();
}

void CView::drawFilledRect(CSector const& sector, int region, CColor const* color, int position) const {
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

void CView::drawSimpleLine(CSector const& sector, CPointInt const& from, CPointInt const& to, double opacity,
                           CColor const* color, int position) const {
    if (!color || !sector.targetBitmap) return;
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

int CView::getTileRange(int& start, int size, int origin, int extent) {
    if (start < origin) start += (origin - start) / size * size;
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

// The drawing side of the control surface: layout of the draw list and the
// slider table, the hairline overlays, and the draw queue that prepareDraw builds
// and draw replays.
#include "CControlSurfaceVisual.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CBrush.h"
#include "CErrorCode.h"
#include "CRuler.h"
#include "CUIParam.h"
#include "CViewArea.h"
#include "ControlSurfaceNames.h"
#include "Resources/CColorSwatch.h"

// Maps the model's layers and points to pixels, images and colours, then paints them in two
// stages. A view area change fixes the area that positions map onto, rebuilds the draw list,
// segments and slider table, and then matches the hairline views to the sliders; each step reads
// what the one before it left. prepareDraw runs pending updates and fills the queue in paint
// order, with points above bars and segments. Pixel positions and segment ends include the draw
// origin, while point coordinates, rectangles and clip regions leave it out.
#define SourcePath "UI/Controls/CControlSurfaceVisual"

namespace zek {
namespace {

// Points are inside the area within this band around 0..1.
constexpr double InsideLow = -0.00001;
constexpr double InsideHigh = 1.00001;
// Image sizes: outside slider mode both sides, in slider mode across the bar.
constexpr double PointImageScale = 0.85;
constexpr double SliderImageScale = 0.65;
constexpr double AnchorHeight = 15.0;
// The point-number label's side, centred on its point.
constexpr double PointNumberSize = 20.0;
// Keeps both sides of the actual area above zero when the margins use up the whole view.
constexpr double MinAreaSide = 0.001;
constexpr int FullColor = 255;
// Offsets from a knob image.
constexpr int SelectedKnob = 1;
// With the vertical knob at 100, the selected knob is 101, the bar parts are 102 to 104 and the
// shadow is 105.
constexpr int BarStart = 2;
constexpr int BarBody = 3;
constexpr int BarEnd = 4;
constexpr int KnobShadow = 5;
// Image numbers outside slider mode.
constexpr int HiddenBandImages = 300;
constexpr int SnapPointImage = 0;
constexpr int ContentRegion = 1;

int rnd(double v) { return (int)std::lround(v); }
// Centres snap to a tenth of a pixel.
double tenth(double v) { return std::round(v * 10.0) * 0.1; }

// prepareDraw cannot fail: what its steps report goes to the log.
void logError(long err) {
    // Zero means success. A nonzero code is freed here after it is logged, so the caller must not
    // use it again.
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

} // namespace

CControlSurfaceVisual::~CControlSurfaceVisual() = default;

// --- Layout ---

long CControlSurfaceVisual::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    if (long err = CControlSurfaceEvents::handleViewAreaUpdate(totalArea, clipArea))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The area has to be settled before the draw list is built, because every position below is
    // scaled to it. The hairlines come last since they read the new slider table.
    updateActualArea();
    if (long err = updateControlSurface()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateHairlines()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Insets the area in slider mode so that knobs at the ends of their travel stay within the view.
// Half a knob is kept free along the axis it moves on, and also across it when a layer holds
// several points. One vertical slider with a 20 by 30 knob in a 100 by 200 view gives margins 0
// and 15, so the area is 100 by 170 starting at y 15. Outside slider mode both margins are 0.
long CControlSurfaceVisual::updateActualArea() {
    double mx = 0.0, my = 0.0;
    bool fx = false, fy = false;
    if (isSliderMode)
        for (CCSLayerStruct const& l : layers) {
            // Several vertical sliders stand side by side and need room at the left and right;
            // several horizontal ones need it at the top and bottom.
            if (l.pointCount > 1) (l.isVertical ? fx : fy) = true;
            double w = 0.0, h = 0.0;
            if (l.pointCount > 0) getFirstLayerSize(knobImage(l.isVertical), true, w, h);
            for (int i = 0; i < l.pointCount; ++i) {
                if (w / 2 > mx) {
                    mx = w / 2;
                    if (!l.isVertical) fx = true;
                }
                if (h / 2 > my) {
                    my = h / 2;
                    if (l.isVertical) fy = true;
                }
            }
        }
    const double marginX = fx ? mx : 0.0, marginY = fy ? my : 0.0;
    const CRectangle next(marginX, marginY, std::max(MinAreaSide, getDrawSizeX() - 2 * marginX),
                          std::max(MinAreaSide, getDrawSizeY() - 2 * marginY));
    // Rulers are touched only when the area really moved or changed size, so a repeated layout
    // pass with the same size costs them nothing.
    const bool changed = std::fabs(next.x - actualArea.x) > DBL_EPSILON ||
                         std::fabs(next.y - actualArea.y) > DBL_EPSILON ||
                         std::fabs(next.width - actualArea.width) > DBL_EPSILON ||
                         std::fabs(next.height - actualArea.height) > DBL_EPSILON;
    actualArea = next;
    if (changed) updateRulers();
    return 0;
}

void CControlSurfaceVisual::updateRulers() {
    // Each resolving ruler describes the actual area along its axis.
    const double x0 = actualArea.x, y0 = actualArea.y;
    // The range end is inclusive: an area starting at 15 with height 170 gives a left or right
    // ruler the range 15 to 184.
    for (CTarget<CView*>& target : rulers) {
        CView* view = target.get();
        // The cast of a null view gives null, so a target that does not resolve falls through both
        // branches. A view that is not a ruler has its view area passed to the expression system
        // instead.
        if (auto* ruler = dynamic_cast<CRuler*>(view)) {
            const CViewArea::EPlacement placement = ruler->getPlacement();
            if (placement == CViewArea::Left || placement == CViewArea::Right)
                ruler->fixRange(y0, y0 + actualArea.height - 1.0);
            else
                ruler->fixRange(x0, x0 + actualArea.width - 1.0);
        } else if (CViewArea* area = view ? view->getViewArea() : nullptr) {
            area->getExpressionSystem()->updateObject(area);
        }
    }
}

long CControlSurfaceVisual::updateControlSurface() {
    const double ox = getDrawOriginX(), oy = getDrawOriginY();
    const double x0 = actualArea.x, y0 = actualArea.y, w = actualArea.width, h = actualArea.height;
    // The old count is kept to tell at the end whether the slider count event is due. The slider
    // array itself is not cleared, so its entries and their clip regions are used again.
    const int slidersBefore = sliderCount;
    sliderCount = 0;
    drawPoints.clear();
    segments.clear();

    // Layers run from last to first, so points of layer 0 end up last in the draw list and are
    // painted over those of the other layers.
    for (int li = layers.getCount() - 1; li >= 0; --li) {
        CCSLayerStruct& l = layers[li];
        CColorSwatch* swatch = l.colorSwatch.get();
        // A layer's own swatch wins over the surface's. This is checked before visibility, so a
        // hidden layer without any swatch also stops the update.
        if (!swatch) swatch = colorSwatch.get();
        if (!swatch)
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CControlSurfaceVisual_updateControlSurface_NoSwatch Unable to locate color "
                             "swatch");
        if (!l.isVisible) continue;
        for (int k = 0; k < l.order.getCount(); ++k) {
            const int pi = l.order[k];
            CCSPointStruct const& p = l.getPoint(pi);
            // Neighbours follow l.order, not the point index, so the segment below joins points
            // that are next to each other in that order.
            const CCSPointIndex next = k + 1 < l.order.getCount() ? CCSPointIndex(li, l.order[k + 1]) : noPoint;
            const int image = isSliderMode ? knobImage(l.isVertical) : p.imageKind * 10;
            lastLayerVertical = l.isVertical;
            double iw = 0.0, ih = 0.0;
            // The size is used for the pick rectangle; scaling it down does not change the size of
            // the painted image.
            getFirstLayerSize(image, true, iw, ih);
            if (!isSliderMode) {
                iw *= PointImageScale;
                ih *= PointImageScale;
            } else {
                (l.isVertical ? iw : ih) *= SliderImageScale;
            }

            CCSDrawPoint& e = drawPoints.add();
            e.index = CCSPointIndex(li, pi);
            const double xr = p.normX, yr = isGluedValid ? p.gluedY : p.normY;
            // Tested on the unclamped values, since the position below is clamped and would hide
            // that a point lies outside. queuePoints paints such points at half opacity.
            e.isInside = xr > InsideLow && yr > InsideLow && xr < InsideHigh && yr < InsideHigh;
            const double xv = std::clamp(p.posX, 0.0, 1.0);
            const double yv = std::clamp(isGluedValid ? p.gluedY : p.posY, 0.0, 1.0);
            // The x span is one less than the width, so 1 lands on the last pixel column: width
            // 200 from x 10 gives 209. The y axis is flipped, with 1 at the top: 0.25 in a height
            // of 100 from y 5 gives 80.
            e.x = (w - 1) * xv + x0;
            e.y = (1 - yv) * h + y0;
            e.isAnchor = p.imageKind == 3;
            // An anchor with a fixed y ignores its value and stands at a scaled distance above the
            // lower edge of the area.
            if (e.isAnchor && p.isFixedY) e.y = y0 + h - applyScale(AnchorHeight);
            e.colorName = swatch->getColor(p.colorIndex);
            e.isNeutral = false;
            // A filter mode of zero gives the point swatch colour 0. The neutral flag also keeps
            // queuePoints from replacing that colour with a spectrum colour.
            if (l.paramFilterMode &&
                std::fabs(double(l.paramFilterMode->getRealValue(pi, -1))) <= DBL_EPSILON) {
                e.colorName = swatch->getColor(0);
                e.isNeutral = true;
            }
            const double xd = tenth(e.x), yd = tenth(e.y);
            // The tenth is taken before the origin is added, and the sum is then rounded to a
            // whole pixel: origin 20 and x 12.34 give 12.3 and then pixel 32.
            e.pixelX = rnd(ox + xd);
            e.pixelY = rnd(oy + yd);

            if (isSliderMode && l.isEditable) {
                // The table grows one entry at a time when it is too short. sliderCount says how
                // many entries are valid; those past it are left from an earlier pass.
                if (sliders.getCount() <= sliderCount) sliders.setItemCount(sliderCount + 1);
                CSliderEntry& s = sliders[sliderCount++];
                s.index = e.index;
                s.pointPixel = CPointInt(e.pixelX, e.pixelY);
                double w4 = 0.0, h4 = 0.0, w2 = 0.0, h2 = 0.0;
                getFirstLayerSize(image + BarEnd, true, w4, h4);
                getFirstLayerSize(image + BarStart, true, w2, h2);
                s.image = image;
                s.barEnd = s.barStart = s.pointPixel;
                CRectangle clip(0.0, 0.0, getDrawSizeX(), getDrawSizeY());
                if (l.isVertical) {
                    s.rect = CRectangle(xd - 0.5 * w2, y0, w2, h);
                    s.barEnd.y = rnd(oy + y0 + h);
                    s.barStart.y = rnd(oy + y0);
                    // The bar body may show only between the middles of the two end pieces. With
                    // ends 10 high and an area 200 high from y 0, the clip starts at 5 and is 190
                    // high.
                    clip.y = y0 + 0.5 * h2;
                    clip.height = h - (h2 + h4) * 0.5;
                } else {
                    s.rect = CRectangle(x0, yd - 0.5 * h2, w, h2);
                    s.barEnd.x = rnd(ox + x0 + w);
                    s.barStart.x = rnd(ox + x0);
                    clip.x = x0 + 0.5 * w2;
                    clip.width = w - (w2 + w4) * 0.5;
                }
                // Region 0 marks an entry that has none yet. Later passes only move the existing
                // region, so regions do not pile up with each layout.
                if (s.clipRegion == 0) s.clipRegion = addClipRegion();
                changeClipRegion(s.clipRegion, clip);
            }
            e.image = image;
            e.rect = CRectangle(xd - 0.5 * iw, yd - 0.5 * ih, iw, ih);

            if (l.isDragSegments && next.layer == li && next.layer < layers.getCount() &&
                next.point < l.pointCount) {
                CCSSegmentStruct& s = segments.add();
                // Colour slot 2 is used for editable layers and slot 3 for the rest.
                if (CViewColors* colors = getViewColors()) s.color = colors->getColor(l.isEditable ? 2 : 3);
                s.from = e.index;
                s.to = next;
                CCSPointStruct const& q = l.getPoint(next.point);
                // Segment ends already include the draw origin, so prepareDraw can queue them
                // unchanged.
                s.points.allocinit(2);
                s.points.data[0] = CPoint((w - 1) * p.posX + x0 + ox, (1 - p.posY) * h + y0 + oy);
                s.points.data[1] = CPoint((w - 1) * q.posX + x0 + ox, (1 - q.posY) * h + y0 + oy);
            }
        }
    }
    // Runs after the loop because labels are matched to draw points by index and need the finished
    // list.
    if (long err = updatePointNumbers()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Sent only when the count differs, so moving a slider does not raise the event.
    if (sliderCount != slidersBefore)
        if (long err = sendEvent(CString(names::EventSliderCountChanged), false))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateExportedReadouts()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Labels only grow in number; those without a number, or beyond the draw list,
// are hidden.
long CControlSurfaceVisual::updatePointNumbers() {
    if (maxPointNumberShown <= 0) return 0;
    // Label i belongs to draw point i, so one is created for each entry that has none yet.
    while (pointNumberViews.getCount() < drawPoints.getCount()) {
        CView* label = nullptr;
        if (long err = createChild(label, getStringAttribute(CString(names::AttrPointNumTag)),
                                   CString(names::NamePointNum), true, nullptr, nullptr))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        const CString none;
        pointNumberViews.add().bindRequired(this, label->getFullName(), none, nullptr, none);
    }
    const CString hidden(names::AttrIsHidden), title(names::AttrTitle);
    const double s = applyScale(PointNumberSize);
    for (int i = 0; i < pointNumberViews.getCount(); ++i) {
        CView* label = pointNumberViews[i].get();
        if (!label) continue;
        const CString number = i < drawPoints.getCount() ? getPointNumber(drawPoints[i].index) : CString();
        // Empty covers both a point without a number and a label beyond the end of the draw list,
        // so drawPoints[i] is not read for either.
        if (number.isEmpty()) {
            if (long err = label->setAttribute(hidden, 1, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            continue;
        }
        if (long err = label->setAttributeLiteral(title, number, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = label->setAttribute(hidden, 0, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        CViewArea* area = label->getViewArea();
        // Moves the label back by half its side to centre it: x 50 with a scaled side of 20 gives
        // a left border of 40.
        area->setOuterBorderLeft(rnd(tenth(drawPoints[i].x - 0.5 * s)));
        area->setOuterBorderTop(rnd(tenth(drawPoints[i].y - 0.5 * s)));
    }
    return 0;
}

// Keeps one child view per slider, adding or removing at the end of the list, then places them
// all. It depends on updateControlSurface having filled the slider table.
long CControlSurfaceVisual::updateHairlines() {
    if (!isSliderMode) return 0;
    bool changed = false;
    while (hairlines.getCount() < sliderCount) {
        const int k = hairlines.getCount();
        CAttributeMap attrs;
        attrs[CString(names::AttrMinMax)].assignOptimal(getStringAttribute(CString(names::AttrMinMax)));
        attrs[CString(names::AttrRulerStepping)].assignOptimal(getStringAttribute(CString(names::AttrRulerStepping)));
        // The attribute takes the width without the visual scale: a slider 30 wide at scale 1.5 is
        // passed as 20.
        attrs[CString(names::AttrWidth)] = sliders[k].rect.width / getVisualScale();
        CView* child = nullptr;
        if (long err = createChild(child, getStringAttribute(CString(names::AttrHairlinesTag)),
                                   CString(names::NameHairlines), true, &attrs, nullptr))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        const CString none, path = child->getFullName();
        hairlines.add().bindRequired(this, path, none, nullptr, none);
        for (char const* ruler : {names::PathHairlineRuler1, names::PathHairlineRuler2})
            rulers.add().bind(this, path + ruler, none, nullptr, none);
        changed = true;
    }
    while (hairlines.getCount() > sliderCount) {
        const CString path = hairlines[hairlines.getCount() - 1].getObjectName();
        // The two rulers of the removed hairline are found by path and dropped from the list
        // first. Going backwards keeps the remaining indexes right while entries are erased.
        for (int i = rulers.getCount() - 1; i >= 0; --i) {
            const CString name = rulers[i].getObjectName();
            if (name == path + names::PathHairlineRuler1 || name == path + names::PathHairlineRuler2) rulers.erase(i);
        }
        // The view is released before its target is erased, because the target is what leads to
        // the view here.
        if (CView* view = hairlines[hairlines.getCount() - 1].get()) view->releaseBridged();
        hairlines.erase(hairlines.getCount() - 1);
        changed = true;
    }
    // New hairline rulers have no range yet, and updateActualArea may have run before they
    // existed, so the ranges are set again.
    if (changed) updateRulers();
    const double ox = getDrawOriginX();
    // The slider pixel includes the draw origin but the border does not, so it is subtracted:
    // pixel 120, origin 20 and width 10 give a left border of 94.5.
    for (int k = 0; k < sliderCount; ++k)
        if (CView* view = hairlines[k].get())
            view->getViewArea()->setOuterBorderLeft(sliders[k].pointPixel.x - 0.5 - ox - 0.5 * sliders[k].rect.width);
    return 0;
}

// --- Draw queue ---

CControlSurfaceVisual::CDrawQueueItem& CControlSurfaceVisual::queueDrawFilledRect(int clipRegion, CColor const* color,
                                                                                  int colorPosition) {
    CDrawQueueItem& item = drawQueue.add();
    item.kind = CDrawQueueItem::FilledRect;
    item.clipRegion = clipRegion;
    // Only the pointer is kept, so the colour must stay alive and in place until the queue has
    // been replayed.
    item.color = color;
    item.colorPosition = colorPosition;
    return item;
}

void CControlSurfaceVisual::queueDrawImage(int image, bool useImageSetRange, CPointInt const& position, int clipRegion,
                                           double opacity, bool tileX, bool tileY, bool layerFlag,
                                           CColor const* color) {
    CDrawQueueItem& item = drawQueue.add();
    item.kind = CDrawQueueItem::Image;
    item.image = image;
    item.useImageSetRange = useImageSetRange;
    item.position = position;
    item.clipRegion = clipRegion;
    item.opacity = opacity;
    item.tileX = tileX;
    item.tileY = tileY;
    item.layerFlag = layerFlag;
    // Colours are resolved at this moment, so the base colour name must be set before the call;
    // changing it later does not affect this item. An image without layer colours ignores the
    // given colour.
    prepareDrawImage(image, useImageSetRange, item.layerColors);
    if (color && !item.layerColors.isEmpty()) item.layerColors[0] = color;
}

void CControlSurfaceVisual::queueDrawPolyLine(PointBuffer const& points, CBrush const* brush, double opacity,
                                              CColor const* color, int colorPosition, bool lineFlag) {
    CDrawQueueItem& item = drawQueue.add();
    item.kind = CDrawQueueItem::PolyLine;
    // The points are copied, which lets prepareDraw refill one buffer for each segment.
    if (points.capacity > 0) {
        item.points.allocinit(points.capacity);
        std::copy(points.data, points.data + points.capacity, item.points.data);
    }
    item.brush = brush;
    item.opacity = opacity;
    item.color = color;
    item.colorPosition = colorPosition;
    item.lineFlag = lineFlag;
}

void CControlSurfaceVisual::draw(CSector const& sector) const {
    // Items are painted in the order they were queued, so later ones cover earlier ones.
    for (CDrawQueueItem const& item : drawQueue) switch (item.kind) {
        case CDrawQueueItem::FilledRect:
            drawFilledRect(sector, item.clipRegion, item.color, item.colorPosition);
            break;
        case CDrawQueueItem::Image:
            drawImage(sector, item.image, item.useImageSetRange, item.layerColors, item.position, item.clipRegion,
                      item.opacity, item.tileX, item.tileY, item.layerFlag);
            break;
        case CDrawQueueItem::PolyLine:
            drawPolyLine(sector, item.points, item.brush, item.opacity, item.color, item.colorPosition,
                         item.lineFlag);
            break;
        default:
            break;
        }
}

bool CControlSurfaceVisual::prepareDraw() {
    // The flag is cleared before the update runs, so a request made during the update is kept for
    // the next frame.
    if (weakUpdatePending) {
        weakUpdatePending = false;
        logError(updateControlSurface());
    }
    // An opening popup drops the pending redraw, so the current graph point attributes are not
    // updated for it.
    if (isPopupOpening) {
        isPopupOpening = false;
        redrawPending = false;
    } else if (redrawPending) {
        redrawPending = false;
        logError(updateCurrentGraphPointAttr(false));
    }
    logError(updateSelectionContext());
    if (selection) selection->actualizeNextActivePoint();
    logError(updateExportedDBDelta());

    // Slider mode, area selection and simple-xy mode pass even without points, since they have
    // bars, a selection frame or a horizon line to paint.
    if (!isSliderMode && !isSelectingArea && segments.isEmpty() && !isSimpleXYParamMode && drawPoints.isEmpty() &&
        !isCrosshairShown)
        return false;
    if (isSimpleXYParamMode && sweep.hasTempPoint()) return false;

    CViewColors* colors = getViewColors();
    if (!colors) return false;
    // The base colour name is shared view state that changes many times below, so it is put back
    // before returning.
    const CString savedBase = colors->getBaseColorName();
    // While a drag is active with band hiding on, only selected or active points are painted, and
    // the selection overlays are left out.
    const bool bandFilter = isBandHidingEnabled && dragInfo.isActive && !isSelectingArea;
    drawQueue.clear();

    if (isSliderMode) {
        colors->setBaseColorName(CString(names::ColorSliderBarPit));
        for (int k = 0; k < sliderCount; ++k) {
            CSliderEntry const& s = sliders[k];
            // Both end pieces go through the general content region and the body through the
            // slider's own clip region. The knobs are queued later and so lie on top.
            queueDrawImage(s.image + BarStart, true, s.barStart, ContentRegion, 1.0, false, false, false, nullptr);
            queueDrawImage(s.image + BarBody, true, s.barStart, s.clipRegion, 1.0, false, false, false, nullptr);
            queueDrawImage(s.image + BarEnd, true, s.barEnd, ContentRegion, 1.0, false, false, false, nullptr);
        }
    } else {
        if (isCrosshairShown && !isZoomAreaDrag) {
            // A filled rectangle has no position of its own: it fills its clip region, so the
            // crosshair is placed by moving the two regions.
            queueDrawFilledRect(crosshairRegionX, colors->getColor(4), FullColor);
            queueDrawFilledRect(crosshairRegionY, colors->getColor(4), FullColor);
        }
        if (isDrawSegments) {
            CBrushSet const* brushes = getBrushSet();
            auto brushOf = [&](double size) { return brushes ? brushes->findBrush(size) : nullptr; };
            PointBuffer points;
            for (int i = 0; i < segments.getCount(); ++i) {
                CCSSegmentStruct const& s = segments[i];
                const bool hovered = i == hoveredSegment && !isSegmentReversed;
                points.allocinit(s.points.capacity);
                std::copy(s.points.data, s.points.data + s.points.capacity, points.data);
                queueDrawPolyLine(points, brushOf(hovered ? brushSizeHoveredSegment : brushSizeSegment), 1.0, s.color,
                                  FullColor, false);
            }
            // With no segments to show, a bridged xy parameter gets a level line through the
            // middle of the area: y 10 and height 100 put it at 60 plus the origin.
            if (isSimpleXYParamMode && segments.isEmpty() && !layers.isEmpty() &&
                layers[currentLayer].paramXY && layers[currentLayer].paramXY->getBridge()) {
                const double ox = getDrawOriginX(), oy = getDrawOriginY();
                const double y = oy + actualArea.y + 0.5 * actualArea.height;
                points.allocinit(2);
                points.data[0] = CPoint(ox + actualArea.x, y);
                points.data[1] = CPoint(ox + actualArea.x + actualArea.width, y);
                queueDrawPolyLine(points, brushOf(brushSizeHorizonSegment), 1.0, colors->getColor(2), FullColor,
                                  false);
            }
        }
    }
    queuePoints(bandFilter);
    if (!isSliderMode) {
        colors->setBaseColorName(CString(names::ColorSelectLine));
        if (!bandFilter) queueSelectionOverlays();
        if (isSelectingArea) {
            queueDrawFilledRect(selectionAreaRegion, colors->getColor(0), FullColor);
            // Corners 0 and 1 use the horizontal image tiled along x, corners 2 and 3 the vertical
            // one tiled along y. The selection region cuts the tiles off.
            for (int corner = 0; corner < 4; ++corner) {
                const bool across = corner < 2;
                queueDrawImage(across ? SelectionAreaImageH : SelectionAreaImageV, true,
                               selectionAreaAnchors[corner], selectionAreaRegion, 1.0, across, !across, false,
                               nullptr);
            }
        }
    }
    colors->setBaseColorName(savedBase);
    return true;
}

void CControlSurfaceVisual::queuePoints(bool bandFilter) {
    CViewColors* colors = getViewColors();
    const double ox = getDrawOriginX(), oy = getDrawOriginY(), W = getDrawSizeX();
    const double H = getDrawSizeY();
    for (int i = 0; i < drawPoints.getCount(); ++i) {
        CCSDrawPoint const& e = drawPoints[i];
        CCSLayerStruct const& l = layers[e.index.layer];
        const bool sel = getIsDrawPointSelectedOrActive(e);
        if (sweep.isTempPoint(e.index) || l.isFreeformDrawing || l.isPointsHidden || (bandFilter && !sel)) continue;
        if (e.isAnchor) {
            // Regions are indexed by draw point, so the list is filled up to i even when earlier
            // points are no anchors.
            while (anchorLineRegions.getCount() <= i)
                anchorLineRegions.add(addClipRegion());
            // The anchor line is a region one pixel wide over the full view height, queued before
            // the point so that the point covers it.
            changeClipRegion(anchorLineRegions[i], CRectangle(e.x, 0.0, 1.0, H));
            queueDrawFilledRect(anchorLineRegions[i], colors->getColor(5), FullColor);
        }
        CString base = e.colorName;
        if (hoveredPoints.find(e.index) >= 0 ||
            (isFreehandRunning && l.isEditable && !l.isInactive && !l.isPointsHidden))
            base += names::ColorHoverSuffix;
        colors->setBaseColorName(base);
        int n = e.image;
        const CPointInt at(e.pixelX, e.pixelY);
        if (isSliderMode) {
            if (selection && selection->isSelected(e.index)) {
                n += SelectedKnob;
            } else if (!isShadowHidden) {
                // The shadow goes under the knob, so it is queued first in its own colour; the
                // point's colour is then set again for the knob.
                colors->setBaseColorName(CString(names::ColorShadow));
                queueDrawImage(n + KnobShadow, true, at, ContentRegion, 1.0, false, false, false, nullptr);
                colors->setBaseColorName(base);
            }
        } else if (isBandHidingEnabled && sel && n <= 9) {
            // Image numbers here are multiples of ten, so this moves image 0 to 300 and leaves the
            // other kinds alone.
            n += HiddenBandImages;
        }
        // The two factors multiply: a point on an inactive layer that also lies outside is painted
        // at 0.125.
        double opacity = l.isInactive ? 0.25 : 1.0;
        if (!e.isInside) opacity *= 0.5;
        CColor const* color = nullptr;
        if (isColorizedBandsEnable && W > 0 && !e.isNeutral) {
            // Resizing can happen only at the first coloured point of a pass, before any address
            // is taken, so the pointers queued below stay valid.
            if (bandColors.getCount() != drawPoints.getCount()) bandColors.setItemCount(drawPoints.getCount());
            CColor::CColorRGB rgb;
            // The colour follows the point's share of the view width: pixel 70 with origin 20 and
            // width 200 gives 0.25.
            CColor::getSpectrumColor((e.pixelX - ox) / W, rgb);
            bandColors[i].assign(rgb, getColorModifier(), true);
            color = &bandColors[i].getColor();
        }
        queueDrawImage(n, true, at, ContentRegion, opacity, false, false, false, color);
    }
    // A snap point at exactly 0, 0 counts as none. While the button is down it shows only if a
    // snap add is pending.
    if (isSnapAddBand && (std::fabs(snapPoint.x) > DBL_EPSILON || std::fabs(snapPoint.y) > DBL_EPSILON) &&
        (!isPressed || isSnapAddPending)) {
        const CRectangle& a = actualArea;
        const CPointInt at(rnd((a.width - 1) * snapPoint.x + a.x + ox), rnd((1 - snapPoint.y) * a.height + a.y + oy));
        colors->setBaseColorName(CString(names::ColorPoint));
        CColor const* color = nullptr;
        if (isColorizedBandsEnable && W > 0) {
            CColor::CColorRGB rgb;
            CColor::getSpectrumColor(snapPoint.x, rgb);
            // Stored in a member because the queue keeps the pointer after this method returns.
            snapColor.assign(rgb, getColorModifier(), true);
            color = &snapColor.getColor();
        }
        queueDrawImage(SnapPointImage, true, at, ContentRegion, 0.5, false, false, false, color);
    }
}

CColor const* CControlSurfaceVisual::getColorModifier() {
    CViewColors* colors = getViewColors();
    return colors ? colors->getColor(6) : nullptr;
}

void CControlSurfaceVisual::queueSelectionOverlays() {
    for (CCSDrawPoint const& e : drawPoints) {
        CCSLayerStruct const& l = layers[e.index.layer];
        if (sweep.isTempPoint(e.index) || l.isFreeformDrawing || !getIsDrawPointSelectedOrActive(e)) continue;
        int n;
        double opacity;
        if (e.index == activePoint) {
            // The active point's mark is 20 for images 0 and 10, and 30 for image 20.
            n = e.image <= 9 ? e.image + 20 : e.image + 10;
            // Only an anchor, image 30, reaches this range, and its mark becomes 70.
            if (n >= 40 && n <= 49) n += 30;
            opacity = 1.0;
        } else {
            n = e.image + 10;
            opacity = 0.5;
        }
        // Marks 10 to 29 move to 310 to 329. The first shift leaves the second range, so no mark
        // is shifted twice.
        if (isBandHidingEnabled) {
            if (n >= 10 && n <= 19) n += HiddenBandImages;
            if (n >= 20 && n <= 29) n += HiddenBandImages;
        }
        queueDrawImage(n, true, CPointInt(e.pixelX, e.pixelY), ContentRegion, opacity, false, false, false, nullptr);
    }
}

} // namespace zek

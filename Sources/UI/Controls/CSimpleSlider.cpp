/*
 * Draws a thumb on a three-part track, horizontal or vertical, and turns mouse input into calls on
 * a parameter controller. The mouse handlers never set value_ themselves: they drive controller_,
 * and value_ follows when updateParamState reports the parameter's value. prepareDraw then turns
 * value_ into a thumb position, which draw and the hit test use. Those positions rest on the thumb
 * size and travel measured by handleViewAreaUpdate, so a new area has to pass through it first.
 */
#include "CSimpleSlider.h"

#include <cfloat>
#include <cmath>

#include "CHandlerForward.h"
#include "CSystem.h"
#include "CUIParam.h"
#include "CUIParamController.h"
#include "ControlNames.h"

#define SourcePath "UI/Controls/CSimpleSlider"

namespace zek {

CObject* CSimpleSlider::create() {
    return new CSimpleSlider;
}

long CSimpleSlider::_attrUIStyleShadowHidden(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CSimpleSlider*>(object)->attrUIStyleShadowHidden(value), SourcePath);
}

void CSimpleSlider::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(CString(names::AttrUIStyleShadowHidden), &_attrUIStyleShadowHidden);
}

long CSimpleSlider::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    dragPrecision_ = 0.0;
    isHover_ = false;
    // The style may have set it before; init must not forget it.
    isShadowHidden_ = getBoolAttribute(CString(names::AttrUIStyleShadowHidden));
    isVertical_ = getBoolAttribute(CString(names::AttrIsVertical));
    value_ = 0.0;
    // The regions are created once here; handleViewAreaUpdate only changes their rectangles on
    // each layout.
    for (int& region : trackRegions_)
        region = addClipRegion();
    return 0;
}

long CSimpleSlider::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    cptr<CUIParamController*> found;
    if (long err = findObjectChecked(found, CString(".") + names::NameUIParamController))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    controller_ = found.get();
    return 0;
}

bool CSimpleSlider::isDragging() const {
    return controller_ && controller_->getDragInfo().isActive;
}

// --- Geometry ---

long CSimpleSlider::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    if (long err = CView::handleViewAreaUpdate(totalArea, clipArea))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const double W = totalArea.width, H = totalArea.height;
    getFirstLayerSize(ImageThumb, true, thumbWidth_, thumbHeight_);
    // The distance the thumb's centre can cover: a view 200 wide with a thumb 20 wide leaves 180.
    travel_ = isVertical_ ? H - thumbHeight_ : W - thumbWidth_;
    // Value change per pixel: with a travel of 180, dragging 18 pixels changes the value by 0.1. A
    // thumb as long as the view has no travel, and 0 avoids the division by zero.
    dragPrecision_ = std::fabs(travel_) <= DBL_EPSILON ? 0.0 : 1.0 / travel_;
    getAlignedImageCoords(ImageThumb, true, -1, -1, getViewClipRegion(), trackOrigin_);
    thumbPosition_ = trackOrigin_;
    // Across the sliding direction the thumb stays centred, so that coordinate is settled here;
    // placeThumb later sets only the other one.
    if (isVertical_)
        thumbPosition_.x += (int)std::lround(W * 0.5);
    else
        thumbPosition_.y += (int)std::lround(H * 0.5);
    double startW = 0.0, startH = 0.0, endW = 0.0, endH = 0.0;
    getFirstLayerSize(ImageTrackStart, true, startW, startH);
    getFirstLayerSize(ImageTrackEnd, true, endW, endH);
    // All three track pieces share the thumb's centre line. Only the two end pieces are then moved
    // along the track; the middle one stays at the origin and is confined by its clip region.
    for (CPointInt& p : trackPositions_)
        p = thumbPosition_;
    if (isVertical_) {
        changeClipRegion(trackRegions_[0], CRectangle(0, 0, W, startH));
        changeClipRegion(trackRegions_[1], CRectangle(0, startH, W, H - startH - endH));
        changeClipRegion(trackRegions_[2], CRectangle(0, H - endH, W, endH));
        trackPositions_[0].y += (int)std::lround(0.5 * startH);
        trackPositions_[2].y += (int)std::lround(H - 0.5 * endH);
    } else {
        // With W = 200 and end pieces 10 wide, the regions cover 0 to 10, 10 to 190 and 190 to
        // 200, so the pieces never overlap; the end images are centred at 5 and 195 from the
        // origin.
        changeClipRegion(trackRegions_[0], CRectangle(0, 0, startW, H));
        changeClipRegion(trackRegions_[1], CRectangle(startW, 0, W - startW - endW, H));
        changeClipRegion(trackRegions_[2], CRectangle(W - endW, 0, endW, H));
        trackPositions_[0].x += (int)std::lround(0.5 * startW);
        trackPositions_[2].x += (int)std::lround(W - 0.5 * endW);
    }
    return 0;
}

long CSimpleSlider::updateCompactSize() {
    if (long err = setCompactSizeFromImage(ImageThumb)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

bool CSimpleSlider::getIsInsideBar(double x, double y) const {
    // The sensitive area is the middle 80 % of the thumb in each direction, edges included: a
    // thumb 20 wide centred at 100 reacts from 92 to 108.
    const double cx = thumbInViewX(), cy = thumbInViewY();
    return cx - 0.4 * thumbWidth_ <= x && x <= cx + 0.4 * thumbWidth_ && cy - 0.4 * thumbHeight_ <= y &&
           y <= cy + 0.4 * thumbHeight_;
}

// --- Drawing ---

void CSimpleSlider::placeThumb() {
    // The position is the thumb's centre, hence the half size. With a travel of 180 and a thumb of
    // 20, value 0 lies 10 from the origin, 0.5 at 100 and 1 at 190.
    if (isVertical_)
        thumbPosition_.y = trackOrigin_.y + (int)std::lround(0.5 * thumbHeight_ + value_ * travel_);
    else
        thumbPosition_.x = trackOrigin_.x + (int)std::lround(0.5 * thumbWidth_ + value_ * travel_);
}

bool CSimpleSlider::prepareDraw() {
    // Done here because draw is const and can only read the position.
    placeThumb();
    CViewColors* colors = getViewColors();
    if (!colors) return true;
    // The colour object is borrowed: its base colour name is put back at the end, while its state
    // is not saved but reset to the empty one.
    const CString savedBase = colors->getBaseColorName();
    colors->setBaseColorName(CString(names::ColorSliderBarPit));
    colors->setColorState(CString());
    // Prepared from the middle piece only; draw uses these colours for all three pieces.
    prepareDrawImage(ImageTrackMiddle, true, trackColors_);
    if (!isShadowHidden_) {
        colors->setBaseColorName(CString(names::ColorShadow));
        prepareDrawImage(ImageShadow, true, shadowColors_);
    }
    colors->setBaseColorName(CString(names::ColorSliderBar));
    // The hover state is set only now, so it tints the thumb but neither the track nor the shadow.
    colors->setColorState(isHover_ ? CString(names::ColorStateHover) : CString());
    prepareDrawImage(ImageThumb, true, thumbColors_);
    colors->setBaseColorName(savedBase);
    colors->setColorState(CString());
    return true;
}

void CSimpleSlider::draw(CSector const& sector) const {
    const bool dragging = isDragging();
    // Relies on the start, middle and end images having consecutive numbers in the same order as
    // the positions and regions.
    for (int i = 0; i < 3; ++i)
        drawImage(sector, ImageTrackStart + i, true, trackColors_, trackPositions_[i], trackRegions_[i], 1.0, false,
                  false, false);
    const int region = getViewClipRegion();
    if (!isShadowHidden_ && !dragging)
        drawImage(sector, ImageShadow, true, shadowColors_, thumbPosition_, region, 1.0, false, false, false);
    // Drawn last, so that the thumb covers the track and its shadow. The dragged image reuses the
    // colours prepared for the normal one.
    drawImage(sector, dragging ? ImageThumbDragged : ImageThumb, true, thumbColors_, thumbPosition_, region, 1.0,
              false, false, false);
}

// --- Mouse ---

long CSimpleSlider::onMouseMove(CAttributeMap& params) {
    const bool hover = getIsInsideBar(doubleArg(params, names::ArgX), doubleArg(params, names::ArgY));
    // Redraws only when the pointer crosses the edge of the sensitive area, not on every move.
    if (hover != isHover_) {
        isHover_ = hover;
        redrawAll();
    }
    if (controller_) controller_->move(boolArg(params, names::ArgIsShift), false, true);
    return 0;
}

long CSimpleSlider::onMousePress(CAttributeMap& params) {
    const double x = doubleArg(params, names::ArgX), y = doubleArg(params, names::ArgY);
    // A press beside the thumb does nothing; the thumb does not jump to the pointer.
    if (!controller_ || !getIsInsideBar(x, y)) return 0;
    // A double click resets the parameter and returns before startDrag, so this press opens no
    // drag.
    if (boolArg(params, names::ArgIsDoubleClick)) {
        controller_->reset(-1, -1);
        return 0;
    }
    // Distance from the thumb's centre to the pointer, kept for the release: pressed at 104 on a
    // thumb centred at 100, it is 4, and the pointer is later put back 4 beyond the new centre.
    grabOffsetX_ = x - thumbInViewX();
    grabOffsetY_ = y - thumbInViewY();
    controller_->startDrag(CUIParamController::ModeShift, 0, 1, nullptr);
    // The thumb follows the pointer one pixel per pixel.
    controller_->setDragPrecision(dragPrecision_);
    redrawAll();
    return 0;
}

long CSimpleSlider::onMouseRelease(CAttributeMap&) {
    // isDragging is false without a controller, so the call below needs no check of its own. The
    // early return also lets onMouseCancel come here when no drag is open.
    if (!isDragging()) return 0;
    controller_->finish();
    // The thumb is where the value put it: show the pointer where it grabbed the thumb.
    placeThumb();
    const CPoint at(thumbInViewX() + grabOffsetX_, thumbInViewY() + grabOffsetY_);
    moveCursorInView(at);
    // Tested at the place the pointer was just moved to, not at the coordinates of the release
    // event.
    isHover_ = getIsInsideBar(at.x, at.y);
    redrawAll();
    return 0;
}

long CSimpleSlider::onMouseCancel() {
    // Left open, the drag would go on moving the value under a pointer without a button.
    CAttributeMap none;
    if (long err = onMouseRelease(none)) return err;
    return CView::onMouseCancel();
}

long CSimpleSlider::onMouseWheel(CAttributeMap& params) {
    // Unlike a press, the wheel works anywhere over the view, not only on the thumb.
    if (controller_)
        controller_->shift(doubleArg(params, names::ArgDelta), 0, 1, boolArg(params, names::ArgIsShift));
    return 0;
}

long CSimpleSlider::onMouseExit() {
    // The hover test runs on moves and releases, so without this the thumb would stay highlighted
    // after the pointer has left.
    if (isHover_) {
        isHover_ = false;
        redrawAll();
    }
    return 0;
}

// --- Parameter reports and attributes ---

void CSimpleSlider::activateParam(CUIParam*) {
    // These reports return nothing, so an error can only be printed, not passed on.
    if (long err = setIsDisabled(false)) CSystem::printErrorCodeInfo(err);
}

void CSimpleSlider::deactivateParam(CUIParam*) {
    if (long err = setIsDisabled(true)) CSystem::printErrorCodeInfo(err);
}

long CSimpleSlider::updateParamState(CUIParam* param, int, int) {
    const double v = param->getAutomationValue(0, -1)[0];
    // Reports that leave the value as it was cost no redraw.
    if (std::fabs(v - value_) > DBL_EPSILON) {
        value_ = v;
        redrawAll();
    }
    return 0;
}

long CSimpleSlider::attrUIStyleShadowHidden(CAttribute& value) {
    isShadowHidden_ = value.getBool();
    redrawAll();
    return 0;
}

} // namespace zek

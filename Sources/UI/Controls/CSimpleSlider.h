#pragma once
#include "CUIParamUpdateHandler.h"
#include "CView.h"

namespace zek {

class CUIParamController;

// A bar slider for one value ("ui:simple-slider"): a track of three images (start,
// middle, end) and a thumb dragged along it, with wheel steps and a double-click
// reset. It shows value 0 of element 0 of its child UI parameter and changes it
// through its child gesture controller "ui-param-controller", so that the thumb
// follows the pointer one pixel per pixel. Images of its range: 0 thumb, 1 thumb
// while dragged, 2 track start, 3 track middle, 4 track end, 5 thumb shadow.
//
// Ownership: its controller and UI parameter are children in the tree. UI thread
// only; draw reads what prepareDraw left.
class CSimpleSlider : public CView, public CUIParamUpdateHandler {
public:
    using CView::operator new;
    using CView::operator delete;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    long onMouseExit() override;
    long onMouseMove(CAttributeMap& params) override;
    long onMousePress(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;
    // Released over another view: the drag ends as at its release.
    long onMouseCancel() override;
    long onMouseWheel(CAttributeMap& params) override;
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    void draw(CSector const& sector) const override;
    bool prepareDraw() override;

    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int first, int count) override;
    virtual long attrUIStyleShadowHidden(CAttribute& value);
    long updateCompactSize() override;

    // Whether a point in view coordinates hits the middle 80 % of the thumb.
    bool getIsInsideBar(double x, double y) const;

    double getDragPrecision() const { return dragPrecision_; }
    double getTravel() const { return travel_; }
    double getValue() const { return value_; }
    bool getIsHover() const { return isHover_; }
    bool getIsShadowHidden() const { return isShadowHidden_; }
    // The thumb's centre in window pixels, as of the last prepareDraw.
    CPointInt const& getThumbPosition() const { return thumbPosition_; }

protected:
    static long _attrUIStyleShadowHidden(CObject* object, CAttribute& value);

private:
    enum { ImageThumb = 0, ImageThumbDragged, ImageTrackStart, ImageTrackMiddle, ImageTrackEnd, ImageShadow };

    bool isDragging() const;
    // The thumb's centre along the track for the shown value.
    void placeThumb();
    // The thumb's centre relative to the view's top-left.
    double thumbInViewX() const { return thumbPosition_.x - getLastTotalArea().x; }
    double thumbInViewY() const { return thumbPosition_.y - getLastTotalArea().y; }

    double dragPrecision_ = 0.0;
    double grabOffsetX_ = 0.0, grabOffsetY_ = 0.0;
    PreparedColors thumbColors_;
    CPointInt thumbPosition_;
    CPointInt trackOrigin_;
    double thumbWidth_ = 0.0, thumbHeight_ = 0.0;
    double travel_ = 0.0;
    PreparedColors trackColors_;
    CPointInt trackPositions_[3];
    int trackRegions_[3] = {0, 0, 0};
    PreparedColors shadowColors_;
    bool isHover_ = false;
    bool isShadowHidden_ = false;
    bool isVertical_ = false;
    double value_ = 0.0;
    CUIParamController* controller_ = nullptr;
};

} // namespace zek

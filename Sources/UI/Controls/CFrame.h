#pragma once
#include "CRectangle.h"
#include "CView.h"

namespace zek {

// The panel view ("ui:frame", and "ui:shadow" for drop shadows): a plain fill in
// the colour of the first layer of image 5 of its image-set range, or, with
// "has-borders", a nine-piece frame: four corners, four edges tiled along the
// sides and a centre that is that fill or, with "is-textured-background", image 8
// tiled. Its settings are read once by init.
//
// Ownership: owned by its parent; the images and colours are borrowed. Thread:
// init, layout and prepareDraw on the UI thread; draw on any render thread, only
// reading what prepareDraw left.
class CFrame : public CView {
public:
    // Image index of each cell, 3 x row + column, from the range's start.
    static int const BorderIndices[9];

    static CObject* create();

    long init() override;
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    bool prepareDraw() override;
    void draw(CSector const& sector) const override;

    // The nine cell rectangles from the corner images and the frame's size.
    virtual void updateFrameAreas();
    // Where each cell's image goes inside its cell.
    virtual void updateFrameCoords();

    bool getIsAreasValid() const { return isAreasValid_; }

private:
    static int cell(int column, int row) { return 3 * column + row; }

    CColor const* fillColor_ = nullptr;
    int fillColorPosition_ = 0;
    PreparedColors layerColors_;
    int clipRegions_[9] = {};
    CPointInt cellPositions_[9];
    bool hasBorders_ = true;
    bool isFixedFrame_ = false;
    bool isAreasValid_ = false;
    bool isIgnoreColorOpacity_ = false;
    bool isTexturedBackground_ = false;
    bool isAreasUpdateNeeded_ = true;
    int texturedBackgroundOffsetX_ = 0;
};

} // namespace zek

namespace zek {

// A frame that gets out of the pointer's way ("ui:status-line-controller"): each
// mouse entry moves it from its parent's bottom edge to the top edge, or back, by
// rewriting its "placement" ("bottom" exactly goes to "top", anything else to
// "bottom").
//
// Ownership and thread: those of CFrame; mouse events on the UI thread.
class CStatusLineController : public CFrame {
public:
    static CObject* create();

    long onMouseEnter() override;
};

} // namespace zek

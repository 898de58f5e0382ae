#pragma once
#include "CRectangle.h"
#include "CView.h"

namespace zek {

// A picture ("ui:picture"): image 0 of the view's image-set range, aligned inside
// the view ("pic-alignment-h": left, "center", "right"; "pic-alignment-v": top,
// "center", "bottom"), optionally tiled ("is-tiling-x", "is-tiling-y") and cut by
// "crop" (border text; "0" for none). Its compact size is the image's size, so
// "width" and "height" "compact" fit the image. Settings are read once by init.
//
// Ownership: owned by its parent; the image and colours are borrowed. Thread:
// init, layout and prepareDraw on the UI thread; draw on any render thread.
class CPicture : public CView {
public:
    static CObject* create();
    // -1 start, 0 centre, 1 end: "center" and end (compared exactly) are the keywords,
    // anything else is the start.
    static int alignmentOf(CString const& text, char const* end);

    long init() override;
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    long updateCompactSize() override;
    bool prepareDraw() override;
    void draw(CSector const& sector) const override;

    CPointInt const& getImagePosition() const { return imagePosition_; }
    int getPictureClipRegion() const { return clipRegion_; }

private:
    CPointInt imagePosition_;
    int alignmentH_ = 0;
    int alignmentV_ = 0;
    double cropLeft_ = 0.0, cropTop_ = 0.0, cropRight_ = 0.0, cropBottom_ = 0.0;
    PreparedColors layerColors_;
    bool isCrop_ = false;
    bool isTilingX_ = false;
    bool isTilingY_ = false;
    int clipRegion_ = 0;
};

} // namespace zek

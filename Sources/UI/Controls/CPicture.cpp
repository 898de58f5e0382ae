/*
 * Draws one image, aligned and clipped inside a view. init turns the attributes into alignment
 * numbers, crop borders and a clip region; handleViewAreaUpdate derives the region's rectangle and
 * the image position for the current area. prepareDraw fills the colours that draw then only
 * reads, so a layout and a prepareDraw have to come before draw.
 */
#include "CPicture.h"

#include "ControlNames.h"

namespace zek {

int CPicture::alignmentOf(CString const& text, char const* end) {
    if (text == CString(names::AlignCenter)) return 0;
    if (text == CString(end)) return 1;
    return -1;
}

CObject* CPicture::create() {
    return new CPicture;
}

long CPicture::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, "UI/Controls/CPicture", getFullName());
    alignmentH_ = alignmentOf(getStringAttribute(names::AttrPicAlignmentH), names::PlacementRight);
    alignmentV_ = alignmentOf(getStringAttribute(names::AttrPicAlignmentV), names::PlacementBottom);
    CString const& crop = getStringAttribute(names::AttrCrop);
    // Only the exact text "0" turns cropping off; other text goes to convertStringToBorders and
    // gives the picture a clip region of its own.
    isCrop_ = crop != CString("0");
    isTilingX_ = getBoolAttribute(names::AttrIsTilingX);
    isTilingY_ = getBoolAttribute(names::AttrIsTilingY);
    clipRegion_ = getViewClipRegion();
    if (isCrop_) {
        convertStringToBorders(crop, cropLeft_, cropTop_, cropRight_, cropBottom_, false, true);
        clipRegion_ = addClipRegion();
    }
    return 0;
}

long CPicture::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    if (long err = CView::handleViewAreaUpdate(totalArea, clipArea))
        return ZEK_PASS_ERROR(err, "UI/Controls/CPicture", getFullName());
    // Example: a 200 by 100 area with borders 10, 5, 10, 5 gives a region at 10, 5 of 180 by 90.
    // Without a crop the region is the view's and is not changed here.
    if (isCrop_)
        changeClipRegion(clipRegion_, CRectangle(cropLeft_, cropTop_, totalArea.width - cropLeft_ - cropRight_,
                                                 totalArea.height - cropTop_ - cropBottom_));
    getAlignedImageCoords(0, true, alignmentH_, alignmentV_, clipRegion_, imagePosition_);
    return 0;
}

long CPicture::updateCompactSize() {
    if (long err = setCompactSizeFromImage(0)) return ZEK_PASS_ERROR(err, "UI/Controls/CPicture", getFullName());
    return 0;
}

bool CPicture::prepareDraw() {
    prepareDrawImage(0, true, layerColors_);
    return true;
}

void CPicture::draw(CSector const& sector) const {
    drawImage(sector, 0, true, layerColors_, imagePosition_, clipRegion_, 1.0, isTilingX_, isTilingY_, false);
}

} // namespace zek

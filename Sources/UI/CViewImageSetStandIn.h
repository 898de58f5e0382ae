#pragma once
// Stand-in for the image sets until they join the views: the image-set object and
// set with the names the views use, holding no images. The image-set resource
// header replaces this file; CView.h is its only includer.
#include "Resources/CResourceObject.h"

namespace zek {

class CImage;

class CImageSet : public CCheckedObject {
public:
    int getRangeStartIndex(CString const&) const { return 0; }
    CImage* getImage(int) const { return nullptr; }
    int getImageSlotCount() const { return 0; }
};

class CImageSetObject : public CResourceObject<CImageSet> {
public:
    long attrFile(CAttribute&) override { return 0; }
};

} // namespace zek

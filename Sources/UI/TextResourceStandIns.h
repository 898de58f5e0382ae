#pragma once
// Interim forms of the image and font records that text layout reads, with the
// names and fields of the graphic resource classes; they go once those classes
// exist. Only what the text wrapper and its tests touch is here.
#include <cmath>

#include "CArray.h"
#include "CObject.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

class CImageLayerData {
public:
    double scale = 1.0;
    int width = 0;
    int height = 0;
    int extraWidth = 0;
    int extraHeight = 0;
    double advance = 0.0;

    int getDrawWidth(double drawScale) const {
        return (int)std::floor((width + extraWidth) * drawScale / scale);
    }
    int getDrawHeight(double drawScale) const {
        return (int)std::floor((height + extraHeight) * drawScale / scale);
    }
};

class CImageLayer : public CCheckedObject {
public:
    CImageLayerData data;
};

class CImage : public CCheckedObject {
public:
    CImage() = default;
    CImage(CImage const&) = delete;
    CImage& operator=(CImage const&) = delete;
    ~CImage() {
        for (CImageLayer* layer : layers)
            delete layer;
    }
    CImageLayer* getFirstLayer() const { return layers.isEmpty() ? nullptr : layers[0]; }

    CArray<CImageLayer*, 32> layers;
};

class CImageSet : public CCheckedObject {
public:
    virtual ~CImageSet() = default;
    CInitArray<CPtrKeeper<CImage*>, 32> images;
};

class CFont : public CImageSet {
public:
    int ascent = 0;
    int descent = 0;
    int capInset = 0;
};

class CFontObject : public CObject {
public:
    CInitArray<CPtrKeeper<CFont*>, 32> fonts;
};

class CImageSetObject : public CObject {
public:
    CPtrKeeper<CImageSet*> imageSet;

    // The image of the set at that path of the shared tree whose index is the
    // named range's first (here: ranges are one image each, named by the image's
    // own name in rangeNames); slot 0 as a fallback when asked.
    CMap<CString, int> rangeNames;

    static CImage* findImage(CString const& setName, CString const& rangeName, bool fallBackToFirst) {
        CObject* shared = CObject::SharedObject.get();
        auto* object = shared ? dynamic_cast<CImageSetObject*>(shared->findObject(setName)) : nullptr;
        if (!object || !object->imageSet) return nullptr;
        auto const& images = object->imageSet->images;
        auto const* range = object->rangeNames.findNode(rangeName);
        const int index = range ? range->value : 0;
        if (index >= 0 && index < images.getCount() && images[index].get()) return images[index].get();
        if (fallBackToFirst && images.getCount() > 0) return images[0].get();
        return nullptr;
    }
};

} // namespace zek

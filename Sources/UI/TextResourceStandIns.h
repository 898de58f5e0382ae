/*
 * Keeps images as layers, groups images into indexed sets with named ranges, and picks fonts by
 * style. A search by name starts at the shared object, reaches a set through its holder, turns the
 * range name into a start index and ends at the image in that slot. A font is itself an image set
 * with metrics added, so slots and ranges work for it too. Set and font lookups can return null.
 */
#pragma once
// Interim forms of the image and font records that text layout reads, with the
// names and operations of the graphic resource classes; they go once those
// classes exist. Only what the text wrapper and its tests touch is here.
#include <cmath>

#include "CArray.h"
#include "CMap.h"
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

    // Rounds down after scaling: width 30 plus 2 extra, at scale 2 and drawScale 1.5, gives 32 *
    // 1.5 / 2 = 24. scale must not be zero.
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
    // The destructor deletes the layers, so a copy would delete the same pointers twice.
    CImage(CImage const&) = delete;
    CImage& operator=(CImage const&) = delete;
    ~CImage() {
        for (CImageLayer* layer : layers)
            delete layer;
    }
    CImageLayer* addLayer() { return layers.add(new CImageLayer); }
    int getLayerCount() const { return layers.getCount(); }
    CImageLayer* getLayer(int index) const { return layers[index]; }

    CArray<CImageLayer*> layers;
};

class CImageSet : public CCheckedObject {
public:
    virtual ~CImageSet() = default;
    CImage* getImage(int index) const {
        return index >= 0 && index < images_.getCount() ? images_[index].get() : nullptr;
    }
    CImage* createImage(int index) {
        if (index >= images_.getCount()) images_.setItemCount(index + 1);
        images_[index] = new CImage;
        return images_[index].get();
    }
    void setRange(CString const& name, int first) { ranges_[name] = first; }
    // An unknown name yields 0, just like a range that starts at 0.
    int getRangeStartIndex(CString const& name) const {
        auto const* range = ranges_.findNode(name);
        return range ? range->value : 0;
    }

private:
    CInitArray<CPtrKeeper<CImage*>> images_;
    CMap<CString, int> ranges_;
};

class CFont : public CImageSet {
public:
    int ascent = 0;
    int descent = 0;
    int capInset = 0;
};

class CFontObject : public CObject {
public:
    enum Style { Bold, BoldItalic, Italic, Regular, Superscript, StyleCount };
    CFont* getFont(int style) const {
        // A style out of range or without its own font falls back to Regular, which may itself be
        // null.
        if (style >= 0 && style < StyleCount && fonts[style]) return fonts[style].get();
        return fonts[Regular].get();
    }
    CPtrKeeper<CFont*> fonts[StyleCount];
};

class CImageSetObject : public CObject {
public:
    CImageSet* getResource() const { return imageSet.get(); }
    static CImage* findImage(CString const& setName, CString const& rangeName, bool fallBackToFirst) {
        CObject const* shared = CObject::SharedObject.get();
        auto const* object =
            shared ? dynamic_cast<CImageSetObject const*>(shared->findObject(setName)) : nullptr;
        CImageSet const* set = object ? object->getResource() : nullptr;
        if (!set) return nullptr;
        // An unknown rangeName already tries image 0 here; fallBackToFirst matters when a known
        // range starts at a slot without an image.
        if (CImage* image = set->getImage(set->getRangeStartIndex(rangeName))) return image;
        return fallBackToFirst ? set->getImage(0) : nullptr;
    }
    CPtrKeeper<CImageSet*> imageSet;
};

} // namespace zek

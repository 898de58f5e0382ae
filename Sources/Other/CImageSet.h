#pragma once
#include "CDataSet.h"
#include "CImage.h"
#include "CImageTexture.h"
#include "CMap.h"
#include "CPtr.h"

namespace zek {

// A named range of image indexes; views count their images from `first`.
struct CRange {
    int first = 0;
    int last = 0; // inclusive; read and written, never used in lookups
};

// An image set (".is"): images by index (sparse: slots without an image are null),
// named index ranges (the empty name is the default range) and the texture pages
// that hold the images' pixels. Data set id 'imgs'.
//
// File form, little-endian: u32 version (1; another gives an empty set), u32 range
// count, ranges in name order (string, u32 first, u32 last), u16 "has pages" and
// then the page array (CImageTextureArray), u32 image count, then per image in
// index order its u32 index and the image (CImage). Image indexes run from 0 to
// MaxImageIndex; every layer in a texture lies inside its page.
//
// Owns its images and pages. Loaded once on the tree thread, then only read (render
// threads read it while the main thread waits). Resource compilers build sets with
// createImage, setRange and CImageLayer::compile, then store them.
class CImageSet : public CDataSet, public CImageTextureProvider {
public:
    using CDataSet::operator new;
    using CDataSet::operator delete;

    static constexpr int DataSetId = 0x73676D69; // 'imgs'
    // Highest image index accepted: fonts index glyphs by Unicode code point.
    static constexpr int MaxImageIndex = 0x10FFFF;

    CImageSet() = default;
    CImageSet(CImageSet const&) = delete;
    CImageSet& operator=(CImageSet const&) = delete;
    ~CImageSet() override;

    int getDataSetId() override { return DataSetId; }
    // Replaces the set. A failing image is discarded and ends the load with its
    // error; what was read before it stays.
    long loadSetFromStream(CInputStream* stream) override;
    // Packs the records waiting for pages first, so the images carry their places.
    long storeSetToStream(COutputStream* stream) override;

    CImageTexture* getTexture(int index) const override;
    void registerLayerData(CImageLayerData* data) override;
    void unregisterLayerData(CImageLayerData* data) override;

    // The first index of the named range; 0 when there is none (logged, unless the
    // name is empty).
    int getRangeStartIndex(CString const& name) const;
    void reset();

    // The image at index; null for an empty slot or an index outside the slots.
    CImage* getImage(int index) const;
    // One more than the highest index that may hold an image.
    int getImageSlotCount() const { return images_.getCount(); }
    CMap<CString, CRange> const& getRanges() const { return ranges_; }
    // Null when the set has no pages.
    CImageTextureArray* getTextureArray() const { return textureArray_.get(); }

    // A new empty image at index (0 to MaxImageIndex), replacing the one there.
    CImage* createImage(int index);
    void setRange(CString const& name, int first, int last);

private:
    // Puts image into its slot, growing the slots, and deletes the one there.
    void putImage(int index, CImage* image);
    // Refuses an image with a layer outside its texture page.
    long checkTexturePlaces(CImage const& image, long long index) const;

    CInitArray<CPtrKeeper<CImage*>> images_;
    CMap<CString, CRange> ranges_;
    CPtrKeeper<CImageTextureArray*> textureArray_;
};

} // namespace zek

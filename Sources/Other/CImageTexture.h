#pragma once
#include <atomic>
#include <mutex>

#include "CArray.h"
#include "CImageLayerData.h"
#include "CPtr.h"

namespace zek {

// One texture page of an image set: width x height pixels of `channels` bytes in
// the raw form of CImageLayerData, rows top to bottom, holding the layers of one
// scale and channel count with padded borders. Owned by its CImageTextureArray;
// getPixels always gives exactly width * height * channels bytes. A page read from
// an embedded resource keeps its pixels packed there until getPixels first asks
// for them: the product loads every set at start-up and most are drawn only once
// an editor opens, if ever. One thread at a time, except that render threads may
// call getPixels together.
class CImageTexture : public CCheckedObject {
public:
    // Copies a layer's raw pixels so that its pixel (0, 0) lands at
    // (x + left, y + top), and fills the border around them by repeating the edge
    // pixels. A layer without raw pixels (run-length bytes are never packed), of
    // another channel count, or whose padded rectangle leaves the page is refused.
    long putImageLayer(CImageLayerData const* layer, int x, int y, int left, int right, int top, int bottom);
    // Whether the layer's logical pixels lie inside this page, at its texture
    // position and with the page's channel count.
    bool contains(CImageLayerData const& layer) const;

    // Stream form: f64 scale, i16 width, height and channels, then an LZF block
    // (id 0) of the pixels. A page whose sizes do not match its pixel bytes is
    // refused. From an embedded resource the block is checked whole (damaged data
    // fail here, as when it is unpacked) but left packed.
    long readFromStream(CInputStream* stream);
    long writeToStream(COutputStream* stream) const;

    // The pixels, unpacked on the first call when they were left packed; safe from
    // several threads at once.
    CImageLayerData::ByteBuffer const& getPixels() const;
    // Whether the pixels are in memory (false while they wait packed).
    bool isUnpacked() const { return !packed_.borrowed || unpacked_.load(std::memory_order_acquire); }

    double scale = 1.0;
    int width = 0;
    int height = 0;
    int channels = 1;
    // Owned; read through getPixels, which fills it on first use.
    mutable CImageLayerData::ByteBuffer pixels;

private:
    long checkSize() const;

    CInputStream::CBorrowedLZF packed_; // the pixels packed in the resource, else empty
    mutable std::atomic<bool> unpacked_{false};
    mutable std::mutex unpackLock_;
};

// The texture pages of an image set, and the raw layer records waiting to be packed
// into new pages when the set is stored (resource compilers only). Owns the pages;
// the records belong to their layers, which unregister them when they die. One
// thread at a time.
class CImageTextureArray : public CCheckedObject {
public:
    // Queues a record for packing (once, however often it is registered).
    void registerLayerData(CImageLayerData* data);
    void unregisterLayerData(CImageLayerData* data);
    // Packs every registered record into new pages, replacing the pages, when
    // records were registered since the last packing. Records are grouped by scale,
    // then channels (ascending), each group packed into pages of its own by
    // CAreaFitter; each record gets its page and position. A record that is not in
    // the raw form, or a group that finds no layout, fails the call with nothing
    // changed for that record and the registrations kept for another try.
    long createTextures();

    // Stream form: i16 page count (0 or less: none), then the pages. Reading drops
    // the registrations and the pages; a page that fails is dropped, the pages
    // before it stay.
    long readFromStream(CInputStream* stream);
    long writeToStream(COutputStream* stream) const;

    int getTextureCount() const { return textures.getCount(); }
    // The page of that index; null outside 0 to count - 1.
    CImageTexture* getTexture(int index) const;

    int pendingCount = 0;
    CArray<CImageLayerData*> layerData; // not owned
    CInitArray<CPtrKeeper<CImageTexture*>> textures;

private:
    // Packs the records of one scale and channel count into pages appended to
    // textures.
    long packGroup(double scale, int channels);
};

} // namespace zek

/*
 * Packs raw image layers into shared texture pages and reads, writes and unpacks those pages.
 * Layers register with the array, and createTextures later groups them by scale and channel count,
 * lays each group out and copies the pixels with padding around them. The resulting page index and
 * position are written back into each layer record. Pages read from a stream may stay compressed
 * in borrowed memory until getPixels is first called, so code that needs the bytes goes through
 * that method.
 */
#include "CImageTexture.h"

#include <cmath>
#include <cstring>

#include "CAreaFitter.h"
#include "CConsole.h"
#include "CErrorCode.h"

namespace zek {

namespace {

// The LZF block id of a page's pixels.
constexpr int PixelBlockId = 0;

// Padding of a packed layer: 2 pixels left and top, 3 right and bottom; an edge
// the pixel data already carry takes one less.
constexpr int BorderBefore = 2;
constexpr int BorderAfter = 3;

// The padding to add on one side. With both side flags set, data 10 pixels wide holds 8 logical
// pixels and gets 1 + 2 more, making 13, the same as 8 + 2 + 3 without flags.
int border(int edgeFlags, int flag, int size) {
    return edgeFlags & flag ? size - 1 : size;
}

} // namespace

// --- CImageTexture ---

long CImageTexture::checkSize() const {
    // The product is taken in 64 bits because 32767 x 32767 x 4 exceeds an int. For a borrowed
    // block the size comes from packed_, as pixels stay empty until getPixels unpacks them.
    if (width >= 0 && height >= 0 && channels >= 1 && channels <= CImageLayerData::MaxChannels &&
        (long long)width * height * channels == (packed_.borrowed ? packed_.size : pixels.capacity))
        return 0;
    return ZEK_ERROR(0, "Other/CImageTexture", CString::EmptyString,
                     "@zekstr_CImageTexture_checkSize_InvalidPage Invalid texture page (%1 x %2 pixels of %3 "
                     "channels in %4 bytes).",
                     CString::itos(width), CString::itos(height), CString::itos(channels),
                     CString::itos(pixels.capacity));
}

// Tests the logical pixels only, not the padding around them. The sums are widened to 64 bits so
// that a huge textureX cannot wrap round and pass as a small one.
bool CImageTexture::contains(CImageLayerData const& layer) const {
    return layer.channels == channels && layer.width >= 0 && layer.height >= 0 && layer.textureX >= 0 &&
           layer.textureY >= 0 && (long long)layer.textureX + layer.width <= width &&
           (long long)layer.textureY + layer.height <= height;
}

// Copies a layer to x, y of the page and repeats its edge pixels outwards into the padding, so
// that sampling just past an edge still meets the layer's own colours. The position is that of the
// padded area's corner, not of the first layer pixel.
long CImageTexture::putImageLayer(CImageLayerData const* layer, int x, int y, int left, int right, int top,
                                  int bottom) {
    const long long outerWidth = (long long)left + layer->width + right;
    const long long outerHeight = (long long)top + layer->height + bottom;
    // Empty layers are refused because the padding below repeats the last pixel of a row and the
    // last row, which must exist.
    if (!layer->hasRawPixels() || layer->channels != channels || layer->width == 0 || layer->height == 0 ||
        x < 0 || y < 0 || left < 0 || right < 0 || top < 0 || bottom < 0 || x + outerWidth > width ||
        y + outerHeight > height)
        return ZEK_ERROR(0, "Other/CImageTexture", CString::EmptyString,
                         "@zekstr_CImageTexture_putImageLayer_InvalidLayer Layer of %1 x %2 pixels (%3 bytes of %4 "
                         "channels) cannot be packed at %5.",
                         CString::itos(layer->width), CString::itos(layer->height),
                         CString::itos(layer->pixels.capacity), CString::itos(layer->channels),
                         CString::itos(x) + ", " + CString::itos(y) + " into a page of " + CString::itos(width) +
                             " x " + CString::itos(height) + " pixels");

    // Called for its effect: a borrowed page has to be unpacked into pixels before anything is
    // written there.
    getPixels();
    const int pixel = channels;
    const long pageStride = (long)width * pixel;
    const long layerStride = (long)layer->width * pixel;
    for (int row = 0; row < layer->height; ++row) {
        unsigned char const* from = layer->pixels.data + row * layerStride;
        unsigned char* to = pixels.data + (y + top + row) * pageStride + (long)x * pixel;
        // With left 2, width 8 and right 3, columns 0 and 1 repeat the first pixel, 2 to 9 take
        // the row and 10 to 12 repeat the last pixel.
        for (int i = 0; i < left; ++i)
            std::memcpy(to + (long)i * pixel, from, (size_t)pixel);
        std::memcpy(to + (long)left * pixel, from, (size_t)layerStride);
        for (int i = 0; i < right; ++i)
            std::memcpy(to + (long)(left + layer->width + i) * pixel, from + layerStride - pixel, (size_t)pixel);
    }
    // The full padded width is copied from rows already in the page, so the corners are filled
    // too. This has to follow the loop above, which pads those rows sideways.
    const size_t rowBytes = (size_t)outerWidth * pixel;
    unsigned char* firstRow = pixels.data + (y + top) * pageStride + (long)x * pixel;
    unsigned char* lastRow = firstRow + (layer->height - 1) * pageStride;
    for (int i = 1; i <= top; ++i)
        std::memcpy(firstRow - i * pageStride, firstRow, rowBytes);
    for (int i = 1; i <= bottom; ++i)
        std::memcpy(lastRow + i * pageStride, lastRow, rowBytes);
    return 0;
}

long CImageTexture::readFromStream(CInputStream* stream) {
    if (long err = stream->readDouble(scale)) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    if (long err = stream->readInt16(width)) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    if (long err = stream->readInt16(height)) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    if (long err = stream->readInt16(channels)) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    // Drops the bytes of an earlier load and clears the flag, so that getPixels unpacks the new
    // block instead of returning old pixels.
    pixels.replaceStorage(0);
    unpacked_.store(false, std::memory_order_relaxed);
    if (long err = stream->borrowCompressedDataLZF(PixelBlockId, packed_))
        return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    if (!packed_.borrowed)
        if (long err = stream->readCompressedDataLZF(pixels, PixelBlockId))
            return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    // Layers are sampled by the page's sizes, so the bytes must be exactly those.
    if (long err = checkSize()) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    return 0;
}

long CImageTexture::writeToStream(COutputStream* stream) const {
    if (long err = checkSize()) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    if (long err = stream->write(&scale, 8)) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    for (int value : {width, height, channels})
        if (long err = stream->writeInt16(value)) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    if (long err = stream->writeCompressedDataLZF(getPixels(), PixelBlockId))
        return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    return 0;
}

// Unpacks a borrowed block on the first call and returns the same buffer afterwards; a page that
// was not borrowed is returned directly. Several threads may call it at once. The release store
// pairs with the acquire load, so a thread that sees the flag set also sees the finished pixels.
CImageLayerData::ByteBuffer const& CImageTexture::getPixels() const {
    if (packed_.borrowed && !unpacked_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(unpackLock_);
        // Checked again under the lock, since another thread may have unpacked the block while
        // this one waited.
        if (!unpacked_.load(std::memory_order_relaxed)) {
            CInputStream::unpackLZF(packed_, pixels);
            unpacked_.store(true, std::memory_order_release);
        }
    }
    return pixels;
}

// --- CImageTextureArray ---

void CImageTextureArray::registerLayerData(CImageLayerData* data) {
    layerData.addUnique(data);
    // createTextures only asks whether this is zero, so it serves as a sign that packing is due,
    // not as an exact tally of layers.
    ++pendingCount;
}

void CImageTextureArray::unregisterLayerData(CImageLayerData* data) {
    // Neither pendingCount nor the pages change here; the layer's pixels stay in their page until
    // a later packing.
    layerData.remove(data);
}

CImageTexture* CImageTextureArray::getTexture(int index) const {
    return index >= 0 && index < textures.getCount() ? textures[index].get() : nullptr;
}

long CImageTextureArray::readFromStream(CInputStream* stream) {
    pendingCount = 0;
    layerData.clear();
    textures.clear();
    int count = 0;
    if (long err = stream->readInt16(count)) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    for (int i = 0; i < count; ++i) {
        CPtrKeeper<CImageTexture*> page(new CImageTexture);
        if (long err = page->readFromStream(stream)) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
        textures.add().ptr = page.take();
    }
    return 0;
}

long CImageTextureArray::writeToStream(COutputStream* stream) const {
    if (long err = stream->writeInt16(textures.getCount())) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    for (int i = 0; i < textures.getCount(); ++i)
        if (long err = textures[i]->writeToStream(stream)) return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    return 0;
}

long CImageTextureArray::createTextures() {
    // Pages read from a stream leave the count at 0, so they are kept and stored as they are.
    if (pendingCount == 0) return 0;
    // Every record must be packable before any page is replaced.
    for (int i = 0; i < layerData.getCount(); ++i) {
        CImageLayerData const* record = layerData[i];
        const int flags = record->edgeFlags;
        const int edgesX = (flags & CImageLayerData::EdgeLeft ? 1 : 0) + (flags & CImageLayerData::EdgeRight ? 1 : 0);
        const int edgesY = (flags & CImageLayerData::EdgeTop ? 1 : 0) + (flags & CImageLayerData::EdgeBottom ? 1 : 0);
        // At least one logical pixel must remain in each direction: with both side flags, a width
        // of 2 is refused and 3 passes. A NaN scale would equal no group key, not even its own, so
        // its record would never be packed.
        if (!record->hasRawPixels() || record->width <= edgesX || record->height <= edgesY ||
            !std::isfinite(record->scale))
            return ZEK_ERROR(0, "Other/CImageTexture", CString::EmptyString,
                             "@zekstr_CImageTextureArray_createTextures_NotRaw Layer of %1 x %2 pixels (%3 bytes of "
                             "%4 channels) holds no raw pixels to pack.",
                             CString::itos(record->width), CString::itos(record->height),
                             CString::itos(record->pixels.capacity), CString::itos(record->channels));
    }
    // Kept so that a failure can restore it. Otherwise the next call would return early, although
    // the old pages are already gone.
    const int pending = pendingCount;
    pendingCount = 0;
    textures.clear();

    // Groups by scale, then channels, ascending.
    CMap<double, CMap<int, int>> groups;
    // Only the keys matter; the stored 0 is never read. All registered records take part, so
    // adding one layer repacks the earlier ones and may move them.
    for (int i = 0; i < layerData.getCount(); ++i)
        groups[layerData[i]->scale][layerData[i]->channels] = 0;
    for (auto const& scale : groups)
        for (auto const& channels : scale.value)
            if (long err = packGroup(scale.key, channels.key)) {
                pendingCount = pending;
                return ZEK_PASS_ERROR(err, "Other/CImageTexture");
            }
    return 0;
}

// Lays out the records of one scale and channel count and appends their pages to textures, after
// those of earlier groups.
long CImageTextureArray::packGroup(double scale, int channels) {
    CArray<CAreaFitter::CFitArea> areas;
    for (int i = 0; i < layerData.getCount(); ++i) {
        CImageLayerData* record = layerData[i];
        // Exact comparison of the doubles is right here, because the group's key was copied from
        // the records themselves.
        if (record->scale != scale || record->channels != channels) continue;
        const int flags = record->edgeFlags;
        CAreaFitter::CFitArea& area = areas.add();
        area = CAreaFitter::CFitArea();
        area.layer = record;
        area.width = record->width + border(flags, CImageLayerData::EdgeLeft, BorderBefore) +
                     border(flags, CImageLayerData::EdgeRight, BorderAfter);
        area.height = record->height + border(flags, CImageLayerData::EdgeTop, BorderBefore) +
                      border(flags, CImageLayerData::EdgeBottom, BorderAfter);
    }
    CArray<CAreaFitter::COutImage> pages;
    if (!CAreaFitter::fitAreas(areas, pages)) {
        CConsole::writeToLog("CAreaFitter :: fitAreas error!");
        return ZEK_ERROR(0, "Other/CImageTexture", CString::EmptyString,
                         "@zekstr_CImageTextureArray_createTextures_NoLayout No layout of %1 layers found.",
                         CString::itos(areas.getCount()));
    }

    // All page sizes are checked in 64 bits before the first page is allocated, ahead of the int
    // product used for the allocation below.
    for (int i = 0; i < pages.getCount(); ++i)
        if ((long long)pages[i].width * pages[i].height * channels > CInputStream::MaxBlockSize)
            return ZEK_ERROR(0, "Other/CImageTexture", CString::EmptyString,
                             "@zekstr_CImageTextureArray_createTextures_PageTooLarge A texture page of %1 x %2 "
                             "pixels is too large.",
                             CString::itos(pages[i].width), CString::itos(pages[i].height));

    const int base = textures.getCount();
    for (int i = 0; i < pages.getCount(); ++i) {
        CImageTexture* page = new CImageTexture;
        textures.add().ptr = page;
        page->scale = scale;
        page->width = pages[i].width;
        page->height = pages[i].height;
        page->channels = channels;
        const int size = page->width * page->height * channels;
        if (size > 0) {
            page->pixels.allocinit(size);
            // Areas the layout leaves unused stay zero, which means coverage 0.
            std::memset(page->pixels.data, 0, (size_t)size);
        }
    }
    for (int i = 0; i < areas.getCount(); ++i) {
        CAreaFitter::CFitArea const& area = areas[i];
        CImageLayerData* record = area.layer;
        const int flags = record->edgeFlags;
        // The fitter numbers pages from 0 within the group. If earlier groups made 2 pages, base
        // is 2 and its page 1 becomes texture 3.
        record->textureIndex = base + area.page;
        // This is the first logical pixel, whatever the flags. With area.x 10 and EdgeLeft, one
        // padding column is at 10, the extra edge column at 11 and the logical pixels start at 12;
        // without the flag, two padding columns lead to 12 as well.
        record->textureX = area.x + BorderBefore;
        record->textureY = area.y + BorderBefore;
        if (long err = textures[base + area.page]->putImageLayer(
                record, area.x, area.y, border(flags, CImageLayerData::EdgeLeft, BorderBefore),
                border(flags, CImageLayerData::EdgeRight, BorderAfter),
                border(flags, CImageLayerData::EdgeTop, BorderBefore),
                border(flags, CImageLayerData::EdgeBottom, BorderAfter)))
            return ZEK_PASS_ERROR(err, "Other/CImageTexture");
    }
    return 0;
}

} // namespace zek

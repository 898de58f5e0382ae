/*
 * Holds the layers of an image and moves them between compiler, stream and texture provider.
 * Compiling fills a record either as raw pixels registered for packing or as run-length data;
 * writing emits the records kept by scale, and reading keeps just the first one for drawing. The
 * provider holds plain pointers to records inside the layers, so it must outlive them, and each
 * layer unregisters its records on destruction.
 */
#include "CImage.h"

#include <cmath>

#include "CErrorCode.h"

namespace zek {

// --- CImageLayer ---

CImageLayer::~CImageLayer() {
    if (!textureProvider) return;
    textureProvider->unregisterLayerData(&data);
    for (auto& variant : variants)
        textureProvider->unregisterLayerData(&variant.value);
}

long CImageLayer::readFromStream(CInputStream* stream) {
    int count = 0;
    if (long err = stream->readInt16(colorSlot)) return ZEK_PASS_ERROR(err, "Other/CImage");
    if (long err = stream->readInt16(count)) return ZEK_PASS_ERROR(err, "Other/CImage");
    if (count < 0) count = 0;
    // The scales are passed over because each record carries its own scale.
    if (long err = stream->skip(8 * count)) return ZEK_PASS_ERROR(err, "Other/CImage");
    data.reset();
    for (int i = 0; i < count; ++i) {
        // Later records are still walked one by one, as their sizes vary and the next layer starts
        // right after the last.
        const long err = i == 0 ? data.readFromStream(stream) : CImageLayerData::skipStreamData(stream);
        if (err) return ZEK_PASS_ERROR(err, "Other/CImage");
    }
    return 0;
}

long CImageLayer::writeToStream(COutputStream* stream) const {
    if (long err = stream->writeInt16(colorSlot)) return ZEK_PASS_ERROR(err, "Other/CImage");
    if (long err = stream->writeInt16(variants.getCount())) return ZEK_PASS_ERROR(err, "Other/CImage");
    // All scales go out before the first record. Both loops walk the map in the same order, so
    // scale n belongs to record n.
    for (auto const& variant : variants)
        if (long err = stream->write(&variant.key, 8)) return ZEK_PASS_ERROR(err, "Other/CImage");
    for (auto const& variant : variants)
        if (long err = variant.value.writeToStream(stream)) return ZEK_PASS_ERROR(err, "Other/CImage");
    return 0;
}

CString CImageLayer::getColor() const {
    if (colorSlot == 0) return CString();
    CString text("[");
    text += CString::itos(colorSlot);
    text += "]";
    return text;
}

CImageTexture* CImageLayer::getTexture() const {
    if (data.textureIndex < 0 || !textureProvider) return nullptr;
    return textureProvider->getTexture(data.textureIndex);
}

void CImageLayer::compile(int slot, unsigned char const* source, int width, int height, int bitsPerPixel,
                          int offsetX, int offsetY, int extraWidth, int extraHeight, double advance,
                          int channels, double scale, bool useTexture, int edgeFlags) {
    colorSlot = slot;
    // Scale 2 fills the variants entry for 2; scale -2 fills data and records 2 as its scale.
    CImageLayerData& target = scale > 0.0 ? variants[scale] : data;
    target.scale = std::fabs(scale);
    target.edgeFlags = edgeFlags;
    target.width = width;
    target.height = height;
    target.offsetX = offsetX;
    target.offsetY = offsetY;
    target.extraWidth = extraWidth;
    target.extraHeight = extraHeight;
    target.advance = advance;

    if (bitsPerPixel == 32) {
        if (width >= 2 && height >= 2) {
            // Mean grey of a block of up to 6 x 6 pixels one pixel in from the corner.
            const int columns = width - 1 < 6 ? width - 1 : 6, rows = height - 1 < 6 ? height - 1 : 6;
            long sum = 0;
            for (int y = 1; y <= rows; ++y)
                for (int x = 1; x <= columns; ++x)
                    sum += source[((long)y * width + x) * 4];
            const long count = (long)columns * rows;
            // Adding half the divisor rounds to the nearest integer: a sum of 50 over 4 pixels
            // gives (100 + 4) / 8 = 13, where plain division gives 12. A 2 x 2 picture samples
            // just its pixel (1, 1).
            target.colorPosition = (int)((2 * sum + count) / (2 * count));
        } else {
            target.colorPosition = 255;
        }
    } else {
        // An empty picture has no first byte to read, so it takes 255.
        target.colorPosition = (long)width * height == 0 ? 255 : source[0];
    }
    target.channels = channels;
    // Negative means not in a texture; a page index left from an earlier compile would make
    // getTexture return a page that does not hold these pixels.
    target.textureIndex = -1;

    if (useTexture && textureProvider && width > 0 && height > 0) {
        // The raw pixels must be in place before registering, since the provider takes records in
        // raw form.
        target.setTextureData(source, bitsPerPixel);
        textureProvider->registerLayerData(&target);
    } else {
        // A record compiled into a texture before is no longer raw.
        if (textureProvider) textureProvider->unregisterLayerData(&target);
        target.encodeRunLength(source, bitsPerPixel);
    }
}

// --- CImage ---

CImage::~CImage() {
    reset();
}

void CImage::reset() {
    // Deleting a layer calls back into the provider, which must still be alive here.
    for (int i = layers.getCount() - 1; i >= 0; --i)
        delete layers[i];
    layers.clear();
}

CImageLayer* CImage::addLayer() {
    CImageLayer* layer = new CImageLayer(textureProvider);
    layers.add(layer);
    return layer;
}

long CImage::readFromStream(CInputStream* stream) {
    reset();
    int count = 0;
    if (long err = stream->readInt16(count)) return ZEK_PASS_ERROR(err, "Other/CImage");
    for (int i = 0; i < count; ++i) {
        CImageLayer* layer = addLayer();
        if (long err = layer->readFromStream(stream)) {
            // The failed layer leaves the array before it is deleted; otherwise the next reset
            // would delete it again.
            layers.erase(layers.getCount() - 1);
            delete layer;
            return ZEK_PASS_ERROR(err, "Other/CImage");
        }
    }
    return 0;
}

long CImage::writeToStream(COutputStream* stream) const {
    if (long err = stream->writeInt16(layers.getCount())) return ZEK_PASS_ERROR(err, "Other/CImage");
    for (int i = 0; i < layers.getCount(); ++i)
        if (long err = layers[i]->writeToStream(stream)) return ZEK_PASS_ERROR(err, "Other/CImage");
    return 0;
}

} // namespace zek

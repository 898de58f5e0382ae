#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "CArray.h"
#include "CImageLayerData.h"
#include "CMap.h"
#include "CString.h"

namespace zek {

class CImageTexture;

// What images and layers know of their image set: the texture pages the renderer
// samples, and the packing that collects compiled layers (CImageSet implements it).
class CImageTextureProvider : public CCheckedObject {
public:
    virtual ~CImageTextureProvider() = default;
    // The page of that index, or null when there is none.
    virtual CImageTexture* getTexture(int index) const = 0;
    // Takes a record in raw form for packing; the record must stay alive until it
    // is packed or unregistered.
    virtual void registerLayerData(CImageLayerData* data) = 0;
    // Forgets a record that is about to die (a no-op for one never registered).
    virtual void unregisterLayerData(CImageLayerData* data) = 0;
};

// A texture layer resampled for one display scale, for a renderer that draws it often:
// what is known before the colour and the opacity, per destination pixel row by row.
// The fields before `width` say what it was made from.
struct CResampledLayer {
    unsigned char const* page = nullptr;
    int textureX = 0, textureY = 0, layerWidth = 0, layerHeight = 0, offsetX = 0, offsetY = 0, channels = 0;
    double layerScale = 0.0, scale = 0.0;
    int width = 0, height = 0;
    std::vector<unsigned char> tones;  // channels - 1 per pixel: gradient position, or red, green, blue
    std::vector<std::uint32_t> alphas; // the alpha weight before the opacity
};

// One layer of an image or font glyph: its current pixel record (`data`, used for
// drawing and measuring), the colour slot of the drawing view that tints it, and
// the compiled records by scale that only the writer uses. Owned by its image.
// Layers compiled into a texture register their records with the provider and
// unregister them when they die. One thread at a time.
class CImageLayer : public CCheckedObject {
public:
    explicit CImageLayer(CImageTextureProvider* provider = nullptr) : textureProvider(provider) {}
    CImageLayer(CImageLayer const&) = delete;
    CImageLayer& operator=(CImageLayer const&) = delete;
    ~CImageLayer();

    // Stream form: i16 colour slot, i16 record count n, n f64 scales (ascending),
    // n records. Reading keeps the first record as `data` and passes over the rest;
    // a negative count counts as 0 and leaves `data` as after reset.
    long readFromStream(CInputStream* stream);
    // Writes `variants`, not `data`: only compiled records reach a file, so a layer
    // read from a stream is written without records.
    long writeToStream(COutputStream* stream) const;

    // "" for slot 0, else "[<slot>]": the suffix text views append to a colour name.
    CString getColor() const;

    // Builds one pixel record from a source picture (bitsPerPixel 24 or 32, rows
    // back to back, coverage in the fourth byte): into the `variants` entry of scale
    // when scale > 0, else into `data` (at |scale|). With useTexture, a provider and
    // a non-empty picture the record takes the raw form and is registered for
    // packing (its page and position are set when the set is stored); otherwise it
    // takes the run-length form. edgeFlags tell which edge pixels the source
    // carries (CImageLayerData::Edge*).
    void compile(int colorSlot, unsigned char const* source, int width, int height, int bitsPerPixel,
                 int offsetX, int offsetY, int extraWidth, int extraHeight, double advance, int channels,
                 double scale, bool useTexture, int edgeFlags);

    // The page that holds `data`, or null when it is not in a texture or the
    // provider has no such page. Never sample a page through anything else.
    CImageTexture* getTexture() const;

    CImageLayerData data;
    CImageTextureProvider* textureProvider; // not owned
    int colorSlot = 0;
    CMap<double, CImageLayerData> variants; // by scale, ascending

    // The renderer's last resampling of `data`; render threads share it under the mutex.
    mutable std::mutex resampledMutex;
    mutable std::shared_ptr<CResampledLayer const> resampled;
};

// An image of an image set, or a font glyph: layers drawn bottom first, each tinted
// with its own colour. Owns its layers; the provider is the owning set. One thread
// at a time.
class CImage : public CCheckedObject {
public:
    explicit CImage(CImageTextureProvider* provider = nullptr) : textureProvider(provider) {}
    CImage(CImage const&) = delete;
    CImage& operator=(CImage const&) = delete;
    virtual ~CImage();

    // Deletes every layer.
    void reset();
    // Stream form: i16 layer count (0 or less: no layers), then the layers. A layer
    // that fails ends the read with its error; the layers before it stay.
    long readFromStream(CInputStream* stream);
    long writeToStream(COutputStream* stream) const;

    // A new empty layer on top, for resource compilers.
    CImageLayer* addLayer();
    int getLayerCount() const { return layers.getCount(); }
    CImageLayer* getLayer(int index) const { return layers[index]; }

    CImageTextureProvider* textureProvider; // not owned
    CArray<CImageLayer*> layers;            // owned
};

} // namespace zek

#pragma once
// Test helpers of images, image sets and fonts: hand-built stream forms, a
// run-length decoder, and checks that every pixel a reader may touch is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFont.h"
#include "CImageSet.h"
#include "CWriteSeqBuffer.h"
#include "Other/GfxTestSupport.h"

namespace zek::test {

inline void putI16(Bytes& b, int v) {
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)((unsigned)v >> 8));
}

// One run of a hand-built run-length block: type, length and the data bytes.
struct Run {
    int type;
    int length;
    Bytes data;
};

// A run-length block; a row without runs is transparent (offset 0).
inline Bytes runLength(std::vector<std::vector<Run>> const& rows) {
    Bytes block;
    putI16(block, (int)rows.size());
    block.resize(2 + 4 * rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;
        const unsigned offset = (unsigned)block.size();
        std::memcpy(&block[2 + 4 * r], &offset, 4);
        for (Run const& run : rows[r]) {
            if (run.length < 32) {
                block.push_back((unsigned char)(run.length * 8 + run.type));
            } else {
                putI16(block, run.length * 8 + 4 + run.type);
            }
            block.insert(block.end(), run.data.begin(), run.data.end());
        }
    }
    return block;
}

// One pixel record of the stream form.
struct LayerRecord {
    double scale = 1.5;
    int width = 0;
    int height = 0;
    int offsetX = 0;
    int offsetY = 0;
    int extraWidth = 0;
    int extraHeight = 0;
    int colorPosition = 128;
    double advance = 0.0;
    int channels = 1;
    int textureIndex = -1;
    int textureX = 0;
    int textureY = 0;
    Bytes pixels; // the run-length block of a record outside a texture
};

// Where a builder put the fields that a damaged copy should make huge, and the
// bytes where every value is valid.
struct Layout {
    std::vector<size_t> u32Counts;
    std::vector<size_t> i16Counts;
    ByteRanges plain;
};

inline void putRecord(Bytes& b, LayerRecord const& r, Layout* layout = nullptr) {
    const size_t start = b.size();
    put(b, r.scale);
    for (int v : {r.width, r.height, r.offsetX, r.offsetY, r.extraWidth, r.extraHeight, r.colorPosition})
        putI16(b, v);
    put(b, r.advance);
    putI16(b, r.channels);
    putI16(b, r.textureIndex);
    if (layout) {
        layout->i16Counts.push_back(start + 8);  // width
        layout->i16Counts.push_back(start + 10); // height
        layout->plain.push_back({start + 12, start + 20}); // offsets and extra sizes
        layout->plain.push_back({start + 22, start + 30}); // advance
    }
    if (r.textureIndex >= 0) {
        putI16(b, r.textureX);
        putI16(b, r.textureY);
        return;
    }
    if (layout) layout->u32Counts.push_back(b.size());
    putU32(b, (unsigned)r.pixels.size());
    b.insert(b.end(), r.pixels.begin(), r.pixels.end());
}

// A layer: colour slot, then its records, the first (lowest scale) the one read.
struct LayerSpec {
    int colorSlot = 0;
    std::vector<LayerRecord> records;
};

inline void putLayer(Bytes& b, LayerSpec const& layer, Layout* layout = nullptr) {
    putI16(b, layer.colorSlot);
    if (layout) layout->i16Counts.push_back(b.size());
    putI16(b, (int)layer.records.size());
    for (LayerRecord const& r : layer.records)
        put(b, r.scale);
    for (LayerRecord const& r : layer.records)
        putRecord(b, r, layout);
}

inline void putImage(Bytes& b, std::vector<LayerSpec> const& layers, Layout* layout = nullptr) {
    if (layout) layout->i16Counts.push_back(b.size());
    putI16(b, (int)layers.size());
    for (LayerSpec const& layer : layers)
        putLayer(b, layer, layout);
}

inline Bytes lzfBlock(Bytes const& payload) {
    CInputStream::ByteBuffer data;
    data.allocinit((int)payload.size());
    if (!payload.empty()) std::memcpy(data.data, payload.data(), payload.size());
    CWriteSeqBuffer out(256);
    EXPECT_EQ(0, out.writeCompressedDataLZF(data, 0));
    CInputStream::ByteBuffer written;
    out.moveToBuffer(written);
    return Bytes(written.data, written.data + written.capacity);
}

struct PageSpec {
    double scale = 1.5;
    int width = 0;
    int height = 0;
    int channels = 1;
    Bytes pixels;
};

// A page whose pixel bytes count up from seed.
inline PageSpec countingPage(int width, int height, int channels, int seed = 0) {
    PageSpec page{1.5, width, height, channels, {}};
    for (int i = 0; i < width * height * channels; ++i)
        page.pixels.push_back((unsigned char)(seed + i));
    return page;
}

inline void putPage(Bytes& b, PageSpec const& page, Layout* layout = nullptr) {
    put(b, page.scale);
    if (layout) {
        layout->i16Counts.push_back(b.size());
        layout->i16Counts.push_back(b.size() + 2);
    }
    for (int v : {page.width, page.height, page.channels})
        putI16(b, v);
    if (layout) {
        layout->u32Counts.push_back(b.size() + 4); // the block's size
        layout->u32Counts.push_back(b.size() + 8); // and its packed size
    }
    const Bytes block = lzfBlock(page.pixels);
    b.insert(b.end(), block.begin(), block.end());
}

struct RangeSpec {
    std::string name;
    unsigned first;
    unsigned last;
};

struct ImageSpec {
    unsigned index;
    std::vector<LayerSpec> layers;
};

struct SetSpec {
    unsigned version = 1;
    std::vector<RangeSpec> ranges; // in name order
    bool hasPages = false;
    std::vector<PageSpec> pages;
    std::vector<ImageSpec> images;
};

inline void putSet(Bytes& b, SetSpec const& set, Layout* layout = nullptr) {
    putU32(b, set.version);
    if (layout) layout->u32Counts.push_back(b.size());
    putU32(b, (unsigned)set.ranges.size());
    for (RangeSpec const& range : set.ranges) {
        if (layout) layout->u32Counts.push_back(b.size());
        putString(b, range.name);
        if (layout) layout->plain.push_back({b.size(), b.size() + 8});
        putU32(b, range.first);
        putU32(b, range.last);
    }
    putI16(b, set.hasPages ? 1 : 0);
    if (set.hasPages) {
        if (layout) layout->i16Counts.push_back(b.size());
        putI16(b, (int)set.pages.size());
        for (PageSpec const& page : set.pages)
            putPage(b, page, layout);
    }
    if (layout) layout->u32Counts.push_back(b.size());
    putU32(b, (unsigned)set.images.size());
    for (ImageSpec const& image : set.images) {
        if (layout) layout->u32Counts.push_back(b.size());
        putU32(b, image.index);
        putImage(b, image.layers, layout);
    }
}

inline Bytes setBytes(SetSpec const& set, Layout* layout = nullptr) {
    Bytes b;
    putSet(b, set, layout);
    return b;
}

// The hand-built image set: ranges "" (1 to 2) and "Pushed" (11); one LZF page of
// 8 x 6 pixels of 2 channels; images at 1, 2 and 11 only. Image 1 is one layer in
// the page; image 2 a run-length layer (slot 1) under a page layer (slot 2);
// image 11 a layer of two resolutions (1.5 read, 3.0 passed over) under a page
// layer.
inline SetSpec imageSetFixture() {
    SetSpec set;
    set.ranges = {{"", 1, 2}, {"Pushed", 11, 11}};
    set.hasPages = true;
    set.pages = {countingPage(8, 6, 2, 1)};

    LayerRecord inPage;
    inPage.width = 3;
    inPage.height = 2;
    inPage.offsetX = 1;
    inPage.extraWidth = 1;
    inPage.extraHeight = 1;
    inPage.colorPosition = 200;
    inPage.channels = 2;
    inPage.textureIndex = 0;
    inPage.textureX = 2;
    inPage.textureY = 2;

    LayerRecord coverage; // 2 x 2, 1 channel: an opaque row, then translucent 0x80 and transparent
    coverage.width = coverage.height = 2;
    coverage.pixels = runLength({{{2, 2, {}}}, {{1, 1, {0x80}}, {0, 1, {}}}});

    LayerRecord corner = inPage;
    corner.width = corner.height = 1;
    corner.textureX = 7;
    corner.textureY = 5;

    LayerRecord low; // 1 x 1 opaque grey 0x40, 2 channels
    low.width = low.height = 1;
    low.channels = 2;
    low.pixels = runLength({{{2, 1, {0x40}}}});
    LayerRecord high = low;
    high.scale = 3.0;
    high.width = high.height = 2;
    high.pixels = runLength({{{2, 2, {1, 2}}}, {}});

    LayerRecord top = inPage;
    top.width = top.height = 2;
    top.textureX = 0;
    top.textureY = 0;

    set.images = {
        {1, {{0, {inPage}}}},
        {2, {{1, {coverage}}, {2, {corner}}}},
        {11, {{3, {low, high}}, {0, {top}}}},
    };
    return set;
}

// The hand-built font: glyphs for space (1 x 1 transparent, advance 6) and "A"
// (12 x 17 at offset (1, -17), advance 14.8125) in one 1-channel page of 20 x 30;
// metrics 14, 3, 3.
struct FontSpec {
    unsigned version = 1;
    SetSpec glyphs;
    int ascent = 14;
    int descent = 3;
    int capInset = 3;
};

inline FontSpec fontFixture() {
    FontSpec font;
    font.glyphs.hasPages = true;
    font.glyphs.pages = {countingPage(20, 30, 1)};
    LayerRecord space;
    space.width = space.height = 1;
    space.colorPosition = 255;
    space.advance = 6.0;
    space.textureIndex = 0;
    space.textureX = 2;
    space.textureY = 2;
    LayerRecord a = space;
    a.width = 12;
    a.height = 17;
    a.offsetX = 1;
    a.offsetY = -17;
    a.advance = 14.8125;
    a.textureX = 5;
    font.glyphs.images = {{32, {{0, {space}}}}, {65, {{0, {a}}}}};
    return font;
}

inline Bytes fontBytes(FontSpec const& font, Layout* layout = nullptr) {
    Bytes b;
    putU32(b, font.version);
    putSet(b, font.glyphs, layout);
    for (int metric : {font.ascent, font.descent, font.capInset})
        put(b, metric);
    return b;
}

// Coverage of every pixel of a run-length block (0 transparent), or empty when a
// walk would leave the block.
inline Bytes decodeCoverage(CImageLayerData const& data) {
    unsigned char const* block = data.getRunLengthData();
    const int size = data.getRunLengthSize();
    if (!CImageLayerData::isValidRunLength(block, size, data.width, data.height, data.channels)) return {};
    Bytes out((size_t)data.width * data.height, 0);
    for (int row = 0; row < data.height; ++row) {
        unsigned offset;
        std::memcpy(&offset, block + 2 + 4 * row, 4);
        if (offset == 0) continue;
        int pos = (int)offset, x = 0;
        while (x < data.width) {
            int header = block[pos++];
            if (header & 4) header |= block[pos++] << 8;
            const int type = header & 3, length = header >> 3;
            for (int i = 0; i < length; ++i, ++x) {
                if (type == 1) {
                    out[(size_t)row * data.width + x] = block[pos + data.channels - 1];
                    pos += data.channels;
                } else if (type == 2) {
                    out[(size_t)row * data.width + x] = 255;
                    pos += data.channels - 1;
                }
            }
        }
    }
    return out;
}

// Reads every byte that drawing the set's layers may read: each page rectangle of
// a layer in a texture, each run-length block of the others. Fails the test when a
// layer names a page it does not lie in, or holds a block that cannot be walked.
inline long touchEveryPixel(CImageSet const& set) {
    long sum = 0;
    for (int index = 0; index < set.getImageSlotCount(); ++index) {
        CImage const* image = set.getImage(index);
        if (!image) continue;
        for (int l = 0; l < image->getLayerCount(); ++l) {
            CImageLayer const* layer = image->getLayer(l);
            CImageLayerData const& data = layer->data;
            if (data.textureIndex >= 0) {
                CImageTexture const* page = layer->getTexture();
                EXPECT_NE(nullptr, page) << index;
                if (!page) continue;
                EXPECT_TRUE(page->contains(data)) << index;
                for (int y = 0; y < data.height; ++y)
                    for (int x = 0; x < data.width * data.channels; ++x)
                        sum += page->getPixels().data[((data.textureY + y) * page->width + data.textureX) * page->channels + x];
                continue;
            }
            const Bytes coverage = decodeCoverage(data);
            EXPECT_EQ((size_t)data.width * data.height, coverage.size()) << index;
            for (unsigned char c : coverage)
                sum += c;
        }
    }
    return sum;
}

} // namespace zek::test

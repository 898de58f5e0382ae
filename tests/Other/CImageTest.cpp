/*
 * Checks how layered pictures are read, compiled from raw pixels, written and handed over for
 * texture packing. The tests either build a stream byte by byte and read it into an image, or
 * compile small pixel arrays into a layer and inspect the resulting records. The sign of the scale
 * decides where a compiled record lands: a negative one fills the layer's own data, a positive one
 * goes into its variants, and it is the variants that the writer stores.
 */
#include "CImage.h"

#include <gtest/gtest.h>

#include <vector>

#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"
#include "Other/ImageSetTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::image_test {
namespace {

using test::Bytes;
using test::errorMessage;
using test::LayerRecord;
using test::LayerSpec;

// Records what compile hands over for packing.
class RecordingProvider : public CImageTextureProvider {
public:
    CImageTexture* getTexture(int) const override { return nullptr; }
    void registerLayerData(CImageLayerData* data) override { registered.push_back(data); }
    void unregisterLayerData(CImageLayerData* data) override { unregistered.push_back(data); }

    // Borrowed pointers into the layers. They dangle once an image is gone, so after that just the
    // number of entries may be looked at.
    std::vector<CImageLayerData*> registered, unregistered;
};

template <class T> Bytes writtenBy(T const& object) {
    CWriteSeqBuffer out(256);
    EXPECT_EQ("", errorMessage(object.writeToStream(&out)));
    CInputStream::ByteBuffer buffer;
    out.moveToBuffer(buffer);
    return Bytes(buffer.data, buffer.data + buffer.capacity);
}

// One row holding a single run of kind 2 without colour bytes, as an opaque one-channel row has. A
// width of 2 becomes the run byte 2 * 8 + 2 = 18.
LayerRecord opaqueRecord(double scale, int width) {
    LayerRecord r;
    r.scale = scale;
    r.width = width;
    r.height = 1;
    r.pixels = test::runLength({{{2, width, {}}}});
    return r;
}

// The run-length block compile makes of a picture of width x height pixels.
Bytes compiled(Bytes const& source, int width, int height, int bits, int channels) {
    CImageLayer layer;
    layer.compile(0, source.data(), width, height, bits, 0, 0, 0, 0, 0.0, channels, -1.5, false, 0);
    EXPECT_EQ(nullptr, layer.data.externalPixels);
    return Bytes(layer.data.pixels.data, layer.data.pixels.data + layer.data.pixels.capacity);
}

// 32-bit pixels of the given coverages, grey level g.
Bytes coveragePixels(std::vector<int> const& coverages, unsigned char g = 7) {
    // The colour bytes g, g + 1 and g + 2 differ so that an expected block shows which of them a
    // channel count keeps: two channels leave 7 and the coverage, four leave 7, 8, 9 and the
    // coverage.
    Bytes b;
    for (int c : coverages)
        b.insert(b.end(), {g, (unsigned char)(g + 1), (unsigned char)(g + 2), (unsigned char)c});
    return b;
}

Bytes rowBlock(Bytes const& runs) {
    Bytes b = runs;
    // A 16-bit row count of 1, then the row's 32-bit offset from the start of the block, both low
    // byte first. The runs follow these 2 + 4 bytes, hence offset 6.
    b.insert(b.begin(), {1, 0, 6, 0, 0, 0});
    return b;
}

TEST(CImageTest, LayerCountsBelowOneGiveNoLayers) {
    for (int count : {0, -3, -32768}) {
        Bytes b;
        test::putI16(b, count);
        CMemoryReader reader(b.data(), (int)b.size());
        CImage image;
        ASSERT_EQ("", errorMessage(image.readFromStream(&reader))) << count;
        EXPECT_EQ(0, image.getLayerCount());
        image.reset();
    }
}

TEST(CImageTest, OnlyTheFirstResolutionIsKept) {
    LayerRecord low = opaqueRecord(1.0, 3), high = opaqueRecord(2.0, 6);
    high.textureIndex = 4; // passed over without a page to check against
    Bytes b;
    // The second layer comes out right only if the unused second record of the first was read
    // through to its last byte.
    test::putImage(b, {{5, {low, high}}, {2, {opaqueRecord(1.5, 2)}}});
    RecordingProvider provider;
    CImage image(&provider);
    CMemoryReader reader(b.data(), (int)b.size());
    ASSERT_EQ("", errorMessage(image.readFromStream(&reader)));
    ASSERT_EQ(2, image.getLayerCount());
    CImageLayer const* first = image.getLayer(0);
    EXPECT_EQ(5, first->colorSlot);
    EXPECT_EQ(1.0, first->data.scale);
    EXPECT_EQ(3, first->data.width);
    EXPECT_TRUE(first->variants.isEmpty());
    EXPECT_EQ(&provider, first->textureProvider);
    EXPECT_EQ(2, image.getLayer(1)->colorSlot);
    EXPECT_EQ(1.5, image.getLayer(1)->data.scale);
    EXPECT_EQ(2, image.getLayer(1)->data.width);
}

TEST(CImageTest, LayerWithoutRecordsHasResetData) {
    for (int count : {0, -2}) {
        Bytes b;
        test::putI16(b, 1);
        test::putI16(b, 4);
        test::putI16(b, count);
        CMemoryReader reader(b.data(), (int)b.size());
        CImage image;
        ASSERT_EQ("", errorMessage(image.readFromStream(&reader))) << count;
        ASSERT_EQ(1, image.getLayerCount());
        CImageLayerData const& data = image.getLayer(0)->data;
        EXPECT_EQ(1.0, data.scale);
        EXPECT_EQ(0, data.width);
        EXPECT_EQ(128, data.colorPosition);
        EXPECT_EQ(-1, data.textureIndex);
        EXPECT_EQ(nullptr, data.getRunLengthData());
    }
}

TEST(CImageTest, AFailedReadKeepsTheLayersBeforeIt) {
    Bytes b;
    test::putImage(b, {{0, {opaqueRecord(1.5, 2)}}, {1, {opaqueRecord(1.5, 2)}}, {2, {opaqueRecord(1.5, 2)}}});
    // The cut falls inside the third layer. That half-read layer must be dropped, not counted or
    // left behind as a null entry.
    b.resize(b.size() - 20);
    CImage image;
    CMemoryReader reader(b.data(), (int)b.size());
    EXPECT_NE("", errorMessage(image.readFromStream(&reader)));
    ASSERT_EQ(2, image.getLayerCount());
    for (int i = 0; i < image.getLayerCount(); ++i)
        EXPECT_NE(nullptr, image.getLayer(i)) << i;
    image.reset();
    EXPECT_EQ(0, image.getLayerCount());
}

TEST(CImageTest, ColourSuffix) {
    CImageLayer layer;
    EXPECT_TRUE(layer.getColor().isEmpty());
    layer.colorSlot = 12;
    EXPECT_EQ(CString("[12]"), layer.getColor());
    layer.colorSlot = 2;
    EXPECT_EQ(CString("[2]"), layer.getColor());
}

TEST(CImageTest, WriterWritesTheCompiledRecords) {
    const Bytes source = coveragePixels({255, 255});
    CImage image;
    CImageLayer* layer = image.addLayer();
    // Compiled with the larger scale first but expected smaller first: the variants are ordered by
    // scale, and the writer follows that order.
    layer->compile(3, source.data(), 2, 1, 32, 0, 0, 0, 0, 0.0, 1, 3.0, false, 0);
    layer->compile(3, source.data(), 2, 1, 32, 0, 0, 0, 0, 0.0, 1, 1.5, false, 0);
    Bytes expected;
    test::putI16(expected, 1);
    LayerRecord low = opaqueRecord(1.5, 2), high = opaqueRecord(3.0, 2);
    low.colorPosition = high.colorPosition = 255;
    test::putLayer(expected, {3, {low, high}});
    EXPECT_EQ(expected, writtenBy(image));

    // A layer that was read has no compiled records: it is written without any.
    CImage read;
    CMemoryReader reader(expected.data(), (int)expected.size());
    ASSERT_EQ(0, read.readFromStream(&reader));
    // One layer, slot 3, no records, each as a 16-bit number. The record that was read sits in the
    // layer's own data.
    EXPECT_EQ((Bytes{1, 0, 3, 0, 0, 0}), writtenBy(read));
}

TEST(CImageTest, CompileTargetsByScale) {
    const Bytes source = coveragePixels({255});
    CImageLayer layer;
    layer.compile(1, source.data(), 1, 1, 32, 0, 0, 0, 0, 0.0, 2, -1.5, false, 0);
    EXPECT_EQ(1.5, layer.data.scale);
    EXPECT_EQ(2, layer.data.channels);
    EXPECT_TRUE(layer.variants.isEmpty());

    // The argument after the bit depth becomes offsetX and marks which call made a record. The
    // second call at 1.5 replaces the first, so 5 survives, and 1.0 sorts to the front although it
    // comes last.
    layer.compile(1, source.data(), 1, 1, 32, 4, 0, 0, 0, 0.0, 2, 1.5, false, 0);
    layer.compile(1, source.data(), 1, 1, 32, 5, 0, 0, 0, 0.0, 2, 1.5, false, 0);
    layer.compile(1, source.data(), 1, 1, 32, 6, 0, 0, 0, 0.0, 2, 1.0, false, 0);
    ASSERT_EQ(2, layer.variants.getCount());
    EXPECT_EQ(1.0, layer.variants.begin()->key);
    EXPECT_EQ(6, layer.variants.begin()->value.offsetX);
    EXPECT_EQ(5, layer.variants.findNode(1.5)->value.offsetX);
    EXPECT_EQ(0, layer.data.offsetX);
}

TEST(CImageTest, CompileRunLengthForms) {
    Bytes wide40;
    for (int i = 0; i < 40; ++i)
        wide40.insert(wide40.end(), {(unsigned char)i, 0, 0, 255});
    // A length above 31 does not fit over the three low bits of one byte, so 4 is added and a
    // second byte follows: 40 * 8 + 4 + 2 = 326 = 0x146, stored low byte first.
    Bytes expected40 = rowBlock({0x46, 0x01});
    for (int i = 0; i < 40; ++i)
        expected40.push_back((unsigned char)i);

    // A two-byte header leaves 13 bits for the length, so a run ends at 8191 pixels: 8191 * 8 + 4
    // + 2 = 0xFFFE. The other 9 pixels get a run of their own.
    Bytes wide8200;
    for (int i = 0; i < 8200; ++i)
        wide8200.insert(wide8200.end(), {1, 2, 3, 255});

    // A run starts with its length times 8 plus its kind: 0 is transparent and has no bytes, 1
    // carries all channels of each pixel, 2 is opaque and omits the coverage. Coverages 100 and
    // 255 in two channels thus give 9, 7, 100 and 10, 7. A row with nothing visible has offset 0
    // and no runs, while transparent pixels beside visible ones are written as a run.
    const struct {
        char const* what;
        Bytes source;
        int width, height, bits, channels;
        Bytes block;
    } cases[] = {
        {"40 opaque pixels, 2 channels: one run, two-byte header", wide40, 40, 1, 32, 2, expected40},
        {"fully transparent", coveragePixels({0, 5, 0, 5}), 2, 2, 32, 4, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"thresholds, 1 channel: transparent below 6, opaque above 249",
         coveragePixels({0, 5, 6, 128, 249, 250, 255, 0}), 8, 1, 32, 1,
         rowBlock({2 * 8 + 0, 3 * 8 + 1, 6, 128, 249, 2 * 8 + 2, 1 * 8 + 0})},
        {"4 channels", coveragePixels({100, 255}), 2, 1, 32, 4, rowBlock({9, 7, 8, 9, 100, 10, 7, 8, 9})},
        {"2 channels", coveragePixels({100, 255}), 2, 1, 32, 2, rowBlock({9, 7, 100, 10, 7})},
        {"24 bits: opaque throughout", Bytes{7, 8, 9, 10, 11, 12}, 2, 1, 24, 2, rowBlock({18, 7, 10})},
        {"a transparent row has offset 0", coveragePixels({0, 255}), 1, 2, 32, 1,
         Bytes{2, 0, 0, 0, 0, 0, 10, 0, 0, 0, 10}},
        {"runs end at 8191 pixels", wide8200, 8200, 1, 32, 1, rowBlock({0xFE, 0xFF, 9 * 8 + 2})},
        {"no pixels", {}, 0, 0, 32, 1, {0, 0}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.block, compiled(c.source, c.width, c.height, c.bits, c.channels)) << c.what;
}

TEST(CImageTest, CompileColourPosition) {
    // Over x and y from 1 to 6 the mean is 3.5 + 8 * 3.5 = 31.5, which rounds up to 32.
    Bytes grid; // 8 x 8, first byte x + 8 y
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            grid.insert(grid.end(), {(unsigned char)(x + 8 * y), 0, 0, 255});
    // The top row and the left column are 0 and must not count: the mean of 10 and 11 is 10.5,
    // rounded up to 11.
    const Bytes small = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 0, 0, 255, 11, 0, 0, 255};
    const Bytes rgb = {90, 1, 2, 91, 1, 2};
    const struct {
        char const* what;
        Bytes source;
        int width, height, bits, position;
    } cases[] = {
        {"mean of the 6 x 6 block one in from the corner, halves up", grid, 8, 8, 32, 32},
        {"a 3 x 2 picture averages its two inner pixels", small, 3, 2, 32, 11},
        {"32 bits below 2 x 2", coveragePixels({200, 200, 200}), 3, 1, 32, 255},
        {"24 bits: the first byte", rgb, 2, 1, 24, 90},
        {"24 bits, no pixels", {}, 0, 3, 24, 255},
    };
    for (auto const& c : cases) {
        CImageLayer layer;
        layer.compile(0, c.source.data(), c.width, c.height, c.bits, 0, 0, 0, 0, 0.0, 1, -1.0, false, 0);
        EXPECT_EQ(c.position, layer.data.colorPosition) << c.what;
    }
}

TEST(CImageTest, CompileForATextureRegistersTheRawForm) {
    const Bytes source = coveragePixels({10, 200, 255, 0});
    // Declared outside the inner block because the image's layer still calls the provider while it
    // is being destroyed.
    RecordingProvider provider;
    {
        CImage image(&provider);
        CImageLayer* layer = image.addLayer();
        layer->compile(2, source.data(), 2, 2, 32, 1, 2, 3, 4, 5.0, 2, 1.5, true, CImageLayerData::EdgeTop);
        // The provider holds this address. Compiling again at 1.5 must reuse the same variant, or
        // the unregistered pointer would not match the registered one.
        CImageLayerData& record = layer->variants.findNode(1.5)->value;
        ASSERT_EQ((std::vector<CImageLayerData*>{&record}), provider.registered);
        EXPECT_EQ(-1, record.textureIndex);
        EXPECT_EQ(CImageLayerData::EdgeTop, record.edgeFlags);
        EXPECT_TRUE(record.hasRawPixels());
        // Raw form keeps the first byte and the coverage of each pixel, 2 * 2 * 2 = 8 bytes.
        // Unlike in the run-length form, a pixel of coverage 0 still carries its 7.
        EXPECT_EQ((Bytes{7, 10, 7, 200, 7, 255, 7, 0}), Bytes(record.pixels.data, record.pixels.data + 8));

        // Without a texture it is no longer raw: the provider forgets it.
        layer->compile(2, source.data(), 2, 2, 32, 1, 2, 3, 4, 5.0, 2, 1.5, false, 0);
        EXPECT_EQ((std::vector<CImageLayerData*>{&record}), provider.unregistered);
        provider.unregistered.clear();

        // Empty pictures and layers without a provider take the run-length form.
        layer->compile(2, nullptr, 0, 5, 32, 0, 0, 0, 0, 0.0, 2, 2.0, true, 0);
        CImageLayer alone;
        alone.compile(2, source.data(), 2, 2, 32, 0, 0, 0, 0, 0.0, 2, 1.5, true, 0);
        EXPECT_EQ(1u, provider.registered.size());
        EXPECT_FALSE(alone.variants.begin()->value.hasRawPixels());
        provider.unregistered.clear();
    }
    // A dying layer unregisters every record it has.
    EXPECT_EQ(3u, provider.unregistered.size());
}

} // namespace
} // namespace zek::image_test

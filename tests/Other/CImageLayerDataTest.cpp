/*
 * Checks the stored record of one image layer: reading, writing, skipping and refusing it, and the
 * pixel forms the layer can hold. A record starts with fixed fields and ends either in a position
 * on a texture page or, with texture index -1, in a sized run-length block. recordBytes builds
 * such a record from a description, readRecord feeds it to a CImageLayerData, and written turns
 * the layer back into bytes for comparison. Layers read through the static reader point into the
 * caller's bytes, so the bytes must stay alive as long as the pixels are used.
 */
#include "CImageLayerData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"
#include "Other/ImageSetTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::image_layer_data_test {
namespace {

using test::Bytes;
using test::errorMessage;
using test::LayerRecord;

Bytes recordBytes(LayerRecord const& r) {
    Bytes b;
    test::putRecord(b, r);
    return b;
}

// A failed write is noted as a test failure, yet the bytes so far are still returned. After
// moveToBuffer the buffer's capacity is the number of bytes written, not the 256 the stream was
// started with.
Bytes written(CImageLayerData const& data) {
    CWriteSeqBuffer out(256);
    EXPECT_EQ("", errorMessage(data.writeToStream(&out)));
    CInputStream::ByteBuffer buffer;
    out.moveToBuffer(buffer);
    return Bytes(buffer.data, buffer.data + buffer.capacity);
}

// The reader class decides who owns the pixels: after CMemoryReaderStatic the layer points into
// bytes, after CMemoryReader it has its own copy. The readers themselves can go out of scope in
// both cases.
long readRecord(CImageLayerData& data, Bytes const& bytes, bool lent) {
    if (lent) {
        CMemoryReaderStatic reader(bytes.data(), (int)bytes.size());
        return data.readFromStream(&reader);
    }
    CMemoryReader reader(bytes.data(), (int)bytes.size());
    return data.readFromStream(&reader);
}

// The base record for many tests: one channel, 3 x 2 pixels, outside a page. Its first row is one
// full pixel (type 2), one with the stored value 0x90 (type 1) and one empty (type 0); the second
// row has no runs and decodes to zeros. The block takes 14 bytes: 2 for the row count, 4 for each
// of the two row offsets, then three run headers and one data byte.
LayerRecord coverageRecord() {
    LayerRecord r;
    r.width = 3;
    r.height = 2;
    r.offsetX = -2;
    r.offsetY = 5;
    r.extraWidth = 1;
    r.extraHeight = 2;
    r.colorPosition = 77;
    r.advance = 4.25;
    r.pixels = test::runLength({{{2, 1, {}}, {1, 1, {0x90}}, {0, 1, {}}}, {}});
    return r;
}

TEST(CImageLayerDataTest, RecordRoundTripsByteForByte) {
    const Bytes bytes = recordBytes(coverageRecord());
    // scale, seven int16 fields, advance, channels and -1 as FF FF, the block's
    // size, then the block of 14 bytes.
    ASSERT_EQ(38u + 14, bytes.size());
    // The fields before add up to 8 + 14 + 8 + 2 = 32 bytes, so the texture index is at 32 and 33.
    // The block size fills the next four, which puts the pixels at byte 38.
    EXPECT_EQ(0xFF, bytes[32]);
    EXPECT_EQ(0xFF, bytes[33]);
    for (bool lent : {true, false}) {
        CImageLayerData data;
        ASSERT_EQ("", errorMessage(readRecord(data, bytes, lent))) << lent;
        EXPECT_EQ(1.5, data.scale);
        EXPECT_EQ(3, data.width);
        EXPECT_EQ(-2, data.offsetX);
        EXPECT_EQ(77, data.colorPosition);
        EXPECT_EQ(4.25, data.advance);
        EXPECT_EQ(-1, data.textureIndex);
        EXPECT_EQ(14, data.getRunLengthSize());
        // Writing has to give the same bytes whether the block is borrowed or owned.
        EXPECT_EQ(bytes, written(data)) << lent;
        EXPECT_EQ((Bytes{255, 0x90, 0, 0, 0, 0}), test::decodeCoverage(data));
    }
}

TEST(CImageLayerDataTest, PixelsFromAnEmbeddedResourceStayInPlace) {
    const Bytes bytes = recordBytes(coverageRecord());
    CImageLayerData lent, copied;
    ASSERT_EQ(0, readRecord(lent, bytes, true));
    // The borrowed block is the caller's memory at byte 38 itself, and the layer's own buffer
    // stays empty. A layer uses one of the two, not both.
    EXPECT_EQ(bytes.data() + 38, lent.externalPixels);
    EXPECT_EQ(nullptr, lent.pixels.data);
    EXPECT_EQ(0, lent.pixels.capacity);

    ASSERT_EQ(0, readRecord(copied, bytes, false));
    EXPECT_EQ(nullptr, copied.externalPixels);
    ASSERT_EQ(14, copied.pixels.capacity);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 38, copied.pixels.data, 14));

    // Reading a record in a page drops both.
    LayerRecord inPage;
    // No page exists here, and the record is still accepted: reading a single record doesn't check
    // its page. CImageSet does that when it loads the layers.
    inPage.textureIndex = 3;
    inPage.textureX = 9;
    inPage.textureY = 11;
    for (CImageLayerData* data : {&lent, &copied}) {
        ASSERT_EQ(0, readRecord(*data, recordBytes(inPage), false));
        EXPECT_EQ(nullptr, data->externalPixels);
        EXPECT_EQ(nullptr, data->pixels.data);
        EXPECT_EQ(9, data->textureX);
        EXPECT_EQ(11, data->textureY);
    }
}

TEST(CImageLayerDataTest, EdgePixelsAreNotWrittenForLayersInAPage) {
    // Edge pixels are extra rows and columns around a layer in a page. The writer leaves them out
    // and corrects the frame, so a reader never learns of them.
    CImageLayerData data;
    data.edgeFlags = CImageLayerData::EdgeLeft | CImageLayerData::EdgeTop;
    data.width = 10;
    data.height = 8;
    data.offsetX = 3;
    data.offsetY = 2;
    data.extraWidth = 4;
    data.extraHeight = 6;
    data.textureIndex = 0;
    data.textureX = 20;
    data.textureY = 30;
    const Bytes bytes = written(data);

    CImageLayerData read;
    // All four flags are set beforehand to show that reading clears them.
    read.edgeFlags = 15;
    ASSERT_EQ(0, readRecord(read, bytes, false));
    EXPECT_EQ(0, read.edgeFlags);
    // Left and top each take one pixel off the size, move the offset by one and add one to the
    // extra size. The sum stays the same: 10 + 4 and 9 + 5 are both 14. The position in the page
    // is written unchanged.
    EXPECT_EQ(9, read.width);
    EXPECT_EQ(7, read.height);
    EXPECT_EQ(4, read.offsetX);
    EXPECT_EQ(3, read.offsetY);
    EXPECT_EQ(5, read.extraWidth);
    EXPECT_EQ(7, read.extraHeight);
    EXPECT_EQ(20, read.textureX);
    EXPECT_EQ(30, read.textureY);

    // Outside a page the flags change nothing.
    data.textureIndex = -1;
    // With no pixels there is nothing to read from the source, so null will do. The call still
    // gives the layer a run-length block that can be written and read back.
    data.width = data.height = 0;
    data.encodeRunLength(nullptr, 32);
    ASSERT_EQ(0, readRecord(read, written(data), false));
    EXPECT_EQ(0, read.width);
    EXPECT_EQ(3, read.offsetX);
    EXPECT_EQ(4, read.extraWidth);
}

// The frame is the size plus the extra size, here 36 both ways, times the draw scale over the
// layer's scale. The result is cut, not rounded: 36 * 1.2 / 1.5 = 28.8 gives 28. Scale 0 would
// give infinity, which ends at the largest int.
TEST(CImageLayerDataTest, DrawSizeIsTheFrameAtTheDrawScale) {
    CImageLayerData data;
    data.scale = 1.5;
    data.width = 32;
    data.height = 30;
    data.extraWidth = 4;
    data.extraHeight = 6;
    EXPECT_EQ(24, data.getDrawWidth(1.0));
    EXPECT_EQ(24, data.getDrawHeight(1.0));
    EXPECT_EQ(36, data.getDrawWidth(1.5));
    EXPECT_EQ(28, data.getDrawWidth(1.2));
    data.scale = 0.0;
    EXPECT_EQ(std::numeric_limits<int>::max(), data.getDrawWidth(1.0));
}

TEST(CImageLayerDataTest, WriterRefusesValuesA16BitFieldCannotHold) {
    CImageLayerData data;
    // The layer is writable from the start, so a refusal comes from the field under test.
    data.encodeRunLength(nullptr, 32);
    for (int* field : {&data.width, &data.offsetY, &data.colorPosition, &data.channels}) {
        // The old value goes back after each pass, so that just one field is out of range at a
        // time. The fields are ints in memory, but the record has 16 signed bits for them, at most
        // 32767.
        const int kept = *field;
        *field = 40000;
        CWriteSeqBuffer out(256);
        EXPECT_EQ("Value 40000 does not fit a 16-bit field.", errorMessage(data.writeToStream(&out)));
        *field = kept;
    }
}

TEST(CImageLayerDataTest, SkipPassesOverExactlyOneRecord) {
    LayerRecord inPage;
    inPage.textureIndex = 0;
    for (LayerRecord const& r : {coverageRecord(), inPage}) {
        Bytes bytes = recordBytes(r);
        // A marker behind the record: if skipping took a byte too few or too many, the next read
        // would not give 0x5A. Both endings of a record are tried, the run-length block and the
        // page position.
        bytes.push_back(0x5A);
        CMemoryReader reader(bytes.data(), (int)bytes.size());
        ASSERT_EQ(0, CImageLayerData::skipStreamData(&reader));
        unsigned char next = 0;
        ASSERT_EQ(0, reader.read(&next, 1));
        EXPECT_EQ(0x5A, next);
    }
}

TEST(CImageLayerDataTest, RefusesFieldsNoReaderCanUse) {
    // Each case spoils one field of a record that is otherwise good. NaN has its own case because
    // it compares false with every number, so a plain test for "0 or less" would let it through.
    const struct {
        char const* what;
        void (*damage)(LayerRecord&);
    } cases[] = {
        {"no channels", [](LayerRecord& r) { r.channels = 0; }},
        {"five channels", [](LayerRecord& r) { r.channels = 5; }},
        {"negative width", [](LayerRecord& r) { r.width = -3; }},
        {"negative height", [](LayerRecord& r) { r.height = -1; }},
        {"colour position 256", [](LayerRecord& r) { r.colorPosition = 256; }},
        {"colour position -1", [](LayerRecord& r) { r.colorPosition = -1; }},
        {"scale 0", [](LayerRecord& r) { r.scale = 0.0; }},
        {"negative scale", [](LayerRecord& r) { r.scale = -1.5; }},
        {"scale NaN", [](LayerRecord& r) { r.scale = std::nan(""); }},
    };
    for (auto const& c : cases) {
        LayerRecord r = coverageRecord();
        c.damage(r);
        CImageLayerData data;
        // Position 0 means the message starts with this text. An empty message from a load that
        // worked gives npos and fails the check too.
        EXPECT_EQ(0u, errorMessage(readRecord(data, recordBytes(r), true)).find("Invalid image layer (")) << c.what;
        EXPECT_EQ(nullptr, data.getRunLengthData()) << c.what;
    }
}

TEST(CImageLayerDataTest, RefusesRunLengthDataThatCannotBeWalked) {
    using test::runLength;
    // Each block is for 3 x 2 pixels of 2 channels.
    Bytes offsetInHeader = runLength({{{2, 3, {1, 2, 3}}}, {}});
    // The header of a two-row block is 2 + 2 * 4 = 10 bytes, and byte 2 is the low byte of the
    // first row's offset. Offset 4 points back into that header.
    offsetInHeader[2] = 4;
    Bytes offsetPastEnd = runLength({{{2, 3, {1, 2, 3}}}, {}});
    // An offset equal to the block's size is the first one outside it.
    offsetPastEnd[2] = (unsigned char)offsetPastEnd.size();
    Bytes cutHeader = runLength({{{2, 40, {}}}, {}});
    // A run of 40 needs a second header byte, and this cuts it off.
    cutHeader.pop_back();
    // The runs of a row must add up to the width exactly: 2 is too few for 3, and 2 + 2 is too
    // many. A type 1 run stores every channel, so 3 pixels of 2 channels need 6 bytes and 5 fall
    // short.
    const struct {
        char const* what;
        Bytes block;
    } cases[] = {
        {"empty", {}},
        {"one byte", {2}},
        {"row count not the height", runLength({{}, {}, {}})},
        {"offsets cut", Bytes{2, 0, 0, 0, 0}},
        {"offset inside the offsets", offsetInHeader},
        {"offset past the end", offsetPastEnd},
        {"runs short of the width", runLength({{{2, 2, {1, 2}}}, {}})},
        {"runs beyond the width", runLength({{{2, 2, {1, 2}}, {0, 2, {}}}, {}})},
        {"run type 3", runLength({{{3, 3, {}}}, {}})},
        {"run of length 0", runLength({{{0, 0, {}}, {0, 3, {}}}, {}})},
        {"data past the end", runLength({{{1, 3, {1, 2, 3, 4, 5}}}, {}})},
        {"two-byte header cut", cutHeader},
    };
    for (auto const& c : cases) {
        LayerRecord r;
        r.width = 3;
        r.height = 2;
        r.channels = 2;
        r.pixels = c.block;
        for (bool lent : {true, false}) {
            CImageLayerData data;
            EXPECT_EQ(0u, errorMessage(readRecord(data, recordBytes(r), lent)).find("Invalid run-length data ("))
                << c.what;
            EXPECT_EQ(nullptr, data.getRunLengthData()) << c.what;
        }
    }
    // Rows may share their runs, and a width-0 row needs none.
    LayerRecord shared;
    shared.width = 3;
    shared.height = 2;
    shared.pixels = runLength({{{2, 3, {}}}, {}});
    // Gives the second row the offset of the first, so both decode from the same run of three full
    // pixels.
    shared.pixels[6] = shared.pixels[2];
    // The bytes need a name here because the layer borrows from them until decodeCoverage is done.
    const Bytes bytes = recordBytes(shared);
    CImageLayerData data;
    EXPECT_EQ("", errorMessage(readRecord(data, bytes, true)));
    EXPECT_EQ((Bytes{255, 255, 255, 255, 255, 255}), test::decodeCoverage(data));
}

TEST(CImageLayerDataTest, RawFormFromSourcePictures) {
    // Two pixels: (10, 20, 30, 40) and (50, 60, 70, 80), or their first three bytes.
    const unsigned char rgba[] = {10, 20, 30, 40, 50, 60, 70, 80};
    const unsigned char rgb[] = {10, 20, 30, 50, 60, 70};
    // Four channels keep the pixel, with 255 where the source has no fourth byte. Two channels
    // keep the first and the fourth byte. One channel keeps the fourth byte of a 32-bit pixel, but
    // the first byte of a 24-bit one. Three channels give zeros.
    const struct {
        int bits;
        int channels;
        Bytes raw;
    } cases[] = {
        {32, 4, {10, 20, 30, 40, 50, 60, 70, 80}},
        {32, 2, {10, 40, 50, 80}},
        {32, 1, {40, 80}},
        {24, 4, {10, 20, 30, 255, 50, 60, 70, 255}},
        {24, 2, {10, 255, 50, 255}},
        {24, 1, {10, 50}},
        {31, 1, {10, 50}}, // rounded down to 24
        {32, 3, {0, 0, 0, 0, 0, 0}},
    };
    for (auto const& c : cases) {
        CImageLayerData data;
        data.width = 2;
        data.height = 1;
        data.channels = c.channels;
        // Set beforehand to show that new pixels make the layer let go of the borrowed ones.
        data.externalPixels = rgba;
        data.setTextureData(c.bits / 8 * 8 == 24 ? rgb : rgba, c.bits);
        EXPECT_EQ(nullptr, data.externalPixels);
        EXPECT_TRUE(data.hasRawPixels());
        EXPECT_EQ(c.raw, Bytes(data.pixels.data, data.pixels.data + data.pixels.capacity))
            << c.bits << " bits, " << c.channels << " channels";
    }
}

TEST(CImageLayerDataTest, ResetKeepsOnlyThePagePosition) {
    CImageLayerData data;
    data.width = data.height = 4;
    data.channels = 2;
    // The vector dies at the end of this statement, so the layer has to have its own copy by then.
    // 4 x 4 pixels of 4 bytes make the 64.
    data.setTextureData(std::vector<unsigned char>(64, 9).data(), 32);
    data.scale = 3.0;
    data.edgeFlags = 5;
    data.textureIndex = 2;
    data.textureX = 7;
    data.textureY = 8;
    data.reset();
    EXPECT_EQ(1.0, data.scale);
    EXPECT_EQ(0, data.edgeFlags);
    EXPECT_EQ(0, data.width);
    EXPECT_EQ(128, data.colorPosition);
    EXPECT_EQ(1, data.channels);
    EXPECT_EQ(nullptr, data.pixels.data);
    // Index -1 says that the layer is in no page, so the position that stays behind has no meaning
    // until an index is set again.
    EXPECT_EQ(-1, data.textureIndex);
    EXPECT_EQ(7, data.textureX);
    EXPECT_EQ(8, data.textureY);
}

} // namespace
} // namespace zek::image_layer_data_test

/*
 * Converts a layer's pixels into raw or run-length form, checks run-length blocks and moves
 * records through streams. A run-length block starts with a 16-bit row count and one 32-bit offset
 * per row, followed by the runs the offsets point to. The pixels are either owned or lent by the
 * stream, and a lent block takes precedence in the getters. Reading validates the fields and the
 * block before accepting them, because drawing code follows the offsets and headers directly.
 */
#include "CImageLayerData.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "CArray.h"
#include "CErrorCode.h"

namespace zek {

namespace {

// Fields 1 to 10 of a record: scale, six sizes and offsets, colour position,
// advance and channels.
constexpr int RecordFieldBytes = 32;

unsigned le32(unsigned char const* b) {
    // Widening to unsigned first matters for the top byte: 128 or more shifted by 24 does not fit
    // a signed int.
    return (unsigned)b[0] | (unsigned)b[1] << 8 | (unsigned)b[2] << 16 | (unsigned)b[3] << 24;
}

void putLE32(unsigned char* b, unsigned v) {
    b[0] = (unsigned char)v;
    b[1] = (unsigned char)(v >> 8);
    b[2] = (unsigned char)(v >> 16);
    b[3] = (unsigned char)(v >> 24);
}

int floorToInt(double value) {
    const double f = std::floor(value);
    // Casting an out-of-range double to int is undefined, so results are pinned to the int range.
    if (!(f >= INT_MIN)) return INT_MIN; // NaN too
    if (f > INT_MAX) return INT_MAX;
    return (int)f;
}

bool is24Bit(int bitsPerPixel) {
    // The integer division drops the remainder, so any depth from 24 to 31 counts as 24 and is
    // read with 3 bytes a pixel.
    return bitsPerPixel / 8 * 8 == 24;
}

// Data bytes a pixel of a run type carries.
int runPixelBytes(int type, int channels) {
    // With 4 channels an opaque pixel takes 3 bytes and a translucent one 4; with 1 channel they
    // take 0 and 1. writeRun must emit exactly these amounts, or the validator loses its place.
    return type == CImageLayerData::RunTransparent ? 0
           : type == CImageLayerData::RunTranslucent ? channels
                                                     : channels - 1;
}

// Collects one row's runs of a source picture into the block being built.
class RunWriter {
public:
    RunWriter(CArray<unsigned char, 32>& out, int stride, bool hasCoverage, int channels)
        : out_(out), stride_(stride), hasCoverage_(hasCoverage), channels_(channels) {}

    int typeOf(unsigned char const* pixel) const {
        // Both comparisons are strict, so a coverage equal to either threshold is translucent and
        // keeps its exact value.
        const int coverage = coverageOf(pixel);
        if (coverage < CImageLayerData::TransparentCoverage) return CImageLayerData::RunTransparent;
        if (coverage > CImageLayerData::OpaqueCoverage) return CImageLayerData::RunOpaque;
        return CImageLayerData::RunTranslucent;
    }

    // One run of length pixels from first.
    void writeRun(int type, int length, unsigned char const* first) {
        // A short header is the length shifted left by 3 plus the type, with bit 2 clear. Length
        // 31 gives at most 248 + 3 = 251, which still fits one byte.
        if (length < 32) {
            out_.add((unsigned char)(length * 8 + type));
        } else {
            // Bit 2 announces a second header byte. Length 40 gives 320 + 4 + type, stored as 68 +
            // type and then 1; shifting the joined value right by 3 returns 40. Lengths up to 8191
            // fit the 16 bits.
            const int header = length * 8 + 4 + type;
            out_.add((unsigned char)header);
            out_.add((unsigned char)(header >> 8));
        }
        // A transparent run is its header alone; the reader just moves on by its length.
        if (type == CImageLayerData::RunTransparent) return;
        for (int i = 0; i < length; ++i) {
            unsigned char const* pixel = first + (long)i * stride_;
            for (int c = 0; c < channels_ - 1; ++c)
                out_.add(pixel[c]);
            // Coverage follows the tone bytes and is stored for translucent pixels only, since
            // opaque runs imply it.
            if (type == CImageLayerData::RunTranslucent) out_.add((unsigned char)coverageOf(pixel));
        }
    }

private:
    // A picture without a coverage byte counts as fully covered, and its missing fourth byte is
    // not read.
    int coverageOf(unsigned char const* pixel) const { return hasCoverage_ ? pixel[3] : 255; }

    CArray<unsigned char, 32>& out_;
    int stride_;
    bool hasCoverage_;
    int channels_;
};

} // namespace

void CImageLayerData::reset() {
    scale = 1.0;
    edgeFlags = 0;
    width = height = offsetX = offsetY = extraWidth = extraHeight = 0;
    colorPosition = 128;
    advance = 0.0;
    channels = 1;
    pixels.replaceStorage(0);
    externalPixels = nullptr;
    externalSize = 0;
    textureIndex = -1;
}

void CImageLayerData::setTextureData(unsigned char const* source, int bitsPerPixel) {
    const long count = (long)width * height;
    // hasRawPixels recognises the raw form by exactly this size: width times height times
    // channels.
    pixels.replaceStorage((int)(count * channels));
    externalPixels = nullptr;
    externalSize = 0;
    if (count <= 0) return;
    unsigned char* out = pixels.data;
    // Channel counts the switch does not handle leave the block at zero.
    std::memset(out, 0, (size_t)pixels.capacity);
    const bool rgb = is24Bit(bitsPerPixel);
    const int stride = rgb ? 3 : 4;
    for (long i = 0; i < count; ++i) {
        unsigned char const* p = source + i * stride;
        const unsigned char coverage = rgb ? 255 : p[3];
        switch (channels) {
        case 4:
            *out++ = p[0];
            *out++ = p[1];
            *out++ = p[2];
            *out++ = coverage;
            break;
        case 2:
            *out++ = p[0];
            *out++ = coverage;
            break;
        // The single channel holds coverage for a 32-bit source, but the first colour byte for a
        // 24-bit one, which has no coverage.
        case 1:
            *out++ = rgb ? p[0] : coverage;
            break;
        default:
            return;
        }
    }
}

void CImageLayerData::encodeRunLength(unsigned char const* source, int bitsPerPixel) {
    const bool rgb = is24Bit(bitsPerPixel);
    const int stride = rgb ? 3 : 4;
    const int rows = height > 0 ? height : 0;
    // Three rows make a head of 2 + 12 = 14 bytes, so the first run starts at offset 14.
    const int head = 2 + 4 * rows;
    CArray<unsigned char, 32> block;
    block.setItemCount(head);
    // Offset 0 marks a row without runs. It cannot be mistaken for a real offset, since runs start
    // after the head.
    std::memset(block.getPtr(), 0, (size_t)head);
    RunWriter runs(block, stride, !rgb, channels);

    for (int row = 0; row < rows; ++row) {
        unsigned char const* line = source + (long)row * width * stride;
        const int start = block.getCount();
        int type = -1, length = 0;
        unsigned char const* first = line;
        bool onlyTransparent = true;
        for (int x = 0; x < width; ++x) {
            unsigned char const* pixel = line + (long)x * stride;
            const int t = runs.typeOf(pixel);
            // A run also ends at the maximum length, so a long even stretch becomes several runs
            // of the same type.
            if (t != type || length == MaxRunLength) {
                // The length is 0 only at the first pixel of a row, when there is no run to write
                // yet.
                if (length > 0) runs.writeRun(type, length, first);
                type = t;
                length = 0;
                first = pixel;
            }
            ++length;
            onlyTransparent = onlyTransparent && t == RunTransparent;
        }
        // Truncating to the row's start also removes transparent runs already written because the
        // row exceeded the maximum length. A width of 0 ends up here too.
        if (onlyTransparent) {
            // Nothing of the row is drawn: no runs, offset 0.
            block.setItemCount(start);
            continue;
        }
        // The loop writes a run only when the next one begins, so the row's last run is still
        // pending.
        runs.writeRun(type, length, first);
        // The pointer is fetched again for each row because adding runs can move the block.
        putLE32(block.getPtr() + 2 + 4 * row, (unsigned)start);
    }
    block[0] = (unsigned char)rows;
    block[1] = (unsigned char)(rows >> 8);

    // The storage is sized to the block exactly, as getRunLengthSize reports the capacity as the
    // data size.
    pixels.replaceStorage(block.getCount());
    std::memcpy(pixels.data, block.getPtr(), (size_t)block.getCount());
    externalPixels = nullptr;
    externalSize = 0;
}

bool CImageLayerData::isValidRunLength(unsigned char const* block, long long size, int width, int height,
                                       int channels) {
    if (!block || size < 2 || width < 0 || height < 0 || channels < 1 || channels > MaxChannels) return false;
    const int rows = block[0] | block[1] << 8;
    const long long head = 2 + 4LL * rows;
    // The whole offset table must fit before any entry is read. The row count must equal the
    // height, since the table is indexed by row.
    if (rows != height || size < head) return false;
    for (int row = 0; row < rows; ++row) {
        const long long offset = le32(block + 2 + 4 * row);
        if (offset == 0) continue;
        // A used offset has to point past the table and inside the block.
        if (offset < head || offset >= size) return false;
        long long pos = offset;
        long long covered = 0;
        while (covered < width) {
            if (pos >= size) return false;
            int header = block[pos++];
            if (header & 4) {
                if (pos >= size) return false;
                header |= block[pos++] << 8;
            }
            const int type = header & 3, length = header >> 3;
            // A run of length 0 would cover nothing, and type bits above RunOpaque name no run.
            if (type > RunOpaque || length == 0) return false;
            covered += length;
            // The runs of a row must end exactly at the width: for width 10, runs of 6 and 4 pass,
            // while 6 and 5 reach 11 and fail.
            if (covered > width) return false;
            pos += (long long)length * runPixelBytes(type, channels);
            // Ending exactly at the block's size is allowed, as the last run of the last row does.
            if (pos > size) return false;
        }
    }
    return true;
}

unsigned char const* CImageLayerData::getRunLengthData() const {
    return externalPixels ? externalPixels : pixels.data;
}

int CImageLayerData::getRunLengthSize() const {
    return externalPixels ? externalSize : pixels.capacity;
}

bool CImageLayerData::hasRawPixels() const {
    // Ruling out negative sizes first keeps two negatives from multiplying into a matching
    // positive size.
    if (width < 0 || height < 0 || channels < 1 || channels > MaxChannels) return false;
    return pixels.data && (long long)width * height * channels == pixels.capacity;
}

int CImageLayerData::getDrawWidth(double drawScale) const {
    // The extra width counts towards the drawn size, and the result is rounded down: 21 pixels at
    // scale 2 drawn at 1.5 give 15.75, so 15.
    return floorToInt((double)(width + extraWidth) * drawScale / scale);
}

int CImageLayerData::getDrawHeight(double drawScale) const {
    return floorToInt((double)(height + extraHeight) * drawScale / scale);
}

long CImageLayerData::checkFields() const {
    // Scale is a divisor when drawing sizes are computed, so zero, infinity and NaN are refused
    // along with negatives.
    if (width >= 0 && height >= 0 && channels >= 1 && channels <= MaxChannels && colorPosition >= 0 &&
        colorPosition <= 255 && std::isfinite(scale) && scale > 0.0)
        return 0;
    return ZEK_ERROR(0, "Other/CImageLayerData", CString::EmptyString,
                     "@zekstr_CImageLayerData_readFromStream_InvalidLayer Invalid image layer (width %1, height "
                     "%2, channels %3, colour position %4, or a scale that is not positive).",
                     CString::itos(width), CString::itos(height), CString::itos(channels),
                     CString::itos(colorPosition));
}

long CImageLayerData::readFromStream(CInputStream* stream) {
    // Old pixels and edge flags are dropped first, so a failed read does not pair new fields with
    // an old picture.
    edgeFlags = 0;
    externalPixels = nullptr;
    externalSize = 0;
    pixels.replaceStorage(0);
    if (long err = stream->readDouble(scale)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    for (int* field : {&width, &height, &offsetX, &offsetY, &extraWidth, &extraHeight, &colorPosition})
        if (long err = stream->readInt16(*field)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    if (long err = stream->readDouble(advance)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    if (long err = stream->readInt16(channels)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    if (long err = stream->readInt16(textureIndex)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    if (long err = checkFields()) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");

    // A record in a texture ends with its position on the page; it has no pixel bytes of its own.
    if (textureIndex >= 0) {
        if (long err = stream->readInt16(textureX)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
        if (long err = stream->readInt16(textureY)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
        return 0;
    }

    long long size = 0;
    if (long err = stream->readDWord32LE(size)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    // The size is checked before it is narrowed to int and used for an allocation.
    if (long err = stream->checkReadSize(size, CInputStream::MaxBlockSize))
        return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    unsigned char const* lent = nullptr;
    if (long err = stream->borrowData((int)size, lent)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    if (!lent) {
        pixels.replaceStorage((int)size);
        if (long err = stream->read(pixels.data, (int)size)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    }
    // The renderer walks the block by its row offsets and run headers.
    if (!isValidRunLength(lent ? lent : pixels.data, size, width, height, channels)) {
        // A lent block has not been stored yet, so after a failure the record keeps neither kind
        // of pixels.
        pixels.replaceStorage(0);
        return ZEK_ERROR(0, "Other/CImageLayerData", CString::EmptyString,
                         "@zekstr_CImageLayerData_readFromStream_InvalidRunLength Invalid run-length data "
                         "(%1 bytes for %2 x %3 pixels of %4 channels).",
                         CString::itos(size), CString::itos(width), CString::itos(height),
                         CString::itos(channels));
    }
    if (lent) {
        // Only the pointer is kept, so the lent bytes must stay valid as long as this record uses
        // them.
        externalPixels = lent;
        externalSize = (int)size;
    }
    return 0;
}

long CImageLayerData::skipStreamData(CInputStream* stream) {
    // Scale 8, seven 16-bit fields 14, advance 8 and channels 2 make 32 bytes, which leaves the
    // stream at the texture index.
    if (long err = stream->skip(RecordFieldBytes)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    int index = 0;
    if (long err = stream->readInt16(index)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    // A texture record has two 16-bit coordinates left, 4 bytes; any other has its size and
    // run-length block.
    if (long err = index >= 0 ? stream->skip(4) : stream->skipData())
        return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    return 0;
}

long CImageLayerData::writeToStream(COutputStream* stream) const {
    const bool inTexture = textureIndex >= 0;
    // Edge pixels are taken out of the written size only for texture records; a run-length block
    // must keep the width and height it was encoded with.
    const int left = inTexture && (edgeFlags & EdgeLeft) ? 1 : 0;
    const int right = inTexture && (edgeFlags & EdgeRight) ? 1 : 0;
    const int top = inTexture && (edgeFlags & EdgeTop) ? 1 : 0;
    const int bottom = inTexture && (edgeFlags & EdgeBottom) ? 1 : 0;

    if (long err = stream->write(&scale, 8)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    // What leaves the size moves into the offset and extra size, so the drawn size stays the same.
    // Width 20, offset 3 and extra 0 with both side edges become 18, 4 and 2, and 18 + 2 is still
    // 20.
    for (int value : {width - left - right, height - top - bottom, offsetX + left, offsetY + top,
                      extraWidth + left + right, extraHeight + top + bottom, colorPosition})
        if (long err = stream->writeInt16(value)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    if (long err = stream->write(&advance, 8)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    if (long err = stream->writeInt16(channels)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    if (long err = stream->writeInt16(textureIndex)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    if (inTexture) {
        if (long err = stream->writeInt16(textureX)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
        if (long err = stream->writeInt16(textureY)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
        return 0;
    }
    const int size = getRunLengthSize();
    if (long err = stream->writeDWord32LE(size)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    // An empty block is written as its zero size alone.
    if (size > 0)
        if (long err = stream->write(getRunLengthData(), size)) return ZEK_PASS_ERROR(err, "Other/CImageLayerData");
    return 0;
}

} // namespace zek

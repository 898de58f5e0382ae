#pragma once
#include "CBuffer.h"
#include "CInputStream.h"
#include "COutputStream.h"

namespace zek {

// The pixel record of one image layer at one resolution: the pixel data, where they
// sit in the image's frame, the colour-table position at which the layer is tinted,
// a glyph's advance, and where the pixels are held:
// - in a texture page of the owning image set (textureIndex >= 0; textureX/Y give
//   the page position of the first logical pixel),
// - in place inside a read-only embedded resource (externalPixels, run-length form),
// - or in the own buffer `pixels` (run-length form, or the raw form handed to
//   texture packing).
//
// Raw form: height rows of width pixels of `channels` bytes, coverage last (for one
// channel the coverage alone). Run-length form, little-endian: u16 row count (=
// height), u32 row offsets from the block's start (0: the row is transparent and
// has no runs), then per row runs that cover exactly width pixels. A run header is
// one byte (length * 8 + type, length below 32) or a u16 (length * 8 + 4 + type);
// length 1 to 8191; type 0 transparent (no data), 1 translucent (`channels` bytes a
// pixel, coverage last), 2 opaque (`channels` - 1 bytes a pixel, coverage 255).
//
// Records read from a stream are checked: 1 to 4 channels, sizes and colour
// position in range, a positive scale, and a run-length block whose rows lie inside
// it and whose runs sum to the width. Plain data; one thread at a time.
class CImageLayerData {
public:
    using ByteBuffer = CInputStream::ByteBuffer;

    // edgeFlags: the pixel data carry one extra column or row of edge pixels.
    static constexpr int EdgeLeft = 1;
    static constexpr int EdgeRight = 2;
    static constexpr int EdgeTop = 4;
    static constexpr int EdgeBottom = 8;

    static constexpr int RunTransparent = 0;
    static constexpr int RunTranslucent = 1;
    static constexpr int RunOpaque = 2;
    static constexpr int MaxRunLength = 8191;
    static constexpr int MaxChannels = 4;

    // Source pixels whose coverage is below this are transparent, above
    // OpaqueCoverage opaque, translucent between.
    static constexpr int TransparentCoverage = 6;
    static constexpr int OpaqueCoverage = 249;

    // Turns a source picture of width x height pixels (bitsPerPixel 24 or 32, rows
    // back to back) into the raw form in a new own buffer; clears externalPixels.
    void setTextureData(unsigned char const* source, int bitsPerPixel);
    // Encodes the run-length form of a source picture (24 or 32 bits a pixel, the
    // coverage in the fourth byte; 24-bit sources are opaque throughout) into a new
    // own buffer, for the record's width, height and channels; clears
    // externalPixels.
    void encodeRunLength(unsigned char const* source, int bitsPerPixel);
    // The values of a new record; releases the own buffer (textureX/Y stay).
    void reset();

    // One record of the image-set stream form. A pixel block that the stream lends
    // in place is used there (externalPixels); any other is copied. On failure the
    // fields read so far keep their new values.
    long readFromStream(CInputStream* stream);
    // Passes over one record without storing or checking it.
    static long skipStreamData(CInputStream* stream);
    // The record without the edge pixels the packer relied on. The pixel block is
    // the run-length data in use (external, else own). Fields that do not fit
    // 16 bits are refused.
    long writeToStream(COutputStream* stream) const;

    // The whole frame at a draw scale: floor((width + extraWidth) * drawScale /
    // scale), likewise for the height; clamped to the int range.
    int getDrawWidth(double drawScale) const;
    int getDrawHeight(double drawScale) const;

    // The run-length block in use (external, else own) and its size; null when the
    // record has none.
    unsigned char const* getRunLengthData() const;
    int getRunLengthSize() const;
    // Whether the own buffer holds exactly the raw form of width x height pixels.
    bool hasRawPixels() const;

    // Whether the block is a run-length form of width x height pixels of `channels`
    // bytes that every reader can walk without leaving it.
    static bool isValidRunLength(unsigned char const* block, long long size, int width, int height, int channels);

    double scale = 1.0;
    int edgeFlags = 0;
    int width = 0;
    int height = 0;
    int offsetX = 0;
    int offsetY = 0;
    int extraWidth = 0;
    int extraHeight = 0;
    int colorPosition = 128;
    double advance = 0.0;
    int channels = 1;
    ByteBuffer pixels; // owned
    // Run-length bytes inside an embedded resource (never freed); wins over pixels.
    unsigned char const* externalPixels = nullptr;
    int externalSize = 0; // bytes of the block at externalPixels
    int textureIndex = -1;
    int textureX = 0;
    int textureY = 0;

private:
    // Refuses a record whose fields no reader can use.
    long checkFields() const;
};

} // namespace zek

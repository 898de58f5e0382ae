#pragma once
#include "CArray.h"
#include "CBuffer.h"
#include "CDataSet.h"

namespace zek {

// One anti-aliasing footprint for thick lines of one width: coverage stamps of a
// disc of the brush's radius, n x n pixels each, stored for 2^k x 2^k sub-pixel
// offsets. The byte for sub-pixel offset (px, py), pixel row r and column c lies at
// ((py * 2^k) + px) * n * n + r * n + c; 0 is no coverage, 255 full. Stamp (px, py)
// covers a disc whose centre lies radius + px / 2^k pixels right of and
// radius + py / 2^k pixels below the stamp's top-left corner.
//
// The coverage bytes are either own (a buffer, inline up to 48 bytes) or borrowed
// from an embedded resource (never freed here); the borrowed ones win. Records
// read from a stream always hold exactly n * n * 4^k bytes. Plain data; used on the
// editor's main thread, read by render threads while it waits.
class CBrush {
public:
    using ByteBuffer = CBuffer<unsigned char, 48, CZekMemAllocator>;

    // Limits of a record that the reader accepts: a footprint of 1 to MaxFootprint
    // pixels and up to MaxSubPixelBits sub-pixel bits.
    static constexpr unsigned MaxFootprint = 64;
    static constexpr unsigned MaxSubPixelBits = 6;

    CBrush() = default;
    CBrush(CBrush const&) = delete;
    CBrush& operator=(CBrush const&) = delete;

    // One record: radius, size (doubles), footprint, sub-pixel bits, data length
    // (u32) and the coverage bytes. A stream that offers its bytes in place lends
    // them; any other is copied. A record whose length is not n * n * 4^k, or whose
    // n or k is out of bounds, is refused.
    long readFromStream(CInputStream* stream);
    // The same record; the data in use, whether own or borrowed.
    long writeToStream(COutputStream* stream) const;
    // Frees the own data and zeroes every field; returns 0.
    long reset();

    // The coverage bytes in use (borrowed, else own) and their count.
    unsigned char const* getData() const { return borrowedData ? borrowedData : ownData.data; }
    int getDataLength() const;

    double radius = 0.0;
    ByteBuffer ownData;
    unsigned char const* borrowedData = nullptr;
    double size = 0.0; // the line width the brush draws
    unsigned footprint = 0;
    unsigned subPixelBits = 0;
};

// A brush set (".bs"): one brush per line width, in file order, looked up by the
// nearest width. Data set id 'brsh'. Stream form: u32 version (1), u32 brush count,
// then the brush records. Owns its brushes; a load or clear invalidates brushes
// handed out before. Main thread.
class CBrushSet : public CDataSet {
public:
    static constexpr int DataSetId = 0x68737262; // 'brsh'

    ~CBrushSet() override = default;

    int getDataSetId() override { return DataSetId; }
    // Replaces the set. Another version gives an empty set and success. A failing
    // record ends the load with its error; the brushes before it stay.
    long loadSetFromStream(CInputStream* stream) override;
    long storeSetToStream(COutputStream* stream) override;

    void clear() { brushes_.clear(); }
    // The brush whose size is nearest (the first of equally near ones); null for an
    // empty set or a size 99999 or more away from every brush.
    CBrush const* findBrush(double size) const;

    int getCount() const { return brushes_.getCount(); }
    CBrush const& getBrush(int index) const { return brushes_[index]; }
    // Appends an empty brush for the caller to fill (used by generators).
    CBrush& addBrush() { return brushes_.add(); }

private:
    CStructArray<CBrush, 32> brushes_;
};

} // namespace zek

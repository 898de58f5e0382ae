/*
 * Reads and writes brush records and sets of them, and picks the brush for a line width. Loading a
 * set checks the version, then lets each brush read itself from the stream, borrowing the coverage
 * bytes where the stream can lend them and copying them otherwise. Both kinds are reached through
 * getData() and getDataLength(), which storing uses too.
 */
#include "CBrush.h"

#include <bit>
#include <cmath>

#include "CErrorCode.h"

namespace zek {

// The fields of a record pass through raw reads and writes, so memory order is file order.
static_assert(std::endian::native == std::endian::little, "brush records are stored little-endian");

namespace {

// Radius, size, footprint, sub-pixel bits and data length.
constexpr int RecordHeadBytes = 28;

// n * n * 4^k, for footprints and sub-pixel bits within the reader's limits.
long long stampBytes(unsigned footprint, unsigned subPixelBits) {
    // The cast widens before multiplying, and the product is formed before the shift. A footprint
    // of 4 with 2 sub-pixel bits gives 16 << 4 = 256 bytes; the largest accepted record, 64 with 6
    // bits, gives 16777216, which fits an int.
    return (long long)footprint * footprint << (2 * subPixelBits);
}

} // namespace

// --- CBrush ---

int CBrush::getDataLength() const {
    // For own data the length is the buffer's capacity, so code that fills a brush by hand must
    // size the buffer to exactly the stamp bytes; the reader refuses any other length.
    if (!borrowedData) return ownData.capacity;
    return (int)stampBytes(footprint, subPixelBits);
}

long CBrush::reset() {
    ownData.replaceStorage(0);
    borrowedData = nullptr;
    radius = size = 0.0;
    footprint = subPixelBits = 0;
    return 0;
}

// Fields are overwritten as they are read, so after an error the brush is half filled and must not
// be used. The limits on footprint and bits are tested before stampBytes() is called, which keeps
// its shift in range.
long CBrush::readFromStream(CInputStream* stream) {
    if (long err = stream->readDouble(radius)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    if (long err = stream->readDouble(size)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    if (long err = stream->read(&footprint, 4)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    if (long err = stream->read(&subPixelBits, 4)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    long long length = 0;
    if (long err = stream->readDWord32LE(length)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    // The line drawer indexes stamps by n and k: data of any other length would be
    // read out of bounds.
    if (footprint < 1 || footprint > MaxFootprint || subPixelBits > MaxSubPixelBits ||
        length != stampBytes(footprint, subPixelBits))
        return ZEK_ERROR(0, "Other/CBrush", CString::EmptyString,
                         "@zekstr_CBrush_readFromStream_InvalidData Invalid brush data (footprint %1, "
                         "sub-pixel bits %2, length %3).",
                         CString::itos((long long)footprint), CString::itos((long long)subPixelBits),
                         CString::itos(length));
    if (long err = stream->checkReadSize(length, CInputStream::MaxBlockSize))
        return ZEK_PASS_ERROR(err, "Other/CBrush");

    // A null pointer with no error means the stream cannot lend its bytes. Lent bytes stay in the
    // stream's memory, which has to outlive the brush's use of them.
    unsigned char const* lent = nullptr;
    if (long err = stream->borrowData((int)length, lent)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    if (lent) {
        ownData.replaceStorage(0);
        borrowedData = lent;
        return 0;
    }
    // Borrowed bytes win in getData(), so an old pointer would hide the copy read below when a
    // brush is reused.
    borrowedData = nullptr;
    ownData.replaceStorage((int)length);
    if (long err = stream->read(ownData.data, (int)length)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    return 0;
}

long CBrush::writeToStream(COutputStream* stream) const {
    const int length = getDataLength();
    if (long err = stream->write(&radius, 8)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    if (long err = stream->write(&size, 8)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    if (long err = stream->write(&footprint, 4)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    if (long err = stream->write(&subPixelBits, 4)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    if (long err = stream->writeDWord32LE(length)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    if (length > 0)
        if (long err = stream->write(getData(), length)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    return 0;
}

// --- CBrushSet ---

long CBrushSet::loadSetFromStream(CInputStream* stream) {
    clear();
    bool known = false;
    if (long err = readVersion(stream, known)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    // The rest of the stream is left unread.
    if (!known) return 0;
    int count = 0;
    // A record takes at least its head of 8 + 8 + 4 + 4 + 4 = 28 bytes, which is the size per
    // entry given along with the count.
    if (long err = stream->readCount(count, RecordHeadBytes)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    for (int i = 0; i < count; ++i) {
        CBrush& brush = brushes_.add();
        if (long err = brush.readFromStream(stream)) {
            // Removes the half-read record, so that findBrush() cannot hand it out.
            brushes_.erase(brushes_.getCount() - 1);
            return ZEK_PASS_ERROR(err, "Other/CBrush");
        }
    }
    return 0;
}

long CBrushSet::storeSetToStream(COutputStream* stream) {
    if (long err = writeVersion(stream)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    if (long err = stream->writeDWord32LE(brushes_.getCount())) return ZEK_PASS_ERROR(err, "Other/CBrush");
    for (int i = 0; i < brushes_.getCount(); ++i)
        if (long err = brushes_[i].writeToStream(stream)) return ZEK_PASS_ERROR(err, "Other/CBrush");
    return 0;
}

// With sizes 1, 2 and 4, a width of 3 is 2, 1 and 1 away; the strict comparison keeps the brush of
// size 2. The pointer refers into the set and is valid only until the set changes.
CBrush const* CBrushSet::findBrush(double size) const {
    CBrush const* best = nullptr;
    double bestDistance = 99999.0;
    for (int i = 0; i < brushes_.getCount(); ++i) {
        const double distance = std::fabs(brushes_[i].size - size);
        if (distance < bestDistance) {
            best = &brushes_[i];
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace zek

// The compressed block: id, size, Adler-32 of the size field, then a zlib stream
// (or, in the LZF form, the packed count and LZF data).
#include "CCompressedBlock.h"

#include <liblzf/lzf.h>
#include <zlib.h>

#include "CErrorCode.h"
#include "CInputStream.h"
#include "COutputStream.h"
#include "CZipStream.h"

namespace zek {

namespace {

// Shifts instead of a memory copy keep the stored order the same on every machine: 0x01020304 is
// written as 04 03 02 01.
void putLE32(unsigned char* b, unsigned v) {
    b[0] = (unsigned char)v;
    b[1] = (unsigned char)(v >> 8);
    b[2] = (unsigned char)(v >> 16);
    b[3] = (unsigned char)(v >> 24);
}

unsigned getLE32(unsigned char const* b) {
    // The bytes are widened to unsigned before the shift, since a top byte of 0x80 or more would
    // not fit a signed int.
    return (unsigned)b[0] | (unsigned)b[1] << 8 | (unsigned)b[2] << 16 | (unsigned)b[3] << 24;
}

unsigned checkOf(unsigned char const* bytes, unsigned count) {
    // The inner call with a null buffer yields Adler-32's start value, 1. Four zero bytes, the
    // size field of an empty block, therefore give 0x00040001.
    return (unsigned)adler32(adler32(0, nullptr, 0), bytes, count);
}

// Replaces out's storage by exactly size bytes.
void resize(CInputStream::ByteBuffer& out, int size) {
    // allocinit does not release an earlier block, so that is done first. With size 0 it still
    // sets data, to the inline room, and capacity becomes 0.
    out.freeData();
    out.data = nullptr;
    out.allocinit(size);
}

} // namespace

// For 64 bytes this gives 66 + 16 = 82. The arithmetic is done in long long because size * 33
// leaves the int range from about 65 million bytes on. The reader applies the same bound to stored
// sizes, so lowering it would make it refuse blocks already written.
long long getLZFPackedBound(long long size) {
    // A literal run of 32 bytes costs one control byte; the compressor also wants
    // a few bytes of room beyond its last output.
    return size * 33 / 32 + 16;
}

// The whole capacity of data counts as payload, so the caller must have sized the buffer exactly.
// The head goes out uncompressed, and the zlib stream follows it directly on this same stream.
long COutputStream::writeCompressedData(ByteBuffer const& data, int id) {
    unsigned char head[12];
    putLE32(head, (unsigned)id);
    putLE32(head + 4, (unsigned)data.capacity);
    putLE32(head + 8, checkOf(head + 4, 4));
    if (long err = write(head, 12)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    COutputZipStream zip;
    if (long err = zip.open(this, Z_DEFAULT_COMPRESSION)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    if (long err = zip.write(data.data, data.capacity)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    // Deflate may hold output back until its stream is finished, so a write error can first show
    // up here.
    if (long err = zip.close()) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    return 0;
}

// Checks run from cheap to costly: the id, the check value, the plausibility of the size, and only
// then the allocation and the inflating. A failure before the resize leaves out untouched; a later
// one leaves it resized with incomplete contents.
long CInputStream::readCompressedData(ByteBuffer& out, int id, long long limit) {
    int storedId = 0;
    if (long err = readInt32(storedId)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    if (storedId != id)
        return ZEK_ERROR(
            0, "Core/CCompressedBlock", getFullName(),
            "@zekstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading "
            "compressed data (expected %1, read %2).",
            CString::itos(id), CString::itos(storedId));
    // The id has already been consumed, so these are bytes 4 to 11 of the written head: the size,
    // then its check value.
    unsigned char head[8];
    if (long err = read(head, 8)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    const unsigned stored = getLE32(head + 4), computed = checkOf(head, 4);
    if (stored != computed)
        return ZEK_ERROR(
            0, "Core/CCompressedBlock", getFullName(),
            "@zekstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading "
            "compressed data (expected %1, read %2).",
            CString::itos((int)stored), CString::itos((int)computed));
    // The check covers only the size field, which anyone can forge: bound the size
    // by what the rest of the stream could inflate to before allocating it.
    const long long size = getLE32(head);
    // The size is held in a long long so that a stored value above 0x7FFFFFFF stays positive and
    // meets the limit here, before the casts to int below. A caller's limit can lower MaxBlockSize
    // but not raise it.
    if (long err = checkReadSize(size, limit < MaxBlockSize ? limit : MaxBlockSize, 1, MaxZlibExpansion))
        return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    resize(out, (int)size);
    CInputZipStream zip;
    if (long err = zip.open(this)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    if (long err = zip.read(out.data, (int)size)) {
        // The caller gets the read error, so a second error from close is released here rather
        // than dropped.
        freeErrorCode(zip.close());
        return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    }
    if (long err = zip.close()) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    return 0;
}

// Compression runs before the head is written because the head carries the packed count. A failed
// compression thus leaves nothing in the stream. An empty buffer skips the compressor and is
// stored as a head with both counts 0.
long COutputStream::writeCompressedDataLZF(ByteBuffer const& data, int id) {
    const int size = data.capacity > 0 ? data.capacity : 0;
    CFixedBuffer<unsigned char> packedBytes;
    unsigned packed = 0;
    if (size > 0) {
        const long long bound = getLZFPackedBound(size);
        packedBytes.allocate((int)(bound < 0x7FFFFFFF ? bound : 0x7FFFFFFF));
        packed = lzf_compress(data.data, (unsigned)size, packedBytes.data,
                              (unsigned)(bound < 0x7FFFFFFF ? bound : 0x7FFFFFFF));
        // 0 means the output did not fit: storing it would lose the payload.
        if (packed == 0)
            return ZEK_ERROR(
                0, "Core/CCompressedBlock", getFullName(),
                "@zekstr_COutputStream_writeCompressedDataLZF_CompressError LZF compression of %1 bytes "
                "failed.",
                CString::itos(size));
    }
    unsigned char head[16];
    putLE32(head, (unsigned)id);
    putLE32(head + 4, (unsigned)size);
    putLE32(head + 8, packed);
    // Covers both counts, bytes 4 to 11, but neither the id nor the packed data.
    putLE32(head + 12, checkOf(head + 4, 8));
    if (long err = write(head, 16)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    if (long err = write(packedBytes.data, (int)packed)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    return 0;
}

namespace {

// The bytes lzf_decompress would produce from packed into room for size bytes, by
// the same checks but writing nothing: 0 for data that overrun the room or the
// input, or reach back before the start.
unsigned lzfDecodedSize(unsigned char const* packed, unsigned packedSize, unsigned size) {
    // The first control byte is read before the loop tests for the end, so packedSize must be at
    // least 1. op counts the bytes that would have been produced so far and stands in for the
    // output position.
    unsigned char const* ip = packed;
    unsigned char const* const end = packed + packedSize;
    long long op = 0;
    do {
        unsigned ctrl = *ip++;
        if (ctrl < 32) {
            // A control byte below 32 starts a literal run of one byte more than its value: 0
            // means 1 byte, 31 means 32.
            ++ctrl;
            if (op + ctrl > size || ctrl > (unsigned)(end - ip)) return 0;
            op += ctrl;
            ip += ctrl;
        } else {
            // Otherwise the top three bits hold the length and the low five the high part of the
            // distance. The bytes 0x20 0x00 give len 1 and ref op - 1, which repeats the last byte
            // three times.
            unsigned len = ctrl >> 5;
            long long ref = op - ((ctrl & 0x1f) << 8) - 1;
            if (ip >= end) return 0;
            // Length 7 is extended by another byte: 0xE0 0x05 0x00 yields 7 + 5 + 2 = 14 bytes.
            // The end is tested again because the low distance byte must still follow.
            if (len == 7) {
                len += *ip++;
                if (ip >= end) return 0;
            }
            ref -= *ip++;
            if (op + len + 2 > size || ref < 0) return 0;
            op += len + 2;
        }
    } while (ip < end);
    return (unsigned)op;
}

long damaged(int size, unsigned produced) {
    return ZEK_ERROR(0, "Core/CCompressedBlock", getFullName(),
                     "@zekstr_CInputStream_readCompressedDataLZF_Damaged Damaged LZF data encountered when "
                     "reading compressed data (expected %1 bytes, decompressed %2).",
                     CString::itos(size), CString::itos((long long)produced));
}

} // namespace

// On success the stream stands at the first packed byte. size and packed are set only then, so
// callers see no unchecked values.
long CInputStream::readLZFHead(int id, int& size, int& packed) {
    int storedId = 0;
    if (long err = readInt32(storedId)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    if (storedId != id)
        return ZEK_ERROR(0, "Core/CCompressedBlock", getFullName(),
                         "@zekstr_CInputStream_readCompressedDataLZF_InvalidData Invalid ID encountered when "
                         "reading compressed data (expected %1, read %2).",
                         CString::itos(id), CString::itos(storedId));
    unsigned char head[12];
    if (long err = read(head, 12)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    const unsigned stored = getLE32(head + 8), computed = checkOf(head, 8);
    if (stored != computed)
        return ZEK_ERROR(
            0, "Core/CCompressedBlock", getFullName(),
            "@zekstr_CInputStream_readCompressedDataLZF_HeadCRC Invalid CRC encountered when reading "
            "compressed data (expected %1, read %2).",
            CString::itos((int)stored), CString::itos((int)computed));
    // Widened so that the products in the test below cannot wrap. A size above 0 with a packed
    // count of 0 is refused there, which means a nonempty block has at least one packed byte.
    const long long storedSize = getLE32(head), storedPacked = getLE32(head + 4);
    // Sizes that no compressor output can have: refused before anything is allocated.
    if (storedSize > MaxBlockSize || storedPacked > getLZFPackedBound(storedSize) ||
        storedSize > storedPacked * MaxLZFExpansion)
        return ZEK_ERROR(
            0, "Core/CCompressedBlock", getFullName(),
            "@zekstr_CInputStream_readCompressedDataLZF_InvalidSize Invalid sizes encountered when "
            "reading compressed data (size %1, packed %2).",
            CString::itos(storedSize), CString::itos(storedPacked));
    size = (int)storedSize;
    packed = (int)storedPacked;
    return 0;
}

long CInputStream::readCompressedDataLZF(ByteBuffer& out, int id) {
    int size = 0, packed = 0;
    if (long err = readLZFHead(id, size, packed)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    // Fetched after the head and before the skip, while the position is at the first packed byte.
    // Null sends the packed bytes through scratch instead.
    unsigned char const* source = getDataPtr();
    CFixedBuffer<unsigned char> scratch;
    if (source) {
        // In place: the skip proves the packed bytes lie within the stream.
        if (long err = skip(packed)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    } else {
        if (long err = checkReadSize(packed, MaxBlockSize)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
        scratch.allocate(packed);
        if (long err = read(scratch.data, packed)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
        source = scratch.data;
    }
    resize(out, size);
    // The packed bytes have been passed by now, so the stream is past the block even when there is
    // nothing to decompress.
    if (size == 0) return 0;
    const unsigned produced = lzf_decompress(source, (unsigned)packed, out.data, (unsigned)size);
    // lzf_decompress returns 0 on damaged data, so this one comparison catches both that and a
    // result that is too short.
    if (produced != (unsigned)size) return ZEK_PASS_ERROR(damaged(size, produced), "Core/CCompressedBlock");
    return 0;
}

// Success with block.borrowed still false means the stream lends no memory. Nothing has been read
// in that case, so the caller can still use readCompressedDataLZF from the same position.
long CInputStream::borrowCompressedDataLZF(int id, CBorrowedLZF& block) {
    block = CBorrowedLZF();
    if (!getDataPtr()) return 0;
    int size = 0, packed = 0;
    if (long err = readLZFHead(id, size, packed)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    // At the end of the stream nothing is lent: refused as a read would refuse it.
    if (!getDataPtr())
        if (long err = checkReadSize(packed, MaxBlockSize)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    unsigned char const* source = nullptr;
    if (long err = borrowData(packed, source)) return ZEK_PASS_ERROR(err, "Core/CCompressedBlock");
    if (size > 0) {
        // This dry run is the only check of the packed data on this path, because unpackLZF
        // ignores the decompressor's result. size > 0 also guarantees the one packed byte that the
        // function needs.
        const unsigned produced = lzfDecodedSize(source, (unsigned)packed, (unsigned)size);
        if (produced != (unsigned)size) return ZEK_PASS_ERROR(damaged(size, produced), "Core/CCompressedBlock");
    }
    // Filled in only after the last check, so an error leaves the block empty.
    block.borrowed = true;
    block.packed = source;
    block.packedSize = packed;
    block.size = size;
    return 0;
}

// Expects a block filled by borrowCompressedDataLZF. The packed bytes are not owned by the block,
// so the memory they were borrowed from must stay alive and unchanged until this call is done.
void CInputStream::unpackLZF(CBorrowedLZF const& block, ByteBuffer& out) {
    resize(out, block.size);
    if (block.size > 0) lzf_decompress(block.packed, (unsigned)block.packedSize, out.data, (unsigned)block.size);
}

} // namespace zek

#pragma once
#include "CBuffer.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CString.h"

namespace zek {

// The empty context that code outside the object tree gives to error records.
inline CString const& getFullName() {
    return CString::EmptyString;
}

// Source of bytes. Every fallible operation returns an error code (0: success).
// `read` delivers exactly the count asked or fails; the field readers below build
// the shared binary forms (little-endian integers, data and string fields,
// compressed blocks) on top of it. Sizes and counts read from a stream are checked
// before anything is allocated for them. Used by one thread at a time; no locks.
class CInputStream : public CCheckedObject {
public:
    using ByteBuffer = CBuffer<unsigned char, 48, CZekMemAllocator>;

    // Longest string field accepted on reading, in bytes.
    static constexpr int MaxStringLength = 61440;
    // Largest data field, compressed-block payload or packed LZF size accepted.
    static constexpr long long MaxBlockSize = 0x10000000;
    // Worst expansion of a zlib stream (deflate's limit) and of LZF data, per byte.
    static constexpr int MaxZlibExpansion = 1032;
    static constexpr int MaxLZFExpansion = 88;

    virtual ~CInputStream() = default;
    // The unread bytes in memory when the stream can offer them in place, else
    // null. They stay valid and unchanged for the life of the stream.
    virtual unsigned char const* getDataPtr() const { return nullptr; }
    // Advances by count bytes; the default reads through a scratch buffer.
    virtual long skip(int count);
    virtual long read(void* dst, int count) = 0;
    // Delivers up to count bytes and sets count to the number delivered (0 at the
    // end). The default reads exactly count bytes or fails.
    virtual long readStreamed(void* dst, int& count) { return read(dst, count); }

    long readInt32(int& value) { return read(&value, 4); }
    long readDouble(double& value) { return read(&value, 8); }
    long readInt16(int& value);
    long readWord16LE(int& value);
    long readDWord32LE(long long& value);

    // The next count bytes in place, for data used where it lies (embedded
    // resources): when the stream offers its bytes (getDataPtr), skips count bytes
    // and only then, the skip having succeeded, points data at them. Otherwise sets
    // data to null and reads nothing, and the caller reads the bytes into storage of
    // its own. On failure data is null.
    long borrowData(int count, unsigned char const*& data);

    // A u32 count of entries that take at least entryBytes each; a count that the
    // bytes left cannot hold, or above INT_MAX, is refused (checkReadSize).
    long readCount(int& count, int entryBytes);

    // Data field: u32 count, then the bytes; out gets exactly count elements.
    long readData(ByteBuffer& out);
    long skipData();
    // String field: u32 byte count (at most MaxStringLength), then UTF-8.
    long readString(CString& s);
    // n bytes of 8-bit text padded with zeros, cut at the first zero.
    long readStringField(int n, CString& s);

    // One compressed block with the given four-character id (zlib or LZF form);
    // out receives the payload. A zlib block must be the last thing read from its
    // stream (the inflater reads ahead); an LZF block consumes exactly its bytes.
    // A zlib payload larger than limit bytes is refused before it is inflated.
    long readCompressedData(ByteBuffer& out, int id, long long limit = MaxBlockSize);
    long readCompressedDataLZF(ByteBuffer& out, int id);

    // An LZF block left packed where it lies, for unpackLZF to decode later.
    struct CBorrowedLZF {
        bool borrowed = false;
        unsigned char const* packed = nullptr; // null when packedSize is 0
        int packedSize = 0;
        int size = 0; // bytes it decodes to
    };
    // An LZF block used where it lies (embedded resources): when the stream offers
    // its bytes in place, checks the block as readCompressedDataLZF does (id,
    // check, sizes, and that the data decode to exactly size bytes, found without
    // writing them), with the same errors, skips it and points block at its packed
    // bytes, marking it borrowed. Otherwise clears block, reads nothing, and the
    // caller reads the block.
    long borrowCompressedDataLZF(int id, CBorrowedLZF& block);
    // Decodes a block that borrowCompressedDataLZF accepted; out gets its bytes.
    static void unpackLZF(CBorrowedLZF const& block, ByteBuffer& out);

    // Bytes still unread, when this is a positioned stream that can tell.
    bool getBytesLeft(long long& left);
    // Refuses a size or count read from this stream: negative, above limit, or
    // above what the bytes left can hold when the stream knows them (unitBytes
    // bytes at least per unit; expansion > 1 for compressed data, whose units may
    // outnumber the bytes that encode them).
    long checkReadSize(long long size, long long limit, int unitBytes = 1, int expansion = 1);

private:
    // The head of an LZF block: id, sizes and their check; impossible sizes refused.
    long readLZFHead(int id, int& size, int& packed);
};

} // namespace zek

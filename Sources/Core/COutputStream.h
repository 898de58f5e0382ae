#pragma once
#include "CBuffer.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CString.h"

namespace zek {

// Sink of bytes. `write` accepts exactly the count given or fails; the writers
// below produce the shared binary forms (string fields, compressed blocks).
// Every fallible operation returns an error code. One thread at a time; no locks.
class COutputStream : public CCheckedObject {
public:
    using ByteBuffer = CBuffer<unsigned char, 48, CZekMemAllocator>;

    virtual ~COutputStream() = default;
    virtual long write(void const* src, int count) = 0;

    // The low 32 bits of value, least significant byte first.
    long writeDWord32LE(long long value);
    // A signed 16-bit field, least significant byte first. A value outside
    // -32768..32767 would be read back as another number: refused, nothing written.
    long writeInt16(int value);
    // Data field: u32 count, then the buffer's bytes.
    long writeData(ByteBuffer const& data);
    // String field: u32 byte count, then the text as UTF-8 without terminator.
    long writeString(CString const& s);
    // u32 character count, then the 8-bit codes; fails for a wide string.
    long writeASCIIString(CString const& s);

    // The payload (its element count is the size) as one compressed block.
    long writeCompressedData(ByteBuffer const& data, int id);
    long writeCompressedDataLZF(ByteBuffer const& data, int id);

    // Writes zero-terminated 8-bit (T = unsigned char) or wide (T = wchar_t) text
    // as UTF-8 through a 128-byte staging buffer, without allocating; the zero
    // itself only when withTerminator. Stops at the first failing write.
    template <class T> long writeTextInner(T const* text, bool withTerminator);
};

} // namespace zek

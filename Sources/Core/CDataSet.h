#pragma once
#include "CBuffer.h"
#include "CInputStream.h"
#include "COutputStream.h"
#include "CString.h"

namespace zek {

// Base of the resource data sets (brush sets, fonts, image sets, palettes,
// spectrum data): loads one from a named resource or a byte buffer and stores
// one to a file or a byte buffer through the set's own stream handlers. Adds no
// header of its own. Used on the thread that owns the data set.
//
// The graphic data sets begin with a u32 version: only FormatVersion is read, any
// other gives an empty set and success (readVersion).
class CDataSet : public CCheckedObject {
public:
    using ByteBuffer = CBuffer<unsigned char, 48, CZekMemAllocator>;

    static constexpr int FormatVersion = 1;

    virtual ~CDataSet() = default;
    // The set's four-character id, characters in memory order.
    virtual int getDataSetId() = 0;
    // Replaces the content with what the stream holds from its current position.
    virtual long loadSetFromStream(CInputStream* stream) = 0;
    virtual long storeSetToStream(COutputStream* stream) = 0;

    // From an embedded resource (or the file of an absolute path).
    long loadSet(CString const& name);
    long loadSet(ByteBuffer const& buffer);
    // Rewrites the named file through a 32768-byte buffer.
    long storeSet(CString const& name);
    // Replaces the buffer's content; left untouched on failure.
    long storeSet(ByteBuffer& buffer);

protected:
    // Reads the leading version; known tells whether it is FormatVersion.
    static long readVersion(CInputStream* stream, bool& known);
    static long writeVersion(COutputStream* stream);
};

} // namespace zek

#pragma once
#include "CInputStream.h"
#include "COutputStream.h"

namespace zek {

// A stream with 64-bit byte positions from its start. A virtual base of the
// positioned readers and writers, so each has exactly one. One thread at a time.
class CPosStream : public CCheckedObject {
public:
    virtual ~CPosStream() = default;
    virtual long getPosition(long long& pos) = 0;
    virtual long setPosition(long long pos) = 0;
    virtual long getSize(long long& size) = 0;

    // The same narrowed to 32 bits; 2^31 or more fails and leaves the value alone.
    long getPositionInt32(int& pos);
    long getSizeInt32(int& size);
};

// An input stream with positions: memory, resource and file readers.
class CPosInputStream : public virtual CInputStream, public virtual CPosStream {};

// An output stream with positions: file writers.
class CPosOutputStream : public virtual COutputStream, public virtual CPosStream {};

} // namespace zek

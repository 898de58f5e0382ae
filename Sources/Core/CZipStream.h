#pragma once
#include <zlib.h>

#include "CInputStream.h"
#include "COutputStream.h"

namespace zek {

// One zlib stream state whose memory comes from the pool allocator. The shared
// base of the inflating and deflating streams; not polymorphic.
class CZipStream : public CCheckedObject {
public:
    static constexpr int BufferSize = 32768;

    CZipStream();
    CZipStream(CZipStream const&) = delete;
    CZipStream& operator=(CZipStream const&) = delete;

    static voidpf zliballoc(voidpf opaque, uInt items, uInt size);
    static void zlibfree(voidpf opaque, voidpf block);

protected:
    // The pool callbacks; the opaque pointer stays null.
    void installAllocator();
    // The text zlib left in the state, or empty.
    CString getZlibMessage() const;

    z_stream zstream_;
};

// Inflates a zlib stream read from a source stream; delivers exactly the bytes
// asked. Reads its source ahead in pieces of up to 32768 bytes and gives nothing
// back, so the zlib stream must be the last thing read from that source. Does
// not own the source. One thread at a time.
class CInputZipStream : public virtual CInputStream, public virtual CZipStream {
public:
    CInputZipStream();
    ~CInputZipStream() override;

    long open(CInputStream* source);
    long read(void* dst, int count) override;
    long close();
    long fillInput();

private:
    CFixedBuffer<unsigned char> input_;
    CInputStream* source_ = nullptr; // set while open
};

// Deflates bytes into a zlib stream written to a target stream in pieces of
// 32768 bytes. Does not own the target. The destructor closes and logs a
// failure of that close. One thread at a time.
class COutputZipStream : public virtual COutputStream, public virtual CZipStream {
public:
    COutputZipStream();
    ~COutputZipStream() override;

    // level: zlib's compression level, -1 for its default.
    long open(COutputStream* target, int level);
    long write(void const* src, int count) override;
    long close();

private:
    CFixedBuffer<unsigned char> output_;
    COutputStream* target_ = nullptr; // set while open
};

} // namespace zek

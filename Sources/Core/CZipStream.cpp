/*
 * Inflates a zlib stream read from a source and deflates bytes into one written to a target, each
 * through a single 32768-byte buffer. Both directions use the z_stream of the base class and keep
 * a pointer to the other stream that doubles as the open flag: between calls it is set while zlib
 * holds a state that must be ended. open() first closes what was open, read() or write() moves
 * data between the caller's memory and the buffer, and close() ends the zlib state. Errors travel
 * up as long codes, with 0 for success.
 */
#include "CZipStream.h"

#include <cstring>

#include "CErrorCode.h"

namespace zek {

namespace {

// For errors that cannot be returned, as in the destructors. The text is echoed before the code is
// freed, because the lookup needs the code.
void logAndFree(long err) {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

} // namespace

CZipStream::CZipStream() {
    // Zeroing also makes msg null, so getZlibMessage() gives an empty text until zlib sets one.
    std::memset(&zstream_, 0, sizeof(zstream_));
}

voidpf CZipStream::zliballoc(voidpf, uInt items, uInt size) {
    // The product in 64 bits: it cannot wrap round to a short block.
    return CMemoryBlockPoolAllocator::allocmem((unsigned long)items * (unsigned long)size);
}

void CZipStream::zlibfree(voidpf, voidpf block) {
    freemem(block);
}

// Must run before inflateInit or deflateInit, because zlib takes its own allocator if it finds
// zalloc null at that moment. The two belong together: blocks from zliballoc come back through
// zlibfree.
void CZipStream::installAllocator() {
    zstream_.zalloc = zliballoc;
    zstream_.zfree = zlibfree;
    zstream_.opaque = nullptr;
}

CString CZipStream::getZlibMessage() const {
    return zstream_.msg ? CString(zstream_.msg) : CString();
}

// --- Inflating ---

CInputZipStream::CInputZipStream() {
    input_.allocate(BufferSize);
}

CInputZipStream::~CInputZipStream() {
    logAndFree(close());
}

long CInputZipStream::open(CInputStream* source) {
    if (long err = close()) return ZEK_PASS_ERROR(err, "Core/CZipStream");
    installAllocator();
    zstream_.next_in = input_.data;
    zstream_.avail_in = 0;
    source_ = source;
    // The first piece is loaded ahead of inflateInit, so an unreadable source fails before zlib
    // has allocated anything. Both failure paths set source_ back to null, which keeps close()
    // from calling inflateEnd on a state that was not set up.
    if (long err = fillInput()) {
        source_ = nullptr;
        return ZEK_PASS_ERROR(err, "Core/CZipStream");
    }
    const int r = inflateInit(&zstream_);
    if (r != Z_OK) {
        source_ = nullptr;
        return ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                         "@zekstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                         CString::itos(r), getZlibMessage());
    }
    return 0;
}

long CInputZipStream::fillInput() {
    // Goes in as the room in the buffer and comes back as the number of bytes read. Zero bytes are
    // no error here; read() decides what an empty refill means.
    int count = BufferSize;
    if (long err = source_->readStreamed(input_.data, count)) return ZEK_PASS_ERROR(err, "Core/CZipStream");
    zstream_.next_in = input_.data;
    // avail_in is unsigned, so an unclamped -1 would become 4294967295 and send zlib far past the
    // buffer.
    zstream_.avail_in = (uInt)(count < 0 ? 0 : (count > BufferSize ? BufferSize : count));
    return 0;
}

// Fills dst completely or fails; there is no short count. With 100 bytes asked and 60 left in the
// stream, the 60 are written to dst, avail_out stands at 40 and the premature-end error is
// returned.
long CInputZipStream::read(void* dst, int count) {
    if (!source_)
        return ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                         "@zekstr_CInputZipStream_read_NoStream Input stream not specified.");
    if (count <= 0) return 0;
    zstream_.next_out = static_cast<Bytef*>(dst);
    zstream_.avail_out = (uInt)count;
    for (;;) {
        if (zstream_.avail_in == 0) {
            if (long err = fillInput()) return ZEK_PASS_ERROR(err, "Core/CZipStream");
            if (zstream_.avail_in == 0)
                return ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                                 "@zekstr_CInputZipStream_read_EOF Premature end of file.");
        }
        const int r = inflate(&zstream_, Z_SYNC_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END)
            return ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                             "@zekstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                             CString::itos(r), getZlibMessage());
        // Tested before the end of the stream, so a read that takes exactly the last byte
        // succeeds.
        if (zstream_.avail_out == 0) return 0;
        if (r == Z_STREAM_END)
            return ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                             "@zekstr_CInputZipStream_read_EOF Premature end of file.");
    }
}

long CInputZipStream::close() {
    if (!source_) return 0;
    // Cleared first, so a failing inflateEnd is reported once and a later close(), such as the
    // destructor's, returns 0.
    source_ = nullptr;
    const int r = inflateEnd(&zstream_);
    if (r != Z_OK)
        return ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                         "@zekstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).",
                         CString::itos(r), getZlibMessage());
    return 0;
}

// --- Deflating ---

COutputZipStream::COutputZipStream() {
    output_.allocate(BufferSize);
}

COutputZipStream::~COutputZipStream() {
    logAndFree(close());
}

long COutputZipStream::open(COutputStream* target, int level) {
    if (long err = close()) return ZEK_PASS_ERROR(err, "Core/CZipStream");
    installAllocator();
    zstream_.next_in = nullptr;
    zstream_.avail_in = 0;
    const int r = deflateInit(&zstream_, level);
    if (r != Z_OK)
        return ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                         "@zekstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                         CString::itos(r), getZlibMessage());
    // Set only after deflateInit has succeeded: a failed open leaves the stream closed, and
    // close() then has nothing to finish.
    target_ = target;
    zstream_.next_out = output_.data;
    zstream_.avail_out = BufferSize;
    return 0;
}

// A result of 0 means the bytes were taken, not that they reached the target. What zlib holds back
// and what sits in the partly filled buffer goes out with later writes or with close().
long COutputZipStream::write(void const* src, int count) {
    if (!target_)
        return ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                         "@zekstr_COutputZipStream_write_NoStream Output stream not specified.");
    if (count <= 0) return 0;
    zstream_.next_in = static_cast<Bytef*>(const_cast<void*>(src));
    zstream_.avail_in = (uInt)count;
    // The output window always has room between calls: a full buffer is written
    // and reset at once, so deflate is never called without room or input.
    while (zstream_.avail_in > 0) {
        const int r = deflate(&zstream_, Z_NO_FLUSH);
        if (r != Z_OK)
            return ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                             "@zekstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).",
                             CString::itos(r), getZlibMessage());
        if (zstream_.avail_out == 0) {
            // After a failure the buffer stays full with avail_out at 0, so the Z_FINISH call in
            // close() reports an error instead of writing more.
            if (long err = target_->write(output_.data, BufferSize))
                return ZEK_PASS_ERROR(err, "Core/CZipStream");
            zstream_.next_out = output_.data;
            zstream_.avail_out = BufferSize;
        }
    }
    return 0;
}

long COutputZipStream::close() {
    if (!target_) return 0;
    COutputStream* target = target_;
    target_ = nullptr;
    long err = 0;
    for (;;) {
        const int r = deflate(&zstream_, Z_FINISH);
        // Leaves before the full-buffer test, so output that ends exactly at the buffer's edge is
        // still unwritten here; the pending step below then writes all 32768 bytes.
        if (r == Z_STREAM_END) break;
        if (r != Z_OK) {
            err = ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                            "@zekstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).",
                            CString::itos(r), getZlibMessage());
            break;
        }
        if (zstream_.avail_out == 0) {
            err = target->write(output_.data, BufferSize);
            if (err) {
                err = ZEK_PASS_ERROR(err, "Core/CZipStream");
                break;
            }
            zstream_.next_out = output_.data;
            zstream_.avail_out = BufferSize;
        }
    }
    if (!err) {
        // With avail_out at 32000, for example, 768 bytes are still to be written.
        const int pending = BufferSize - (int)zstream_.avail_out;
        if (pending > 0) {
            if (long werr = target->write(output_.data, pending))
                err = ZEK_PASS_ERROR(werr, "Core/CZipStream");
        }
    }
    // The zlib state is released also after a failure, so it never leaks.
    const int r = deflateEnd(&zstream_);
    // deflateEnd reports Z_DATA_ERROR for a stream that was not finished, so after an earlier
    // failure the first error is kept as the real cause.
    if (!err && r != Z_OK)
        err = ZEK_ERROR(0, "Core/CZipStream", getFullName(),
                        "@zekstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
                        CString::itos(r), getZlibMessage());
    zstream_.next_out = output_.data;
    zstream_.avail_out = BufferSize;
    return err;
}

} // namespace zek

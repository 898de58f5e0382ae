#include "CInputStreamVST.h"

#include "CErrorCode.h"

namespace zek {

namespace {

long hostStreamError(int line, int asked, int done) {
    return createErrorCode(0, ZEK_SOURCE_PATH("Audio/VST/CInputStreamVST"), line, CString::EmptyString,
                           "@zekstr_CInputStreamVST_HostStream The host stream transferred %1 of %2 bytes.",
                           CString::itos(done), CString::itos(asked));
}

// Moves up to count bytes through transfer(at, left, &done), call after call: a host stream may
// move fewer bytes per call than asked. Stops at the count, at an error, or when a call moves
// nothing (the end). Returns the bytes moved; failed is set when the host reported an error or an
// impossible count.
template <class Transfer> int transferAll(int count, bool& failed, Transfer transfer) {
    int total = 0;
    failed = false;
    while (total < count) {
        int done = 0;
        const vst3::tresult result = transfer(total, count - total, &done);
        if (done < 0 || done > count - total) {
            failed = true;
            break;
        }
        total += done;
        if (result != vst3::kResultOk) {
            failed = true;
            break;
        }
        if (done == 0) break;
    }
    return total;
}

} // namespace

long CInputStreamVST::read(void* dst, int count) {
    if (count <= 0) return 0;
    if (!stream_) return hostStreamError(__LINE__, count, 0);
    auto* bytes = static_cast<unsigned char*>(dst);
    bool failed = false;
    const int done = transferAll(count, failed, [&](int at, int left, int* moved) {
        return stream_->read(bytes + at, left, moved);
    });
    if (failed || done != count) return hostStreamError(__LINE__, count, done);
    return 0;
}

long CInputStreamVST::readStreamed(void* dst, int& count) {
    if (count <= 0) {
        count = 0;
        return 0;
    }
    const int asked = count;
    count = 0;
    if (!stream_) return hostStreamError(__LINE__, asked, 0);
    auto* bytes = static_cast<unsigned char*>(dst);
    bool failed = false;
    const int done = transferAll(asked, failed, [&](int at, int left, int* moved) {
        return stream_->read(bytes + at, left, moved);
    });
    // Bytes that arrived before an error are good; an error with nothing delivered is not an end.
    if (failed && done == 0) return hostStreamError(__LINE__, asked, 0);
    count = done;
    return 0;
}

long COutputStreamVST::write(void const* src, int count) {
    if (count <= 0) return 0;
    if (!stream_) return hostStreamError(__LINE__, count, 0);
    auto const* bytes = static_cast<unsigned char const*>(src);
    bool failed = false;
    const int done = transferAll(count, failed, [&](int at, int left, int* moved) {
        return stream_->write(bytes + at, left, moved);
    });
    written_ += done;
    if (failed || done != count) return hostStreamError(__LINE__, count, done);
    return 0;
}

} // namespace zek

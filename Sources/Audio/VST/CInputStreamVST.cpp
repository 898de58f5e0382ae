#include "CInputStreamVST.h"

#include "CErrorCode.h"

namespace zek {

namespace {
long hostStreamError(int line, int asked, int done) {
    return createErrorCode(0, ZEK_SOURCE_PATH("Audio/VST/CInputStreamVST"), line, CString::EmptyString,
                           "@zekstr_CInputStreamVST_HostStream The host stream transferred %1 of %2 bytes.",
                           CString::itos(done), CString::itos(asked));
}
} // namespace

long CInputStreamVST::read(void* dst, int count) {
    if (count <= 0) return 0;
    int done = 0;
    if (!stream_ || stream_->read(dst, count, &done) != vst3::kResultOk || done != count)
        return hostStreamError(__LINE__, count, done);
    return 0;
}

long CInputStreamVST::readStreamed(void* dst, int& count) {
    if (count <= 0) {
        count = 0;
        return 0;
    }
    int done = 0;
    const int asked = count;
    if (!stream_ || stream_->read(dst, asked, &done) != vst3::kResultOk || done < 0 || done > asked) {
        count = 0;
        return hostStreamError(__LINE__, asked, done);
    }
    count = done;
    return 0;
}

long COutputStreamVST::write(void const* src, int count) {
    if (count <= 0) return 0;
    int done = 0;
    if (!stream_ || stream_->write(src, count, &done) != vst3::kResultOk || done != count)
        return hostStreamError(__LINE__, count, done);
    written_ += done;
    return 0;
}

} // namespace zek

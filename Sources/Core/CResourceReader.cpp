/*
 * Looks a name up in a shared in-memory map, or else opens a file, and forwards the stream calls
 * to the one inner reader chosen. enterResources must fill the map before embedded names can be
 * found. While there is no inner reader, the forwarding calls return the notOpened error, but
 * getDataPtr returns null.
 */
#include "CResourceReader.h"

#include "CErrorCode.h"
#include "CFileReader.h"
#include "CMemoryReader.h"

namespace zek {

CMap<CString, CResourceReader::CResourceInfo> CResourceReader::MemoryResList;

void CResourceReader::enterResources(CResourceRow const* rows) {
    for (; rows->blob; ++rows) {
        unsigned char const* b = rows->blob;
        // The low byte comes first: 05 00 00 00 means five bytes of content starting at b + 4. The
        // unsigned casts keep a high top byte from being shifted into a sign bit.
        const unsigned count =
            (unsigned)b[0] | (unsigned)b[1] << 8 | (unsigned)b[2] << 16 | (unsigned)b[3] << 24;
        if (count > 0x7FFFFFFFu) continue; // cannot be addressed by an int size
        CResourceInfo& info = MemoryResList[CString(rows->name)];
        info.data = b + 4;
        info.size = (int)count;
    }
}

bool CResourceReader::openEmbedded(CString const& name) {
    // The previous reader goes first, so a failed lookup leaves none and later reads report
    // notOpened instead of delivering old data.
    inner_.reset();
    auto* node = MemoryResList.findNode(name);
    if (!node) return false;
    inner_ = new CMemoryReaderStatic(node->value.data, node->value.size);
    return true;
}

long CResourceReader::open(CString const& name) {
    if (openEmbedded(name)) return 0;
    // Any other name is a file; a relative one resolves against the working directory.
    auto* file = new CFileReader;
    // The keeper takes ownership before the open, so the error return leaks nothing. After a
    // failed open the reader stays in inner_, and later calls reach it rather than notOpened.
    inner_ = file;
    if (long err = file->open(name, false)) return ZEK_PASS_ERROR(err, "Core/CResourceReader");
    return 0;
}

long CResourceReader::notOpened() const {
    return ZEK_ERROR(0, "Core/CResourceReader", getFullName(),
                     "@zekstr_CResourceReader_NotOpened No resource has been opened.");
}

unsigned char const* CResourceReader::getDataPtr() const {
    return inner_ ? inner_->getDataPtr() : nullptr;
}

long CResourceReader::skip(int count) {
    if (!inner_) return notOpened();
    if (long err = inner_->skip(count)) return ZEK_PASS_ERROR(err, "Core/CResourceReader");
    return 0;
}

long CResourceReader::read(void* dst, int count) {
    if (!inner_) return notOpened();
    if (long err = inner_->read(dst, count)) return ZEK_PASS_ERROR(err, "Core/CResourceReader");
    return 0;
}

long CResourceReader::readStreamed(void* dst, int& count) {
    if (!inner_) return notOpened();
    // count is the caller's own variable, so a change the inner reader makes to it is visible even
    // when an error is returned.
    if (long err = inner_->readStreamed(dst, count)) return ZEK_PASS_ERROR(err, "Core/CResourceReader");
    return 0;
}

long CResourceReader::getPosition(long long& pos) {
    if (!inner_) return notOpened();
    if (long err = inner_->getPosition(pos)) return ZEK_PASS_ERROR(err, "Core/CResourceReader");
    return 0;
}

long CResourceReader::setPosition(long long pos) {
    if (!inner_) return notOpened();
    if (long err = inner_->setPosition(pos)) return ZEK_PASS_ERROR(err, "Core/CResourceReader");
    return 0;
}

long CResourceReader::getSize(long long& size) {
    if (!inner_) return notOpened();
    if (long err = inner_->getSize(size)) return ZEK_PASS_ERROR(err, "Core/CResourceReader");
    return 0;
}

} // namespace zek

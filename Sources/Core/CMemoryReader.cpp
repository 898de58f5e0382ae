/*
 * Copies bytes out of a memory block at a moving position that stays between 0 and the size. A
 * strict read, skip or seek that would leave the block returns an error and moves nothing, while
 * the streamed read shortens its request and succeeds.
 */
#include "CMemoryReader.h"

#include <cstring>

#include "CErrorCode.h"

namespace zek {

// Bounds are tested as count > size - pos, which cannot overflow; a negative count
// is refused so that nothing moves before the start of the data.

long CMemoryReader::read(void* dst, int count) {
    if (count < 0 || count > size_ - pos_)
        return ZEK_ERROR(
            0, "Core/CMemoryReader", getFullName(),
            "@zekstr_CMemoryReader_read_EOF Premature end of memory resource while reading (pos %1, "
            "count %2, size %3).",
            CString::itos(pos_), CString::itos(count), CString::itos(size_));
    // A default-made reader has null data, and memcpy may not be given a null pointer even for 0
    // bytes.
    if (count > 0) std::memcpy(dst, data_ + pos_, (size_t)count);
    pos_ += count;
    return 0;
}

long CMemoryReader::skip(int count) {
    if (count < 0 || count > size_ - pos_)
        return ZEK_ERROR(
            0, "Core/CMemoryReader", getFullName(),
            "@zekstr_CMemoryReader_skip_EOF Premature end of memory resource while skipping (pos %1, "
            "count %2, size %3).",
            CString::itos(pos_), CString::itos(count), CString::itos(size_));
    pos_ += count;
    return 0;
}

long CMemoryReader::readStreamed(void* dst, int& count) {
    if (count < 0) count = 0;
    // The caller sees the end through count: with size 10 and position 8, a request for 5 copies
    // 2, and the next call hands back 0.
    if (count > size_ - pos_) count = size_ - pos_;
    if (count > 0) std::memcpy(dst, data_ + pos_, (size_t)count);
    pos_ += count;
    return 0;
}

long CMemoryReader::getPosition(long long& pos) {
    pos = pos_;
    return 0;
}

long CMemoryReader::setPosition(long long pos) {
    // A position equal to the size is allowed, being where reading the last byte leaves the
    // reader.
    if (pos < 0 || pos > size_)
        return ZEK_ERROR(
            0, "Core/CMemoryReader", getFullName(),
            "@zekstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end (newpos %1, "
            "size %2).",
            CString::itos(pos), CString::itos(size_));
    pos_ = (int)pos;
    return 0;
}

long CMemoryReader::getSize(long long& size) {
    size = size_;
    return 0;
}

} // namespace zek

/*
 * Collects small writes in a byte buffer and hands them to the bound target in larger blocks;
 * flush passes on whatever remains. open must bind a target before write, and waiting bytes must
 * be flushed before open can bind again. The target has to outlive any waiting bytes, because the
 * destructor still writes them.
 */
#include "COutputBufStream.h"

#include <cstring>

#include "CErrorCode.h"
#include "CInputStream.h"

namespace zek {

COutputBufStream::~COutputBufStream() {
    if (long err = flush()) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

long COutputBufStream::open(COutputStream& target, int bufferSize) {
    if (fill_ > 0)
        return ZEK_ERROR(0, "Core/COutputBufStream", getFullName(),
                         "@zekstr_COutputBufStream_open_NoPriorFlushCall A previously opened stream was not "
                         "flushed.");
    target_ = &target;
    if (bufferSize < 1) bufferSize = 1;
    if (bufferSize > buffer_.capacity)
        buffer_.increaseCapacity(bufferSize);
    else
        buffer_.capacity = bufferSize;
    return 0;
}

long COutputBufStream::write(void const* src, int count) {
    if (!target_)
        return ZEK_ERROR(0, "Core/COutputBufStream", getFullName(),
                         "@zekstr_COutputBufStream_write_NoStream Output stream not specified.");
    if (count < 1) return 0;
    auto const* bytes = static_cast<unsigned char const*>(src);
    const int size = buffer_.capacity;
    const int room = size - fill_;
    if (count <= room) {
        std::memcpy(buffer_.data + fill_, bytes, (size_t)count);
        fill_ += count;
        return 0;
    }
    // Tops up the buffer and sends it whole. With size 8, fill_ 5 and count 6, room is 3: three
    // bytes complete the block and three are kept. With count 20, the 17 left would not fit and go
    // straight to the target.
    std::memcpy(buffer_.data + fill_, bytes, (size_t)room);
    fill_ = 0;
    if (long err = target_->write(buffer_.data, size)) return ZEK_PASS_ERROR(err, "Core/COutputBufStream");
    bytes += room;
    count -= room;
    if (count < size) {
        std::memcpy(buffer_.data, bytes, (size_t)count);
        fill_ = count;
        return 0;
    }
    if (long err = target_->write(bytes, count)) return ZEK_PASS_ERROR(err, "Core/COutputBufStream");
    return 0;
}

long COutputBufStream::flush() {
    if (fill_ < 1) return 0;
    const int n = fill_;
    // Cleared before the write, so bytes of a failed write are dropped and the destructor does not
    // send them again.
    fill_ = 0;
    if (long err = target_->write(buffer_.data, n)) return ZEK_PASS_ERROR(err, "Core/COutputBufStream");
    return 0;
}

} // namespace zek

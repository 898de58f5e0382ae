/*
 * Collects written bytes in a chain of blocks and hands them on as one buffer or to another
 * stream. Only the last block is partly filled: free_, currentSize_ and writePtr_ describe it,
 * while its recorded size stays 0 until write moves past it. Code that walks the blocks therefore
 * takes the last length from currentSize_ - free_.
 */
#include "CWriteSeqBuffer.h"

#include <cstring>

#include "CErrorCode.h"
#include "CInputStream.h"

namespace zek {

CWriteSeqBuffer::~CWriteSeqBuffer() {
    for (CWriteBuffer const& block : blocks_)
        freemem(block.data);
}

long CWriteSeqBuffer::write(void const* src, int count) {
    if (count < 1) return 0;
    auto const* bytes = static_cast<unsigned char const*>(src);
    if (count <= free_) {
        std::memcpy(writePtr_, bytes, (size_t)count);
        writePtr_ += count;
        free_ -= count;
        return 0;
    }
    if (!blocks_.isEmpty()) {
        // Fill the current block up; it is full from here on.
        if (free_ > 0) std::memcpy(writePtr_, bytes, (size_t)free_);
        bytes += free_;
        count -= free_;
        blocks_.last().size = currentSize_;
    }
    // A remainder larger than blockSize_ gets one block of its own size. With blockSize_ 256,
    // writing 200 and then 100 bytes puts 56 in the first block and 44 in a new one, leaving free_
    // at 212.
    const int size = count > blockSize_ ? count : blockSize_;
    auto* block = static_cast<unsigned char*>(allocate((unsigned long)size));
    blocks_.add(CWriteBuffer{block, 0});
    currentSize_ = size;
    std::memcpy(block, bytes, (size_t)count);
    writePtr_ = block + count;
    free_ = size - count;
    return 0;
}

int CWriteSeqBuffer::getWriteSize() const {
    if (blocks_.isEmpty()) return 0;
    int total = currentSize_ - free_;
    for (int i = 0; i < blocks_.count - 1; ++i)
        total += blocks_[i].size;
    return total;
}

void CWriteSeqBuffer::clear() {
    if (blocks_.isEmpty()) return;
    for (int i = 0; i < blocks_.count - 1; ++i)
        freemem(blocks_[i].data);
    const CWriteBuffer last = blocks_.last();
    blocks_.clear();
    // currentSize_ is kept because the surviving block may be larger than blockSize_.
    blocks_.add(CWriteBuffer{last.data, 0});
    writePtr_ = last.data;
    free_ = currentSize_;
}

void CWriteSeqBuffer::moveToBuffer(ByteBuffer& out) {
    out.freeData();
    out.data = nullptr;
    out.capacity = 0;
    if (blocks_.count == 1) {
        // The single block itself becomes the buffer's storage: no copy.
        out.data = blocks_[0].data;
        // Capacity is the number of bytes written, not the size of the block.
        out.capacity = currentSize_ - free_;
    } else if (blocks_.count > 1) {
        const int total = getWriteSize();
        out.allocinit(total);
        unsigned char* dst = out.data;
        for (int i = 0; i < blocks_.count; ++i) {
            const int used = i < blocks_.count - 1 ? blocks_[i].size : currentSize_ - free_;
            std::memcpy(dst, blocks_[i].data, (size_t)used);
            dst += used;
            freemem(blocks_[i].data);
        }
    }
    // The blocks now belong to out or are freed, so the list is emptied without freeing; otherwise
    // the destructor would free them again.
    blocks_.clear();
    free_ = 0;
    currentSize_ = 0;
    writePtr_ = nullptr;
}

long CWriteSeqBuffer::exportToStream(COutputStream& out) const {
    for (int i = 0; i < blocks_.count; ++i) {
        const int used = i < blocks_.count - 1 ? blocks_[i].size : currentSize_ - free_;
        if (long err = out.write(blocks_[i].data, used)) return ZEK_PASS_ERROR(err, "Core/CWriteSeqBuffer");
    }
    return 0;
}

} // namespace zek

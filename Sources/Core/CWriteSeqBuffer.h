#pragma once
#include "CArray.h"
#include "COutputStream.h"

namespace zek {

// Growable output into a list of pool blocks: messages and records are written
// without knowing their size, and earlier bytes are never copied while it grows.
// `moveToBuffer` hands the content on as one byte buffer (without a copy when it
// fits one block). Owns its blocks; `write` never fails. One thread at a time.
class CWriteSeqBuffer : public COutputStream, public CZekMemAllocator {
public:
    struct CWriteBuffer {
        unsigned char* data; // pool block
        int size;            // bytes used; recorded when the block became full
    };

    // blockSize: the least size of a new block (256 for messages and fields,
    // 32768 for data sets).
    explicit CWriteSeqBuffer(int blockSize) : blockSize_(blockSize > 0 ? blockSize : 1) {}
    CWriteSeqBuffer(CWriteSeqBuffer const&) = delete;
    CWriteSeqBuffer& operator=(CWriteSeqBuffer const&) = delete;
    ~CWriteSeqBuffer() override;

    long write(void const* src, int count) override;

    int getWriteSize() const;
    // Forgets the content, keeping the last block for reuse.
    void clear();
    // Replaces out's storage by the content and leaves this buffer empty.
    void moveToBuffer(ByteBuffer& out);
    // Writes the content to another stream; this buffer is unchanged.
    long exportToStream(COutputStream& out) const;

    // The blocks, for inspection.
    CArray<CWriteBuffer, 32> const& getBlocks() const { return blocks_; }
    int getCurrentSize() const { return currentSize_; }
    int getFree() const { return free_; }

private:
    int blockSize_;
    int free_ = 0;
    int currentSize_ = 0;
    unsigned char* writePtr_ = nullptr;
    CArray<CWriteBuffer, 32> blocks_;
};

} // namespace zek

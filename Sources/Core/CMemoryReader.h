#pragma once
#include "CPosStream.h"

namespace zek {

// Positioned reader over bytes it does not own; the bytes must stay valid and
// unchanged while it reads. Positions and counts are checked so that no read,
// skip or seek leaves the data. One thread at a time.
class CMemoryReader : public CPosInputStream {
public:
    CMemoryReader() = default;
    // Reads the buffer's elements; the buffer must outlive the reader unresized.
    explicit CMemoryReader(ByteBuffer const& buffer) : data_(buffer.data), size_(buffer.capacity) {}
    CMemoryReader(unsigned char const* data, int size) : data_(data), size_(size > 0 ? size : 0) {}

    long skip(int count) override;
    long read(void* dst, int count) override;
    long readStreamed(void* dst, int& count) override;
    long getPosition(long long& pos) override;
    long setPosition(long long pos) override;
    long getSize(long long& size) override;

protected:
    unsigned char const* data_ = nullptr;
    int size_ = 0;
    int pos_ = 0;
};

// Memory reader over bytes that live for the whole process (the embedded
// resources); the only one that offers its unread bytes in place.
class CMemoryReaderStatic : public CMemoryReader {
public:
    CMemoryReaderStatic(unsigned char const* data, int size) : CMemoryReader(data, size) {}

    unsigned char const* getDataPtr() const override { return pos_ < size_ ? data_ + pos_ : nullptr; }
};

} // namespace zek

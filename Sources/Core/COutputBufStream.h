#pragma once
#include "COutputStream.h"

namespace zek {

// Buffering front of another output stream: small writes are collected and
// passed on in full buffers. Does not own its target. The destructor flushes and
// logs a failure of that flush. One thread at a time.
class COutputBufStream : public COutputStream {
public:
    COutputBufStream() = default;
    COutputBufStream(COutputBufStream const&) = delete;
    COutputBufStream& operator=(COutputBufStream const&) = delete;
    ~COutputBufStream() override;

    // Binds to target with a buffer of bufferSize bytes; refused while bytes wait.
    long open(COutputStream& target, int bufferSize);
    long write(void const* src, int count) override;
    long flush();

    int getFill() const { return fill_; }
    int getBufferSize() const { return buffer_.capacity; }

private:
    COutputStream* target_ = nullptr;
    ByteBuffer buffer_;
    int fill_ = 0;
};

} // namespace zek

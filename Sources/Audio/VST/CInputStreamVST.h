#pragma once
// Framework streams over a host's VST3 byte stream, for one setState/getState call. Each adapter
// borrows the host stream (not owned, no reference taken) and lives on the caller's stack. UI thread.
#include "CInputStream.h"
#include "COutputStream.h"
#include "vst3/VstBase.h"

namespace zek {

// Reads from a host stream, call after call until the bytes are there: a host stream may deliver
// fewer bytes per call than asked. A host error, or the end before read() has its count, is an
// error: state must never be parsed from bytes the host did not deliver.
class CInputStreamVST : public CInputStream {
public:
    explicit CInputStreamVST(vst3::IBStream* stream) : stream_(stream) {}

    long read(void* dst, int count) override;
    // Stops early at the end (or at an error after some bytes); count becomes the number of bytes
    // the host delivered.
    long readStreamed(void* dst, int& count) override;

private:
    vst3::IBStream* stream_;
};

// Writes to a host stream, call after call until every byte is taken; a host error, or a call
// that takes nothing, is an error.
class COutputStreamVST : public COutputStream {
public:
    explicit COutputStreamVST(vst3::IBStream* stream) : stream_(stream) {}

    long write(void const* src, int count) override;
    // Bytes the host accepted so far.
    long long getWrittenCount() const { return written_; }

private:
    vst3::IBStream* stream_;
    long long written_ = 0;
};

} // namespace zek

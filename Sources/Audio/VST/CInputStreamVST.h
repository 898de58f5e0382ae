#pragma once
// Framework streams over a host's VST3 byte stream, for one setState/getState call. Each adapter
// borrows the host stream (not owned, no reference taken) and lives on the caller's stack. UI thread.
#include "CInputStream.h"
#include "COutputStream.h"
#include "vst3/VstBase.h"

namespace zek {

// Reads from a host stream. A host answer other than kResultOk, or fewer bytes than asked for
// read(), is an error: state must never be parsed from bytes the host did not deliver.
class CInputStreamVST : public CInputStream {
public:
    explicit CInputStreamVST(vst3::IBStream* stream) : stream_(stream) {}

    long read(void* dst, int count) override;
    // Partial reads are allowed; count becomes the number of bytes the host delivered.
    long readStreamed(void* dst, int& count) override;

private:
    vst3::IBStream* stream_;
};

// Writes to a host stream; a failed or short host write is an error.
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

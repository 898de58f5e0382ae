#pragma once
#include "CBuffer.h"
#include "CInputStream.h"
#include "COutputStream.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

class CWriteSeqBuffer;

// One visualisation record: a measurement that an instance's audio side publishes
// for displays (kind 2, the plain record, is this class itself). Records come from
// the pool, are owned through CPtrKeeper<CAudioVizData*> by one holder at a time
// and are handed on whole; they carry no lock. Produced on the audio thread,
// consumed on the main thread.
//
// Stream form of a record body: channel, group, band (int32), time (double), slot
// (int32), then the kind's payload; every field as its raw little-endian bytes.
// A record item in front of a body carries the kind and the body's byte length.
class CAudioVizData : public CCheckedObject {
public:
    enum : unsigned { KindMeter = 0, KindInfo = 1, KindPlain = 2, KindSpectrum = 3, KindRGB = 4 };

    CAudioVizData() : kind(KindPlain) {}
    CAudioVizData(CAudioVizData const&) = delete;
    CAudioVizData& operator=(CAudioVizData const&) = delete;
    virtual ~CAudioVizData() = default;

    // Writes the body; stops at the first failing write.
    virtual long store(COutputStream& out) const;
    // Reads a body of this record's own kind (the kind comes from the item header).
    virtual long load(CInputStream& in);

    // A new record of the source's kind with its identification (time and slot
    // excepted, which the caller sets) and payload; unknown kinds give a plain
    // record. The caller owns the result.
    static CAudioVizData* copy(CAudioVizData const* source);
    // Reads one record item. On success the holder owns the new record, or is
    // empty when the item's kind is not a loadable one (plain or unknown, whose
    // body is skipped). On failure the holder keeps what it had.
    static long createAndLoad(CInputStream& in, CPtrKeeper<CAudioVizData*>& holder);
    // Writes one record item (kind, body length, body), serialising the body
    // through scratch, which is emptied first.
    static long storeItem(COutputStream& out, CAudioVizData const& record, CWriteSeqBuffer& scratch);

    const unsigned kind;
    int channel = 0; // -1 passes every channel filter
    int group = 0;   // channel group of the measurement
    int band = 0;
    double time = 0.0; // seconds on the instance's audio clock from which the record is due
    int slot = -1;     // export slot it arrived through; -1 for the own instance

protected:
    explicit CAudioVizData(unsigned k) : kind(k) {}
};

// Kind 0: a level reading as linear magnitudes.
class CAudioVizDataMeter : public CAudioVizData {
public:
    CAudioVizDataMeter() : CAudioVizData(KindMeter) {}
    long store(COutputStream& out) const override;
    long load(CInputStream& in) override;

    double value = 0.0;
    double peak = 0.0;
};

// Kind 1: an information text with a number carried along.
class CAudioVizDataInfo : public CAudioVizData {
public:
    CAudioVizDataInfo() : CAudioVizData(KindInfo) {}
    long store(COutputStream& out) const override;
    long load(CInputStream& in) override;

    CString text;
    unsigned code = 0;
};

// Kind 3: a magnitude spectrum. The level buffer's capacity is the number of
// levels, bin 0 at 0 Hz up to bin N - 1 at half the sample rate; up to 6 levels
// live in the inline bytes.
class CAudioVizDataSpectrum : public CAudioVizData {
public:
    using LevelBuffer = CBuffer<double, 48, CZekMemAllocator>;
    // Most levels a stream may announce (one pool block of at most 256 MiB).
    static constexpr int MaxLevelCount = int(CInputStream::MaxBlockSize / 8);

    CAudioVizDataSpectrum() : CAudioVizData(KindSpectrum) {}
    long store(COutputStream& out) const override;
    long load(CInputStream& in) override;

    // Replaces the levels by n uninitialised ones (inline when n <= 6).
    void setLevelCount(int n);
    int getLevelCount() const { return levels.capacity; }

    LevelBuffer levels;
    double sampleRate = 0.0;
    unsigned fftSize = 0;
    unsigned mode = 0; // 1 maximum, 2 average
    double duration = 0.0;
};

// Kind 4: a colour.
class CAudioVizDataRGB : public CAudioVizData {
public:
    CAudioVizDataRGB() : CAudioVizData(KindRGB) {}
    long store(COutputStream& out) const override;
    long load(CInputStream& in) override;

    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

} // namespace zek

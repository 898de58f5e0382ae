#pragma once
#include "CAudioVizData.h"
#include "CBuffer.h"
#include "CDataSet.h"
#include "CString.h"

namespace zek {

// The compact, storable snapshot of one spectrum record: its scalar fields, the
// channel group's name and channel labels, and every level as a 12-bit code of
// its decibel value (4096 steps over -180 ... +20 dB), two codes packed into
// three bytes. Data set id 'aspc'. Owns its names and packed block; used by one
// thread at a time (the main thread).
class CSpectrumData : public CDataSet {
public:
    using PackedBuffer = CBuffer<unsigned char, 48, CZekMemAllocator>;

    static constexpr int DataSetId = 0x63707361; // 'aspc'
    static constexpr int Version = 1;
    static constexpr double MinDecibels = -180.0;
    static constexpr double RangeDecibels = 200.0;
    static constexpr int MaxCode = 4095;

    // Fills the set from a record whose levels are linear magnitudes (linear) or
    // decibels (!linear); the record is only read.
    void set(CAudioVizDataSpectrum const& record, CString const& groupName, CString const& channelNames,
             bool linear);
    // Writes the set into the caller's record (levels as linear magnitudes,
    // channel, group and band 0, time 0, slot -1) and names.
    void get(CAudioVizDataSpectrum& record, CString& groupName, CString& channelNames) const;

    int getDataSetId() override { return DataSetId; }
    long loadSetFromStream(CInputStream* stream) override;
    long storeSetToStream(COutputStream* stream) override;

    // Code of a level in decibels, rounded half away from zero and clamped.
    static int encodeDecibels(double decibels);
    // Linear magnitude of a code's decibel value.
    static double decodeToLinear(int code);
    // Bytes that n packed codes take: ceil(3 n / 2).
    static long long packedSize(long long n) { return (3 * n + 1) / 2; }
    int getCode(int index) const;

    int getLevelCount() const { return levelCount; }

    double sampleRate = 0.0;
    unsigned fftSize = 0;
    unsigned mode = 0;
    double duration = 0.0;
    CString groupName;
    CString channelNames;
    PackedBuffer packed;
    int levelCount = 0;

private:
    void setPackedSize(int bytes);
};

} // namespace zek

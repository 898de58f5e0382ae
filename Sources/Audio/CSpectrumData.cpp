/*
 * Packs the levels of a spectrum record into 12-bit decibel codes, unpacks them again, and moves
 * the packed set through a stream. Setting encodes the levels two at a time, getting decodes them
 * one by one, and storing and loading handle the same fields in the same order. The level count
 * and the packed block must agree, because the stream holds only the count and the loader derives
 * the byte size from it. Packing is lossy: within the coded range a level returns to within half a
 * step, about 0.024 dB.
 */
#include "CSpectrumData.h"

#include <bit>
#include <cmath>

#include "CErrorCode.h"

namespace zek {

static_assert(std::endian::native == std::endian::little, "data set fields are stored little-endian");

#define SPECTRUM_PASS(expr)                                                                                  \
    do {                                                                                                     \
        if (long err_ = (expr)) return ZEK_PASS_ERROR(err_, "Audio/CSpectrumData", CString::EmptyString);    \
    } while (0)

int CSpectrumData::encodeDecibels(double decibels) {
    // (d + 180) * 4095 / 200 keeps the halves exact (0 dB is 3685.5, giving 3686).
    double c = std::round((decibels - MinDecibels) * MaxCode / RangeDecibels);
    if (!(c >= 0.0)) c = 0.0; // also NaN
    if (c > MaxCode) c = MaxCode;
    return (int)c;
}

// Code 0 gives -180 dB, a magnitude of 1e-9, so a level stored as zero does not come back as
// exactly zero.
double CSpectrumData::decodeToLinear(int code) {
    const double decibels = code * RangeDecibels / MaxCode + MinDecibels;
    return std::exp(decibels * (std::log(10.0) / 20.0));
}

void CSpectrumData::setPackedSize(int bytes) {
    packed.freeData();
    packed.data = nullptr;
    packed.capacity = 0;
    packed.allocinit(bytes);
}

// Even codes own the first byte and the low half of the second, odd codes the high half and the
// third byte. Bytes BC 3A 12 (hex) hold ABC at index 0 and 123 at index 1. The index is not
// checked.
int CSpectrumData::getCode(int index) const {
    unsigned char const* p = packed.data + 3 * (index / 2);
    if (index % 2 == 0) return p[0] | (p[1] & 0x0F) << 8;
    return (p[1] >> 4) | p[2] << 4;
}

void CSpectrumData::set(CAudioVizDataSpectrum const& record, CString const& group, CString const& channels,
                        bool linear) {
    sampleRate = record.sampleRate;
    fftSize = record.fftSize;
    mode = record.mode;
    duration = record.duration;
    groupName = group;
    channelNames = channels;

    const int n = record.getLevelCount();
    levelCount = n;
    setPackedSize((int)packedSize(n));

    auto codeOf = [&](int i) {
        const double v = record.levels.data[i];
        if (!linear) return encodeDecibels(v);
        // Zero, negative and NaN magnitudes fail this test and take code 0, so the logarithm only
        // sees positive values.
        if (v > 0.0) return encodeDecibels(std::log(v) * (20.0 / std::log(10.0)));
        return 0;
    };
    unsigned char* p = packed.data;
    int k = 0;
    for (; 2 * k + 1 < n; ++k, p += 3) {
        const int a = codeOf(2 * k), b = codeOf(2 * k + 1);
        p[0] = (unsigned char)(a & 0xFF);
        p[1] = (unsigned char)((a >> 8) | (b & 0x0F) << 4);
        p[2] = (unsigned char)(b >> 4);
    }
    // A last unpaired code takes two bytes with the top half byte left zero: 3 levels need 3 + 2 =
    // 5 bytes, as packedSize gives.
    if (n % 2 == 1) {
        const int a = codeOf(n - 1);
        p[0] = (unsigned char)(a & 0xFF);
        p[1] = (unsigned char)(a >> 8);
    }
}

void CSpectrumData::get(CAudioVizDataSpectrum& record, CString& group, CString& channels) const {
    record.channel = 0;
    record.group = 0;
    record.band = 0;
    record.time = 0.0;
    record.slot = -1;
    record.sampleRate = sampleRate;
    record.fftSize = fftSize;
    record.mode = mode;
    record.duration = duration;
    group = groupName;
    channels = channelNames;

    // The record's level array must have its new size before the loop writes into it.
    record.setLevelCount(levelCount);
    for (int i = 0; i < levelCount; ++i)
        record.levels.data[i] = decodeToLinear(getCode(i));
}

long CSpectrumData::storeSetToStream(COutputStream* stream) {
    const int version = Version;
    SPECTRUM_PASS(stream->write(&version, 4));
    SPECTRUM_PASS(stream->write(&sampleRate, 8));
    SPECTRUM_PASS(stream->write(&fftSize, 4));
    SPECTRUM_PASS(stream->write(&mode, 4));
    SPECTRUM_PASS(stream->write(&duration, 8));
    SPECTRUM_PASS(stream->writeString(groupName));
    SPECTRUM_PASS(stream->writeString(channelNames));
    SPECTRUM_PASS(stream->write(&levelCount, 4));
    // The loader expects packedSize(levelCount) bytes here, so capacity has to match that number.
    if (packed.capacity > 0) SPECTRUM_PASS(stream->write(packed.data, packed.capacity));
    return 0;
}

long CSpectrumData::loadSetFromStream(CInputStream* stream) {
    int version = 0;
    SPECTRUM_PASS(stream->read(&version, 4));
    // A set of another version cannot be read: say so rather than keep stale contents silently.
    if (version != Version)
        return ZEK_ERROR(
            0, "Audio/CSpectrumData", CString::EmptyString,
            "@zekstr_CSpectrumData_loadSetFromStream_Version Unsupported spectrum data version %1.",
            CString::itos(version));
    SPECTRUM_PASS(stream->read(&sampleRate, 8));
    SPECTRUM_PASS(stream->read(&fftSize, 4));
    SPECTRUM_PASS(stream->read(&mode, 4));
    SPECTRUM_PASS(stream->read(&duration, 8));
    SPECTRUM_PASS(stream->readString(groupName));
    SPECTRUM_PASS(stream->readString(channelNames));
    int n = 0;
    SPECTRUM_PASS(stream->read(&n, 4));
    if (n < 0)
        return ZEK_ERROR(0, "Audio/CSpectrumData", CString::EmptyString,
                         "@zekstr_CSpectrumData_loadSetFromStream_Count Invalid level count %1.",
                         CString::itos(n));
    const long long bytes = packedSize(n);
    // The size is checked while still 64-bit, before it is narrowed to int and allocated. Up to
    // here levelCount and packed still hold their previous contents.
    SPECTRUM_PASS(stream->checkReadSize(bytes, CInputStream::MaxBlockSize));
    levelCount = n;
    setPackedSize((int)bytes);
    if (bytes > 0) {
        if (long err = stream->read(packed.data, (int)bytes)) {
            // Codes that never arrived are not levels.
            levelCount = 0;
            setPackedSize(0);
            return ZEK_PASS_ERROR(err, "Audio/CSpectrumData", CString::EmptyString);
        }
    }
    return 0;
}

} // namespace zek

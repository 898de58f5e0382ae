/*
 * Tests the packed form of a spectrum: levels are turned into 12-bit decibel codes by set(),
 * expanded to linear magnitudes by get(), and carried through a byte stream by storeSet() and
 * loadSet(). Some streams are built by hand, field by field, so that a wrong version or level
 * count can be fed to the loader. Those tests also check what the target set holds after a refused
 * load.
 */
#include "CSpectrumData.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace zek::spectrum_data_test {
namespace {

using Bytes = std::vector<unsigned char>;

// The linear flag says whether the levels are magnitudes or already decibels. The fixed metadata
// is what later tests compare against.
CSpectrumData makeSet(std::vector<double> const& levels, bool linear) {
    CAudioVizDataSpectrum record;
    record.setLevelCount((int)levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
        record.levels[(int)i] = levels[i];
    record.sampleRate = 44100;
    record.fftSize = 8;
    record.mode = 1;
    record.duration = 2.5;
    CSpectrumData set;
    set.set(record, "Stereo", "L,R", linear);
    return set;
}

// Appends the value's bytes as they lie in memory, so the argument's type fixes the field width:
// 48000.0 adds 8 bytes, 16u adds 4.
template <class T> void put(Bytes& b, T v) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    b.insert(b.end(), raw, raw + sizeof(T));
}

// The stream form up to and including the level count.
Bytes streamHead(int version, int levelCount) {
    Bytes b;
    put(b, version);
    put(b, 48000.0);
    put(b, 16u);
    put(b, 2u);
    put(b, 1.0);
    // A string is stored as its byte length followed by the bytes, with no terminator.
    put(b, 4);
    b.insert(b.end(), {'M', 'o', 'n', 'o'});
    put(b, 1);
    b.push_back('C');
    put(b, levelCount);
    return b;
}

long loadBytes(CSpectrumData& set, Bytes const& b) {
    CMemoryReader reader(b.data(), (int)b.size());
    return set.loadSetFromStream(&reader);
}

TEST(CSpectrumDataTest, LevelCodes) {
    struct Case {
        double level;
        bool linear;
        int code;
        double linearBack;
    };
    // The code is (dB + 180) * 4095 / 200, rounded and clamped to 0..4095. Magnitude 1.0 is 0 dB,
    // giving 3685.5 and so 3686. Code 0 decodes to -180 dB, which is the 1e-9 seen for levels that
    // have no usable decibel value.
    const Case cases[] = {
        {1.0, true, 3686, 1.00281},   // 3685.5 rounded away from zero, +0.0244 dB
        {0.0, true, 0, 1e-9},         // no logarithm of 0
        {-1.0, true, 0, 1e-9},        // negative magnitude
        {20.0, true, 4095, 10.0},     // +26 dB clamps to +20 dB
        {-6.0, false, 3563, 0.50217}, // 3562.65; back as -5.983 dB
        {-200.0, false, 0, 1e-9},     // below the range
        {NAN, false, 0, 1e-9},        // not a level
    };
    for (Case const& c : cases) {
        CSpectrumData set = makeSet({c.level}, c.linear);
        EXPECT_EQ(c.code, set.getCode(0)) << c.level;
        CAudioVizDataSpectrum back;
        CString group, channels;
        set.get(back, group, channels);
        ASSERT_EQ(1, back.getLevelCount());
        // The tolerance is relative because the expected values run from 1e-9 to 10.
        EXPECT_NEAR(c.linearBack, back.levels[0], c.linearBack * 1e-4) << c.level;
    }
}

TEST(CSpectrumDataTest, ThreeLevelsPackIntoFiveBytes) {
    // Decibel values exactly on the codes 0xABC, 0x123 and 0xFED.
    auto onCode = [](int c) { return c * 200.0 / 4095.0 - 180.0; };
    CSpectrumData set = makeSet({onCode(0xABC), onCode(0x123), onCode(0xFED)}, false);
    ASSERT_EQ(3, set.getLevelCount());
    ASSERT_EQ(5, set.packed.capacity);
    // Two codes share three bytes, low bits first: 0xABC gives BC and the low half of 3A, 0x123
    // gives the high half and 12. An unpaired last code takes two bytes, ED and 0F, with the top
    // four bits zero.
    const unsigned char expected[5] = {0xBC, 0x3A, 0x12, 0xED, 0x0F};
    EXPECT_EQ(0, std::memcmp(expected, set.packed.data, 5));

    CAudioVizDataSpectrum back;
    // Stale values, to show that get() resets the fields a set does not store instead of leaving
    // them alone.
    back.channel = back.group = back.band = 4;
    back.time = 3;
    back.slot = 9;
    CString group, channels;
    set.get(back, group, channels);
    EXPECT_EQ(0, back.channel);
    EXPECT_EQ(0, back.group);
    EXPECT_EQ(0, back.band);
    EXPECT_EQ(0.0, back.time);
    EXPECT_EQ(-1, back.slot);
    EXPECT_EQ("Stereo", group);
    EXPECT_EQ("L,R", channels);
    EXPECT_EQ(44100.0, back.sampleRate);
    EXPECT_EQ(8u, back.fftSize);
    EXPECT_EQ(1u, back.mode);
    EXPECT_EQ(2.5, back.duration);
    ASSERT_EQ(3, back.getLevelCount());
    EXPECT_DOUBLE_EQ(CSpectrumData::decodeToLinear(0x123), back.levels[1]);
    EXPECT_NEAR(std::pow(10.0, onCode(0xFED) / 20.0), back.levels[2], 1e-12);
}

TEST(CSpectrumDataTest, NoLevels) {
    CSpectrumData set = makeSet({}, true);
    EXPECT_EQ(0, set.packed.capacity);
    CAudioVizDataSpectrum back;
    // The nine old levels must be gone after get(), even though the set has none to copy.
    back.setLevelCount(9);
    CString group, channels;
    set.get(back, group, channels);
    EXPECT_EQ(0, back.getLevelCount());
}

TEST(CSpectrumDataTest, StreamRoundTrip) {
    std::vector<double> levels;
    // Each step is 2 dB, from 0 down to -78 dB, so no level is clamped.
    for (int i = 0; i < 40; ++i)
        levels.push_back(std::pow(10.0, -i / 10.0));
    CSpectrumData set = makeSet(levels, true);
    set.groupName = CString(L"Gr\u00fcppe \u4e2d");
    EXPECT_EQ(0x63707361, set.getDataSetId());
    // The id's bytes read "aspc" in memory on a little-endian machine, lowest byte 0x61 first.
    EXPECT_EQ(0, std::memcmp(&CSpectrumData::DataSetId, "aspc", 4));

    CDataSet::ByteBuffer buffer;
    ASSERT_EQ(0, set.storeSet(buffer));
    const int groupBytes = 6 + 2 + 3; // "Grppe " and two wider characters
    // The terms follow the field order of streamHead, then the packed levels: 40 codes of 12 bits
    // are 60 bytes.
    EXPECT_EQ(4 + 8 + 4 + 4 + 8 + 4 + groupBytes + 4 + 3 + 4 + 60, buffer.capacity);

    CSpectrumData back;
    ASSERT_EQ(0, back.loadSet(buffer));
    EXPECT_EQ(set.groupName, back.groupName);
    EXPECT_EQ("L,R", back.channelNames);
    EXPECT_EQ(44100.0, back.sampleRate);
    EXPECT_EQ(8u, back.fftSize);
    EXPECT_EQ(1u, back.mode);
    EXPECT_EQ(2.5, back.duration);
    ASSERT_EQ(40, back.getLevelCount());
    ASSERT_EQ(60, back.packed.capacity);
    EXPECT_EQ(0, std::memcmp(set.packed.data, back.packed.data, 60));
}

TEST(CSpectrumDataTest, UnknownVersionIsAnError) {
    // The set starts out filled, so the checks below can show that a refused load leaves its
    // earlier contents in place.
    CSpectrumData set = makeSet({1.0, 0.5}, true);
    Bytes b = streamHead(2, 0);
    CString text;
    EXPECT_TRUE(isError(loadBytes(set, b), text, false));
    EXPECT_EQ("Unsupported spectrum data version 2.\n", text);
    EXPECT_EQ(44100.0, set.sampleRate);
    EXPECT_EQ("Stereo", set.groupName);
    EXPECT_EQ(2, set.getLevelCount());
}

TEST(CSpectrumDataTest, CraftedLevelCountsAreRefusedBeforeAllocating) {
    struct Case {
        int levelCount;
        int bytesAfter;
    };
    // A negative count, a count whose packed size would be over 3 GB with 16 bytes present, and
    // 1000 levels, which need 1500 bytes, with one byte too few.
    const Case cases[] = {{-1, 0}, {0x7FFFFFFF, 16}, {1000, 1499}};
    for (Case const& c : cases) {
        Bytes b = streamHead(1, c.levelCount);
        b.resize(b.size() + (size_t)c.bytesAfter, 0);
        CSpectrumData set;
        EXPECT_TRUE(isError(loadBytes(set, b))) << c.levelCount;
        EXPECT_EQ(0, set.getLevelCount()) << c.levelCount;
        EXPECT_EQ(0, set.packed.capacity) << c.levelCount;
    }
    // Exactly enough bytes is fine.
    Bytes b = streamHead(1, 1000);
    b.resize(b.size() + 1500, 0);
    CSpectrumData set;
    EXPECT_EQ(0, loadBytes(set, b));
    EXPECT_EQ(1000, set.getLevelCount());
    EXPECT_EQ("Mono", set.groupName);
}

} // namespace
} // namespace zek::spectrum_data_test

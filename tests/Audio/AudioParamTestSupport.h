/*
 * Builds the fixed surroundings that parameter tests run in. SetUp registers the parameter
 * classes, makes the nodes "audio" and "paramcvt" and hangs seven converters below the latter,
 * turning text pairs into attribute maps on the way. A test then describes a range with setRange
 * and calls a converter directly, or makes a variant of its own with tryMake. For binary data
 * there are two directions: Record assembles input for a CMemoryReader, and written collects what
 * a callable puts into a CWriteSeqBuffer.
 */
#pragma once
// Shared helpers of the parameter tests: the product's converters in a fresh shared
// tree, attribute maps from text pairs, and byte records built field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "AudioNames.h"
#include "CAudioParamDef.h"
#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"
#include "Converters/CAudioParamConverterUnits.h"
#include "Core/CObjectTestSupport.h"

namespace zek::test {

using Attrs = std::initializer_list<std::pair<char const*, char const*>>;

inline CAttributeMap attrMap(Attrs attrs) {
    CAttributeMap map;
    for (auto const& [key, value] : attrs)
        map[CString(key)].assignOptimal(CString(value));
    return map;
}

// Line 0 of an error record without its line feed ("" for success); frees it.
inline std::string message(long code) { return errorMessage(code); }

// A little-endian record written field by field.
struct Record {
    std::vector<unsigned char> data;

    // Takes a long long so that negative and large unsigned values pass without casts; the low 32
    // bits are kept. 0x1234 becomes 34 12 00 00 and -1 becomes FF FF FF FF.
    Record& u32(long long v) {
        unsigned char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = (unsigned char)((unsigned long long)v >> (8 * i));
        return append(b, 4);
    }
    // Copies the double in the byte order of the host, whereas u32 fixes the order by shifting.
    Record& dbl(double v) {
        unsigned char b[8];
        std::memcpy(b, &v, 8);
        return append(b, 8);
    }
    // A 32-bit length, then the characters without their terminating zero: "ab" gives 02 00 00 00
    // 61 62, and "" gives four zero bytes.
    Record& str(char const* s) {
        const auto n = std::strlen(s);
        u32((long long)n);
        return append(s, n);
    }
    Record& raw(std::vector<unsigned char> const& b) { return append(b.data(), b.size()); }
    // Resized, then copied into: GCC 12 at -O3 warns falsely about vector::insert and push_back here.
    Record& append(void const* bytes, std::size_t n) {
        const std::size_t at = data.size();
        // This may move the storage, so bytes must not point into this record's own data.
        data.resize(at + n);
        // An empty vector may hand over a null pointer, which memcpy does not accept even for zero
        // bytes.
        if (n) std::memcpy(data.data() + at, bytes, n);
        return *this;
    }
    // The first n bytes.
    Record cut(std::size_t n) const {
        Record b;
        // An n beyond the end is clamped, so it yields the whole record.
        b.data.assign(data.begin(), data.begin() + (long)std::min(n, data.size()));
        return b;
    }
    CMemoryReader reader() const { return CMemoryReader(data.data(), (int)data.size()); }
};

// Everything written to a sequential buffer, as bytes.
template <class F> std::vector<unsigned char> written(F&& write) {
    CWriteSeqBuffer out(256);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(write(out), 0);
    CWriteSeqBuffer::ByteBuffer buffer;
    out.moveToBuffer(buffer);
    // The capacity serves as the length, so this relies on moveToBuffer returning a buffer exactly
    // as large as what was written.
    return std::vector<unsigned char>(buffer.data, buffer.data + buffer.capacity);
}

// A shared tree holding "audio.paramcvt" with the product's seven converters.
class AudioParamTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        // Must come before the first converter is made, since createChild finds the classes by
        // their tags.
        ASSERT_EQ(registerAudioParamClasses(), 0);
        audio = make(shared(), "audio");
        paramcvt = make(audio, "paramcvt");
        ASSERT_NE(paramcvt, nullptr);
        gain = makeConverter<CAudioParamConverterGain>(names::TagCvtGain, "gain",
                                                       {{"is-discrete", "false"},
                                                        {"scale-power", "1.0"},
                                                        {"scale-threshold", "-1.0"},
                                                        {"decimals", "1"},
                                                        {"label", "dB"}});
        freq = makeConverter<CAudioParamConverterFreq>(
            names::TagCvtFreq, "freq",
            {{"is-discrete", "false"}, {"scale-power", "1.0"}, {"scale-threshold", "-1.0"}, {"label", "Hz"}});
        text = makeConverter<CAudioParamConverterText>(names::TagCvtText, "text",
                                                       {{"label", ""}, {"is-discrete", "true"}});
        real = makeConverter<CAudioParamConverterReal>(
            names::TagCvtReal, "real", {{"label", ""}, {"is-discrete", "false"}, {"decimals", "2"}});
        // The scale links the stored unit to the displayed one: 0.012 with scale 0.001 reads as 12
        // ms.
        time = makeConverter<CAudioParamConverterTime>(names::TagCvtTime, "time",
                                                       {{"is-discrete", "false"},
                                                        {"is-log", "false"},
                                                        {"scale", "0.001"},
                                                        {"is-exact", "false"},
                                                        {"is-precise", "false"},
                                                        {"label", "ms"}});
        // Has no state names of its own, so names can come only from the parameter's info.
        enumCvt = makeConverter<CAudioParamConverterEnum>(
            names::TagCvtEnum, "enum", {{"label", ""}, {"is-discrete", "true"}, {"state-names", ""}});
        enumEnable = makeConverter<CAudioParamConverterEnum>(
            names::TagCvtEnum, "enum-enable",
            {{"label", ""}, {"is-discrete", "true"}, {"state-names", "Off;On"}});
    }

    // Returns null after a recorded failure if the child could not be made.
    template <class T> T* makeConverter(char const* tag, char const* name, Attrs attrs) {
        const CAttributeMap map = attrMap(attrs);
        T* out = nullptr;
        EXPECT_EQ(paramcvt->createChild(out, tag, name, false, &map, nullptr), 0) << name;
        return out;
    }

    // Creates a child of the given tag; returns the error code of its creation.
    template <class T>
    long tryMake(CObject* parent, char const* tag, char const* name, Attrs attrs, T*& out) {
        const CAttributeMap map = attrMap(attrs);
        // Cleared first, so a caller that reuses one pointer does not carry an earlier object into
        // this call.
        out = nullptr;
        return parent->createChild(out, tag, name, false, &map, nullptr);
    }

    // An info of one component with the given converter and range, for direct calls.
    static void setRange(CAudioParamInfo& info, CAudioParamConverter const* cvt, double lo, double hi,
                         int dataType = 0) {
        info.layout.elementSize = 1;
        info.layout.dataType = dataType;
        // The lists are emptied first so that one info can be given several ranges in a test.
        // State names parsed into the info are left alone.
        info.converters.clear();
        info.converters.add(cptr<CAudioParamConverter const*>(cvt));
        info.minValues.clear();
        info.maxValues.clear();
        info.minValues.add(lo);
        info.maxValues.add(hi);
    }

    CObject* audio = nullptr;
    CObject* paramcvt = nullptr;
    CAudioParamConverterGain* gain = nullptr;
    CAudioParamConverterFreq* freq = nullptr;
    CAudioParamConverterText* text = nullptr;
    CAudioParamConverterReal* real = nullptr;
    CAudioParamConverterTime* time = nullptr;
    CAudioParamConverterEnum* enumCvt = nullptr;
    CAudioParamConverterEnum* enumEnable = nullptr;
};

} // namespace zek::test

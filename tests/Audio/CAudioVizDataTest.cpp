/*
 * Checks the byte layout, loading and copying of visualisation records. Records are written
 * through storeItem() into a byte vector, inspected at fixed offsets with at(), and read back
 * through loadItem() into a holder that owns the result. Inputs that no store would produce are
 * assembled by header() and put(). The two stream classes supply conditions that a memory buffer
 * does not: an unknown remaining length, and a write that fails part way through a record.
 */
#include "CAudioVizData.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zek::audio_viz_data_test {
namespace {

using Bytes = std::vector<unsigned char>;

// Returns a whole item, header included. The bytes are copied into a vector, so the result does
// not depend on the lifetime of the local ByteBuffer.
Bytes storeItem(CAudioVizData const& record) {
    CWriteSeqBuffer out(256), scratch(256);
    EXPECT_EQ(0, CAudioVizData::storeItem(out, record, scratch));
    CInputStream::ByteBuffer buffer;
    out.moveToBuffer(buffer);
    return Bytes(buffer.data, buffer.data + buffer.capacity);
}

// Appends the value in the machine's own byte order. The width follows the deduced type, so in
// header() the literal 3 adds four bytes and 2.0 adds eight; changing a literal's type shifts the
// fields behind it.
template <class T> void put(Bytes& b, T v) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    b.insert(b.end(), raw, raw + sizeof(T));
}

// Copies instead of casting the pointer, because fields are packed: the time, a double, sits at
// offset 20, which is not a multiple of eight.
template <class T> T at(Bytes const& b, size_t offset) {
    T v;
    std::memcpy(&v, b.data() + offset, sizeof(T));
    return v;
}

// An item header plus the base part of a body.
Bytes header(unsigned kind, unsigned length) {
    // The result has 32 bytes: 8 for kind and length, then 4 + 4 + 4 + 8 + 4 = 24 for the base
    // fields. The length is written as given, so a test can announce more than follows.
    Bytes b;
    put(b, kind);
    put(b, length);
    put(b, 3);   // channel
    put(b, 1);   // group
    put(b, 0);   // band
    put(b, 2.0); // time
    put(b, -1);  // slot
    return b;
}

// An input stream that cannot tell how many bytes it has left.
class CUnpositionedReader : public CInputStream {
public:
    explicit CUnpositionedReader(Bytes const& b) : bytes(b) {}
    long read(void* dst, int count) override {
        // The sign is tested first, since a negative count cast to size_t would become huge. The
        // subtraction cannot wrap because pos advances only after this check has passed. A short
        // stream fails the whole read and leaves pos alone.
        if (count < 0 || (size_t)count > bytes.size() - pos)
            return ZEK_ERROR(0, "Tests/CUnpositionedReader", CString::EmptyString, "@zekstr_Test_EOF End.");
        std::memcpy(dst, bytes.data() + pos, (size_t)count);
        pos += (size_t)count;
        return 0;
    }
    Bytes bytes;
    size_t pos = 0;
};

// An output stream that accepts a fixed number of writes, then fails.
class CFailingWriter : public COutputStream {
public:
    explicit CFailingWriter(int allowed) : allowedWrites(allowed) {}
    long write(void const*, int count) override {
        // The test uses the value before the decrement, so a limit of 5 lets five writes through
        // and fails the sixth. Bytes of a failed write are not added to the total.
        if (allowedWrites-- <= 0)
            return ZEK_ERROR(0, "Tests/CFailingWriter", CString::EmptyString, "@zekstr_Test_Full Full.");
        written += count;
        return 0;
    }
    int allowedWrites;
    int written = 0;
};

// The position is fetched after a failed load as well; the error returned is the one from the
// load.
long loadItem(Bytes const& b, CPtrKeeper<CAudioVizData*>& holder, long long* consumed = nullptr) {
    CMemoryReader reader(b.data(), (int)b.size());
    const long err = CAudioVizData::createAndLoad(reader, holder);
    if (consumed) reader.getPosition(*consumed);
    return err;
}

// Pins the stored layout. The length field at offset 4 holds 40, the body alone, while the item
// takes 48 bytes with its 8-byte header. The value starts at 8 + 24 = 32 and the peak at 40.
TEST(CAudioVizDataTest, MeterItemIs48BytesAndRoundTrips) {
    CAudioVizDataMeter meter;
    meter.channel = 1;
    meter.group = 0;
    meter.band = 2;
    meter.time = 1.5;
    meter.slot = -1;
    meter.value = 0.5;
    meter.peak = 0.8;
    const Bytes b = storeItem(meter);
    ASSERT_EQ(48u, b.size());
    EXPECT_EQ(0u, at<unsigned>(b, 0));
    EXPECT_EQ(40u, at<unsigned>(b, 4));
    EXPECT_EQ(1, at<int>(b, 8));
    EXPECT_EQ(0, at<int>(b, 12));
    EXPECT_EQ(2, at<int>(b, 16));
    EXPECT_EQ(1.5, at<double>(b, 20));
    EXPECT_EQ(-1, at<int>(b, 28));
    EXPECT_EQ(0.5, at<double>(b, 32));
    EXPECT_EQ(0.8, at<double>(b, 40));

    CPtrKeeper<CAudioVizData*> holder;
    ASSERT_EQ(0, loadItem(b, holder));
    ASSERT_TRUE(holder);
    // The kind decides which type the static_cast below may use, so a mismatch has to end the test
    // here.
    ASSERT_EQ(CAudioVizData::KindMeter, holder->kind);
    auto* back = static_cast<CAudioVizDataMeter*>(holder.get());
    EXPECT_EQ(1, back->channel);
    EXPECT_EQ(0, back->group);
    EXPECT_EQ(2, back->band);
    EXPECT_EQ(1.5, back->time);
    EXPECT_EQ(-1, back->slot);
    EXPECT_EQ(0.5, back->value);
    EXPECT_EQ(0.8, back->peak);
}

TEST(CAudioVizDataTest, OtherKindsRoundTripWithTheirBodySizes) {
    CAudioVizDataInfo info;
    info.text = CString(L"gain \u00e9\u4e2d"); // wide: a code above 255
    info.code = 0xDEADBEEF;
    info.slot = 7;
    // The text's size in UTF-8: five bytes for "gain " with its blank, two for U+00E9 and three
    // for U+4E2D.
    const int textBytes = 5 + 2 + 3;

    CAudioVizDataRGB rgb;
    rgb.red = 0.25;
    rgb.green = 0.5;
    rgb.blue = 1.0;

    for (CAudioVizData* record : std::vector<CAudioVizData*>{&info, &rgb}) {
        const Bytes b = storeItem(*record);
        // The info body is 32 + 10 = 42 bytes. The colour body is 24 base bytes plus three
        // doubles, 48. The whole item is 8 bytes longer in both cases.
        const unsigned expected = record->kind == CAudioVizData::KindInfo ? 32 + textBytes : 48;
        EXPECT_EQ(expected, at<unsigned>(b, 4));
        EXPECT_EQ(expected + 8, b.size());
        CPtrKeeper<CAudioVizData*> holder;
        ASSERT_EQ(0, loadItem(b, holder));
        ASSERT_TRUE(holder);
        EXPECT_EQ(record->kind, holder->kind);
        EXPECT_EQ(record->slot, holder->slot);
        if (record->kind == CAudioVizData::KindInfo) {
            auto* back = static_cast<CAudioVizDataInfo*>(holder.get());
            EXPECT_TRUE(back->text.isWide());
            EXPECT_EQ(info.text, back->text);
            EXPECT_EQ(0xDEADBEEFu, back->code);
        } else {
            auto* back = static_cast<CAudioVizDataRGB*>(holder.get());
            EXPECT_EQ(0.25, back->red);
            EXPECT_EQ(0.5, back->green);
            EXPECT_EQ(1.0, back->blue);
        }
    }
}

TEST(CAudioVizDataTest, SpectrumLevelsInlineUpToSix) {
    for (int n : {0, 6, 7}) {
        CAudioVizDataSpectrum spectrum;
        spectrum.setLevelCount(n);
        for (int i = 0; i < n; ++i)
            spectrum.levels[i] = 0.1 * (i + 1);
        spectrum.sampleRate = 48000;
        spectrum.fftSize = 12;
        spectrum.mode = 2;
        spectrum.duration = 0.25;
        const Bytes b = storeItem(spectrum);
        // The fixed 52 bytes are the 24 of the base part, 4 for the level count, and 8 + 4 + 4 + 8
        // for rate, size, mode and duration. Seven levels therefore give 52 + 56 = 108.
        EXPECT_EQ(52u + 8 * n, at<unsigned>(b, 4)) << n;

        CPtrKeeper<CAudioVizData*> holder;
        ASSERT_EQ(0, loadItem(b, holder));
        auto* back = static_cast<CAudioVizDataSpectrum*>(holder.get());
        ASSERT_EQ(n, back->getLevelCount());
        // Six levels must be held inline and seven must not. For none, either form of storage
        // passes.
        EXPECT_EQ(n <= 6, back->levels.isInline() || n == 0) << n;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(0.1 * (i + 1), back->levels[i]);
        EXPECT_EQ(48000.0, back->sampleRate);
        EXPECT_EQ(12u, back->fftSize);
        EXPECT_EQ(2u, back->mode);
        EXPECT_EQ(0.25, back->duration);
    }
}

// Skipping counts as success: the loader consumes the body by its declared length, here 8 + 24 =
// 32 bytes, and empties the holder. The item behind it must then load from that position.
TEST(CAudioVizDataTest, PlainAndUnknownKindsAreSkipped) {
    for (unsigned kind : {2u, 7u}) {
        Bytes b = header(kind, 24);
        CAudioVizDataMeter next;
        next.value = 0.75;
        const Bytes item = storeItem(next);
        b.insert(b.end(), item.begin(), item.end());

        CPtrKeeper<CAudioVizData*> holder(new CAudioVizDataRGB);
        long long consumed = 0;
        ASSERT_EQ(0, loadItem(b, holder, &consumed));
        EXPECT_FALSE(holder);
        EXPECT_EQ(32, consumed);

        CMemoryReader reader(b.data() + 32, (int)item.size());
        ASSERT_EQ(0, CAudioVizData::createAndLoad(reader, holder));
        EXPECT_EQ(0.75, static_cast<CAudioVizDataMeter*>(holder.get())->value);
    }
}

TEST(CAudioVizDataTest, FailedLoadKeepsTheHeldRecord) {
    CAudioVizDataMeter meter;
    Bytes b = storeItem(meter);
    // Leaves 44 of the 48 bytes, while the peak occupies offsets 40 to 47.
    b.resize(b.size() - 4); // the stream ends inside the peak
    auto* previous = new CAudioVizDataRGB;
    CPtrKeeper<CAudioVizData*> holder(previous);
    EXPECT_TRUE(isError(loadItem(b, holder)));
    EXPECT_EQ(previous, holder.get());
    // Also when skipping the body of a kind that is not loadable.
    EXPECT_TRUE(isError(loadItem(header(2, 40), holder)));
    // Kind 2 announced 40 body bytes but header() supplies 24, so the skip failed too and the
    // holder kept its record.
    EXPECT_EQ(previous, holder.get());
}

TEST(CAudioVizDataTest, CraftedCountsAndLengthsAreRefusedBeforeAllocating) {
    struct Case {
        const char* what;
        unsigned kind;
        unsigned length;
        int levelCount;
        bool positioned;
    };
    const Case cases[] = {
        {"negative level count", 3, 52, -1, true},
        {"level count beyond the bytes left", 3, 52, 0x1000000, true},
        {"level count beyond the limit, size unknown", 3, 52, 0x7FFFFFFF, false},
        {"skipped body longer than the stream", 2, 0xFFFFFFF0u, 0, true},
        {"skipped body beyond the limit, size unknown", 9, 0xFFFFFFF0u, 0, false},
    };
    for (Case const& c : cases) {
        Bytes b = header(c.kind, c.length);
        if (c.kind == 3) put(b, c.levelCount);
        // The 64 zero bytes give the reads behind the count something to find, so that an end of
        // stream does not stand in for the size check.
        b.resize(b.size() + 64, 0);
        auto* previous = new CAudioVizDataMeter;
        CPtrKeeper<CAudioVizData*> holder(previous);
        long err = 0;
        if (c.positioned) {
            err = loadItem(b, holder);
        } else {
            CUnpositionedReader reader(b);
            err = CAudioVizData::createAndLoad(reader, holder);
        }
        CString text;
        EXPECT_TRUE(isError(err, text, false)) << c.what;
        // The wording separates a refused size from the end-of-stream error that
        // CUnpositionedReader returns.
        EXPECT_GE(text.find("Invalid size"), 0) << c.what;
        EXPECT_EQ(previous, holder.get()) << c.what;
    }
}

TEST(CAudioVizDataTest, StoreStopsAtTheFirstFailingWrite) {
    CAudioVizDataRGB rgb;
    CFailingWriter out(5); // the base part's five fields
    CString text;
    EXPECT_TRUE(isError(rgb.store(out), text, true));
    // The accepted bytes are the base part, 4 + 4 + 4 + 8 + 4. The sixth write, the first one of
    // the derived part, failed and nothing followed it.
    EXPECT_EQ(24, out.written);
    EXPECT_GE(text.find("Audio/CAudioVizData"), 0);
}

TEST(CAudioVizDataTest, CopyMakesAnIndependentRecordOfTheSameKind) {
    CAudioVizDataSpectrum spectrum;
    spectrum.channel = 1;
    spectrum.group = 3;
    spectrum.band = 4;
    spectrum.time = 9.0;
    spectrum.slot = 5;
    // Ten levels exceed the six held inline, so a copy that merely took over the data pointer
    // would share memory with its source. The pointer comparison and the later change of level 9
    // both look for that.
    spectrum.setLevelCount(10);
    for (int i = 0; i < 10; ++i)
        spectrum.levels[i] = i;
    spectrum.sampleRate = 44100;
    spectrum.fftSize = 18;
    spectrum.mode = 1;
    spectrum.duration = 0.5;

    CPtrKeeper<CAudioVizData*> copy(CAudioVizData::copy(&spectrum));
    ASSERT_EQ(CAudioVizData::KindSpectrum, copy->kind);
    auto* c = static_cast<CAudioVizDataSpectrum*>(copy.get());
    EXPECT_EQ(1, c->channel);
    EXPECT_EQ(3, c->group);
    EXPECT_EQ(4, c->band);
    ASSERT_EQ(10, c->getLevelCount());
    EXPECT_NE(spectrum.levels.data, c->levels.data);
    spectrum.levels[9] = -1;
    EXPECT_EQ(9.0, c->levels[9]);
    EXPECT_EQ(44100.0, c->sampleRate);
    EXPECT_EQ(18u, c->fftSize);
    EXPECT_EQ(1u, c->mode);
    EXPECT_EQ(0.5, c->duration);

    CAudioVizDataInfo info;
    info.text = CString(L"\u4e2d");
    CPtrKeeper<CAudioVizData*> infoCopy(CAudioVizData::copy(&info));
    EXPECT_TRUE(static_cast<CAudioVizDataInfo*>(infoCopy.get())->text.isWide());

    // A record of the plain kind can be copied although createAndLoad skips that kind in a stream.
    CAudioVizData plain;
    plain.group = 6;
    CPtrKeeper<CAudioVizData*> plainCopy(CAudioVizData::copy(&plain));
    EXPECT_EQ(CAudioVizData::KindPlain, plainCopy->kind);
    EXPECT_EQ(6, plainCopy->group);
}

} // namespace
} // namespace zek::audio_viz_data_test

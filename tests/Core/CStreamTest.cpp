/*
 * Pins down the byte formats and the error behaviour of the stream classes: string, integer and
 * data fields, memory readers, the block-wise write buffer and the buffering output stream. Fields
 * are written through a RecordingStream, which keeps the bytes and the size of each write call,
 * and read back through a CMemoryReader. Calls return 0 or an error that errorMessage turns into
 * text. Tests also look at positions and outputs after a failure, since callers depend on what a
 * refused call leaves behind. Small streams defined here fail on purpose, run on without end or
 * report a chosen position.
 */
#include "CErrorCode.h"
#include "ZekTestErrors.h"
#include "CInputStream.h"
#include "CMemoryReader.h"
#include "COutputBufStream.h"
#include "COutputStream.h"
#include "CPosStream.h"
#include "CWriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace zek::stream_test {
namespace {

using Bytes = std::vector<unsigned char>;

// Line 0 of the record without its "\n"; frees it. Empty for success.
using test::errorMessage;

// Collects what is written and how, one entry per write call.
class RecordingStream : public COutputStream {
public:
    long write(void const* src, int count) override {
        auto const* b = static_cast<unsigned char const*>(src);
        calls.push_back(count);
        bytes.insert(bytes.end(), b, b + count);
        return 0;
    }
    Bytes bytes;
    // Shows how the data was cut up: writes of 16 and 24 leave the same bytes as one write of 40
    // but a different list here.
    std::vector<int> calls;
};

// Fails every write.
class FailingStream : public COutputStream {
public:
    long write(void const*, int) override {
        // errorMessage returns the text after the @ key and the blank, so tests compare with
        // "Write refused."
        return ZEK_ERROR(0, "Tests/FailingStream", getFullName(), "@zekstr_Test_write_Fail Write refused.");
    }
};

// An input stream that is not positioned: an endless run of one byte value,
// delivered by read only (so the default skip and readStreamed apply).
class EndlessStream : public CInputStream {
public:
    explicit EndlessStream(Bytes prefix, unsigned char fill = 0) : prefix_(std::move(prefix)), fill_(fill) {}
    long read(void* dst, int count) override {
        calls.push_back(count);
        auto* out = static_cast<unsigned char*>(dst);
        // The prefix is handed out once; after that pos_ stays at its size and the fill byte
        // follows without end. A four-byte prefix can thus act as a length field in front of
        // unlimited data.
        for (int i = 0; i < count; ++i)
            out[i] = pos_ < prefix_.size() ? prefix_[pos_++] : fill_;
        return 0;
    }
    // The sizes asked for, one entry per read, which show how the default skip divides its work.
    std::vector<int> calls;

private:
    Bytes prefix_;
    unsigned char fill_;
    size_t pos_ = 0;
};

Bytes encodeString(CString const& s) {
    RecordingStream out;
    EXPECT_EQ(0, out.writeString(s));
    return out.bytes;
}

// The string is passed on as a zero-ended pointer, so a 0 among the codes would cut the text
// there.
CString wideOf(std::initializer_list<wchar_t> codes) {
    std::wstring w(codes);
    return CString(w.c_str());
}

// --- String field ---

TEST(CStreamTest, StringFieldBytesAndRoundTrip) {
    // Built from the code number, so the encoding of the source text plays no part. Code 233 is
    // 0xE9, which UTF-8 writes as C3 A9; the length in front counts those bytes, 2, and not the
    // one character.
    CString e233;
    e233 += 233;
    struct Case {
        CString text;
        Bytes bytes;
        bool wideAfterRead;
    } cases[] = {
        {CString(""), {0, 0, 0, 0}, false},
        {CString("abc"), {3, 0, 0, 0, 0x61, 0x62, 0x63}, false},
        {e233, {2, 0, 0, 0, 0xC3, 0xA9}, false},
        {wideOf({8364}), {3, 0, 0, 0, 0xE2, 0x82, 0xAC}, true},
        // A wide string of 8-bit codes reads back as 8-bit.
        {wideOf({'a', 233}), {3, 0, 0, 0, 0x61, 0xC3, 0xA9}, false},
    };
    for (auto const& c : cases) {
        const Bytes bytes = encodeString(c.text);
        EXPECT_EQ(c.bytes, bytes);
        CMemoryReader reader(bytes.data(), (int)bytes.size());
        // Starts with text, so that the empty case shows readString replacing the old content and
        // not adding to it.
        CString back("junk");
        EXPECT_EQ(0, reader.readString(back));
        // compare() goes by character codes, so an 8-bit string can equal a wide one; the form is
        // checked separately on the next line.
        EXPECT_EQ(0, back.compare(c.text));
        EXPECT_EQ(c.wideAfterRead, back.isWide());
        long long pos = 0;
        reader.getPosition(pos);
        EXPECT_EQ((long long)bytes.size(), pos);
    }
}

// Makes a field whose stated length and real number of bytes may disagree. The length is stored
// low byte first, for example 1000 = 0x3E8 as E8 03 00 00, and available letters follow it.
Bytes stringField(unsigned length, int available) {
    Bytes b(4 + (size_t)available, 'a');
    for (int i = 0; i < 4; ++i)
        b[(size_t)i] = (unsigned char)(length >> (8 * i));
    return b;
}

TEST(CStreamTest, StringFieldReadLimit) {
    Bytes ok = stringField(61440, 61440);
    CMemoryReader okReader(ok.data(), (int)ok.size());
    CString s;
    EXPECT_EQ(0, okReader.readString(s));
    EXPECT_EQ(61440, s.getLength());

    // One byte over the limit of 61440, with all its bytes present, so the refusal comes from the
    // limit and not from missing data. Just the four length bytes are consumed.
    Bytes tooLong = stringField(61441, 61441);
    CMemoryReader reader(tooLong.data(), (int)tooLong.size());
    EXPECT_EQ("String length 61441 too long in readString().", errorMessage(reader.readString(s)));
    EXPECT_TRUE(s.isEmpty());
    long long pos = 0;
    reader.getPosition(pos);
    EXPECT_EQ(4, pos);
}

// A length with its top bit set is a corrupt field, not an empty string: reading
// it as empty would leave the stream inside the field's bytes.
TEST(CStreamTest, StringFieldNegativeLengthFails) {
    // Both lengths are negative when held in a 32-bit int, so an upper limit checked on a signed
    // value would let them through. The message shows them unsigned, as 2147483648 and 4294967295.
    for (unsigned length : {0x80000000u, 0xFFFFFFFFu}) {
        Bytes b = stringField(length, 8);
        CMemoryReader reader(b.data(), (int)b.size());
        CString s("x");
        EXPECT_EQ("String length " + std::to_string(length) + " too long in readString().",
                  errorMessage(reader.readString(s)));
        EXPECT_TRUE(s.isEmpty());
        long long pos = 0;
        reader.getPosition(pos);
        EXPECT_EQ(4, pos);
    }
}

// The field's bytes are read like any others: a short field is the stream's own
// end-of-data error, and the memory reader stays after the length.
TEST(CStreamTest, StringFieldLengthBeyondDataFailsAsTheRead) {
    // 1000 is within the string limit, so the length is accepted and the read behind it fails.
    // Size 7 is four length bytes plus three letters.
    Bytes b = stringField(1000, 3);
    CMemoryReader reader(b.data(), (int)b.size());
    CString s("x");
    EXPECT_EQ("Premature end of memory resource while reading (pos 4, count 1000, size 7).",
              errorMessage(reader.readString(s)));
    EXPECT_TRUE(s.isEmpty());
    long long pos = 0;
    reader.getPosition(pos);
    EXPECT_EQ(4, pos);
}

TEST(CStreamTest, StringFieldStopsAtZeroButConsumesField) {
    // The length 6 covers a, b, the zero, c, d and e; z lies behind the field. The text ends at
    // the zero, but the position has to become 4 + 6 = 10, or the next field would be read from
    // the wrong place.
    Bytes b = {6, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 'e', 'z'};
    CMemoryReader reader(b.data(), (int)b.size());
    CString s;
    EXPECT_EQ(0, reader.readString(s));
    EXPECT_EQ(0, s.compare("ab"));
    long long pos = 0;
    reader.getPosition(pos);
    EXPECT_EQ(10, pos);
}

TEST(CStreamTest, StringFieldDecodesLeniently) {
    // A stray continuation byte, and a sequence cut short by the field's end, each read as U+FFFD.
    Bytes b = {5, 0, 0, 0, 0x80, 'a', 0xF0, 0x9F, 0x98};
    CMemoryReader reader(b.data(), (int)b.size());
    CString s;
    EXPECT_EQ(0, reader.readString(s));
    // F0 9F 98 opens a four-byte sequence whose last byte is missing. The three bytes give one
    // U+FFFD together, not one each, so the result has three characters.
    EXPECT_EQ(0, s.compare(wideOf({0xFFFD, L'a', 0xFFFD})));
}

TEST(CStreamTest, LongStringIsWrittenButNotReadable) {
    CString s;
    // 30721 characters of two bytes each make 61442 bytes, two more than readString accepts. The
    // limit counts encoded bytes, not characters, and the writer does not apply it.
    for (int i = 0; i < 30721; ++i)
        s += 233;
    const Bytes bytes = encodeString(s);
    ASSERT_EQ(4u + 61442u, bytes.size());
    CMemoryReader reader(bytes.data(), (int)bytes.size());
    CString back;
    EXPECT_EQ("String length 61442 too long in readString().", errorMessage(reader.readString(back)));
}

TEST(CStreamTest, FixedTextAndIntegerForms) {
    // FE FF is read twice, first signed as -2 and then unsigned as 65534. Four FF bytes follow as
    // an unsigned 32-bit number, which needs a long long. The last six bytes are a fixed-width
    // text that ends at its first zero, so the c after it is dropped.
    Bytes b = {0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 0, 'c', 0, 0};
    CMemoryReader reader(b.data(), (int)b.size());
    int i16 = 0, w16 = 0;
    long long d32 = 0;
    CString field;
    EXPECT_EQ(0, reader.readInt16(i16));
    EXPECT_EQ(0, reader.readWord16LE(w16));
    EXPECT_EQ(0, reader.readDWord32LE(d32));
    EXPECT_EQ(0, reader.readStringField(6, field));
    EXPECT_EQ(-2, i16);
    EXPECT_EQ(65534, w16);
    EXPECT_EQ(4294967295LL, d32);
    EXPECT_EQ(0, field.compare("ab"));

    RecordingStream out;
    // The low 32 bits are stored and the rest is cut without an error: 0x1FFFFFFFE loses its top
    // bit and goes out as FE FF FF FF. writeInt16 refuses such a value instead.
    EXPECT_EQ(0, out.writeDWord32LE(0x1FFFFFFFELL));
    EXPECT_EQ((Bytes{0xFE, 0xFF, 0xFF, 0xFF}), out.bytes);
}

TEST(CStreamTest, Int16FieldRefusesWhatItCannotHold) {
    RecordingStream out;
    for (int value : {-32768, -1, 0, 32767})
        EXPECT_EQ("", errorMessage(out.writeInt16(value))) << value;
    EXPECT_EQ((Bytes{0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x7F}), out.bytes);
    // 65535 would fit as an unsigned number but is refused too, because readInt16 would give it
    // back as -1.
    for (int value : {-32769, 32768, 65535}) {
        EXPECT_EQ("Value " + std::to_string(value) + " does not fit a 16-bit field.",
                  errorMessage(out.writeInt16(value)));
    }
    // Still the four accepted values of two bytes each: a refused value must not leave part of a
    // field in the stream.
    EXPECT_EQ(8u, out.bytes.size());

    CMemoryReader reader(out.bytes.data(), (int)out.bytes.size());
    for (int expected : {-32768, -1, 0, 32767}) {
        int value = 0;
        ASSERT_EQ(0, reader.readInt16(value));
        EXPECT_EQ(expected, value);
    }
}

TEST(CStreamTest, ASCIIStringField) {
    RecordingStream out;
    CString s;
    s += 'a';
    s += 200;
    EXPECT_EQ(0, out.writeASCIIString(s));
    // Code 200 goes out as the single byte it is; writeString would encode it in two.
    EXPECT_EQ((Bytes{2, 0, 0, 0, 'a', 200}), out.bytes);
    // The form of the string decides, not its letters: a wide string is refused even though o and
    // k are plain ASCII.
    CString wide = wideOf({'o', 'k'});
    EXPECT_EQ("Not an ASCII string supplied: ok.", errorMessage(out.writeASCIIString(wide)));
}

// --- Data field ---

TEST(CStreamTest, DataFieldRoundTripAndSkip) {
    CInputStream::ByteBuffer data;
    data.allocinit(100);
    for (int i = 0; i < 100; ++i)
        data[i] = (unsigned char)i;
    RecordingStream out;
    EXPECT_EQ(0, out.writeData(data));
    // Written twice, so that skipData has to step over exactly one size and 100 bytes; otherwise
    // readData would start in the wrong place.
    EXPECT_EQ(0, out.writeData(data));
    CMemoryReader reader(out.bytes.data(), (int)out.bytes.size());
    EXPECT_EQ(0, reader.skipData());
    CInputStream::ByteBuffer back;
    EXPECT_EQ(0, reader.readData(back));
    ASSERT_EQ(100, back.capacity);
    EXPECT_EQ(0, std::memcmp(back.data, data.data, 100));
}

TEST(CStreamTest, DataFieldSizeIsCheckedBeforeAllocating) {
    // More than the bytes left in a positioned stream.
    Bytes b = {0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
    CMemoryReader reader(b.data(), (int)b.size());
    CInputStream::ByteBuffer out;
    // Given a size beforehand, so the test can see that a refused read leaves the caller's buffer
    // as it was.
    out.allocinit(3);
    // F0 FF FF FF, low byte first, is 4294967280. Of the eight bytes, four were used up by the
    // size itself, so at most 4 can follow.
    EXPECT_EQ("Invalid size 4294967280 read from the stream (at most 4 possible).",
              errorMessage(reader.readData(out)));
    EXPECT_EQ(3, out.capacity);
    reader.setPosition(0);
    EXPECT_EQ("Invalid size 4294967280 read from the stream (at most 4 possible).",
              errorMessage(reader.skipData()));

    // A stream of unknown length still cannot ask for more than the sane bound.
    EndlessStream endless({0xFF, 0xFF, 0xFF, 0x7F});
    // FF FF FF 7F is 2147483647, the largest int. With no stream size to compare against, the
    // fixed bound of 268435456 bytes, 256 MB, stops it before that much memory is asked for.
    EXPECT_EQ("Invalid size 2147483647 read from the stream (at most 268435456 possible).",
              errorMessage(endless.readData(out)));
}

// --- Memory readers ---

TEST(CStreamTest, MemoryReaderEndOfData) {
    unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    unsigned char dst[16] = {};
    CMemoryReader reader(data, 10);
    EXPECT_EQ(0, reader.setPosition(8));
    EXPECT_EQ(0, reader.read(dst, 2));
    EXPECT_EQ(8, dst[0]);
    EXPECT_EQ("Premature end of memory resource while reading (pos 10, count 1, size 10).",
              errorMessage(reader.read(dst, 1)));
    EXPECT_EQ("Premature end of memory resource while skipping (pos 10, count 1, size 10).",
              errorMessage(reader.skip(1)));
    // The end itself is a valid position, since a reader stands there after its last byte; 11 is
    // the first one refused.
    EXPECT_EQ(0, reader.setPosition(10));
    EXPECT_EQ("Positioning beyond memory resource end (newpos 11, size 10).",
              errorMessage(reader.setPosition(11)));
    long long pos = 0, size = 0;
    reader.getPosition(pos);
    reader.getSize(size);
    EXPECT_EQ(10, pos);
    EXPECT_EQ(10, size);
}

TEST(CStreamTest, MemoryReaderReadStreamedClamps) {
    unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    unsigned char dst[16] = {};
    CMemoryReader reader(data, 10);
    reader.setPosition(8);
    // count goes in as the number wanted and comes back as the number delivered: from position 8
    // of 10, five asked give two.
    int count = 5;
    EXPECT_EQ(0, reader.readStreamed(dst, count));
    EXPECT_EQ(2, count);
    EXPECT_EQ(9, dst[1]);
    count = 5;
    EXPECT_EQ(0, reader.readStreamed(dst, count));
    // At the end the call still succeeds, so a caller recognises the end by a count of 0 and not
    // by an error.
    EXPECT_EQ(0, count);
    reader.setPosition(3);
    // A negative count also comes back as 0 with success, unlike in read(), which refuses it.
    count = -4;
    EXPECT_EQ(0, reader.readStreamed(dst, count));
    EXPECT_EQ(0, count);
}

// Counts near INT_MAX must not wrap round the end test; negative counts and
// positions must not move before the data.
TEST(CStreamTest, MemoryReaderBoundsCannotOverflow) {
    unsigned char data[10] = {};
    unsigned char dst[4] = {};
    CMemoryReader reader(data, 10);
    reader.setPosition(8);
    // 8 + 2147483647 wraps to a negative number in 32 bits, which a test of the form "position +
    // count above size" would let pass.
    EXPECT_EQ("Premature end of memory resource while reading (pos 8, count 2147483647, size 10).",
              errorMessage(reader.read(dst, INT_MAX)));
    EXPECT_EQ("Premature end of memory resource while skipping (pos 8, count 2147483647, size 10).",
              errorMessage(reader.skip(INT_MAX)));
    EXPECT_EQ("Premature end of memory resource while reading (pos 8, count -4, size 10).",
              errorMessage(reader.read(dst, -4)));
    EXPECT_EQ("Premature end of memory resource while skipping (pos 8, count -8, size 10).",
              errorMessage(reader.skip(-8)));
    EXPECT_NE("", errorMessage(reader.setPosition(-1)));
    // Cut to 32 bits this position would be 0, a valid one, so it has to be checked before it is
    // narrowed.
    EXPECT_NE("", errorMessage(reader.setPosition(0x100000000LL)));
    long long pos = 0;
    reader.getPosition(pos);
    EXPECT_EQ(8, pos);
}

TEST(CStreamTest, DataPointerOnlyFromStaticReader) {
    unsigned char data[4] = {1, 2, 3, 4};
    CMemoryReaderStatic fixed(data, 4);
    EXPECT_EQ(data, fixed.getDataPtr());
    EXPECT_EQ(0, fixed.skip(3));
    EXPECT_EQ(data + 3, fixed.getDataPtr());
    EXPECT_EQ(0, fixed.skip(1));
    EXPECT_EQ(nullptr, fixed.getDataPtr());
    CMemoryReader plain(data, 4);
    // Null therefore has two meanings: a reader at its end, or one that does not give out its
    // memory.
    EXPECT_EQ(nullptr, plain.getDataPtr());
}

TEST(CStreamTest, BorrowDataLendsOnlyWhatIsThere) {
    unsigned char data[6] = {1, 2, 3, 4, 5, 6};
    CMemoryReaderStatic fixed(data, 6);
    // Starts non-null, so that a null found later must have been set by borrowData.
    unsigned char const* lent = data;
    ASSERT_EQ(0, fixed.skip(1));
    EXPECT_EQ(0, fixed.borrowData(3, lent));
    // The loan starts at the old position 1, and the reader moves past the three bytes to 4, just
    // as a read would.
    EXPECT_EQ(data + 1, lent);
    EXPECT_EQ(data + 4, fixed.getDataPtr());
    // Three bytes asked, two left: nothing is lent and nothing moves.
    EXPECT_NE("", test::errorMessage(fixed.borrowData(3, lent)));
    EXPECT_EQ(nullptr, lent);
    EXPECT_EQ(data + 4, fixed.getDataPtr());

    // A stream that cannot lend reads nothing; the caller reads the bytes.
    CMemoryReader plain(data, 6);
    lent = data;
    // Success with a null pointer, so a caller has to test the pointer as well as the result. The
    // read that follows gets byte 1, which shows that the attempt consumed nothing.
    EXPECT_EQ(0, plain.borrowData(3, lent));
    EXPECT_EQ(nullptr, lent);
    unsigned char first = 0;
    EXPECT_EQ(0, plain.read(&first, 1));
    EXPECT_EQ(1, first);
}

TEST(CStreamTest, CountsMustFitTheBytesLeft) {
    // A count of 2, then 8 bytes: two entries of 4 fit, of 5 do not.
    const unsigned char data[12] = {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int entryBytes : {4, 5}) {
        CMemoryReader reader(data, 12);
        int count = -1;
        const std::string message = test::errorMessage(reader.readCount(count, entryBytes));
        // Eight bytes divided by entries of five give 1, so a count of 2 cannot be true. On
        // failure count becomes 0 and does not keep its -1, so a loop over it does nothing.
        EXPECT_EQ(entryBytes == 4 ? "" : "Invalid size 2 read from the stream (at most 1 possible).", message);
        EXPECT_EQ(entryBytes == 4 ? 2 : 0, count);
    }
    const unsigned char huge[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    CMemoryReader reader(huge, 4);
    int count = -1;
    EXPECT_NE("", test::errorMessage(reader.readCount(count, 1)));
    EXPECT_EQ(0, count);
}

TEST(CStreamTest, DefaultSkipReadsInPieces) {
    EndlessStream stream({});
    EXPECT_EQ(0, stream.skip(70000));
    // 70000 is 2 * 32768 + 4464: the default skip reads the bytes and throws them away, at most
    // 32768 at a time.
    EXPECT_EQ((std::vector<int>{32768, 32768, 4464}), stream.calls);
    EXPECT_EQ(0, stream.skip(0));
    EXPECT_EQ(0, stream.skip(-5));
    // Still the three calls from before: skipping zero or a negative number succeeds without
    // reading.
    EXPECT_EQ(3u, stream.calls.size());
}

// --- Positions narrowed to 32 bits ---

class FixedPosStream : public CPosStream {
public:
    // Serves as both position and size, so one assignment puts both narrowing calls at or over the
    // limit.
    long long value = 0;
    long getPosition(long long& pos) override {
        pos = value;
        return 0;
    }
    long setPosition(long long pos) override {
        value = pos;
        return 0;
    }
    long getSize(long long& size) override {
        size = value;
        return 0;
    }
};

TEST(CStreamTest, PositionsAbove2GBFail) {
    FixedPosStream s;
    int narrow = -1;
    // The largest value an int can hold still passes; one more is refused for position and size
    // alike.
    s.value = 2147483647;
    EXPECT_EQ(0, s.getPositionInt32(narrow));
    EXPECT_EQ(2147483647, narrow);
    s.value = 2147483648LL;
    EXPECT_EQ("The size of the stream is above allowed 2 GB.", errorMessage(s.getPositionInt32(narrow)));
    EXPECT_EQ("The size of the stream is above allowed 2 GB.", errorMessage(s.getSizeInt32(narrow)));
    // The refused calls leave the earlier result alone, where a plain cast of 2147483648 to int
    // would have given a negative number.
    EXPECT_EQ(2147483647, narrow);
}

// --- Write buffer ---

Bytes pattern(int n, int seed) {
    Bytes b((size_t)n);
    // Multiples of 7 run through 256 different byte values before they repeat, so data shifted by
    // fewer than 256 bytes no longer compares equal. The seed sets the first byte.
    for (int i = 0; i < n; ++i)
        b[(size_t)i] = (unsigned char)(i * 7 + seed);
    return b;
}

TEST(CStreamTest, WriteSeqBufferBlockLayout) {
    CWriteSeqBuffer buffer(256);
    const Bytes a = pattern(100, 1), b = pattern(300, 2);
    EXPECT_EQ(0, buffer.write(a.data(), 100));
    // 156 of these 300 bytes fill up the first block and the other 144 go into a second, so one
    // write may be split between blocks.
    EXPECT_EQ(0, buffer.write(b.data(), 300));
    ASSERT_EQ(2, buffer.getBlocks().count);
    EXPECT_EQ(256, buffer.getBlocks()[0].size);
    EXPECT_EQ(256, buffer.getCurrentSize());
    EXPECT_EQ(144, buffer.getCurrentSize() - buffer.getFree());
    EXPECT_EQ(400, buffer.getWriteSize());

    RecordingStream exported;
    EXPECT_EQ(0, buffer.exportToStream(exported));
    // One write per block, and for the last block just its 144 used bytes, not its whole 256.
    EXPECT_EQ((std::vector<int>{256, 144}), exported.calls);

    CWriteSeqBuffer::ByteBuffer out;
    // Has to come after the export: exporting leaves the content in place, while the move joins
    // both blocks into one allocation and leaves the buffer empty.
    buffer.moveToBuffer(out);
    ASSERT_EQ(400, out.capacity);
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(0, std::memcmp(out.data, expected.data(), 400));
    EXPECT_EQ(expected, exported.bytes);
    EXPECT_EQ(0, buffer.getWriteSize());
    EXPECT_EQ(0, buffer.getBlocks().count);
}

TEST(CStreamTest, WriteSeqBufferLargeWriteGetsOwnBlock) {
    CWriteSeqBuffer buffer(256);
    const Bytes big = pattern(1000, 3);
    EXPECT_EQ(0, buffer.write(big.data(), 1000));
    ASSERT_EQ(1, buffer.getBlocks().count);
    // A write larger than the block size gets a block made to measure, so no space is left over in
    // it.
    EXPECT_EQ(1000, buffer.getCurrentSize());
    EXPECT_EQ(0, buffer.getFree());
    EXPECT_EQ(1000, buffer.getWriteSize());
}

TEST(CStreamTest, WriteSeqBufferMovesSingleBlockWithoutCopy) {
    CWriteSeqBuffer buffer(256);
    const Bytes small = pattern(50, 4);
    buffer.write(small.data(), 50);
    // Remembered to prove that a single block is handed over as it is and not copied.
    unsigned char* block = buffer.getBlocks()[0].data;
    CWriteSeqBuffer::ByteBuffer out;
    // out already holds 500 bytes, which the move has to replace. Its new capacity is 50, the part
    // in use, although the block has 256 bytes.
    out.allocinit(500);
    buffer.moveToBuffer(out);
    EXPECT_EQ(block, out.data);
    EXPECT_EQ(50, out.capacity);
    EXPECT_EQ(0, std::memcmp(out.data, small.data(), 50));

    // An empty buffer gives an empty output; the next write starts a new block.
    buffer.moveToBuffer(out);
    EXPECT_EQ(nullptr, out.data);
    EXPECT_EQ(0, out.capacity);
    buffer.write(small.data(), 10);
    EXPECT_EQ(10, buffer.getWriteSize());
}

TEST(CStreamTest, WriteSeqBufferClearKeepsLastBlock) {
    CWriteSeqBuffer buffer(16);
    const Bytes data = pattern(40, 5);
    buffer.write(data.data(), 10);
    buffer.write(data.data(), 10);
    // The second write put 6 bytes in the first block and 4 in the next. Of these 40, 12 fill that
    // block and the remaining 28 need a third.
    buffer.write(data.data(), 40);
    ASSERT_EQ(3, buffer.getBlocks().count);
    unsigned char* last = buffer.getBlocks()[2].data;
    // Keeps the last block for reuse and moves it to index 0, with all its space free. The short
    // write below lands in that same memory, as its address shows.
    buffer.clear();
    ASSERT_EQ(1, buffer.getBlocks().count);
    EXPECT_EQ(last, buffer.getBlocks()[0].data);
    EXPECT_EQ(buffer.getCurrentSize(), buffer.getFree());
    EXPECT_EQ(0, buffer.getWriteSize());
    buffer.write(data.data(), 5);
    CWriteSeqBuffer::ByteBuffer out;
    buffer.moveToBuffer(out);
    EXPECT_EQ(last, out.data);
    EXPECT_EQ(5, out.capacity);
}

TEST(CStreamTest, WriteSeqBufferExportStopsAtFailure) {
    CWriteSeqBuffer buffer(8);
    const Bytes data = pattern(20, 6);
    buffer.write(data.data(), 20);
    FailingStream failing;
    EXPECT_EQ("Write refused.", errorMessage(buffer.exportToStream(failing)));
    // The failed export removes nothing, so the 20 bytes are still there for another attempt.
    EXPECT_EQ(20, buffer.getWriteSize());
}

// --- Buffering stream ---

TEST(CStreamTest, OutputBufStreamPassesFullBuffers) {
    RecordingStream target;
    const Bytes data = pattern(40, 7);
    {
        // The inner scope ends buffered while target still exists; its destructor writes to target
        // and so has to run first.
        COutputBufStream buffered;
        EXPECT_EQ(0, buffered.open(target, 16));
        EXPECT_EQ(0, buffered.write(data.data(), 10));
        EXPECT_EQ(0, buffered.write(data.data() + 10, 10));
        // Of 20 bytes, 16 filled the buffer and went out in one write, and 4 wait.
        EXPECT_EQ((std::vector<int>{16}), target.calls);
        EXPECT_EQ(4, buffered.getFill());
        // While bytes wait, even opening the same target again is refused, since the waiting bytes
        // might otherwise be lost. After the flush it is accepted.
        EXPECT_EQ("A previously opened stream was not flushed.", errorMessage(buffered.open(target, 16)));
        EXPECT_EQ(0, buffered.flush());
        EXPECT_EQ((std::vector<int>{16, 4}), target.calls);

        target.calls.clear();
        EXPECT_EQ(0, buffered.open(target, 16));
        EXPECT_EQ(0, buffered.write(data.data(), 40));
        // The first 16 bytes fill the buffer. The remaining 24 exceed its size and go straight to
        // the target in one write, not as 16 and 8, so nothing waits afterwards.
        EXPECT_EQ((std::vector<int>{16, 24}), target.calls);
        EXPECT_EQ(0, buffered.write(data.data(), 3));
    }
    // The destructor flushes what waits.
    EXPECT_EQ((std::vector<int>{16, 24, 3}), target.calls);
    // The same seed gives the same start, so this equals the first 20 bytes of data, which were
    // written before the second open.
    Bytes expected = pattern(20, 7);
    expected.insert(expected.end(), data.begin(), data.end());
    expected.insert(expected.end(), data.begin(), data.begin() + 3);
    EXPECT_EQ(expected, target.bytes);
}

TEST(CStreamTest, OutputBufStreamRefusesWriteBeforeOpen) {
    COutputBufStream buffered;
    EXPECT_EQ("Output stream not specified.", errorMessage(buffered.write("abc", 3)));
}

// --- Text as UTF-8 ---

TEST(CStreamTest, WriteTextInner) {
    RecordingStream out;
    const unsigned char e233[] = {233, 0};
    EXPECT_EQ(0, out.writeTextInner(e233, true));
    // The flag true sends the ending zero along too; the calls below pass false and end with the
    // last character.
    EXPECT_EQ((Bytes{0xC3, 0xA9, 0}), out.bytes);

    RecordingStream longText;
    std::vector<unsigned char> text(200, 'x');
    text.push_back(0);
    EXPECT_EQ(0, longText.writeTextInner(text.data(), false));
    // A long text goes out in pieces, here 128 bytes and then the remaining 72.
    EXPECT_EQ((std::vector<int>{128, 72}), longText.calls);

    RecordingStream wide;
    // 0x1F600 needs four bytes in UTF-8. The lone surrogate 0xD800 and 0x110000, which lies beyond
    // the last Unicode code, are left out without an error, whereas reading a damaged string field
    // puts in U+FFFD.
    const wchar_t w[] = {0x1F600, 0xD800, 0x110000, 'a', 0};
    EXPECT_EQ(0, wide.writeTextInner(w, false));
    EXPECT_EQ((Bytes{0xF0, 0x9F, 0x98, 0x80, 'a'}), wide.bytes);

    FailingStream failing;
    // A failure of the stream's own write comes back through writeTextInner unchanged.
    EXPECT_EQ("Write refused.", errorMessage(failing.writeTextInner(e233, false)));
}

} // namespace
} // namespace zek::stream_test

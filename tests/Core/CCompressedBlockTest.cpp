/*
 * Exercises the two compressed block forms, zlib and LZF, through round trips, exact bytes and
 * damaged input. A zlib block holds id, size, an Adler-32 check of the size field, then the stream
 * from byte 12; an LZF block holds id, size, packed count, a check of both counts, then data from
 * byte 16. The helpers build a valid block and patch its header; the tests read it back with
 * CMemoryReader or with CMemoryReaderStatic, which can also lend the packed bytes. Failures are
 * compared by their exact error text.
 */
#include "CCompressedBlock.h"
#include "ZekTestErrors.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"
#include "CZipStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zek::compressed_block_test {
namespace {

using Bytes = std::vector<unsigned char>;
using ByteBuffer = CInputStream::ByteBuffer;

// Packs four characters with the first in the lowest byte: "aprs" becomes 0x73727061, or
// 1936879713, the number that the error texts print. The casts through unsigned char keep a
// negative char from spreading sign bits over the other bytes.
constexpr int fourCC(char const (&s)[5]) {
    return (int)((unsigned)(unsigned char)s[0] | (unsigned)(unsigned char)s[1] << 8 |
                 (unsigned)(unsigned char)s[2] << 16 | (unsigned)(unsigned char)s[3] << 24);
}

using test::errorMessage;

ByteBuffer bufferOf(Bytes const& b) {
    ByteBuffer out;
    out.allocinit((int)b.size());
    if (!b.empty()) std::memcpy(out.data, b.data(), b.size());
    return out;
}

Bytes bytesOf(ByteBuffer const& b) {
    return Bytes(b.data, b.data + b.capacity);
}

Bytes zlibBlock(Bytes const& payload, int id) {
    CWriteSeqBuffer out(256);
    // EXPECT and not ASSERT, because an ASSERT macro returns without a value and would not compile
    // in a function that returns Bytes.
    EXPECT_EQ(0, out.writeCompressedData(bufferOf(payload), id));
    ByteBuffer all;
    out.moveToBuffer(all);
    return bytesOf(all);
}

Bytes lzfBlock(Bytes const& payload, int id) {
    CWriteSeqBuffer out(256);
    EXPECT_EQ(0, out.writeCompressedDataLZF(bufferOf(payload), id));
    ByteBuffer all;
    out.moveToBuffer(all);
    return bytesOf(all);
}

void putLE32(Bytes& b, size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i)
        b[at + (size_t)i] = (unsigned char)(v >> (8 * i));
}

// Rewrites the size field (and, in the LZF form, the packed count) and makes the
// header check match again: a forged block that passes the check.
void forgeZlibSize(Bytes& block, unsigned size) {
    putLE32(block, 4, size);
    putLE32(block, 8, (unsigned)adler32(1, block.data() + 4, 4));
}
void forgeLZFSizes(Bytes& block, unsigned size, unsigned packed) {
    putLE32(block, 4, size);
    putLE32(block, 8, packed);
    putLE32(block, 12, (unsigned)adler32(1, block.data() + 4, 8));
}

// The standard fixes the output of std::mt19937 for a given seed, so each run gets the same bytes.
// They hardly compress, unlike the repeated phrase of textBytes.
Bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = (unsigned char)rng();
    return b;
}

Bytes textBytes(size_t n) {
    static char const words[] = "the quick brown fox jumps over the lazy dog ";
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (unsigned char)words[i % (sizeof(words) - 1)];
    return b;
}

// --- zlib form ---

TEST(CCompressedBlockTest, GoldenBytes) {
    const Bytes field = {3, 0, 0, 0, 'a', 'b', 'c'};
    const Bytes dstr = zlibBlock(field, fourCC("dstr"));
    // Bytes 8 to 11 are the Adler-32 of 07 00 00 00: the low sum is 1 + 7 = 8, the high sum 4 * 8
    // = 32 or 0x20, giving 0x00200008. 78 9C opens the zlib stream; the deflate bytes after it are
    // not compared.
    const Bytes head = {0x64, 0x73, 0x74, 0x72, 0x07, 0, 0, 0, 0x08, 0, 0x20, 0, 0x78, 0x9C};
    ASSERT_GT(dstr.size(), head.size());
    EXPECT_EQ(head, Bytes(dstr.begin(), dstr.begin() + (long)head.size()));

    EXPECT_EQ(1936879713, fourCC("aprs"));
    const Bytes empty = zlibBlock({}, fourCC("aprs"));
    EXPECT_EQ(
        (Bytes{0x61, 0x70, 0x72, 0x73, 0, 0, 0, 0, 0x01, 0, 0x04, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 0x01}),
        empty);
    CMemoryReader reader(empty.data(), (int)empty.size());
    // Filled beforehand so that reading an empty payload must clear the buffer, not merely leave
    // it alone.
    ByteBuffer out = bufferOf({9, 9, 9});
    EXPECT_EQ(0, reader.readCompressedData(out, fourCC("aprs")));
    EXPECT_EQ(0, out.capacity);
}

TEST(CCompressedBlockTest, ZlibRoundTrip) {
    const Bytes payloads[] = {Bytes{}, Bytes{42}, textBytes(100000), randomBytes(70000, 1)};
    for (Bytes const& payload : payloads) {
        const Bytes block = zlibBlock(payload, fourCC("adat"));
        CMemoryReader reader(block.data(), (int)block.size());
        ByteBuffer out;
        ASSERT_EQ(0, reader.readCompressedData(out, fourCC("adat")));
        EXPECT_EQ(payload, bytesOf(out));
    }
}

TEST(CCompressedBlockTest, WrongIdLeavesOutputUntouched) {
    const Bytes bank = zlibBlock(textBytes(50), fourCC("abnk"));
    CMemoryReader reader(bank.data(), (int)bank.size());
    ByteBuffer out = bufferOf({1, 2, 3});
    EXPECT_EQ("Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).",
              errorMessage(reader.readCompressedData(out, fourCC("aprs"))));
    EXPECT_EQ((Bytes{1, 2, 3}), bytesOf(out));
    // Only the four id bytes were consumed; the reader is not put back to the block's start.
    long long pos = 0;
    reader.getPosition(pos);
    EXPECT_EQ(4, pos);
}

TEST(CCompressedBlockTest, ChangedSizeFailsTheCheck) {
    Bytes block = zlibBlock({3, 0, 0, 0, 'a', 'b', 'c'}, fourCC("dstr"));
    // Size 7 becomes 8 while the stored check stays 0x00200008, or 2097160. The check over 08 00
    // 00 00 has the sums 9 and 36, giving 0x00240009, or 2359305.
    block[4] = 8;
    CMemoryReader reader(block.data(), (int)block.size());
    ByteBuffer out = bufferOf({1});
    EXPECT_EQ("Invalid CRC encountered when reading compressed data (expected 2097160, read 2359305).",
              errorMessage(reader.readCompressedData(out, fourCC("dstr"))));
    EXPECT_EQ((Bytes{1}), bytesOf(out));
}

TEST(CCompressedBlockTest, ShortZlibStreamIsPrematureEnd) {
    Bytes block = zlibBlock(textBytes(3), fourCC("adat"));
    forgeZlibSize(block, 5);
    // The stream ends by itself after three of the five bytes. Junk behind it must not be taken as
    // payload, so both runs give the same error.
    for (int trailing : {0, 100}) {
        Bytes b = block;
        b.insert(b.end(), (size_t)trailing, 0x55);
        CMemoryReader reader(b.data(), (int)b.size());
        ByteBuffer out;
        EXPECT_EQ("Premature end of file.", errorMessage(reader.readCompressedData(out, fourCC("adat"))));
    }
}

TEST(CCompressedBlockTest, LongerZlibStreamDeliversSizeBytes) {
    const Bytes payload = textBytes(40);
    Bytes block = zlibBlock(payload, fourCC("adat"));
    forgeZlibSize(block, 25);
    block.insert(block.end(), {1, 2, 3});
    CMemoryReader reader(block.data(), (int)block.size());
    ByteBuffer out;
    ASSERT_EQ(0, reader.readCompressedData(out, fourCC("adat")));
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 25), bytesOf(out));
    // The inflater read ahead: the reader stands past the block's end.
    long long pos = 0;
    reader.getPosition(pos);
    EXPECT_EQ((long long)block.size(), pos);
}

// A forged size must not make the reader allocate it: the check covers only the
// size field itself, so anyone can make it match.
TEST(CCompressedBlockTest, ForgedSizeIsRefusedBeforeAllocating) {
    const Bytes original = zlibBlock(textBytes(10), fourCC("aprs"));
    // Counts the bytes after the 12-byte header. Deflate expands at most 1032 to 1, so tail * 1032
    // is the largest size these bytes could yield, and the third case is the smallest size that is
    // refused.
    const int tail = (int)original.size() - 12;
    struct Case {
        unsigned size;
        long long allowed;
    } cases[] = {
        {0x7FFFFFFFu, (long long)tail * 1032},
        {0xFFFFFFF0u, (long long)tail * 1032},
        {(unsigned)tail * 1032 + 1, (long long)tail * 1032},
    };
    for (auto const& c : cases) {
        Bytes block = original;
        forgeZlibSize(block, c.size);
        CMemoryReader reader(block.data(), (int)block.size());
        ByteBuffer out = bufferOf({7});
        EXPECT_EQ("Invalid size " + std::to_string(c.size) + " read from the stream (at most " +
                      std::to_string(c.allowed) + " possible).",
                  errorMessage(reader.readCompressedData(out, fourCC("aprs"))));
        EXPECT_EQ((Bytes{7}), bytesOf(out));
    }
}

TEST(CCompressedBlockTest, CallersLimitBoundsThePayload) {
    const Bytes block = zlibBlock(textBytes(5000), fourCC("aprs"));
    // The limit is inclusive: 5000 admits a payload of 5000 bytes, 4999 refuses it.
    for (long long limit : {5000ll, 4999ll}) {
        CMemoryReader reader(block.data(), (int)block.size());
        ByteBuffer out = bufferOf({7});
        const std::string text = errorMessage(reader.readCompressedData(out, fourCC("aprs"), limit));
        if (limit == 5000) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(textBytes(5000), bytesOf(out));
        } else {
            EXPECT_EQ(text, "Invalid size 5000 read from the stream (at most 4999 possible).");
            EXPECT_EQ((Bytes{7}), bytesOf(out));
        }
    }
}

TEST(CCompressedBlockTest, GarbageZlibStreamIsAnError) {
    Bytes block = zlibBlock(textBytes(200), fourCC("aprs"));
    // Byte 14 follows the 12-byte block header and the two bytes of zlib header, so it holds the
    // first deflate bits. inflate answers with Z_DATA_ERROR, which is -3.
    block[14] = 0x07; // a final block of the reserved type
    CMemoryReader reader(block.data(), (int)block.size());
    ByteBuffer out;
    EXPECT_EQ("zlib inflate error -3 (invalid block type).",
              errorMessage(reader.readCompressedData(out, fourCC("aprs"))));
}

TEST(CCompressedBlockTest, ZipStreamsWhileClosed) {
    CInputZipStream in;
    unsigned char b[4];
    EXPECT_EQ("Input stream not specified.", errorMessage(in.read(b, 4)));
    COutputZipStream out;
    EXPECT_EQ("Output stream not specified.", errorMessage(out.write(b, 4)));
    EXPECT_EQ(0, in.close());
    EXPECT_EQ(0, out.close());
}

class FailingStream : public COutputStream {
public:
    long write(void const*, int) override {
        return ZEK_ERROR(0, "Tests/FailingStream", getFullName(), "@zekstr_Test_write_Fail Write refused.");
    }
};

// A close whose final write fails still releases the zlib state (the leak
// checker of the sanitizer build watches this).
TEST(CCompressedBlockTest, FailedCloseReleasesState) {
    FailingStream failing;
    COutputZipStream zip;
    ASSERT_EQ(0, zip.open(&failing, -1));
    const Bytes data = textBytes(1000);
    // Succeeds although the stream below refuses writes: a thousand repetitive bytes deflate to
    // little, and the output stays buffered until close has to push it out.
    EXPECT_EQ(0, zip.write(data.data(), (int)data.size()));
    EXPECT_EQ("Write refused.", errorMessage(zip.close()));
    // The failed close still leaves the stream closed, so a later write is refused as on an
    // unopened one.
    EXPECT_EQ("Output stream not specified.", errorMessage(zip.write(data.data(), 1)));
    ByteBuffer payload = bufferOf(data);
    EXPECT_EQ("Write refused.", errorMessage(failing.writeCompressedData(payload, fourCC("aprs"))));
}

// --- LZF form ---

TEST(CCompressedBlockTest, LZFBlocksReadBackInSequence) {
    // The empty payload among the others shows that a block without data still leaves the reader
    // at the next header.
    const Bytes payloads[] = {textBytes(5000), Bytes{}, randomBytes(1000, 2), Bytes{1}, randomBytes(33, 3)};
    CWriteSeqBuffer out(256);
    for (Bytes const& p : payloads)
        ASSERT_EQ(0, out.writeCompressedDataLZF(bufferOf(p), 0));
    ByteBuffer all;
    out.moveToBuffer(all);

    // Copied out of a plain reader, and in place from a static one.
    CMemoryReader plain(all);
    CMemoryReaderStatic fixed(all.data, all.capacity);
    for (CInputStream* reader : {static_cast<CInputStream*>(&plain), static_cast<CInputStream*>(&fixed)}) {
        for (Bytes const& p : payloads) {
            ByteBuffer back;
            ASSERT_EQ(0, reader->readCompressedDataLZF(back, 0));
            EXPECT_EQ(p, bytesOf(back));
        }
    }
    long long pos = 0;
    fixed.getPosition(pos);
    EXPECT_EQ(all.capacity, pos);
}

// Incompressible payloads need more room than the 33/32 rule gives the
// compressor; a packed count of 0 must never be stored for a non-empty payload.
TEST(CCompressedBlockTest, LZFIncompressiblePayloadsRoundTrip) {
    // LZF puts a control byte before each literal run of at most 32 bytes, so a single byte packs
    // to two, while 1 * 33 / 32 rounds down to 1. The sizes around 32 cross the limit of one run.
    for (size_t n : {1, 2, 3, 31, 32, 33, 100, 4095}) {
        const Bytes payload = randomBytes(n, (unsigned)n);
        const Bytes block = lzfBlock(payload, fourCC("imgs"));
        ASSERT_GE(block.size(), 16u) << n;
        unsigned packed = 0;
        std::memcpy(&packed, block.data() + 8, 4);
        EXPECT_GT(packed, 0u) << n;
        CMemoryReader reader(block.data(), (int)block.size());
        ByteBuffer back;
        ASSERT_EQ(0, reader.readCompressedDataLZF(back, fourCC("imgs"))) << n;
        EXPECT_EQ(payload, bytesOf(back)) << n;
    }
}

TEST(CCompressedBlockTest, LZFPackedBoundIn64Bits) {
    // The bound is n + n / 32 + 16: 70000000 + 2187500 + 16 = 72187516. For 0x7FFFFFFF it is
    // 2147483647 + 67108863 + 16, which no longer fits in a 32-bit int, hence the 64-bit result.
    EXPECT_EQ(16, getLZFPackedBound(0));
    EXPECT_EQ(72187516LL, getLZFPackedBound(70000000));
    EXPECT_EQ(2214592526LL, getLZFPackedBound(0x7FFFFFFF));
}

TEST(CCompressedBlockTest, LZFIdAndCheck) {
    Bytes block = lzfBlock(textBytes(100), fourCC("abnk"));
    CMemoryReader reader(block.data(), (int)block.size());
    ByteBuffer out = bufferOf({4});
    EXPECT_EQ("Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).",
              errorMessage(reader.readCompressedDataLZF(out, fourCC("aprs"))));

    unsigned stored = 0;
    std::memcpy(&stored, block.data() + 12, 4);
    // Flips a bit in the packed count, which lies in bytes 4 to 11 that the check covers. computed
    // must be taken after this change to match what the reader finds.
    block[8] ^= 1;
    const unsigned computed = (unsigned)adler32(1, block.data() + 4, 8);
    CMemoryReader changed(block.data(), (int)block.size());
    EXPECT_EQ("Invalid CRC encountered when reading compressed data (expected " +
                  std::to_string((int)stored) + ", read " + std::to_string((int)computed) + ").",
              errorMessage(changed.readCompressedDataLZF(out, fourCC("abnk"))));
    EXPECT_EQ((Bytes{4}), bytesOf(out));
}

TEST(CCompressedBlockTest, LZFPackedBeyondResourceEnd) {
    Bytes block = lzfBlock(textBytes(2000), 0);
    unsigned packed = 0;
    std::memcpy(&packed, block.data() + 8, 4);
    // Leaves packed - 5 data bytes behind the header. The static reader fails when it skips past
    // the end; the plain reader compares packed with what is left and refuses it as a size.
    block.resize(block.size() - 5);
    CMemoryReaderStatic fixed(block.data(), (int)block.size());
    ByteBuffer out = bufferOf({4});
    EXPECT_EQ("Premature end of memory resource while skipping (pos 16, count " + std::to_string(packed) +
                  ", size " + std::to_string(block.size()) + ").",
              errorMessage(fixed.readCompressedDataLZF(out, 0)));
    EXPECT_EQ((Bytes{4}), bytesOf(out));

    CMemoryReader plain(block.data(), (int)block.size());
    EXPECT_EQ("Invalid size " + std::to_string(packed) + " read from the stream (at most " +
                  std::to_string(block.size() - 16) + " possible).",
              errorMessage(plain.readCompressedDataLZF(out, 0)));
}

// Sizes that no compressor output can have are refused before allocating, and
// data that decompresses to another size than stored is an error, not a success
// with undefined bytes.
TEST(CCompressedBlockTest, LZFForgedSizes) {
    const Bytes payload = textBytes(3000);
    const Bytes original = lzfBlock(payload, 0);
    unsigned packed = 0;
    std::memcpy(&packed, original.data() + 8, 4);

    // An LZF back reference of three bytes yields at most 264 bytes, 88 for each packed byte, so
    // packed * 88 + 1 is a size out of reach. 3010 and 2990 get past the header and fail in
    // decoding: the first falls short at 3000 bytes, the second would overrun its room, for which
    // 0 is reported and not a partial count.
    struct Case {
        unsigned size, packed;
        std::string message;
    } cases[] = {
        {0x7FFFFFFFu, packed,
         "Invalid sizes encountered when reading compressed data (size 2147483647, packed " +
             std::to_string(packed) + ")."},
        {packed * 88 + 1, packed,
         "Invalid sizes encountered when reading compressed data (size " + std::to_string(packed * 88 + 1) +
             ", packed " + std::to_string(packed) + ")."},
        {10, 1000, "Invalid sizes encountered when reading compressed data (size 10, packed 1000)."},
        {5, 0, "Invalid sizes encountered when reading compressed data (size 5, packed 0)."},
        {3010, packed,
         "Damaged LZF data encountered when reading compressed data (expected 3010 bytes, "
         "decompressed 3000)."},
        {2990, packed,
         "Damaged LZF data encountered when reading compressed data (expected 2990 bytes, "
         "decompressed 0)."},
    };
    for (auto const& c : cases) {
        Bytes block = original;
        forgeLZFSizes(block, c.size, c.packed);
        CMemoryReaderStatic reader(block.data(), (int)block.size());
        ByteBuffer out;
        EXPECT_EQ(c.message, errorMessage(reader.readCompressedDataLZF(out, 0)));
        // Left packed, the block fails alike, before anything is decoded.
        CMemoryReaderStatic borrowing(block.data(), (int)block.size());
        CInputStream::CBorrowedLZF borrowed;
        EXPECT_EQ(c.message, errorMessage(borrowing.borrowCompressedDataLZF(0, borrowed)));
        EXPECT_FALSE(borrowed.borrowed);
    }
}

// A block left packed is accepted and refused exactly as one decoded at once, and
// decodes to the same bytes later: damaged copies of a real block, byte by byte.
TEST(CCompressedBlockTest, LZFBorrowedBlocksCheckAsDecodedOnes) {
    const Bytes payload = textBytes(700);
    const Bytes original = lzfBlock(payload, 0);
    int refused = 0;
    // Starts behind the 16-byte header, whose check does not cover the data, so the damage gets as
    // far as the LZF decoder. As control bytes the six values mean literal runs of 1 or 32 bytes
    // and short or long back references; elsewhere they change a literal, a length or an offset.
    for (size_t at = 16; at < original.size(); ++at)
        for (unsigned char value : {0x00, 0x1F, 0x20, 0x3F, 0xE0, 0xFF}) {
            Bytes block = original;
            block[at] = value;
            CMemoryReader plain(block.data(), (int)block.size());
            ByteBuffer decoded;
            const std::string message = errorMessage(plain.readCompressedDataLZF(decoded, 0));
            CMemoryReaderStatic fixed(block.data(), (int)block.size());
            CInputStream::CBorrowedLZF borrowed;
            // Damage may also decode to other bytes without an error, so the two ways are compared
            // with each other and not with payload.
            ASSERT_EQ(message, errorMessage(fixed.borrowCompressedDataLZF(0, borrowed))) << at << " " << +value;
            ASSERT_EQ(message.empty(), borrowed.borrowed) << at;
            if (!borrowed.borrowed) {
                ++refused;
                continue;
            }
            long long pos = 0;
            fixed.getPosition(pos);
            EXPECT_EQ((long long)block.size(), pos);
            ByteBuffer unpacked;
            // borrowed refers to the bytes inside block, so it must be unpacked before block goes
            // away.
            CInputStream::unpackLZF(borrowed, unpacked);
            ASSERT_EQ(bytesOf(decoded), bytesOf(unpacked)) << at << " " << +value;
        }
    // Keeps the loop from passing without having met enough refused blocks.
    EXPECT_GT(refused, 50);

    // A stream without its bytes in place lends nothing and reads nothing.
    CMemoryReader plain(original.data(), (int)original.size());
    CInputStream::CBorrowedLZF borrowed;
    // Returns 0 without lending, so a caller has to look at the borrowed flag and, if it is false,
    // call readCompressedDataLZF, which finds the reader still at the block's start.
    ASSERT_EQ(0, plain.borrowCompressedDataLZF(0, borrowed));
    EXPECT_FALSE(borrowed.borrowed);
    ByteBuffer decoded;
    ASSERT_EQ(0, plain.readCompressedDataLZF(decoded, 0));
    EXPECT_EQ(payload, bytesOf(decoded));
}

TEST(CCompressedBlockTest, LZFDamagedDataIsAnError) {
    const Bytes payload = textBytes(3000);
    Bytes block = lzfBlock(payload, 0);
    // Make every control byte a back reference reaching far before the start.
    for (size_t i = 16; i < block.size(); ++i)
        block[i] = 0xFF;
    // The header is intact, so the failure comes from the decoder: FF FF FF asks for bytes 8192
    // back when nothing has been written yet.
    CMemoryReader reader(block.data(), (int)block.size());
    ByteBuffer out;
    EXPECT_EQ(
        "Damaged LZF data encountered when reading compressed data (expected 3000 bytes, decompressed 0).",
        errorMessage(reader.readCompressedDataLZF(out, 0)));
}

} // namespace
} // namespace zek::compressed_block_test

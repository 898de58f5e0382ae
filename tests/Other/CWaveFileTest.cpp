/*
 * Exercises CWaveFile by building wave files as raw bytes, loading them and comparing formats,
 * samples, positions, metadata and exact error texts, then by writing files and checking the bytes
 * or loading them back. Builder and the chunk and file helpers above the tests make RIFF, RF64 and
 * Wave64 images; these reach the reader through Loaded, which wraps a memory reader, or through
 * MemStream, which can also be written to, hold huge sparse files and fail a chosen call. On the
 * writing side the order is format, saveFile, writeData, finalize, after which the stream has to
 * be rewound for loading. Error codes own a message, so each one is turned into text or freed
 * once. The dither seed CWaveFile::rndinit is static and therefore shared by the tests of one
 * process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CErrorCode.h"
#include "ZekTestEnv.h"
#include "ZekTestErrors.h"
#include "CMemoryReader.h"
#include "CWaveFile.h"

using namespace zek;

namespace wave_file_test {
namespace {

using Bytes = std::vector<unsigned char>;
using GUID = CWaveFile::CGUID;

// ---------------------------------------------------------------------------
// Byte layouts of the three containers, built field by field.

struct Builder {
    // Public so that a chain can end in .b. The member functions return an lvalue reference, so
    // taking .b from a temporary Builder copies the bytes; keep that result by value, as a
    // reference would dangle once the full expression ends.
    Bytes b;
    Builder& u8(unsigned v) {
        b.push_back((unsigned char)v);
        return *this;
    }
    // Low byte first, with higher bits dropped: 65534 comes out as FE FF.
    Builder& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // Takes 64 bits but emits the low 32, so sizes can be passed without a cast; 4294967296 would
    // be written as four zero bytes. Callers that need the upper half use u64.
    Builder& u32(unsigned long long v) {
        for (int i = 0; i < 4; ++i)
            u8((unsigned)(v >> (8 * i)) & 0xFF);
        return *this;
    }
    // The low half goes first, which keeps the whole value little-endian: 5000000000 is
    // 0x12A05F200 and is written as 00 F2 05 2A 01 00 00 00.
    Builder& u64(unsigned long long v) { return u32(v & 0xFFFFFFFFu).u32(v >> 32); }
    // Reads exactly four characters and does not stop at a zero, so an id of four zero bytes can
    // be written too. A shorter literal would be read past its end.
    Builder& id(char const* s) {
        for (int i = 0; i < 4; ++i)
            u8((unsigned char)s[i]);
        return *this;
    }
    // The first three fields are little-endian numbers while the eight bytes of Data4 keep their
    // order, which is how a GUID lies in a file.
    Builder& guid(GUID const& g) {
        u32(g.Data1).u16(g.Data2).u16(g.Data3);
        for (unsigned char c : g.Data4)
            u8(c);
        return *this;
    }
    Builder& raw(Bytes const& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // Fixed-width text field: shorter text is filled up with zeros and longer text is cut. Text of
    // exactly the given width leaves no terminator, which the broadcast tests use with a
    // 32-character originator.
    Builder& text(char const* s, size_t width) {
        const size_t n = std::strlen(s);
        for (size_t i = 0; i < width; ++i)
            u8(i < n ? (unsigned char)s[i] : 0);
        return *this;
    }
    Builder& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

// The 16 bytes of a plain format body. The byte rate is derived from rate and align, so it stays
// consistent. The container width is not stored: the tests expect align * 8 / channels, so align 3
// with one channel means 24-bit containers whatever bits says.
Bytes fmtBody(unsigned tag, unsigned channels, unsigned rate, unsigned align, unsigned bits) {
    return Builder()
        .u16(tag)
        .u16(channels)
        .u32(rate)
        .u32((unsigned long long)rate * align)
        .u16(align)
        .u16(bits)
        .b;
}

// Gives 40 bytes: the 16 of the plain body with tag 0xFFFE, the extra size 22 and the 22 bytes it
// announces (2 for valid bits, 4 for the mask, 16 for the GUID).
Bytes fmtExtBody(unsigned channels, unsigned rate, unsigned align, unsigned bits, unsigned valid,
                 unsigned mask, GUID const& sub) {
    return Builder()
        .raw(fmtBody(65534, channels, rate, align, bits))
        .u16(22)
        .u16(valid)
        .u32(mask)
        .guid(sub)
        .b;
}

// The size field counts the payload alone, not the 8-byte header or the pad byte. A payload of 5
// bytes thus gives a size of 5 but 14 bytes in all. With pad false the odd chunk ends bare, which
// is meant for the last chunk of a file.
Bytes chunk(char const* id, Bytes const& payload, bool pad = true) {
    Builder c;
    c.id(id).u32(payload.size()).raw(payload);
    if (pad && payload.size() % 2) c.u8(0);
    return c.b;
}

// Joins finished parts without adding anything between them, so each part must already carry its
// own padding.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (Bytes const& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The size in the header leaves out the first 8 bytes and counts the 4-byte form id plus the
// chunks, so a file without chunks says 4. A headerSize of 0 or more replaces the computed value,
// which lets tests declare less than the file holds.
Bytes riffFile(Bytes const& chunks, long long headerSize = -1, char const* form = "WAVE") {
    return Builder()
        .id("RIFF")
        .u32(headerSize >= 0 ? (unsigned long long)headerSize : 4 + chunks.size())
        .id(form)
        .raw(chunks)
        .b;
}

// The payload is three 64-bit sizes and a 32-bit zero, 28 bytes, and 36 with the chunk header.
// rf64File relies on that 36 when it adds up its sizes.
Bytes ds64Chunk(unsigned long long riffSize, unsigned long long dataSize, unsigned long long frames) {
    return chunk("ds64", Builder().u64(riffSize).u64(dataSize).u64(frames).u32(0).b);
}

// An RF64 file whose header and data chunk carry the 0xFFFFFFFF placeholders.
Bytes rf64File(Bytes const& fmt, Bytes const& samples, Bytes const& trailing = {}) {
    // Written by hand instead of through chunk(), because the size field must hold the placeholder
    // and not the real length.
    Bytes data = Builder().id("data").u32(0xFFFFFFFF).raw(samples).b;
    // As chunk() is bypassed here, the pad byte of odd sample data has to be added separately. The
    // ds64 size below still gives the unpadded length.
    if (samples.size() % 2) data.push_back(0);
    Bytes rest = cat({chunk("fmt ", fmt), data, trailing});
    // Four bytes of form id, the 36-byte ds64 chunk and everything after it. A 16-byte format and
    // 40 bytes of samples make rest 24 + 48 = 72 and riff 112.
    const unsigned long long riff = 4 + 36 + rest.size();
    return Builder()
        .id("RF64")
        .u32(0xFFFFFFFF)
        .id("WAVE")
        .raw(ds64Chunk(riff, samples.size(), 0))
        .raw(rest)
        .b;
}

// Unlike a RIFF chunk, the size includes the 24-byte header, and the chunk is filled up to a
// multiple of 8 without counting the filling. A payload of 76 bytes gives a size of 100 and 104
// stored bytes.
Bytes w64Chunk(GUID const& g, Bytes const& payload) {
    Builder c;
    c.guid(g).u64(24 + payload.size()).raw(payload);
    while (c.b.size() % 8)
        c.u8(0);
    return c.b;
}

// The size covers the whole file: 16 bytes of GUID, 8 of size and 16 of form GUID make the 40, and
// the chunks follow with their alignment bytes included.
Bytes w64File(Bytes const& chunks) {
    return Builder()
        .guid(CWaveFile::W64CHUNKID_RIFF)
        .u64(40 + chunks.size())
        .guid(CWaveFile::W64CHUNKID_WAVE)
        .raw(chunks)
        .b;
}

// The bytes of a literal, embedded zeros included, without its terminator.
template <size_t N> Bytes lit(char const (&s)[N]) {
    // The length comes from the array type, so zeros inside the literal survive where strlen would
    // stop. The literal "ab\0cd" yields 5 bytes.
    return Bytes(s, s + N - 1);
}

// Cuts a file or a chunk body short. The count must not exceed the size of b, since nothing here
// checks it.
Bytes first(Bytes const& b, size_t n) {
    return Bytes(b.begin(), b.begin() + (long)n);
}

// Pairs of hex digits become bytes, and spaces may stand anywhere, even between the two digits of
// a pair. Other characters are not detected, and a single digit left at the end is dropped.
Bytes hex(char const* text) {
    Bytes out;
    unsigned v = 0;
    int digits = 0;
    for (char const* p = text; *p; ++p) {
        if (*p == ' ') continue;
        v = v * 16 + (unsigned)(std::isdigit((unsigned char)*p) ? *p - '0' : std::toupper(*p) - 'A' + 10);
        if (++digits == 2) {
            out.push_back((unsigned char)v);
            v = 0;
            digits = 0;
        }
    }
    return out;
}

// Code 0 is expected to give an empty string, which is how the tables below express "accepted".
// The code counts as consumed afterwards and must not be freed or read again.
std::string message(long code) { return test::errorMessage(code); }

// ---------------------------------------------------------------------------
// A sparse in-memory file: readable and writable, positions anywhere, so that
// multi-gigabyte layouts cost only the pages written. Can fail one chosen read
// or write call half-way through, as a device would.

class MemStream : public CPosInputStream, public CPosOutputStream {
public:
    // Storage unit of the sparse map: one written byte costs a whole page, while untouched ranges
    // cost nothing.
    static constexpr long long Page = 4096;

    MemStream() = default;
    // put() does not move the position, so the stream starts at 0 and is ready for loading.
    explicit MemStream(Bytes const& bytes) { put(0, bytes.data(), (long long)bytes.size()); }

    // Counts the calls that got past the zero-length and limit checks. It starts at 0, so before a
    // call it holds that call's index.
    int readCalls = 0;
    // Index of the read call that fails. The counter is never negative at the start, so -1 matches
    // no call. A value of readCalls + 1 lets the next read succeed and makes the one after it
    // fail.
    int failReadCall = -1;
    int readLimit = INT_MAX; // a walk that never ends runs into this instead of hanging
    int writeCalls = 0;
    // Same scheme as failReadCall, for write calls with a positive length.
    int failWriteCall = -1;

    long read(void* dst, int count) override {
        if (count < 1) return 0;
        // Checked before the counter is raised, so once the limit is reached each further read of
        // a positive length fails too, and a looping caller sees the error again and again.
        if (readCalls >= readLimit)
            return ZEK_ERROR(0, "Test", CString::EmptyString, "@zekstr_Test_Limit Read limit reached.");
        // The fault moves the position by half the request but leaves dst untouched. A caller that
        // wants to repeat the read must therefore set the position itself, which the refill tests
        // depend on.
        if (readCalls++ == failReadCall) {
            pos_ += count / 2;
            return ZEK_ERROR(0, "Test", CString::EmptyString, "@zekstr_Test_ReadFault Device read fault.");
        }
        // A request that crosses the end is refused as a whole: no partial data and no movement.
        // The sum is formed in 64 bits because pos_ is a long long.
        if (pos_ + count > size_)
            return ZEK_ERROR(0, "Test", CString::EmptyString, "@zekstr_Test_Short Read beyond end.");
        get(pos_, static_cast<unsigned char*>(dst), count);
        pos_ += count;
        return 0;
    }
    long skip(int count) override {
        if (count < 1) return 0;
        // skip() refuses to pass the end, unlike setPosition(), so a relative move reports a short
        // file at once while an absolute one shows it at the next read.
        if (pos_ + count > size_)
            return ZEK_ERROR(0, "Test", CString::EmptyString, "@zekstr_Test_Short Skip beyond end.");
        pos_ += count;
        return 0;
    }
    long write(void const* src, int count) override {
        if (count < 1) return 0;
        // The chosen call stores the first half of the data and advances by it before failing, so
        // the stream then holds a torn block. The writer has to seek back to overwrite it.
        if (writeCalls++ == failWriteCall) {
            put(pos_, static_cast<unsigned char const*>(src), count / 2);
            pos_ += count / 2;
            return ZEK_ERROR(0, "Test", CString::EmptyString, "@zekstr_Test_WriteFault Short write.");
        }
        put(pos_, static_cast<unsigned char const*>(src), count);
        pos_ += count;
        return 0;
    }
    long getPosition(long long& pos) override {
        pos = pos_;
        return 0;
    }
    long setPosition(long long pos) override {
        // Only negative positions are refused. A position past the end is accepted: reading there
        // fails, and writing there leaves a gap that reads as zeros.
        if (pos < 0)
            return ZEK_ERROR(0, "Test", CString::EmptyString, "@zekstr_Test_Seek Negative position.");
        pos_ = pos;
        return 0;
    }
    long getSize(long long& size) override {
        size = size_;
        return 0;
    }

    // Back to the start, for reading what was written.
    MemStream& rewound() {
        // Returns the stream itself so that its address can be passed on in one expression, as in
        // loadFile(&s.rewound()).
        pos_ = 0;
        return *this;
    }
    long long size() const { return size_; }
    long long position() const { return pos_; }
    // Copies a range without touching the position or the call counters, so checks on the written
    // bytes do not disturb the stream. Bytes beyond the end come back as zeros.
    Bytes bytes(long long from, long long n) const {
        Bytes out((size_t)n);
        get(from, out.data(), n);
        return out;
    }
    Bytes all() const { return bytes(0, size_); }
    // Extends the size if needed but leaves the position alone, so tests can place bytes anywhere
    // behind the reader's back. Going byte by byte means that a range crossing a page border needs
    // no special case.
    void put(long long at, unsigned char const* src, long long n) {
        size_ = std::max(size_, at + n);
        for (long long i = 0; i < n; ++i) {
            auto& page = pages_[(at + i) / Page];
            // The map's operator[] creates an empty vector for a new page, so it must get its full
            // length before it is indexed. The resize also zeroes the bytes of the page that are
            // not written.
            if (page.empty()) page.resize(Page);
            page[(size_t)((at + i) % Page)] = src[i];
        }
    }

private:
    void get(long long at, unsigned char* dst, long long n) const {
        for (long long i = 0; i < n; ++i) {
            // Uses find() because operator[] would add a page for every hole that is read, and
            // would not work in a const function. A page that exists has its full length, since
            // put() sizes it before writing.
            auto it = pages_.find((at + i) / Page);
            dst[i] = it == pages_.end() ? 0 : it->second[(size_t)((at + i) % Page)];
        }
    }

    // Keyed by position divided by Page, holding just the pages that were written.
    std::map<long long, std::vector<unsigned char>> pages_;
    long long size_ = 0;
    long long pos_ = 0;
};

// A wave file loaded from bytes through the framework's memory reader.
struct Loaded {
    // Must stay declared before reader: members are initialised in declaration order, and the
    // reader is built on the address of these bytes. Destruction runs the other way, so wave and
    // reader go before the bytes do.
    Bytes bytes;
    CMemoryReader reader;
    CWaveFile wave;
    long error;
    explicit Loaded(Bytes b) : bytes(std::move(b)), reader(bytes.data(), (int)bytes.size()) {
        // The load runs in the constructor, so a test first looks at error or calls errorText().
        // Using wave after a failed load is allowed and some tests do so to see what was kept.
        error = wave.loadFile(&reader);
    }
    // A copy would hold a reader pointing at the bytes of the first object, and both destructors
    // would free the same error.
    Loaded(Loaded const&) = delete;
    ~Loaded() { freeErrorCode(error); }
    // The load's message; the error is consumed.
    std::string errorText() {
        const std::string text = message(error);
        // Cleared because message() has used up the code; without this the destructor would free
        // it a second time. A second call therefore returns the text for success.
        error = 0;
        return text;
    }
};

// Reads from the current position to the end and gives one vector per channel. Ten frames with a
// request of 4 arrive as 4, 4, 2 and then -1, which ends the loop. The result can thus be shorter
// than the file if something was read before.
std::vector<std::vector<double>> readAll(CWaveFile& wave, int request = 4096) {
    std::vector<std::vector<double>> channels((size_t)wave.channelCount);
    std::vector<std::vector<double>> chunk((size_t)wave.channelCount, std::vector<double>((size_t)request));
    std::vector<double*> pointers;
    // The inner vectors are not resized after this, so the collected pointers stay valid through
    // all the calls.
    for (auto& c : chunk)
        pointers.push_back(c.data());
    for (;;) {
        int got = 0;
        long err = wave.readData(pointers.data(), request, got);
        EXPECT_EQ(err, 0) << message(err);
        // A negative count is the end of the data and must not reach the insert below. An error
        // also ends the loop, after the expectation above has recorded it and its message.
        if (err || got < 0) break;
        for (size_t c = 0; c < channels.size(); ++c)
            channels[c].insert(channels[c].end(), chunk[c].begin(), chunk[c].begin() + got);
        // A count of 0 for a positive request would otherwise repeat forever.
        if (got == 0) break;
    }
    return channels;
}

// Sets a writable format: PCM (bits 8 to 32) or float (32, 64).
void setFormat(CWaveFile& w, int channels, int bits, bool isFloat, int realBits = 0, double rate = 44100.0) {
    // Sets every field that describes the sample format, so an object can be reused. A realBits of
    // 0 means the full container. blockAlign follows from channels and bits, 2 channels of 24 bits
    // giving 6, because saveFile refuses a value that does not match. The channel mask is cleared,
    // so a mask must be set after this call.
    w.isFloat = isFloat;
    w.channelCount = channels;
    w.physicalBitDepth = bits;
    w.realBitDepth = realBits ? realBits : bits;
    w.blockAlign = channels * bits / 8;
    w.sampleRate = rate;
    w.channelMask = 0;
}

long writeFrames(CWaveFile& w, std::vector<std::vector<double>> const& channels, int from, int count) {
    // The pointers are moved on by from, so one long input can be written in pieces. The range
    // from up to from + count must lie inside each vector. The returned code belongs to the
    // caller.
    std::vector<double const*> pointers;
    for (auto const& c : channels)
        pointers.push_back(c.data() + from);
    return w.writeData(pointers.data(), count);
}

// Encodes a little-endian PCM sample of the given container.
void putSample(Builder& b, long long v, int bits) {
    // Samples of 8 bits are stored unsigned with 128 as zero, so -128 becomes 0 and 127 becomes
    // 255. Wider samples are two's complement, low byte first: -65536 in 24 bits is 00 00 FF.
    if (bits == 8)
        b.u8((unsigned)(v + 128));
    else
        for (int i = 0; i < bits / 8; ++i)
            b.u8((unsigned)((unsigned long long)v >> (8 * i)) & 0xFF);
}

// ---------------------------------------------------------------------------
// Loading, formats and containers

struct DecodeCase {
    // One sample format with six raw samples, given either as integers in pcm or as numbers in
    // values. isFloat decides which of the two vectors is used and the other stays empty.
    const char* name;
    bool isFloat;
    int bits;
    std::vector<long long> pcm; // raw signed values (8-bit: byte - 128)
    std::vector<double> values; // floats
};

enum class Container { Riff, Rf64, Wave64 };

// Puts the same format and sample bytes into the chosen container, so that differences in the
// decoded result can only come from the container handling.
Bytes wrap(Container c, Bytes const& fmt, Bytes const& samples) {
    switch (c) {
    case Container::Riff:
        return riffFile(cat({chunk("fmt ", fmt), chunk("data", samples)}));
    case Container::Rf64:
        return rf64File(fmt, samples);
    case Container::Wave64:
        return w64File(
            cat({w64Chunk(CWaveFile::W64CHUNKID_FMT, fmt), w64Chunk(CWaveFile::W64CHUNKID_DATA, samples)}));
    }
    return {};
}

// Each of six formats goes through each of three containers. The six samples are interleaved for
// two channels, which makes 3 frames.
TEST(CWaveFileTest, DecodesEveryFormatInEveryContainer) {
    const std::vector<DecodeCase> cases = {
        {"pcm8", false, 8, {-128, 0, 127, -1, 1, 64}, {}},
        {"pcm16", false, 16, {-32768, 32767, 0, -1, 12345, -20000}, {}},
        {"pcm24", false, 24, {-8388608, 8388607, -65536, 1, 0, 4000000}, {}},
        {"pcm32", false, 32, {INT_MIN, INT_MAX, 0, -1, 123456789, -987654321}, {}},
        {"float32", true, 32, {}, {1.5, -0.25, 0.0, -3.0, 1e-7, 0.125}},
        {"float64", true, 64, {}, {1.0 / 3.0, -2.5e10, 0.0, -1e-300, 6.02e23, 0.1}},
    };
    for (const DecodeCase& dc : cases) {
        Builder samples;
        for (int i = 0; i < 6; ++i) {
            if (!dc.isFloat)
                putSample(samples, dc.pcm[(size_t)i], dc.bits);
            else if (dc.bits == 32)
                samples.u32(std::bit_cast<std::uint32_t>((float)dc.values[(size_t)i]));
            else
                samples.u64(std::bit_cast<std::uint64_t>(dc.values[(size_t)i]));
        }
        // bits / 4 is two channels times bits / 8 bytes: 16 bits give a block align of 4.
        const Bytes fmt = fmtBody(dc.isFloat ? 3 : 1, 2, 48000, (unsigned)dc.bits / 4, (unsigned)dc.bits);
        for (Container c : {Container::Riff, Container::Rf64, Container::Wave64}) {
            SCOPED_TRACE(std::string(dc.name) + " container " + std::to_string((int)c));
            Loaded f(wrap(c, fmt, samples.b));
            ASSERT_EQ(f.error, 0) << f.errorText();
            EXPECT_EQ(f.wave.isRF64, c == Container::Rf64);
            EXPECT_EQ(f.wave.isWave64, c == Container::Wave64);
            EXPECT_EQ(f.wave.sampleCount, 3);
            EXPECT_EQ(f.wave.sampleRate, 48000.0);
            auto ch = readAll(f.wave);
            ASSERT_EQ(ch[0].size(), 3u);
            for (int i = 0; i < 6; ++i) {
                // Undoes the interleaving: sample 5 is channel 1, frame 2.
                const double got = ch[(size_t)i % 2][(size_t)i / 2];
                // Values such as 1e-7 have no exact 32-bit form, so the expected value takes the
                // same trip through float. PCM is scaled by 2 to the power of 1 - bits, so -32768
                // in 16 bits is -1.0. Both are exact in a double, which allows comparing without a
                // tolerance.
                const double want =
                    dc.isFloat ? (dc.bits == 32 ? (double)(float)dc.values[(size_t)i] : dc.values[(size_t)i])
                               : std::ldexp((double)dc.pcm[(size_t)i], 1 - dc.bits);
                EXPECT_EQ(got, want) << "sample " << i;
            }
        }
    }
}

TEST(CWaveFileTest, ScalesByContainerNotRealDepth) {
    // 20 significant bits in 24-bit containers; golden sample values of the three extremes.
    Builder s;
    // Low byte first these are 0x800000, 0x7FFFFF and 0xFF0000, that is -8388608, 8388607 and
    // -65536. Dividing by the 20-bit full scale of 524288 instead of 8388608 would turn the first
    // one into -16.
    s.raw(hex("000080 FFFF7F 0000FF"));
    // The 24-bit container comes from the block align of 3 for one channel; the 20 in the bits
    // field is the real depth.
    Loaded f(riffFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 3, 20)), chunk("data", s.b)})));
    ASSERT_EQ(f.error, 0) << f.errorText();
    EXPECT_EQ(f.wave.physicalBitDepth, 24);
    EXPECT_EQ(f.wave.realBitDepth, 20);
    auto ch = readAll(f.wave);
    EXPECT_EQ(ch[0], (std::vector<double>{-1.0, 8388607.0 / 8388608.0, -65536.0 / 8388608.0}));
}

TEST(CWaveFileTest, ExtensibleFormatReadsMaskAndSubFormat) {
    // A block align of 8 for two channels gives 32-bit containers, and the valid bits field gives
    // the real depth of 24. The 16 data bytes are two frames.
    Loaded pcm(
        riffFile(cat({chunk("fmt ", fmtExtBody(2, 44100, 8, 32, 24, 3, CWaveFile::KSDATAFORMAT_SUBTYPE_PCM)),
                      chunk("data", Bytes(16))})));
    ASSERT_EQ(pcm.error, 0) << pcm.errorText();
    EXPECT_FALSE(pcm.wave.isFloat);
    EXPECT_EQ(pcm.wave.physicalBitDepth, 32);
    EXPECT_EQ(pcm.wave.realBitDepth, 24);
    EXPECT_EQ(pcm.wave.channelMask, 3);

    // Here the sub-format GUID alone marks the samples as floating point, since the tag is the
    // extensible one as before.
    Loaded fl(riffFile(
        cat({chunk("fmt ", fmtExtBody(1, 44100, 8, 64, 64, 4, CWaveFile::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)),
             chunk("data", Bytes(16))})));
    ASSERT_EQ(fl.error, 0) << fl.errorText();
    EXPECT_TRUE(fl.wave.isFloat);
    EXPECT_EQ(fl.wave.realBitDepth, 64);
}

TEST(CWaveFileTest, FormatChunkAcceptsAndRejects) {
    GUID other = CWaveFile::KSDATAFORMAT_SUBTYPE_PCM;
    // Differs from the PCM sub-format in a single field, so a comparison that skipped Data1 would
    // accept it.
    other.Data1 = 2;
    struct Case {
        const char* name;
        Bytes fmt;
        std::string error; // empty: accepted
    };
    // The container width is align * 8 / channels, rounded down: align 10 with 2 channels is 40
    // bits, and align 7 with 3 channels is 18. Zero channels must be refused before that division.
    // The two extensible bodies with an extra size of 0 differ in their bits field, and the
    // message mentions the block size just for the one with 16 bits.
    const std::vector<Case> cases = {
        {"256 channels", fmtBody(1, 256, 44100, 512, 16), ""},
        {"18-byte plain body", cat({fmtBody(1, 2, 44100, 4, 16), Bytes{0, 0}}), ""},
        {"20 bits in 24", fmtBody(1, 1, 44100, 3, 20), ""},
        {"float 64", fmtBody(3, 1, 44100, 8, 64), ""},
        {"0 channels", fmtBody(1, 0, 44100, 4, 16), "Unsupported channel count '0'."},
        {"257 channels", fmtBody(1, 257, 44100, 514, 16), "Unsupported channel count '257'."},
        {"14-byte body", first(fmtBody(1, 2, 44100, 4, 16), 14),
         "Data composition error (left 0, required 2)."},
        {"tag 2", fmtBody(2, 2, 44100, 4, 16), "Unsupported format tag '2'."},
        {"real above container", fmtBody(1, 2, 44100, 4, 24),
         "Real bit depth '24' cannot be higher than physical bit depth '16'."},
        {"40-bit container", fmtBody(1, 2, 44100, 10, 16), "Unsupported physical bit depth '40'."},
        {"18-bit container", fmtBody(1, 3, 44100, 7, 16), "Unsupported physical bit depth '18'."},
        {"block align 0", fmtBody(1, 2, 44100, 0, 16), "Unsupported physical bit depth '0'."},
        {"real depth 0", fmtBody(1, 2, 44100, 4, 0), "Unsupported real bit depth '0'."},
        {"real depth 33", fmtBody(1, 1, 44100, 4, 33), "Unsupported real bit depth '33'."},
        {"float mismatch", fmtBody(3, 1, 44100, 8, 32),
         "Real bit depth '32' is not equal to physical bit depth '64'."},
        {"float 16", fmtBody(3, 1, 44100, 2, 16), "Unsupported IEEE floating point bit depth '16'."},
        {"ext size 0", cat({fmtBody(65534, 2, 44100, 4, 16), Bytes{0, 0}}),
         "Unsupported extensible WAVE format (block size '0')."},
        {"ext bits 0", cat({fmtBody(65534, 2, 44100, 4, 0), Bytes{0, 0}}),
         "Unsupported extensible WAVE format."},
        {"ext truncated", cat({fmtBody(65534, 2, 44100, 4, 16), Bytes{22, 0}}),
         "Data composition error (left 0, required 22)."},
        {"ext other sub-format", fmtExtBody(2, 44100, 4, 16, 16, 0, other),
         "Unsupported extensible WAVE format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a valid data chunk behind the format, so an error can only stem from the
        // format and an accepted format leads to a complete load. In that case the text is empty.
        Loaded f(riffFile(cat({chunk("fmt ", c.fmt), chunk("data", Bytes(64))})));
        EXPECT_EQ(f.errorText(), c.error);
    }
}

// The texts are compared in full, so a changed wording or a check done in another order shows up
// here.
TEST(CWaveFileTest, LoadFailuresNameTheirCause) {
    const Bytes fmt = chunk("fmt ", fmtBody(1, 2, 44100, 4, 16));
    const Bytes data = chunk("data", Bytes(8));
    Bytes wrongW64 = w64File(Bytes());
    // Byte 5 lies inside the file GUID but behind its first four bytes, so the file still starts
    // like Wave64 and fails on the rest of the id.
    wrongW64[5] ^= 0xFF;
    Bytes wrongForm = w64File(cat({w64Chunk(CWaveFile::W64CHUNKID_FMT, fmtBody(1, 2, 44100, 4, 16))}));
    // The form GUID takes bytes 24 to 39, so this damages it and leaves the file GUID and the size
    // intact.
    wrongForm[30] ^= 0xFF;
    Bytes rf64NoDs64 = Builder().id("RF64").u32(0xFFFFFFFF).id("WAVE").raw(fmt).raw(data).b;
    // The data chunk carries the placeholder size and no ds64 chunk came before it, so there is no
    // real size to take.
    Bytes rf64DataFirst =
        Builder().id("RF64").u32(0xFFFFFFFF).id("WAVE").raw(fmt).id("data").u32(0xFFFFFFFF).b;
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    // In the case of the chunk beyond the declared size, the header allows 4 bytes for the form,
    // 24 for the format and 12 more. The data header uses 8 of them, leaving 4 for a payload of 8.
    // The short ds64 chunk has 12 bytes where its first two sizes already need 16.
    const std::vector<Case> cases = {
        {"zero type", Bytes(16), "Unrecognized file type '0'."},
        {"riff without the Wave64 id", wrongW64, "File lacks recognized PCM sound data."},
        {"format only", riffFile(fmt), "File lacks recognized PCM sound data."},
        {"data only", riffFile(data), "File lacks recognized PCM sound data."},
        {"no chunks", riffFile(Bytes()), "File lacks recognized PCM sound data."},
        {"zero form type", riffFile(cat({fmt, data}), -1, "\0\0\0\0"), "Invalid WAVE header ('0')."},
        {"Wave64 form id", wrongForm, "Invalid WAVE64 header."},
        {"RF64 data before ds64", rf64DataFirst,
         "The required 'ds64' chunk not found when loading sample data."},
        {"RF64 without ds64 runs into the end", rf64NoDs64, "*"},
        {"chunk beyond the declared size", riffFile(cat({fmt, data}), 4 + (long long)fmt.size() + 12),
         "Data composition error (left 4, required 8)."},
        {"short ds64", riffFile(cat({chunk("ds64", Bytes(12)), fmt, data})),
         "Data composition error (left 12, required 16)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(c.file);
        const std::string text = f.errorText();
        // An asterisk stands for any error, used where the text comes from the input reader and
        // not from the checks of the wave format.
        if (c.error == "*")
            EXPECT_FALSE(text.empty());
        else
            EXPECT_EQ(text, c.error);
        // For an unknown file type the flags for a found format and found data are expected to be
        // off, as no chunk was looked at.
        if (c.name == std::string("zero type")) {
            EXPECT_FALSE(f.wave.hasFormat);
            EXPECT_FALSE(f.wave.hasData);
        }
    }
}

// Follows the reader's walk over the chunks: where padding is stepped over, when left-over bytes
// are ignored and where the stream stands after loading.
TEST(CWaveFileTest, ChunkWalkSizesAndPositions) {
    const Bytes fmt = chunk("fmt ", fmtBody(1, 2, 44100, 4, 16));
    // Odd-sized chunks step over their pad byte; the data chunk may come first.
    Bytes samples(1001);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (unsigned char)i;
    // The data comes before the format, so the frame count cannot be fixed when the data chunk is
    // met. The last chunk has 5 bytes and no pad byte, which ends the file at an odd size.
    MemStream s(riffFile(
        cat({chunk("data", samples), chunk("odd!", Bytes(3)), fmt, chunk("last", Bytes(5), false)})));
    CWaveFile w;
    ASSERT_EQ(w.loadFile(&s.rewound()), 0);
    // 1001 bytes hold 250 whole frames of 4 bytes, and the odd byte is not a frame. dataSize still
    // reports all 1001.
    EXPECT_EQ(w.sampleCount, 250);
    // The 12-byte file header and the 8-byte chunk header stand before the first sample. After
    // loading, dataOffset points at the samples; after saveFile it points at the data chunk's
    // header.
    EXPECT_EQ(w.dataOffset, 20);
    EXPECT_EQ(w.dataSize, 1001);
    // The walk went on to the chunks behind the data, so the reader must have returned to the
    // first sample for the later reads to start there.
    EXPECT_EQ(s.position(), w.dataOffset);
    EXPECT_EQ(w.fileFramePos, 0);
    EXPECT_EQ(w.bufferFrames, 0);
    EXPECT_EQ(w.bufferPos, 0);

    // Up to 8 bytes of junk inside the declared size are ignored; 9 are a header.
    Bytes body = cat({fmt, chunk("data", Bytes())});
    Loaded junk8(riffFile(cat({body, Bytes(8)})));
    EXPECT_EQ(junk8.error, 0) << junk8.errorText();
    EXPECT_EQ(junk8.wave.sampleCount, 0);
    // The empty data chunk is 24 bytes, a multiple of 8, so the added junk is all that follows it.
    const Bytes w64Body = cat({w64Chunk(CWaveFile::W64CHUNKID_FMT, fmtBody(1, 2, 44100, 4, 16)),
                               w64Chunk(CWaveFile::W64CHUNKID_DATA, Bytes())});
    Loaded w64Junk8(w64File(cat({w64Body, Bytes(8)})));
    EXPECT_EQ(w64Junk8.error, 0) << w64Junk8.errorText();
    Loaded w64Junk9(w64File(cat({w64Body, Bytes(9)})));
    EXPECT_EQ(w64Junk9.errorText(), "Data composition error (left 9, required 24).");

    // Wave64: a chunk of 100 bytes needs 4 alignment bytes within the declared size.
    Bytes w64 = w64File(cat({w64Chunk(CWaveFile::W64CHUNKID_FMT, fmtBody(1, 2, 44100, 4, 16)),
                             w64Chunk(CWaveFile::W64CHUNKID_DATA, Bytes(76))}));
    // The 76 payload bytes make 19 frames of 4 bytes.
    Loaded aligned(w64);
    EXPECT_EQ(aligned.error, 0) << aligned.errorText();
    EXPECT_EQ(aligned.wave.sampleCount, 19);
    // The last chunk may end at the declared end without them, as common writers leave it; a size
    // that covers only part of them still fails.
    w64[16] -= 4;
    // The file size field starts at byte 16, behind the GUID. The file is 40 + 40 + 104 = 184
    // bytes, so its low byte goes to 180 and the last 4 bytes are cut off to match.
    Loaded unpadded(first(w64, w64.size() - 4));
    EXPECT_EQ(unpadded.error, 0) << unpadded.errorText();
    EXPECT_EQ(unpadded.wave.sampleCount, 19);
    w64[16] += 2;
    // The size is now 182 and so is the file: 2 of the 4 alignment bytes are there, which is
    // neither complete nor absent.
    Loaded partlyPadded(first(w64, w64.size() - 2));
    EXPECT_EQ(partlyPadded.errorText(), "Data composition error (left 2, required 4).");

    // Wave64 "list" and unknown chunks are skipped.
    Loaded skipped(w64File(cat({w64Chunk(CWaveFile::W64CHUNKID_LIST, Bytes(13)),
                                w64Chunk(CWaveFile::W64CHUNKID_FMT, fmtBody(1, 1, 8000, 2, 16)),
                                w64Chunk(CWaveFile::W64CHUNKID_DATA, Bytes(6))})));
    EXPECT_EQ(skipped.error, 0) << skipped.errorText();
    EXPECT_EQ(skipped.wave.sampleCount, 3);
}

// Files as a common converter writes them: 3 frames of 16-bit mono in Wave64, the data chunk
// ending the file without its 2 alignment bytes; and a RIFF file of no frames, its empty data
// chunk in the last 8 bytes.
TEST(CWaveFileTest, ReadsFilesAsCommonWritersEndThem) {
    // The file size 0x6E is 110: 40 for the header, 40 for the format chunk and 30 for the data
    // chunk, whose size 0x1E is 24 + 6. The samples 6A05, 9C1A and 8840 read low byte first are
    // 1386, 6812 and 16520.
    Loaded w64(hex("72696666 2E91CF11 A5D628DB 04C10000 6E000000 00000000 77617665 F3ACD311 8CD100C0 4F8EDB8A"
                   "666D7420 F3ACD311 8CD100C0 4F8EDB8A 28000000 00000000 01000100 401F0000 803E0000 02001000"
                   "64617461 F3ACD311 8CD100C0 4F8EDB8A 1E000000 00000000 6A059C1A 8840"));
    ASSERT_EQ(w64.error, 0) << w64.errorText();
    EXPECT_TRUE(w64.wave.isWave64);
    ASSERT_EQ(w64.wave.sampleCount, 3);
    EXPECT_EQ(readAll(w64.wave)[0], (std::vector<double>{1386 / 32768.0, 6812 / 32768.0, 16520 / 32768.0}));

    // The declared 0x24 is 36: form id 4, format chunk 24 and the 8 bytes of the empty data chunk.
    // The rule that skips up to 8 left-over bytes must therefore make an exception for a data
    // header of size 0.
    Loaded empty(hex("52494646 24000000 57415645 666D7420 10000000 01000100 401F0000 803E0000 02001000"
                     "64617461 00000000"));
    ASSERT_EQ(empty.error, 0) << empty.errorText();
    EXPECT_EQ(empty.wave.sampleCount, 0);
    EXPECT_EQ(empty.wave.dataOffset, 44);
    EXPECT_EQ(readAll(empty.wave)[0].size(), 0u);
    // Eight bytes that are no empty data chunk stay ignored; the file then has no data.
    Bytes notData = hex("52494646 24000000 57415645 666D7420 10000000 01000100 401F0000 803E0000 02001000"
                        "64617461 02000000");
    // The same 44 bytes with a data size of 2 do not fall under that exception, so the load ends
    // with a format but no data.
    EXPECT_EQ(Loaded(notData).errorText(), "File lacks recognized PCM sound data.");
}

// Nine odd-sized chunks around the data: their pad bytes add up to more than a chunk header. The
// declared size counts them, as writers do, or leaves them out, as some writers do.
TEST(CWaveFileTest, PadBytesOfManyOddSizedChunksAreCounted) {
    // Payloads of 1, 3 and so on up to 17 bytes: 81 bytes of text, 72 of headers and 9 pad bytes,
    // 162 in all.
    Bytes odd;
    for (int i = 0; i < 9; ++i)
        odd = cat({odd, chunk("note", Bytes(size_t(2 * i + 1), 'x'))});
    const Bytes fmt = chunk("fmt ", fmtBody(1, 2, 44100, 4, 16));
    const Bytes data = chunk("data", Bytes(40));
    // With the 24-byte format chunk and the 48-byte data chunk this is 4 + 24 + 48 + 162 = 238.
    const long long exact = (long long)(4 + fmt.size() + data.size() + odd.size());
    struct Case {
        const char* name;
        Bytes chunks;
        long long headerSize;
    };
    // Whether the pads are counted or not, the chunks are the same; the two lower cases just
    // declare 229 instead of 238.
    const Case cases[] = {
        {"after the data, counted", cat({fmt, data, odd}), exact},
        {"before the data, counted", cat({fmt, odd, data}), exact},
        {"after the data, left out", cat({fmt, data, odd}), exact - 9},
        {"before the data, left out", cat({fmt, odd, data}), exact - 9},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded f(riffFile(c.chunks, c.headerSize));
        ASSERT_EQ(f.error, 0) << f.errorText();
        EXPECT_EQ(f.wave.sampleCount, 10);
    }
    // A chunk that overruns the declared size by more than the pads still fails.
    Loaded overrun(riffFile(cat({fmt, odd, data}), exact - 10));
    // With 228 declared, taking off the form, the format, the odd chunks with their pads and the
    // data header leaves 30. The 9 pad bytes may be forgiven, but 30 + 9 is still short of 40. One
    // byte more, 31 + 9, is the accepted case above.
    EXPECT_EQ(overrun.errorText(), "Data composition error (left 30, required 40).");
}

TEST(CWaveFileTest, Rf64UsesDs64SizesAndReadsChunksBehindTheData) {
    Bytes samples(40);
    // The name is followed by two zero bytes, so it has to be cut at the first zero to compare
    // equal to "ab".
    Bytes info = chunk("LIST", Builder().id("INFO").raw(chunk("INAM", Bytes{'a', 'b', 0, 0})).b);
    Loaded f(rf64File(fmtBody(1, 2, 44100, 4, 16), samples, info));
    ASSERT_EQ(f.error, 0) << f.errorText();
    EXPECT_TRUE(f.wave.isRF64);
    // The size field of the data chunk holds the placeholder, so the 40 can only come from the
    // ds64 chunk. The reader also needs it to find the LIST chunk behind the samples.
    EXPECT_EQ(f.wave.dataSize, 40);
    EXPECT_EQ(f.wave.sampleCount, 10);
    EXPECT_TRUE(f.wave.infoName == "ab");
}

// ---------------------------------------------------------------------------
// Reading and positioning

Bytes rampFile(int frames) {
    // Frame i holds the number i, so each sample tells its own position. That stays unambiguous up
    // to 65536 frames.
    Builder s;
    for (int i = 0; i < frames; ++i)
        s.u16((unsigned)i & 0xFFFF);
    return riffFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 2, 16)), chunk("data", s.b)}));
}

double rampValue(long long frame) {
    // The cast folds the upper half of the 16-bit range to negative values as the decoder does:
    // frame 40000 is stored as -25536. The tests stay at or below 20000 frames.
    return (double)(std::int16_t)(frame & 0xFFFF) / 32768.0;
}

TEST(CWaveFileTest, ReadsInRequestsAndReportsTheEnd) {
    Loaded f(rampFile(10));
    ASSERT_EQ(f.error, 0);
    double buffer[8];
    double* out[1] = {buffer};
    int got = 0;
    // A request of 0 delivers nothing but still fills the internal buffer, so it can tell "frames
    // are left" (0) from "at the end" (-1), as the repeat after the last frame shows.
    ASSERT_EQ(f.wave.readData(out, 0, got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(f.wave.bufferFrames, 10) << "the first request reads the whole file at once";
    std::vector<int> counts;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(f.wave.readData(out, 4, got), 0);
        counts.push_back(got);
    }
    // The short count comes with the last frames, and the -1 follows in a call of its own. A
    // caller must not take a short count for an error.
    EXPECT_EQ(counts, (std::vector<int>{4, 4, 2, -1}));
    ASSERT_EQ(f.wave.readData(out, 0, got), 0);
    EXPECT_EQ(got, -1);

    // A long file: the next buffer is already read when a request empties the current one.
    Loaded big(rampFile(20000));
    // 8192 frames is the size of the internal buffer, so this request empties it exactly.
    std::vector<double> frames(8192);
    double* bigOut[1] = {frames.data()};
    ASSERT_EQ(big.wave.readData(bigOut, 8192, got), 0);
    EXPECT_EQ(got, 8192);
    // Two buffers have been read from the file although one was delivered. fileFramePos counts
    // what was taken from the stream, not what the caller has got.
    EXPECT_EQ(big.wave.fileFramePos, 16384);
    EXPECT_EQ(big.wave.bufferPos, 0);
    // Requests of 3000 do not divide 8192, so they straddle the buffer border. The remaining 11808
    // frames come as three times 3000 and then 2808.
    auto rest = readAll(big.wave, 3000);
    ASSERT_EQ(rest[0].size(), 20000u - 8192u);
    for (size_t i = 0; i < rest[0].size(); ++i)
        ASSERT_EQ(rest[0][i], rampValue(8192 + (long long)i));
}

TEST(CWaveFileTest, SkipsAndSeeksByFrames) {
    MemStream s(rampFile(10));
    CWaveFile w;
    ASSERT_EQ(w.loadFile(&s.rewound()), 0);
    double buffer[10];
    double* out[1] = {buffer};
    int got = 0;
    // The skip comes before any read, so it has to work with an empty buffer. The read after it
    // asks for 10 and gets the 5 that remain.
    ASSERT_EQ(w.skipData(5, got), 0);
    EXPECT_EQ(got, 5);
    ASSERT_EQ(w.readData(out, 10, got), 0);
    ASSERT_EQ(got, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(buffer[i], rampValue(5 + i));
    ASSERT_EQ(w.skipData(0, got), 0);
    EXPECT_EQ(got, -1);
    ASSERT_EQ(w.skipData(3, got), 0);
    EXPECT_EQ(got, -1);

    // Skipping inside the buffer leaves the stream alone.
    ASSERT_EQ(w.setSamplePos(0), 0);
    // Fills the buffer with all ten frames, so that the skip below can be served from memory.
    // Frames 0 to 3 are then used up and the next one is 4.
    ASSERT_EQ(w.readData(out, 1, got), 0);
    const long long streamPos = s.position();
    ASSERT_EQ(w.skipData(3, got), 0);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(s.position(), streamPos);
    ASSERT_EQ(w.skipData(0, got), 0);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(w.readData(out, 1, got), 0);
    EXPECT_EQ(buffer[0], rampValue(4));

    // Goes back as well as forward, so frames still buffered from the old position must be dropped
    // on each change.
    for (long long p : {7LL, 2LL, 9LL}) {
        ASSERT_EQ(w.setSamplePos(p), 0);
        ASSERT_EQ(w.readData(out, 1, got), 0);
        EXPECT_EQ(buffer[0], rampValue(p));
    }
    // A position equal to the frame count is valid and means the end; one more is refused.
    ASSERT_EQ(w.setSamplePos(10), 0);
    ASSERT_EQ(w.readData(out, 1, got), 0);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(message(w.setSamplePos(11)),
              "Changing read position (11) beyond available sample data (10) is not allowed.");
    EXPECT_EQ(message(w.setSamplePos(-1)),
              "Changing read position (-1) beyond available sample data (10) is not allowed.");
    EXPECT_EQ(w.fileFramePos, 10) << "a refused position changes nothing";
}

// ---------------------------------------------------------------------------
// Mended faults of the reader

TEST(CWaveFileTest, NegativeOrUndersizedChunkSizesAreCompositionErrors) {
    const Bytes fmt = fmtBody(1, 1, 8000, 2, 16);
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    // Puts a LIST chunk with a free size field between format and data, with 64 zero bytes behind
    // its header. A size of 24 + 64 covers it exactly, while smaller or negative ones would make
    // the walk stand still or run backwards.
    auto w64WithSize = [&](long long size) {
        return w64File(
            cat({w64Chunk(CWaveFile::W64CHUNKID_FMT, fmt),
                 Builder().guid(CWaveFile::W64CHUNKID_LIST).u64((unsigned long long)size).zeros(64).b,
                 w64Chunk(CWaveFile::W64CHUNKID_DATA, Bytes(8))}));
    };
    Bytes smallHeader = w64File(Bytes());
    // Lowers the file size from 40 to 10. Less the 24 bytes already read, -14 are left for the
    // form GUID.
    smallHeader[16] = 10;
    Bytes minimalHeader = w64File(Bytes());
    // Sets the size to the lowest 64-bit value. Taking 24 from it would overflow, so the message
    // is expected to show the unchanged minimum.
    for (int i = 16; i < 24; ++i)
        minimalHeader[i] = i == 23 ? 0x80 : 0x00;
    Bytes negativeDs64 = rf64File(fmt, Bytes(8));
    // ds64 data size 0xFFFFFFFFFFFFFF00: a negative 64-bit size.
    for (int i = 0; i < 8; ++i)
        negativeDs64[28 + i] = i == 0 ? 0x00 : 0xFF;
    const std::vector<Case> cases = {
        {"Wave64 chunk size 0", w64WithSize(0), "Data composition error (left 0, required 24)."},
        {"Wave64 chunk size 16", w64WithSize(16), "Data composition error (left 16, required 24)."},
        {"Wave64 chunk size -100", w64WithSize(-100), "Data composition error (left -100, required 24)."},
        {"Wave64 chunk size minimum", w64WithSize(LLONG_MIN),
         "Data composition error (left -9223372036854775808, required 24)."},
        // The file size less its 24-byte header is what the walk has left for the form GUID.
        {"Wave64 file size 10", smallHeader, "Data composition error (left -14, required 16)."},
        {"Wave64 file size minimum", minimalHeader,
         "Data composition error (left -9223372036854775808, required 16)."},
        {"RF64 negative data size", negativeDs64, "Data composition error (left 8, required -256)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // MemStream is used because it accepts seeks past the end and has a read limit. A walk
        // stuck on one chunk would end with the limit's message, which matches none of the
        // expected texts.
        MemStream s(c.file);
        s.readLimit = 10000;
        CWaveFile w;
        EXPECT_EQ(message(w.loadFile(&s)), c.error);
    }
    // RF64 sizes at the 64-bit limit: the size arithmetic saturates or refuses instead of overflowing.
    const unsigned long long huge = 0x7FFFFFFFFFFFFFFFull;
    // The second ds64 chunk claims a data size just 15 below the 64-bit maximum, so adding header
    // or pad bytes to a position could overflow. The first one is ordinary apart from its file
    // size.
    const Bytes twoDs64 = Builder()
                              .id("RF64")
                              .u32(0xFFFFFFFF)
                              .id("WAVE")
                              .raw(ds64Chunk(huge, 8, 0))
                              .raw(ds64Chunk(huge, huge - 15, 0))
                              .raw(chunk("fmt ", fmt))
                              .id("data")
                              .u32(0xFFFFFFFF)
                              .zeros(8)
                              .b;
    MemStream limits(twoDs64);
    limits.readLimit = 10000;
    CWaveFile w;
    const std::string text = message(w.loadFile(&limits));
    // rfind with position 0 tests for a prefix. The numbers in the rest of the message are not
    // fixed here.
    EXPECT_EQ(text.rfind("Data composition error", 0), 0u) << text;

    // A chunk of exactly 24 bytes (no payload) is well-formed.
    Loaded ok(w64WithSize(24 + 64));
    EXPECT_EQ(ok.error, 0) << ok.errorText();
}

TEST(CWaveFileTest, FailedRefillDeliversNoStaleFrames) {
    // The data chunk claims 3 buffers but holds one buffer and 10 frames.
    Builder s;
    for (int i = 0; i < 8192 + 10; ++i)
        s.u16((unsigned)i);
    // The declared size matches the claim in the data chunk and not the real length, so the walk
    // over the chunks finds nothing wrong and the shortage appears while reading.
    Bytes file =
        riffFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 2, 16)), chunk("data", s.b)}), 4 + 24 + 8 + 0xC000);
    // The data size field at offset 40 claims 3 x 8192 frames of 2 bytes.
    const Bytes claimed = Builder().u32(0xC000).b;
    // Offset 40 is 12 bytes of file header, 24 of format chunk and 4 of data id. 0xC000 is 49152,
    // or 24576 frames of 2 bytes.
    std::copy(claimed.begin(), claimed.end(), file.begin() + 40);
    MemStream stream(file);
    CWaveFile w;
    ASSERT_EQ(w.loadFile(&stream), 0);
    ASSERT_EQ(w.sampleCount, 3 * 8192);

    // 99.0 lies outside the range of decoded PCM, so an untouched element can be told from a
    // delivered one.
    std::vector<double> buffer(8192, 99.0);
    double* out[1] = {buffer.data()};
    int got = 0;
    ASSERT_EQ(w.readData(out, 8000, got), 0);
    EXPECT_EQ(got, 8000);
    // Running into the end of the file: the refill fails and must not leave its bytes behind.
    std::fill(buffer.begin(), buffer.end(), 99.0);
    // After 8000 frames the buffer still has 192. These are delivered, then the refill asks for a
    // full 8192 frames while the stream holds 10 more.
    EXPECT_EQ(message(w.readData(out, 1000, got)), "Read beyond end.");
    EXPECT_EQ(w.bufferFrames, 0);
    EXPECT_EQ(w.bufferPos, 0);
    EXPECT_EQ(buffer[0], rampValue(8000)) << "frames before the failed refill are delivered";
    std::fill(buffer.begin(), buffer.end(), 99.0);
    // The buffer is empty now, so the request goes straight to another refill, which fails again
    // before any frame is copied.
    EXPECT_EQ(message(w.readData(out, 1000, got)), "Read beyond end.");
    EXPECT_EQ(buffer[0], 99.0) << "no stale frame after a failed refill";

    // A transient fault: the read after it starts at the right frame again.
    MemStream flaky(rampFile(20000));
    CWaveFile r;
    ASSERT_EQ(r.loadFile(&flaky), 0);
    // The next read call fills the first buffer; the one after it is the refill made ahead once
    // that buffer has been emptied.
    flaky.failReadCall = flaky.readCalls + 1; // the second refill fails half-way
    std::vector<double> frames(8192);
    double* fout[1] = {frames.data()};
    EXPECT_EQ(message(r.readData(fout, 8192, got)), "Device read fault.");
    // The failed call still delivered its 8192 frames, so reading goes on with frame 8192. The
    // fault left the stream half a buffer further on, so the reader must set the position anew
    // before it refills.
    auto rest = readAll(r, 5000);
    ASSERT_EQ(rest[0].size(), 20000u - 8192u);
    for (size_t i = 0; i < rest[0].size(); ++i)
        ASSERT_EQ(rest[0][i], rampValue(8192 + (long long)i)) << i;
}

TEST(CWaveFileTest, NoReadingWithoutASuccessfulLoad) {
    double buffer[16];
    // Room for two channels of 8 frames, enough for every call here whatever format the object has
    // at that moment.
    double* out[2] = {buffer, buffer + 8};
    int got = 7;
    CWaveFile fresh;
    const std::string notLoaded = "No sound data loaded for reading.";
    EXPECT_EQ(message(fresh.readData(out, 4, got)), notLoaded);
    EXPECT_EQ(message(fresh.skipData(4, got)), notLoaded);
    EXPECT_EQ(message(fresh.setSamplePos(0)), notLoaded);
    // The refused calls are expected to leave the caller's count as it was, not to set it to 0.
    EXPECT_EQ(got, 7);

    // A good mono load, then a failed load whose format chunk has 2 channels of 64-bit float
    // but no data: the old buffer no longer matches the format and must not be read.
    MemStream good(rampFile(100));
    CWaveFile w;
    ASSERT_EQ(w.loadFile(&good), 0);
    ASSERT_EQ(w.readData(out, 4, got), 0);
    // The format chunk is complete, so blockAlign already changes to 16 before the load fails for
    // lack of data. Sixteen bytes per frame applied to a buffer filled for 2 would read far past
    // it.
    MemStream bad(riffFile(chunk("fmt ", fmtBody(3, 2, 44100, 16, 64))));
    EXPECT_EQ(message(w.loadFile(&bad)), "File lacks recognized PCM sound data.");
    EXPECT_EQ(w.blockAlign, 16);
    EXPECT_EQ(message(w.readData(out, 4, got)), notLoaded);
    EXPECT_EQ(message(w.skipData(1, got)), notLoaded);
}

TEST(CWaveFileTest, SkipsMoreThanTwoGigabytes) {
    // RF64 mono float with 1.5e9 frames (6 GB of data), held sparsely.
    const long long frames = 1500000000;
    const Bytes fmt = fmtBody(3, 1, 48000, 4, 32);
    // The header is 12 + 36 + 24 + 8 = 80 bytes and the samples start right behind it. All sizes
    // beyond 32 bits stand in the ds64 chunk.
    Bytes head = Builder()
                     .id("RF64")
                     .u32(0xFFFFFFFF)
                     .id("WAVE")
                     .raw(ds64Chunk(4 + 36 + 24 + 8 + (unsigned long long)frames * 4,
                                    (unsigned long long)frames * 4, (unsigned long long)frames))
                     .raw(chunk("fmt ", fmt))
                     .id("data")
                     .u32(0xFFFFFFFF)
                     .b;
    MemStream s(head);
    const long long dataOffset = (long long)head.size();
    // Places single frames directly at their file offset. The three frames and the header touch
    // three pages in all, and the last frame also stretches the file to its full size.
    auto putFrame = [&](long long frame, float v) {
        s.put(dataOffset + frame * 4, Builder().u32(std::bit_cast<std::uint32_t>(v)).b.data(), 4);
    };
    putFrame(0, 0.5f);
    // One frame is read and 600000000 are skipped, so the next read must hit exactly this frame.
    // An offset cut to 32 bits would land on a hole and give 0.
    putFrame(600000001, -0.75f);
    putFrame(frames - 1, 0.25f);
    long long size = 0;
    s.getSize(size);
    ASSERT_EQ(size, dataOffset + frames * 4);

    CWaveFile w;
    ASSERT_EQ(w.loadFile(&s.rewound()), 0);
    ASSERT_EQ(w.sampleCount, frames);
    double v = 0;
    double* out[1] = {&v};
    int got = 0;
    ASSERT_EQ(w.readData(out, 1, got), 0);
    EXPECT_EQ(v, 0.5);
    // 600000000 frames are 2.4e9 bytes: 8191 come from the buffer, the rest is skipped in the stream.
    ASSERT_EQ(w.skipData(600000000, got), 0);
    EXPECT_EQ(got, 600000000);
    ASSERT_EQ(w.readData(out, 1, got), 0);
    EXPECT_EQ(v, -0.75);
    // Asks for more than is left. Of the 1500000000 frames 600000002 are used up, so the count
    // comes back as 899999998.
    ASSERT_EQ(w.skipData(INT_MAX, got), 0);
    EXPECT_EQ(got, frames - 600000002);
    ASSERT_EQ(w.setSamplePos(frames - 1), 0);
    ASSERT_EQ(w.readData(out, 1, got), 0);
    EXPECT_EQ(v, 0.25);
}

TEST(CWaveFileTest, BufferArrayReadChecksCountAndCapacity) {
    Builder s;
    // The right channel is the left one plus 100, so mixed-up channels would be noticed.
    for (int i = 0; i < 10; ++i)
        s.u16((unsigned)i).u16((unsigned)(100 + i));
    Loaded f(riffFile(cat({chunk("fmt ", fmtBody(1, 2, 44100, 4, 16)), chunk("data", s.b)})));
    ASSERT_EQ(f.error, 0);
    // This overload takes the capacity of the buffers as the request: there must be one buffer for
    // each channel, and with 5 and 3 elements it delivers 3 frames.
    CStructArray<CBuffer<double, 48, CZekMemAllocator>, 32> buffers;
    buffers.add().allocinit(5);
    int got = 0;
    EXPECT_EQ(message(f.wave.readData(buffers, got)), "Not enough channel buffers (1) for 2 channels.");
    buffers.add().allocinit(3);
    ASSERT_EQ(f.wave.readData(buffers, got), 0);
    EXPECT_EQ(got, 3) << "the smallest buffer limits the request";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buffers[0][i], i / 32768.0);
        EXPECT_EQ(buffers[1][i], (100 + i) / 32768.0);
    }
}

// ---------------------------------------------------------------------------
// Metadata readers

Bytes pcmFileWith(std::initializer_list<Bytes> extra) {
    // Two silent frames of 16-bit mono, with the chunks under test behind the data. The file has
    // format and data in any case, so an error points to the added chunks.
    Bytes chunks = cat({chunk("fmt ", fmtBody(1, 1, 44100, 2, 16)), chunk("data", Bytes(4))});
    for (Bytes const& e : extra)
        chunks.insert(chunks.end(), e.begin(), e.end());
    return riffFile(chunks);
}

Bytes cuePoint(unsigned id, unsigned position, char const* chunkId = "data") {
    // The 24 bytes of one cue point. The position goes into the second and the last field alike,
    // so these tests do not show which of them the reader uses.
    return Builder().u32(id).u32(position).id(chunkId).u32(0).u32(0).u32(position).b;
}

Bytes cueChunk(std::initializer_list<Bytes> points, long long count = -1) {
    Builder b;
    // A given count replaces the real one, which lets a chunk announce more points than it holds.
    b.u32(count >= 0 ? (unsigned long long)count : points.size());
    for (Bytes const& p : points)
        b.raw(p);
    return chunk("cue ", b.b);
}

Bytes adtl(std::initializer_list<Bytes> subs) {
    Builder b;
    // The list type belongs to the payload and so counts in the chunk size. The sub-chunks arrive
    // finished, with their own headers and pad bytes.
    b.id("adtl");
    for (Bytes const& s : subs)
        b.raw(s);
    return chunk("LIST", b.b);
}

Bytes labl(unsigned id, Bytes const& textBytes) {
    return chunk("labl", Builder().u32(id).raw(textBytes).b);
}

Bytes ltxt(unsigned id, unsigned length, char const* purpose) {
    // A body of 20 bytes: point id, length, purpose and 8 zero bytes for the fields that are not
    // tested.
    return chunk("ltxt", Builder().u32(id).u32(length).id(purpose).zeros(8).b);
}

// With zero false the text ends with the chunk itself, so the reader has to stop at the chunk
// size.
Bytes str(char const* s, bool zero = true) {
    Bytes b(s, s + std::strlen(s));
    if (zero) b.push_back(0);
    return b;
}

TEST(CWaveFileTest, ReadsCuePointsLabelsAndRegions) {
    // The first list comes before any cue point exists, so "early" finds no owner and is dropped,
    // as is the label for the unknown id 9. Point 2 is left out because it refers to "slnt" and
    // not to "data". The length 77 is ignored since its purpose is not "rgn ".
    Loaded f(pcmFileWith({adtl({labl(1, str("early"))}),
                          cueChunk({cuePoint(1, 10), cuePoint(2, 20, "slnt"), cuePoint(3, 30),
                                    cuePoint(1, 40), cuePoint(4, 50)}),
                          adtl({labl(1, str("first")), labl(3, lit("ab\0cd")), labl(4, Bytes{0}),
                                labl(9, str("nobody")), ltxt(3, 1000, "rgn "), ltxt(4, 77, "note")})}));
    ASSERT_EQ(f.error, 0) << f.errorText();
    auto& cues = f.wave.cuePoints;
    ASSERT_EQ(cues.getCount(), 4);
    const long long ids[] = {1, 3, 1, 4};
    const long long positions[] = {10, 30, 40, 50};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cues[i].id, ids[i]);
        EXPECT_EQ(cues[i].position, positions[i]);
        // The four letters "data" read as a little-endian number.
        EXPECT_EQ(cues[i].chunkId, 0x61746164);
    }
    EXPECT_TRUE(cues[0].label == "first");
    EXPECT_TRUE(cues[1].label == "ab");
    EXPECT_TRUE(cues[2].label.isEmpty()) << "a label goes to the first point of its id";
    EXPECT_TRUE(cues[3].label.isEmpty());
    EXPECT_EQ(cues[1].regionLength, 1000);
    EXPECT_EQ(cues[3].regionLength, 0);

    Loaded overrun(pcmFileWith({cueChunk({cuePoint(1, 10), cuePoint(2, 20)}, 3)}));
    EXPECT_EQ(overrun.errorText(), "Data composition error (left 0, required 24).");
    // The two points that could be read are kept although the load reports an error for the third.
    EXPECT_EQ(overrun.wave.cuePoints.getCount(), 2);
}

// Thousands of points in cue chunks of one to four, each chunk's labels and regions in a list
// behind it; ids spread over 32 bits, every tenth one an earlier point's. A label or region goes
// to the first point of its id, whose label is then the last one given for the id.
TEST(CWaveFileTest, LabelsOfManyPointsFindTheFirstPointOfTheirId) {
    constexpr unsigned Points = 5000;
    std::vector<unsigned> ids;
    // The odd multiplier makes the products distinct modulo 2 to the 32nd, so ids repeat just
    // where k ends in 9. Those copy an earlier one: 9 takes the id of 4, and 19 takes that of 9,
    // which is again the id of 4.
    for (unsigned k = 0; k < Points; ++k)
        ids.push_back(k % 10 == 9 ? ids[k / 2] : k * 2654435761u);
    Builder chunks;
    chunks.raw(chunk("fmt ", fmtBody(1, 1, 44100, 2, 16))).raw(chunk("data", Bytes(4)));
    for (unsigned k = 0; k < Points;) {
        // The loop starts at 0, 1, 3, 7, 11 and so on, giving chunks of 1, 2, 4, 4 and 4 points.
        // The minimum cuts the last chunk off at 5000.
        const unsigned end = std::min(Points, k + 1 + k % 4);
        Builder cue, list;
        cue.u32(end - k);
        list.id("adtl");
        for (; k < end; ++k) {
            cue.raw(cuePoint(ids[k], k));
            list.raw(labl(ids[k], str(std::string("L").append(std::to_string(k)).c_str())))
                .raw(ltxt(ids[k], k + 1, "rgn "));
        }
        // The cue chunk must come before its list, since a label is dropped if its point is not
        // known yet.
        chunks.raw(chunk("cue ", cue.b)).raw(chunk("LIST", list.b));
    }
    Loaded f(riffFile(chunks.b));
    ASSERT_EQ(f.error, 0) << f.errorText();
    ASSERT_EQ(f.wave.cuePoints.getCount(), (int)Points);
    // Later entries overwrite earlier ones, so each id ends up with its highest k.
    std::map<unsigned, unsigned> lastOfId;
    for (unsigned k = 0; k < Points; ++k)
        lastOfId[ids[k]] = k;
    for (unsigned k = 0; k < Points; ++k) {
        CWaveFile::CCuePoint const& point = f.wave.cuePoints[(int)k];
        ASSERT_EQ(point.id, ids[k]);
        // A point whose number ends in 9 shares its id with an earlier one and so gets nothing.
        // Point 4 in turn is renamed by 9, 19, 39 and so on up to 2559, so it ends with the label
        // "L2559" and a region of 2560.
        const bool first = k % 10 != 9;
        const unsigned last = lastOfId[ids[k]];
        const std::string label = first ? std::string("L").append(std::to_string(last)) : std::string();
        EXPECT_TRUE(point.label == label.c_str()) << "point " << k << ", label " << label;
        EXPECT_EQ(point.regionLength, first ? last + 1 : 0) << k;
    }
}

TEST(CWaveFileTest, TextLengthLimits) {
    // 131072 characters is the longest text accepted and one more is refused. The limit counts the
    // text alone: in a label chunk the 4-byte id comes on top.
    Bytes longest(131072, 'x');
    Bytes tooLong(131073, 'x');
    Loaded label(pcmFileWith({cueChunk({cuePoint(1, 0)}), adtl({labl(1, longest)})}));
    ASSERT_EQ(label.error, 0) << label.errorText();
    EXPECT_EQ(label.wave.cuePoints[0].label.getLength(), 131072);
    Loaded label2(pcmFileWith({cueChunk({cuePoint(1, 0)}), adtl({labl(1, tooLong)})}));
    EXPECT_EQ(label2.errorText(), "Invalid or unsupported textual string detected (l=131073).");

    Loaded info(pcmFileWith({chunk("LIST", Builder().id("INFO").raw(chunk("ICMT", longest)).b)}));
    ASSERT_EQ(info.error, 0) << info.errorText();
    EXPECT_EQ(info.wave.infoComment.getLength(), 131072);
    Loaded info2(pcmFileWith({chunk("LIST", Builder().id("INFO").raw(chunk("ICMT", tooLong)).b)}));
    EXPECT_EQ(info2.errorText(), "Invalid or unsupported textual string detected (l=131073).");

    // The fixed part of the broadcast chunk is 602 bytes, so what follows is the coding history
    // with one character too many.
    Loaded history(pcmFileWith({chunk("bext", cat({Bytes(602), tooLong}))}));
    EXPECT_EQ(history.errorText(), "Invalid or unsupported textual string detected (l=131073).");
}

TEST(CWaveFileTest, ReadsInfoLists) {
    // The second list has an unknown type and is passed over with its content. INAM, ICOP and ICMT
    // go into fields of their own, with a later INAM replacing the earlier one, while IART lands
    // in infoItems.
    Loaded f(pcmFileWith(
        {chunk("LIST",
               Builder().id("INFO").raw(chunk("INAM", str("Title"))).raw(chunk("ICOP", str("Me", false))).b),
         chunk("LIST", Builder().id("xyzw").raw(chunk("INAM", str("skipped"))).b),
         chunk("LIST", Builder()
                           .id("INFO")
                           .raw(chunk("ICMT", lit("ab\0cd")))
                           .raw(chunk("IART", Bytes{0xE9, 't', 0xFF, 0}))
                           .raw(chunk("INAM", str("Later")))
                           .raw(chunk("IGNR", Bytes()))
                           .b)}));
    ASSERT_EQ(f.error, 0) << f.errorText();
    EXPECT_TRUE(f.wave.infoName == "Later");
    EXPECT_TRUE(f.wave.infoCopyright == "Me");
    EXPECT_TRUE(f.wave.infoComment == "ab");
    ASSERT_EQ(f.wave.infoItems.getCount(), 1) << "the empty sub-chunk in the last 8 bytes is not read";
    CString const& artist = f.wave.infoItems.begin()->value;
    EXPECT_TRUE(f.wave.infoItems.begin()->key == "IART");
    ASSERT_EQ(artist.getLength(), 3);
    // Bytes above 0x7F must come out as positive codes; read through a signed char, 0xE9 would be
    // -23.
    EXPECT_EQ(artist[0], 0xE9);
    EXPECT_EQ(artist[2], 0xFF);

    // An odd last sub-chunk whose pad byte the list does not count.
    Bytes list = Builder().id("INFO").id("INAM").u32(3).raw(str("ab")).b;
    Loaded unpadded(pcmFileWith({chunk("LIST", list)}));
    EXPECT_EQ(unpadded.errorText(), "Data composition error (left 0, required 1).");
}

TEST(CWaveFileTest, ReadsWave64MarkersAndSummaryList) {
    // A marker is a 32-byte head followed by 16-bit characters. The text length is given in bytes,
    // hence units.size() * 2.
    auto marker = [](unsigned id, long long pos, long long length, std::vector<unsigned> units) {
        Builder b;
        b.u32(id)
            .u32(0)
            .u64((unsigned long long)pos)
            .u64((unsigned long long)length)
            .u32(units.size() * 2)
            .u32(0);
        for (unsigned u : units)
            b.u16(u);
        return b.b;
    };
    // The first marker has a position beyond 32 bits, a negative length that is expected to count
    // as no region, and a zero inside its text that ends the label at "AB". The second contains
    // 0x100, which does not fit a byte and makes the label wide.
    Bytes markers = Builder()
                        .u32(3)
                        .raw(marker(7, 5000000000LL, -5, {0x41, 0x42, 0x00, 0x43}))
                        .raw(marker(8, 3, 12, {0x41, 0x100}))
                        .raw(marker(9, 4, 0, {0x8000}))
                        .b;
    Builder summary;
    // The summary list starts with its number of entries, and each entry has an id, a length in
    // bytes and 16-bit characters.
    summary.u32(2).id("INAM").u32(4).u16('h').u16('i').id("ISFT").u32(2).u16(0x263A);
    Loaded f(w64File(
        cat({w64Chunk(CWaveFile::W64CHUNKID_FMT, fmtBody(1, 1, 8000, 2, 16)),
             w64Chunk(CWaveFile::W64CHUNKID_DATA, Bytes(4)), w64Chunk(CWaveFile::W64CHUNKID_MARKER, markers),
             w64Chunk(CWaveFile::W64CHUNKID_LIST2, summary.b)})));
    ASSERT_EQ(f.error, 0) << f.errorText();
    auto& cues = f.wave.cuePoints;
    ASSERT_EQ(cues.getCount(), 3);
    EXPECT_EQ(cues[0].position, 5000000000LL);
    EXPECT_EQ(cues[0].regionLength, 0);
    EXPECT_TRUE(cues[0].label == "AB");
    EXPECT_FALSE(cues[0].label.isWide());
    EXPECT_EQ(cues[1].regionLength, 12);
    EXPECT_TRUE(cues[1].label.isWide());
    EXPECT_EQ(cues[1].label[1], 0x100);
    EXPECT_EQ(cues[2].label[0], 0x8000);
    EXPECT_TRUE(f.wave.infoName == "hi");
    EXPECT_EQ(f.wave.infoItems.begin()->value[0], 0x263A);

    // The text length has its top bit set and would be negative as a signed 32-bit number. The
    // message shows it as 2147483648, so it must be compared in a wider or unsigned type. This
    // file has no data chunk, but the marker is refused first.
    Bytes huge = Builder().u32(1).u32(1).u32(0).u64(0).u64(0).u32(0x80000000u).u32(0).b;
    Loaded tooLong(w64File(cat({w64Chunk(CWaveFile::W64CHUNKID_FMT, fmtBody(1, 1, 8000, 2, 16)),
                                w64Chunk(CWaveFile::W64CHUNKID_MARKER, huge)})));
    EXPECT_EQ(tooLong.errorText(), "Invalid or unsupported textual string detected (l=2147483648).");
}

Bytes smplBody(std::vector<std::array<unsigned, 6>> const& loops, Bytes const& data, long long loopCount = -1,
               long long dataSize = -1) {
    // Nine 32-bit fields make the 36-byte header, and each loop adds 24 bytes. The two count
    // arguments replace the true numbers when they are not negative, so that a body can announce
    // more than it contains.
    Builder b;
    b.u32(1).u32(2).u32(22675).u32(60).u32(0x80000000u).u32(25).u32(0x01020304);
    b.u32(loopCount >= 0 ? (unsigned long long)loopCount : loops.size());
    b.u32(dataSize >= 0 ? (unsigned long long)dataSize : data.size());
    for (auto const& l : loops)
        for (unsigned v : l)
            b.u32(v);
    b.raw(data);
    return b.b;
}

TEST(CWaveFileTest, ReadsSamplerChunks) {
    // Both bodies have an odd length, so the second chunk is found only if the pad byte of the
    // first is stepped over.
    Loaded f(pcmFileWith(
        {chunk("smpl", smplBody({{1, 0, 10, 20, 0, 0}}, Bytes{1})),
         chunk("smpl", smplBody({{5, 1, 100, 200, 7, 3}, {6, 0, 300, 400, 0, 0}}, Bytes{9, 8, 7}))}));
    ASSERT_EQ(f.error, 0) << f.errorText();
    ASSERT_NE(f.wave.samplerInfo, nullptr);
    auto& info = *f.wave.samplerInfo;
    EXPECT_EQ(info.midiPitchFraction, 0x80000000LL);
    EXPECT_EQ(info.smpteOffset, 0x01020304);
    ASSERT_EQ(info.loops.getCount(), 2) << "a second chunk replaces the first";
    EXPECT_EQ(info.loops[0].start, 100);
    EXPECT_EQ(info.loops[1].end, 400);
    ASSERT_EQ(info.samplerData.capacity, 3);
    EXPECT_EQ(info.samplerData[2], 7);

    struct Case {
        const char* name;
        Bytes body;
        std::string error;
    };
    // The limits are 8192 loops and 1048576 bytes of sampler data, each exceeded by one here. The
    // announced numbers are refused by themselves, although the body holds neither loops nor data.
    // In the last case two loops need 48 bytes and one is there.
    const std::vector<Case> cases = {
        {"short header", Bytes(35), "Data composition error (left 35, required 36)."},
        {"too many loops", smplBody({}, {}, 8193),
         "Invalid or unsupported number of sample loops detected (c=8193)."},
        {"too much data", smplBody({}, {}, 0, 1048577),
         "Invalid or unsupported sampler data detected (l=1048577)."},
        {"loops beyond the chunk", smplBody({{1, 0, 0, 0, 0, 0}}, {}, 2),
         "Data composition error (left 24, required 48)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded bad(pcmFileWith({chunk("smpl", c.body)}));
        EXPECT_EQ(bad.errorText(), c.error);
    }
    // The header fields are kept when the loops fail, but no loop is, not even the one that was
    // complete.
    Loaded partial(pcmFileWith({chunk("smpl", smplBody({{1, 0, 0, 0, 0, 0}}, {}, 2))}));
    ASSERT_NE(partial.wave.samplerInfo, nullptr);
    EXPECT_EQ(partial.wave.samplerInfo->samplePeriod, 22675);
    EXPECT_EQ(partial.wave.samplerInfo->loops.getCount(), 0);
}

Bytes bextBody(char const* description, unsigned low, unsigned high, unsigned version, Bytes const& history) {
    Builder b;
    // Field widths 256, 32, 32, 10 and 8, then 4 + 4 + 2 for the numbers, 64 for the numbered
    // bytes and 190 reserved make 602 bytes. The originator fills its field without a terminator.
    b.text(description, 256).text("Originator with exactly 32 bytes", 32).text("", 32).text("2024-01-02", 10);
    b.text("10:20:30", 8).u32(low).u32(high).u16(version);
    for (int i = 0; i < 64; ++i)
        b.u8((unsigned)i);
    b.zeros(190).raw(history);
    return b.b;
}

TEST(CWaveFileTest, ReadsTheBroadcastExtension) {
    // The zero inside the text ends the history, so "tail" must not appear in the result.
    const Bytes history = lit("A=PCM,F=48000\r\n\0tail");
    // A second broadcast chunk replaces the first one entirely.
    Loaded f(pcmFileWith({chunk("bext", bextBody("Caf\xE9", 5, 6, 9, Bytes())),
                          chunk("bext", bextBody("Second", 2, 1, 2, history))}));
    ASSERT_EQ(f.error, 0) << f.errorText();
    ASSERT_NE(f.wave.bwfExtension, nullptr);
    auto& ext = *f.wave.bwfExtension;
    EXPECT_TRUE(ext.description == "Second");
    EXPECT_EQ(ext.originator.getLength(), 32);
    EXPECT_TRUE(ext.originatorReference.isEmpty());
    EXPECT_TRUE(ext.originationDate == "2024-01-02");
    EXPECT_TRUE(ext.originationTime == "10:20:30");
    // The high half is 1 and the low half 2: 4294967296 + 2.
    EXPECT_EQ(ext.timeReference, 4294967298LL);
    EXPECT_EQ(ext.version, 2);
    EXPECT_EQ(ext.umid[63], 63);
    EXPECT_TRUE(ext.codingHistory == "A=PCM,F=48000\r\n");

    Loaded latin(pcmFileWith({chunk("bext", bextBody("Caf\xE9", 0, 0, 1, Bytes()))}));
    ASSERT_EQ(latin.error, 0);
    EXPECT_EQ(latin.wave.bwfExtension->description[3], 233);
    EXPECT_TRUE(latin.wave.bwfExtension->codingHistory.isEmpty());

    Loaded cut(pcmFileWith({chunk("bext", first(bextBody("Short", 0, 0, 1, Bytes()), 300))}));
    // 300 bytes hold the description and the originator, 288 in all. The 12 left are too few for
    // the next field of 32, and the two fields already read are kept.
    EXPECT_EQ(cut.errorText(), "Data composition error (left 12, required 32).");
    ASSERT_NE(cut.wave.bwfExtension, nullptr);
    EXPECT_TRUE(cut.wave.bwfExtension->description == "Short");
    EXPECT_EQ(cut.wave.bwfExtension->originator.getLength(), 32);
}

// ---------------------------------------------------------------------------
// Copying between objects

TEST(CWaveFileTest, InheritedPositionsFollowTheSampleRate) {
    // The source is filled by hand, no file being needed, and the rate is the one format field
    // that matters for the conversion.
    CWaveFile source;
    source.sampleRate = 44100;
    for (long long p : {44100LL, 1LL}) {
        auto& c = source.cuePoints.add();
        c.id = p;
        c.position = p;
        c.regionLength = p;
        c.label = "x";
    }
    source.samplerInfo = new CWaveFile::CSamplerInfo();
    auto& loop = source.samplerInfo->loops.add();
    loop.start = 44100;
    loop.end = 88200;
    source.bwfExtension = new CWaveFile::CBWFExtension();
    source.bwfExtension->timeReference = 441000;

    CWaveFile target;
    target.sampleRate = 48000;
    target.inheritCuePoints(source);
    ASSERT_EQ(target.cuePoints.getCount(), 2);
    // Positions and lengths are multiplied by 48000 / 44100, which turns one second of the source
    // into one second of the target. A position of 1 becomes 1.09 and rounds back to 1.
    EXPECT_EQ(target.cuePoints[0].position, 48000);
    EXPECT_EQ(target.cuePoints[0].regionLength, 48000);
    EXPECT_EQ(target.cuePoints[1].position, 1);
    EXPECT_TRUE(target.cuePoints[1].label == "x");
    EXPECT_EQ(target.samplerInfo->loops[0].start, 48000);
    EXPECT_EQ(target.samplerInfo->loops[0].end, 96000);
    EXPECT_EQ(target.bwfExtension->timeReference, 480000);
    // The target must hold an object of its own: sharing the pointer would let a change in one
    // file show in the other.
    EXPECT_NE(target.samplerInfo, source.samplerInfo);

    CWaveFile half;
    half.sampleRate = 24000;
    CWaveFile from48;
    from48.sampleRate = 48000;
    for (long long p : {1LL, 3LL, -3LL})
        from48.cuePoints.add().position = p;
    half.inheritCuePoints(from48);
    // At half the rate 1, 3 and -3 become 0.5, 1.5 and -1.5, and halves are rounded away from
    // zero.
    EXPECT_EQ(half.cuePoints[0].position, 1);
    EXPECT_EQ(half.cuePoints[1].position, 2);
    EXPECT_EQ(half.cuePoints[2].position, -2);

    // A source without a rate: positions are copied as they are, not divided by zero.
    CWaveFile unrated;
    unrated.sampleRate = 0;
    unrated.cuePoints.add().position = 12345;
    unrated.samplerInfo = new CWaveFile::CSamplerInfo();
    unrated.samplerInfo->loops.add().end = 777;
    unrated.bwfExtension = new CWaveFile::CBWFExtension();
    unrated.bwfExtension->timeReference = 99;
    CWaveFile copy;
    copy.sampleRate = 48000;
    copy.inheritCuePoints(unrated);
    EXPECT_EQ(copy.cuePoints[0].position, 12345);
    EXPECT_EQ(copy.samplerInfo->loops[0].end, 777);
    EXPECT_EQ(copy.bwfExtension->timeReference, 99);
}

TEST(CWaveFileTest, InheritsFormatAndInfo) {
    CWaveFile a;
    setFormat(a, 2, 32, false, 24, 96000);
    // Set after setFormat(), which clears the mask.
    a.channelMask = 3;
    a.infoName = "n";
    a.infoItems[CString("IART")] = "artist";
    CWaveFile b;
    // Expected to be gone afterwards: inheriting the texts replaces the item list and does not
    // merge into it.
    b.infoItems[CString("ISFT")] = "gone";
    b.inheritFormat(a);
    b.inheritInfo(a);
    EXPECT_EQ(b.realBitDepth, 24);
    EXPECT_EQ(b.physicalBitDepth, 32);
    EXPECT_EQ(b.channelMask, 3);
    EXPECT_EQ(b.sampleRate, 96000);
    EXPECT_TRUE(b.infoName == "n");
    ASSERT_EQ(b.infoItems.getCount(), 1);
    EXPECT_TRUE(b.infoItems.begin()->value == "artist");
}

// ---------------------------------------------------------------------------
// Writing

TEST(CWaveFileTest, WritesTheEmptyFileLayout) {
    CWaveFile w;
    setFormat(w, 2, 16, false);
    MemStream s;
    ASSERT_EQ(w.saveFile(&s), 0);
    ASSERT_EQ(w.finalize(), 0);
    // The 80 bytes are 12 of header, 36 of junk chunk, 24 of format chunk and 8 of data header;
    // the RIFF size 0x48 is 72, leaving out the first 8. The junk chunk has 28 bytes of payload,
    // just as much as a ds64 chunk, so it can be turned into one later without moving anything.
    const Bytes expected =
        cat({hex("52494646 48000000 57415645 6A756E6B 1C000000"), Bytes(28),
             hex("66 6D 74 20 10 00 00 00 01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00"),
             hex("64617461 00000000")});
    EXPECT_EQ(s.all(), expected);
    // While writing, dataOffset is the start of the data chunk's header; the samples follow 8
    // bytes later.
    EXPECT_EQ(w.dataOffset, 72);
}

TEST(CWaveFileTest, WritesExtensibleFormatAndPadsOddData) {
    CWaveFile w;
    setFormat(w, 2, 32, false, 24, 48000);
    w.channelMask = 3;
    MemStream s;
    ASSERT_EQ(w.saveFile(&s), 0);
    ASSERT_EQ(w.finalize(), 0);
    // The format chunk stands behind the 48 bytes of header and junk chunk. Its 0x28 payload bytes
    // push the data header from 72 to 96.
    const Bytes fmt = s.bytes(48, 48);
    EXPECT_EQ(fmt,
              cat({hex("66 6D 74 20 28 00 00 00 FE FF 02 00 80 BB 00 00 00 DC 05 00 08 00 20 00 16 00 18 00 "
                       "03 00 00 00"),
                   hex("01 00 00 00 00 00 10 00 80 00 00 AA 00 38 9B 71")}));
    EXPECT_EQ(w.dataOffset, 96);

    CWaveFile odd;
    // Three 8-bit frames give an odd data size, and the rate of 2.5 has to be rounded to fit the
    // integer field.
    setFormat(odd, 1, 8, false, 8, 2.5);
    MemStream o;
    ASSERT_EQ(odd.saveFile(&o), 0);
    std::vector<std::vector<double>> frames = {{0.0, 0.5, -0.5}};
    ASSERT_EQ(writeFrames(odd, frames, 0, 3), 0);
    ASSERT_EQ(odd.finalize(), 0);
    Bytes all = o.all();
    // 80 bytes up to the samples, 3 sample bytes and a pad byte. The RIFF size 0x4C is 76 and
    // includes the pad, while the data size stays 3.
    ASSERT_EQ(all.size(), 84u);
    EXPECT_EQ(Bytes(all.begin() + 4, all.begin() + 8), hex("4C000000"))
        << "the RIFF size counts the pad byte";
    EXPECT_EQ(Bytes(all.begin() + 60, all.begin() + 68), hex("03000000 03000000"))
        << "rate 2.5 is written as 3";
    EXPECT_EQ(Bytes(all.begin() + 76, all.begin() + 80), hex("03000000"));
    EXPECT_EQ(all[83], 0);
}

// One writable format. realBits below bits means that the low bits of each container must come out
// as zero.
struct RoundTripCase {
    bool isFloat;
    int bits;
    int realBits;
};

TEST(CWaveFileTest, WritesAndReadsBackEveryFormat) {
    const std::vector<RoundTripCase> cases = {{false, 8, 8},   {false, 16, 16}, {false, 24, 24},
                                              {false, 24, 20}, {false, 32, 32}, {false, 32, 24},
                                              {true, 32, 32},  {true, 64, 64}};
    // More than two internal buffers of 8192 and not a multiple of one, so both full and partial
    // buffers are written.
    const int frames = 20000;
    std::vector<std::vector<double>> input(2, std::vector<double>(frames));
    for (int i = 0; i < frames; ++i) {
        input[0][(size_t)i] = 0.9 * std::sin(i * 0.01);
        input[1][(size_t)i] = -0.7 * std::cos(i * 0.003);
    }
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "/" + std::to_string(c.realBits) +
                     (c.isFloat ? " float" : " pcm"));
        CWaveFile w;
        setFormat(w, 2, c.bits, c.isFloat, c.realBits);
        MemStream s;
        ASSERT_EQ(w.saveFile(&s), 0);
        // A write of no frames must be accepted and change nothing, as the counters after the next
        // write show.
        ASSERT_EQ(writeFrames(w, input, 0, 0), 0);
        ASSERT_EQ(writeFrames(w, input, 0, 8192), 0);
        // A buffer that has just become full is written at once, so it is empty again when the
        // call returns.
        EXPECT_EQ(w.bufferPos, 0);
        EXPECT_EQ(w.fileFramePos, 8192);
        ASSERT_EQ(writeFrames(w, input, 8192, frames - 8192), 0);
        EXPECT_EQ(w.fileFramePos, 16384);
        // Of the 11808 frames, 8192 go out and 3616 wait in memory. They reach the stream in
        // finalize(), without which the file would lack its end.
        EXPECT_EQ(w.bufferPos, 3616);
        ASSERT_EQ(w.finalize(), 0);

        CWaveFile r;
        ASSERT_EQ(r.loadFile(&s.rewound()), 0);
        EXPECT_EQ(r.sampleCount, frames);
        EXPECT_EQ(r.realBitDepth, c.realBits);
        EXPECT_EQ(r.isFloat, c.isFloat);
        auto out = readAll(r, 5000);
        // Dither and rounding together may move a PCM sample by up to one and a half steps of the
        // real depth: 1.5 / 32768 for 16 bits, 1.5 / 524288 for 20 bits. A 64-bit float must come
        // back unchanged.
        const double tolerance =
            c.isFloat ? (c.bits == 32 ? 1e-7 : 0.0) : 1.5 / std::ldexp(1.0, c.realBits - 1);
        for (size_t ch = 0; ch < 2; ++ch) {
            ASSERT_EQ(out[ch].size(), (size_t)frames);
            for (int i = 0; i < frames; ++i)
                ASSERT_NEAR(out[ch][(size_t)i], input[ch][(size_t)i], tolerance) << ch << ":" << i;
        }
        if (!c.isFloat) {
            // With 20 real bits in 24 the step is 16, so every stored integer must be a multiple
            // of 16. The samples are scaled back to integers for the test.
            const double step = std::ldexp(1.0, c.bits - c.realBits);
            for (int i = 0; i < frames; i += 97)
                ASSERT_EQ(std::fmod(out[0][(size_t)i] * std::ldexp(1.0, c.bits - 1), step), 0.0);
        }
    }
}

// Decodes the integer samples of channel 0 of a PCM file written to s.
std::vector<long long> pcmValues(MemStream& s, int channel = 0) {
    // Rewinds the stream on each call, so the same file can be decoded once per channel.
    CWaveFile r;
    EXPECT_EQ(r.loadFile(&s.rewound()), 0);
    auto ch = readAll(r);
    std::vector<long long> v;
    // Reverses the decoder's scaling: in 16 bits a sample of 0.5 times 32768 is 16384 again. The
    // rounding just guards the conversion to an integer.
    for (double x : ch[(size_t)channel])
        v.push_back((long long)std::llround(std::ldexp(x, r.physicalBitDepth - 1)));
    return v;
}

std::vector<long long> encode(int bits, int realBits, std::vector<double> const& samples,
                              CWaveFile* out = nullptr) {
    CWaveFile w;
    // A caller that wants to see clipCount or clipPeak passes its own object; otherwise a local
    // one does the work and is dropped.
    CWaveFile& wave = out ? *out : w;
    setFormat(wave, 1, bits, false, realBits);
    MemStream s;
    EXPECT_EQ(wave.saveFile(&s), 0);
    EXPECT_EQ(writeFrames(wave, {samples}, 0, (int)samples.size()), 0);
    EXPECT_EQ(wave.finalize(), 0);
    return pcmValues(s);
}

TEST(CWaveFileTest, DitherIsTriangularOneStepWide) {
    auto silence16 = encode(16, 16, std::vector<double>(4000, 0.0));
    bool nonZero = false;
    for (long long v : silence16) {
        ASSERT_TRUE(v >= -1 && v <= 1) << v;
        nonZero = nonZero || v != 0;
    }
    // Without this check, silence written with no dither at all would pass the range test above.
    EXPECT_TRUE(nonZero);
    for (long long v : encode(8, 8, std::vector<double>(1000, 0.0)))
        ASSERT_TRUE(v >= -1 && v <= 1);
    // 0.5 is 4194304 in a 24-bit container. With 20 real bits the dither must move in steps of 16,
    // so just the two neighbours are allowed besides the value itself.
    for (long long v : encode(24, 20, std::vector<double>(1000, 0.5))) {
        ASSERT_EQ(v % 16, 0);
        ASSERT_TRUE(v == 4194304 || v == 4194304 - 16 || v == 4194304 + 16) << v;
    }
    CWaveFile clip;
    for (long long v : encode(16, 16, std::vector<double>(1000, 1.0), &clip))
        ASSERT_EQ(v, 32767);
    // The number of clipped samples near full scale depends on the dither, so just a lower bound
    // is tested. The peak is the input value and exact.
    EXPECT_GT(clip.clipCount, 0);
    EXPECT_EQ(clip.clipPeak, 1.0);
    CWaveFile far;
    // The peak holds the largest magnitude met, so the later -3.0 is counted as clipped but leaves
    // the peak at 100000.
    EXPECT_EQ(encode(16, 16, {100000.0, -3.0}, &far), (std::vector<long long>{32767, -32768}));
    EXPECT_EQ(far.clipCount, 2);
    EXPECT_EQ(far.clipPeak, 100000.0);
}

TEST(CWaveFileTest, ThirtyTwoBitOutputAndNonFiniteSamples) {
    // 0.5 times 2 to the 31st is 1073741824, and one step to each side is allowed. This depth
    // leaves no spare bits in a 32-bit integer, so a sum with dither must be formed in a wider
    // type.
    for (long long v : encode(32, 32, std::vector<double>(500, 0.5)))
        ASSERT_TRUE(v >= 1073741823 && v <= 1073741825) << v;
    for (long long v : encode(32, 32, std::vector<double>(500, -0.25)))
        ASSERT_TRUE(v >= -536870913 && v <= -536870911) << v;

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int bits;
        std::vector<long long> expected;
    };
    // NaN has to become exactly 0 and is not counted as clipped, which is why the count is 2 for
    // three samples. The infinities go to the two ends of the range.
    for (const Case& c : {Case{32, {0, 2147483647, -2147483648LL}}, Case{16, {0, 32767, -32768}},
                          Case{8, {0, 127, -128}}, Case{24, {0, 8388607, -8388608}}}) {
        SCOPED_TRACE(c.bits);
        CWaveFile w;
        EXPECT_EQ(encode(c.bits, c.bits, {nan, inf, -inf}, &w), c.expected);
        EXPECT_EQ(w.clipCount, 2);
        EXPECT_EQ(w.clipPeak, inf);
    }

    CWaveFile f;
    setFormat(f, 1, 32, true);
    MemStream s;
    ASSERT_EQ(f.saveFile(&s), 0);
    // Floating point output is expected to keep values beyond full scale and infinity, and to
    // count no clipping.
    ASSERT_EQ(writeFrames(f, {{1.5, -7.0, inf}}, 0, 3), 0);
    ASSERT_EQ(f.finalize(), 0);
    EXPECT_EQ(f.clipCount, 0);
    CWaveFile r;
    ASSERT_EQ(r.loadFile(&s.rewound()), 0);
    EXPECT_EQ(readAll(r)[0], (std::vector<double>{1.5, -7.0, inf}));
}

// A seed outside the generator's ranges (a negative one, but for a multiple of 31329 whose
// quotient is one of 30082) starts the generator from 1802 and 9373: channels seeded so carry
// identical dither, in every file. Other seeds give each channel a dither of its own.
TEST(CWaveFileTest, NegativeSeedsGiveTheDefaultDither) {
    // Writes silence in stereo, so that the decoded integers are nothing but the dither of each
    // channel.
    auto silence = [](std::vector<long long>& left, std::vector<long long>& right) {
        CWaveFile w;
        setFormat(w, 2, 16, false);
        MemStream s;
        ASSERT_EQ(w.saveFile(&s), 0);
        std::vector<std::vector<double>> zeros(2, std::vector<double>(3000, 0.0));
        ASSERT_EQ(writeFrames(w, zeros, 0, 3000), 0);
        ASSERT_EQ(w.finalize(), 0);
        left = pcmValues(s, 0);
        right = pcmValues(s, 1);
    };
    std::vector<long long> byDefault, unused;
    // The seed is split by 31329 into a quotient of 9373 and a remainder of 1802, so this valid
    // seed names the default start directly and supplies the pattern to compare with.
    CWaveFile::rndinit = 9373 * 31329 + 1802;
    silence(byDefault, unused);
    struct Case {
        int seed;
        bool leftDefault, rightDefault;
    };
    // The left channel takes the seed and the right one the seed plus 1. For INT_MAX the right
    // seed wraps to INT_MIN and falls back to the default. -942438978 is -31329 * 30082, the
    // exception for the left channel, while its neighbour -942438977 is an ordinary negative seed.
    for (const Case& c : {Case{-7, true, true}, Case{-31329 * 3, true, true}, Case{-942438978, false, true},
                          Case{INT_MAX, false, true}, Case{INT_MIN, true, true}, Case{1000, false, false}}) {
        SCOPED_TRACE(c.seed);
        CWaveFile::rndinit = c.seed;
        std::vector<long long> left, right;
        silence(left, right);
        // One seed is used up per channel. The expected value is computed unsigned because adding
        // 2 to INT_MAX as an int would overflow.
        EXPECT_EQ(CWaveFile::rndinit, (int)((unsigned)c.seed + 2u));
        EXPECT_EQ(left == byDefault, c.leftDefault);
        EXPECT_EQ(right == byDefault, c.rightDefault);
        EXPECT_EQ(left == right, c.leftDefault && c.rightDefault);
    }
}

TEST(CWaveFileTest, ShortWriteRewritesTheBufferInPlace) {
    CWaveFile w;
    setFormat(w, 1, 32, true);
    MemStream s;
    ASSERT_EQ(w.saveFile(&s), 0);
    const int frames = 3 * 8192 + 100;
    std::vector<std::vector<double>> ramp(1, std::vector<double>(frames));
    // Dividing by a power of two keeps every value exact in a 32-bit float, so the result can be
    // compared without a tolerance.
    for (int i = 0; i < frames; ++i)
        ramp[0][(size_t)i] = i / 65536.0;
    // saveFile has already written its header, so the next write call is the first buffer and the
    // one after it the second.
    s.failWriteCall = s.writeCalls + 1; // the second buffer goes half-way, then fails
    EXPECT_EQ(message(writeFrames(w, ramp, 0, 2 * 8192 + 50)), "Short write.");
    EXPECT_EQ(w.fileFramePos, 8192);
    EXPECT_EQ(w.bufferPos, 8192) << "the full buffer waits for the next write";
    // The failed call had taken 2 * 8192 frames: one buffer written and one still held. The last
    // 50 were not accepted, so the caller goes on from frame 16384.
    ASSERT_EQ(writeFrames(w, ramp, 2 * 8192, frames - 2 * 8192), 0);
    ASSERT_EQ(w.finalize(), 0);

    CWaveFile r;
    ASSERT_EQ(r.loadFile(&s.rewound()), 0);
    EXPECT_EQ(r.sampleCount, frames);
    // The exact size proves that the torn half buffer was overwritten in place and not followed by
    // a second copy.
    EXPECT_EQ(s.size(), 80 + 4LL * frames);
    auto out = readAll(r);
    ASSERT_EQ(out[0].size(), (size_t)frames);
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(out[0][(size_t)i], ramp[0][(size_t)i]) << i;
}

TEST(CWaveFileTest, SaveFileRefusesInconsistentFormats) {
    struct Case {
        const char* name;
        int channels, bits, real, align;
        bool isFloat;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no channels", 0, 16, 16, 2, false, "Unsupported channel count '0'."},
        {"300 channels", 300, 16, 16, 600, false, "Unsupported channel count '300'."},
        {"block align too small", 2, 16, 16, 2, false,
         "Block align '2' does not match 2 channels of 16 bits."},
        {"block align too large", 2, 16, 16, 8, false,
         "Block align '8' does not match 2 channels of 16 bits."},
        {"12-bit container", 1, 12, 12, 2, false, "Unsupported physical bit depth '12'."},
        {"real above container", 1, 16, 24, 2, false,
         "Real bit depth '24' cannot be higher than physical bit depth '16'."},
        {"float 16", 1, 16, 16, 2, true, "Unsupported IEEE floating point bit depth '16'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWaveFile w;
        w.channelCount = c.channels;
        w.physicalBitDepth = c.bits;
        w.realBitDepth = c.real;
        w.blockAlign = c.align;
        w.isFloat = c.isFloat;
        MemStream s;
        EXPECT_EQ(message(w.saveFile(&s)), c.error);
        // The format must be checked before the first byte is written. The refused object then
        // also turns down writeData and finalize.
        EXPECT_EQ(s.size(), 0);
        std::vector<double> x(4, 0.0);
        double const* ch[1] = {x.data()};
        EXPECT_EQ(message(w.writeData(ch, 4)), "No wave file is being written.");
        EXPECT_EQ(message(w.finalize()), "No wave file is being written.");
    }
    // By name, nothing is created either.
    test::TempFolder dir;
    const std::string path = dir / "refused.wav";
    CWaveFile w;
    // The remaining format fields keep their defaults, which the expected message shows to be 2
    // channels of 16 bits.
    w.blockAlign = 3;
    EXPECT_EQ(message(w.saveFile(CString(path.c_str()))),
              "Block align '3' does not match 2 channels of 16 bits.");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Saves the same object twice, first without and then with a region, and compares the bytes behind
// the 80-byte head of an empty file.
TEST(CWaveFileTest, WritesMetadataBehindTheData) {
    CWaveFile w;
    setFormat(w, 1, 16, false);
    auto addCue = [&](long long id, long long pos, long long region, char const* label) {
        auto& c = w.cuePoints.add();
        c.id = id;
        c.position = pos;
        c.chunkId = 0x61746164;
        c.regionLength = region;
        c.label = label;
    };
    addCue(1, 10, 0, "A");
    addCue(2, 20, 0, "");
    MemStream plain;
    ASSERT_EQ(w.saveFile(&plain), 0);
    ASSERT_EQ(w.finalize(), 0);
    Bytes all = plain.all();
    // The cue chunk takes 8 + 4 + 2 * 24 = 60 bytes. The list takes 8 for its header, 4 for its
    // type and 14 for each label, the second of which is an empty text of one zero byte plus a pad
    // byte.
    ASSERT_EQ(all.size(), 80u + 60 + 40);
    EXPECT_EQ(Bytes(all.begin() + 80, all.begin() + 92), hex("63756520 34000000 02000000"));
    EXPECT_EQ(Bytes(all.begin() + 140, all.begin() + 152), hex("4C495354 20000000 6164746C"));
    EXPECT_EQ(Bytes(all.begin() + 152, all.end()),
              hex("6C61626C 06000000 01000000 4100 6C61626C 05000000 02000000 00 00"));

    w.cuePoints[0].regionLength = 100;
    MemStream region;
    ASSERT_EQ(w.saveFile(&region), 0);
    ASSERT_EQ(w.finalize(), 0);
    // The region adds a sub-chunk of 8 + 20 bytes, so the list size grows from 32 to 60, and it
    // stands before the labels.
    EXPECT_EQ(region.bytes(140, 8), hex("4C495354 3C000000"));
    EXPECT_EQ(region.bytes(152, 28), hex("6C747874 14000000 01000000 64000000 72676E20 0000000000000000"));
}

TEST(CWaveFileTest, MetadataRoundTrips) {
    CWaveFile w;
    setFormat(w, 2, 24, false, 24, 48000);
    auto& c1 = w.cuePoints.add();
    c1.id = 4;
    c1.position = 5;
    // Spells "data". The reader leaves out points that refer to another chunk, so the point would
    // not come back without it.
    c1.chunkId = 0x61746164;
    c1.regionLength = 300;
    c1.label = "Verse";
    auto& c2 = w.cuePoints.add();
    c2.id = 9;
    c2.position = 4294967296LL + 7; // written as its low 32 bits
    c2.chunkId = 0x61746164;
    w.infoName = "Name";
    w.infoCopyright = "(c) \xA9";
    w.infoComment = "";
    w.infoItems[CString("ISFT")] = "zek";
    w.infoItems[CString("IART")] = "Art";
    CString wide;
    // A character above 0xFF makes the text wide, and such an item is expected to be left out of
    // the file.
    wide += 0x263A;
    w.infoItems[CString("IWID")] = wide;
    w.samplerInfo = new CWaveFile::CSamplerInfo();
    w.samplerInfo->midiPitchFraction = 0x80000000LL;
    auto& loop = w.samplerInfo->loops.add();
    loop.cuePointId = 4;
    loop.start = 100;
    loop.end = 200;
    loop.playCount = 3;
    w.samplerInfo->samplerData.allocinit(3);
    std::memcpy(w.samplerInfo->samplerData.data, "\x01\x02\x03", 3);
    w.bwfExtension = new CWaveFile::CBWFExtension();
    // Longer than its field of 256 characters, so the text is cut on writing and comes back with a
    // length of 256.
    w.bwfExtension->description = CString(std::string(300, 'd').c_str());
    w.bwfExtension->originator = "zek";
    w.bwfExtension->timeReference = 4294967298LL;
    w.bwfExtension->version = 2;
    w.bwfExtension->umid[5] = 0x55;
    w.bwfExtension->codingHistory = "A=PCM";

    MemStream s;
    ASSERT_EQ(w.saveFile(&s), 0);
    EXPECT_EQ(w.dataOffset, 72 + 8 + 602 + 5 + 1) << "bext with its pad byte stands before the data";
    std::vector<std::vector<double>> frames(2, std::vector<double>(11, 0.25));
    ASSERT_EQ(writeFrames(w, frames, 0, 11), 0);
    ASSERT_EQ(w.finalize(), 0);

    CWaveFile r;
    ASSERT_EQ(r.loadFile(&s.rewound()), 0);
    EXPECT_EQ(r.sampleCount, 11);
    ASSERT_EQ(r.cuePoints.getCount(), 2);
    EXPECT_EQ(r.cuePoints[0].id, 4);
    EXPECT_EQ(r.cuePoints[0].regionLength, 300);
    EXPECT_TRUE(r.cuePoints[0].label == "Verse");
    EXPECT_EQ(r.cuePoints[1].position, 7);
    EXPECT_TRUE(r.cuePoints[1].label.isEmpty());
    EXPECT_TRUE(r.infoName == "Name");
    EXPECT_TRUE(r.infoCopyright == w.infoCopyright);
    EXPECT_TRUE(r.infoComment.isEmpty());
    ASSERT_EQ(r.infoItems.getCount(), 2) << "a wide text is left out";
    // IART comes first although ISFT was added before it, so the order of insertion does not count
    // here.
    EXPECT_TRUE(r.infoItems.begin()->key == "IART");
    ASSERT_NE(r.samplerInfo, nullptr);
    EXPECT_EQ(r.samplerInfo->midiPitchFraction, 0x80000000LL);
    ASSERT_EQ(r.samplerInfo->loops.getCount(), 1);
    EXPECT_EQ(r.samplerInfo->loops[0].end, 200);
    EXPECT_EQ(r.samplerInfo->loops[0].playCount, 3);
    ASSERT_EQ(r.samplerInfo->samplerData.capacity, 3);
    EXPECT_EQ(r.samplerInfo->samplerData[2], 3);
    ASSERT_NE(r.bwfExtension, nullptr);
    EXPECT_EQ(r.bwfExtension->description.getLength(), 256);
    EXPECT_TRUE(r.bwfExtension->originator == "zek");
    EXPECT_EQ(r.bwfExtension->timeReference, 4294967298LL);
    EXPECT_EQ(r.bwfExtension->version, 2);
    EXPECT_EQ(r.bwfExtension->umid[5], 0x55);
    EXPECT_TRUE(r.bwfExtension->codingHistory == "A=PCM");

    // The smpl chunk with its odd data ends the file with a pad byte.
    Bytes all = s.all();
    EXPECT_EQ(all.back(), 0);
    // Counted from the end of the file: 3 data bytes and the pad, 24 bytes for the loop, 36 of
    // header fields and 8 of chunk header. The size 0x3F is 36 + 24 + 3 and leaves out the pad.
    EXPECT_EQ(Bytes(all.end() - 4 - 24 - 44, all.end() - 4 - 24 - 36), hex("736D706C 3F000000"));
}

TEST(CWaveFileTest, PromotesToRf64AtTheSizeBoundary) {
    // 8-bit mono: data bytes equal frames. The stream jumps over the bulk of the data, so
    // only the header and the tail are ever stored.
    for (long long riffSize : {4294967294LL, 4294967296LL}) {
        SCOPED_TRACE(riffSize);
        // The RIFF size leaves out 8 bytes and the head takes 80. For 4294967294 this gives
        // 4294967222 data bytes; both results are even, so no pad byte comes in.
        const long long dataBytes = riffSize + 8 - 80;
        CWaveFile w;
        setFormat(w, 1, 8, false);
        MemStream s;
        ASSERT_EQ(w.saveFile(&s), 0);
        std::vector<std::vector<double>> tail(1, std::vector<double>(10, 0.5));
        ASSERT_EQ(writeFrames(w, tail, 0, 10), 0);
        // Pretends that all but the last 10 frames have been written. The ten are still in the
        // buffer, so the frame counter and the stream position must be moved together, or
        // finalize() would put them in the wrong place.
        w.fileFramePos = dataBytes - 10;
        ASSERT_EQ(s.setPosition(80 + w.fileFramePos), 0);
        ASSERT_EQ(w.finalize(), 0);
        ASSERT_EQ(s.size(), riffSize + 8);
        // 4294967295 is 0xFFFFFFFF, the RF64 placeholder, so it cannot serve as a real 32-bit
        // size; the largest plain RIFF size is one less.
        if (riffSize < 4294967295LL) {
            EXPECT_EQ(s.bytes(0, 16),
                      cat({hex("52494646"), Builder().u32(riffSize).b, hex("57415645 6A756E6B")}));
            EXPECT_EQ(s.bytes(76, 4), Builder().u32(dataBytes).b);
        } else {
            // The junk chunk at offset 12 has become the ds64 chunk, with the same 28 bytes of
            // payload. The frame count equals the data size because a frame is one byte.
            EXPECT_EQ(s.bytes(0, 48), cat({hex("52463634 FFFFFFFF 57415645 64733634 1C000000"),
                                           Builder().u64(riffSize).u64(dataBytes).u64(dataBytes).u32(0).b}));
            EXPECT_EQ(s.bytes(72, 8), hex("64617461 FFFFFFFF"));
        }
        CWaveFile r;
        ASSERT_EQ(r.loadFile(&s.rewound()), 0);
        EXPECT_EQ(r.isRF64, riffSize >= 4294967295LL);
        EXPECT_EQ(r.sampleCount, dataBytes);
        ASSERT_EQ(r.setSamplePos(dataBytes - 10), 0);
        auto out = readAll(r);
        ASSERT_EQ(out[0].size(), 10u);
        for (double v : out[0])
            EXPECT_NEAR(v, 0.5, 1.5 / 128);
    }
}

TEST(CWaveFileTest, SavesAndLoadsFilesByName) {
    test::TempFolder dir;
    const std::string path = dir / "roundtrip.wav";
    {
        // The old file is longer than the new one, so left-over bytes would show in the size. The
        // inner block closes it before the wave file is written.
        std::ofstream old(path, std::ios::binary);
        old << std::string(5000, 'x');
    }
    CWaveFile w;
    setFormat(w, 1, 16, false);
    ASSERT_EQ(w.saveFile(CString(path.c_str())), 0);
    ASSERT_EQ(writeFrames(w, {{0.5, -0.5}}, 0, 2), 0);
    ASSERT_EQ(w.finalize(), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 84u) << "saving replaces the old contents";

    CWaveFile r;
    ASSERT_EQ(r.loadFile(CString(path.c_str())), 0);
    // When loading by name, the stream pointer refers to the object's own file member, which is
    // what closeInFile() closes.
    EXPECT_EQ(r.inStream, static_cast<CPosInputStream*>(&r.inFile));
    EXPECT_EQ(r.sampleCount, 2);
    EXPECT_EQ(r.closeInFile(), 0);
    EXPECT_EQ(r.inFile.getDescriptor(), -1);

    MemStream s(rampFile(4));
    ASSERT_EQ(r.loadFile(&s.rewound()), 0);
    EXPECT_EQ(r.closeInFile(), 0) << "a caller's stream stays open";
    int got = 0;
    double v = 0;
    double* out[1] = {&v};
    // Reading still works after closeInFile(), as the stream in use belongs to the caller and not
    // to the object.
    EXPECT_EQ(r.readData(out, 1, got), 0);

    const std::string missing = message(r.loadFile(CString((dir / "missing.wav").c_str())));
    EXPECT_EQ(missing.rfind("Unable to open file", 0), 0u) << missing;
    EXPECT_EQ(r.inStream, static_cast<CPosInputStream*>(&s)) << "a failed open leaves the stream";
}

// ---------------------------------------------------------------------------
// Mutated fixtures through the reader: no crash, no hang, bounded memory.

Bytes writtenFixture(bool isFloat, int bits, int channels, bool metadata) {
    // Produces valid files through the writer itself, 20 frames long. With metadata they also
    // carry cue, info, sampler and broadcast chunks, so that mutations reach those readers as
    // well.
    CWaveFile w;
    setFormat(w, channels, bits, isFloat);
    if (metadata) {
        auto& c = w.cuePoints.add();
        c.id = 1;
        c.position = 3;
        c.chunkId = 0x61746164;
        c.regionLength = 2;
        c.label = "cue";
        w.infoName = "fuzz";
        w.infoItems[CString("IART")] = "me";
        w.samplerInfo = new CWaveFile::CSamplerInfo();
        w.samplerInfo->loops.add().end = 5;
        w.bwfExtension = new CWaveFile::CBWFExtension();
        w.bwfExtension->codingHistory = "x";
    }
    MemStream s;
    EXPECT_EQ(w.saveFile(&s), 0);
    std::vector<std::vector<double>> frames((size_t)channels, std::vector<double>(20, 0.3));
    EXPECT_EQ(writeFrames(w, frames, 0, 20), 0);
    EXPECT_EQ(w.finalize(), 0);
    return s.all();
}

TEST(CWaveFileTest, FuzzedFilesNeverCrashTheReader) {
    const Bytes fmt = fmtBody(1, 2, 44100, 4, 16);
    std::vector<Bytes> corpus = {
        writtenFixture(false, 16, 2, true),
        writtenFixture(true, 64, 1, true),
        writtenFixture(false, 24, 3, false),
        rf64File(fmt, Bytes(40),
                 cat({cueChunk({cuePoint(1, 2)}), adtl({labl(1, str("a")), ltxt(1, 3, "rgn ")})})),
        w64File(cat({w64Chunk(CWaveFile::W64CHUNKID_FMT,
                              fmtExtBody(2, 44100, 4, 16, 16, 3, CWaveFile::KSDATAFORMAT_SUBTYPE_PCM)),
                     w64Chunk(CWaveFile::W64CHUNKID_BEXT, bextBody("d", 1, 2, 1, str("h"))),
                     w64Chunk(CWaveFile::W64CHUNKID_DATA, Bytes(32)),
                     w64Chunk(CWaveFile::W64CHUNKID_MARKER,
                              Builder().u32(1).u32(1).u32(0).u64(2).u64(3).u32(4).u32(0).u16('a').u16('b').b),
                     w64Chunk(CWaveFile::W64CHUNKID_LIST2, Builder().u32(1).id("INAM").u32(2).u16('n').b)})),
    };
    // Values around the limits of the reader: 7 and 8 for left-over bytes, 23 and 24 for a Wave64
    // chunk header, 131073 and 8193 for one character or one loop too many, and the edges of the
    // signed and unsigned ranges.
    const unsigned long long interesting[] = {
        0,          1,          7,          8,          23,    24,         0x7F,   0x80, 0xFF,      0xFFFF,
        0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, ~0ULL, 1ULL << 63, 131073, 8193, 0xFFFFFFF0};
    // A fixed seed makes the generator give the same numbers on every run, so a failing iteration
    // can be repeated.
    std::mt19937 random(20240601u);
    int loaded = 0;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        Bytes file = corpus[random() % corpus.size()];
        const int mutations = 1 + (int)(random() % 6);
        // A truncation can leave the file empty, and the remainder by its size would then divide
        // by zero, so the loop stops there.
        for (int m = 0; m < mutations && !file.empty(); ++m) {
            const size_t at = random() % file.size();
            switch (random() % 5) {
            case 0:
                file[at] ^= (unsigned char)(1u << (random() % 8));
                break;
            case 1:
                file[at] = (unsigned char)interesting[random() % std::size(interesting)];
                break;
            case 2: {
                const unsigned long long v = interesting[random() % std::size(interesting)];
                const size_t width = random() % 2 ? 4 : 8;
                // Overwrites 4 or 8 bytes at any offset, little-endian, so that whole size fields
                // can be hit. The write stops at the end of the file.
                for (size_t i = 0; i < width && at + i < file.size(); ++i)
                    file[at + i] = (unsigned char)(v >> (8 * i));
                break;
            }
            case 3:
                file.resize(at);
                break;
            default: {
                const size_t n = std::min<size_t>(random() % 64, file.size() - at);
                file.insert(file.begin() + (long)(random() % file.size()), file.begin() + (long)at,
                            file.begin() + (long)(at + n));
                break;
            }
            }
        }
        // Odd iterations read like a file (seeks past the end succeed), even ones through memory.
        MemStream sparse(file);
        sparse.readLimit = 200000;
        CMemoryReader memory(file.data(), (int)file.size());
        CWaveFile wave;
        const long error = iteration % 2 ? wave.loadFile(&sparse) : wave.loadFile(&memory);
        if (error) {
            // Other errors are welcome for damaged files. Reaching the limit would mean a walk
            // that does not end.
            ASSERT_NE(message(error), "Read limit reached.");
            continue;
        }
        ++loaded;
        // A loaded format has at most 256 channels, which bounds these buffers. The 3000 frames
        // each match the request below.
        std::vector<std::vector<double>> buffers((size_t)wave.channelCount, std::vector<double>(3000));
        std::vector<double*> out;
        for (auto& b : buffers)
            out.push_back(b.data());
        int got = 0;
        for (int call = 0; call < 6; ++call) {
            // Calls 1 and 4 skip and the others read. Errors are allowed because the data may be
            // cut short, but each code still has to be freed.
            long err = call % 3 == 1 ? wave.skipData((int)(random() % 5000), got)
                                     : wave.readData(out.data(), 3000, got);
            freeErrorCode(err);
        }
        freeErrorCode(wave.setSamplePos((long long)(random() % 100)));
        // What was read must be writable again.
        CWaveFile copy;
        copy.inheritFormat(wave);
        copy.inheritCuePoints(wave);
        copy.inheritInfo(wave);
        MemStream s;
        // The formats that the reader accepts must all pass the checks of saveFile, so an empty
        // message is required here.
        ASSERT_EQ(message(copy.saveFile(&s)), "");
        // Writes whatever the reads left in the buffers, which for damaged floating point files
        // may include NaN or infinity.
        ASSERT_EQ(copy.writeData(out.data(), 100), 0);
        ASSERT_EQ(copy.finalize(), 0);
        CWaveFile again;
        EXPECT_EQ(message(again.loadFile(&s.rewound())), "");
    }
    // Makes sure that a fair part of the 4000 files gets past loading; otherwise the reading and
    // copying steps above would hardly be exercised.
    EXPECT_GT(loaded, 400);
}

} // namespace

} // namespace wave_file_test

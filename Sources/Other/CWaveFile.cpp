/*
 * Reads sound from RIFF, RF64 and Wave64 files and writes it as RIFF, or as RF64 once the size
 * outgrows 32 bits. Loading walks the chunks, takes in format and metadata and notes where the
 * samples lie; readData then decodes them to doubles through a block buffer. Saving has a fixed
 * order: saveFile writes the head, writeData encodes into the same buffer, and finalize appends
 * the metadata chunks and fills in the sizes. mode_ decides which calls are allowed, and
 * streamPosLost_ marks a stream that must be repositioned before further use.
 */
#include "CWaveFile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "CErrorCode.h"
#include "CWriteSeqBuffer.h"

namespace zek {

namespace {

// The first character lands in the lowest byte, so the value equals what readDWord32LE returns for
// the same four bytes in a file: "RIFF" gives 0x46464952.
constexpr long long fourCC(char const (&s)[5]) {
    return (long long)(unsigned char)s[0] | (long long)(unsigned char)s[1] << 8 |
           (long long)(unsigned char)s[2] << 16 | (long long)(unsigned char)s[3] << 24;
}

constexpr long long IdRIFF = fourCC("RIFF");
constexpr long long IdRF64 = fourCC("RF64");
constexpr long long IdRiffW64 = fourCC("riff");
constexpr long long IdWAVE = fourCC("WAVE");
constexpr long long IdFmt = fourCC("fmt ");
constexpr long long IdData = fourCC("data");
constexpr long long IdDs64 = fourCC("ds64");
constexpr long long IdCue = fourCC("cue ");
constexpr long long IdLIST = fourCC("LIST");
constexpr long long IdSmpl = fourCC("smpl");
constexpr long long IdBext = fourCC("bext");
constexpr long long IdINFO = fourCC("INFO");
constexpr long long IdAdtl = fourCC("adtl");
constexpr long long IdLabl = fourCC("labl");
constexpr long long IdLtxt = fourCC("ltxt");
constexpr long long IdRgn = fourCC("rgn ");
constexpr long long IdJunk = fourCC("junk");
// Chunk kinds of the Wave64 chunks that have no four-character code.
constexpr long long KindSummaryList = 1;
// A RIFF file may carry a raw chunk id of 1 or 2 as well, which is why readWAVE also tests
// isWave64 before it acts on these two kinds.
constexpr long long KindMarker = 2;

// The largest 32-bit size, and in an RF64 file the mark that the true size stands in the 'ds64'
// chunk.
constexpr long long Max32 = 0xFFFFFFFFLL;

// Bytes a single skip call moves at most; longer skips take several.
constexpr long long SkipStep = 1 << 30;

constexpr char const* SourcePath = ZEK_SOURCE_PATH("Other/CWaveFile");

long newError(int line, char const* message, CString const& a1 = CString::EmptyString,
              CString const& a2 = CString::EmptyString, CString const& a3 = CString::EmptyString) {
    return createErrorCode(0, SourcePath, line, CString::EmptyString, message, a1, a2, a3);
}

long passError(int line, long code) {
    return createErrorCode(code, SourcePath, line);
}

#define WAVE_ERROR(...) newError(__LINE__, __VA_ARGS__)
#define WAVE_PASS(code) passError(__LINE__, (code))
// Evaluates the expression once and leaves the calling function with the wrapped code when it is
// not 0. The do-while makes it a single statement, which lets it stand unbraced under if and for.
#define WAVE_TRY(expr)                                                                                       \
    do {                                                                                                     \
        if (long waveErr_ = (expr)) return WAVE_PASS(waveErr_);                                              \
    } while (0)

CString dec(long long v) {
    return CString::itos(v);
}

void putLE16(unsigned char* p, long long v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

void putLE32(unsigned char* p, long long v) {
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

void putLE64(unsigned char* p, long long v) {
    putLE32(p, v);
    putLE32(p + 4, (long long)((unsigned long long)v >> 32));
}

std::uint32_t getLE32(unsigned char const* p) {
    return (std::uint32_t)p[0] | (std::uint32_t)p[1] << 8 | (std::uint32_t)p[2] << 16 |
           (std::uint32_t)p[3] << 24;
}

void putGUID(unsigned char* p, CWaveFile::CGUID const& g) {
    putLE32(p, g.Data1);
    putLE16(p + 4, g.Data2);
    putLE16(p + 6, g.Data3);
    std::memcpy(p + 8, g.Data4, 8);
}

// Nearest integer, halves away from zero; saturates, and NaN gives 0, so no input
// reaches an undefined conversion.
long long roundToInt64(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // The constant has no exact double and becomes 2^63, so >= catches the first value that no
    // longer fits a long long.
    if (r >= 9223372036854775807.0) return LLONG_MAX;
    if (r <= -9223372036854775808.0) return LLONG_MIN;
    return (long long)r;
}

// The four bytes of a chunk kind as an 8-bit string, first byte first.
CString idString(long long kind) {
    char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = (char)(kind >> (8 * i));
    CString s;
    s.assign(bytes, 4);
    return s;
}

// One byte per character; a code above 255 has no 8-bit form and becomes '?'.
unsigned char narrowChar(CString const& text, int i) {
    const int code = text[i];
    return code >= 0 && code <= 255 ? (unsigned char)code : (unsigned char)'?';
}

// Text held in 8 bits goes out in one write; wide text is narrowed in runs of up to 256
// characters, so 600 of them take writes of 256, 256 and 88. The count must not exceed the text's
// length.
long writeNarrowChars(COutputStream& out, CString const& text, int count) {
    if (count <= 0) return 0;
    if (!text.isWide()) return out.write(text.getCharPtr(), count);
    unsigned char run[256];
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, (int)sizeof(run));
        for (int i = 0; i < n; ++i)
            run[i] = narrowChar(text, done + i);
        if (long err = out.write(run, n)) return err;
        done += n;
    }
    return 0;
}

// Mixes the clock's microseconds with the address of a local variable. The time part stays below
// 1000000000, but the address can set the top bit, so the result may be negative; initDither has a
// branch for that.
int initialSeed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    const long long seconds = micros / 1000000;
    int local = 0;
    const auto address = (std::uint32_t) reinterpret_cast<std::uintptr_t>(&local);
    const auto mixed = (std::uint32_t)((seconds % 1000) * 1000000 + micros % 1000000) ^ address;
    return (int)mixed;
}

// Every bit of the result depends on every bit of v.
std::uint64_t mix64(std::uint64_t v) {
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

// The atomic step gives each call its own state, also when several threads ask at once; mixing
// then spreads the difference over the whole seed.
std::uint64_t nextHashSeed() {
    static std::atomic<std::uint64_t> state{(std::uint32_t)initialSeed()};
    return mix64(state.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed));
}

} // namespace

// The universal generator with its table step keeping values above zero.
struct CWaveFile::CDitherGenerator : public CCheckedObject {
    double u[97];
    double c;
    double cd;
    double cm;
    int i97;
    int j97;

    // Splits the two seeds into four small start values for the table loop. With 1802 and 9373
    // they are i = 12, j = 34, k = 56 and l = 78. Neither seed may be negative, or the remainders
    // would leave their ranges.
    void init(int ij, int kl) {
        int i = (ij / 177) % 177 + 2;
        int j = ij % 177 + 2;
        int k = (kl / 169) % 178 + 1;
        int l = kl % 169;
        for (double& value : u) {
            double s = 0.0;
            double t = 0.5;
            // Builds one table value bit by bit, the first bit worth 0.5. For the seeds above m
            // becomes 115 and l 79; their product 9085 leaves 61 modulo 64, which is at least 32,
            // so the first bit is set. After 24 bits the value lies from 0 to just below 1.
            for (int n = 0; n < 24; ++n) {
                const int m = (((i * j) % 179) * k) % 179;
                i = j;
                j = k;
                k = m;
                l = (53 * l + 1) % 169;
                if ((l * m) % 64 >= 32) s += t;
                t *= 0.5;
            }
            value = s;
        }
        // These are fractions over 2^24 like the table values, so the additions and subtractions
        // in next() stay exact in a double.
        c = 362436.0 / 16777216.0;
        cd = 7654321.0 / 16777216.0;
        cm = 16777213.0 / 16777216.0;
        i97 = 97;
        j97 = 33;
    }

    // Subtracts two table values, stores the result back in the table, then takes off a second
    // running sequence kept in c. A result that falls below its range is brought back by adding 1,
    // or cm for c, so the value returned lies between 0 and 1.
    double next() {
        double uni = u[i97 - 1] - u[j97 - 1];
        if (uni <= 0.0) uni += 1.0;
        u[i97 - 1] = uni;
        if (--i97 == 0) i97 = 97;
        if (--j97 == 0) j97 = 97;
        c -= cd;
        if (c < 0.0) c += cm;
        uni -= c;
        if (uni < 0.0) uni += 1.0;
        return uni;
    }
};

// Shared by all objects of the class: initDither takes one value per channel and counts it up, so
// successive channels and files start from different counter values.
int CWaveFile::rndinit = initialSeed();

CWaveFile::CGUID const CWaveFile::KSDATAFORMAT_SUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
CWaveFile::CGUID const CWaveFile::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
CWaveFile::CGUID const CWaveFile::W64CHUNKID_RIFF = {
    0x66666972, 0x912E, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
CWaveFile::CGUID const CWaveFile::W64CHUNKID_LIST = {
    0x7473696C, 0x912F, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
CWaveFile::CGUID const CWaveFile::W64CHUNKID_WAVE = {
    0x65766177, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
CWaveFile::CGUID const CWaveFile::W64CHUNKID_FMT = {
    0x20746D66, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
CWaveFile::CGUID const CWaveFile::W64CHUNKID_DATA = {
    0x61746164, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
CWaveFile::CGUID const CWaveFile::W64CHUNKID_BEXT = {
    0x74786562, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
CWaveFile::CGUID const CWaveFile::W64CHUNKID_MARKER = {
    0xABF76256, 0x392D, 0x11D2, {0x86, 0xC7, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
CWaveFile::CGUID const CWaveFile::W64CHUNKID_LIST2 = {
    0x925F94BC, 0x525A, 0x11D2, {0x86, 0xDC, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};

bool CWaveFile::CGUID::operator==(CGUID const& other) const {
    return Data1 == other.Data1 && Data2 == other.Data2 && Data3 == other.Data3 &&
           std::memcmp(Data4, other.Data4, 8) == 0;
}

CWaveFile::~CWaveFile() {
    delete samplerInfo;
    delete bwfExtension;
    releaseDitherGenerators(0);
}

// ---------------------------------------------------------------------------
// Loading

long CWaveFile::loadFile(CString const& fileName) {
    // Opening closes the file being read, so a reader on it is gone either way.
    if (inStream == &inFile) mode_ = Mode::None;
    WAVE_TRY(inFile.open(fileName, false));
    WAVE_TRY(loadFile(&inFile));
    return 0;
}

// Walks the whole stream once, which must stand at its start, because readPos counts from 0 and is
// later used for absolute seeks. The reading mode is switched on last, so after any failure the
// read calls are refused.
long CWaveFile::loadFile(CPosInputStream* stream) {
    mode_ = Mode::None;
    streamPosLost_ = false;
    if (!stream) return WAVE_ERROR("@zekstr_CWaveFile_loadFile_NoStream No stream to read from.");
    inStream = stream;
    hasFormat = false;
    hasData = false;
    ds64Read_ = false;
    ds64DataSize_ = 0;
    padsTaken_ = 0;
    resetCueIndex();

    long long fileType = 0;
    WAVE_TRY(stream->readDWord32LE(fileType));
    if (fileType == IdRF64 || fileType == IdRIFF) {
        long long left = 0;
        WAVE_TRY(stream->readDWord32LE(left));
        readPos = 8;
        isRF64 = fileType == IdRF64;
        isWave64 = false;
        WAVE_TRY(readWAVE(left));
    } else if (fileType == IdRiffW64) {
        // The four bytes just read begin a 16-byte id, so it is read again from the start as a
        // whole. An id other than the expected one leaves both flags false and ends in the error
        // below.
        WAVE_TRY(stream->setPosition(0));
        CGUID guid{};
        WAVE_TRY(readGUID(guid));
        if (guid == W64CHUNKID_RIFF) {
            long long fileSize = 0;
            WAVE_TRY(readInt64LE(fileSize));
            // The size counts its own 24-byte header. A smaller one leaves less than nothing, which
            // the walk's first length check refuses; saturating, as a crafted size must not overflow.
            long long size = 0;
            if (__builtin_sub_overflow(fileSize, 24, &size)) size = LLONG_MIN;
            readPos = 24;
            isRF64 = false;
            isWave64 = true;
            WAVE_TRY(readWAVE(size));
        }
    } else {
        return WAVE_ERROR("@zekstr_CWaveFile_openFile_UnrecognizedFileType Unrecognized file type '%1'.",
                          dec(fileType));
    }
    if (!hasFormat || !hasData)
        return WAVE_ERROR("@zekstr_CWaveFile_openFile_InvalidFile File lacks recognized PCM sound data.");
    // An accepted format has a block align of at least 1, so the divisor is not 0. Bytes of an
    // incomplete last frame are left out: 10 bytes at 4 per frame give 2 frames.
    sampleCount = dataSize / blockAlign;
    WAVE_TRY(positionAt(0));
    mode_ = Mode::Reading;
    return 0;
}

// Closes just the file this object opened itself; a stream passed in stays with its owner. Reading
// ends before the close, so it is off even when closing fails.
long CWaveFile::closeInFile() {
    if (inStream != &inFile) return 0;
    mode_ = Mode::None;
    WAVE_TRY(inFile.close());
    return 0;
}

long CWaveFile::readInt64LE(long long& value) {
    unsigned char b[8];
    WAVE_TRY(inStream->read(b, 8));
    value = (long long)((unsigned long long)getLE32(b) | (unsigned long long)getLE32(b + 4) << 32);
    return 0;
}

long CWaveFile::readGUID(CGUID& guid) {
    unsigned char b[16];
    WAVE_TRY(inStream->read(b, 16));
    guid.Data1 = getLE32(b);
    guid.Data2 = (std::uint16_t)(b[4] | b[5] << 8);
    guid.Data3 = (std::uint16_t)(b[6] | b[7] << 8);
    std::memcpy(guid.Data4, b + 8, 8);
    return 0;
}

// Keeps the budget of the parsing: a block's remaining bytes are charged here before they are
// read. Example: 20 left and 16 required leaves 4; a further 8 is then an error, and left stays at
// 4.
long CWaveFile::checkDataLeft(long long& left, long long required) const {
    // A negative requirement would give bytes back and let a crafted size move the walk backwards.
    if (required < 0 || required > left)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).",
            dec(left), dec(required));
    left -= required;
    return 0;
}

// Takes the form id, then one chunk per turn until eight bytes or fewer remain. Format and data
// may come in either order, since loadFile tests for both afterwards. A second data chunk replaces
// the place noted for the first.
long CWaveFile::readWAVE(long long& left) {
    // Worked out now, since left shrinks with the form id and the first chunks.
    const bool ds64Required = isRF64 && left == Max32;
    if (isWave64) {
        WAVE_TRY(checkDataLeft(left, 16));
        CGUID guid{};
        WAVE_TRY(readGUID(guid));
        if (!(guid == W64CHUNKID_WAVE))
            return WAVE_ERROR("@zekstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE64 header.");
        readPos += 16;
    } else {
        WAVE_TRY(checkDataLeft(left, 4));
        long long form = 0;
        WAVE_TRY(inStream->readDWord32LE(form));
        if (form != IdWAVE)
            return WAVE_ERROR("@zekstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE header ('%1').",
                              dec(form));
        readPos += 4;
    }

    while (left > 8) {
        long long kind = 0, size = 0, nextPos = 0;
        // left has now paid for the header, the payload and its padding, so each handler keeps a
        // budget of its own, starting from size.
        WAVE_TRY(readChunkHeader(left, kind, size, nextPos, false, true));
        switch (kind) {
        case IdFmt:
            WAVE_TRY(readWAVEFormat(size));
            break;
        case IdData:
            dataOffset = readPos;
            dataSize = size;
            hasData = true;
            break;
        case IdDs64: {
            long long riffSize64 = 0, dataSize64 = 0;
            WAVE_TRY(readWAVEDS64(size, riffSize64, dataSize64));
            ds64Read_ = true;
            ds64DataSize_ = dataSize64;
            if (ds64Required) {
                // Saturating: a crafted size must not overflow; the walk then meets the file's end.
                long long grown = 0;
                // left started from the 32-bit mark, so the true size adds just the difference. A
                // size of 5000000000 adds 705032705 to what is left.
                if (__builtin_sub_overflow(riffSize64, Max32, &grown))
                    left = LLONG_MIN;
                else if (__builtin_add_overflow(left, grown, &left))
                    left = grown > 0 ? LLONG_MAX : LLONG_MIN;
            }
            break;
        }
        case IdCue:
            if (!isWave64) WAVE_TRY(readWAVECuePoints(size));
            break;
        case IdLIST:
            if (!isWave64) WAVE_TRY(readWAVELIST(size));
            break;
        case IdSmpl:
            if (!isWave64) WAVE_TRY(readWAVEsmpl(size));
            break;
        case IdBext:
            WAVE_TRY(readWAVEBWF(size));
            break;
        case KindSummaryList:
            if (isWave64) WAVE_TRY(readWAVELIST64(size));
            break;
        case KindMarker:
            if (isWave64) WAVE_TRY(readWAVEMARKER64(size));
            break;
        default:
            break;
        }
        // Jumps to the next chunk however much the handler read, which lets handlers stop early
        // and unknown chunks pass unread.
        WAVE_TRY(inStream->setPosition(nextPos));
        readPos = nextPos;
    }
    // A file of no frames ends with an empty data chunk, a whole chunk in the last 8 bytes; any
    // other 8 bytes there stay ignored.
    if (left == 8 && !isWave64 && !hasData) {
        long long kind = 0, size = -1;
        WAVE_TRY(inStream->readDWord32LE(kind));
        WAVE_TRY(inStream->readDWord32LE(size));
        readPos += 8;
        if (kind == IdData && size == 0) {
            dataOffset = readPos;
            dataSize = 0;
            hasData = true;
        }
    }
    // Without the 'ds64' chunk the true length is unknown; clearing the flag makes loadFile refuse
    // the file.
    if (ds64Required && !ds64Read_) hasFormat = false;
    return 0;
}

long CWaveFile::readDataHeader(long long& left, long long& kind, long long& size, long long& nextPos,
                               bool padCounted) {
    WAVE_TRY(readChunkHeader(left, kind, size, nextPos, padCounted, false));
    return 0;
}

// Reads one header and charges left for the whole chunk. Afterwards readPos stands at the payload
// and nextPos behind payload and padding, where the next header starts. kind is a four-character
// code, one of the two special kinds, or 0 for a Wave64 id that is not handled. The size handed
// out has been checked to fit the enclosing block.
long CWaveFile::readChunkHeader(long long& left, long long& kind, long long& size, long long& nextPos,
                                bool padCounted, bool topLevel) {
    if (isWave64) {
        WAVE_TRY(checkDataLeft(left, 24));
        CGUID guid{};
        WAVE_TRY(readGUID(guid));
        long long chunkSize = 0;
        WAVE_TRY(readInt64LE(chunkSize));
        readPos += 24;
        // A size below its own 24-byte header would stall or reverse the walk.
        long long fullSize = chunkSize;
        WAVE_TRY(checkDataLeft(fullSize, 24));
        size = chunkSize - 24;
        WAVE_TRY(checkDataLeft(left, size));
        if (__builtin_add_overflow(readPos, size, &nextPos))
            return WAVE_ERROR(
                "@zekstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).",
                dec(left), dec(size));
        // Common writers end the file with the last chunk's payload, leaving out its alignment
        // bytes: a top-level chunk that ends exactly at the declared end needs none.
        if (size % 8 != 0 && (!topLevel || left != 0)) {
            // Wave64 chunks start on multiples of eight. A payload of 13 bytes gets 3 more, and
            // the 24-byte header keeps the step.
            const long long align = 8 - size % 8;
            WAVE_TRY(checkDataLeft(left, align));
            nextPos += align;
        }
        if (guid == W64CHUNKID_FMT)
            kind = IdFmt;
        else if (guid == W64CHUNKID_DATA)
            kind = IdData;
        else if (guid == W64CHUNKID_BEXT)
            kind = IdBext;
        else if (guid == W64CHUNKID_LIST2)
            kind = KindSummaryList;
        else if (guid == W64CHUNKID_MARKER)
            kind = KindMarker;
        else
            kind = 0;
        return 0;
    }

    WAVE_TRY(checkDataLeft(left, 8));
    WAVE_TRY(inStream->readDWord32LE(kind));
    WAVE_TRY(inStream->readDWord32LE(size));
    readPos += 8;
    if (topLevel && isRF64 && kind == IdData && size == Max32) {
        if (!ds64Read_)
            return WAVE_ERROR(
                "@zekstr_CWaveFile_readWAVE_DS64ChunkNotFound The required 'ds64' chunk not found "
                "when loading sample data.");
        // The mark in the 32-bit field is replaced by the length from 'ds64', which must have come
        // earlier in the file; the checks below apply to it as well.
        size = ds64DataSize_;
    }
    // The pads taken so far were not in the declared size when this chunk needs them back.
    if (topLevel && size > left && size - left <= padsTaken_) {
        // Example: two odd chunks before each cost a pad byte that the declared size had left out.
        // The last chunk needs 100 bytes and finds 98, gets the 2 back and fits.
        left += padsTaken_;
        padsTaken_ = 0;
    }
    WAVE_TRY(checkDataLeft(left, size));
    // The second test covers the pad byte added below, which would overflow a position that
    // already is the largest one.
    if (__builtin_add_overflow(readPos, size, &nextPos) || (size % 2 != 0 && nextPos == LLONG_MAX))
        return WAVE_ERROR(
            "@zekstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).",
            dec(left), dec(size));
    if (size % 2 != 0) {
        if (padCounted) {
            // Inside a list the pad byte belongs to the list's declared size, so it must be there
            // to be charged.
            WAVE_TRY(checkDataLeft(left, 1));
        } else if (topLevel && left > 0) {
            // The declared size counts a top-level pad byte, unless the chunk ends it; else the
            // walk would read the pads of many odd-sized chunks as one more chunk header.
            --left;
            ++padsTaken_;
        }
        // The position moves past the pad byte even where it was not charged: a payload of 5 bytes
        // takes 6.
        nextPos += 1;
    }
    return 0;
}

// Takes two 64-bit values, low half first, and leaves the rest of the chunk to the walk. One with
// its top bit set turns negative; for the data size checkDataLeft then refuses it.
long CWaveFile::readWAVEDS64(long long size, long long& riffSize64, long long& dataSize64) {
    long long left = size;
    WAVE_TRY(checkDataLeft(left, 16));
    long long v[4] = {};
    for (long long& value : v)
        WAVE_TRY(inStream->readDWord32LE(value));
    riffSize64 = (long long)((unsigned long long)v[1] << 32 | (unsigned long long)v[0]);
    dataSize64 = (long long)((unsigned long long)v[3] << 32 | (unsigned long long)v[2]);
    return 0;
}

// ---------------------------------------------------------------------------
// Format chunk

long CWaveFile::readWAVEFormat(long long size) {
    long long left = size;
    // Tag, channels, rate, bytes per second and block align take 2 + 2 + 4 + 4 + 2 = 14 bytes,
    // common to the formats read here.
    WAVE_TRY(checkDataLeft(left, 14));
    int tag = 0, channels = 0;
    WAVE_TRY(inStream->readWord16LE(tag));
    WAVE_TRY(inStream->readWord16LE(channels));
    channelCount = channels;
    if (channels < 1 || channels > 256)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_readWAVEFormat_ChannelCountError Unsupported channel count '%1'.",
            dec(channels));
    long long rate = 0, bytesPerSecond = 0;
    int align = 0;
    WAVE_TRY(inStream->readDWord32LE(rate));
    sampleRate = (double)rate;
    // Read just to move on; the value is not kept, and writeWAVEFormat works it out anew.
    WAVE_TRY(inStream->readDWord32LE(bytesPerSecond));
    WAVE_TRY(inStream->readWord16LE(align));
    blockAlign = align;
    // The container size follows from the block align: 6 bytes for 2 channels are 24 bits. The
    // depth stated in the chunk goes to realBitDepth and may be smaller.
    physicalBitDepth = blockAlign * 8 / channelCount;

    if (tag == WAVEFormatTagPCM || tag == WAVEFormatTagIEEE) {
        WAVE_TRY(checkDataLeft(left, 2));
        isFloat = tag == WAVEFormatTagIEEE;
        channelMask = 0;
        WAVE_TRY(inStream->readWord16LE(realBitDepth));
    } else if (tag == WAVEFormatTagEXTENSIBLE) {
        int bits = 0, extSize = 0;
        WAVE_TRY(checkDataLeft(left, 2));
        WAVE_TRY(inStream->readWord16LE(bits));
        if (bits == 0)
            return WAVE_ERROR(
                "@zekstr_CWaveFile_readWAVEFormat_WaveExtError Unsupported extensible WAVE format.");
        WAVE_TRY(checkDataLeft(left, 2));
        WAVE_TRY(inStream->readWord16LE(extSize));
        // The part read below is 2 bytes of real bit depth, 4 of channel mask and 16 of sub-format
        // id, 22 together.
        if (extSize < 22)
            return WAVE_ERROR("@zekstr_CWaveFile_readWAVEFormat_WaveExtErrorSize Unsupported extensible WAVE "
                              "format (block size '%1').",
                              dec(extSize));
        WAVE_TRY(checkDataLeft(left, 22));
        WAVE_TRY(inStream->readWord16LE(realBitDepth));
        long long mask = 0;
        WAVE_TRY(inStream->readDWord32LE(mask));
        channelMask = mask;
        CGUID subFormat{};
        WAVE_TRY(readGUID(subFormat));
        if (subFormat == KSDATAFORMAT_SUBTYPE_PCM)
            isFloat = false;
        else if (subFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
            isFloat = true;
        else
            return WAVE_ERROR(
                "@zekstr_CWaveFile_readWAVEFormat_WaveExtFmtError Unsupported extensible WAVE format.");
    } else {
        return WAVE_ERROR("@zekstr_CWaveFile_readWAVEFormat_TagError Unsupported format tag '%1'.", dec(tag));
    }
    WAVE_TRY(checkFormat());
    return 0;
}

// Shared by loading and saving. For integers the real depth may not exceed the container, which
// keeps the shift in initDither from going negative; a container of 32 bits may hold 20 real ones.
// Floating point fills its container exactly.
long CWaveFile::validateFormat() const {
    if (!isFloat) {
        if (physicalBitDepth != 8 && physicalBitDepth != 16 && physicalBitDepth != 24 &&
            physicalBitDepth != 32)
            return WAVE_ERROR(
                "@zekstr_CWaveFile_checkFormat_BitDepthError Unsupported physical bit depth '%1'.",
                dec(physicalBitDepth));
        if (realBitDepth < 1 || realBitDepth > 32)
            return WAVE_ERROR(
                "@zekstr_CWaveFile_checkFormat_RealBitDepthError Unsupported real bit depth '%1'.",
                dec(realBitDepth));
        if (realBitDepth > physicalBitDepth)
            return WAVE_ERROR(
                "@zekstr_CWaveFile_checkFormat_RealBitDepthError Real bit depth '%1' cannot be higher "
                "than physical bit depth '%2'.",
                dec(realBitDepth), dec(physicalBitDepth));
        return 0;
    }
    if (realBitDepth != 32 && realBitDepth != 64)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_checkFormat_BitDepthIEEEError Unsupported IEEE floating point bit "
            "depth '%1'.",
            dec(realBitDepth));
    if (physicalBitDepth != realBitDepth)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_checkFormat_BitDepthMismatch Real bit depth '%1' is not equal to "
            "physical bit depth '%2'.",
            dec(realBitDepth), dec(physicalBitDepth));
    return 0;
}

long CWaveFile::checkFormat() {
    WAVE_TRY(validateFormat());
    hasFormat = true;
    return 0;
}

void CWaveFile::inheritFormat(CWaveFile const& other) {
    isFloat = other.isFloat;
    sampleRate = other.sampleRate;
    blockAlign = other.blockAlign;
    channelCount = other.channelCount;
    physicalBitDepth = other.physicalBitDepth;
    realBitDepth = other.realBitDepth;
    channelMask = other.channelMask;
}

// The extended form is also chosen when a channel mask is set, because the plain one has no field
// for it. Both are built in one buffer: 8 bytes of header plus 16 or 40 of payload.
long CWaveFile::writeWAVEFormat(bool extensible) {
    extensible = extensible || channelMask != 0;
    unsigned char b[48] = {};
    const long long rate = roundToInt64(sampleRate);
    putLE32(b, IdFmt);
    putLE32(b + 4, extensible ? 40 : 16);
    putLE16(b + 8, extensible ? WAVEFormatTagEXTENSIBLE : (isFloat ? WAVEFormatTagIEEE : WAVEFormatTagPCM));
    putLE16(b + 10, channelCount);
    putLE32(b + 12, rate);
    // Bytes per second, for example 4 * 48000 = 192000. Unsigned, so a product out of range wraps
    // and its low 32 bits are stored.
    putLE32(b + 16, (long long)((unsigned long long)blockAlign * (unsigned long long)rate));
    putLE16(b + 20, blockAlign);
    if (!extensible) {
        putLE16(b + 22, realBitDepth);
        WAVE_TRY(outStream->write(b, 24));
        return 0;
    }
    putLE16(b + 22, physicalBitDepth);
    putLE16(b + 24, 22);
    putLE16(b + 26, realBitDepth);
    putLE32(b + 28, channelMask);
    putGUID(b + 32, isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM);
    WAVE_TRY(outStream->write(b, 48));
    return 0;
}

// ---------------------------------------------------------------------------
// Sample data reading and positioning

long CWaveFile::requireReader() const {
    if (mode_ != Mode::Reading || !inStream)
        return WAVE_ERROR("@zekstr_CWaveFile_readData_NotLoaded No sound data loaded for reading.");
    return 0;
}

// Discards the buffer and seeks. fileFramePos is the frame at which the stream stands, not the
// next one delivered. The position behind the last frame is allowed and makes the next read report
// the end. With dataOffset 44 and 4 bytes per frame, frame 10 lies at byte 84.
long CWaveFile::positionAt(long long position) {
    if (position < 0 || position > sampleCount)
        return WAVE_ERROR("@zekstr_CWaveFile_setSamplePos_BeyondEndError Changing read position (%1) beyond "
                          "available sample data (%2) is not allowed.",
                          dec(position), dec(sampleCount));
    const int bytes = blockAlign * BufferFrameCount;
    if (frameBuffer.capacity < bytes) frameBuffer.increaseCapacity(bytes);
    bufferFrames = 0;
    bufferPos = 0;
    fileFramePos = position;
    // Set before the seek and cleared after it, so a failed seek is made good by the next refill.
    streamPosLost_ = true;
    WAVE_TRY(inStream->setPosition(dataOffset + position * blockAlign));
    streamPosLost_ = false;
    return 0;
}

long CWaveFile::setSamplePos(long long position) {
    WAVE_TRY(requireReader());
    WAVE_TRY(positionAt(position));
    return 0;
}

// Reads the next block, cut short at the last frame. Having no frames left is no error: the buffer
// simply stays empty.
long CWaveFile::refill() {
    const long long rest = sampleCount - fileFramePos;
    const int n = rest < BufferFrameCount ? (int)rest : BufferFrameCount;
    // The buffer counts as empty until the read has succeeded: a failed read leaves no stale frames.
    bufferPos = 0;
    bufferFrames = 0;
    if (n <= 0) return 0;
    if (streamPosLost_) {
        WAVE_TRY(inStream->setPosition(dataOffset + fileFramePos * blockAlign));
        streamPosLost_ = false;
    }
    if (long err = inStream->read(frameBuffer.data, n * blockAlign)) {
        // fileFramePos has not moved on yet, so the next call seeks to the same frames and reads
        // them again.
        streamPosLost_ = true;
        return WAVE_PASS(err);
    }
    bufferFrames = n;
    fileFramePos += n;
    return 0;
}

// Decodes interleaved frames into one array per channel, integers scaled to the range from -1 to
// 1, across as many buffer loads as needed. delivered is -1 when the end was reached before
// anything was delivered. The buffer is checked before the request, so a call for 0 frames tells
// the end (-1) from more data (0).
long CWaveFile::readData(double* const* channels, int frames, int& delivered) {
    WAVE_TRY(requireReader());
    int asked = frames > 0 ? frames : 0;
    int done = 0;
    const int sampleBytes = physicalBitDepth / 8;
    for (;;) {
        if (bufferPos == bufferFrames) {
            WAVE_TRY(refill());
            if (bufferFrames == 0) {
                delivered = done > 0 ? done : -1;
                return 0;
            }
        }
        if (asked == 0) {
            delivered = done;
            return 0;
        }
        const int k = std::min(bufferFrames - bufferPos, asked);
        auto const* frame0 =
            reinterpret_cast<unsigned char const*>(frameBuffer.data) + (long)bufferPos * blockAlign;
        for (int c = 0; c < channelCount; ++c) {
            unsigned char const* p = frame0 + c * sampleBytes;
            double* out = channels[c] + done;
            if (isFloat && physicalBitDepth == 32) {
                for (int i = 0; i < k; ++i, p += blockAlign)
                    out[i] = (double)std::bit_cast<float>(getLE32(p));
            } else if (isFloat) {
                for (int i = 0; i < k; ++i, p += blockAlign)
                    out[i] = std::bit_cast<double>((std::uint64_t)getLE32(p) | (std::uint64_t)getLE32(p + 4)
                                                                                   << 32);
            } else if (physicalBitDepth == 8) {
                // 8-bit samples are unsigned with 128 as silence: byte 0 gives -1.0 and 255 gives
                // 0.9921875.
                for (int i = 0; i < k; ++i, p += blockAlign)
                    out[i] = ((int)p[0] - 128) * (1.0 / 128.0);
            } else if (physicalBitDepth == 16) {
                for (int i = 0; i < k; ++i, p += blockAlign)
                    out[i] = (std::int16_t)(p[0] | p[1] << 8) * (1.0 / 32768.0);
            } else if (physicalBitDepth == 24) {
                // The top byte carries the sign and is multiplied instead of shifted: FF FF FF is
                // 255 + 65280 - 65536 = -1, which gives -1/8388608.
                for (int i = 0; i < k; ++i, p += blockAlign)
                    out[i] = (p[0] | p[1] << 8 | (int)(signed char)p[2] * 65536) * (1.0 / 8388608.0);
            } else {
                for (int i = 0; i < k; ++i, p += blockAlign)
                    out[i] = (std::int32_t)getLE32(p) * (1.0 / 2147483648.0);
            }
        }
        bufferPos += k;
        done += k;
        asked -= k;
    }
}

// The smallest channel buffer sets how many frames are asked for. The pointer array has 256
// entries, hence the second test.
long CWaveFile::readData(CStructArray<CBuffer<double, 48, CZekMemAllocator>, 32>& channels, int& delivered) {
    WAVE_TRY(requireReader());
    if (channels.getCount() < channelCount || channelCount > 256)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_readData_BufferCountError Not enough channel buffers (%1) for %2 "
            "channels.",
            dec(channels.getCount()), dec(channelCount));
    double* pointers[256];
    int frames = INT_MAX;
    for (int c = 0; c < channelCount; ++c) {
        pointers[c] = channels[c].data;
        frames = std::min(frames, channels[c].capacity);
    }
    WAVE_TRY(readData(pointers, frames, delivered));
    return 0;
}

// Same result rules as readData, without decoding. Frames still in the buffer are used up first,
// then the stream is moved for the rest.
long CWaveFile::skipData(int frames, int& skipped) {
    WAVE_TRY(requireReader());
    int remaining = frames > 0 ? frames : 0;
    int done = 0;
    while (bufferPos < bufferFrames) {
        if (remaining == 0) {
            skipped = done;
            return 0;
        }
        const int k = std::min(bufferFrames - bufferPos, remaining);
        bufferPos += k;
        done += k;
        remaining -= k;
    }
    if (fileFramePos == sampleCount) {
        skipped = done > 0 ? done : -1;
        return 0;
    }
    const long long k = std::min(sampleCount - fileFramePos, (long long)remaining);
    long long bytes = k * blockAlign;
    if (bytes > 0) {
        if (streamPosLost_) {
            WAVE_TRY(inStream->setPosition(dataOffset + fileFramePos * blockAlign));
            streamPosLost_ = false;
        }
        while (bytes > 0) {
            // 3000000000 bytes go in steps of 1073741824, 1073741824 and 852516352, each of which
            // fits an int.
            const int step = (int)std::min(bytes, SkipStep);
            if (long err = inStream->skip(step)) {
                // An unknown part may have been skipped; fileFramePos still holds the old frame,
                // and the next access seeks back to it.
                streamPosLost_ = true;
                return WAVE_PASS(err);
            }
            bytes -= step;
        }
    }
    fileFramePos += k;
    skipped = done + (int)k;
    return 0;
}

// ---------------------------------------------------------------------------
// Cue points, labels and markers

long CWaveFile::readText(CString& text, int length) {
    // Read into a local string, so a failed read leaves the caller's text as it was.
    CString read;
    unsigned char* chars = read.setLengthInitASCII(length);
    WAVE_TRY(inStream->read(chars, length));
    read.findZeroAndShrink();
    text = read;
    return 0;
}

// Gives the place of the point in cuePoints, or -1. Slots hold the place plus one and 0 when
// empty, so taking off one yields -1 for an unknown id. Without indexed points there may be no
// table, hence the test.
long CWaveFile::findCuePoint(long long id, int& index) {
    index = -1;
    WAVE_TRY(indexCuePoints());
    if (cueIndexed_ > 0) index = cueSlot(id) - 1;
    return 0;
}

// Returns the slot that holds the id, or the empty one where it would go; the caller decides
// whether to fill it. The table size must be a power of two for the mask, and some slot must be
// empty for the search to end.
int& CWaveFile::cueSlot(long long id) {
    const auto mask = (std::uint64_t)cueIndex_.capacity - 1;
    std::uint64_t slot = mix64((std::uint64_t)id ^ cueHashSeed_) & mask;
    while (cueIndex_.data[slot] != 0 && cuePoints[cueIndex_.data[slot] - 1].id != id)
        slot = (slot + 1) & mask;
    return cueIndex_.data[slot];
}

void CWaveFile::resetCueIndex() {
    cueIndex_.replaceStorage(0);
    cueIndexed_ = 0;
}

// Adds just the points that came since the last call, so labels read one after another do not
// index the list again each time.
long CWaveFile::indexCuePoints() {
    const int count = cuePoints.getCount();
    // Points dropped since (a reading undone) may have come back as others.
    if (count < cueIndexed_) resetCueIndex();
    if (count == cueIndexed_) return 0;
    // At most half full, so that a look-up probes a few slots.
    if (2LL * count > cueIndex_.capacity) {
        long long slots = 64;
        // For 100 points the size doubles from 64 over 128 to 256, the first that is at least 200.
        while (slots < 2LL * count)
            slots *= 2;
        resetCueIndex();
        if (slots <= INT_MAX) cueIndex_.replaceStorage((int)slots);
        if (!cueIndex_.data) {
            cueIndex_.capacity = 0;
            return WAVE_ERROR("@zekstr_CWaveFile_indexCuePoints_NoMemory No memory to index %1 cue points.",
                              dec(count));
        }
        std::memset(cueIndex_.data, 0, sizeof(int) * (size_t)slots);
        // A new seed sends the ids to other slots, so it may change only here, while the table is
        // empty.
        cueHashSeed_ = nextHashSeed();
    }
    for (; cueIndexed_ < count; ++cueIndexed_) {
        // A later point of an id is no label's: the first keeps the slot.
        int& slot = cueSlot(cuePoints[cueIndexed_].id);
        if (slot == 0) slot = cueIndexed_ + 1;
    }
    return 0;
}

// Each record has 24 bytes: id, position, chunk id and 12 more that are skipped. The count comes
// from the file; charging record by record ends a count that is too large at the end of the chunk.
long CWaveFile::readWAVECuePoints(long long size) {
    long long left = size;
    WAVE_TRY(checkDataLeft(left, 4));
    long long count = 0;
    WAVE_TRY(inStream->readDWord32LE(count));
    for (long long n = 0; n < count; ++n) {
        WAVE_TRY(checkDataLeft(left, 24));
        long long id = 0, position = 0, chunk = 0;
        WAVE_TRY(inStream->readDWord32LE(id));
        WAVE_TRY(inStream->readDWord32LE(position));
        WAVE_TRY(inStream->readDWord32LE(chunk));
        WAVE_TRY(inStream->skip(12));
        if (chunk != IdData) continue;
        CCuePoint& point = cuePoints.add();
        point.id = id;
        point.position = position;
        point.chunkId = IdData;
    }
    return 0;
}

long CWaveFile::readWAVEListADTLlabl(long long size) {
    long long left = size;
    WAVE_TRY(checkDataLeft(left, 4));
    if (left <= 1) return 0;
    long long id = 0;
    WAVE_TRY(inStream->readDWord32LE(id));
    int index = -1;
    WAVE_TRY(findCuePoint(id, index));
    // A label whose point has not been read is ignored, so the cue chunk has to come before the
    // list for its labels to be kept.
    if (index < 0) return 0;
    if (left > MaxTextLength)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_readWAVEListADTLlabl_StringTooLong Invalid or unsupported textual "
            "string detected (l=%1).",
            dec(left));
    WAVE_TRY(readText(cuePoints[index].label, (int)left));
    return 0;
}

long CWaveFile::readWAVEListADTLltxt(long long size) {
    long long left = size;
    WAVE_TRY(checkDataLeft(left, 12));
    if (left <= 1) return 0;
    long long id = 0, length = 0, purpose = 0;
    WAVE_TRY(inStream->readDWord32LE(id));
    WAVE_TRY(inStream->readDWord32LE(length));
    WAVE_TRY(inStream->readDWord32LE(purpose));
    if (purpose != IdRgn) return 0;
    int index = -1;
    WAVE_TRY(findCuePoint(id, index));
    if (index >= 0) cuePoints[index].regionLength = length;
    return 0;
}

// A record starts with 32 bytes: id at 0, position at 8, region length at 16 and text length at
// 24, with the other bytes ignored. The text follows, so the next record's start depends on it.
long CWaveFile::readWAVEMARKER64(long long size) {
    long long left = size;
    WAVE_TRY(checkDataLeft(left, 4));
    long long count = 0;
    WAVE_TRY(inStream->readDWord32LE(count));
    for (long long n = 0; n < count; ++n) {
        WAVE_TRY(checkDataLeft(left, 32));
        unsigned char head[32];
        WAVE_TRY(inStream->read(head, 32));
        CCuePoint& point = cuePoints.add();
        point.id = getLE32(head);
        point.position =
            (long long)((unsigned long long)getLE32(head + 8) | (unsigned long long)getLE32(head + 12) << 32);
        const auto length = (long long)((unsigned long long)getLE32(head + 16) |
                                        (unsigned long long)getLE32(head + 20) << 32);
        // A length with its top bit set reads as negative and becomes 0, which means no region.
        point.regionLength = length > 0 ? length : 0;
        point.chunkId = IdData;
        WAVE_TRY(readUnicodeString(point.label, (int)getLE32(head + 24), left));
    }
    return 0;
}

// The length is in bytes and left is charged for all of them, though the text may end earlier at a
// zero unit. Limit and budget are tested before memory is taken.
long CWaveFile::readUnicodeString(CString& text, int length, long long& left) {
    // The file's count is unsigned 32-bit; a value past INT_MAX arrives here negative.
    const long long bytes = (long long)(std::uint32_t)length;
    if (bytes > MaxTextLength)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_readUnicodeString_StringTooLong Invalid or unsupported textual string "
            "detected (l=%1).",
            dec(bytes));
    WAVE_TRY(checkDataLeft(left, bytes));
    CBuffer<unsigned char, 48, CZekMemAllocator> buffer;
    buffer.allocinit((int)bytes);
    WAVE_TRY(inStream->read(buffer.data, (int)bytes));
    text.clear();
    // A trailing odd byte forms no unit and is dropped.
    for (long long i = 0; i + 1 < bytes; i += 2) {
        const int unit = buffer.data[i] | buffer.data[i + 1] << 8;
        if (unit == 0) break;
        text += unit;
    }
    return 0;
}

// Replaces the cue points and, where the other file has them, sampler loops and broadcast data.
// Positions are converted to this file's rate, which must therefore be set before: 44100 at 44100
// Hz becomes 48000 at 48000 Hz. Blocks the other file lacks leave this object's own in place.
void CWaveFile::inheritCuePoints(CWaveFile const& other) {
    if (&other == this) return;
    // A rate that is not above zero cannot scale: positions are taken as they are.
    const bool scale = other.sampleRate > 0.0 && std::isfinite(other.sampleRate);
    auto convert = [&](long long value) {
        return scale ? roundToInt64((double)value * sampleRate / other.sampleRate) : value;
    };
    cuePoints.clear();
    for (CCuePoint const& source : other.cuePoints) {
        CCuePoint& point = cuePoints.add(source);
        point.position = convert(point.position);
        point.regionLength = convert(point.regionLength);
    }
    if (other.samplerInfo) {
        auto* copy = new CSamplerInfo(*other.samplerInfo);
        delete samplerInfo;
        samplerInfo = copy;
        for (CSampleLoop& loop : copy->loops) {
            loop.start = convert(loop.start);
            loop.end = convert(loop.end);
        }
    }
    if (other.bwfExtension) {
        auto* copy = new CBWFExtension(*other.bwfExtension);
        delete bwfExtension;
        bwfExtension = copy;
        copy->timeReference = convert(copy->timeReference);
    }
}

// Writes the 'cue ' chunk and a LIST chunk with region lengths and labels, both tied to the points
// by id. Bodies are gathered first, because a chunk's size stands ahead of its content.
long CWaveFile::writeCueChunks() {
    if (cuePoints.isEmpty()) return 0;
    COutputStream& out = *outStream;
    CWriteSeqBuffer body(256);
    bool hasRegion = false;
    for (CCuePoint const& point : cuePoints) {
        unsigned char b[24] = {};
        putLE32(b, point.id);
        putLE32(b + 4, point.position);
        putLE32(b + 8, point.chunkId);
        putLE32(b + 20, point.position);
        body.write(b, 24);
        if (point.regionLength > 0) hasRegion = true;
    }
    unsigned char head[12];
    putLE32(head, IdCue);
    // Four bytes more than the records, for the count: three points give 3 * 24 + 4 = 76.
    putLE32(head + 4, body.getWriteSize() + 4);
    putLE32(head + 8, cuePoints.getCount());
    WAVE_TRY(out.write(head, 12));
    WAVE_TRY(body.exportToStream(out));

    body.clear();
    if (hasRegion) {
        for (CCuePoint const& point : cuePoints) {
            if (point.regionLength == 0) continue;
            unsigned char b[28] = {};
            putLE32(b, IdLtxt);
            putLE32(b + 4, 20);
            putLE32(b + 8, point.id);
            putLE32(b + 12, point.regionLength);
            putLE32(b + 16, IdRgn);
            body.write(b, 28);
        }
    }
    for (CCuePoint const& point : cuePoints) {
        const int length = point.label.getLength();
        unsigned char b[12];
        putLE32(b, IdLabl);
        // Four bytes of id, the text and a closing zero. The pad byte is not counted: a label of 2
        // characters has size 7 and gets two zeros, one of 5 has size 10 and gets one.
        putLE32(b + 4, (long long)length + 5);
        putLE32(b + 8, point.id);
        body.write(b, 12);
        writeNarrowChars(body, point.label, length);
        static constexpr unsigned char zeros[2] = {0, 0};
        body.write(zeros, (length + 1) % 2 != 0 ? 2 : 1);
    }
    putLE32(head, IdLIST);
    putLE32(head + 4, body.getWriteSize() + 4);
    putLE32(head + 8, IdAdtl);
    WAVE_TRY(out.write(head, 12));
    WAVE_TRY(body.exportToStream(out));
    return 0;
}

// ---------------------------------------------------------------------------
// INFO text lists

long CWaveFile::readWAVELIST(long long size) {
    // Handles lists of type INFO and adtl and leaves others to be skipped by the caller. It may
    // return with readPos inside the list; readWAVE then sets it to the next chunk.
    long long left = size;
    WAVE_TRY(checkDataLeft(left, 4));
    long long type = 0;
    WAVE_TRY(inStream->readDWord32LE(type));
    const bool info = type == IdINFO;
    if (!info && type != IdAdtl) return 0;
    // readPos must follow by hand, as the positions of the inner chunks are worked out from it.
    readPos += 4;
    while (left > 8) {
        long long kind = 0, subSize = 0, nextPos = 0;
        WAVE_TRY(readChunkHeader(left, kind, subSize, nextPos, true, false));
        if (info) {
            if (subSize > MaxTextLength)
                return WAVE_ERROR(
                    "@zekstr_CWaveFile_readWAVELIST_StringTooLong Invalid or unsupported textual "
                    "string detected (l=%1).",
                    dec(subSize));
            CString text;
            WAVE_TRY(readText(text, (int)subSize));
            if (kind == fourCC("INAM"))
                infoName = text;
            else if (kind == fourCC("ICOP"))
                infoCopyright = text;
            else if (kind == fourCC("ICMT"))
                infoComment = text;
            else
                infoItems[idString(kind)] = text;
        } else if (kind == IdLabl) {
            WAVE_TRY(readWAVEListADTLlabl(subSize));
        } else if (kind == IdLtxt) {
            WAVE_TRY(readWAVEListADTLltxt(subSize));
        }
        WAVE_TRY(inStream->setPosition(nextPos));
        readPos = nextPos;
    }
    return 0;
}

// The Wave64 form has no inner chunks: a count, then for each entry an id, a byte length and
// 16-bit text, packed without padding.
long CWaveFile::readWAVELIST64(long long size) {
    long long left = size;
    WAVE_TRY(checkDataLeft(left, 4));
    long long count = 0;
    WAVE_TRY(inStream->readDWord32LE(count));
    for (; count > 0; --count) {
        WAVE_TRY(checkDataLeft(left, 8));
        long long id = 0, length = 0;
        WAVE_TRY(inStream->readDWord32LE(id));
        WAVE_TRY(inStream->readDWord32LE(length));
        CString text;
        WAVE_TRY(readUnicodeString(text, (int)(std::uint32_t)length, left));
        if (id == fourCC("INAM"))
            infoName = text;
        else if (id == fourCC("ICOP"))
            infoCopyright = text;
        else if (id == fourCC("ICMT"))
            infoComment = text;
        else
            infoItems[idString(id)] = text;
    }
    return 0;
}

void CWaveFile::inheritInfo(CWaveFile const& other) {
    if (&other == this) return;
    infoName = other.infoName;
    infoCopyright = other.infoCopyright;
    infoComment = other.infoComment;
    infoItems = other.infoItems;
}

// Empty text writes nothing, and so does wide text, as the bytes are taken straight from 8-bit
// storage. The size counts the closing zero but not the pad: 4 characters give size 5 and 6 bytes
// of payload.
long CWaveFile::writeWAVEINFOString(COutputStream& out, CString const& id, CString const& text) {
    if (text.isEmpty() || text.isWide()) return 0;
    const int length = text.getLength();
    unsigned char head[8];
    // Ids are four characters; a shorter one is completed with blanks as RIFF ids are.
    for (int i = 0; i < 4; ++i)
        head[i] = i < id.getLength() ? narrowChar(id, i) : (unsigned char)' ';
    putLE32(head + 4, (long long)length + 1);
    WAVE_TRY(out.write(head, 8));
    WAVE_TRY(out.write(text.getCharPtr(), length));
    static constexpr unsigned char zeros[2] = {0, 0};
    WAVE_TRY(out.write(zeros, (length + 1) % 2 != 0 ? 2 : 1));
    return 0;
}

// The items go to a buffer first; if none has text to write, no empty list is left in the file.
long CWaveFile::writeInfoChunk() {
    CWriteSeqBuffer body(256);
    WAVE_TRY(writeWAVEINFOString(body, "INAM", infoName));
    WAVE_TRY(writeWAVEINFOString(body, "ICOP", infoCopyright));
    WAVE_TRY(writeWAVEINFOString(body, "ICMT", infoComment));
    for (auto it = infoItems.begin(); it != infoItems.end(); ++it)
        WAVE_TRY(writeWAVEINFOString(body, it->key, it->value));
    const int n = body.getWriteSize();
    if (n == 0) return 0;
    unsigned char head[12];
    putLE32(head, IdLIST);
    putLE32(head + 4, (long long)n + 4);
    putLE32(head + 8, IdINFO);
    WAVE_TRY(outStream->write(head, 12));
    WAVE_TRY(body.exportToStream(*outStream));
    return 0;
}

// ---------------------------------------------------------------------------
// Sampler loops

long CWaveFile::readWAVEsmpl(long long size) {
    long long left = size;
    WAVE_TRY(checkDataLeft(left, 36));
    auto* info = new CSamplerInfo();
    // An earlier sampler block is replaced as soon as the chunk is entered, so a failure further
    // on leaves a partly filled one.
    delete samplerInfo;
    samplerInfo = info;
    long long* header[7] = {&info->manufacturer,  &info->product,           &info->samplePeriod,
                            &info->midiUnityNote, &info->midiPitchFraction, &info->smpteFormat,
                            &info->smpteOffset};
    for (long long* field : header)
        WAVE_TRY(inStream->readDWord32LE(*field));
    long long loopCount = 0, dataBytes = 0;
    WAVE_TRY(inStream->readDWord32LE(loopCount));
    WAVE_TRY(inStream->readDWord32LE(dataBytes));
    // Both counts come from the file and are limited before they are multiplied, narrowed to int
    // or used to size memory.
    if (loopCount > MaxSampleLoops)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_readWAVEsmpl_TooManyLoops Invalid or unsupported number of sample "
            "loops detected (c=%1).",
            dec(loopCount));
    if (dataBytes > MaxSamplerData)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_readWAVEsmpl_SamplerDataTooLong Invalid or unsupported sampler data "
            "detected (l=%1).",
            dec(dataBytes));
    WAVE_TRY(checkDataLeft(left, 24 * loopCount));
    info->loops.setItemCount((int)loopCount);
    for (CSampleLoop& loop : info->loops) {
        long long* fields[6] = {&loop.cuePointId, &loop.loopType, &loop.start,
                                &loop.end,        &loop.fraction, &loop.playCount};
        for (long long* field : fields)
            WAVE_TRY(inStream->readDWord32LE(*field));
    }
    if (dataBytes > 0) {
        WAVE_TRY(checkDataLeft(left, dataBytes));
        info->samplerData.increaseCapacity((int)dataBytes);
        WAVE_TRY(inStream->read(info->samplerData.data, (int)dataBytes));
    }
    return 0;
}

long CWaveFile::writeSamplerChunk() {
    if (!samplerInfo) return 0;
    CSamplerInfo const& info = *samplerInfo;
    COutputStream& out = *outStream;
    const int loopCount = info.loops.getCount();
    const int dataBytes = info.samplerData.data ? std::max(info.samplerData.capacity, 0) : 0;
    unsigned char head[44];
    putLE32(head, IdSmpl);
    // Two loops and 10 bytes of sampler data give 36 + 48 + 10 = 94.
    putLE32(head + 4, 36 + 24 * (long long)loopCount + dataBytes);
    long long const header[7] = {info.manufacturer,  info.product,           info.samplePeriod,
                                 info.midiUnityNote, info.midiPitchFraction, info.smpteFormat,
                                 info.smpteOffset};
    for (int i = 0; i < 7; ++i)
        putLE32(head + 8 + 4 * i, header[i]);
    putLE32(head + 36, loopCount);
    putLE32(head + 40, dataBytes);
    WAVE_TRY(out.write(head, 44));
    for (CSampleLoop const& loop : info.loops) {
        unsigned char b[24];
        long long const fields[6] = {loop.cuePointId, loop.loopType, loop.start,
                                     loop.end,        loop.fraction, loop.playCount};
        for (int i = 0; i < 6; ++i)
            putLE32(b + 4 * i, fields[i]);
        WAVE_TRY(out.write(b, 24));
    }
    if (dataBytes > 0) {
        WAVE_TRY(out.write(info.samplerData.data, dataBytes));
        // The fixed part and the loops are even, so the length of the data alone decides on a pad
        // byte.
        WAVE_TRY(alignOutStream(out, dataBytes));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Broadcast extension

long CWaveFile::readBWFString(CString& text, int length, long long& left) {
    if (length == 0) {
        text.assign("", 0);
        return 0;
    }
    if (length > MaxTextLength)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_readBWFString_StringTooLong Invalid or unsupported textual string "
            "detected (l=%1).",
            dec(length));
    WAVE_TRY(checkDataLeft(left, length));
    WAVE_TRY(readText(text, length));
    return 0;
}

// Reads fields of fixed width in file order; the 602 bytes up to the coding history must be there,
// and what is left becomes that history. writeBWFExtension mirrors this layout, so a change in one
// needs the same in the other.
long CWaveFile::readWAVEBWF(long long size) {
    auto* ext = new CBWFExtension();
    delete bwfExtension;
    bwfExtension = ext;
    long long left = size;
    WAVE_TRY(readBWFString(ext->description, 256, left));
    WAVE_TRY(readBWFString(ext->originator, 32, left));
    WAVE_TRY(readBWFString(ext->originatorReference, 32, left));
    WAVE_TRY(readBWFString(ext->originationDate, 10, left));
    WAVE_TRY(readBWFString(ext->originationTime, 8, left));
    WAVE_TRY(checkDataLeft(left, 8));
    long long low = 0, high = 0;
    WAVE_TRY(inStream->readDWord32LE(low));
    WAVE_TRY(inStream->readDWord32LE(high));
    ext->timeReference = (long long)((unsigned long long)high << 32 | (unsigned long long)low);
    WAVE_TRY(checkDataLeft(left, 2));
    WAVE_TRY(inStream->readWord16LE(ext->version));
    WAVE_TRY(checkDataLeft(left, 64));
    WAVE_TRY(inStream->read(ext->umid, 64));
    WAVE_TRY(checkDataLeft(left, 190));
    // These bytes are not kept; writing puts 190 zeros in their place.
    WAVE_TRY(inStream->skip(190));
    if (left > MaxTextLength)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_readBWFString_StringTooLong Invalid or unsupported textual string "
            "detected (l=%1).",
            dec(left));
    WAVE_TRY(readBWFString(ext->codingHistory, (int)left, left));
    return 0;
}

// Writes exactly width bytes: longer text is cut, shorter text filled with zeros, and text that
// fills the field gets no closing zero. Five characters in a field of 32 are followed by 27 zeros.
long CWaveFile::writeBWFString(COutputStream& out, CString const& text, int width) {
    unsigned char field[256] = {};
    if (width <= 0) return 0;
    const int n = std::min(text.getLength(), width);
    if (width <= (int)sizeof(field)) {
        for (int i = 0; i < n; ++i)
            field[i] = narrowChar(text, i);
        WAVE_TRY(out.write(field, width));
        return 0;
    }
    WAVE_TRY(writeNarrowChars(out, text, n));
    WAVE_TRY(writeZeros(out, width - n));
    return 0;
}

long CWaveFile::writeBWFExtension(COutputStream& out, CBWFExtension const& ext) {
    WAVE_TRY(writeBWFString(out, ext.description, 256));
    WAVE_TRY(writeBWFString(out, ext.originator, 32));
    WAVE_TRY(writeBWFString(out, ext.originatorReference, 32));
    WAVE_TRY(writeBWFString(out, ext.originationDate, 10));
    WAVE_TRY(writeBWFString(out, ext.originationTime, 8));
    unsigned char b[74];
    putLE64(b, ext.timeReference);
    putLE16(b + 8, ext.version);
    std::memcpy(b + 10, ext.umid, 64);
    WAVE_TRY(out.write(b, 74));
    WAVE_TRY(writeZeros(out, 190));
    WAVE_TRY(writeNarrowChars(out, ext.codingHistory, ext.codingHistory.getLength()));
    return 0;
}

// ---------------------------------------------------------------------------
// Writing

long CWaveFile::writeZeros(COutputStream& out, int count) {
    static constexpr unsigned char zeros[256] = {};
    if (count <= (int)sizeof(zeros)) return out.write(zeros, count);
    CBuffer<unsigned char, 48, CZekMemAllocator> block;
    block.allocinit(count);
    std::memset(block.data, 0, (size_t)count);
    return out.write(block.data, count);
}

// Works from the payload's size, not the stream position, so the caller must pass the size that
// goes into the chunk header.
long CWaveFile::alignOutStream(COutputStream& out, long long size) {
    if (size % 2 == 0) return 0;
    static constexpr unsigned char zero = 0;
    return out.write(&zero, 1);
}

long CWaveFile::requireWriter() const {
    if (mode_ != Mode::Writing || !outStream)
        return WAVE_ERROR("@zekstr_CWaveFile_writeData_NotSaving No wave file is being written.");
    return 0;
}

long CWaveFile::saveFile(CString const& fileName) {
    mode_ = Mode::None;
    // Checked before the file is opened, so a refused format leaves no file behind.
    WAVE_TRY(checkWriteFormat());
    WAVE_TRY(outFile.open(fileName, false));
    WAVE_TRY(saveFile(&outFile));
    return 0;
}

// Saving does not rely on a check made by loading, as the format may also come from inheritFormat.
// For two channels of 16 bits a block align of 4 passes: 4 * 8 / 2 = 16.
long CWaveFile::checkWriteFormat() const {
    // The encoders rely on a consistent format: it is checked before a byte is written.
    if (channelCount < 1 || channelCount > 256)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_readWAVEFormat_ChannelCountError Unsupported channel count '%1'.",
            dec(channelCount));
    WAVE_TRY(validateFormat());
    if ((long long)blockAlign * 8 / channelCount != physicalBitDepth)
        return WAVE_ERROR(
            "@zekstr_CWaveFile_saveFile_BlockAlignError Block align '%1' does not match %2 channels "
            "of %3 bits.",
            dec(blockAlign), dec(channelCount), dec(physicalBitDepth));
    return 0;
}

// Writes everything up to the samples, with the file and data sizes still 0. The stream must start
// empty at position 0, as finalize goes back to fixed places near the start. Writing mode is
// switched on last, once buffer and dither are ready.
long CWaveFile::saveFile(CPosOutputStream* stream) {
    mode_ = Mode::None;
    WAVE_TRY(checkWriteFormat());
    if (!stream) return WAVE_ERROR("@zekstr_CWaveFile_saveFile_NoStream No stream to write to.");

    outStream = stream;
    streamPosLost_ = false;
    isWave64 = false;
    unsigned char head[20] = {};
    putLE32(head, IdRIFF);
    putLE32(head + 8, IdWAVE);
    // A place held free: with its header this chunk takes 36 bytes, just what the 'ds64' chunk
    // needs if finalize has to turn the file into RF64.
    putLE32(head + 12, IdJunk);
    putLE32(head + 16, 28);
    WAVE_TRY(outStream->write(head, 20));
    WAVE_TRY(writeZeros(*outStream, 28));
    WAVE_TRY(writeWAVEFormat(false));
    if (bwfExtension) {
        CWriteSeqBuffer body(256);
        WAVE_TRY(writeBWFExtension(body, *bwfExtension));
        const int n = body.getWriteSize();
        putLE32(head, IdBext);
        putLE32(head + 4, n);
        WAVE_TRY(outStream->write(head, 8));
        WAVE_TRY(body.exportToStream(*outStream));
        WAVE_TRY(alignOutStream(*outStream, n));
    }
    // While writing, dataOffset is the place of the data chunk's header, not of the first sample
    // as in reading. flushFrames therefore adds 8, and finalize finds the size field at +4.
    WAVE_TRY(outStream->getPosition(dataOffset));
    fileFramePos = 0;
    putLE32(head, IdData);
    putLE32(head + 4, 0);
    WAVE_TRY(outStream->write(head, 8));
    clipCount = 0;
    clipPeak = 0.0;
    const int bytes = blockAlign * BufferFrameCount;
    if (frameBuffer.capacity < bytes) frameBuffer.increaseCapacity(bytes);
    bufferPos = 0;
    bufferFrames = 0;
    if (!isFloat) initDither();
    mode_ = Mode::Writing;
    return 0;
}

// fileFramePos and bufferPos change after a complete write alone, so after a failure the buffer is
// kept and the next call writes it again at the same place.
long CWaveFile::flushFrames(int frames) {
    if (streamPosLost_) {
        // A short write moved the file on by part of the buffer: rewrite the buffer in place.
        WAVE_TRY(outStream->setPosition(dataOffset + 8 + fileFramePos * blockAlign));
        streamPosLost_ = false;
    }
    if (long err = outStream->write(frameBuffer.data, frames * blockAlign)) {
        streamPosLost_ = true;
        return WAVE_PASS(err);
    }
    fileFramePos += frames;
    bufferPos = 0;
    return 0;
}

// Encodes into the buffer and writes it out each time it is full. That test comes first in the
// loop, so a full block whose write failed earlier is tried again before new frames go in.
long CWaveFile::writeData(double const* const* channels, int frames) {
    WAVE_TRY(requireWriter());
    if (frames <= 0) return 0;
    int done = 0;
    for (;;) {
        if (bufferPos == BufferFrameCount) WAVE_TRY(flushFrames(BufferFrameCount));
        if (done == frames) return 0;
        const int n = std::min(BufferFrameCount - bufferPos, frames - done);
        auto* frame0 = reinterpret_cast<unsigned char*>(frameBuffer.data) + (long)bufferPos * blockAlign;
        for (int c = 0; c < channelCount; ++c)
            writeDataToBufInterleaved(c, channels[c] + done, frame0, n);
        bufferPos += n;
        done += n;
    }
}

// Has to end the writing; without it the sizes stay 0 and a partly filled block is missing. The
// order matters: the rest of the samples, the pad byte, the metadata chunks, and then the sizes,
// which depend on all of it.
long CWaveFile::finalize() {
    WAVE_TRY(requireWriter());
    if (bufferPos > 0 || streamPosLost_) WAVE_TRY(flushFrames(bufferPos));
    const long long dataBytes = (long long)blockAlign * fileFramePos;
    WAVE_TRY(alignOutStream(*outStream, dataBytes));
    WAVE_TRY(writeCueChunks());
    WAVE_TRY(writeInfoChunk());
    WAVE_TRY(writeSamplerChunk());

    long long fileSize = 0;
    WAVE_TRY(outStream->getSize(fileSize));
    const long long riffSize = fileSize - 8;
    unsigned char b[36];
    WAVE_TRY(outStream->setPosition(4));
    // The size field leaves out the first eight bytes of the file. The test is strict because the
    // value 0xFFFFFFFF itself is the RF64 mark.
    if (riffSize < Max32) {
        putLE32(b, riffSize);
        WAVE_TRY(outStream->write(b, 4));
        WAVE_TRY(outStream->setPosition(dataOffset + 4));
        putLE32(b, dataBytes);
        WAVE_TRY(outStream->write(b, 4));
    } else {
        // The buffer keeps the mark for both writes: the size at the start and that of the data
        // chunk.
        putLE32(b, Max32);
        WAVE_TRY(outStream->write(b, 4));
        WAVE_TRY(outStream->setPosition(dataOffset + 4));
        WAVE_TRY(outStream->write(b, 4));
        WAVE_TRY(outStream->setPosition(0));
        putLE32(b, IdRF64);
        WAVE_TRY(outStream->write(b, 4));
        WAVE_TRY(outStream->setPosition(12));
        putLE32(b, IdDs64);
        // 28 bytes of payload: three 64-bit values and a 32-bit zero. Together with the header
        // they cover the junk chunk exactly.
        putLE32(b + 4, 28);
        putLE64(b + 8, riffSize);
        putLE64(b + 16, dataBytes);
        putLE64(b + 24, fileFramePos);
        putLE32(b + 32, 0);
        WAVE_TRY(outStream->write(b, 36));
    }
    mode_ = Mode::None;
    // A stream passed in is left open for its owner.
    if (outStream == &outFile) WAVE_TRY(outFile.close());
    return 0;
}

// ---------------------------------------------------------------------------
// Sample encoding and dither

void CWaveFile::releaseDitherGenerators(int from) {
    for (int i = ditherGenerators.getCount() - 1; i >= from; --i)
        delete ditherGenerators[i];
    if (from < ditherGenerators.getCount()) ditherGenerators.setItemCount(from);
}

// Works out the scale from samples to real-depth steps and the shift that moves them to the top of
// the container: 24 real bits in 32 give 2^23 and 8. Generators are reused where there are enough
// and seeded anew in any case.
void CWaveFile::initDither() {
    if (isFloat) return;
    ditherShift = physicalBitDepth - realBitDepth;
    ditherScale = std::ldexp(1.0, realBitDepth - 1);
    releaseDitherGenerators(channelCount);
    while (ditherGenerators.getCount() < channelCount)
        ditherGenerators.add(new CDitherGenerator());
    for (CDitherGenerator* generator : ditherGenerators) {
        const int r = rndinit;
        rndinit = (int)((std::uint32_t)r + 1u); // wraps as a 32-bit counter, without overflowing
        // Splits the counter into the two ranges init expects: 100000 gives ij = 6013 and kl = 3.
        int ij = r % 31329, kl = (r / 31329) % 30082;
        // A negative seed falls outside the generator's ranges: such channels share the default seeds.
        if (ij < 0 || kl < 0) {
            ij = 1802;
            kl = 9373;
        }
        generator->init(ij, kl);
    }
}

// Encodes one channel's samples into their places in interleaved frames. Floating point is stored
// without dither or clamping; integers get noise, rounding and a clamp, and clamped samples are
// counted, with the largest magnitude kept in clipPeak.
void CWaveFile::writeDataToBufInterleaved(int channel, double const* samples, unsigned char* frames,
                                          int count) {
    const int sampleBytes = physicalBitDepth / 8;
    unsigned char* p = frames + channel * sampleBytes;
    if (isFloat) {
        for (int i = 0; i < count; ++i, p += blockAlign) {
            if (physicalBitDepth == 32) {
                putLE32(p, std::bit_cast<std::uint32_t>((float)samples[i]));
            } else {
                putLE64(p, std::bit_cast<long long>(samples[i]));
            }
        }
        return;
    }
    // Integer samples need the channel's generator from initDither; without one nothing is written
    // for the channel.
    if (channel < 0 || channel >= ditherGenerators.getCount()) return;
    CDitherGenerator& generator = *ditherGenerators[channel];
    const double maxValue = std::ldexp(1.0, physicalBitDepth - 1) - 1.0;
    const double minValue = -std::ldexp(1.0, physicalBitDepth - 1);
    const double shift = std::ldexp(1.0, ditherShift);
    for (int i = 0; i < count; ++i, p += blockAlign) {
        const double x = samples[i];
        // Two numbers are drawn for each sample, NaN included. Their sum less one gives noise
        // around 0; the factor stretches the fraction 16777215/16777216 to exactly 1, so two such
        // draws give 1 and two zeros give -1.
        const double u1 = generator.next();
        const double u2 = generator.next();
        const double d = (u1 + u2) * (16777216.0 / 16777215.0) - 1.0;
        long long q = 0;
        // The clamp is taken in doubles, so infinities clamp and NaN stays silent.
        if (!std::isnan(x)) {
            // Rounding happens at the real depth, before the shift. With 12 real bits in 16, x =
            // 0.25 and d = 0.2 give round(512.2) = 512, times 16 is 8192, so the low four bits
            // stay zero.
            const double v = std::round(d + x * ditherScale) * shift;
            // At 16 bits x = 1.0 without noise gives 32768, above 32767, and is clamped and
            // counted. clipPeak takes the sample itself, before noise and scaling.
            if (v > maxValue) {
                q = (long long)maxValue;
                ++clipCount;
                clipPeak = std::max(clipPeak, x);
            } else if (v < minValue) {
                q = (long long)minValue;
                ++clipCount;
                clipPeak = std::max(clipPeak, -x);
            } else {
                q = (long long)v;
            }
        }
        switch (physicalBitDepth) {
        case 8:
            // 8-bit files store unsigned bytes, so -128 becomes 0 and silence 128.
            p[0] = (unsigned char)(q + 128);
            break;
        case 16:
            putLE16(p, q);
            break;
        case 24:
            putLE16(p, q);
            p[2] = (unsigned char)(q >> 16);
            break;
        default:
            putLE32(p, q);
            break;
        }
    }
}

} // namespace zek

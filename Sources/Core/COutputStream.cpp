/*
 * Turns numbers, buffers and strings into byte sequences and passes them to the virtual write that
 * derived streams supply. Variable-length fields send a 4-byte count first and the content second,
 * so a failure in the second step leaves the count already written. writeTextInner converts
 * zero-terminated text to UTF-8 in a stack buffer.
 */
#include "COutputStream.h"

#include "CErrorCode.h"
#include "CInputStream.h"
#include "CWriteSeqBuffer.h"

namespace zek {

long COutputStream::writeDWord32LE(long long value) {
    // Shifting an unsigned copy gives the same bytes on any host: 0x12345678 goes out as 78 56 34
    // 12, and -1 as four FF bytes.
    const auto v = (unsigned long long)value;
    const unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                                (unsigned char)(v >> 24)};
    if (long err = write(b, 4)) return ZEK_PASS_ERROR(err, "Core/COutputStream");
    return 0;
}

long COutputStream::writeInt16(int value) {
    if (value < -32768 || value > 32767)
        return ZEK_ERROR(0, "Core/COutputStream", getFullName(),
                         "@zekstr_COutputStream_writeInt16_OutOfRange Value %1 does not fit a 16-bit field.",
                         CString::itos(value));
    // Two's complement, low byte first: -2 gives FE FF and 258 gives 02 01.
    const unsigned char b[2] = {(unsigned char)value, (unsigned char)((unsigned)value >> 8)};
    if (long err = write(b, 2)) return ZEK_PASS_ERROR(err, "Core/COutputStream");
    return 0;
}

long COutputStream::writeData(ByteBuffer const& data) {
    const int count = data.capacity;
    if (long err = write(&count, 4)) return ZEK_PASS_ERROR(err, "Core/COutputStream");
    if (long err = write(data.data, count)) return ZEK_PASS_ERROR(err, "Core/COutputStream");
    return 0;
}

long COutputStream::writeString(CString const& s) {
    // The count precedes the bytes: encode first, then copy once.
    CWriteSeqBuffer encoded(256);
    const long encodeErr = s.isWide() ? encoded.writeTextInner(s.getWideCharPtr(), false)
                                      : encoded.writeTextInner(s.getCharPtr(), false);
    if (encodeErr) return ZEK_PASS_ERROR(encodeErr, "Core/COutputStream");
    // Bytes, not characters: the single character 0xE9 encodes to C3 A9, so its field starts with
    // a count of 2.
    const int count = encoded.getWriteSize();
    if (long err = write(&count, 4)) return ZEK_PASS_ERROR(err, "Core/COutputStream");
    if (long err = encoded.exportToStream(*this)) return ZEK_PASS_ERROR(err, "Core/COutputStream");
    return 0;
}

long COutputStream::writeASCIIString(CString const& s) {
    if (s.isWide())
        return ZEK_ERROR(
            0, "Core/COutputStream", getFullName(),
            "@zekstr_COutputStream_writeASCIIString_NotASCIIString Not an ASCII string supplied: %1.", s);
    const int count = s.getLength();
    if (long err = write(&count, 4)) return ZEK_PASS_ERROR(err, "Core/COutputStream");
    if (long err = write(s.getCharPtr(), count)) return ZEK_PASS_ERROR(err, "Core/COutputStream");
    return 0;
}

namespace {

inline unsigned codeOf(unsigned char c) {
    return c;
}
// A negative wide value turns into a large unsigned code, so it fails the ASCII test in
// writeTextInner instead of being stored as one byte.
inline unsigned codeOf(wchar_t c) {
    return (unsigned)c;
}

} // namespace

template <class T> long COutputStream::writeTextInner(T const* text, bool withTerminator) {
    constexpr int StageSize = 128;
    unsigned char stage[StageSize];
    int used = 0;
    for (T const* p = text;; ++p) {
        const unsigned code = codeOf(*p);
        if (code <= 0x7F) {
            // Emptying a full stage here also makes room for the terminator stored below.
            if (used == StageSize) {
                if (long err = write(stage, used)) return ZEK_PASS_ERROR(err, "Core/COutputStream");
                used = 0;
            }
            if (code == 0) {
                if (withTerminator) stage[used++] = 0;
                if (used == 0) return 0;
                return write(stage, used);
            }
            stage[used++] = (unsigned char)code;
        } else {
            // A UTF-8 sequence takes up to 4 bytes and must not run past the stage: at used 124 it
            // still fits, at 125 the stage is sent first.
            if (StageSize - used < 4) {
                if (long err = write(stage, used)) return ZEK_PASS_ERROR(err, "Core/COutputStream");
                used = 0;
            }
            // Surrogates and codes beyond 0x10FFFF (negative wide values included) give no bytes.
            used += writeCharUTF8((int)code, stage + used);
        }
    }
}

// The template body is visible only in this source file, so other files link against these two
// instantiations; another T needs its own line here.
template long COutputStream::writeTextInner<unsigned char>(unsigned char const*, bool);
template long COutputStream::writeTextInner<wchar_t>(wchar_t const*, bool);

} // namespace zek

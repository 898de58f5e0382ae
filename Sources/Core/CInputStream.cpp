/*
 * Turns raw bytes from the virtual read into little-endian integers, counted data and text, with
 * the field readers passing a failure up to the caller. The counted readers fetch a 32-bit length
 * into a 64-bit value and test it against a limit before they narrow it to int and allocate or
 * skip. The stream position is the shared state: a failed reader does not restore it, so later
 * fields are then out of step.
 */
#include "CInputStream.h"

#include <climits>

#include "CErrorCode.h"
#include "CPosStream.h"

namespace zek {

namespace {

constexpr int SkipChunk = 32768;

// The casts come before the shifts because a byte of 128 or more shifted by 24 does not fit a
// signed int; 00 00 00 80 gives 2147483648.
unsigned le32(unsigned char const* b) {
    return (unsigned)b[0] | (unsigned)b[1] << 8 | (unsigned)b[2] << 16 | (unsigned)b[3] << 24;
}

} // namespace

// Reads and drops the bytes in pieces to bound the scratch buffer: 70000 goes as 32768, 32768 and
// 4464. A count below 1 succeeds without reading.
long CInputStream::skip(int count) {
    if (count < 1) return 0;
    CFixedBuffer<unsigned char> scratch;
    scratch.allocate(count < SkipChunk ? count : SkipChunk);
    while (count > 0) {
        const int n = count < SkipChunk ? count : SkipChunk;
        if (long err = read(scratch.data, n)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
        count -= n;
    }
    return 0;
}

long CInputStream::borrowData(int count, unsigned char const*& data) {
    data = nullptr;
    // Taken before the skip, which moves the stream past these bytes.
    unsigned char const* in = getDataPtr();
    if (!in) return 0;
    // The skip checks that all count bytes are there before any is lent out.
    if (long err = skip(count)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    data = in;
    return 0;
}

long CInputStream::readInt16(int& value) {
    unsigned char b[2];
    if (long err = read(b, 2)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    // The cast to short carries the sign: FF FF gives -1 here but 65535 in readWord16LE.
    value = (short)(b[0] | b[1] << 8);
    return 0;
}

long CInputStream::readWord16LE(int& value) {
    unsigned char b[2];
    if (long err = read(b, 2)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    value = b[0] | b[1] << 8;
    return 0;
}

long CInputStream::readDWord32LE(long long& value) {
    unsigned char b[4];
    if (long err = read(b, 4)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    value = le32(b);
    return 0;
}

// False means unknown rather than failed, and left is then untouched; checkReadSize falls back to
// its fixed limit.
bool CInputStream::getBytesLeft(long long& left) {
    auto* positioned = dynamic_cast<CPosStream*>(this);
    if (!positioned) return false;
    long long pos = 0, size = 0;
    if (long err = positioned->getPosition(pos)) {
        freeErrorCode(err); // a stream that cannot tell (a pipe): the size stays unknown
        return false;
    }
    if (long err = positioned->getSize(size)) {
        freeErrorCode(err);
        return false;
    }
    left = size > pos ? size - pos : 0;
    return true;
}

long CInputStream::checkReadSize(long long size, long long limit, int unitBytes, int expansion) {
    long long allowed = limit;
    long long left = 0;
    if (getBytesLeft(left)) {
        // A left too big to multiply counts as unlimited, so limit decides. With 100 bytes left
        // and 8-byte units, 12 fit and 13 is refused; 10 bytes at expansion 88 allow 880. Neither
        // divisor may be 0.
        const long long byLeft = left > LLONG_MAX / expansion ? LLONG_MAX : left * expansion / unitBytes;
        if (byLeft < allowed) allowed = byLeft;
    }
    if (size >= 0 && size <= allowed) return 0;
    return ZEK_ERROR(
        0, "Core/CInputStream", getFullName(),
        "@zekstr_CInputStream_checkReadSize_InvalidSize Invalid size %1 read from the stream (at "
        "most %2 possible).",
        CString::itos(size), CString::itos(allowed));
}

long CInputStream::readCount(int& count, int entryBytes) {
    count = 0;
    long long value = 0;
    if (long err = readDWord32LE(value)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    if (long err = checkReadSize(value, INT_MAX, entryBytes)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    count = (int)value;
    return 0;
}

long CInputStream::readData(ByteBuffer& out) {
    long long count = 0;
    if (long err = readDWord32LE(count)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    if (long err = checkReadSize(count, MaxBlockSize)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    // Released only after the count has passed, so a refused count leaves the old contents; a
    // failing read below has already lost them.
    out.freeData();
    out.data = nullptr;
    out.allocinit((int)count);
    if (long err = read(out.data, (int)count)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    return 0;
}

long CInputStream::skipData() {
    long long count = 0;
    if (long err = readDWord32LE(count)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    if (long err = checkReadSize(count, INT_MAX)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    if (long err = skip((int)count)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    return 0;
}

long CInputStream::readString(CString& s) {
    s.assign("", 0);
    long long length = 0;
    if (long err = readDWord32LE(length)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    // The count is unsigned: a length with its top bit set is far too long, not empty.
    if (length > MaxStringLength)
        return ZEK_ERROR(0, "Core/CInputStream", getFullName(),
                         "@zekstr_CInputStream_readString_StringDataTooLong String length %1 too long in "
                         "readString().",
                         CString::itos(length));
    if (length == 0) return 0;

    const int n = (int)length;
    CFixedBuffer<unsigned char> bytes;
    bytes.allocate(n);
    if (long err = read(bytes.data, n)) return ZEK_PASS_ERROR(err, "Core/CInputStream");

    // Count and width first, so the string is sized once; decoding stops at a 0.
    int count = 0;
    // One code above 255 makes the whole string wide: C3 A9 is 233 and fits a byte, E2 82 AC is
    // 8364 and does not.
    bool wide = false;
    unsigned char const* p = bytes.data;
    int left = n;
    for (int code; (code = readCharUTF8(p, left, true)) != 0; ++count)
        wide = wide || code > 255;
    if (count == 0) return 0;

    CString result;
    // The second pass must start where the first did, or it would not yield the count codes the
    // string was sized for.
    p = bytes.data;
    left = n;
    if (wide) {
        wchar_t* out = result.setLengthInitWideChar(count);
        for (int i = 0; i < count; ++i)
            out[i] = (wchar_t)readCharUTF8(p, left, true);
    } else {
        unsigned char* out = result.setLengthInitASCII(count);
        for (int i = 0; i < count; ++i)
            out[i] = (unsigned char)readCharUTF8(p, left, true);
    }
    s = result;
    return 0;
}

long CInputStream::readStringField(int n, CString& s) {
    s.assign("", 0);
    if (n < 1) return 0;
    CString field;
    unsigned char* chars = field.setLengthInitASCII(n);
    if (long err = read(chars, n)) return ZEK_PASS_ERROR(err, "Core/CInputStream");
    // All n bytes are consumed even when the text ends early, which keeps the next field in step.
    field.findZeroAndShrink();
    s = field;
    return 0;
}

} // namespace zek

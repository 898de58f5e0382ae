/*
 * Splits a file into lines, decoding one character at a time. readLine() asks the decoder chosen
 * by setEncoding() for characters, and the decoder refills the shared buffer from the file when
 * too few bytes are left. A character of 0 ends the data, so a flag kept beside it tells a zero
 * stored in the file from the file's real end.
 */
#include "CTextReaderLine.h"

#include <cstdint>

#include "CErrorCode.h"

namespace zek {

long CTextReaderLine::CCharReader::fillBuffer() {
    unsigned char* data = buffer->data;
    // The bytes left begin a cut character and must stay in front: with capacity 16384, pos 16381
    // and left 3, they move to 0 and 16381 more are requested. The ranges can overlap, hence
    // memmove.
    if (left > 0 && pos > 0) std::memmove(data, data + pos, (size_t)left);
    pos = 0;
    int count = buffer->capacity - left;
    if (count <= 0) return 0;
    if (long err = stream->readStreamed(data + left, count)) return ZEK_PASS_ERROR(err, "UI/Controls/CTextReaderLine");
    left += count;
    return 0;
}

long CTextReaderLine::CCharReader::ensureBytes(int n, bool& ok) {
    ok = left >= n;
    if (ok) return 0;
    if (long err = fillBuffer()) return err;
    ok = left >= n;
    return 0;
}

long CTextReaderLine::CCharReaderUTF8::decodeNextChar(int& c) {
    // A sequence cut by the buffer's end waits for the next bytes; cut by the file's end, it is
    // a character that cannot be read.
    for (bool fileEnded = false;;) {
        unsigned char const* start = buffer->data + pos;
        unsigned char const* p = start;
        c = readCharUTF8(p, left, fileEnded);
        pos = (int)(p - buffer->data);
        // A character, or a zero byte in the text, which ends the data too.
        isZeroChar = c == 0 && p > start;
        if (c != 0 || p > start || fileEnded) return 0;
        const int before = left;
        if (long err = fillBuffer()) return err;
        // A refill that adds nothing gives the decoder one last pass over a cut sequence, and that
        // pass ends the loop.
        fileEnded = left == before;
    }
}

long CTextReaderLine::CCharReaderASCII::decodeNextChar(int& c) {
    bool ok;
    if (long err = ensureBytes(1, ok)) return err;
    c = ok ? buffer->data[pos] : 0;
    if (ok) ++pos, --left;
    isZeroChar = ok && c == 0;
    return 0;
}

long CTextReaderLine::CCharReader16::decodeNextChar(int& c) {
    bool ok;
    // An odd last byte makes no unit: left stays 1 after the refill, ok is false and c is 0, so
    // the data ends there.
    if (long err = ensureBytes(2, ok)) return err;
    uint16_t v = 0;
    if (ok) std::memcpy(&v, buffer->data + pos, 2), pos += 2, left -= 2;
    c = v;
    isZeroChar = ok && c == 0;
    return 0;
}

long CTextReaderLine::CCharReader32::decodeNextChar(int& c) {
    bool ok;
    if (long err = ensureBytes(4, ok)) return err;
    int32_t v = 0;
    if (ok) std::memcpy(&v, buffer->data + pos, 4), pos += 4, left -= 4;
    c = v;
    isZeroChar = ok && c == 0;
    return 0;
}

template <class R> long CTextReaderLine::CLineReader<R>::readLine(CString& line, int& terminator) {
    line = "";
    for (;;) {
        int c = 0;
        if (long err = R::decodeNextChar(c)) return ZEK_PASS_ERROR(err, "UI/Controls/CTextReaderLine");
        if (c == 0 || c == 10) {
            terminator = c;
            this->isZeroRead = R::isZeroChar;
            return 0;
        }
        if (c == 13) continue;
        line.makeRoom(1);
        line += c;
    }
}

// The body of readLine() is in this source file, so a new decoder needs its own instantiation here
// to link.
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderUTF8>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderASCII>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader16>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader32>;

void CTextReaderLine::setEncoding(int enc, int bufferSize) {
    // Bytes the old decoder had buffered are dropped, as the new one starts with left 0; choose
    // the encoding before reading the first line.
    delete reader;
    switch (enc) {
    case EncodingASCII: reader = new CLineReaderASCII; break;
    case Encoding16: reader = new CLineReader16; break;
    case Encoding32: reader = new CLineReader32; break;
    default: enc = EncodingUTF8; reader = new CLineReaderUTF8; break;
    }
    encoding = enc;
    if (buffer.capacity != bufferSize) buffer.replaceStorage(bufferSize);
    reader->setStream(&file, &buffer);
}

long CTextReaderLine::open(CString const& path) {
    if (!reader) setEncoding(EncodingUTF8);
    if (long err = file.open(path, false)) return ZEK_PASS_ERROR(err, "UI/Controls/CTextReaderLine");
    // Clears pos and left, so that bytes buffered from an earlier file are not decoded as part of
    // this one.
    reader->setStream(&file, &buffer);
    return 0;
}

long CTextReaderLine::readLine(CString& line, int& terminator) {
    if (!reader) setEncoding(EncodingUTF8);
    return reader->readLine(line, terminator);
}

} // namespace zek

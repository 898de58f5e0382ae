/*
 * Turns a stream into characters, identifiers and quoted strings. open loads the whole stream;
 * decodeNext makes codes out of bytes, readNextChar adds positions and the treatment of blanks and
 * line ends, and readChar removes comments and resolves backslashes. parseId and parseStr sit on
 * top and hand a character that is not theirs to pushBack, from where readNextChar takes it before
 * decoding more. Code 0 stands for the end of the text. The layers share joinLines and
 * skipNextLineEnd, so code that changes them for a while must put them back.
 */
#include "CTextReader.h"

#include "CErrorCode.h"
#include "CFileReader.h"

namespace zek {

namespace {

char const* const SourcePath = ZEK_SOURCE_PATH("Core/CTextReader");

long passError(long code, int srcLine) {
    return createErrorCode(code, SourcePath, srcLine);
}

int hexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Saves both line-end flags, delivers line ends until restore().
class CLineEndsDelivered {
public:
    explicit CLineEndsDelivered(CTextReader& reader)
        : reader_(reader), skip_(reader.skipNextLineEnd), join_(reader.joinLines) {
        reader.skipNextLineEnd = reader.joinLines = 0;
    }
    // No destructor does this, so every way out of a block that holds the object has to call it. A
    // missed call would leave line ends delivered to the next reader.
    void restore() {
        reader_.skipNextLineEnd = skip_;
        reader_.joinLines = join_;
    }

private:
    CTextReader& reader_;
    unsigned char skip_;
    unsigned char join_;
};

} // namespace

long CTextReader::anchorError(int srcLine, char const* message, CTextAnchor const& anchor) {
    return createErrorCode(0, SourcePath, srcLine, CString::EmptyString, message,
                           anchor.fileName ? *anchor.fileName : CString::EmptyString,
                           CString::itos(anchor.line), CString::itos(anchor.pos));
}

long CTextReader::open(CFileReader& file) {
    return open(file, file.getFileName());
}

long CTextReader::open(CPosInputStream& stream, CString const& name) {
    fileName = name;
    // A fresh start even when the text cannot be read: an empty text.
    data.freeData();
    data.data = nullptr;
    data.capacity = 0;
    readPtr = nullptr;
    bytesLeft = 0;
    encoding = EncodingUTF8;
    line = 1;
    // The first decoded character raises this to 1.
    pos = 0;
    atLineStart = 1;
    commentsOff = 0;
    charAtLineStart = 1;
    newlinePending = 0;
    lineStartFlag = 1;
    inSpecialBlock = 0;
    joinLines = skipNextLineEnd = 1;
    lastEscaped = 0;
    leftChars.clear();

    int size = 0;
    if (long err = stream.getSizeInt32(size)) return passError(err, 116);
    data.allocinit(size);
    if (size > 0) {
        if (long err = stream.read(data.data, size)) return passError(err, 119);
    }
    // Set only after the read has succeeded, so an error above leaves the text empty.
    readPtr = data.data;
    bytesLeft = size;
    return 0;
}

// Works as a stack: the last character handed back is read first. Its position travels along, so
// an error reported later still points to the right place.
void CTextReader::pushBack(int c, int atLine, int atPos, unsigned char lineStart) {
    leftChars.add(CLeftChar{c, atLine, atPos, lineStart});
}

int CTextReader::decodeNext() {
    int c = 0;
    unsigned char const* p = readPtr;
    switch (encoding) {
    case EncodingUTF8:
        c = readCharUTF8(readPtr, bytesLeft, true);
        break;
    case Encoding16:
        if (bytesLeft >= 2) {
            // Low byte first: AC 20 gives 0x20AC. With fewer than two bytes left c stays 0, which
            // ends the text.
            c = p[0] | p[1] << 8;
            readPtr += 2;
            bytesLeft -= 2;
        }
        break;
    case Encoding32:
        if (bytesLeft >= 4) {
            // Shifting unsigned values keeps a top byte of 128 or more from overflowing int.
            c = (int)((unsigned)p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16 | (unsigned)p[3] << 24);
            readPtr += 4;
            bytesLeft -= 4;
        }
        break;
    default:
        if (bytesLeft >= 1) {
            c = p[0];
            ++readPtr;
            --bytesLeft;
        }
        break;
    }
    // A zero character ends the text for good.
    if (c == 0) bytesLeft = 0;
    return c;
}

int CTextReader::readNextChar() {
    for (;;) {
        int c;
        bool decoded = false;
        // Characters handed back come first and bring the line and position they were given when
        // decoded.
        if (leftChars.count > 0) {
            CLeftChar const left = leftChars.last();
            leftChars.setItemCount(leftChars.count - 1);
            c = left.code;
            line = left.line;
            pos = left.pos;
            lineStartFlag = left.lineStart;
        } else {
            c = decodeNext();
            if (c == 0) return 0;
            decoded = true;
            // The line moves on with the character after the line end, so the line end itself
            // still belongs to its own line: in "a\nb" the three stand at 1:1, 1:2 and 2:1.
            if (newlinePending) {
                ++line;
                pos = 1;
                newlinePending = 0;
            } else {
                ++pos;
            }
        }
        // Makes "\r\n" read as a single line end.
        if (c == 13) continue;
        // charAtLineStart describes the character being delivered, lineStartFlag the one to come.
        charAtLineStart = lineStartFlag;
        if (c == 10) {
            // Only a decoded line end moves the next decoded character to a new
            // line; a delivered-again one was counted when it was decoded.
            if (decoded) newlinePending = 1;
            atLineStart = 1;
            lineStartFlag = 1;
            const bool drop = skipNextLineEnd != 0;
            // With joinLines set, the line ends that follow are dropped too; without it a skip
            // holds for one line end.
            skipNextLineEnd = joinLines;
            if (drop) continue;
            return c;
        }
        if (c == 9) {
            // Moves to the next multiple of 4: a tab at 2 counts as 4, and the character after it
            // is at 5. A tab handed back at 4 stays at 4 when read again.
            pos = ((pos - 1) / 4 + 1) * 4;
            // Leaving before lineStartFlag is cleared lets the first character after the
            // indentation still count as being at the line start.
            if (atLineStart) continue;
        } else if (c == 32) {
            if (atLineStart) continue;
        } else {
            atLineStart = 0;
        }
        lineStartFlag = 0;
        return c;
    }
}

long CTextReader::readChar(int& c) {
    for (;;) {
        c = readNextChar();
        if (c == '/' && !commentsOff && !inSpecialBlock) {
            const CTextAnchor slash = anchorHere();
            const unsigned char slashFlag = charAtLineStart;
            // The line end that closes a // comment must be seen even while lines are joined.
            CLineEndsDelivered lineEnds(*this);
            const int next = readNextChar();
            if (next == '*') {
                const long err = skipCommentBlock(slash);
                lineEnds.restore();
                if (err) return passError(err, 28);
                continue;
            }
            if (next == '/') {
                const int first = readNextChar();
                if (first == '$') {
                    inSpecialBlock = 1;
                    const long err = processSpecialBlock();
                    inSpecialBlock = 0;
                    lineEnds.restore();
                    if (err) return passError(err, 42);
                    continue;
                }
                for (int k = first; k != 10 && k != 0; k = readNextChar()) {
                }
                lineEnds.restore();
                continue;
            }
            // A plain slash: the look-ahead character goes back and the position returns to the
            // slash, so an anchor taken by the caller fits c.
            if (next != 0) pushBack(next, line, pos, charAtLineStart);
            lineEnds.restore();
            line = slash.line;
            pos = slash.pos;
            charAtLineStart = slashFlag;
            lineStartFlag = 0;
            lastEscaped = 0;
            return 0;
        }
        if (c != '\\') {
            lastEscaped = 0;
            return 0;
        }

        const CTextAnchor backslash = anchorHere();
        CLineEndsDelivered lineEnds(*this);
        const int e = readNextChar();
        // Lets parseStr tell an escaped quote from the closing one.
        lastEscaped = 1;
        long err = 0;
        int value = 0;
        switch (e) {
        case 0:
            lineEnds.restore();
            return anchorError(88,
                               "@zekstr_CTextReader_readChar_PrematureEOF Premature end of file (file '%1', "
                               "line %2, pos %3).",
                               backslash);
        case ' ':
        case '\t':
            // Joins the rest of this line with the next one.
            lineEnds.restore();
            // Set after restore(), which would otherwise put the old value back.
            skipNextLineEnd = 1;
            continue;
        case '\n':
            // Backslash and line end both vanish. Reading the line end has set atLineStart, so the
            // indentation of the next line is dropped as well.
            lineEnds.restore();
            continue;
        case 'b':
            c = 8;
            break;
        case 'n':
            c = 10;
            break;
        case 'r':
            c = 13;
            break;
        case 't':
            c = 9;
            break;
        case 'x':
            if ((err = readHex(-1, value, backslash))) err = passError(err, 125);
            c = value;
            break;
        case 'u':
            if ((err = readHex(4, value, backslash))) err = passError(err, 131);
            c = value;
            break;
        case 'U':
            if ((err = readHex(8, value, backslash))) err = passError(err, 137);
            c = value;
            break;
        default:
            // Any other character stands for itself, which covers the backslash, both quotes and a
            // slash that must not open a comment.
            c = e;
            break;
        }
        lineEnds.restore();
        return err;
    }
}

// A count of -1 reads up to the first character that is no digit and gives that one back: "41g"
// yields 4 * 16 + 1 = 65 and leaves 'g'. With a fixed count a character that is no digit is an
// error.
long CTextReader::readHex(int count, int& value, CTextAnchor const& anchor) {
    unsigned v = 0;
    for (int digits = 0; count < 0 || digits < count; ++digits) {
        const int c = readNextChar();
        const int d = hexDigit(c);
        if (d >= 0) {
            // Unsigned, so more than eight digits wrap and the low 32 bits remain.
            v = v * 16 + (unsigned)d;
            continue;
        }
        if (count >= 0)
            return anchorError(440,
                               "@zekstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value (file "
                               "'%1', line %2, pos %3).",
                               anchor);
        if (digits == 0)
            return anchorError(430,
                               "@zekstr_CTextReader_readHex_EmptyHexValue Empty hexadecimal value (file "
                               "'%1', line %2, pos %3).",
                               anchor);
        if (c != 0) pushBack(c, line, pos, charAtLineStart);
        break;
    }
    value = (int)v;
    return 0;
}

long CTextReader::skipCommentBlock(CTextAnchor const& anchor) {
    for (int prev = 0;;) {
        const int c = readNextChar();
        if (c == 0)
            return anchorError(
                353,
                "@zekstr_CTextReader_skipCommentBlock_UnfinishedComment Unfinished comment (file "
                "'%1', line %2, pos %3).",
                anchor);
        if (prev == '*' && c == '/') break;
        prev = c;
    }
    atLineStart = 1;
    return 0;
}

long CTextReader::processSpecialBlock() {
    for (int c = readNextChar(); c != 10 && c != 0; c = readNextChar()) {
    }
    return 0;
}

long CTextReader::parseId(CString& id, CTextAnchor* anchor, int extra1, int extra2) {
    id = CString();
    const unsigned char savedJoin = joinLines;
    // Line ends are delivered from here on, so one that follows a character of the identifier
    // stops it instead of vanishing inside it.
    joinLines = skipNextLineEnd = 0;
    // Makes readNextChar drop the blanks in front.
    atLineStart = 1;
    // An extra of 0 means none; the test on c keeps it from matching the end of the text.
    auto isStart = [&](int c) { return isLetter(c) || (c != 0 && (c == extra1 || c == extra2)); };

    long result = 0;
    int c = 0;
    if ((result = readChar(c))) {
        result = passError(result, 173);
    } else {
        if (anchor) *anchor = anchorHere();
        if (!isStart(c)) {
            if (c >= '0' && c <= '9')
                result = createErrorCode(
                    0, SourcePath, 196, CString::EmptyString,
                    "@zekstr_CTextReader_parseId_InvalidChar Invalid character '%1' encountered "
                    "(file '%2', line %3, pos %4).",
                    CString::itos(c), fileName, CString::itos(line), CString::itos(pos));
            else
                result =
                    anchorError(208,
                                "@zekstr_CTextReader_parseId_prematureEOF Premature end of file (file '%1', "
                                "line %2, pos %3).",
                                anchorHere());
        } else {
            id += c;
            for (;;) {
                if ((result = readChar(c))) {
                    result = passError(result, 173);
                    break;
                }
                // Digits are accepted from the second character on: "a1+" gives "a1" and hands '+'
                // back.
                if (isStart(c) || (c >= '0' && c <= '9')) {
                    id += c;
                    continue;
                }
                // A line end after the identifier is consumed only when lines are joined.
                if (c != 0 && !(c == 10 && savedJoin)) pushBack(c, line, pos, charAtLineStart);
                break;
            }
        }
    }
    // Both flags take the saved joinLines, so when lines are joined the next line end is dropped.
    joinLines = skipNextLineEnd = savedJoin;
    return result;
}

// Joins adjacent pieces: "ab" "cd" gives abcd. Later pieces must use the quote of the first;
// another character ends the string and is handed back.
long CTextReader::parseStr(CString& s, CTextAnchor* anchor) {
    s = CString();
    const unsigned char savedComments = commentsOff;
    const unsigned char savedJoin = joinLines;
    joinLines = skipNextLineEnd = 0;
    int quote = '"';
    bool anyPiece = false;
    bool inPiece = false;
    atLineStart = 1;

    long result = 0;
    for (;;) {
        int c = 0;
        if ((result = readChar(c))) {
            result = passError(result, 248);
            break;
        }
        if (!inPiece) {
            if (anyPiece ? c == quote : (c == '"' || c == '\'')) {
                if (!anyPiece && anchor) *anchor = anchorHere();
                quote = c;
                anyPiece = true;
                inPiece = true;
                // Inside a piece // is text; at the closing quote the saved setting returns, so
                // comments may stand between pieces if they were allowed before.
                commentsOff = 1;
                continue;
            }
            if (!anyPiece) {
                result =
                    anchorError(260,
                                "@zekstr_CTextReader_parseStr_StringStartExpected String's starting quote "
                                "expected (file '%1', line %2, pos %3).",
                                anchorHere());
                break;
            }
            // When lines are joined, the pieces may stand on several lines.
            if (c == 10 && savedJoin) continue;
            if (c != 0) pushBack(c, line, pos, charAtLineStart);
            break;
        }
        // An escaped character skips these tests, so \" and \n become part of the text.
        if (!lastEscaped) {
            if (c == quote) {
                inPiece = false;
                commentsOff = savedComments;
                // Blanks between pieces are dropped; the next opening quote clears the flag, so
                // blanks inside that piece are kept.
                atLineStart = 1;
                continue;
            }
            if (c == 10) {
                result =
                    anchorError(303,
                                "@zekstr_CTextReader_parseStr_UnfinishedLine Unfinished line when reading "
                                "string (file '%1', line %2, pos %3).",
                                anchorHere());
                break;
            }
            if (c == 0) {
                result = anchorError(
                    311,
                    "@zekstr_CTextReader_parseStr_PrematureEOF Premature end of file when reading "
                    "string (file '%1', line %2, pos %3).",
                    anchorHere());
                break;
            }
        }
        s += c;
    }
    // An error inside a piece arrives here with comments still off, so the setting is put back on
    // failure too.
    commentsOff = savedComments;
    joinLines = skipNextLineEnd = savedJoin;
    return result;
}

} // namespace zek

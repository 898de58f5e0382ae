#pragma once
#include "CArray.h"
#include "CBuffer.h"
#include "CPosStream.h"
#include "CString.h"

namespace zek {

class CFileReader;

// Where a construct of a text began, for messages. Does not own the name.
struct CTextAnchor {
    int line = 0;
    int pos = 0;
    CString const* fileName = nullptr;
};

// Character reader and tokenizer for hand-written text files. Reads the whole
// text into memory once, decodes it on the fly and tracks line and position
// (both from 1) for messages. Leading spaces and tabs of every line are skipped,
// carriage returns dropped; readChar also removes comments and resolves backslash
// escapes. Line ends are dropped unless joinLines is switched off; the token
// operations deliver them while they read. Owns its copy of the text. Used by one
// thread.
class CTextReader : public CCheckedObject {
public:
    // A character to deliver again, with the place and line-start flag it had.
    struct CLeftChar {
        int code;
        int line;
        int pos;
        unsigned char lineStart;
    };

    enum Encoding : unsigned { EncodingUTF8 = 0, Encoding16 = 1, Encoding32 = 2, Encoding8 = 3 };

    unsigned char atLineStart = 1;     // only blanks read on this line: they are skipped
    unsigned char commentsOff = 0;     // no comment recognition (inside quoted strings)
    unsigned char charAtLineStart = 1; // line-start flag of the character just delivered
    CString fileName;                  // the name used in messages
    unsigned encoding = EncodingUTF8;
    CBuffer<unsigned char, 48, CZekMemAllocator> data; // the whole text
    unsigned char const* readPtr = nullptr;            // undecoded rest of data
    int bytesLeft = 0;
    int line = 1; // of the last character read
    int pos = 0;
    unsigned char newlinePending = 0;  // the next decoded character starts a line
    unsigned char lineStartFlag = 1;   // from a line end to the next delivered character
    unsigned char inSpecialBlock = 0;  // processSpecialBlock is running
    unsigned char skipNextLineEnd = 1; // the next line end is dropped
    unsigned char joinLines = 1;       // what skipNextLineEnd returns to after a line end
    unsigned char lastEscaped = 0;     // the last readChar character came from an escape
    CArray<CLeftChar, 32> leftChars;   // characters to deliver again, last on top

    CTextReader() = default;
    CTextReader(CTextReader const&) = delete;
    CTextReader& operator=(CTextReader const&) = delete;
    virtual ~CTextReader() = default;

    // Reads the whole file (from its start) and resets the reading state.
    long open(CFileReader& file);
    // The same from any positioned stream at its start; name is used in messages.
    long open(CPosInputStream& stream, CString const& name);

    // Sets joinLines and skipNextLineEnd together: true drops every line end.
    void setJoinLines(bool join) { joinLines = skipNextLineEnd = join ? 1 : 0; }

    // Next character after line handling and blank skipping; 0 at the end.
    int readNextChar();
    // Next character after comments and escapes.
    long readChar(int& c);
    // An identifier of letters, '_', extra1, extra2 and (after the first) digits.
    long parseId(CString& id, CTextAnchor* anchor, int extra1, int extra2);
    // One or more adjacent quoted strings, concatenated.
    long parseStr(CString& s, CTextAnchor* anchor);
    // Handles a line comment that starts with "//$"; the base skips the line.
    virtual long processSpecialBlock();
    // Skips to the end of a block comment opened at anchor.
    long skipCommentBlock(CTextAnchor const& anchor);
    // count hexadecimal digits, or (count -1) as many as follow.
    long readHex(int count, int& value, CTextAnchor const& anchor);

    // Delivers c again next, with the given place and line-start flag.
    void pushBack(int c, int atLine, int atPos, unsigned char lineStart);

protected:
    // Decodes the next character of data; 0 at the end.
    int decodeNext();
    CTextAnchor anchorHere() const { return CTextAnchor{line, pos, &fileName}; }
    // A new error with a message naming the anchor's file, line and position.
    static long anchorError(int srcLine, char const* message, CTextAnchor const& anchor);
};

} // namespace zek

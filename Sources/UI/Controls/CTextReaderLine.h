#pragma once
#include "CFileReader.h"
#include "CInputStream.h"
#include "CString.h"

namespace zek {

// Buffered line reader over a file, with a character decoder chosen per encoding
// (UTF-8, 8-bit, 16-bit or 32-bit in the machine's byte order). The bytes pass
// through one buffer, refilled in place. Owns its file and decoder. Used by one
// thread.
class CTextReaderLine : public CCheckedObject {
public:
    using ByteBuffer = CBuffer<unsigned char, 48, CZekMemAllocator>;

    enum { EncodingNone = -1, EncodingUTF8 = 0, EncodingASCII = 1, Encoding16 = 2, Encoding32 = 3 };
    static constexpr int DefaultBufferSize = 16384;

    class CLineReaderBase : public CCheckedObject {
    public:
        virtual ~CLineReaderBase() = default;
        // The stream and buffer are not owned; the buffer's capacity is the read size.
        virtual void setStream(CInputStream* stream, ByteBuffer* buffer) = 0;
        // One line without its line feed and carriage returns; terminator gets 10 for
        // a line feed, 0 at the end of the data (line then holds what was left).
        virtual long readLine(CString& line, int& terminator) = 0;

        // Whether the end of the data the last line met was a zero character in the file,
        // which no text holds, rather than the file's end.
        bool isZeroRead = false;
    };

    // Decoder state: the bytes left in the buffer start at pos.
    class CCharReader : public CCheckedObject {
    public:
        CInputStream* stream = nullptr;
        ByteBuffer* buffer = nullptr;
        int pos = 0;
        int left = 0;
        // The character decoded last was a zero read from the file, not the file's end.
        bool isZeroChar = false;

        // Moves the bytes left to the buffer's start and tops it up from the stream.
        long fillBuffer();

    protected:
        // A whole character of n bytes at pos, refilling once; false at the end.
        long ensureBytes(int n, bool& ok);
    };
    class CCharReaderUTF8 : public CCharReader {
    public:
        long decodeNextChar(int& c);
    };
    class CCharReaderASCII : public CCharReader {
    public:
        long decodeNextChar(int& c);
    };
    class CCharReader16 : public CCharReader {
    public:
        long decodeNextChar(int& c);
    };
    class CCharReader32 : public CCharReader {
    public:
        long decodeNextChar(int& c);
    };

    template <class R> class CLineReader : public CLineReaderBase, public R {
    public:
        using CLineReaderBase::operator new;
        using CLineReaderBase::operator delete;

        void setStream(CInputStream* s, ByteBuffer* b) override {
            R::stream = s;
            R::buffer = b;
            R::pos = 0;
            R::left = 0;
        }
        long readLine(CString& line, int& terminator) override;
    };
    class CLineReaderUTF8 : public CLineReader<CCharReaderUTF8> {};
    class CLineReaderASCII : public CLineReader<CCharReaderASCII> {};
    class CLineReader16 : public CLineReader<CCharReader16> {};
    class CLineReader32 : public CLineReader<CCharReader32> {};

    int encoding = EncodingNone;
    ByteBuffer buffer;
    CFileReader file;
    CLineReaderBase* reader = nullptr; // owned

    CTextReaderLine() = default;
    CTextReaderLine(CTextReaderLine const&) = delete;
    CTextReaderLine& operator=(CTextReaderLine const&) = delete;
    ~CTextReaderLine() { delete reader; }

    // Chooses the decoder (replacing an earlier one) and a read buffer of bufferSize
    // bytes; the reader starts reading from the file.
    void setEncoding(int enc, int bufferSize = DefaultBufferSize);
    // Opens path for reading; the decoder starts at its beginning.
    long open(CString const& path);
    long readLine(CString& line, int& terminator);
    // After a line whose terminator is 0: whether a zero character in the file ended the data.
    bool isZeroRead() const { return reader && reader->isZeroRead; }
};

} // namespace zek

#pragma once
#include "CFileWriter.h"
#include "COutputBufStream.h"
#include "CString.h"

namespace zek {

// Buffered UTF-8 text file writer: whole lines, each followed by the line end
// ("\n" unless changed), through a 16384-byte buffer. Writes into a file it opens
// by name or into an open file it takes over (keeping that file's lock). Owns its
// file; the destructor flushes but leaves closing to the file. Used by one thread.
class CTextWriter : public CCheckedObject {
public:
    static constexpr int BufferSize = 16384;

    CString lineEnd{"\n"};
    CFileWriter file;
    COutputBufStream stream;

    CTextWriter() = default;
    CTextWriter(CTextWriter const&) = delete;
    CTextWriter& operator=(CTextWriter const&) = delete;
    ~CTextWriter();

    // Opens the named file, emptied, for writing.
    long open(CString const& name);
    // Takes over another file part's open writable descriptor (and lock), from
    // the start of the file.
    long inherit(CFileBase& other);
    // The line's text, then the line end.
    long writeLine(CString const& line);
    // Flushes, cuts the file after the written text and closes it.
    long close();
    long flush();
};

} // namespace zek

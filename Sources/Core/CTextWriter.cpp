/*
 * Writes lines of text through a buffered stream into a file that is either opened by name or
 * taken over from another file part. Text stays in the buffer until a flush, so open, inherit and
 * close each flush before they touch the file.
 */
#include "CTextWriter.h"

#include "CErrorCode.h"

namespace zek {

namespace {

char const* const SourcePath = ZEK_SOURCE_PATH("Core/CTextWriter");

long passError(long code, int srcLine) {
    return createErrorCode(code, SourcePath, srcLine);
}

// Picks the wide or narrow overload by how the string is stored, so callers need not know.
long writeText(COutputStream& out, CString const& text) {
    return text.isWide() ? out.writeTextInner(text.getWideCharPtr(), false)
                         : out.writeTextInner(text.getCharPtr(), false);
}

} // namespace

// A destructor cannot return an error code, so a failed flush is logged and its code freed here.
CTextWriter::~CTextWriter() {
    if (long err = flush()) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

long CTextWriter::open(CString const& name) {
    if (long err = flush()) return passError(err, 49);
    if (long err = file.open(name, false)) return passError(err, 50);
    if (long err = stream.open(file, BufferSize)) return passError(err, 51);
    return 0;
}

long CTextWriter::inherit(CFileBase& other) {
    if (long err = flush()) return passError(err, 65);
    // The file part must be closed before it takes over a descriptor.
    if (long err = file.close()) return passError(err, 66);
    if (long err = file.inherit(other)) return passError(err, 66);
    if (long err = stream.open(file, BufferSize)) return passError(err, 67);
    return 0;
}

long CTextWriter::writeLine(CString const& line) {
    if (long err = writeText(stream, line)) return passError(err, 118);
    if (long err = writeText(stream, lineEnd)) return passError(err, 122);
    return 0;
}

long CTextWriter::close() {
    if (long err = flush()) return passError(err, 84);
    // Must follow the flush: buffered text has to reach the file before its end is cut.
    if (long err = file.truncate()) return passError(err, 88);
    if (long err = file.close()) return passError(err, 91);
    return 0;
}

long CTextWriter::flush() {
    if (long err = stream.flush()) return passError(err, 102);
    return 0;
}

} // namespace zek

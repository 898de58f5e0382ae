#pragma once
#include "CString.h"

namespace zek {

// The record behind a non-zero error code: line 0 is a message line (possibly
// empty), then location lines and further message lines in the order callers
// added them. Lives in a pool block; owned by whoever holds the code, one thread
// at a time, until a consumer frees it.
class CErrorCodeInfo : public CCheckedObject {
public:
    CStringList lines;

    // The record of a non-zero code.
    static CErrorCodeInfo* fromCode(long code) { return reinterpret_cast<CErrorCodeInfo*>(code); }
    long toCode() const { return reinterpret_cast<long>(this); }

    // Writes each line to the log as a line of its own (8-bit, cut to 1023 bytes).
    void echoLines() const;
    // Writes an empty line, then each line in UTF-8, to the standard output.
    void printLines() const;
    // Every line followed by "\n".
    CString getLines() const;
};

// Creates a record (code 0) or extends the record of code: a message line when
// message is not empty ("@zekstr_<id> <text>" keeps only the text; %1..%5 are
// filled from a1..a5), then the location line "<file>( <line> )" or
// "<file>( <line> ) // <context>". Returns the record's code; takes over code.
long createErrorCode(long code, CString const& file, int line, CString const& context = CString::EmptyString,
                     CString const& message = CString::EmptyString, CString const& a1 = CString::EmptyString,
                     CString const& a2 = CString::EmptyString, CString const& a3 = CString::EmptyString,
                     CString const& a4 = CString::EmptyString, CString const& a5 = CString::EmptyString);

// False for 0; otherwise frees the record and returns true.
bool isError(long code);
// Empties text; false for 0; otherwise puts every line (allLines) or line 0 into
// text, each followed by "\n", frees the record and returns true.
bool isError(long code, CString& text, bool allLines);

// Frees the record of a non-zero code; nothing for 0.
void freeErrorCode(long code);

} // namespace zek

// Source path of a location line: ZEK_SOURCE_PATH("Core/CThread") gives
// "/derize/Sources/Core/CThread".
#define ZEK_SOURCE_PATH(relPath) ("/derize/Sources/" relPath)

// A new or extended error with a message, located at the calling line:
//   return ZEK_ERROR(0, "Core/CThread", EmptyString, "@zekstr_CThread_run_X Text '%1'.", name);
#define ZEK_ERROR(code, relPath, context, ...)                                                               \
    ::zek::createErrorCode((code), ZEK_SOURCE_PATH(relPath), __LINE__, (context), __VA_ARGS__)

// Passes code on with a location line of the calling line (no message):
//   if (long err = read(...)) return ZEK_PASS_ERROR(err, "Core/CFileReader", getFullName());
#define ZEK_PASS_ERROR(code, relPath, ...)                                                                   \
    ::zek::createErrorCode((code), ZEK_SOURCE_PATH(relPath), __LINE__ __VA_OPT__(, ) __VA_ARGS__)

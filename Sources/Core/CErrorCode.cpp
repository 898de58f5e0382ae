/*
 * Builds, extends, reports and frees the record whose address serves as a non-zero error code; 0
 * means success and has no record. A function passing a failure on hands its code to
 * createErrorCode, so the record gains a location line at each such step. The isError forms free
 * the record, after which the code must not be used again, while echoLines, printLines and
 * getLines leave it alive.
 */
#include "CErrorCode.h"

#include <cstdio>
#include <cstring>

#include "CConsole.h"

namespace zek {

static_assert(sizeof(long) == sizeof(void*), "an error code holds a record's address");

namespace {

// Longest log line in bytes.
constexpr int MaxLogLine = 1023;

} // namespace

long createErrorCode(long code, CString const& file, int line, CString const& context, CString const& message,
                     CString const& a1, CString const& a2, CString const& a3, CString const& a4,
                     CString const& a5) {
    // A non-zero code is extended in place, so the value returned equals the one passed in.
    CErrorCodeInfo* info = code ? CErrorCodeInfo::fromCode(code) : new CErrorCodeInfo;
    if (message.isEmpty()) {
        // Line 0 is always a message line.
        if (info->lines.count == 0) info->lines.add();
    } else {
        CString text;
        const int blank = message.findChar(' ');
        // In "@zekstr_CFileBase_lock Lock wait timeout" the first blank is at index 22, so the
        // text starts at 23 with "Lock". Without the leading @ or a blank the message is used
        // whole.
        if (message[0] == '@' && blank >= 0)
            text = message.substr(blank + 1);
        else
            text = message;
        CStringArgs args;
        args.add(&a1);
        args.add(&a2);
        args.add(&a3);
        args.add(&a4);
        args.add(&a5);
        info->lines.add(text.substArgs(args));
    }
    CString location(file);
    location += "( ";
    location += CString::itos(line);
    if (context.isEmpty()) {
        location += " )";
    } else {
        location += " ) // ";
        location += context;
    }
    info->lines.add(location);
    return info->toCode();
}

void freeErrorCode(long code) {
    if (code) delete CErrorCodeInfo::fromCode(code);
}

bool isError(long code) {
    if (!code) return false;
    freeErrorCode(code);
    return true;
}

bool isError(long code, CString& text, bool allLines) {
    text = CString::EmptyString;
    if (!code) return false;
    CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
    if (allLines) {
        text = info->getLines();
    } else if (info->lines.count > 0) {
        text = info->lines[0];
        text += "\n";
    }
    // Comes last because the text above is read from the record.
    freeErrorCode(code);
    return true;
}

void CErrorCodeInfo::echoLines() const {
    char buffer[MaxLogLine + 1];
    for (CString const& line : lines) {
        // The copy below takes n characters as n bytes, so a wide line must become 8-bit first.
        CString narrow = line.isWide() ? line.convertToASCII() : line;
        // A line of 2000 characters gives n = 1023, which leaves buffer[1023] for the terminator.
        const int n = narrow.getLength() < MaxLogLine ? narrow.getLength() : MaxLogLine;
        std::memcpy(buffer, narrow.getCStr(), size_t(n));
        buffer[n] = 0;
        CConsole::writeToLog(buffer);
    }
}

void CErrorCodeInfo::printLines() const {
    std::fputc('\n', stdout);
    for (CString const& line : lines) {
        CString::ByteBuffer utf8 = line.convertToUTF8();
        // capacity includes the terminating zero, which is not printed; a capacity of 1 is an
        // empty line.
        if (utf8.capacity > 1) std::fwrite(utf8.data, 1, size_t(utf8.capacity - 1), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

CString CErrorCodeInfo::getLines() const {
    CString result;
    for (CString const& line : lines) {
        result += line;
        result += "\n";
    }
    return result;
}

} // namespace zek

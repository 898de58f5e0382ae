#pragma once
// Reading error records in tests.
#include "CErrorCode.h"
#include "CString.h"

#include <string>

namespace zek::test {

// Line 0 of an error record without its line feed ("" for success); frees the record.
inline std::string errorMessage(long code) {
    CString text;
    if (!isError(code, text, false)) return "";
    std::string s(text.convertToASCII().getCStr());
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// Every line of an error record, each followed by "\n" ("" for success); frees the record.
inline std::string errorLines(long code) {
    CString text;
    if (!isError(code, text, true)) return "";
    return std::string(text.convertToASCII().getCStr());
}

} // namespace zek::test

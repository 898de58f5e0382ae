#pragma once
// What the host's command-line tools share in reading their arguments and in answering a bad
// command line: the fault in one line, a pointer to --help, and exit status 2.
#include <string>

namespace zek::vst3host {

constexpr int ExitUsage = 2;

// A whole argument as a finite number, or as a decimal integer; false for anything else.
bool parseDouble(const char* text, double& out);
bool parseLong(const char* text, long& out);

// "bad value for <option>: <value> (accepted: <accepted>)".
std::string badValue(const std::string& option, const std::string& value, const std::string& accepted);

// "<option> is given twice: it takes one value", for an option that is no list.
std::string givenTwice(const std::string& option);

// Prints "<program>: <message>" and the pointer to "<program> --help" on standard error; ExitUsage.
int usageError(const char* program, const std::string& message);

} // namespace zek::vst3host

/*
 * Turns argument text into numbers strictly, and builds the messages and exit status for a bad
 * command line.
 */
#include "Vst3CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zek::vst3host {

bool parseDouble(const char* text, double& out) {
    char* end = nullptr;
    // strtod sets errno only on an error, so an old value would look like a range error.
    errno = 0;
    out = std::strtod(text, &end);
    // Refuses empty text, trailing characters as in "12x", and the "inf" and "nan" that strtod
    // accepts.
    return end != text && *end == '\0' && errno == 0 && std::isfinite(out);
}

bool parseLong(const char* text, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && errno == 0;
}

std::string badValue(const std::string& option, const std::string& value, const std::string& accepted) {
    return "bad value for " + option + ": " + (value.empty() ? "\"\"" : value) + " (accepted: " + accepted + ")";
}

std::string givenTwice(const std::string& option) {
    return option + " is given twice: it takes one value";
}

int usageError(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", program, message.c_str(), program);
    return ExitUsage;
}

} // namespace zek::vst3host

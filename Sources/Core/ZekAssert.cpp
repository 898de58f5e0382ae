/*
 * Routes a failed assertion to the installed handler, held in one atomic pointer where null stands
 * for the default, which logs and returns.
 */
#include "ZekAssert.h"

#include <atomic>
#include <cstdio>

#include "CConsole.h"

namespace zek {

namespace {

void defaultAssertHandler(char const* condition, char const* file, int line) {
    char text[1024];
    std::snprintf(text, sizeof text, "Assertion failed: %s ( %s:%d )", condition, file, line);
    CConsole::writeToLog(text);
#ifndef NDEBUG
    std::fprintf(stderr, "%s\n", text);
#endif
}

std::atomic<AssertHandler> Handler{nullptr};

} // namespace

AssertHandler setAssertHandler(AssertHandler handler) {
    AssertHandler old = Handler.exchange(handler);
    // Gives the default's address instead of null, so callers can call the result.
    return old ? old : &defaultAssertHandler;
}

void assertFailed(char const* condition, char const* file, int line) {
    AssertHandler handler = Handler.load();
    (handler ? handler : &defaultAssertHandler)(condition, file, line);
}

} // namespace zek

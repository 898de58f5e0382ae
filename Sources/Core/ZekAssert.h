#pragma once

namespace zek {

// Called when a ZEK_ASSERT condition is false. The default handler writes the
// failure to the log (and, in debug builds, to the standard error) and returns,
// so the program goes on. Tests install one that fails loudly.
using AssertHandler = void (*)(char const* condition, char const* file, int line);

// Installs handler (null: the default) and returns the previous one. Any thread.
AssertHandler setAssertHandler(AssertHandler handler);
void assertFailed(char const* condition, char const* file, int line);

} // namespace zek

#define ZEK_ASSERT(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) ::zek::assertFailed(#cond, __FILE__, __LINE__);                                         \
    } while (0)

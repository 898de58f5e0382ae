#pragma once
#include <cstdint>

#include "CString.h"
#include "ZekClock.h"

namespace zek {

// Tick count of the monotonic clock; ticks scale to nanoseconds by
// CSystem::PerfCounter.
using TClock = std::uint64_t;

// The current tick count.
inline TClock getCurrentClock() {
    return platform::clockTicks();
}

// System services: the error consumers and the clock helpers. All static; any
// thread.
class CSystem {
public:
    // Timebase of TClock: ticks x numerator / denominator = nanoseconds.
    struct TPerfCounter {
        double numerator;
        double denominator;
    };

    // Tick count taken at the very start of static initialisation.
    static TClock AppInitClock;
    static TPerfCounter PerfCounter;
    // Whether echoErrorCodeInfo composes the error-window text.
    static bool IsErrorWindowEnabled;

    // Seconds since start; a start in the future gives a huge positive number.
    static double getClockDiffSec(TClock const& start);

    // The consumers below free the record of code; the caller's variable keeps
    // its value and must not be used again.
    // Logs every line and composes the error window (shown nowhere here).
    static void echoErrorCodeInfo(long& code);
    // Prints the lines to the standard output when line 0 has text.
    static void printErrorCodeInfo(long& code);
    // Every line followed by "\n"; empty for 0.
    static CString getErrorCodeInfo(long& code);
    // Shows nothing in this product.
    static void showErrorMessage(CString const& title, CString const& message, CString const& details);
};

} // namespace zek

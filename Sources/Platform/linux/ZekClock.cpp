/*
 * Monotonic time in nanoseconds, unaffected by wall-clock changes: 2 s and 5 ns give 2000000005.
 */
#include "ZekClock.h"

#include <time.h>

namespace zek::platform {

std::uint64_t clockTicks() noexcept {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000u + std::uint64_t(ts.tv_nsec);
}

} // namespace zek::platform

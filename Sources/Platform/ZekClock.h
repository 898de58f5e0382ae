#pragma once
#include <cstdint>

namespace zek::platform {

// Monotonic clock in nanoseconds since an arbitrary start; its timebase is 1/1
// (ticks x numerator / denominator = nanoseconds). Safe on any thread.
std::uint64_t clockTicks() noexcept;
inline constexpr double ClockNumerator = 1.0;
inline constexpr double ClockDenominator = 1.0;

// The timebase as numerator and denominator.
inline void clockTimebase(double& numerator, double& denominator) noexcept {
    numerator = ClockNumerator;
    denominator = ClockDenominator;
}

} // namespace zek::platform

#pragma once
#include <cstdint>

namespace zek::platform {

// Monotonic clock in nanoseconds; its timebase is 1/1.
std::uint64_t clockTicks() noexcept;
inline constexpr double ClockNumerator = 1.0;
inline constexpr double ClockDenominator = 1.0;

} // namespace zek::platform

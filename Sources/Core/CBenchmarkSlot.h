#pragma once
#include <cstdint>

#include "CString.h"

namespace zek {

// A profiling slot: call count, total and peak ticks. The static slots live until
// unload and log their totals then, when they counted any call. Not locked: one
// thread counts into a slot.
class CBenchmarkSlot {
public:
    static constexpr int SlotCount = 8;

    std::uint64_t calls = 0;
    std::uint64_t totalTicks = 0;
    std::uint64_t peakTicks = 0;

    constexpr CBenchmarkSlot() = default;
    ~CBenchmarkSlot();
    CBenchmarkSlot(CBenchmarkSlot const&) = delete;
    CBenchmarkSlot& operator=(CBenchmarkSlot const&) = delete;

    // Counts one call of the given duration.
    void count(std::uint64_t ticks) {
        ++calls;
        totalTicks += ticks;
        if (ticks > peakTicks) peakTicks = ticks;
    }
    // The totals line for slot number index.
    CString format(int index) const;
};

// Fixed tick rate that turns benchmark ticks into time.
inline constexpr double BenchmarkPerfFrequency = 2530000000.0;

extern CBenchmarkSlot BenchmarkSlots[CBenchmarkSlot::SlotCount];

} // namespace zek

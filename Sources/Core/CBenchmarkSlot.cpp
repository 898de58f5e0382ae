/*
 * Turns the ticks gathered in a profiling slot into one line of text, which the destructor logs if
 * the slot counted a call.
 */
#include "CBenchmarkSlot.h"

#include <cstdio>

#include "CConsole.h"

namespace zek {

// Destroyed at unload before the log mutex (102) and the pools (101).
__attribute__((init_priority(103))) CBenchmarkSlot BenchmarkSlots[CBenchmarkSlot::SlotCount];

CBenchmarkSlot::~CBenchmarkSlot() {
    if (calls == 0) return;
    int index = -1;
    // A slot outside the static array matches no element and is logged with index -1.
    for (int i = 0; i < SlotCount; ++i)
        if (this == &BenchmarkSlots[i]) index = i;
    CString line = format(index);
    CConsole::writeToLog(line.getCStr());
}

CString CBenchmarkSlot::format(int index) const {
    // 2,530,000 ticks come out as 1.0 msec.
    const double totalMs = double(totalTicks) / BenchmarkPerfFrequency * 1000.0;
    const double n = double(calls);
    char text[256];
    std::snprintf(text, sizeof text,
                  "BENCH %i: %6.1f msec, %7.0f calls, %.8f ms/call, %4.0f tk/call, peak %4.0f tk", index,
                  totalMs, n, n > 0 ? totalMs / n : 0.0, n > 0 ? double(totalTicks) / n : 0.0,
                  double(peakTicks));
    return CString(text);
}

} // namespace zek

// The record each copy of a host's edit passes through (CHostCopies::take), on the audio thread for
// every automation point.
#include <benchmark/benchmark.h>

#include <vector>

#include "CHostCopies.h"

namespace {

using zek::CHostCopies;
using Way = CHostCopies::Way;

// An edit to the controller, then its copy in process data, found first: time per edit.
void BM_EditAndItsSecondCopy(benchmark::State& state) {
    CHostCopies copies;
    double value = 0.25;
    std::uint64_t block = 0;
    for (auto _ : state) {
        value = value == 0.25 ? 0.75 : 0.25;
        copies.take(Way::Controller, value, 0, block, 0, true);
        benchmark::DoNotOptimize(copies.take(Way::Process, value, 0, ++block, 0, true));
    }
}
BENCHMARK(BM_EditAndItsSecondCopy);

// One block of 16 automated bands at 32 points each, as the audio thread takes them: time per
// block. Argument 1: each band's record first holds a drag of 2,000 edits to the controller whose
// twins never come (the host's engine was stopped), more than a record keeps; 0: empty records.
void BM_AutomatedBlock(benchmark::State& state) {
    constexpr int Bands = 16, Points = 32, Drag = 2000;
    std::vector<CHostCopies> bands(Bands);
    if (state.range(0) != 0)
        for (CHostCopies& copies : bands)
            for (int i = 0; i < Drag; ++i)
                copies.take(Way::Controller, 0.1 + 0.8 * i / Drag, 0, 0, 0, true);
    std::uint64_t block = 0;
    for (auto _ : state) {
        ++block;
        for (CHostCopies& copies : bands)
            for (int i = 0; i < Points; ++i) {
                // A slow ramp whose values the drag's copies do not hold.
                const double value =
                    0.05 + 0.9 * double((block * Points + std::uint64_t(i)) % 100003) / 100003.0;
                benchmark::DoNotOptimize(copies.take(Way::Process, value, 0, block, 0, i == Points - 1));
            }
    }
}
BENCHMARK(BM_AutomatedBlock)->ArgName("full")->Arg(0)->Arg(1);

} // namespace

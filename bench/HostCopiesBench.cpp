// The record each copy of a host's edit passes through (CHostCopies::take), on the audio thread for
// every automation point: time per copy.
#include <benchmark/benchmark.h>

#include "CAudioWrapperVST3Parameter.h"

namespace {

using zek::CHostCopies;
using Way = CHostCopies::Way;

// An edit to the controller, then its copy in process data, found first.
void BM_EditAndItsSecondCopy(benchmark::State& state) {
    CHostCopies copies;
    double value = 0.25;
    std::uint64_t block = 0;
    for (auto _ : state) {
        value = value == 0.25 ? 0.75 : 0.25;
        copies.take(Way::Controller, value, 0, block, true);
        benchmark::DoNotOptimize(copies.take(Way::Process, value, 0, ++block, true));
    }
}
BENCHMARK(BM_EditAndItsSecondCopy);

// Automation alone while the controller's side holds that many copies whose twins never come:
// each point is compared with every one of them.
void BM_AutomationBesideWaitingCopies(benchmark::State& state) {
    CHostCopies copies;
    for (int i = 0; i < state.range(0); ++i)
        copies.take(Way::Controller, 0.5 + 0.0001 * i, 0, 0, true);
    double value = 0.1;
    std::uint64_t block = 0;
    for (auto _ : state) {
        value = value == 0.1 ? 0.2 : 0.1;
        benchmark::DoNotOptimize(copies.take(Way::Process, value, 0, ++block, true));
    }
}
BENCHMARK(BM_AutomationBesideWaitingCopies)->Arg(32)->Arg(CHostCopies::Capacity / 2);

} // namespace

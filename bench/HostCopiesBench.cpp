// The check each copy of a host's edit passes through (CAudioWrapperVST3Parameter::
// takeSecondCopy), on the audio thread for every automation point: time per copy.
#include <benchmark/benchmark.h>

#include "CAudioWrapperVST3Parameter.h"

namespace {

using zek::CAudioWrapperVST3Parameter;
using Way = CAudioWrapperVST3Parameter::Way;

// An edit to the controller, then its copy in process data, found first.
void BM_EditAndItsSecondCopy(benchmark::State& state) {
    CAudioWrapperVST3Parameter p(zek::vst3::ParameterInfo{}, nullptr);
    double value = 0.25;
    for (auto _ : state) {
        value = value == 0.25 ? 0.75 : 0.25;
        if (!p.takeSecondCopy(Way::Controller, value, 0)) p.setNormalized(value);
        benchmark::DoNotOptimize(p.takeSecondCopy(Way::Process, value, 0));
    }
}
BENCHMARK(BM_EditAndItsSecondCopy);

// Automation alone while the controller's side keeps all the first copies it holds: each point is
// compared with every one of them.
void BM_AutomationBesideFullFirstCopies(benchmark::State& state) {
    CAudioWrapperVST3Parameter p(zek::vst3::ParameterInfo{}, nullptr);
    for (int i = 0; i < CAudioWrapperVST3Parameter::FirstCopiesKept; ++i) {
        const double v = 0.5 + 0.001 * i;
        if (!p.takeSecondCopy(Way::Controller, v, 0)) p.setNormalized(v);
    }
    double value = 0.1;
    for (auto _ : state) {
        value = value == 0.1 ? 0.2 : 0.1;
        if (!p.takeSecondCopy(Way::Process, value, 0)) p.setNormalized(value);
    }
}
BENCHMARK(BM_AutomationBesideFullFirstCopies);

} // namespace

// Equaliser DSP: kernel design from a cold and from a warm designer, and the
// partitioned convolver against a plain uniformly partitioned overlap-save convolver
// of the same latency and kernel, timed turn about in one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "CAudioSpline.h"
#include "CDSPBlockManager.h"
#include "CDSPConvolver.h"
#include "CDSPFIREQ.h"
#include "CErrorCode.h"
#include "UniformConvolver.h"

namespace {

using namespace zek;

constexpr int Precision = 64; // design points
constexpr double KernelSeconds = 0.012;
constexpr int SubBlock = 512;   // the wrapper's largest sub-block
constexpr int FirstBlock = 128; // the default latency

// Band gains in dB -> spline over the logarithmic axis -> linear gains at the design
// points, as the spline filter generator does it.
void bandsToPointGains(const CAudioSpline& spline, const std::vector<double>& bandDb,
                       std::vector<double>& grid, std::vector<double>& gains) {
    const int bands = (int)bandDb.size();
    std::vector<double> xs(bands);
    for (int i = 0; i < bands; ++i)
        xs[i] = double(i) / (bands - 1);
    spline.buildSpline(xs.data(), bandDb.data(), bands, grid.data(), (int)grid.size(), 0.0, 5);
    for (int j = 0; j < Precision; ++j)
        gains[j] = std::exp(grid[j] * 0.11512925464970228);
}

// A designer key never used before in this process, so that no repetition of a
// benchmark meets the designer of an earlier one.
double freshRate(double rate) {
    static double offset = 0.0;
    offset += 1e-6;
    return rate + offset;
}

// Band gains with a new value each time: every design misses the kernel cache.
struct GainSource {
    explicit GainSource(int bands) : bandDb(bands), grid(5 * Precision - 4), gains(Precision) {
        if (isError(spline.init(Precision, 0.5, false))) ok = false;
        for (int i = 0; i < bands; ++i)
            bandDb[i] = 6.0 * std::sin(i * 0.7);
    }
    const double* next() {
        bandDb[n % bandDb.size()] += 1e-3;
        ++n;
        bandsToPointGains(spline, bandDb, grid, gains);
        return gains.data();
    }
    CAudioSpline spline;
    std::vector<double> bandDb, grid, gains;
    std::size_t n = 0;
    bool ok = true;
};

// A kernel from a warm designer (its tables made): one design per iteration on the
// calling thread and one worker thread, never a cache hit. Wall time.
void designKernelWarm(benchmark::State& state) {
    const int bands = (int)state.range(0);
    const double rate = (double)state.range(1);
    const bool minPhase = state.range(2) != 0;
    GainSource source(bands);
    CDSPFIREQ* designer = CDSPFIREQ::getObject(rate, KernelSeconds * rate, Precision, 20.0, 20000.0, true);
    if (!designer || !source.ok) {
        state.SkipWithError("designer");
        return;
    }
    std::vector<double> kernel(designer->fullLength - 1);
    for (auto _ : state) {
        if (isError(designer->buildKernel(source.next(), kernel.data(), minPhase, 0)))
            state.SkipWithError("build");
        benchmark::DoNotOptimize(kernel.data());
    }
    state.counters["taps"] = designer->fullLength - 1;
}

// A kernel from a cold designer: the designer's tables for a key not seen before in
// the process, then the first design. Wall time.
void designKernelCold(benchmark::State& state) {
    const double rate = (double)state.range(0);
    GainSource source(16);
    std::vector<double> kernel(int(KernelSeconds * rate) + 4);
    for (auto _ : state) {
        CDSPFIREQ* designer =
            CDSPFIREQ::getObject(freshRate(rate), KernelSeconds * rate, Precision, 20.0, 20000.0, true);
        if (!designer || isError(designer->buildKernel(source.next(), kernel.data(), false, 0)))
            state.SkipWithError("design");
        benchmark::DoNotOptimize(kernel.data());
    }
}

std::vector<double> randomVector(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(rng);
    return v;
}

// The partitioned convolver and the uniform reference with the same kernel and
// block, fed the same signal block by block, timed turn about so that the ratio
// holds while the machine's speed drifts. Reported: ns per sample of each and
// ours / reference (the figure that counts; below 1 is faster).
void convolverVsReference(benchmark::State& state) {
    const int taps = (int)state.range(0);
    const int block = (int)state.range(1);
    CDSPConvolver::prepareTransforms();
    const std::vector<double> kernel = randomVector(taps, 1);
    constexpr int Samples = 8192; // per iteration and convolver
    const std::vector<double> in = randomVector(Samples, 2);
    std::vector<double> out(Samples);
    CDSPBlockManager manager;
    CDSPConvolver ours(&manager, block, kernel.data(), taps);
    UniformConvolver reference(kernel.data(), taps, block);
    if (isError(ours.takeError())) state.SkipWithError("convolver");
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{}, referenceTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int s = 0; s < Samples; s += block)
            ours.process(in.data() + s, out.data() + s, block);
        const auto t1 = Clock::now();
        for (int s = 0; s < Samples; s += block)
            reference.process(in.data() + s, out.data() + s, block);
        const auto t2 = Clock::now();
        oursTime += t1 - t0;
        referenceTime += t2 - t1;
        benchmark::DoNotOptimize(out.data());
    }
    const double samples = double(state.iterations()) * Samples;
    const double oursNs = std::chrono::duration<double, std::nano>(oursTime).count() / samples;
    const double referenceNs = std::chrono::duration<double, std::nano>(referenceTime).count() / samples;
    state.counters["ours_ns"] = oursNs;
    state.counters["ref_ns"] = referenceNs;
    state.counters["ratio"] = referenceNs > 0.0 ? oursNs / referenceNs : 0.0;
    state.counters["levels"] = ours.getLevelCount();
}

// The product's kernel lengths (12 ms at 44.1, 48, 96 and 192 kHz) at blocks of 32
// to 1024 samples.
void productSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"taps", "block"});
    for (int taps : {529, 575, 1151, 2303})
        for (int block = 32; block <= 1024; block *= 2)
            b->Args({taps, block});
}

BENCHMARK(designKernelWarm)
    ->ArgNames({"bands", "rate", "minphase"})
    ->Args({16, 44100, 0})
    ->Args({16, 44100, 1})
    ->Args({64, 48000, 0})
    ->Args({64, 96000, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(designKernelCold)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(convolverVsReference)->Apply(productSizes)->Unit(benchmark::kMicrosecond);

} // namespace

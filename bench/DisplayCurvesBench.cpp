// The editor's display curves: a FIR filter's response split over the calling thread
// and two worker jobs against the same points on one thread, and spectrum curves
// built from a long transform with and without smoothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "CFilterResponse.h"
#include "CObject.h"
#include "CSpectrumBuilder.h"
#include "Filters/CAudioFilterGen.h"

namespace {

using namespace zek;

// The product's kernel length at 44.1 kHz (12 ms) and a wide graph.
std::vector<double> randomTaps(int n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> taps(n);
    for (double& t : taps)
        t = u(rng);
    return taps;
}

// args: taps, points, split (1: two worker jobs and the caller; 0: the caller alone).
void BM_FIRResponse(benchmark::State& state) {
    const int tapCount = (int)state.range(0), points = (int)state.range(1);
    const bool split = state.range(2) != 0;
    const std::vector<double> taps = randomTaps(tapCount);
    CAudioFilterStackItem item;
    for (double t : taps)
        item.taps.add(t);
    CObjectKeeper<CFilterResponse*> response(new CFilterResponse);
    std::vector<double> power(points), db(points);
    const double w0 = 2 * 3.141592653589793 * 20 / 44100, ratio = std::pow(1000.0, 1.0 / (points - 1));
    for (auto _ : state) {
        if (split) {
            response->calcResponse(item, power.data(), db.data(), w0, ratio, points, true);
        } else {
            CFilterResponse::CCalcParams p;
            p.taps = taps.data();
            p.tapCount = tapCount;
            p.power = power.data();
            p.decibels = db.data();
            p.startAngle = w0;
            p.ratio = ratio;
            p.pointCount = points;
            CFilterResponse::CFIRThread::calcResponse(p);
        }
        benchmark::DoNotOptimize(power.data());
    }
    state.counters["ns_per_tap_point"] = benchmark::Counter(
        double(tapCount) * points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FIRResponse)->Args({529, 1000, 1})->Args({529, 1000, 0})->Unit(benchmark::kMicrosecond)->UseRealTime();

// args: transform length, columns, smoothing row.
void BM_SpectrumBuild(benchmark::State& state) {
    const int fftSize = (int)state.range(0);
    CSpectrumBuilder b;
    for (int c = 0; c < 2; ++c) {
        CAudioVizDataSpectrum& s = b.spectra.add();
        s.setLevelCount(fftSize / 2 + 1);
        for (int k = 0; k <= fftSize / 2; ++k)
            s.levels.data[k] = 1.0 / (1 + k) + 1e-4 * c;
        s.sampleRate = 48000;
        s.fftSize = (unsigned)fftSize;
        s.mode = 2;
        b.channelEnabled.add(true);
    }
    b.lowFrequency = 20;
    b.highFrequency = 20000;
    b.pointCount = (int)state.range(1);
    b.smoothing = (int)state.range(2);
    b.levelMin = -120;
    b.levelMax = 0;
    b.bottom = 400;
    for (auto _ : state) {
        b.buildSpectrum(false, true);
        benchmark::DoNotOptimize(b.points.data);
    }
}
BENCHMARK(BM_SpectrumBuild)->Args({8192, 1000, 0})->Args({8192, 1000, 5})->Args({65536, 1000, 10})
    ->Unit(benchmark::kMicrosecond);

} // namespace

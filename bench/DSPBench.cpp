// Equaliser DSP: kernel design time and convolution cost per sample and channel,
// the partitioned convolver against a plain uniformly partitioned overlap-save
// convolver of the same latency and kernel.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "CAudioSpline.h"
#include "CDSPBlockManager.h"
#include "CDSPConvolver.h"
#include "CDSPFIREQ.h"
#include "CErrorCode.h"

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

// One kernel design per iteration for a changed band gain (never a cache hit).
void kernelDesign(benchmark::State& state) {
    const int bands = (int)state.range(0);
    const double rate = (double)state.range(1);
    const bool minPhase = state.range(2) != 0;
    CAudioSpline spline;
    if (isError(spline.init(Precision, 0.5, false))) state.SkipWithError("spline");
    CDSPFIREQ* designer = CDSPFIREQ::getObject(rate, KernelSeconds * rate, Precision, 20.0, 20000.0, true);
    if (!designer) state.SkipWithError("designer");
    std::vector<double> bandDb(bands), grid(5 * Precision - 4), gains(Precision),
        kernel(designer->fullLength - 1);
    for (int i = 0; i < bands; ++i)
        bandDb[i] = 6.0 * std::sin(i * 0.7);
    long n = 0;
    for (auto _ : state) {
        bandDb[n % bands] += 1e-3; // a new gain set each time
        ++n;
        bandsToPointGains(spline, bandDb, grid, gains);
        if (isError(designer->buildKernel(gains.data(), kernel.data(), minPhase, 0)))
            state.SkipWithError("build");
        benchmark::DoNotOptimize(kernel.data());
    }
    state.counters["taps"] = designer->fullLength - 1;
}

// The designer's tables for a key not seen before (once per sample rate in a run).
void designerTables(benchmark::State& state) {
    const double rate = (double)state.range(0);
    double offset = 0.0;
    for (auto _ : state) {
        offset += 1e-6; // a new key each time; designers live until unload
        benchmark::DoNotOptimize(
            CDSPFIREQ::getObject(rate + offset, KernelSeconds * rate, Precision, 20.0, 20000.0, true));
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

void reportPerSample(benchmark::State& state, long samplesPerIteration) {
    state.counters["per_sample"] =
        benchmark::Counter((double)samplesPerIteration,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void partitionedConvolver(benchmark::State& state) {
    const int taps = (int)state.range(0);
    const std::vector<double> kernel = randomVector(taps, 1);
    const std::vector<double> in = randomVector(SubBlock, 2);
    std::vector<double> out(SubBlock);
    CDSPBlockManager manager;
    CDSPConvolver conv(&manager, FirstBlock, kernel.data(), taps);
    if (isError(conv.takeError())) state.SkipWithError("convolver");
    for (auto _ : state) {
        conv.process(in.data(), out.data(), SubBlock);
        benchmark::DoNotOptimize(out.data());
    }
    reportPerSample(state, SubBlock);
    state.counters["levels"] = conv.getLevelCount();
}

// Plain uniformly partitioned overlap-save with FFTW: blocks of FirstBlock, one
// frequency-domain delay line of input spectra, one multiply-accumulate per
// partition and block. Same latency as the partitioned convolver.
class UniformConvolver {
public:
    UniformConvolver(const double* kernel, int taps) : B_(FirstBlock), bins_(FirstBlock + 1) {
        parts_ = (taps + B_ - 1) / B_;
        frame_ = fftw_alloc_real(2 * B_);
        spectrum_ = fftw_alloc_complex(bins_);
        forward_ = fftw_plan_dft_r2c_1d(2 * B_, frame_, spectrum_, FFTW_ESTIMATE);
        inverse_ = fftw_plan_dft_c2r_1d(2 * B_, spectrum_, frame_, FFTW_ESTIMATE);
        kernelSpectra_.resize((size_t)parts_ * 2 * bins_);
        inputSpectra_.assign((size_t)parts_ * 2 * bins_, 0.0);
        for (int p = 0; p < parts_; ++p) {
            std::memset(frame_, 0, sizeof(double) * 2 * B_);
            for (int i = 0; i < B_ && p * B_ + i < taps; ++i)
                frame_[i] = kernel[p * B_ + i] / (2 * B_);
            fftw_execute(forward_);
            std::memcpy(&kernelSpectra_[(size_t)p * 2 * bins_], spectrum_, sizeof(fftw_complex) * bins_);
        }
        history_.assign(2 * B_, 0.0);
        output_.assign(B_, 0.0);
    }
    ~UniformConvolver() {
        fftw_destroy_plan(forward_);
        fftw_destroy_plan(inverse_);
        fftw_free(frame_);
        fftw_free(spectrum_);
    }

    void process(const double* in, double* out, int n) {
        for (int i = 0; i < n; ++i) {
            history_[B_ + fill_] = in[i];
            out[i] = output_[fill_];
            if (++fill_ == B_) block();
        }
    }

private:
    void block() {
        fill_ = 0;
        std::memcpy(frame_, history_.data(), sizeof(double) * 2 * B_);
        std::memmove(history_.data(), history_.data() + B_, sizeof(double) * B_);
        fftw_execute(forward_);
        head_ = (head_ + parts_ - 1) % parts_;
        std::memcpy(&inputSpectra_[(size_t)head_ * 2 * bins_], spectrum_, sizeof(fftw_complex) * bins_);
        double* __restrict acc = reinterpret_cast<double*>(spectrum_);
        std::memset(acc, 0, sizeof(fftw_complex) * bins_);
        for (int p = 0; p < parts_; ++p) {
            const double* __restrict x = &inputSpectra_[(size_t)((head_ + p) % parts_) * 2 * bins_];
            const double* __restrict h = &kernelSpectra_[(size_t)p * 2 * bins_];
            for (int k = 0; k < 2 * bins_; k += 2) {
                acc[k] += x[k] * h[k] - x[k + 1] * h[k + 1];
                acc[k + 1] += x[k] * h[k + 1] + x[k + 1] * h[k];
            }
        }
        fftw_execute(inverse_);
        std::memcpy(output_.data(), frame_ + B_, sizeof(double) * B_);
    }

    int B_, bins_, parts_ = 0, fill_ = 0, head_ = 0;
    double* frame_;
    fftw_complex* spectrum_;
    fftw_plan forward_, inverse_;
    std::vector<double> kernelSpectra_, inputSpectra_; // interleaved complex bins
    std::vector<double> history_, output_;
};

void uniformReference(benchmark::State& state) {
    const int taps = (int)state.range(0);
    const std::vector<double> kernel = randomVector(taps, 1);
    const std::vector<double> in = randomVector(SubBlock, 2);
    std::vector<double> out(SubBlock);
    UniformConvolver conv(kernel.data(), taps);
    for (auto _ : state) {
        conv.process(in.data(), out.data(), SubBlock);
        benchmark::DoNotOptimize(out.data());
    }
    reportPerSample(state, SubBlock);
}

// Kernel lengths: 12 ms at 44.1, 48 and 96 kHz, 100 ms and 500 ms at 48 kHz.
void kernelLengths(benchmark::internal::Benchmark* b) {
    for (int taps : {529, 575, 1151, 4799, 23999})
        b->Arg(taps);
}

BENCHMARK(kernelDesign)
    ->ArgNames({"bands", "rate", "minphase"})
    ->Args({16, 44100, 0})
    ->Args({16, 44100, 1})
    ->Args({64, 48000, 0})
    ->Args({64, 96000, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(designerTables)->Arg(44100)->Arg(48000)->Arg(96000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(partitionedConvolver)->Apply(kernelLengths);
BENCHMARK(uniformReference)->Apply(kernelLengths);

} // namespace

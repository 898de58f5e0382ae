// The spectrum plot's wave-file analysis: a long-term spectrum of a stereo file read
// in blocks, windowed per hop and folded into one accumulator per bin.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "CSpectrum.h"
#include "CWaveFile.h"

namespace {

using namespace zek;

struct NoProgress : CSpectrumProgress {
    bool getIsCancelPressed() const override { return false; }
    long setCurrentProgress(double) override { return 0; }
};

// The file written, removed when the program ends.
std::string WrittenPath;
struct Cleanup {
    ~Cleanup() {
        if (!WrittenPath.empty()) std::filesystem::remove(WrittenPath);
    }
} cleanup;

// Ten seconds of stereo noise at 48 kHz as 32-bit float frames, written once.
std::string const& noiseFile() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("zek-spectrum-bench-" + std::to_string(getpid()) + ".wav"))
                .string();
        const int frames = 480000;
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-0.5, 0.5);
        std::vector<double> left(frames), right(frames);
        for (int i = 0; i < frames; ++i)
            left[i] = u(rng), right[i] = u(rng);
        double const* channels[] = {left.data(), right.data()};
        CWaveFile w;
        w.isFloat = true;
        w.channelCount = 2;
        w.physicalBitDepth = w.realBitDepth = 32;
        w.blockAlign = 8;
        w.sampleRate = 48000;
        w.channelMask = 0;
        WrittenPath = p;
        if (w.saveFile(CString(p.c_str())) || w.writeData(channels, frames) || w.finalize()) return std::string();
        return p;
    }();
    return path;
}

// args: block size N, overlap in percent, mode (1: maximum, 2: average). Counter:
// nanoseconds per frame of the file (both channels), including opening it.
void BM_WaveFileAnalysis(benchmark::State& state) {
    std::string const& path = noiseFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the wave file");
        return;
    }
    const int n = (int)state.range(0), mode = (int)state.range(2);
    const double overlap = state.range(1) / 100.0;
    NoProgress progress;
    CRefCountVariable<bool> cancel(false);
    long long frames = 0;
    for (auto _ : state) {
        CWaveFile file;
        CDataSet::ByteBuffer bytes;
        bool isCancelled = false;
        if (file.loadFile(CString(path.c_str())) ||
            CSpectrum::analyseWaveFile(file, progress, mode, n, overlap, cancel, bytes, isCancelled)) {
            state.SkipWithError("analysis failed");
            return;
        }
        frames = file.sampleCount;
        benchmark::DoNotOptimize(bytes.data);
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WaveFileAnalysis)
    ->Args({4096, 50, 1})
    ->Args({4096, 50, 2})
    ->Args({4096, 75, 1})
    ->Args({32768, 50, 1})
    ->Args({256, 50, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

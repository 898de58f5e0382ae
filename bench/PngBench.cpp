// The pictures of the command-line host: one window's pixels encoded as a PNG file, at the main
// window's size at 100 % and 150 %. Wall time per picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ZekHeadlessWindows.h"

namespace {

// RGBX pixels that compress as an editor's do: flat panels, gradients and fine detail.
std::vector<std::uint8_t> editorLikePixels(int width, int height) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    std::uint32_t noise = 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            noise = noise * 1664525u + 1013904223u;
            bool const panel = (x / 80 + y / 50) % 3 == 0;
            bool const detail = (x % 40) < 2 || (noise >> 28) == 0;
            p[0] = panel ? 40 : std::uint8_t(x * 255 / width);
            p[1] = panel ? 44 : std::uint8_t(y * 255 / height);
            p[2] = detail ? std::uint8_t(noise >> 24) : 60;
            p[3] = 0;
        }
    return pixels;
}

void BM_EncodePng(benchmark::State& state) {
    int const width = int(state.range(0)), height = int(state.range(1));
    std::vector<std::uint8_t> const pixels = editorLikePixels(width, height);
    std::vector<std::uint8_t> png;
    for (auto _ : state) {
        if (!zek::platform::encodePng(width, height, pixels.data(), width * 4, png)) {
            state.SkipWithError("encodePng failed");
            break;
        }
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = double(png.size());
}
BENCHMARK(BM_EncodePng)->Args({640, 400})->Args({960, 600})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

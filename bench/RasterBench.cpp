// The software rasteriser's inner loops over one 128 x 128 sector: a filled
// rectangle, a run-length image layer and a resampled texture layer. Each reports
// megapixels drawn per second (the rate counter "Mpx").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "CColor.h"
#include "CLinearBitmap.h"
#include "CMemoryReader.h"

namespace {

using zek::CLinearBitmap;

constexpr int Side = 128;

void countPixels(benchmark::State& state, double pixelsPerIteration) {
    state.counters["Mpx"] = benchmark::Counter(pixelsPerIteration * 1e-6 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// Red p, green p / 2, blue 255 - p at position p.
void makeColor(zek::CColor& color) {
    std::vector<unsigned char> record(zek::CColor::RecordBytes);
    const double opacity = 1.0;
    std::memcpy(record.data(), &opacity, 8);
    for (int p = 0; p < 256; ++p) {
        record[8 + p] = (unsigned char)p;
        record[8 + 256 + p] = (unsigned char)(p / 2);
        record[8 + 512 + p] = (unsigned char)(255 - p);
    }
    zek::CMemoryReader reader(record.data(), (int)record.size());
    color.readFromStream(reader);
}

struct Sector {
    CLinearBitmap bitmap;
    zek::CColor color;
    Sector() {
        bitmap.resize(Side, Side);
        std::memset(bitmap.getPixels(), 40, (size_t)bitmap.getBytesPerRow() * Side);
        makeColor(color);
    }
};

// Arg: 8-bit alpha, 255 copies.
void BM_FillRect(benchmark::State& state) {
    Sector s;
    const double opacity = double(state.range(0)) / 255.0;
    for (auto _ : state) {
        s.bitmap.drawFilledRect({0, 0, Side, Side}, &s.color, 200, opacity);
        benchmark::ClobberMemory();
    }
    countPixels(state, Side * Side);
}
BENCHMARK(BM_FillRect)->Arg(255)->Arg(128);

// A 2-byte run-length layer of the sector's size shaped like a control's image:
// per row a transparent margin, a translucent edge of 3 pixels, an opaque middle,
// another edge and margin. Arg: opacity in per cent (100 draws at full strength).
std::vector<unsigned char> controlImage() {
    std::vector<unsigned char> data(2 + 4 * Side);
    data[0] = Side & 0xFF;
    data[1] = Side >> 8;
    auto header = [&](int count, int kind) {
        const int h = count * 8 + kind;
        if (count < 32) {
            data.push_back((unsigned char)h);
        } else {
            data.push_back((unsigned char)((h | 4) & 0xFF));
            data.push_back((unsigned char)((h | 4) >> 8));
        }
    };
    for (int r = 0; r < Side; ++r) {
        const std::int32_t offset = (std::int32_t)data.size();
        std::memcpy(&data[2 + 4 * r], &offset, 4);
        const int margin = 4 + r % 8, middle = Side - 2 * (margin + 3);
        header(margin, 0);
        header(3, 1);
        for (int i = 0; i < 3; ++i) {
            data.push_back((unsigned char)(100 + i));
            data.push_back((unsigned char)(60 * (i + 1)));
        }
        header(middle, 2);
        for (int i = 0; i < middle; ++i)
            data.push_back((unsigned char)(r + i));
        header(3, 1);
        for (int i = 0; i < 3; ++i) {
            data.push_back((unsigned char)(100 + i));
            data.push_back((unsigned char)(60 * (3 - i)));
        }
        header(margin, 0);
    }
    return data;
}

void BM_LayerBlit(benchmark::State& state) {
    Sector s;
    const auto data = controlImage();
    CLinearBitmap::CLayerSource layer;
    layer.width = layer.height = Side;
    layer.channels = 2;
    layer.runs = data.data();
    const double opacity = double(state.range(0)) / 100.0;
    for (auto _ : state) {
        s.bitmap.drawLayer(layer, 0, 0, {0, 0, Side, Side}, &s.color, opacity, false, 1.0);
        benchmark::ClobberMemory();
    }
    countPixels(state, Side * Side);
}
BENCHMARK(BM_LayerBlit)->Arg(100)->Arg(50);

// A layer made at scale 1.5 drawn at scale 1 from a texture page, as the product's
// image sets are. Args: bytes per pixel (1, 2 or 4).
void BM_TextureResample(benchmark::State& state) {
    Sector s;
    const int channels = (int)state.range(0), pageSide = Side * 3 / 2 + 8;
    std::vector<unsigned char> page((size_t)pageSide * pageSide * channels);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = (unsigned char)(i * 7 + i / 13);
    CLinearBitmap::CLayerSource layer;
    layer.scale = 1.5;
    layer.width = layer.height = Side * 3 / 2;
    layer.channels = channels;
    layer.page = page.data();
    layer.pageWidth = layer.pageHeight = pageSide;
    layer.textureX = layer.textureY = 2;
    for (auto _ : state) {
        s.bitmap.drawLayer(layer, 0, 0, {0, 0, Side, Side}, &s.color, 1.0, false, 1.0);
        benchmark::ClobberMemory();
    }
    countPixels(state, Side * Side);
}
BENCHMARK(BM_TextureResample)->Arg(1)->Arg(2)->Arg(4);

} // namespace

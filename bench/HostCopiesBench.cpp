// The record each copy of a host's edit passes through (CHostCopies), on the audio thread for
// every automation point.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

// The same cases build against an older record (in the parameter's header, without a time), to
// compare the two.
#if __has_include("CHostCopies.h")
#include "CHostCopies.h"
#else
#include "CAudioWrapperVST3Parameter.h"
#endif

namespace {

using zek::CHostCopies;
using Way = CHostCopies::Way;

// Older records take both ways in one call, with a time (copies taken at time 0 never age out: the
// fullest record) or, older still, without one; the first form the record offers is used.
template <int N> struct Rank : Rank<N - 1> {};
template <> struct Rank<0> {};
template <class C>
auto takeCopy(C& copies, Way way, double value, std::uint64_t block, bool last, Rank<2>)
    -> decltype(copies.inProcess(value, 0u, block, last)) {
    return way == Way::Controller ? copies.toController(value, 0u, block, false)
                                  : copies.inProcess(value, 0u, block, last);
}
template <class C>
auto takeCopy(C& copies, Way way, double value, std::uint64_t block, bool last, Rank<1>)
    -> decltype(copies.take(way, value, 0u, block, std::uint64_t(0), last)) {
    return copies.take(way, value, 0u, block, std::uint64_t(0), last);
}
template <class C> auto takeCopy(C& copies, Way way, double value, std::uint64_t block, bool last, Rank<0>) {
    return copies.take(way, value, 0u, block, last);
}
template <class C> auto takeCopy(C& copies, Way way, double value, std::uint64_t block, bool last) {
    return takeCopy(copies, way, value, block, last, Rank<2>{});
}

// An edit to the controller, then its copy in process data, found first: time per edit.
void BM_EditAndItsSecondCopy(benchmark::State& state) {
    CHostCopies copies;
    double value = 0.25;
    std::uint64_t block = 0;
    for (auto _ : state) {
        value = value == 0.25 ? 0.75 : 0.25;
        takeCopy(copies, Way::Controller, value, block, true);
        benchmark::DoNotOptimize(takeCopy(copies, Way::Process, value, ++block, true));
    }
}
BENCHMARK(BM_EditAndItsSecondCopy);

// The records of 16 bands, made anew before each timed block, each first holding a stopped host's
// drag to the controller (none: empty records). A copy to the controller waits for its twin a few
// blocks, and a block's points pair with the drag's copies and end the wait of the older ones, so
// a record filled once would be empty after the first blocks.
class Records {
public:
    Records(int bands, std::vector<double> drag) : records_(std::size_t(bands)), drag_(std::move(drag)) {}
    // Made anew, the drag's copies taken at block `block`.
    void refill(std::uint64_t block) {
        for (std::optional<CHostCopies>& r : records_) {
            r.emplace();
            for (double v : drag_)
                takeCopy(*r, Way::Controller, v, block, true);
        }
    }
    std::size_t size() const { return records_.size(); }
    CHostCopies& operator[](std::size_t i) { return *records_[i]; }

private:
    std::vector<std::optional<CHostCopies>> records_;
    std::vector<double> drag_;
};

// Each iteration: the records filled again (not timed), then one block of points for each band,
// point(block, band, i) its i-th of `points`; manual time, the block alone.
template <class Point>
void timeFullBlocks(benchmark::State& state, Records& records, int points, Point const& point) {
    std::uint64_t block = 0;
    double seconds = 0;
    for (auto _ : state) {
        records.refill(block++);
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t b = 0; b < records.size(); ++b)
            for (int i = 0; i < points; ++i)
                benchmark::DoNotOptimize(
                    takeCopy(records[b], Way::Process, point(block, b, i), block, i == points - 1));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
    }
    // Of the timed blocks alone (a rate counter would count the refills' time too).
    state.counters["ns_per_point"] =
        1e9 * seconds / (double(state.iterations()) * double(records.size()) * points);
}

// One block of 16 automated bands at 32 points each, as the audio thread takes them: time per
// block. Argument 1: each band's record holds a drag of 2,000 edits to the controller whose twins
// never come (the host's engine was stopped), more than a record keeps, as the block begins;
// 0: empty records.
void BM_AutomatedBlock(benchmark::State& state) {
    constexpr int Bands = 16, Points = 32, Drag = 2000;
    std::vector<double> drag;
    for (int i = 0; state.range(0) != 0 && i < Drag; ++i)
        drag.push_back(0.1 + 0.8 * i / Drag);
    Records records(Bands, drag);
    // A slow ramp whose values the drag's copies do not hold (most lie in the range the record
    // keeps of its older copies, and pair there).
    timeFullBlocks(state, records, Points, [](std::uint64_t block, std::size_t, int i) {
        return 0.05 + 0.9 * double((block * Points + std::uint64_t(i)) % 100003) / 100003.0;
    });
}
// A fixed count of blocks a run: each iteration's untimed refill costs far more than its block.
BENCHMARK(BM_AutomatedBlock)
    ->ArgName("full")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// A full session: 40 instances of 16 automated bands, 640 records, one point a band a block; between
// two instances' blocks the instance's own work (filters, buffers) passes a buffer of 256 KB through
// the caches, so that each record is cold when its points come. Time of the takes alone per cycle of
// 40 blocks (manual time). Argument 0: flat lanes (the same value each block), 1: moving lanes (two
// points a block, new values).
void BM_SessionRecords(benchmark::State& state) {
    constexpr int Instances = 40, Bands = 16;
    const bool moving = state.range(0) != 0;
    std::vector<CHostCopies> records(Instances * Bands);
    std::vector<unsigned char> other(256 * 1024);
    std::uint64_t block = 0, sum = 0;
    for (auto _ : state) {
        ++block;
        double seconds = 0.0;
        for (int n = 0; n < Instances; ++n) {
            for (std::size_t i = 0; i < other.size(); i += 64)
                sum += other[i]++;
            const auto t0 = std::chrono::steady_clock::now();
            for (int b = 0; b < Bands; ++b) {
                CHostCopies& copies = records[std::size_t(n * Bands + b)];
                if (moving) {
                    const double v = 0.25 + 0.5 * double((block * 3 + std::uint64_t(b) * 7) % 64) / 63.0;
                    benchmark::DoNotOptimize(takeCopy(copies, Way::Process, v, block, false));
                    benchmark::DoNotOptimize(takeCopy(copies, Way::Process, 1.0 - v, block, true));
                } else {
                    benchmark::DoNotOptimize(takeCopy(copies, Way::Process, 0.5, block, true));
                }
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        state.SetIterationTime(seconds);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SessionRecords)
    ->ArgName("moving")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Values no record keeps apart cheaply, 16 bands at a point a sample of a 512-sample block, each
// record first holding a stopped host's drag of 2,000 such values to the controller. Argument 0:
// distinct floats that share one bucket of a hash of the float's bits (of a 1,024-bucket table);
// 1: distinct doubles that round to one float; 2: a plain ramp, for comparison. Time per block.
std::vector<double> collidingValues(int kind, int count) {
    std::vector<double> values;
    if (kind == 0) {
        const auto bucket = [](float f) {
            return ((std::bit_cast<std::uint32_t>(f) * 0x9E3779B1u) >> 16) & 1023u;
        };
        const std::uint32_t target = bucket(0.1f);
        for (std::uint32_t bits = std::bit_cast<std::uint32_t>(0.1f); int(values.size()) < count; ++bits)
            if (bucket(std::bit_cast<float>(bits)) == target)
                values.push_back(double(std::bit_cast<float>(bits)));
    } else {
        for (int i = 0; i < count; ++i)
            values.push_back(kind == 1 ? 0.5 + 1e-12 * (i + 1) : 0.05 + 0.9 * i / count);
    }
    return values;
}

void BM_CollidingValues(benchmark::State& state) {
    constexpr int Bands = 16, Points = 512, Drag = 2000;
    const std::vector<double> values = collidingValues(int(state.range(0)), Drag + 4096);
    Records records(Bands, std::vector<double>(values.begin(), values.begin() + Drag));
    timeFullBlocks(state, records, Points, [&](std::uint64_t block, std::size_t, int i) {
        return values[Drag + std::size_t((block * Points + std::uint64_t(i)) % 4096)];
    });
}
BENCHMARK(BM_CollidingValues)
    ->ArgName("kind")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// 5,000 points a band in one block, 16 bands, new values each block: time per block, and per point.
void BM_ManyPointsOneBlock(benchmark::State& state) {
    constexpr int Bands = 16, Points = 5000;
    std::vector<CHostCopies> bands(Bands);
    std::uint64_t block = 0;
    for (auto _ : state) {
        ++block;
        for (CHostCopies& copies : bands)
            for (int i = 0; i < Points; ++i) {
                const double v = 0.05 + 0.9 * double((block * Points + std::uint64_t(i)) % 100003) / 100003.0;
                benchmark::DoNotOptimize(takeCopy(copies, Way::Process, v, block, i == Points - 1));
            }
    }
    // Points per nanosecond, inverted.
    state.counters["ns_per_point"] =
        benchmark::Counter(double(state.iterations()) * Bands * Points / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ManyPointsOneBlock)->Unit(benchmark::kMicrosecond);

} // namespace

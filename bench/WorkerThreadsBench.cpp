// What ending the idle worker threads costs the next kernel design, which runs on the audio
// thread: the design with an idle thread to take, and with the idle list emptied before it, as
// after an instance or a window renderer went; and one pooled job alone, on an idle thread and on
// a thread made for it. Wall time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "CDSPFIREQ.h"
#include "CErrorCode.h"
#include "CWorkerThreadPool.h"

namespace {

using namespace zek;

struct Nothing : CWorkerThread {
    long performWork() override { return 0; }
};

// Band gains with a new value each time, so that no design is a cache hit.
std::vector<double> nextGains(int precision) {
    static int n = 0;
    std::vector<double> gains(precision);
    for (int j = 0; j < precision; ++j)
        gains[j] = std::exp(0.05 * std::sin(0.3 * j + 1e-3 * ++n));
    return gains;
}

// Arg 0: the product's kernel (12 ms at 48 kHz, 64 design points); arg 1: 1 when the idle
// threads end before each design.
void designKernel(benchmark::State& state) {
    const double rate = 48000.0;
    CDSPFIREQ* designer = CDSPFIREQ::getObject(rate, 0.012 * rate, 64, 20.0, 20000.0, true);
    if (!designer) {
        state.SkipWithError("designer");
        return;
    }
    const bool ended = state.range(0) != 0;
    std::vector<double> kernel(designer->fullLength - 1);
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<double> gains = nextGains(64);
        if (ended) CWorkerThreadPool::finishPersistentThreads();
        state.ResumeTiming();
        if (isError(designer->buildKernel(gains.data(), kernel.data(), false, 0))) state.SkipWithError("build");
        benchmark::DoNotOptimize(kernel.data());
    }
}

// One job that does nothing: its pool's add, start, wait and destruction.
void pooledJob(benchmark::State& state) {
    const bool ended = state.range(0) != 0;
    for (auto _ : state) {
        if (ended) {
            state.PauseTiming();
            CWorkerThreadPool::finishPersistentThreads();
            state.ResumeTiming();
        }
        CWorkerThreadPool pool;
        if (isError(pool.add(new Nothing))) state.SkipWithError("add");
        pool.start();
        if (isError(pool.wait())) state.SkipWithError("wait");
    }
}

BENCHMARK(designKernel)->ArgName("threadsEnded")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(pooledJob)->ArgName("threadsEnded")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

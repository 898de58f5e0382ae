/*
 * Times the pool allocator against malloc with the same loop. Each iteration allocates a whole
 * batch and then frees it in the same order, so every thread holds up to 256 live blocks.
 */
#include "CMemoryBlockPoolAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int Batch = 256;

void poolAllocFree(benchmark::State& state) {
    zek::CMemoryBlockPoolAllocator::PassThrough.store(false);
    std::vector<void*> blocks(Batch);
    const unsigned long size = state.range(0);
    for (auto _ : state) {
        for (void*& p : blocks) p = zek::CMemoryBlockPoolAllocator::allocmem(size);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks) zek::freemem(p);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}

void systemAllocFree(benchmark::State& state) {
    std::vector<void*> blocks(Batch);
    const unsigned long size = state.range(0);
    for (auto _ : state) {
        for (void*& p : blocks) p = std::malloc(size);
        // Makes the pointers observable, so the compiler cannot drop the malloc and free pairs.
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}

// Runs with 1, 2, 4 and 8 threads, rated by wall time.
BENCHMARK(poolAllocFree)->Arg(32)->Arg(256)->Arg(2000)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(systemAllocFree)->Arg(32)->Arg(256)->Arg(2000)->ThreadRange(1, 8)->UseRealTime();

} // namespace

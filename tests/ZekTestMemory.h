#pragma once
// Simulated exhaustion of system memory for the scope of a test.
#include <cstddef>
#include <cstdlib>

#include "CMemoryBlockPoolAllocator.h"

namespace zek::test {

// While alive, the pool's system allocations of at least `from` bytes fail on the
// constructing thread; smaller ones (error records, strings) still succeed.
class ScopedSystemAllocFailure {
public:
    explicit ScopedSystemAllocFailure(std::size_t from = 0) : saved_(CMemoryBlockPoolAllocator::SystemAlloc) {
        threshold() = from;
        armed() = true;
        CMemoryBlockPoolAllocator::SystemAlloc = &failing;
    }
    ~ScopedSystemAllocFailure() {
        armed() = false;
        CMemoryBlockPoolAllocator::SystemAlloc = saved_;
    }
    ScopedSystemAllocFailure(ScopedSystemAllocFailure const&) = delete;
    ScopedSystemAllocFailure& operator=(ScopedSystemAllocFailure const&) = delete;

private:
    static bool& armed() {
        static thread_local bool a = false;
        return a;
    }
    static std::size_t& threshold() {
        static thread_local std::size_t t = 0;
        return t;
    }
    static void* failing(std::size_t n) { return armed() && n >= threshold() ? nullptr : std::malloc(n); }

    void* (*saved_)(std::size_t);
};

} // namespace zek::test

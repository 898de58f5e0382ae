#pragma once
// Simulated exhaustion of system memory for the scope of a test, and a count of what the system
// hands out.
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

// While alive, counts the bytes of the pool's system allocations on the constructing thread. In
// sanitizer builds every pool block comes from the system, so the count measures the work of
// building texts: a text grown a few characters at a time is allocated again and again.
class ScopedSystemAllocCount {
public:
    ScopedSystemAllocCount() : saved_(CMemoryBlockPoolAllocator::SystemAlloc) {
        bytes() = 0;
        armed() = true;
        CMemoryBlockPoolAllocator::SystemAlloc = &counting;
    }
    ~ScopedSystemAllocCount() {
        armed() = false;
        CMemoryBlockPoolAllocator::SystemAlloc = saved_;
    }
    ScopedSystemAllocCount(ScopedSystemAllocCount const&) = delete;
    ScopedSystemAllocCount& operator=(ScopedSystemAllocCount const&) = delete;

    std::size_t getBytes() const { return bytes(); }

private:
    static bool& armed() {
        static thread_local bool a = false;
        return a;
    }
    static std::size_t& bytes() {
        static thread_local std::size_t b = 0;
        return b;
    }
    static void* counting(std::size_t n) {
        if (armed()) bytes() += n;
        return std::malloc(n);
    }

    void* (*saved_)(std::size_t);
};

} // namespace zek::test

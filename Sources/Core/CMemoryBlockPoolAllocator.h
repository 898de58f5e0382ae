#pragma once
#include <atomic>
#include <cstddef>

#include "ZekAtomicLifo.h"
#include "ZekSpinLock.h"

namespace zek {

// One size class of the pool allocator: fixed-size blocks carved from chunks that
// grow 1, 2, 4 ... up to the block limit and are freed only at unload.
// Thread-safe; allocation from a non-empty free list takes no lock.
class CMemoryBlockPool {
public:
    void init(int size, unsigned char classIndex);
    // Adds a chunk and returns its first block, or a block freed meanwhile; null
    // when the system has no memory for the chunk (the pool is left as it was).
    void* allocateBlocks();
    void* pop() noexcept { return freeList_.pop(); }
    void push(void* block) noexcept { freeList_.push(block); }
    // Frees every chunk, newest first.
    void destroy() noexcept;

    int blockLimit() const { return blockLimit_; }
    int stride() const { return stride_; }
    int nextChunkCount() const { return nextChunkCount_; }
    unsigned char classIndex() const { return classIndex_; }
    void* chunkList() const { return chunkList_; }

private:
    platform::SpinLock growLock_;
    int blockLimit_ = 0;
    int stride_ = 0;
    unsigned char classIndex_ = 0;
    platform::AtomicLifo freeList_;
    int nextChunkCount_ = 1;
    void* chunkList_ = nullptr;
};

// The allocator behind every framework allocation: 255 pools of 16 to 4080 bytes
// and system-allocated large blocks. Every block is 16-byte aligned with its class
// byte (0-254 pool, 255 large) just in front. Safe on any thread, the audio thread
// included once a pool has blocks.
// Out of memory: allocmem and reallocmem return null when the system allocator
// does (reallocmem then leaves p untouched), and so does new of every framework
// class; callers check.
class CMemoryBlockPoolAllocator {
public:
    static constexpr int PoolCount = 255;
    static constexpr unsigned long MaxPoolSize = 4080;
    static constexpr unsigned char LargeClass = 255;
    // Larger requests are refused rather than wrapped around by the block header.
    static constexpr unsigned long MaxLargeSize = ~0ul >> 1;

    static void init();
    static void* allocmem(unsigned long n);
    static void* reallocmem(void* p, unsigned long n);
    static void freemem_inner(void* p);

    // Size class of a request: 0 for 0..16 bytes, 254 for 4065..4080, 255 beyond.
    static unsigned char classOf(unsigned long n) {
        return n > MaxPoolSize ? LargeClass : (n == 0 ? 0 : (unsigned char)((n + 15) / 16 - 1));
    }
    static unsigned char classByte(const void* p) { return static_cast<const unsigned char*>(p)[-1]; }
    // Usable size of a live block.
    static unsigned long blockSize(const void* p);

    // When set, every request becomes a large block from the system allocator, so
    // memory checkers see each one. Blocks are released by their class byte, so the
    // switch may change while blocks of either kind are alive.
    static std::atomic<bool> PassThrough;
    // Where chunks and large blocks come from (std::malloc); tests replace it to
    // simulate exhaustion.
    static void* (*SystemAlloc)(std::size_t);

    static CMemoryBlockPool Pools[PoolCount];
};

inline void freemem(void* p) {
    if (p) CMemoryBlockPoolAllocator::freemem_inner(p);
}

// Root base of framework classes: new and delete go through the pool. new is
// noexcept, so it yields null when memory runs out (no constructor runs) and the
// compiler keeps the callers' null checks.
class CCheckedObject {
public:
    static void* operator new(std::size_t size) noexcept { return CMemoryBlockPoolAllocator::allocmem(size); }
    static void operator delete(void* p) { freemem(p); }
    static void* operator new[](std::size_t size) noexcept {
        return CMemoryBlockPoolAllocator::allocmem(size);
    }
    static void operator delete[](void* p) { freemem(p); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

// The allocator parameter of the framework's containers and strings.
class CZekMemAllocator : public CCheckedObject {
public:
    static void* allocate(unsigned long n) { return CMemoryBlockPoolAllocator::allocmem(n); }
    static void* reallocate(void* p, unsigned long n) { return CMemoryBlockPoolAllocator::reallocmem(p, n); }
    static void release(void* p) { freemem(p); }
};

} // namespace zek

/*
 * Hands out 16-byte aligned blocks, from a free list per size class up to 4080 bytes and directly
 * from the system above that. A request is mapped to a class, the class picks the pool, and an
 * empty pool grows by a chunk. Release and size queries start from the class byte in front of the
 * block, so writing before a block's start breaks both.
 */
#include "CMemoryBlockPoolAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zek {

#ifdef ZEK_POOL_PASSTHROUGH
std::atomic<bool> CMemoryBlockPoolAllocator::PassThrough{true};
#else
std::atomic<bool> CMemoryBlockPoolAllocator::PassThrough{false};
#endif

void* (*CMemoryBlockPoolAllocator::SystemAlloc)(std::size_t) = &std::malloc;

// Constant-initialised, so usable before any dynamic initialisation runs.
CMemoryBlockPool CMemoryBlockPoolAllocator::Pools[CMemoryBlockPoolAllocator::PoolCount];

namespace {

// First 16-byte boundary at least 10 bytes after start.
inline unsigned char* firstBlockOf(void* start) {
    auto s = reinterpret_cast<std::uintptr_t>(start);
    // The offset runs from 10 to 25, hence the 25 extra bytes in allocLarge; a start on a 16-byte
    // boundary gives 16.
    return reinterpret_cast<unsigned char*>(s + 25 - ((s + 9) % 16));
}

void* allocLarge(unsigned long n) {
    if (n > CMemoryBlockPoolAllocator::MaxLargeSize) return nullptr;
    auto* start = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::SystemAlloc(n + 25));
    if (!start) return nullptr;
    // Each of these bytes holds its own index, so the one at p - 10 tells its distance from start.
    // With an offset of 16 it is 6, and freemem_inner steps back 10 + 6 bytes.
    for (int i = 0; i < 16; ++i) start[i] = (unsigned char)i;
    unsigned char* p = firstBlockOf(start);
    std::uint64_t size = n;
    // The size fills p - 9 to p - 2, between the index byte and the class byte; memcpy copes with
    // the unaligned address.
    std::memcpy(p - 9, &size, sizeof size);
    p[-1] = CMemoryBlockPoolAllocator::LargeClass;
    return p;
}

std::uint64_t largeSize(const void* p) {
    std::uint64_t size;
    std::memcpy(&size, static_cast<const unsigned char*>(p) - 9, sizeof size);
    return size;
}

// The pools live until the very end: their guard is constructed before, and so
// destroyed after, every other static object of the library.
struct PoolLifetime {
    PoolLifetime() { CMemoryBlockPoolAllocator::init(); }
    ~PoolLifetime() {
        for (int i = CMemoryBlockPoolAllocator::PoolCount - 1; i >= 0; --i)
            CMemoryBlockPoolAllocator::Pools[i].destroy();
    }
};
__attribute__((init_priority(101))) PoolLifetime ThePoolLifetime;

} // namespace

void CMemoryBlockPool::init(int size, unsigned char classIndex) {
    classIndex_ = classIndex;
    nextChunkCount_ = 1;
    // Adds 16 bytes to the class size, the last of which holds the next block's class byte: 16
    // gives 32, 4080 gives 4096.
    stride_ = ((size < 8 ? 8 : size) + 16) / 16 * 16;
    blockLimit_ = stride_ >= 2048 ? 64 : 128;
}

void* CMemoryBlockPool::allocateBlocks() {
    // While another thread grows the pool, this one keeps trying for a pushed or freed block
    // instead of adding a second chunk.
    while (!growLock_.tryLock()) {
        if (void* block = freeList_.pop()) return block;
    }
    const int count = nextChunkCount_;
    auto* chunk = static_cast<unsigned char*>(
        CMemoryBlockPoolAllocator::SystemAlloc(std::size_t(count) * stride_ + 24));
    if (!chunk) {
        growLock_.unlock();
        return nullptr;
    }
    *reinterpret_cast<void**>(chunk) = chunkList_;
    chunkList_ = chunk;

    unsigned char* first = firstBlockOf(chunk);
    first[-1] = classIndex_;
    for (int k = 1; k < count; ++k) {
        unsigned char* block = first + std::size_t(k) * stride_;
        block[-1] = classIndex_;
        freeList_.push(block);
    }
    if (nextChunkCount_ < blockLimit_) nextChunkCount_ *= 2;
    growLock_.unlock();
    // Kept off the free list, so no other thread can take it first.
    return first;
}

void CMemoryBlockPool::destroy() noexcept {
    void* chunk = chunkList_;
    while (chunk) {
        // Read before the free, because the link lies in the chunk itself.
        void* previous = *static_cast<void**>(chunk);
        std::free(chunk);
        chunk = previous;
    }
    chunkList_ = nullptr;
    freeList_.reset();
    nextChunkCount_ = 1;
}

void CMemoryBlockPoolAllocator::init() {
    for (int i = 0; i < PoolCount; ++i) Pools[i].init((i + 1) * 16, (unsigned char)i);
}

void* CMemoryBlockPoolAllocator::allocmem(unsigned long n) {
    if (n > MaxPoolSize) return allocLarge(n);
    const unsigned char c = classOf(n);
    // Rounded to the class size so callers may use the same bytes either way.
    if (PassThrough.load(std::memory_order_relaxed)) return allocLarge((c + 1) * 16ul);
    CMemoryBlockPool& pool = Pools[c];
    if (void* block = pool.pop()) return block;
    return pool.allocateBlocks();
}

unsigned long CMemoryBlockPoolAllocator::blockSize(const void* p) {
    const unsigned char c = classByte(p);
    return c == LargeClass ? (unsigned long)largeSize(p) : (c + 1) * 16ul;
}

void* CMemoryBlockPoolAllocator::reallocmem(void* p, unsigned long n) {
    if (!p) return allocmem(n);
    const unsigned long old = blockSize(p);
    void* block = allocmem(n);
    if (!block) return nullptr;
    // The old size is the usable one, not the size once requested: moving a 32-byte block to 100
    // bytes copies 32.
    std::memcpy(block, p, old < n ? old : n);
    freemem_inner(p);
    return block;
}

// p must not be null, since the byte before it is read at once; freemem filters null out.
void CMemoryBlockPoolAllocator::freemem_inner(void* p) {
    auto* bytes = static_cast<unsigned char*>(p);
    const unsigned char c = bytes[-1];
    if (c == LargeClass) {
        std::free(bytes - 10 - bytes[-10]);
        return;
    }
    Pools[c].push(p);
}

} // namespace zek

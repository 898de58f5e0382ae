/*
 * Tests a block allocator that serves small requests from pools of fixed block sizes and takes
 * larger ones from the system. A class byte just before each block tells where it belongs, so a
 * block can be released or moved even after the mode has changed. Tests that depend on pooling
 * hold a PoolMode object, because the PassThrough switch is shared by the whole program. Chunk
 * growth is checked on private pools, whose state no other test can disturb.
 */
#include "CMemoryBlockPoolAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "ZekTestMemory.h"

namespace zek::memory_block_pool_allocator_test {
namespace {

bool aligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

// Runs a test body with real pools even in builds that pass blocks to the system.
class PoolMode {
public:
    // The exchange switches pass-through off and fetches the old setting in one step; the
    // destructor puts it back even when a fatal assertion leaves the test early.
    PoolMode() : saved_(CMemoryBlockPoolAllocator::PassThrough.exchange(false)) {}
    ~PoolMode() { CMemoryBlockPoolAllocator::PassThrough.store(saved_); }

private:
    bool saved_;
};

TEST(PoolAllocator, SizeClasses) {
    struct Case {
        // Class c covers sizes 16c + 1 to 16c + 16, and size 0 shares class 0. So 4065 = 254 * 16
        // + 1 is the first size of class 254, 4080 the last, and 4081 falls into class 255, used
        // for blocks too large for a pool.
        unsigned long n;
        int cls;
    } cases[] = {{0, 0}, {1, 0}, {16, 0}, {17, 1}, {32, 1}, {33, 2}, {4065, 254}, {4080, 254}, {4081, 255}};
    for (const Case& c : cases) EXPECT_EQ(CMemoryBlockPoolAllocator::classOf(c.n), c.cls) << c.n;
}

TEST(PoolAllocator, PoolGeometry) {
    struct Row {
        // The stride is the block size of the class plus 16 bytes: pool 125 has blocks of 126 * 16
        // = 2016 bytes and a stride of 2032.
        int pool, stride, limit;
    } rows[] = {{0, 32, 128}, {1, 48, 128}, {125, 2032, 128}, {126, 2048, 64}, {254, 4096, 64}};
    for (const Row& r : rows) {
        const CMemoryBlockPool& pool = CMemoryBlockPoolAllocator::Pools[r.pool];
        EXPECT_EQ(pool.stride(), r.stride) << r.pool;
        EXPECT_EQ(pool.blockLimit(), r.limit) << r.pool;
        EXPECT_EQ(pool.classIndex(), r.pool);
    }
}

TEST(PoolAllocator, PoolBlocksCarryTheirClass) {
    PoolMode mode;
    struct Case {
        unsigned long n;
        int cls;
    } cases[] = {{0, 0}, {16, 0}, {17, 1}, {4080, 254}};
    for (const Case& c : cases) {
        void* p = CMemoryBlockPoolAllocator::allocmem(c.n);
        EXPECT_TRUE(aligned16(p)) << c.n;
        EXPECT_EQ(CMemoryBlockPoolAllocator::classByte(p), c.cls) << c.n;
        // A pooled block reports the size of its class, not the size asked for: 17 bytes give
        // class 1 and 32 usable bytes. The fill below writes all of them.
        EXPECT_EQ(CMemoryBlockPoolAllocator::blockSize(p), (c.cls + 1) * 16ul);
        std::memset(p, 0xAB, CMemoryBlockPoolAllocator::blockSize(p));
        freemem(p);
    }
}

TEST(PoolAllocator, LargeBlockLayout) {
    for (unsigned long n : {4081ul, 5000ul, 100000ul}) {
        auto* p = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(n));
        EXPECT_TRUE(aligned16(p));
        EXPECT_EQ(p[-1], 255);
        EXPECT_EQ(CMemoryBlockPoolAllocator::blockSize(p), n);
        EXPECT_LE(p[-10], 15);
        std::memset(p, 0x5A, n);
        freemem(p);
    }
}

// A private pool shows the chunk sequence without interference from other users.
TEST(PoolAllocator, ChunksGrowAndFreedBlocksAreReusedLastInFirstOut) {
    CMemoryBlockPool pool{};
    pool.init(48, 2);
    void* first = pool.allocateBlocks(); // chunk of 1
    EXPECT_EQ(pool.nextChunkCount(), 2);
    EXPECT_EQ(pool.pop(), nullptr);
    void* second = pool.allocateBlocks(); // chunk of 2: one returned, one left over
    void* chunkAfterSecond = pool.chunkList();
    // The chunk of 2 left one block on the free list, so this pop adds no chunk. The left-over
    // block lies one stride above the returned one.
    void* third = pool.pop();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(pool.chunkList(), chunkAfterSecond);
    EXPECT_EQ(static_cast<char*>(third) - static_cast<char*>(second), pool.stride());
    for (void* p : {first, second, third}) {
        EXPECT_TRUE(aligned16(p));
        EXPECT_EQ(CMemoryBlockPoolAllocator::classByte(p), 2);
    }
    pool.push(second);
    pool.push(first);
    EXPECT_EQ(pool.pop(), first);
    EXPECT_EQ(pool.pop(), second);
    EXPECT_EQ(pool.pop(), nullptr);

    int counts[12];
    for (int& c : counts) {
        c = pool.nextChunkCount();
        pool.allocateBlocks();
        // Emptying the free list forces the next round to add a chunk again.
        while (pool.pop()) {
        }
    }
    // Chunks of 1 and 2 exist already, so the count goes on at 4. It doubles up to the block limit
    // of 128, reached in the sixth round, and stays there.
    const int expected[12] = {4, 8, 16, 32, 64, 128, 128, 128, 128, 128, 128, 128};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(counts[i], expected[i]) << i;
    pool.destroy();
}

TEST(PoolAllocator, ReleasedBlockIsNextOfItsPool) {
    PoolMode mode;
    void* a = CMemoryBlockPoolAllocator::allocmem(100);
    freemem(a);
    // 97 and 100 both round up to 112 bytes, class 6, so this request takes the block just freed.
    void* b = CMemoryBlockPoolAllocator::allocmem(97);
    EXPECT_EQ(a, b);
    freemem(b);
}

TEST(PoolAllocator, ReallocMovesAndCopies) {
    PoolMode mode;
    void* p = CMemoryBlockPoolAllocator::reallocmem(nullptr, 40);
    EXPECT_EQ(CMemoryBlockPoolAllocator::classByte(p), 2);
    freemem(p);

    auto* small = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(48));
    for (int i = 0; i < 48; ++i) small[i] = (unsigned char)i;
    // Going from 48 to 20 bytes changes the class from 2 to 1, so the data moves, and no more than
    // 20 bytes may be copied.
    auto* shrunk = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::reallocmem(small, 20));
    EXPECT_NE(shrunk, small);
    EXPECT_EQ(CMemoryBlockPoolAllocator::classByte(shrunk), 1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(shrunk[i], i);
    freemem(shrunk);

    auto* large = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(5000));
    for (int i = 0; i < 5000; ++i) large[i] = (unsigned char)(i * 7);
    auto* grown = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::reallocmem(large, 6000));
    EXPECT_EQ(CMemoryBlockPoolAllocator::blockSize(grown), 6000u);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(grown[i], (unsigned char)(i * 7));
    freemem(grown);
}

TEST(PoolAllocator, BlocksOfEitherModeAreReleasedByClassByte) {
    PoolMode mode;
    CMemoryBlockPoolAllocator::PassThrough.store(true);
    void* passed = CMemoryBlockPoolAllocator::allocmem(24);
    CMemoryBlockPoolAllocator::PassThrough.store(false);
    // In a pool 24 bytes would be class 1. Passed to the system, the block gets class byte 255,
    // yet its size is still rounded up to 32.
    EXPECT_EQ(CMemoryBlockPoolAllocator::classByte(passed), 255);
    EXPECT_EQ(CMemoryBlockPoolAllocator::blockSize(passed), 32u);
    void* pooled = CMemoryBlockPoolAllocator::reallocmem(passed, 24);
    EXPECT_EQ(CMemoryBlockPoolAllocator::classByte(pooled), 1);
    freemem(pooled);
}

struct Checked : CCheckedObject {
    int value[10];
};

TEST(PoolAllocator, CheckedObjectsComeFromThePool) {
    PoolMode mode;
    Checked* object = new Checked;
    EXPECT_EQ(CMemoryBlockPoolAllocator::classByte(object), CMemoryBlockPoolAllocator::classOf(sizeof(Checked)));
    delete object;
    Checked* none = nullptr;
    delete none;
    freemem(nullptr);
}

TEST(PoolAllocator, ExhaustedSystemMemoryGivesNullAndLeavesThePoolUsable) {
    PoolMode mode;
    {
        test::ScopedSystemAllocFailure failure;
        EXPECT_EQ(CMemoryBlockPoolAllocator::allocmem(5000), nullptr);
        // A private pool without chunks must go to the system for its first block.
        CMemoryBlockPool pool{};
        pool.init(64, 3);
        // A failed growth must leave the pool as it was: no chunk linked and the next count still
        // 1.
        EXPECT_EQ(pool.allocateBlocks(), nullptr);
        EXPECT_EQ(pool.chunkList(), nullptr);
        EXPECT_EQ(pool.nextChunkCount(), 1);
        // The grow lock was released: the next try succeeds once memory is back.
        CMemoryBlockPoolAllocator::SystemAlloc = &std::malloc;
        void* block = pool.allocateBlocks();
        EXPECT_NE(block, nullptr);
        EXPECT_EQ(pool.nextChunkCount(), 2);
        pool.destroy();
    }
    // Requests that cannot be served at all, whatever the system has.
    EXPECT_EQ(CMemoryBlockPoolAllocator::allocmem(~0ul), nullptr);
    // Adding more than 20 to this size wraps unsigned long. The wrapped sum would be small and
    // would yield a block far too short.
    EXPECT_EQ(CMemoryBlockPoolAllocator::allocmem(~0ul - 20), nullptr);
}

TEST(PoolAllocator, FailedReallocKeepsTheOldBlock) {
    PoolMode mode;
    auto* p = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(100));
    std::memset(p, 0x3C, 100);
    {
        test::ScopedSystemAllocFailure failure(4096);
        // As with the standard realloc, a null result leaves the old block with the caller, who
        // must still free it.
        EXPECT_EQ(CMemoryBlockPoolAllocator::reallocmem(p, 1u << 20), nullptr);
    }
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0x3C);
    freemem(p);
}

struct LargeChecked : CCheckedObject {
    LargeChecked() { ++Constructed; }
    char bytes[8000] = {};
    static inline int Constructed = 0;
};

TEST(PoolAllocator, NewOfAFrameworkClassYieldsNullWithoutConstructing) {
    LargeChecked::Constructed = 0;
    LargeChecked* object = nullptr;
    {
        test::ScopedSystemAllocFailure failure;
        // The language skips the constructor after a null result only if the chosen operator new
        // is declared non-throwing. The object is larger than any pool block, so the system is
        // asked.
        object = new LargeChecked;
    }
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(LargeChecked::Constructed, 0);
    LargeChecked* array = nullptr;
    {
        test::ScopedSystemAllocFailure failure;
        array = new LargeChecked[2];
    }
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(LargeChecked::Constructed, 0);
}

TEST(PoolAllocator, ConcurrentAllocationHandsOutDistinctBlocks) {
    PoolMode mode;
    constexpr int Threads = 4, PerThread = 2000;
    std::vector<std::vector<void*>> taken(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < PerThread; ++i) {
                    auto* p = static_cast<int*>(CMemoryBlockPoolAllocator::allocmem(64));
                    *p = t;
                    taken[t].push_back(p);
                }
                // Two rounds give their blocks back while other threads allocate, which mixes
                // pushes and pops on one pool. The third keeps its blocks for the checks after the
                // join.
                if (round < 2) {
                    for (void* p : taken[t]) freemem(p);
                    taken[t].clear();
                }
            }
        });
    for (auto& th : threads) th.join();
    std::set<void*> all;
    for (int t = 0; t < Threads; ++t)
        for (void* p : taken[t]) {
            // A block handed to two threads would carry just one of their marks, and the set would
            // hold fewer than 4 * 2000 = 8000 addresses.
            EXPECT_EQ(*static_cast<int*>(p), t);
            all.insert(p);
        }
    EXPECT_EQ(all.size(), size_t(Threads * PerThread));
    for (void* p : all) freemem(p);
}

} // namespace
} // namespace zek::memory_block_pool_allocator_test

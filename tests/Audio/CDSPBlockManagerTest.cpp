/*
 * Tests the life of a reference-counted DSP buffer: a manager serves a request by size class, the
 * last release puts the buffer on a free list, and a later request picks it up again. Most checks
 * compare the returned pointers to see whether a buffer was reused. The later tests cover the
 * wrappers that hold a reference, an object or scratch memory and give it back when they are
 * reset, refilled or destroyed.
 */
#include "CDSPBlockManager.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zek::dsp_block_manager_test {
namespace {

TEST(CDSPBlockManager, RequestsAreServedBySizeClass) {
    // Up to 32768 bytes a request rounds up to a multiple of 512, and the class is that multiple
    // minus one: 513 becomes 1024, class 1. A request for 0 still gets 512 bytes. Above the limit,
    // 32769 lands in class 64 and keeps its exact size.
    struct Case {
        int bytes, sizeClass, size;
    } cases[] = {{0, 0, 512},     {1, 0, 512},     {512, 0, 512},      {513, 1, 1024},
                 {4096, 7, 4096}, {4097, 8, 4608}, {32768, 63, 32768}, {32769, 64, 32769}};
    CDSPBlockManager manager;
    for (const Case& c : cases) {
        dspblk b = manager.alloc(c.bytes);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 64, 0u); // a cache line
        EXPECT_EQ(CDSPBlockManager::sizeClassOf(b), c.sizeClass) << c.bytes;
        EXPECT_EQ(CDSPBlockManager::sizeOf(b), c.size) << c.bytes;
        EXPECT_EQ(CDSPBlockManager::refCountOf(b), 1u);
        EXPECT_EQ(CDSPBlockManager::managerOf(b), &manager);
        b[0] = 1.0;
        b[c.size / 8 - 1] = 1.0; // the whole size is usable
        CDSPBlockManager::release(b);
    }
}

TEST(CDSPBlockManager, LastReleaseReturnsTheBufferForTheNextRequest) {
    CDSPBlockManager manager;
    dspblk b = manager.alloc(1000);
    CDSPBlockManager::addRef(b);
    CDSPBlockManager::addRef(b);
    CDSPBlockManager::release(b);
    CDSPBlockManager::release(b);
    // One reference from alloc plus two from addRef, less two releases, leaves the buffer in use.
    EXPECT_EQ(CDSPBlockManager::refCountOf(b), 1u);
    dspblk other = manager.alloc(1000); // b is still referenced: a new buffer
    EXPECT_NE(other, b);
    CDSPBlockManager::release(b);
    EXPECT_EQ(manager.alloc(1024), b); // same class, last released first
    // The alloc inside the expectation above took a fresh reference, which has to be dropped too.
    CDSPBlockManager::release(b);
    CDSPBlockManager::release(other);
}

TEST(CDSPBlockManager, LargeBuffersAreReusedWhenBigEnoughElseReplaced) {
    CDSPBlockManager manager;
    dspblk big = manager.alloc(40000);
    CDSPBlockManager::release(big);
    dspblk smaller = manager.alloc(35000);
    EXPECT_EQ(smaller, big);
    // The size reported is that of the buffer, not of the 35000-byte request it now serves.
    EXPECT_EQ(CDSPBlockManager::sizeOf(smaller), 40000);
    CDSPBlockManager::release(smaller);
    dspblk larger = manager.alloc(50000); // frees the 40000-byte buffer
    EXPECT_EQ(CDSPBlockManager::sizeOf(larger), 50000);
    larger[50000 / 8 - 1] = 0.0;
    CDSPBlockManager::release(larger);
}

TEST(CDSPBlockManager, BlockRefReleasesItsReference) {
    CDSPBlockManager manager;
    dspblk b = manager.alloc(100);
    {
        CDSPBlockManager::addRef(b);
        // The reference object takes over the count added above rather than adding its own, so the
        // total stays at 2 through construction and move, and leaving the scope drops it to 1.
        CDSPBlockRef ref(b);
        CDSPBlockRef moved(std::move(ref));
        // The moved-from object must be empty, or both destructors would release the same
        // reference.
        EXPECT_FALSE(ref);
        EXPECT_EQ(moved.get(), b);
        EXPECT_EQ(CDSPBlockManager::refCountOf(b), 2u);
    }
    EXPECT_EQ(CDSPBlockManager::refCountOf(b), 1u);
    CDSPBlockManager::release(b);
}

// An object made in a block runs its destructor when dropped and leaves its memory
// on the free list, where the next one finds it.
TEST(CDSPBlockManager, BlockObjectsReuseTheirBlocks) {
    struct Probe {
        explicit Probe(int* counter) : counter(counter) { ++*counter; }
        ~Probe() { --*counter; }
        int* counter;
        double payload[100];
    };
    CDSPBlockManager manager;
    int alive = 0;
    CDSPBlockObject<Probe> holder;
    EXPECT_FALSE(holder);
    Probe* first = holder.make(&manager, &alive);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
    Probe* second = holder.make(&manager, &alive); // the first goes back before the second is made
    EXPECT_EQ(second, first);
    // The old probe's destructor took the counter to 0 and the new constructor brought it back to
    // 1.
    EXPECT_EQ(alive, 1);
    holder.reset();
    EXPECT_EQ(alive, 0);
    // Without a manager no object is made, unlike CDSPScratch below, which then falls back to the
    // pool.
    EXPECT_FALSE(holder.make(nullptr, &alive));
}

TEST(CDSPBlockManager, ScratchComesFromTheManagerOrThePool) {
    CDSPBlockManager manager;
    dspblk fromList = manager.alloc(800);
    CDSPBlockManager::release(fromList);
    {
        CDSPScratch scratch;
        EXPECT_EQ(scratch.allocate(&manager, 100), fromList); // 800 bytes: the same size class
        double* pooled = scratch.allocate(nullptr, 100);     // gives the block back first
        ASSERT_NE(pooled, nullptr);
        pooled[99] = 1.0;
        // Getting the block here, while scratch is still alive, shows that the second allocate had
        // already returned it.
        EXPECT_EQ(manager.alloc(800), fromList);
        CDSPBlockManager::release(fromList);
    }
}

} // namespace
} // namespace zek::dsp_block_manager_test

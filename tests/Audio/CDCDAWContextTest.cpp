/*
 * Checks which block managers a context hands out and what its destructor frees. Managers are
 * requested by index, and the test compares pointers to see that a repeated request gives the same
 * one. For destruction, a context is filled with released blocks, workspaces and a record inside
 * an inner scope, and a counter is read once that scope has ended.
 */
#include "CDCDAWContext.h"

#include <gtest/gtest.h>

namespace zek::dcdaw_context_test {
namespace {

// Must point at a live counter before a CountingWorkspace is destroyed, because the destructor
// dereferences it unchecked.
int* DestroyedCount = nullptr;

class CountingWorkspace : public CDCDAWContextWorkspace {
public:
    ~CountingWorkspace() override { ++*DestroyedCount; }
};

TEST(CDCDAWContext, ManagersAreMadeOnFirstRequestAndKept) {
    CDCDAWContext context;
    CDSPBlockManager* m3 = context.getBlockManager(3);
    ASSERT_NE(m3, nullptr);
    ASSERT_EQ(context.blockManagers.getCount(), 4);
    // Asking for index 3 grows the array to four entries, and the skipped ones stay empty until
    // requested.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(context.blockManagers[i]) << i;
    EXPECT_EQ(context.getBlockManager(3), m3);
    CDSPBlockManager* m1 = context.getBlockManager(1);
    ASSERT_NE(m1, nullptr);
    EXPECT_NE(m1, m3);
    EXPECT_EQ(context.blockManagers.getCount(), 4);
    EXPECT_EQ(context.getBlockManager(-1), nullptr);
}

TEST(CDCDAWContext, DestructionFreesFreeBlocksRecordsAndWorkspaces) {
    int destroyed = 0;
    DestroyedCount = &destroyed;
    {
        CDCDAWContext context;
        CDSPBlockManager* manager = context.getBlockManager(0);
        // Blocks of several classes, released back to the free lists before the end.
        for (int bytes : {8, 4096, 40000, 100000}) {
            dspblk block = manager->alloc(bytes);
            ASSERT_NE(block, nullptr);
            CDSPBlockManager::release(block);
        }
        CDSPBlockManager::release(context.getBlockManager(2)->alloc(16));
        context.workspaces[7] = new CountingWorkspace;
        context.workspaces[-2] = new CountingWorkspace;
        // This is raw pool memory with no constructor run, so next is set by hand to end the list.
        auto* record = static_cast<CDCDAWContext::CRecord*>(CMemoryBlockPoolAllocator::allocmem(64));
        record->next = nullptr;
        context.records = record;
    }
    // The sanitizer build reports any block the context failed to free.
    EXPECT_EQ(destroyed, 2);
}

} // namespace
} // namespace zek::dcdaw_context_test

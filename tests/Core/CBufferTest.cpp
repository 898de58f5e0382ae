/*
 * Pins down how CBuffer keeps small contents inside the object and larger ones in an allocated
 * block, and how CFixedBuffer manages its block. allocinit gives the first storage, replaceStorage
 * sets an exact new size, increaseCapacity resizes while keeping the elements, and updateCapacity
 * grows with some spare room. Copies are independent of their source, while moves leave the source
 * empty.
 */
#include "CBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zek::buffer_test {
namespace {

struct S40 {
    char bytes[40];
};
struct S96 {
    char bytes[96];
};

using ByteBuffer = CBuffer<unsigned char, 48, CZekMemAllocator>;

TEST(CBuffer, InlineCountPerElementType) {
    // The count is the inline bytes divided by the element size, but at least 1: 48 / 2 = 24,
    // while 32 / 40 would give 0. The figures for wchar_t and pointers need a 4-byte wchar_t and
    // 8-byte pointers.
    EXPECT_EQ((CBuffer<unsigned char, 48>::InlineCount), 48);
    EXPECT_EQ((CBuffer<char, 48>::InlineCount), 48);
    EXPECT_EQ((CBuffer<unsigned short, 48>::InlineCount), 24);
    EXPECT_EQ((CBuffer<unsigned short, 24>::InlineCount), 12);
    EXPECT_EQ((CBuffer<wchar_t, 48>::InlineCount), 12);
    EXPECT_EQ((CBuffer<unsigned char*, 48>::InlineCount), 6);
    EXPECT_EQ((CBuffer<double, 48>::InlineCount), 6);
    EXPECT_EQ((CBuffer<double, 64>::InlineCount), 8);
    EXPECT_EQ((CBuffer<void*, 32>::InlineCount), 4);
    EXPECT_EQ((CBuffer<S40, 32>::InlineCount), 1);
    EXPECT_EQ((CBuffer<S96, 32>::InlineCount), 1);
    // An element larger than the inline bytes still gets room for one.
    EXPECT_GE(sizeof(CBuffer<S96, 32>), sizeof(S96));
}

TEST(CBuffer, AllocinitChoosesInlineUpToInlineCount) {
    ByteBuffer fresh;
    EXPECT_EQ(fresh.getPtr(), nullptr);
    EXPECT_EQ(fresh.capacity, 0);

    ByteBuffer a;
    unsigned char* first = a.allocinit(48);
    EXPECT_EQ(first, a.getPtr());
    EXPECT_TRUE(a.isInline());
    EXPECT_EQ(a.capacity, 48);

    ByteBuffer b;
    b.allocinit(49);
    EXPECT_FALSE(b.isInline());
    EXPECT_NE(b.getPtr(), nullptr);
    EXPECT_EQ(b.capacity, 49);
}

TEST(CBuffer, ReplaceStorageGivesExactlyTheSizeAsked) {
    ByteBuffer b;
    b.allocinit(100);
    b.replaceStorage(10);
    EXPECT_TRUE(b.isInline());
    EXPECT_EQ(b.capacity, 10);
    b.replaceStorage(200);
    EXPECT_FALSE(b.isInline());
    EXPECT_EQ(b.capacity, 200);
    b.data[199] = 1;
    // Zero and negative sizes both drop the storage and leave a null pointer with capacity 0.
    for (int n : {0, -5}) {
        b.replaceStorage(n);
        EXPECT_EQ(b.getPtr(), nullptr);
        EXPECT_EQ(b.capacity, 0);
    }
}

TEST(CBuffer, IncreaseCapacityMovesToBlockAndNeverReturnsInline) {
    ByteBuffer b;
    b.increaseCapacity(10);
    EXPECT_TRUE(b.isInline());
    for (int i = 0; i < 10; ++i)
        b[i] = (unsigned char)(i + 1);
    b.increaseCapacity(30);
    EXPECT_TRUE(b.isInline());
    b.increaseCapacity(100);
    EXPECT_FALSE(b.isInline());
    EXPECT_EQ(b.capacity, 100);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(b[i], i + 1);

    // One element would fit inline again, but the block is kept, unlike with replaceStorage.
    // Capacity still drops to 1, so the elements past it no longer belong to the buffer.
    b.increaseCapacity(1);
    EXPECT_FALSE(b.isInline());
    EXPECT_EQ(b.capacity, 1);
    EXPECT_EQ(b[0], 1);
}

TEST(CBuffer, UpdateCapacityGrowsByHalfPlusOne) {
    // From 0 the capacities run 1, 2, 4, 7, 11, 17, 26, 40.
    const int sequence[] = {1, 2, 4, 7, 11, 17, 26, 40};
    CBuffer<int, 16> b;
    for (int expected : sequence) {
        b.updateCapacity(b.capacity + 1);
        EXPECT_EQ(b.capacity, expected);
    }
    // A size already covered changes nothing; this call does not shrink, as increaseCapacity can.
    b.updateCapacity(5);
    EXPECT_EQ(b.capacity, 40);

    CBuffer<int, 16> c;
    // Growth starts from the size asked, not from the old capacity: n gives (n - 1) + (n - 1) / 2
    // + 1, so 8 gives 7 + 3 + 1 = 11.
    c.updateCapacity(8);
    EXPECT_EQ(c.capacity, 11);
    EXPECT_FALSE(c.isInline());
}

TEST(CBuffer, CopyTakesWholeCapacity) {
    ByteBuffer src;
    src.allocinit(60);
    for (int i = 0; i < 60; ++i)
        src[i] = (unsigned char)(200 - i);

    ByteBuffer dst;
    dst.allocinit(100);
    dst.copy(src);
    EXPECT_EQ(dst.capacity, 60);
    EXPECT_NE(dst.getPtr(), src.getPtr());
    EXPECT_EQ(std::memcmp(dst.getPtr(), src.getPtr(), 60), 0);

    ByteBuffer copied(src);
    src[0] = 0;
    EXPECT_EQ(copied[0], 200);

    ByteBuffer small;
    small.allocinit(3);
    small[2] = 7;
    ByteBuffer smallCopy(small);
    EXPECT_TRUE(smallCopy.isInline());
    EXPECT_EQ(smallCopy.capacity, 3);
    EXPECT_EQ(smallCopy[2], 7);
}

TEST(CBuffer, MoveFromInlineCopiesBytesAndEmptiesSource) {
    ByteBuffer src;
    src.allocinit(5);
    std::memcpy(src.getPtr(), "abcde", 5);

    ByteBuffer dst;
    dst.allocinit(200);
    // Inline bytes live inside src and cannot change owner, so they are copied, and dst gives up
    // its block of 200 for inline storage.
    dst.moveFrom(src);
    EXPECT_TRUE(dst.isInline());
    EXPECT_EQ(dst.capacity, 5);
    EXPECT_EQ(std::memcmp(dst.getPtr(), "abcde", 5), 0);
    EXPECT_EQ(src.getPtr(), nullptr);
    EXPECT_EQ(src.capacity, 0);
}

TEST(CBuffer, MoveFromBlockTakesItOver) {
    ByteBuffer src;
    unsigned char* block = src.allocinit(500);
    block[499] = 42;

    ByteBuffer dst;
    dst.moveFrom(src);
    EXPECT_EQ(dst.getPtr(), block);
    EXPECT_EQ(dst.capacity, 500);
    EXPECT_EQ(dst[499], 42);
    EXPECT_EQ(src.getPtr(), nullptr);
    EXPECT_EQ(src.capacity, 0);

    // The block passes on by pointer, so just one buffer owns it at a time and releases it.
    ByteBuffer moved(static_cast<ByteBuffer&&>(dst));
    EXPECT_EQ(moved.getPtr(), block);
    EXPECT_EQ(dst.getPtr(), nullptr);
}

TEST(CFixedBuffer, OwnsItsBlock) {
    CFixedBuffer<double> b;
    EXPECT_EQ(b.getPtr(), nullptr);
    b.allocate(4);
    for (int i = 0; i < 4; ++i)
        b[i] = i * 0.5;
    b.reallocate(1000);
    EXPECT_EQ(b[3], 1.5);
    // The destructor releases the block; the leak checker would report it otherwise.
}

} // namespace
} // namespace zek::buffer_test

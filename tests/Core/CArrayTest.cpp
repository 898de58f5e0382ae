/*
 * Checks CArray, CInitArray and CStructArray through their public calls: how capacity grows, when
 * slots leave the inline buffer, and when items are built, moved and destroyed. Tracked items log
 * their id in a static list as they die and keep a count of live instances; the fixture resets
 * both before a test and requires the count to be zero after it. Temporaries passed to add are
 * logged too, so tests that fill arrays that way clear the log just before the call whose
 * destructions they compare.
 */
#include "CArray.h"
#include "CPtr.h"

#include <gtest/gtest.h>

#include <vector>

namespace zek::array_test {
namespace {

// Records the order of destructions and counts live instances.
struct Tracked {
    static inline std::vector<int> destroyed;
    // Constructors add one and the destructor takes one away. Slots moved as raw bytes run
    // neither, so growth leaves the count balanced.
    static inline int live = 0;

    // -1 marks default-built items, so they stand out from those a test numbers from 0 up.
    Tracked() : id(-1) { ++live; }
    Tracked(int i) : id(i) { ++live; }
    Tracked(Tracked const& other) : id(other.id) { ++live; }
    Tracked& operator=(Tracked const&) = default;
    ~Tracked() {
        destroyed.push_back(id);
        --live;
    }
    bool operator==(Tracked const& other) const { return id == other.id; }
    bool operator==(int i) const { return id == i; }

    int id;
};

class CArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tracked::destroyed.clear();
        Tracked::live = 0;
    }
    // The locals of the test body are gone by now, so a nonzero count means an item was leaked or
    // destroyed twice.
    void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
};

template <class Array> std::vector<int> ids(Array const& a) {
    std::vector<int> out;
    for (int i = 0; i < a.count; ++i)
        out.push_back(a[i].id);
    return out;
}

TEST_F(CArrayTest, AppendingGrowsTo2nPlus1InlineThenInBlock) {
    CArray<void*, 32> a;
    EXPECT_EQ(a.getCapacity(), 0);
    EXPECT_EQ(a.getSlots().getPtr(), nullptr);

    int values[40];
    // One row per checkpoint. The third add fills capacity 3 without growing; the fourth finds it
    // full and grows to 2 * 3 + 1 = 7. Three pointers still fit inline, seven do not.
    struct Step {
        int countAfter;
        int capacity;
        bool isInline;
    } steps[] = {{1, 1, true},   {2, 3, true},    {3, 3, true},   {4, 7, false},
                 {8, 15, false}, {16, 31, false}, {32, 63, false}};
    int added = 0;
    for (Step const& s : steps) {
        while (added < s.countAfter) {
            a.add(&values[added]);
            ++added;
        }
        EXPECT_EQ(a.count, s.countAfter);
        EXPECT_EQ(a.getCapacity(), s.capacity) << "after " << s.countAfter;
        EXPECT_EQ(a.getSlots().isInline(), s.isInline) << "after " << s.countAfter;
    }
    for (int i = 0; i < added; ++i)
        EXPECT_EQ(a[i], &values[i]);
}

TEST_F(CArrayTest, InsertGrowsLikeAppend) {
    CArray<int, 32> a;
    a.insert(0) = 5;
    EXPECT_EQ(a.getCapacity(), 1);
    a.insert(0) = 4;
    // Inserting at index 2 with two items present is an append, so an index equal to the count is
    // valid.
    a.insert(2) = 6;
    EXPECT_EQ(a.getCapacity(), 3);
    // The array is full at 3, so this insert must grow to 7 and also open a gap, turning 4, 5, 6
    // into 4, 9, 5, 6.
    a.insert(1) = 9;
    EXPECT_EQ(a.getCapacity(), 7);
    EXPECT_EQ(std::vector<int>(a.getPtr(), a.getPtr() + a.count), (std::vector<int>{4, 9, 5, 6}));
}

TEST_F(CArrayTest, StructArrayItemsKeepTheirAddresses) {
    CStructArray<Tracked, 32> a;
    std::vector<Tracked*> addresses;
    for (int i = 0; i < 100; ++i)
        addresses.push_back(&a.add(Tracked(i)));
    a.insert(0).id = 1000;
    a.insert(50).id = 1001;
    // After the insert at the front, index 10 holds original item 9. Removing it cancels the shift
    // for the items right behind it, so original item 10 ends up at index 10 again.
    a.erase(10);
    // A hundred adds leave capacity 127, so a count of 300 forces the slots to be reallocated
    // while the items themselves must stay put.
    a.setItemCount(300);

    // Item i (original numbering) is still the very same object.
    for (int i = 0; i < 100; ++i) {
        if (i == 9) continue; // erased
        EXPECT_EQ(addresses[i]->id, i);
    }
    EXPECT_EQ(&a[1], addresses[0]);
    EXPECT_EQ(a[0].id, 1000);
    EXPECT_EQ(a[10].id, 10);
    EXPECT_EQ(&a[10], addresses[10]);
}

TEST_F(CArrayTest, SetItemCountOnStructArrayUsesHalfGrowthAndDestroysFromTheEnd) {
    CStructArray<Tracked, 32> a;
    a.setItemCount(5);
    // Growth here is n + n / 2 + 1, repeated until the count fits: 0, 1, 2, 4, 7. Adding one by
    // one would pass through 1 and 3 instead.
    EXPECT_EQ(a.getCapacity(), 7);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(ids(a), (std::vector<int>(5, -1)));
    for (int i = 0; i < 5; ++i)
        a[i].id = i;

    // Shrinking destroys items 4, 3 and 2 in that order but gives no capacity back.
    a.setItemCount(2);
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(a.getCapacity(), 7);
    EXPECT_EQ(ids(a), (std::vector<int>{0, 1}));
}

TEST_F(CArrayTest, SetItemCountOnPlainArrayOnlyChangesTheCount) {
    CArray<double, 32> a;
    a.setItemCount(5);
    EXPECT_EQ(a.getCapacity(), 7);
    for (int i = 0; i < 5; ++i)
        a[i] = i;
    a.setItemCount(2);
    a.setItemCount(4);
    EXPECT_EQ(a.getCapacity(), 7);
    EXPECT_EQ(a[3], 3.0); // dropped values were only forgotten
}

TEST_F(CArrayTest, EraseShiftsLaterItemsDown) {
    CInitArray<Tracked, 32> a;
    for (int i = 0; i < 3; ++i)
        a.add(Tracked(i));
    Tracked::destroyed.clear();
    a.erase(0);
    // Exactly one destruction, that of item 0, shows that later items are moved down as bytes.
    // Shifting by assignment would destroy the last slot and log 2 instead.
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{0}));
    EXPECT_EQ(ids(a), (std::vector<int>{1, 2}));

    CStructArray<Tracked, 32> s;
    for (int i = 0; i < 3; ++i)
        s.add(Tracked(i));
    s.erase(1);
    EXPECT_EQ(ids(s), (std::vector<int>{0, 2}));
}

TEST_F(CArrayTest, FindRemoveAddUnique) {
    CStructArray<Tracked, 32> a;
    EXPECT_EQ(a.find(1), -1);
    for (int i : {5, 6, 7, 6})
        a.add(Tracked(i));
    EXPECT_EQ(a.find(6), 1);
    EXPECT_EQ(a.find(8), -1);

    a.remove(8);
    EXPECT_EQ(ids(a), (std::vector<int>{5, 6, 7, 6}));
    // 6 is stored at indexes 1 and 3; just the first match goes, and the later one moves to index
    // 2.
    a.remove(6);
    EXPECT_EQ(ids(a), (std::vector<int>{5, 7, 6}));

    Tracked* seven = &a[1];
    // An equal item exists, so addUnique returns a reference to it and leaves the count at 3.
    EXPECT_EQ(&a.addUnique(Tracked(7)), seven);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.addUnique(Tracked(9)).id, 9);
    EXPECT_EQ(a.count, 4);

    // Pointer wrappers compare by address.
    int x = 0, y = 0;
    CInitArray<cptr<int*>, 32> refs;
    refs.add(&x);
    EXPECT_EQ(refs.find(&x), 0);
    EXPECT_EQ(refs.find(&y), -1);
}

TEST_F(CArrayTest, CopyConstructionAllocatesExactlyTheCount) {
    CStructArray<Tracked, 32> a;
    for (int i = 0; i < 5; ++i)
        a.add(Tracked(i));
    EXPECT_EQ(a.getCapacity(), 7);

    CStructArray<Tracked, 32> b(a);
    // The source has 5 items in a capacity of 7; the copy is sized by the count, not by the spare
    // room.
    EXPECT_EQ(b.getCapacity(), 5);
    EXPECT_EQ(ids(b), ids(a));
    EXPECT_NE(&b[0], &a[0]);

    CStructArray<Tracked, 32> emptySource;
    CStructArray<Tracked, 32> e(emptySource);
    EXPECT_EQ(e.getCapacity(), 0);
    EXPECT_TRUE(e.getSlots().isInline());
    // A copy of an empty array must still be able to grow from capacity 0.
    e.add(Tracked(1));
    EXPECT_EQ(e.getCapacity(), 1);

    CArray<int, 32> plain;
    for (int i = 0; i < 5; ++i)
        plain.add(i * i);
    CArray<int, 32> plainCopy(plain);
    EXPECT_EQ(plainCopy.getCapacity(), 5);
    EXPECT_EQ(plainCopy[4], 16);
}

TEST_F(CArrayTest, AssignmentOfTheThreeForms) {
    // Struct array: old items deleted last first, then fresh copies.
    CStructArray<Tracked, 32> src;
    for (int i = 10; i < 15; ++i)
        src.add(Tracked(i));
    CStructArray<Tracked, 32> dst;
    for (int i = 0; i < 3; ++i)
        dst.add(Tracked(i));
    Tracked::destroyed.clear();
    dst = src;
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(ids(dst), ids(src));
    EXPECT_EQ(dst.getCapacity(), 5); // 3 grows by half plus one to 5
    EXPECT_NE(&dst[0], &src[0]);

    // In-place items: the old ones are destroyed before the copies are made.
    CInitArray<Tracked, 32> isrc;
    for (int i = 20; i < 30; ++i)
        isrc.add(Tracked(i));
    CInitArray<Tracked, 32> idst;
    for (int i = 0; i < 3; ++i)
        idst.add(Tracked(i));
    Tracked::destroyed.clear();
    idst = isrc;
    // Had items been assigned over or copied before the old ones were destroyed through
    // temporaries, the log would hold other entries or another order.
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(ids(idst), ids(isrc));
    EXPECT_EQ(idst.getCapacity(), 13); // 3 -> 5 -> 8 -> 13

    // Plain values: assigned over; a smaller source keeps the capacity.
    CArray<int, 32> p, q;
    for (int i = 0; i < 7; ++i)
        p.add(i);
    q.add(42);
    p = q;
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p[0], 42);
    EXPECT_EQ(p.getCapacity(), 7);
    CArray<int, 32> r;
    r = p;
    // Sized by the one item in p, not by its capacity of 7.
    EXPECT_EQ(r.getCapacity(), 1);
    EXPECT_EQ(r[0], 42);
}

TEST_F(CArrayTest, ClearKeepsCapacityAndDestroysLastFirst) {
    CStructArray<Tracked, 32> a;
    for (int i = 0; i < 4; ++i)
        a.add(Tracked(i));
    Tracked::destroyed.clear();
    a.clear();
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.getCapacity(), 7);
    // Remembers the slot block, to show that the next add reuses it instead of allocating again.
    auto const* slots = a.getSlots().getPtr();
    a.add(Tracked(9));
    EXPECT_EQ(a.getSlots().getPtr(), slots);
}

TEST_F(CArrayTest, AddingAnOwnItemWhileGrowing) {
    CInitArray<Tracked, 32> a;
    for (int i = 0; i < 3; ++i)
        a.add(Tracked(i));
    // The case needs a full array: without growth the argument's slot would not move.
    ASSERT_EQ(a.count, a.getCapacity());
    a.add(a[1]); // the slots move while the new item is made
    EXPECT_EQ(ids(a), (std::vector<int>{0, 1, 2, 1}));

    CArray<long, 32> p;
    for (long i = 0; i < 7; ++i)
        p.add(i * 3);
    // The argument refers to the array's own slot 6 at capacity 7, so its value 6 * 3 = 18 must
    // survive the growth to 15.
    p.add(p[6]);
    EXPECT_EQ(p[7], 18);
}

struct Counted : CCheckedObject {
    static inline int live = 0;
    Counted() { ++live; }
    ~Counted() { --live; }
};

TEST_F(CArrayTest, InitArrayOfKeepersOwnsTheObjects) {
    Counted::live = 0;
    {
        // The inner scope ends the array's life before the last check, which then sees whether its
        // destructor released the four remaining objects.
        CInitArray<CPtrKeeper<Counted*>, 32> keepers;
        for (int i = 0; i < 10; ++i)
            keepers.add() = new Counted; // slots move as bytes while growing
        EXPECT_EQ(Counted::live, 10);
        EXPECT_EQ(keepers[0].get() != nullptr, true);
        keepers.erase(3);
        EXPECT_EQ(Counted::live, 9);
        keepers.setItemCount(4);
        EXPECT_EQ(Counted::live, 4);
        // The new slot must hold a null keeper. Leftover bytes of the shifted neighbour would give
        // two owners for one object.
        keepers.insert(0);
        EXPECT_EQ(keepers[0].get(), nullptr);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(CArrayTest, RangeForVisitsItemsInOrder) {
    CStructArray<Tracked, 32> a;
    for (int i = 0; i < 5; ++i)
        a.add(Tracked(i));
    std::vector<int> seen;
    // The cast to const selects the const iteration functions.
    for (Tracked const& t : static_cast<CStructArray<Tracked, 32> const&>(a))
        seen.push_back(t.id);
    EXPECT_EQ(seen, ids(a));
}

} // namespace
} // namespace zek::array_test

/*
 * Checks three pointer holders: CPtrKeeper, which ends its object with delete, CObjectKeeper,
 * which ends it through release(), and cptr, which owns nothing. The test objects note their ids
 * in static lists as they die, so a test can compare which objects ended and in what order. Those
 * lists outlive a test and have to be cleared before the next one counts.
 */
#include "CPtr.h"

#include <gtest/gtest.h>

#include <vector>

namespace zek::ptr_test {
namespace {

struct Base : CCheckedObject {
    static inline std::vector<int> deleted;
    explicit Base(int i) : id(i) {}
    virtual ~Base() { deleted.push_back(id); }
    int id;
};

struct Derived : Base {
    static inline int derivedDeleted = 0;
    using Base::Base;
    ~Derived() override { ++derivedDeleted; }
};

class CPtrKeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        Base::deleted.clear();
        Derived::derivedDeleted = 0;
    }
};

TEST_F(CPtrKeeperTest, DeletesItsObjectExactlyOnce) {
    {
        CPtrKeeper<Base*> k;
        k.reset(); // empty: nothing
        k = new Derived(1);
        // Replacing the held pointer ends object 1 at once; object 2 lives until the closing
        // brace, which gives the order 1, 2.
        k = new Base(2);
        EXPECT_EQ(Base::deleted, (std::vector<int>{1}));
        EXPECT_EQ(Derived::derivedDeleted, 1); // through the virtual destructor
        EXPECT_EQ(k->id, 2);
    }
    EXPECT_EQ(Base::deleted, (std::vector<int>{1, 2}));
}

TEST_F(CPtrKeeperTest, ResetClearsTheHolderBeforeDeleting) {
    static CPtrKeeper<Base*>* holder;
    static Base* seenInDestructor;
    struct Probe : Base {
        Probe() : Base(7) {}
        ~Probe() override { seenInDestructor = holder->get(); }
    };
    CPtrKeeper<Base*> k(new Probe);
    holder = &k;
    // Starts from a non-null marker, so the null expected below must have been written by the
    // destructor during reset().
    seenInDestructor = reinterpret_cast<Base*>(1);
    k.reset();
    EXPECT_EQ(seenInDestructor, nullptr);
    EXPECT_EQ(k.get(), nullptr);
}

TEST_F(CPtrKeeperTest, TakeHandsTheObjectOver) {
    CPtrKeeper<Base*> k(new Base(3));
    Base* b = k.take();
    EXPECT_EQ(k.get(), nullptr);
    EXPECT_TRUE(Base::deleted.empty());
    CPtrKeeper<Base*> other;
    other = b;
    // The cast to an rvalue reference does what std::move does. If other kept the pointer, both
    // holders would delete b.
    CPtrKeeper<Base*> moved(static_cast<CPtrKeeper<Base*>&&>(other));
    EXPECT_EQ(moved.get(), b);
    EXPECT_EQ(other.get(), nullptr);
}

// Stands in for a tree object: it must end through release(), never delete.
struct FakeTreeObject {
    static inline std::vector<int> released;
    int id;
    void release() {
        released.push_back(id);
        delete this;
    }
};

TEST(CObjectKeeper, ReleasesHeldObjectThroughRelease) {
    FakeTreeObject::released.clear();
    {
        CObjectKeeper<FakeTreeObject*> k;
        k = new FakeTreeObject{1};
        k = new FakeTreeObject{2};
        EXPECT_EQ(FakeTreeObject::released, (std::vector<int>{1}));

        FakeTreeObject* kept = new FakeTreeObject{3};
        CObjectKeeper<FakeTreeObject*> j(kept);
        EXPECT_EQ(j.take(), kept);
        // take() gave up ownership, so the test frees the object itself. Plain delete bypasses
        // release(), which is why id 3 is missing from the final list.
        delete kept;
    }
    EXPECT_EQ(FakeTreeObject::released, (std::vector<int>{1, 2}));
}

TEST(Cptr, OwnsNothingAndComparesByAddress) {
    int a = 0, b = 0;
    cptr<int*> pa(&a), pb(&b), none;
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(pa == &a);
    EXPECT_FALSE(pa == pb);
    *pa = 5;
    EXPECT_EQ(a, 5);
    cptr<Base*> base = cptr<Derived*>(nullptr);
    EXPECT_EQ(base.get(), nullptr);
}

} // namespace
} // namespace zek::ptr_test

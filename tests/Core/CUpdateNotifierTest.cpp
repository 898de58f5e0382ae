/*
 * Checks how a notifier delivers updates to the listeners registered under a numeric filter, and
 * that either side may leave or be destroyed at awkward moments, such as inside a delivery or from
 * another thread. A listener attaches with setUpdateNotifier, where the notifier turns a key into
 * the filter; sendUpdate then calls the listeners whose filter equals the one in the data, in
 * ascending address order. Live notifiers are kept in a static registry of buckets, each with its
 * own lock, and a listener attaches only to a notifier found there. The threaded tests use flags
 * or a latch to make destruction overlap with other work.
 */
#include "CUpdateNotifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zek::update_notifier_test {
namespace {

// Records its calls; runs an optional action inside onUpdate.
class CRecordingListener : public CUpdateListener {
public:
    void onUpdate(CUpdateData const* data) override {
        ++calls;
        // Keeps the pointer and not the data, so a test may look through it only while the data it
        // sent still exists.
        lastData = data;
        // One vector is shared by several listeners, which gives the order of calls across all of
        // them.
        if (order) order->push_back(this);
        // Runs last, so the call is already recorded when the action detaches this listener or
        // sends again.
        if (action) action(data);
    }

    int calls = 0;
    CUpdateData const* lastData = nullptr;
    std::vector<CUpdateListener*>* order = nullptr;
    std::function<void(CUpdateData const*)> action;
};

// Keys are small numbers given as addresses; the filter is the number times ten.
class CTenfoldNotifier : public CUpdateNotifier {
public:
    // Key 2 gives filter 20, so a test can tell a key from the filter made of it.
    long getFilter(void const* key) override { return long(reinterpret_cast<std::intptr_t>(key)) * 10; }
};

void const* keyOf(long filter) {
    // The pointer serves only as a number. The base notifier takes the address as the filter, so
    // keyOf(5) registers under 5, and keyOf(0) is the same as a null key.
    return reinterpret_cast<void const*>(std::intptr_t(filter));
}

TEST(CUpdateNotifier, DeliversOnlyUnderTheExactFilter) {
    CUpdateNotifier notifier;
    CRecordingListener five, zero;
    five.setUpdateNotifier(&notifier, keyOf(5));
    // A null key is valid and registers under filter 0.
    zero.setUpdateNotifier(&notifier, nullptr);
    EXPECT_EQ(five.getUpdateFilter(), 5);
    EXPECT_EQ(zero.getUpdateFilter(), 0);

    struct Case {
        CUpdateData const* data;
        int fiveCalls;
        int zeroCalls;
    };
    const CUpdateData with5{nullptr, 5}, with6{nullptr, 6}, with0{nullptr, 0};
    // Null data is delivered as filter 0, just like with0. Filter 6 has no listener, so with6
    // reaches nobody.
    const Case cases[] = {{&with5, 1, 0}, {&with6, 0, 0}, {nullptr, 0, 1}, {&with0, 0, 1}};
    for (Case const& c : cases) {
        five.calls = zero.calls = 0;
        notifier.sendUpdate(c.data);
        EXPECT_EQ(five.calls, c.fiveCalls);
        EXPECT_EQ(zero.calls, c.zeroCalls);
    }
    // Only the first case reached this listener, so its pointer is still the one from there. The
    // other was called with null and then with with0.
    EXPECT_EQ(five.lastData, &with5);
    EXPECT_EQ(zero.lastData, &with0);
}

TEST(CUpdateNotifier, CallsEachListenerOnceInAscendingAddressOrder) {
    CUpdateNotifier notifier;
    CRecordingListener listeners[4];
    std::vector<CUpdateListener*> order;
    // Attaches from the highest address down, the reverse of the expected order, so a delivery in
    // order of attaching would fail the check.
    for (int i = 3; i >= 0; --i) {
        listeners[i].order = &order;
        listeners[i].setUpdateNotifier(&notifier, keyOf(7));
    }
    listeners[2].setUpdateNotifier(&notifier, keyOf(7)); // attaching again keeps one entry
    EXPECT_EQ(notifier.getListenerCount(7), 4);

    const CUpdateData data{&notifier, 7};
    notifier.sendUpdate(&data);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), std::less<CUpdateListener*>()));
    for (CRecordingListener& l : listeners)
        EXPECT_EQ(l.calls, 1);
}

TEST(CUpdateNotifier, RetargetingMovesTheListenerToTheNewFilter) {
    CTenfoldNotifier notifier;
    CRecordingListener listener;
    listener.setUpdateNotifier(&notifier, keyOf(1));
    // Same notifier, other key: the listener must leave filter 10 before it joins 20. It was alone
    // under 10, so that filter disappears.
    listener.setUpdateNotifier(&notifier, keyOf(2));
    EXPECT_EQ(listener.getUpdateFilter(), 20);
    EXPECT_FALSE(notifier.hasFilter(10));
    EXPECT_EQ(notifier.getListenerCount(20), 1);

    const CUpdateData old{nullptr, 10}, now{nullptr, 20};
    notifier.sendUpdate(&old);
    EXPECT_EQ(listener.calls, 0);
    notifier.sendUpdate(&now);
    EXPECT_EQ(listener.calls, 1);
}

TEST(CUpdateNotifier, BaseFilterIsTheKeyAddress) {
    CUpdateNotifier notifier;
    int key = 0;
    EXPECT_EQ(notifier.getFilter(&key), long(reinterpret_cast<std::intptr_t>(&key)));
}

TEST(CUpdateNotifier, DetachingTheLastListenerRemovesTheFilter) {
    CUpdateNotifier notifier;
    auto* listener = new CRecordingListener;
    CRecordingListener other;
    listener->setUpdateNotifier(&notifier, keyOf(3));
    other.setUpdateNotifier(&notifier, keyOf(3));
    // One of two listeners leaves, so the filter stays with a count of 1; it goes only with the
    // last one.
    other.setUpdateNotifier(nullptr, nullptr);
    EXPECT_EQ(other.getUpdateNotifier(), nullptr);
    EXPECT_FALSE(other.isAttached());
    EXPECT_EQ(notifier.getListenerCount(3), 1);

    delete listener; // the destructor detaches
    EXPECT_FALSE(notifier.hasFilter(3));
    const CUpdateData data{nullptr, 3};
    notifier.sendUpdate(&data);
    EXPECT_EQ(other.calls, 0);
}

TEST(CUpdateNotifier, DestroyingTheNotifierDetachesItsListeners) {
    auto* notifier = new CUpdateNotifier;
    CRecordingListener a, b;
    a.setUpdateNotifier(notifier, keyOf(4));
    b.setUpdateNotifier(notifier, keyOf(9));
    // The two listeners sit under different filters, 4 and 9, so the notifier has to go through
    // all its filters to detach them.
    delete notifier;

    for (CRecordingListener* l : {&a, &b}) {
        EXPECT_EQ(l->getUpdateNotifier(), nullptr);
        EXPECT_FALSE(l->isAttached());
    }
    EXPECT_EQ(a.getUpdateFilter(), 4); // the filter keeps its value
    // Re-targeting and destroying must not touch the freed notifier (the memory
    // checker would see it).
    CUpdateNotifier next;
    a.setUpdateNotifier(&next, keyOf(5));
    EXPECT_TRUE(a.isAttached());
    const CUpdateData data{nullptr, 5};
    next.sendUpdate(&data);
    EXPECT_EQ(a.calls, 1);
}

TEST(CUpdateNotifier, UnregisteredNotifierIsStoredButNeverAttached) {
    // Storage of the right size and alignment in which no constructor ran, so its address never
    // entered the registry. It is static and thus outlives the listener that stores the pointer.
    alignas(16) static unsigned char notANotifier[sizeof(CUpdateNotifier)] = {};
    auto* fake = reinterpret_cast<CUpdateNotifier*>(notANotifier);
    ASSERT_FALSE(CUpdateNotifier::isRegistered(fake));

    CUpdateNotifier real;
    CRecordingListener listener;
    listener.setUpdateNotifier(&real, keyOf(2));
    // The listener leaves the real notifier first and then stores the new pointer. As that one is
    // not registered, no filter is worked out for key 8 and the old value 2 remains.
    listener.setUpdateNotifier(fake, keyOf(8));
    EXPECT_EQ(listener.getUpdateNotifier(), fake);
    EXPECT_FALSE(listener.isAttached());
    EXPECT_EQ(listener.getUpdateFilter(), 2); // unchanged
    EXPECT_FALSE(real.hasFilter(2));          // it left the real one first
    // Its destructor must not call into the fake one.
}

TEST(CUpdateNotifier, RegistryHoldsLiveNotifiersInTheirBuckets) {
    struct Case {
        std::uintptr_t address;
        int bucket;
    };
    // The expected numbers come from dropping the low four bits, keeping the next 32, xoring their
    // four bytes and taking the result modulo 64. 0x5a0 gives 0x5a = 90, and 90 - 64 = 26. 0x1000
    // gives 0x100, whose bytes 1 and 0 make 1. 0x1230000000 gives 0x23000000, as the higher bits
    // are cut off, so 0x23 = 35.
    const Case cases[] = {{0x0, 0},
                          {0x10, 1},
                          {0x3f0, 63},
                          {0x400, 0},
                          {0x5a0, 26},
                          {0x1000, 1},
                          {0x100000, 1},
                          {0x10000000, 1},
                          {0x1230000000, 35},
                          {0x7f1234567890, 8},
                          {0xfffffffffffffff0, 0}};
    for (Case const& c : cases)
        EXPECT_EQ(CUpdateNotifier::getBucket(reinterpret_cast<void const*>(c.address)), c.bucket)
            << std::hex << c.address;

    auto* notifier = new CUpdateNotifier;
    const int bucket = CUpdateNotifier::getBucket(notifier);
    EXPECT_TRUE(CUpdateNotifier::isRegistered(notifier));
    {
        // The bucket is searched under its own lock, because creating or deleting a notifier on
        // another thread may change it. The scope gives the lock back before the delete, which has
        // to take the notifier out of this bucket.
        CSyncKeeper keeper(CUpdateNotifier::NotifiersSync[bucket]);
        EXPECT_NE(CUpdateNotifier::Notifiers[bucket].findNode(notifier), nullptr);
    }
    delete notifier;
    EXPECT_FALSE(CUpdateNotifier::isRegistered(notifier));
}

TEST(CUpdateNotifier, ListenersMayDetachThemselvesAndOthersDuringADelivery) {
    CUpdateNotifier notifier;
    CRecordingListener listeners[4];
    std::vector<CUpdateListener*> order;
    for (CRecordingListener& l : listeners) {
        l.order = &order;
        l.setUpdateNotifier(&notifier, keyOf(1));
    }
    // Address order is index order: 0 detaches itself, 1 detaches 2 (not yet
    // called) and 0 again, 3 detaches 1 (already called).
    listeners[0].action = [&](CUpdateData const*) { listeners[0].setUpdateNotifier(nullptr, nullptr); };
    // Detaching listener 0 a second time must do no harm, although it has already left the filter
    // the walk is in.
    listeners[1].action = [&](CUpdateData const*) {
        listeners[2].setUpdateNotifier(nullptr, nullptr);
        listeners[0].setUpdateNotifier(nullptr, nullptr);
    };
    listeners[3].action = [&](CUpdateData const*) { listeners[1].setUpdateNotifier(nullptr, nullptr); };

    const CUpdateData data{nullptr, 1};
    notifier.sendUpdate(&data);
    // Listener 2 is missing because 1 detached it before its turn. Listener 1 had its call before
    // 3 detached it.
    const std::vector<CUpdateListener*> expected = {&listeners[0], &listeners[1], &listeners[3]};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(notifier.getListenerCount(1), 1);

    order.clear();
    listeners[3].action = nullptr;
    notifier.sendUpdate(&data);
    EXPECT_EQ(order, std::vector<CUpdateListener*>{&listeners[3]});
}

TEST(CUpdateNotifier, ListenersMayDestroyOthersAndEmptyTheFilterDuringADelivery) {
    CUpdateNotifier notifier;
    CRecordingListener* sorted[3] = {new CRecordingListener, new CRecordingListener, new CRecordingListener};
    // The allocator may hand out addresses in any order. Sorting them gives the order of delivery,
    // so sorted[0] is sure to run before the two it deletes.
    std::sort(sorted, sorted + 3, std::less<CRecordingListener*>());
    for (CRecordingListener* l : sorted)
        l->setUpdateNotifier(&notifier, keyOf(6));
    // The lowest address destroys the two others and then leaves: the filter is
    // empty while the walk still stands in it.
    sorted[0]->action = [&](CUpdateData const*) {
        delete sorted[2];
        delete sorted[1];
        sorted[0]->setUpdateNotifier(nullptr, nullptr);
    };
    const CUpdateData data{nullptr, 6};
    notifier.sendUpdate(&data);
    EXPECT_EQ(sorted[0]->calls, 1);
    EXPECT_FALSE(notifier.hasFilter(6));
    delete sorted[0];
}

TEST(CUpdateNotifier, ListenersJoiningDuringADeliveryWaitForTheNextOne) {
    CUpdateNotifier notifier;
    CRecordingListener joiners[2];
    CRecordingListener sender;
    sender.setUpdateNotifier(&notifier, keyOf(2));
    // Delivery goes by address, so a joiner that lies above the sender would come up later in the
    // same walk. It must still be left out until the next send.
    sender.action = [&](CUpdateData const*) {
        for (CRecordingListener& j : joiners)
            j.setUpdateNotifier(&notifier, keyOf(2));
    };
    const CUpdateData data{nullptr, 2};
    notifier.sendUpdate(&data);
    EXPECT_EQ(joiners[0].calls + joiners[1].calls, 0);
    sender.action = nullptr;
    notifier.sendUpdate(&data);
    EXPECT_EQ(joiners[0].calls, 1);
    EXPECT_EQ(joiners[1].calls, 1);
}

TEST(CUpdateNotifier, ListenersMaySendThroughTheSameNotifier) {
    CUpdateNotifier notifier;
    CRecordingListener outer, inner;
    outer.setUpdateNotifier(&notifier, keyOf(1));
    inner.setUpdateNotifier(&notifier, keyOf(2));
    const CUpdateData second{&outer, 2};
    // The inner send happens while the outer delivery is running on the same thread, so the
    // notifier must let that thread in again and not block it on its own lock.
    outer.action = [&](CUpdateData const*) { notifier.sendUpdate(&second); };
    const CUpdateData first{nullptr, 1};
    notifier.sendUpdate(&first);
    EXPECT_EQ(outer.calls, 1);
    EXPECT_EQ(inner.calls, 1);
    EXPECT_EQ(inner.lastData->sender, &outer);
}

// Whether the thread is parked in the kernel on a futex, as a thread is that
// waits for a mutex another thread holds.
bool isWaitingOnAMutex(pid_t thread) {
    // The first field of this file is the number of the system call the thread is in. For the word
    // "running" the failed read sets number to 0, and if the file cannot be opened it stays -1;
    // neither is the futex call.
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    in >> number; // "running" when it is not in a system call
    return number == SYS_futex;
}

// Detaches in its destructor, before its own members go, as owners do.
class CBlockingListener : public CUpdateListener {
public:
    ~CBlockingListener() override {
        // The id is stored before the flag, because onUpdate uses the id as soon as it sees the
        // flag set.
        destroyingThread.store(gettid());
        destroying.store(true);
        // Waits until a running onUpdate has returned. Without this call here the members that
        // onUpdate still reads would be destroyed under it.
        setUpdateNotifier(nullptr, nullptr);
    }
    void onUpdate(CUpdateData const*) override {
        // The test starts the destroying thread only after it sees this flag, so the delete is
        // sure to meet a delivery in progress.
        entered.store(true);
        while (!destroying.load())
            std::this_thread::yield();
        // The destroying thread must come to wait for this delivery, not finish.
        while (!destroyed->load() && !isWaitingOnAMutex(destroyingThread.load()))
            std::this_thread::yield();
        // Leaving on our own: the destroying thread must not hold our mutex while
        // it waits for the notifier's, or this would never return.
        setUpdateNotifier(nullptr, nullptr);
        // The destroyed flag is set after the delete has returned. If it is still false here, the
        // listener was alive until the end of its work.
        finishedWhileAlive->store(!destroyed->load());
    }

    std::atomic<bool> entered{false};
    std::atomic<bool> destroying{false};
    std::atomic<pid_t> destroyingThread{0};
    // These two point at variables of the test, which reads or sets them after the listener is
    // gone.
    std::atomic<bool>* finishedWhileAlive = nullptr;
    std::atomic<bool>* destroyed = nullptr;
};

TEST(CUpdateNotifier, DestroyingAListenerWaitsForADeliveryInProgress) {
    CUpdateNotifier notifier;
    std::atomic<bool> destroyed{false}, finishedWhileAlive{false};
    auto* listener = new CBlockingListener;
    listener->destroyed = &destroyed;
    listener->finishedWhileAlive = &finishedWhileAlive;
    listener->setUpdateNotifier(&notifier, keyOf(1));

    // The sender holds the delivery open inside onUpdate until the destroyer is seen waiting, so
    // both threads are needed for either to finish.
    std::thread sender([&] {
        const CUpdateData data{nullptr, 1};
        notifier.sendUpdate(&data);
    });
    while (!listener->entered.load())
        std::this_thread::yield();
    std::thread destroyer([&] {
        delete listener;
        destroyed.store(true);
    });
    sender.join();
    destroyer.join();
    EXPECT_TRUE(finishedWhileAlive.load());
    EXPECT_FALSE(notifier.hasFilter(1));
}

TEST(CUpdateNotifier, ConcurrentDestructionOfNotifierAndListenersIsSafe) {
    // Run under the memory checker: neither side may touch what the other freed.
    CUpdateNotifier stable;
    // Many rounds, since the order in which the two threads get their turns differs from one to
    // the next.
    for (int round = 0; round < 500; ++round) {
        auto* notifier = new CUpdateNotifier;
        CRecordingListener* listeners[8];
        for (int i = 0; i < 8; ++i) {
            listeners[i] = new CRecordingListener;
            // Spreads the eight listeners over the filters 0, 1 and 2, so the dying notifier has
            // several filters to clear.
            listeners[i]->setUpdateNotifier(notifier, keyOf(i % 3));
        }
        // Releases both threads together, so that deleting the notifier overlaps with detaching
        // and deleting its listeners.
        std::latch start(2);
        std::thread killer([&] {
            start.arrive_and_wait();
            delete notifier;
        });
        start.arrive_and_wait();
        for (int i = 0; i < 8; ++i) {
            // Odd listeners first move to the stable notifier, which makes them leave the dying
            // one by re-targeting; even ones leave it in their destructor.
            if (i % 2) listeners[i]->setUpdateNotifier(&stable, keyOf(i));
            delete listeners[i];
        }
        killer.join();
    }
    // Listener 1 joined under filter 1 in every round and was deleted right after, so no entry may
    // be left.
    EXPECT_EQ(stable.getListenerCount(1), 0);
}

} // namespace
} // namespace zek::update_notifier_test

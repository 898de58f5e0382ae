#include "CSyncObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace zek::sync_object_test {
namespace {

// Whether another thread could take the mutex right now.
bool freeForOtherThread(CSyncObject& sync) {
    bool got = false;
    std::thread t([&] {
        got = sync.tryAcquireInternal();
        if (got) sync.releaseInternal();
    });
    t.join();
    return got;
}

TEST(CSyncObject, IsRecursiveAndNeedsAsManyUnlocks) {
    CSyncObject sync;
    sync.acquireInternal();
    sync.acquireInternal(); // would deadlock on a plain mutex
    EXPECT_FALSE(freeForOtherThread(sync));
    sync.releaseInternal();
    EXPECT_FALSE(freeForOtherThread(sync));
    sync.releaseInternal();
    EXPECT_TRUE(freeForOtherThread(sync));
}

TEST(CSyncObject, KeepersHoldForTheirScopeAndNest) {
    CSyncObject sync;
    {
        CSyncKeeper outer(sync);
        {
            CSyncKeeperNSC inner(&sync);
            EXPECT_FALSE(freeForOtherThread(sync));
        }
        EXPECT_FALSE(freeForOtherThread(sync));
        outer.unlock();
        EXPECT_TRUE(freeForOtherThread(sync));
    } // an unlocked keeper does not unlock again
    EXPECT_TRUE(freeForOtherThread(sync));
    CSyncKeeperNSC none(nullptr); // holds nothing
}

TEST(CSyncObject, KeeperSerialisesThreads) {
    CSyncObject sync;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            CSyncKeeper keeper(sync);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

TEST(CSyncKeeperSpin, HoldsTheSpinLockForItsScope) {
    platform::SpinLock lock;
    {
        CSyncKeeperSpin keeper(&lock);
        EXPECT_FALSE(lock.tryLock());
        keeper.unlock();
        EXPECT_TRUE(lock.tryLock());
        lock.unlock();
    }
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
    CSyncKeeperSpin none(nullptr);
}

TEST(COSEvent, SettingsBeforeAWaitGiveOneWakeUp) {
    COSEvent event;
    event.set();
    event.set();
    EXPECT_TRUE(event.waitFor(0));
    EXPECT_FALSE(event.waitFor(1000000)); // the second setting was not counted
}

TEST(COSEvent, WakesAWaitingThread) {
    COSEvent event, reply;
    std::atomic<int> wakeups{0};
    std::thread t([&] {
        for (int i = 0; i < 3; ++i) {
            event.wait();
            ++wakeups;
            reply.set();
        }
    });
    for (int i = 1; i <= 3; ++i) {
        event.set();
        reply.wait();
        EXPECT_EQ(wakeups.load(), i);
    }
    t.join();
}

// A waiter may destroy the event as soon as it wakes (a thread's "started" event,
// say): the setting thread must be done with it by then.
TEST(COSEvent, WaiterMayDestroyTheEventOnWaking) {
    for (int i = 0; i < 500; ++i) {
        auto event = std::make_unique<COSEvent>();
        COSEvent* raw = event.get();
        std::thread setter([raw] { raw->set(); });
        event->wait();
        event.reset();
        setter.join();
    }
}

} // namespace
} // namespace zek::sync_object_test

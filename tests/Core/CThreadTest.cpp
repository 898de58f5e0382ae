/*
 * Tests the life of a worker thread object: runThread starts the virtual execute, wakeUp releases
 * its waitForUpdate for one batch, and finishThread requests the stop and joins. Derived classes
 * must call finishThread in their own destructor, since the body uses their members. The events
 * and atomics in the test threads let the test follow the body without sleeping. Further tests
 * cover the shared list of thread names and the logging of an error returned by the body.
 */
#include "CThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "CErrorCode.h"
#include "LogCapture.h"

namespace zek::thread_test {
namespace {

// Counts batches between wake-ups; reports each one.
class BatchThread : public CThread {
public:
    explicit BatchThread(CString const& name = CString()) : CThread(name) {}
    // Joins while the events and the counter still exist; they are destroyed right after this
    // body, before the base destructor runs.
    ~BatchThread() override { finishThread(); }

    long execute() override {
        started.set();
        // The wait returns false once a stop is requested, which is the regular way out of the
        // loop.
        while (waitForUpdate()) {
            // Counted before the event is set, so whoever waits on batchDone already sees the new
            // number.
            ++batches;
            batchDone.set();
        }
        return 0;
    }

    COSEvent started;
    COSEvent batchDone;
    std::atomic<int> batches{0};
};

TEST(CThread, WakeUpsRunBatchesUntilFinished) {
    test::ScopedFailingAsserts asserts;
    BatchThread thread;
    EXPECT_FALSE(thread.isRunning());
    ASSERT_EQ(thread.runThread(false), 0);
    EXPECT_TRUE(thread.isRunning());
    for (int i = 1; i <= 3; ++i) {
        thread.wakeUp();
        // Waiting for the batch before the next wake-up keeps the count exact, even if wake-ups
        // sent in a burst were to merge into one.
        thread.batchDone.wait();
        EXPECT_EQ(thread.batches.load(), i);
    }
    thread.finishThread();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.isStopRequested());
    EXPECT_EQ(thread.batches.load(), 3); // the stop wake-up is no batch
}

TEST(CThread, SecondRunFailsWithAlreadyRunning) {
    test::ScopedFailingAsserts asserts;
    BatchThread thread;
    ASSERT_EQ(thread.runThread(false), 0);
    const pthread_t first = thread.getThreadHandle();
    long code = thread.runThread(false);
    ASSERT_NE(code, 0);
    CErrorCodeInfo const* info = CErrorCodeInfo::fromCode(code);
    ASSERT_EQ(info->lines.count, 2);
    EXPECT_EQ(info->lines[0], "Thread is already running.");
    // Compares just the beginning, so the number in the location may change.
    EXPECT_TRUE(info->lines[1].isBeginningEqual("/derize/Sources/Core/CThread( "));
    EXPECT_TRUE(isError(code));
    // The refused start must leave the running thread's handle alone, or finishThread could no
    // longer join it.
    EXPECT_TRUE(pthread_equal(first, thread.getThreadHandle()));
    EXPECT_TRUE(thread.isRunning());
}

TEST(CThread, FinishWithoutStartDoesNothing) {
    test::ScopedFailingAsserts asserts;
    BatchThread thread;
    thread.finishThread();
    EXPECT_FALSE(thread.isRunning());
    // Finishing an idle thread leaves no stop request behind, so a later start would not end at
    // its first wait.
    EXPECT_FALSE(thread.isStopRequested());
}

TEST(CThread, RunAgainAfterFinishSeesTheStopAtItsFirstWait) {
    test::ScopedFailingAsserts asserts;
    BatchThread thread;
    ASSERT_EQ(thread.runThread(false), 0);
    thread.finishThread();
    // The request from the first finishThread survives the new start. The second body enters, sees
    // it at its first wait and leaves, so even the wakeUp below brings no batch.
    ASSERT_EQ(thread.runThread(false), 0);
    thread.started.wait();
    thread.wakeUp();
    thread.finishThread();
    EXPECT_EQ(thread.batches.load(), 0);
}

TEST(CThread, NamedThreadIsListedOnlyWhileRunning) {
    test::ScopedFailingAsserts asserts;
    BatchThread named("worker-1");
    BatchThread unnamed;
    ASSERT_EQ(named.runThread(false), 0);
    ASSERT_EQ(unnamed.runThread(false), 0);
    // Both handles are copied now, because the name lookup at the end takes place after the
    // threads have ended.
    const pthread_t n = named.getThreadHandle(), u = unnamed.getThreadHandle();
    EXPECT_EQ(CThreadList::getThreadName(n), "worker-1");
    EXPECT_TRUE(CThreadList::getThreadName(u).isEmpty());
    {
        CSyncKeeper keeper(CThreadList::ThreadNamesSync);
        // Looks into the list itself to show that an unnamed thread has no entry at all, not one
        // with an empty name. The list is shared between threads, so the lock is held for the
        // lookup and dropped with the block, before the threads are joined.
        EXPECT_EQ(CThreadList::ThreadNames.findNode(u), nullptr);
    }
    named.finishThread();
    unnamed.finishThread();
    EXPECT_TRUE(CThreadList::getThreadName(n).isEmpty());
}

TEST(CThreadList, RegisterReplacesAndUnregisterRemoves) {
    const pthread_t self = pthread_self();
    CThreadList::registerThreadName(self, "a");
    CThreadList::registerThreadName(self, "b");
    EXPECT_EQ(CThreadList::getThreadName(self), "b");
    CThreadList::unregisterThreadName(self);
    CThreadList::unregisterThreadName(self); // no entry: nothing happens
    EXPECT_TRUE(CThreadList::getThreadName(self).isEmpty());
}

// A body that fails at once.
class FailingThread : public CThread {
public:
    ~FailingThread() override { finishThread(); }
    long execute() override {
        // The leading "@" word is an identifier for the message and is not shown: the log reads
        // "Work failed.".
        return createErrorCode(0, "/derize/Sources/Core/CWork", 77, "",
                               "@zekstr_CWork_run_Failed Work failed.");
    }
};

TEST(CThread, ErrorOfTheBodyIsLoggedInTheThread) {
    test::ScopedFailingAsserts asserts;
    test::ScopedCaptureConsole capture;
    FailingThread thread;
    ASSERT_EQ(thread.runThread(false), 0);
    // Taken before the join, to compare it with the thread recorded for the log lines.
    const pthread_t handle = thread.getThreadHandle();
    thread.finishThread(); // joins: the log lines are written before the body's end
    auto lines = capture.console.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Work failed.");
    EXPECT_EQ(lines[1].text, "/derize/Sources/Core/CWork( 77 )");
    for (auto const& l : lines)
        EXPECT_TRUE(pthread_equal(l.thread, handle));
}

// These two live outside the thread object because they are read after it has been deleted.
std::atomic<bool> ForgetfulBodyEnded{false};
std::atomic<int> AssertCount{0};

// Forgets to finish its thread in its destructor; touches no member of its own
// in the body, so the base can still end it.
class ForgetfulThread : public CThread {
public:
    long execute() override {
        started.set();
        while (waitForUpdate()) {
        }
        ForgetfulBodyEnded = true;
        return 0;
    }
    COSEvent started;
};

TEST(CThread, DestroyingARunningThreadIsCaughtAndStillJoined) {
    AssertCount = 0;
    ForgetfulBodyEnded = false;
    // Replaces the handler with one that counts, so the assertion expected from the base
    // destructor does not fail the test. The previous one is put back before the results are
    // checked.
    AssertHandler previous =
        setAssertHandler([](char const*, char const*, int) { AssertCount.fetch_add(1); });
    auto* thread = new ForgetfulThread;
    ASSERT_EQ(thread->runThread(false), 0);
    // The body must have entered execute before the delete: the call is virtual and could not
    // reach this class once its destructor has run.
    thread->started.wait();
    delete thread;
    setAssertHandler(previous);
    EXPECT_EQ(AssertCount.load(), 1);
    EXPECT_TRUE(ForgetfulBodyEnded.load()); // the base joined before its storage went away
}

TEST(CThread, DerivedDestructorStopsARunningThread) {
    test::ScopedFailingAsserts asserts; // the base must find it stopped
    auto* thread = new BatchThread("busy");
    ASSERT_EQ(thread->runThread(false), 0);
    thread->started.wait();
    // Leaves a batch possibly under way during the delete. It touches batches and batchDone, so
    // the derived destructor has to join before these members go away.
    thread->wakeUp();
    delete thread;
}

} // namespace
} // namespace zek::thread_test

/*
 * Checks a thread pool whose threads outlive it: when a pool ends, they go to a static idle list
 * from which the next pool takes them. A test adds jobs, which binds each to a thread, calls
 * start, and then wait, which returns when the jobs are done and yields the first error or 0. A
 * job that was added belongs to the pool; one whose add failed stays with the caller. The idle
 * list is shared by all pools, so the fixture empties it before and after each test.
 */
#include "CWorkerThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "CErrorCode.h"
#include "LogCapture.h"

namespace zek::worker_thread_pool_test {
namespace {

// Records the thread it ran on; may fail or take its time.
class RecordingJob : public CWorkerThread {
public:
    explicit RecordingJob(long result = 0, int sleepMs = 0) : result_(result), sleepMs_(sleepMs) {}
    long performWork() override {
        if (sleepMs_) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs_));
        // A plain field, not an atomic, so tests read it only after wait() has returned.
        ranOn = pthread_self();
        runs.fetch_add(1);
        done.store(true);
        return result_;
    }
    pthread_t ranOn{};
    std::atomic<int> runs{0};
    std::atomic<bool> done{false};

private:
    long result_;
    int sleepMs_;
};

// A job runs on its worker or, when wait() found it not yet begun, on the caller.
bool ranOnWorkerOrCaller(RecordingJob const& job, pthread_t worker) {
    // The second comparison takes the current thread as the caller, so this must be used on the
    // thread that called wait().
    return pthread_equal(job.ranOn, worker) || pthread_equal(job.ranOn, pthread_self());
}

long jobError(char const* text) {
    // The word beginning with @zekstr is a key and not part of the message: the text checked below
    // starts with "First failure."
    return ZEK_ERROR(0, "Test/Job", CString::EmptyString, text);
}

// Every test starts from an empty idle list.
class CWorkerThreadPoolTest : public ::testing::Test {
protected:
    void SetUp() override { CWorkerThreadPool::finishPersistentThreads(); }
    void TearDown() override { CWorkerThreadPool::finishPersistentThreads(); }
    test::ScopedFailingAsserts asserts;
};

TEST_F(CWorkerThreadPoolTest, SecondPoolReusesTheReturnedThread) {
    CPersistentThread* first = nullptr;
    pthread_t firstHandle{};
    {
        CWorkerThreadPool pool;
        auto* job = new RecordingJob;
        ASSERT_EQ(pool.add(job), 0);
        // add() has already bound the job to a thread. The pointer is copied now because the job
        // does not outlive its pool.
        first = job->thread;
        pool.start();
        EXPECT_EQ(pool.wait(), 0);
        EXPECT_TRUE(job->done.load());
        firstHandle = job->ranOn;
        EXPECT_EQ(first->getName(), CString("worker-thread"));
    }
    // The end of the pool put its thread at the head of the idle list.
    EXPECT_EQ(CWorkerThreadPool::PersistentThreads.get(), first);
    CWorkerThreadPool pool;
    auto* job = new RecordingJob;
    ASSERT_EQ(pool.add(job), 0);
    EXPECT_EQ(job->thread, first);
    EXPECT_EQ(CWorkerThreadPool::PersistentThreads.get(), nullptr);
    pool.start();
    EXPECT_EQ(pool.wait(), 0);
    EXPECT_TRUE(ranOnWorkerOrCaller(*job, firstHandle));
}

TEST_F(CWorkerThreadPoolTest, TwoJobsUseTwoThreadsAndTheLastReturnedIsReusedFirst) {
    CPersistentThread *a = nullptr, *b = nullptr;
    {
        CWorkerThreadPool pool;
        auto *j1 = new RecordingJob, *j2 = new RecordingJob;
        ASSERT_EQ(pool.add(j1), 0);
        ASSERT_EQ(pool.add(j2), 0);
        a = j1->thread;
        b = j2->thread;
        EXPECT_NE(a, b);
        pool.start();
        EXPECT_EQ(pool.wait(), 0);
        EXPECT_EQ(j1->runs.load() + j2->runs.load(), 2);
    }
    // Threads go back in the order their jobs were added, each to the head: first a, then b, so b
    // leads and points to a.
    EXPECT_EQ(CWorkerThreadPool::PersistentThreads.get(), b);
    EXPECT_EQ(b->next, a);
}

TEST_F(CWorkerThreadPoolTest, WaitReturnsOnlyWhenAllAreIdleThenTheFirstError) {
    test::ScopedCaptureConsole console;
    CWorkerThreadPool pool("/derize/Sources/Audio/RERID/../../Core/CWorkerThreadPool");
    auto* fast = new RecordingJob(0);
    auto* failing = new RecordingJob(jobError("@zekstr_Test_first First failure."));
    auto* slow = new RecordingJob(0, 100);
    auto* alsoFailing = new RecordingJob(jobError("@zekstr_Test_second Second failure."), 50);
    for (RecordingJob* job : {fast, failing, slow, alsoFailing})
        ASSERT_EQ(pool.add(job), 0);
    pool.start();
    CString text;
    ASSERT_TRUE(isError(pool.wait(), text, true));
    // These two sleep for 100 and 50 ms, while the first error is there at once. Both being done
    // shows that wait() did not return early with it.
    EXPECT_TRUE(slow->done.load());
    EXPECT_TRUE(alsoFailing->done.load());
    const std::string lines = text.getCStr();
    // The message comes first, then one line for each place the error passed, from the job out to
    // the pool. The short name Test/Job gets the /derize/Sources/ prefix; the pool's full path
    // stays as given.
    EXPECT_EQ(lines.rfind("First failure.\n/derize/Sources/Test/Job( ", 0), 0u) << lines;
    const std::string last = "\n/derize/Sources/Audio/RERID/../../Core/CWorkerThreadPool( 317 )\n";
    EXPECT_EQ(lines.substr(lines.size() - last.size()), last);
    EXPECT_EQ(lines.find("Second"), std::string::npos);
    // The remaining error is freed with its job.
}

// The worker of a started job that the system has not run yet (its state Pending, no
// wake-up given): wait() does the job on the calling thread instead of waiting, and
// the worker, woken late, does not run it again.
TEST_F(CWorkerThreadPoolTest, WaitDoesAJobNoWorkerHasBegun) {
    CWorkerThreadPool pool;
    auto* job = new RecordingJob;
    ASSERT_EQ(pool.add(job), 0);
    CPersistentThread* worker = job->thread;
    worker->state.store(CPersistentThread::Pending);
    // The counter is shared by all pools, so only its growth says something about this test.
    const long takenBefore = CWorkerThreadPool::TakenBackJobs.load();
    EXPECT_EQ(pool.wait(), 0);
    EXPECT_TRUE(pthread_equal(job->ranOn, pthread_self()));
    EXPECT_EQ(CWorkerThreadPool::TakenBackJobs.load(), takenBefore + 1);
    EXPECT_FALSE(worker->getIsBusy());
    worker->wakeUp();
    // A later job on the same thread runs once, and the first not again.
    std::unique_ptr<CWorkerThread> first(worker->job.take());
    auto* next = new RecordingJob;
    worker->job = next;
    worker->start();
    EXPECT_EQ(pool.wait(), 0);
    EXPECT_EQ(next->runs.load(), 1);
    EXPECT_EQ(job->runs.load(), 1);
}

TEST_F(CWorkerThreadPoolTest, FailedThreadStartLeavesThePoolAndTheJob) {
    CWorkerThreadPool pool;
    // Lives on the stack, so the pool must not keep or delete a job whose add failed.
    RecordingJob job;
    // Makes one thread start fail. The idle list is empty, so add() cannot reuse a thread and has
    // to start one.
    CWorkerThreadPool::FailingStartsForTesting.store(1);
    CString text;
    ASSERT_TRUE(isError(pool.add(&job), text, true));
    EXPECT_NE(std::string(text.getCStr()).find("Error creating thread.\n"), std::string::npos);
    EXPECT_NE(std::string(text.getCStr()).find("/derize/Sources/Core/CWorkerThreadPool( 235 )\n"),
              std::string::npos);
    EXPECT_EQ(pool.threads.getCount(), 0);
    EXPECT_EQ(job.thread, nullptr);
    EXPECT_EQ(pool.wait(), 0);
}

TEST_F(CWorkerThreadPoolTest, WaitOnAnEmptyPoolReturnsAtOnce) {
    CWorkerThreadPool pool;
    EXPECT_EQ(pool.wait(), 0);
}

TEST_F(CWorkerThreadPoolTest, FinishEndsEveryIdleThread) {
    CWorkerThreadPool::finishPersistentThreads(); // empty list: nothing
    {
        CWorkerThreadPool pool;
        ASSERT_EQ(pool.add(new RecordingJob), 0);
        ASSERT_EQ(pool.add(new RecordingJob), 0);
        pool.start();
        EXPECT_EQ(pool.wait(), 0);
    }
    ASSERT_NE(CWorkerThreadPool::PersistentThreads.get(), nullptr);
    CWorkerThreadPool::finishPersistentThreads();
    EXPECT_EQ(CWorkerThreadPool::PersistentThreads.get(), nullptr);
    // A later pool creates a new thread on demand.
    CWorkerThreadPool pool;
    auto* job = new RecordingJob;
    ASSERT_EQ(pool.add(job), 0);
    // The thread is running before start() is called; it idles until its job is released.
    EXPECT_TRUE(job->thread->isRunning());
    pool.start();
    EXPECT_EQ(pool.wait(), 0);
}

} // namespace
} // namespace zek::worker_thread_pool_test

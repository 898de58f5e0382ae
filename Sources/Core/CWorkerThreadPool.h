#pragma once
#include <atomic>

#include "CArray.h"
#include "CPtr.h"
#include "CSyncObject.h"
#include "CThread.h"

namespace zek {

class CPersistentThread;

// A short job for a worker thread. Owned by the thread it was given to; its error
// record, when one is left in it, is freed with it.
class CWorkerThread : public CCheckedObject {
public:
    CWorkerThread() = default;
    virtual ~CWorkerThread();
    CWorkerThread(CWorkerThread const&) = delete;
    CWorkerThread& operator=(CWorkerThread const&) = delete;

    // Does the job on the worker thread; returns an error code.
    virtual long performWork() = 0;

    long error = 0;                      // result of the last performWork, written by the worker
    CPersistentThread* thread = nullptr; // the thread running the job
};

// A framework thread that runs jobs when started.
class CPersistentThreadBase : public CThread {
public:
    using CThread::CThread;
    // Marks the thread busy and wakes it for its job.
    virtual void start() = 0;
};

// A persistent "worker-thread": lent to one pool at a time, otherwise parked on the
// process-wide idle list, asleep on its event. Its job passes through `state`
// without a lock: start() makes it Pending; the worker, once it runs, claims it
// (Pending to Running) and sets Idle when done; a lender that needs the result
// before the worker ran claims it back (Pending to Idle) and does it itself, so that
// nobody waits for a thread the system has not scheduled.
class CPersistentThread : public CPersistentThreadBase {
public:
    enum State : int { Idle, Pending, Running };

    CPersistentThread();
    // Deletes the next idle thread and the job, then ends the thread (it must be idle).
    ~CPersistentThread() override;

    long execute() override;
    void start() override;
    bool getIsBusy() const { return state.load(std::memory_order_acquire) != Idle; }
    // Claims a job that nobody has begun and runs it on the calling thread (the worker
    // itself, or a lender taking it back); false when there was none.
    bool runPendingJob();

    CPersistentThread* next = nullptr; // next idle thread; owned
    std::atomic<int> state{Idle};
    CPtrKeeper<CWorkerThread*> job;
};

// Runs jobs on persistent threads shared by the whole process. The user adds jobs
// (one thread each), starts them, does its own share, waits and destroys the pool,
// which deletes the jobs and returns the threads to the idle list (last returned,
// first reused). A pool belongs to the thread that made it.
class CWorkerThreadPool : public CCheckedObject {
public:
    // Source path of the error locations this pool adds.
    static constexpr char const* DefaultLocation = "/derize/Sources/Core/CWorkerThreadPool";
    static constexpr int AddErrorLine = 235;
    static constexpr int WaitErrorLine = 317;

    explicit CWorkerThreadPool(char const* location = DefaultLocation) : location_(location) {}
    // Waits for every thread to be idle, deletes the jobs and parks the threads.
    ~CWorkerThreadPool();
    CWorkerThreadPool(CWorkerThreadPool const&) = delete;
    CWorkerThreadPool& operator=(CWorkerThreadPool const&) = delete;

    // Gives the job a thread (an idle one, else a new one). On failure the pool is
    // unchanged and the job stays with the caller.
    long add(CWorkerThread* job);
    // Starts every thread, in the order of add.
    void start();
    // Returns once every job has been done: the first job error in pool order (taken
    // out of its job), else 0. A job whose thread has not begun it yet is done on the
    // calling thread instead; only jobs already running are waited for.
    long wait();

    // Ends every idle thread; each has been joined when this returns.
    static void finishPersistentThreads();

    // Tests: the jobs that lenders did themselves because no worker had begun them.
    static std::atomic<long> TakenBackJobs;

    CInitArray<cptr<CPersistentThread*>> threads;

    static CPtrKeeper<CPersistentThread*> PersistentThreads; // head of the idle list
    static CSyncObject PersistentThreadsSync;
    // Tests only: this many coming thread starts fail as if the system refused them.
    static std::atomic<int> FailingStartsForTesting;

private:
    // Does the jobs no worker has begun, then waits until every thread is idle.
    void finishJobs();

    char const* location_;
};

} // namespace zek

#include "CWorkerThreadPool.h"

#include <sched.h>

#include "CErrorCode.h"

namespace zek {

CSyncObject CWorkerThreadPool::PersistentThreadsSync;
CPtrKeeper<CPersistentThread*> CWorkerThreadPool::PersistentThreads;
std::atomic<int> CWorkerThreadPool::FailingStartsForTesting{0};
std::atomic<long> CWorkerThreadPool::TakenBackJobs{0};

CWorkerThread::~CWorkerThread() {
    freeErrorCode(error);
}

CPersistentThread::CPersistentThread() : CPersistentThreadBase(CString("worker-thread")) {}

CPersistentThread::~CPersistentThread() {
    delete next;
    next = nullptr;
    job.reset();
    finishThread();
}

long CPersistentThread::execute() {
    // A wake-up may be left over from a job its lender took back: only a Pending job
    // is claimed, and the job is read only after the claim.
    while (waitForUpdate())
        runPendingJob();
    return 0;
}

void CPersistentThread::start() {
    // Pending before the wake-up, so that wait() cannot miss the job.
    state.store(Pending, std::memory_order_release);
    wakeUp();
}

bool CPersistentThread::runPendingJob() {
    int expected = Pending;
    if (!state.compare_exchange_strong(expected, Running, std::memory_order_acquire)) return false;
    if (CWorkerThread* work = job.get()) work->error = work->performWork();
    state.store(Idle, std::memory_order_release);
    return true;
}

CWorkerThreadPool::~CWorkerThreadPool() {
    // A pool destroyed without wait must not hand out threads that still run.
    finishJobs();
    for (cptr<CPersistentThread*>& t : threads) {
        CPersistentThread* thread = t.get();
        thread->job.reset();
        CSyncKeeper keeper(PersistentThreadsSync);
        thread->next = PersistentThreads.take();
        PersistentThreads = thread;
    }
    threads.clear();
}

long CWorkerThreadPool::add(CWorkerThread* job) {
    CSyncKeeper keeper(PersistentThreadsSync);
    CPersistentThread* thread = PersistentThreads.take();
    if (thread) PersistentThreads = thread->next;
    keeper.unlock();
    if (thread) {
        thread->next = nullptr;
    } else {
        // Made outside the lock: other pools need not wait for a thread to start.
        thread = new CPersistentThread;
        long err = 0;
        int failing = FailingStartsForTesting.load();
        while (failing > 0 && !FailingStartsForTesting.compare_exchange_weak(failing, failing - 1)) {
        }
        if (failing > 0)
            err = ZEK_ERROR(0, "Core/CWorkerThreadPool", CString::EmptyString,
                            "@zekstr_CThread_runThread_createThreadError Error creating thread.");
        else
            err = thread->runThread(false);
        if (err) {
            delete thread;
            return createErrorCode(err, location_, AddErrorLine);
        }
    }

    job->thread = thread;
    thread->job = job;
    threads.add(thread);
    return 0;
}

void CWorkerThreadPool::start() {
    for (cptr<CPersistentThread*>& t : threads)
        t->start();
}

void CWorkerThreadPool::finishJobs() {
    // What no worker has begun is done here; the yields wait only for jobs that are
    // running, whose threads the system has scheduled.
    for (cptr<CPersistentThread*>& t : threads)
        if (t->runPendingJob()) TakenBackJobs.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
        bool busy = false;
        for (cptr<CPersistentThread*>& t : threads)
            busy = busy || t->getIsBusy();
        if (!busy) return;
        sched_yield();
    }
}

long CWorkerThreadPool::wait() {
    // Every thread must be idle before the caller may touch the jobs' output or
    // destroy the pool, errors or not.
    finishJobs();
    for (cptr<CPersistentThread*>& t : threads) {
        CWorkerThread* job = t->job.get();
        if (job && job->error) {
            const long err = job->error;
            job->error = 0;
            return createErrorCode(err, location_, WaitErrorLine);
        }
    }
    return 0;
}

void CWorkerThreadPool::finishPersistentThreads() {
    CSyncKeeper keeper(PersistentThreadsSync);
    CPersistentThread* head = PersistentThreads.take();
    keeper.unlock();
    delete head;
}

} // namespace zek

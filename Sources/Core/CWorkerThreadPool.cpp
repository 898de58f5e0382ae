#include "CWorkerThreadPool.h"

#include <sched.h>

#include "CErrorCode.h"

namespace zek {

CSyncObject CWorkerThreadPool::PersistentThreadsSync;
CPtrKeeper<CPersistentThread*> CWorkerThreadPool::PersistentThreads;
std::atomic<int> CWorkerThreadPool::FailingStartsForTesting{0};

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
    if (!waitForUpdate()) return 0;
    for (;;) {
        if (CWorkerThread* work = job.get()) work->error = work->performWork();
        {
            CSyncKeeperSpin keeper(&stateLock);
            isBusy = false;
        }
        if (!waitForUpdate()) return 0;
    }
}

void CPersistentThread::start() {
    // Busy before the wake-up, so that wait() cannot miss the job; the wake-up after
    // the unlock, so that a worker woken on this core finds the lock open.
    {
        CSyncKeeperSpin keeper(&stateLock);
        isBusy = true;
    }
    wakeUp();
}

bool CPersistentThread::getIsBusy() {
    CSyncKeeperSpin keeper(&stateLock);
    return isBusy;
}

CWorkerThreadPool::~CWorkerThreadPool() {
    // A pool destroyed without wait must not hand out threads that still run.
    while (anyBusy())
        sched_yield();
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
    if (thread) {
        PersistentThreads = thread->next;
        thread->next = nullptr;
    } else {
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
    keeper.unlock();

    job->thread = thread;
    thread->job = job;
    threads.add(thread);
    return 0;
}

void CWorkerThreadPool::start() {
    for (cptr<CPersistentThread*>& t : threads)
        t->start();
}

bool CWorkerThreadPool::anyBusy() {
    for (cptr<CPersistentThread*>& t : threads)
        if (t->getIsBusy()) return true;
    return false;
}

long CWorkerThreadPool::wait() {
    // Every thread must be idle before the caller may touch the jobs' output or
    // destroy the pool, errors or not.
    while (anyBusy())
        sched_yield();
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

/*
 * Runs a derived class's body on a joinable POSIX thread and ends it by a stop flag, a wake-up and
 * a join. runThread passes the object to ThreadFuncStub, which calls execute; the body then waits
 * in waitForUpdate until finishThread stops it. Names of running threads are kept in a shared
 * table guarded by one mutex.
 */
#include "CThread.h"

#include <sched.h>

#include "CErrorCode.h"
#include "CSystem.h"
#include "ZekAssert.h"

namespace zek {

// Static mutexes come after the pools (101) and before the benchmark slots (103),
// so they outlive every static object that may still log or name threads.
__attribute__((init_priority(102))) CSyncObject CThreadList::ThreadNamesSync;
__attribute__((init_priority(102))) CMap<pthread_t, CString> CThreadList::ThreadNames;

CThread::CThread() = default;

CThread::CThread(CString const& name) : name_(name) {}

CThread::~CThread() {
    // The derived destructor has already run: a body still running would work on
    // a destroyed object. Joining at least keeps it from outliving the base.
    ZEK_ASSERT(!running_);
    finishThread();
}

long CThread::runThread(bool highPriority) {
    // running_ stays true after the body has returned by itself, until finishThread joins it.
    if (running_)
        return ZEK_ERROR(0, "Core/CThread", CString::EmptyString,
                         "@zekstr_CThread_runThread_AlreadyRunning Thread is already running.");
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return ZEK_ERROR(
            0, "Core/CThread", CString::EmptyString,
            "@zekstr_CThread_runThread_createThreadAttrsError Error creating thread attributes.");
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    if (highPriority) {
        // Without explicit scheduling the new thread would inherit its creator's policy and ignore
        // the two settings below.
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, SCHED_RR);
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_RR);
        pthread_attr_setschedparam(&attr, &param);
        pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    }
    if (pthread_create(&thread_, &attr, &CThread::ThreadFuncStub, this) != 0) {
        pthread_attr_destroy(&attr);
        return ZEK_ERROR(0, "Core/CThread", CString::EmptyString,
                         "@zekstr_CThread_runThread_createThreadError Error creating thread.");
    }
    pthread_attr_destroy(&attr);
    if (!name_.isEmpty()) CThreadList::registerThreadName(thread_, name_);
    running_ = true;
    return 0;
}

// running_ is cleared first, so a second call, such as the destructor's after the derived class's,
// returns at once and never joins twice.
void CThread::finishThread() {
    if (!running_) return;
    running_ = false;
    // The flag is set before the event, so a body woken by it already sees the stop and leaves its
    // loop.
    stop_.store(true, std::memory_order_release);
    wakeEvent_.set();
    pthread_join(thread_, nullptr);
    if (!name_.isEmpty()) CThreadList::unregisterThreadName(thread_);
}

bool CThread::waitForUpdate() {
    wakeEvent_.wait();
    return !stop_.load(std::memory_order_acquire);
}

void* CThread::ThreadFuncStub(void* object) {
    // The join discards the thread's result, so an error from the body has to be reported here.
    long code = static_cast<CThread*>(object)->execute();
    if (code) CSystem::echoErrorCodeInfo(code);
    return nullptr;
}

void CThreadList::registerThreadName(pthread_t thread, CString const& name) {
    CSyncKeeper keeper(ThreadNamesSync);
    ThreadNames[thread] = name;
}

void CThreadList::unregisterThreadName(pthread_t thread) {
    CSyncKeeper keeper(ThreadNamesSync);
    ThreadNames.erase(thread);
}

CString CThreadList::getThreadName(pthread_t thread) {
    CSyncKeeper keeper(ThreadNamesSync);
    auto* node = ThreadNames.findNode(thread);
    // The result is built while the mutex is still held, so the caller gets no reference into the
    // table.
    return node ? node->value : CString();
}

} // namespace zek

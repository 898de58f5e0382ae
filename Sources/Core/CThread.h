#pragma once
#include <atomic>
#include <pthread.h>

#include "CMap.h"
#include "CString.h"
#include "CSyncObject.h"

namespace zek {

// The framework's only way to create a thread. The owner starts the body
// (execute) with runThread, wakes it for work with wakeUp and ends it with
// finishThread; the body loops on waitForUpdate and returns when it gives false.
// A derived class must call finishThread in its own destructor: by the time the
// base destructor runs, the derived part the body works on is already gone.
// runThread, finishThread and the destructor belong to the owner's thread.
class CThread : public CCheckedObject {
public:
    CThread();
    explicit CThread(CString const& name);
    // Expects the thread to be finished already (asserts); joins it if not.
    virtual ~CThread();
    CThread(CThread const&) = delete;
    CThread& operator=(CThread const&) = delete;

    // The body; a non-zero error code it returns is logged and freed.
    virtual long execute() = 0;

    // Starts the thread; highPriority asks for round-robin scheduling at the top
    // priority. Fails when already running or when the system refuses.
    long runThread(bool highPriority);
    // Requests a stop, wakes the body and waits for it to return; nothing for a
    // thread that is not running.
    void finishThread();
    // For the body: waits for a wake-up; false once a stop was requested.
    bool waitForUpdate();
    // Wakes the body for one batch of work.
    void wakeUp() { wakeEvent_.set(); }

    bool isRunning() const { return running_; }
    bool isStopRequested() const { return stop_.load(std::memory_order_acquire); }
    CString const& getName() const { return name_; }
    pthread_t getThreadHandle() const { return thread_; }

    static void* ThreadFuncStub(void* object);

private:
    pthread_t thread_{};
    COSEvent wakeEvent_;
    bool running_ = false;
    std::atomic<bool> stop_{false};
    CString name_;
};

// Process-wide names of the running named threads, by thread handle.
class CThreadList {
public:
    static void registerThreadName(pthread_t thread, CString const& name);
    static void unregisterThreadName(pthread_t thread);
    // The thread's name, or an empty string.
    static CString getThreadName(pthread_t thread);

    static CMap<pthread_t, CString> ThreadNames; // only under ThreadNamesSync
    static CSyncObject ThreadNamesSync;
};

} // namespace zek

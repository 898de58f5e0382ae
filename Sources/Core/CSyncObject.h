#pragma once
#include <pthread.h>

#include "CMemoryBlockPoolAllocator.h"
#include "ZekEvent.h"
#include "ZekSpinLock.h"

namespace zek {

// The framework's mutex: recursive, so the holding thread may lock it again and
// must unlock it as often. Not copyable; any thread.
class CSyncObject : public CCheckedObject {
public:
    CSyncObject();
    ~CSyncObject();
    CSyncObject(CSyncObject const&) = delete;
    CSyncObject& operator=(CSyncObject const&) = delete;

    void acquireInternal() { pthread_mutex_lock(&mutex_); }
    void releaseInternal() { pthread_mutex_unlock(&mutex_); }
    bool tryAcquireInternal() { return pthread_mutex_trylock(&mutex_) == 0; }

private:
    pthread_mutex_t mutex_;
};

// Holds a mutex for its scope; unlock() ends the hold early.
class CSyncKeeper {
public:
    explicit CSyncKeeper(CSyncObject& sync) : sync_(&sync) { sync_->acquireInternal(); }
    ~CSyncKeeper() { unlock(); }
    CSyncKeeper(CSyncKeeper const&) = delete;
    CSyncKeeper& operator=(CSyncKeeper const&) = delete;

    void unlock() {
        if (sync_) sync_->releaseInternal();
        sync_ = nullptr;
    }

private:
    CSyncObject* sync_;
};

// The same for a mutex that may be absent: a null pointer holds nothing.
class CSyncKeeperNSC {
public:
    explicit CSyncKeeperNSC(CSyncObject* sync) : sync_(sync) {
        if (sync_) sync_->acquireInternal();
    }
    ~CSyncKeeperNSC() { unlock(); }
    CSyncKeeperNSC(CSyncKeeperNSC const&) = delete;
    CSyncKeeperNSC& operator=(CSyncKeeperNSC const&) = delete;

    void unlock() {
        if (sync_) sync_->releaseInternal();
        sync_ = nullptr;
    }

private:
    CSyncObject* sync_;
};

// Holds a spin lock for its scope (a short section, often shared with the audio
// thread); a null pointer holds nothing; unlock() ends the hold early.
class CSyncKeeperSpin {
public:
    explicit CSyncKeeperSpin(platform::SpinLock* lock) : lock_(lock) {
        if (lock_) lock_->lock();
    }
    ~CSyncKeeperSpin() { unlock(); }
    CSyncKeeperSpin(CSyncKeeperSpin const&) = delete;
    CSyncKeeperSpin& operator=(CSyncKeeperSpin const&) = delete;

    void unlock() {
        if (lock_) lock_->unlock();
        lock_ = nullptr;
    }

private:
    platform::SpinLock* lock_;
};

// Auto-reset wake-up event: set() releases one wait; settings before a wait
// together give it one wake-up. Any thread may set it.
class COSEvent : public CCheckedObject {
public:
    void set() { event_.set(); }
    void wait() { event_.wait(); }
    // false when the time ran out without a setting.
    bool waitFor(unsigned long long nanoseconds) { return event_.waitFor(nanoseconds); }

private:
    platform::Event event_;
};

} // namespace zek

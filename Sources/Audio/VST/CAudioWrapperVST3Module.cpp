#include "CAudioWrapperVST3Module.h"

#include <mutex>
#include <thread>
#include <utility>

#include "CAudioWrapperVST3HostCalls.h"
#include "CAudioWrapperVST3RunLoop.h"
#include "CSystem.h"

namespace zek {

namespace {

// Trivially destructible: hosts may release instances while the C run-time tears statics down.
std::mutex Sync;
int Entries = 0;
int Instances = 0;
// Set by the entry that started the application; a program that starts it itself keeps it.
CAudioWrapperVST3Module::StopProc Stop = nullptr;
// A stop in progress. It calls the host (the run loops the timer leaves) and waits for the message
// thread, which may be inside a call into the host, so it holds no lock: an entry meanwhile waits
// for its end.
bool Stopping = false;

// The stop, when nothing holds the module any more. The caller holds Sync, and stops with it let
// go.
CAudioWrapperVST3Module::StopProc takeStopWhenUnused() {
    if (!Stop || Entries > 0 || Instances > 0) return nullptr;
    Stopping = true;
    return std::exchange(Stop, nullptr);
}

void stopApplication(CAudioWrapperVST3Module::StopProc stop) {
    if (!stop) return;
    CAudioWrapperVST3RunLoop::detachAll();
    CAudioWrapperVST3HostCalls::stopMessageThread();
    stop();
    std::lock_guard<std::mutex> lock(Sync);
    Stopping = false;
}

} // namespace

bool CAudioWrapperVST3Module::enter(StartProc start, StopProc stop) {
    std::unique_lock<std::mutex> lock(Sync);
    // Rare (a host entering on one thread as the module stops on another), and short unless the
    // host keeps the stop in one of its calls.
    while (Stopping) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    if (!Stop) {
        if (long err = start()) {
            CSystem::echoErrorCodeInfo(err);
            return false;
        }
        Stop = stop;
    }
    ++Entries;
    return true;
}

bool CAudioWrapperVST3Module::exit() {
    StopProc stop = nullptr;
    {
        std::lock_guard<std::mutex> lock(Sync);
        if (Entries == 0) return false;
        --Entries;
        stop = takeStopWhenUnused();
    }
    stopApplication(stop);
    return true;
}

void CAudioWrapperVST3Module::addInstance() {
    std::lock_guard<std::mutex> lock(Sync);
    ++Instances;
}

void CAudioWrapperVST3Module::removeInstance() {
    StopProc stop = nullptr;
    {
        std::lock_guard<std::mutex> lock(Sync);
        if (Instances > 0) --Instances;
        stop = takeStopWhenUnused();
    }
    stopApplication(stop);
}

int CAudioWrapperVST3Module::getEntryCount() {
    std::lock_guard<std::mutex> lock(Sync);
    return Entries;
}

int CAudioWrapperVST3Module::getInstanceCount() {
    std::lock_guard<std::mutex> lock(Sync);
    return Instances;
}

} // namespace zek

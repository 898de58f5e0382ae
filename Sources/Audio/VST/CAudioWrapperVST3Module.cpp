#include "CAudioWrapperVST3Module.h"

#include <mutex>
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

// Stops the application when nothing holds the module any more. The caller holds Sync.
void stopWhenUnused() {
    if (!Stop || Entries > 0 || Instances > 0) return;
    CAudioWrapperVST3RunLoop::detachAll();
    CAudioWrapperVST3HostCalls::stopMessageThread();
    std::exchange(Stop, nullptr)();
}

} // namespace

bool CAudioWrapperVST3Module::enter(StartProc start, StopProc stop) {
    std::lock_guard<std::mutex> lock(Sync);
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
    std::lock_guard<std::mutex> lock(Sync);
    if (Entries == 0) return false;
    --Entries;
    stopWhenUnused();
    return true;
}

void CAudioWrapperVST3Module::addInstance() {
    std::lock_guard<std::mutex> lock(Sync);
    ++Instances;
}

void CAudioWrapperVST3Module::removeInstance() {
    std::lock_guard<std::mutex> lock(Sync);
    if (Instances > 0) --Instances;
    stopWhenUnused();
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

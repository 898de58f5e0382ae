#include "ZekEvent.h"

#include <chrono>

namespace zek::platform {

void Event::set() {
    // Notified under the mutex: a waiter that destroys the event as soon as it wakes
    // cannot do so while this call still touches it.
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    cond_.notify_one();
}

void Event::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

bool Event::waitFor(unsigned long long nanoseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, std::chrono::nanoseconds(nanoseconds), [this] { return signalled_; }))
        return false;
    signalled_ = false;
    return true;
}

} // namespace zek::platform

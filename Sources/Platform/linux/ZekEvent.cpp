#include "ZekEvent.h"

#include <chrono>

namespace zek::platform {

void Event::set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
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

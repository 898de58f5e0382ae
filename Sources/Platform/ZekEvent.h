#pragma once
#include <condition_variable>
#include <mutex>

namespace zek::platform {

// Auto-reset wake-up event: set() releases one wait; settings that come before a
// wait are not counted, together they give that wait one wake-up. Any thread may
// set it; usually one thread waits.
class Event {
public:
    Event() = default;
    Event(Event const&) = delete;
    Event& operator=(Event const&) = delete;

    void set();
    // Blocks until the event is set, then clears it.
    void wait();
    // The same with a time limit; false when it ran out without a setting.
    bool waitFor(unsigned long long nanoseconds);

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool signalled_ = false;
};

} // namespace zek::platform

#pragma once
#include <atomic>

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
    // Bit 0: set; the bits above: two times the number of sleeping waiters. One word, so
    // that set() needs neither a lock nor a read of the event after its change: a waiter
    // may destroy the event as soon as it sees it set.
    std::atomic<int> word_{0};
};

} // namespace zek::platform

#pragma once
#include <atomic>

namespace zek::platform {

// A try-lock spin lock for short sections shared with the audio thread.
class SpinLock {
public:
    bool tryLock() noexcept { return !flag_.test_and_set(std::memory_order_acquire); }
    void lock() noexcept {
        while (flag_.test_and_set(std::memory_order_acquire))
            while (flag_.test(std::memory_order_relaxed)) {
            }
    }
    void unlock() noexcept { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

} // namespace zek::platform

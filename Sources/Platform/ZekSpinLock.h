#pragma once
#include <atomic>

#include <sched.h>

namespace zek::platform {

// A try-lock spin lock for short sections shared with the audio thread. lock()
// spins only briefly, then gives up the processor between tries: the holder may be
// a thread preempted on the waiter's own core, which a pure spin would starve.
class SpinLock {
public:
    // Busy rounds before lock() starts to yield between tries.
    static constexpr int SpinRounds = 64;

    bool tryLock() noexcept { return !flag_.test_and_set(std::memory_order_acquire); }
    void lock() noexcept {
        int rounds = 0;
        while (flag_.test_and_set(std::memory_order_acquire)) {
            while (flag_.test(std::memory_order_relaxed)) {
                if (rounds < SpinRounds) {
                    ++rounds;
                    relax();
                } else {
                    sched_yield();
                }
            }
        }
    }
    void unlock() noexcept { flag_.clear(std::memory_order_release); }

private:
    static void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

} // namespace zek::platform

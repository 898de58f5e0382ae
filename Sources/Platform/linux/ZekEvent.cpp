#include "ZekEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

namespace zek::platform {

namespace {

constexpr int SetBit = 1;
constexpr int OneWaiter = 2;

// Sleeps while *word == expected, at most `timeout` when one is given; false once the
// time ran out.
bool futexWait(std::atomic<int>* word, int expected, timespec const* timeout) {
    const long r = syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
    return !(r != 0 && errno == ETIMEDOUT);
}

} // namespace

void Event::set() {
    // No lock, so that the audio thread can wake a worker: one atomic change and, only
    // when somebody sleeps, one wake-up call on the word's address.
    if (word_.fetch_or(SetBit, std::memory_order_acq_rel) >= OneWaiter)
        syscall(SYS_futex, reinterpret_cast<int*>(&word_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void Event::wait() {
    waitFor(ULLONG_MAX);
}

bool Event::waitFor(unsigned long long nanoseconds) {
    using Clock = std::chrono::steady_clock;
    const bool forever = nanoseconds == ULLONG_MAX;
    const Clock::time_point end =
        forever ? Clock::time_point::max()
                : Clock::now() + std::chrono::nanoseconds(std::min<unsigned long long>(nanoseconds, LLONG_MAX / 2));
    for (;;) {
        int word = word_.load(std::memory_order_acquire);
        if (word & SetBit) {
            if (word_.compare_exchange_weak(word, word & ~SetBit, std::memory_order_acquire)) return true;
            continue;
        }
        timespec left{};
        if (!forever) {
            const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(end - Clock::now()).count();
            if (rest <= 0) return false;
            left.tv_sec = time_t(rest / 1000000000);
            left.tv_nsec = long(rest % 1000000000);
        }
        if (!word_.compare_exchange_weak(word, word + OneWaiter, std::memory_order_acq_rel)) continue;
        futexWait(&word_, word + OneWaiter, forever ? nullptr : &left);
        word_.fetch_sub(OneWaiter, std::memory_order_acq_rel);
    }
}

} // namespace zek::platform

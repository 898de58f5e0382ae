#pragma once
// Stress runs: bodies called over and over on threads of their own, side by side; steps that must
// not hang.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zek::test {

// Calls each body in a loop on its own thread (with its iteration number) until
// `duration` has passed. A thread that has not come back 30 s later is stuck in a
// deadlock: the process is aborted with a message instead of hanging the suite.
inline void runSideBySide(std::chrono::milliseconds duration,
                          std::vector<std::function<void(int)>> const& bodies) {
    std::atomic<bool> stop{false};
    std::atomic<int> started{0}, finished{0};
    const int count = int(bodies.size());
    std::vector<std::thread> threads;
    for (std::function<void(int)> const& body : bodies)
        threads.emplace_back([&, body] {
            // All start together, so the bodies really overlap.
            ++started;
            while (started.load() < count)
                std::this_thread::yield();
            for (int i = 0; !stop.load(std::memory_order_relaxed); ++i)
                body(i);
            ++finished;
        });
    std::this_thread::sleep_for(duration);
    stop = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (finished.load() < count) {
        if (std::chrono::steady_clock::now() > limit) {
            std::fputs("runSideBySide: threads did not come back (deadlock)\n", stderr);
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& t : threads)
        t.join();
}

// Calls step on this thread. A step that has not ended a minute later hangs for good: the process
// is aborted with a message naming it instead of hanging the suite.
inline void endsWithoutHanging(char const* what, std::function<void()> const& step) {
    std::mutex sync;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(sync);
        if (ended.wait_for(lock, std::chrono::minutes(1), [&] { return done; })) return;
        std::fprintf(stderr, "endsWithoutHanging: %s did not end (a hang)\n", what);
        std::abort();
    });
    step();
    {
        std::lock_guard<std::mutex> lock(sync);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
}

} // namespace zek::test

#pragma once
// Stress runs: bodies called over and over on threads of their own, side by side.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

} // namespace zek::test

#include "ZekWindows.h"

#include <atomic>

namespace zek::platform {

namespace {

std::atomic<WindowSystem*> Current{nullptr};

} // namespace

WindowSystem* WindowSystem::current() {
    return Current.load(std::memory_order_acquire);
}

void WindowSystem::setCurrent(WindowSystem* system) {
    Current.store(system, std::memory_order_release);
}

std::shared_ptr<Poster> WindowSystem::createPoster() {
    return RunLoop::current();
}

} // namespace zek::platform

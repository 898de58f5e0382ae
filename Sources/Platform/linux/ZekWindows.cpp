#include "ZekWindows.h"

#include <atomic>

namespace zek::platform {

namespace {

std::atomic<WindowSystem*> Current{nullptr};
std::atomic<HostKeyHandler> KeyHandler{nullptr};

} // namespace

WindowSystem* WindowSystem::current() {
    return Current.load(std::memory_order_acquire);
}

void WindowSystem::setCurrent(WindowSystem* system) {
    Current.store(system, std::memory_order_release);
}

void setHostKeyHandler(HostKeyHandler handler) {
    KeyHandler.store(handler, std::memory_order_release);
}

bool deliverHostKey(int keyCode, bool isPress) {
    HostKeyHandler handler = KeyHandler.load(std::memory_order_acquire);
    return handler && keyCode > 0 && handler(keyCode, isPress);
}

std::shared_ptr<Poster> WindowSystem::createPoster() {
    return RunLoop::current();
}

} // namespace zek::platform

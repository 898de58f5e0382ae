#include "ZekWindows.h"

#include <atomic>

namespace zek::platform {

namespace {

std::atomic<WindowSystem*> Current{nullptr};
std::atomic<HostKeyHandler> KeyHandler{nullptr};

class COrphanClient final : public WindowClient {
public:
    void windowButton(int, bool, int, unsigned) override {}
    void windowMove(int, unsigned) override {}
    void windowWheel(double, unsigned) override {}
    bool windowKey(int, unsigned) override { return false; }
    void windowExit() override {}
    void windowActivated(bool) override {}
    void windowPaint(int, int, int, int) override {}
    void windowShown(bool) override {}
    void windowClosed() override {}
};

} // namespace

WindowClient& orphanClient() {
    static COrphanClient client;
    return client;
}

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

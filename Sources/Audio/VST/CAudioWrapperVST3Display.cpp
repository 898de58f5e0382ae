#include "CAudioWrapperVST3Display.h"

#include <cstdio>
#include <memory>
#include <string>

#include "CAudioWrapperVST3HostCalls.h"
#include "CConsole.h"
#include "CSystem.h"
#include "ZekRunLoop.h"
#include "ZekX11Windows.h"
#include "vst3/VstObject.h"

namespace zek {

using namespace vst3;

namespace {

int Holds = 0;
platform::WindowSystem* System = nullptr;
// Made by the first hold when no system was current; else the system belongs to someone else.
platform::X11WindowSystem* OwnSystem = nullptr;
int BackstopTimer = 0;

class CDescriptorHandler final : public VstObject<IEventHandler> {
public:
    void onFDIsSet(FileDescriptor) override {
        const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
        CAudioWrapperVST3Display::dispatch();
    }
};

// To the host's standard error as well: the product's own log is off unless a file is named.
void logNoDisplay(std::string const& reason) {
    char line[512];
    std::snprintf(line, sizeof line, "%s: no editor: %s",
                  reinterpret_cast<char const*>(CSystem::AppName.convertToUTF8().data), reason.c_str());
    CConsole::writeToLog(line);
    std::fprintf(stderr, "%s\n", line);
}

void onBackstop(void*) {
    CAudioWrapperVST3Display::dispatch();
}

} // namespace

bool CAudioWrapperVST3Display::acquire() {
    if (Holds > 0) {
        ++Holds;
        return true;
    }
    System = platform::WindowSystem::current();
    if (!System) {
        std::string whyNot;
        std::unique_ptr<platform::X11WindowSystem> opened = platform::X11WindowSystem::open(nullptr, true, &whyNot);
        if (!opened) {
            logNoDisplay(whyNot);
            return false;
        }
        OwnSystem = opened.release();
        System = OwnSystem;
        platform::WindowSystem::setCurrent(System);
    }
    BackstopTimer = platform::RunLoop::main()->addTimer(BackstopMs * 1000000ull, BackstopMs * 1000000ull,
                                                        &onBackstop, nullptr);
    Holds = 1;
    return true;
}

void CAudioWrapperVST3Display::release() {
    if (Holds == 0 || --Holds > 0) return;
    platform::RunLoop::main()->removeTimer(BackstopTimer);
    BackstopTimer = 0;
    if (OwnSystem) {
        if (platform::WindowSystem::current() == OwnSystem) platform::WindowSystem::setCurrent(nullptr);
        delete OwnSystem;
        OwnSystem = nullptr;
    }
    System = nullptr;
}

bool CAudioWrapperVST3Display::isHeld() {
    return Holds > 0;
}

IEventHandler* CAudioWrapperVST3Display::registerWith(IRunLoop* loop) {
    if (!loop || !OwnSystem) return nullptr;
    auto* handler = new CDescriptorHandler;
    if (loop->registerEventHandler(handler, OwnSystem->getFileDescriptor()) != kResultOk) {
        handler->release();
        return nullptr;
    }
    return handler;
}

void CAudioWrapperVST3Display::dispatch() {
    if (!System) return;
    // One event at a time, each after the calls that the ones before it posted (a setting a click
    // stored reaches its readers through a posted update), as a system's own run loop runs posted
    // calls between its events: on a busy machine events keep arriving while a dispatch handles
    // others, and the next click or wheel turn must not overtake what the last one did.
    const std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::main();
    for (int delivered = 0; delivered < MaxEventsPerDispatch; ++delivered) {
        loop->runCalls();
        if (System->dispatchEvents(1, false) == 0) return;
    }
}

std::uint64_t CAudioWrapperVST3Display::getWindowId(platform::NativeWindow const& window) {
    // Every window of an X11 system is one of its own.
    if (!dynamic_cast<platform::X11WindowSystem*>(platform::WindowSystem::current())) return 0;
    return platform::X11WindowSystem::getWindowId(window);
}

} // namespace zek

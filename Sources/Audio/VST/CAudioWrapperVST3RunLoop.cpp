#include "CAudioWrapperVST3RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "CAudioWrapperVST3HostCalls.h"
#include "ZekClock.h"
#include "ZekRunLoop.h"
#include "vst3/VstObject.h"

namespace zek {

using namespace vst3;

namespace {

// When the host timer last fired, or was registered; nanoseconds of Now.
std::atomic<std::uint64_t> LastTick{0};
// The host timer came since the plug-in last had no run loop.
std::atomic<bool> Turned{false};
std::atomic<CAudioWrapperVST3RunLoop::Clock> Now{nullptr};

std::uint64_t now() {
    const CAudioWrapperVST3RunLoop::Clock clock = Now.load();
    return clock ? clock() : platform::clockTicks();
}

void followMainTimers();

class CTimerHandler final : public VstObject<ITimerHandler> {
public:
    void onTimer() override {
        const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
        LastTick = now();
        Turned = true;
        platform::RunLoop::main()->pump(CAudioWrapperVST3RunLoop::EarlyMs * 1000000ull);
        followMainTimers();
    }
};

struct CSource {
    void const* owner;
    VstPtr<IRunLoop> loop;
};

// Nothing here has a destructor: a host may still call in while the C run-time tears the
// module's statics down.
std::mutex Sync;
std::vector<CSource>* Sources = nullptr; // newest last; made by the first attach
IRunLoop* Driver = nullptr;              // the run loop of a source that holds the timer
CTimerHandler* Timer = nullptr;          // our reference; made with the first registration
TimerInterval DriverMs = 0;              // the interval the timer is registered with

// The host timer's interval for the main loop's timers as they are now.
TimerInterval wantedInterval() {
    const std::uint64_t shortest = platform::RunLoop::main()->shortestInterval() / 1000000;
    if (shortest == 0) return CAudioWrapperVST3RunLoop::LongestIntervalMs;
    return std::clamp<TimerInterval>(shortest, CAudioWrapperVST3RunLoop::ShortestIntervalMs,
                                     CAudioWrapperVST3RunLoop::LongestIntervalMs);
}

bool registerOn(IRunLoop* loop) {
    const TimerInterval ms = wantedInterval();
    if (loop->registerTimer(Timer, ms) != kResultOk) return false;
    Driver = loop;
    DriverMs = ms;
    return true;
}

// Puts the timer on the newest source's run loop that takes it; where it already is the newest,
// nothing changes. The caller holds Sync.
void retarget() {
    if (Driver && Sources && !Sources->empty() && Sources->back().loop.get() == Driver) return;
    if (Driver) Driver->unregisterTimer(Timer);
    Driver = nullptr;
    if (Sources)
        for (auto it = Sources->rbegin(); it != Sources->rend(); ++it) {
            if (!Timer) Timer = new CTimerHandler;
            if (registerOn(it->loop.get())) {
                LastTick = now();
                return;
            }
        }
    if (Timer) std::exchange(Timer, nullptr)->release();
    Turned = false;
}

// Registers the timer again where the main loop's timers ask for another interval; a run loop
// that refuses the new one hands the timer on as when its source leaves. Called at the end of
// a host tick: the timer is unregistered from inside its own call, which hosts allow, since a
// plug-in may close its editor from a timer.
void followMainTimers() {
    std::lock_guard<std::mutex> lock(Sync);
    if (!Driver || wantedInterval() == DriverMs) return;
    IRunLoop* loop = Driver;
    loop->unregisterTimer(Timer);
    Driver = nullptr;
    if (!registerOn(loop)) retarget();
}

// Takes owner's entry out of the list (the caller releases it after retargeting, so that the
// run loop still exists when the timer leaves it). The caller holds Sync.
VstPtr<IRunLoop> takeOut(void const* owner) {
    VstPtr<IRunLoop> loop;
    if (!Sources) return loop;
    for (auto it = Sources->begin(); it != Sources->end(); ++it)
        if (it->owner == owner) {
            loop = std::move(it->loop);
            Sources->erase(it);
            break;
        }
    return loop;
}

} // namespace

void CAudioWrapperVST3RunLoop::attach(void const* owner, FUnknown* source) {
    VstPtr<IRunLoop> loop = queryInterfaceAs<IRunLoop>(source);
    if (!loop) return;
    // The main loop belongs to the thread the host calls us on.
    platform::RunLoop::main();
    std::lock_guard<std::mutex> lock(Sync);
    VstPtr<IRunLoop> previous = takeOut(owner);
    if (!Sources) Sources = new std::vector<CSource>;
    Sources->push_back({owner, std::move(loop)});
    retarget();
}

void CAudioWrapperVST3RunLoop::detach(void const* owner) {
    std::lock_guard<std::mutex> lock(Sync);
    VstPtr<IRunLoop> previous = takeOut(owner);
    if (!previous) return;
    retarget();
    if (Sources->empty()) delete std::exchange(Sources, nullptr);
}

void CAudioWrapperVST3RunLoop::detachAll() {
    std::lock_guard<std::mutex> lock(Sync);
    if (!Sources) return;
    std::vector<CSource>* all = std::exchange(Sources, nullptr);
    retarget();
    delete all;
}

IRunLoop* CAudioWrapperVST3RunLoop::getDriver() {
    std::lock_guard<std::mutex> lock(Sync);
    return Driver;
}

CAudioWrapperVST3RunLoop::Drive CAudioWrapperVST3RunLoop::drive() {
    if (!getDriver()) return Drive::None;
    // The tick first: one the host's thread sets after the clock was read here is no silence.
    const std::uint64_t last = LastTick.load();
    const std::uint64_t at = now();
    if (at < last || at - last < SilentMs * 1000000) return Drive::Driven;
    return Turned.load() ? Drive::Silent : Drive::None;
}

bool CAudioWrapperVST3RunLoop::isDriven() {
    return drive() == Drive::Driven;
}

void CAudioWrapperVST3RunLoop::pumpUndriven() {
    if (isDriven()) return;
    const std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::main();
    if (loop == platform::RunLoop::current()) loop->pump();
}

void CAudioWrapperVST3RunLoop::setClock(Clock clock) {
    Now = clock;
}

std::uint64_t CAudioWrapperVST3RunLoop::now() {
    return zek::now();
}

} // namespace zek

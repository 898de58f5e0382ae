#include "CAudioWrapperVST3RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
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

// One reference of a host's run loop, shared by its source and a registration in progress: copied
// and dropped under Sync without calling the host; the last holder releases it.
using LoopRef = std::shared_ptr<VstPtr<IRunLoop> const>;

struct CSource {
    void const* owner;
    LoopRef loop;
};

// What a registration is to follow: the sources (the newest one's run loop takes the timer), or
// only the main loop's timers (another interval on the same run loop).
enum Follow : int { FollowSources = 1, FollowInterval = 2 };

// Nothing here has a destructor: a host may still call in while the C run-time tears the
// module's statics down. Sync is never held across a call into the host: a host may fire a timer
// from inside registerTimer, or wait in it for a thread that is calling us.
std::mutex Sync;
std::vector<CSource>* Sources = nullptr; // newest last; made by the first attach
IRunLoop* Driver = nullptr;              // the run loop the timer is registered on, with a reference of ours
TimerInterval DriverMs = 0;              // the interval the timer is registered with
// One thread registers at a time; what is asked for meanwhile (from inside a call into the host
// it makes, or from another thread) it follows before it ends.
bool Registering = false;
int Asked = 0;
// Our reference; made with the first registration. Only the registering thread touches it.
CTimerHandler* Timer = nullptr;

// The host timer's interval for the main loop's timers as they are now.
TimerInterval wantedInterval() {
    const std::uint64_t shortest = platform::RunLoop::main()->shortestInterval() / 1000000;
    if (shortest == 0) return CAudioWrapperVST3RunLoop::LongestIntervalMs;
    return std::clamp<TimerInterval>(shortest, CAudioWrapperVST3RunLoop::ShortestIntervalMs,
                                     CAudioWrapperVST3RunLoop::LongestIntervalMs);
}

bool registerOn(IRunLoop* loop) {
    if (!Timer) Timer = new CTimerHandler;
    const TimerInterval ms = wantedInterval();
    if (loop->registerTimer(Timer, ms) != kResultOk) return false;
    loop->addRef();
    std::lock_guard<std::mutex> lock(Sync);
    Driver = loop;
    DriverMs = ms;
    LastTick = now();
    return true;
}

// Takes the timer off driver, and lets go of our reference to it, where it moves, or where the main
// loop's timers want another interval and driver refuses it (the timer then moves on as when its
// source leaves); whether it left.
bool leave(IRunLoop* driver, bool moves) {
    if (!moves && wantedInterval() == DriverMs) return false;
    driver->unregisterTimer(Timer);
    {
        std::lock_guard<std::mutex> lock(Sync);
        Driver = nullptr;
    }
    const bool again = !moves && registerOn(driver);
    driver->release();
    return !again;
}

// Puts the timer where what was asked for wants it: on the newest source's run loop that takes it
// (where it already is on the newest, only its interval follows the main loop's timers), or, asked
// only to follow the interval, registered again on its run loop. Every call into the host is made
// with Sync let go; what the host asks for from inside one is followed next.
void settle(int asked) {
    {
        std::lock_guard<std::mutex> lock(Sync);
        Asked |= asked;
        if (Registering) return;
        Registering = true;
    }
    for (;;) {
        std::vector<LoopRef> loops; // newest first; dropped with Sync let go
        IRunLoop* driver = nullptr;
        {
            std::lock_guard<std::mutex> lock(Sync);
            asked = std::exchange(Asked, 0);
            if (asked == 0) {
                Registering = false;
                return;
            }
            if (Sources)
                for (auto it = Sources->rbegin(); it != Sources->rend(); ++it)
                    loops.push_back(it->loop);
            driver = Driver;
        }
        bool moves = (asked & FollowSources) && (loops.empty() || loops.front()->get() != driver);
        if (driver) {
            if (!leave(driver, moves)) continue;
            moves = true;
        }
        if (!moves) continue;
        bool taken = false;
        for (LoopRef const& loop : loops)
            if ((taken = registerOn(loop->get()))) break;
        if (taken) continue;
        if (Timer) std::exchange(Timer, nullptr)->release();
        Turned = false;
    }
}

// Registers the timer again where the main loop's timers ask for another interval. Called at the
// end of a host tick: the timer is unregistered from inside its own call, which hosts allow, since
// a plug-in may close its editor from a timer.
void followMainTimers() {
    settle(FollowInterval);
}

// Takes owner's entry out of the list; the caller lets go of it with Sync let go. The caller
// holds Sync.
LoopRef takeOut(void const* owner) {
    LoopRef loop;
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
    VstPtr<IRunLoop> found = queryInterfaceAs<IRunLoop>(source);
    if (!found) return;
    // The main loop belongs to the thread the host calls us on.
    platform::RunLoop::main();
    LoopRef loop = std::make_shared<VstPtr<IRunLoop> const>(std::move(found));
    LoopRef previous;
    {
        std::lock_guard<std::mutex> lock(Sync);
        previous = takeOut(owner);
        if (!Sources) Sources = new std::vector<CSource>;
        Sources->push_back({owner, std::move(loop)});
    }
    settle(FollowSources);
}

void CAudioWrapperVST3RunLoop::detach(void const* owner) {
    LoopRef previous;
    {
        std::lock_guard<std::mutex> lock(Sync);
        previous = takeOut(owner);
        if (!previous) return;
        if (Sources->empty()) delete std::exchange(Sources, nullptr);
    }
    settle(FollowSources);
}

void CAudioWrapperVST3RunLoop::detachAll() {
    std::vector<CSource>* all = nullptr;
    {
        std::lock_guard<std::mutex> lock(Sync);
        all = std::exchange(Sources, nullptr);
    }
    if (!all) return;
    settle(FollowSources);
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

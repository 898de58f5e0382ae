#pragma once
// A host's run loop that fires a timer from inside registerTimer, as it registers it: a plug-in
// that holds a lock of its own across the call meets it again in the timer. The host object may
// offer other interfaces beside the run loop (a handler that is its own run loop).
#include <algorithm>
#include <vector>

#include "vst3/VstInterfaces.h"
#include "vst3/VstObject.h"
#include "vst3/VstView.h"

namespace zek::test {

template <class... Others> class EagerRunLoop : public vst3::VstObject<Others..., vst3::IRunLoop> {
public:
    vst3::tresult registerEventHandler(vst3::IEventHandler*, vst3::FileDescriptor) override {
        return vst3::kResultOk;
    }
    vst3::tresult unregisterEventHandler(vst3::IEventHandler*) override { return vst3::kResultOk; }
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval ms) override {
        timers.push_back(handler);
        intervals.push_back(ms);
        handler->onTimer();
        return vst3::kResultOk;
    }
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override {
        std::erase(timers, handler);
        return vst3::kResultOk;
    }
    std::vector<vst3::ITimerHandler*> timers;
    // Of each registration, in order.
    std::vector<vst3::TimerInterval> intervals;
};

} // namespace zek::test

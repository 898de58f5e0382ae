#pragma once
#include "CArray.h"
#include "CObject.h"
#include "CTarget.h"
#include "CTimer.h"

namespace zek {

class CUpdateTimer;

// The update timers of one interval ("ui:update-timer-group", each named
// "group-timer", children of the window shared data, which makes and releases
// them). One main-loop timer, the child "system-timer" of class "timer-tag", ticks
// the whole group: at each of its ticks the group ticks its timers in ascending
// order. A timer removed during a pass is not ticked any more in it; one added
// during a pass waits for the next.
//
// Owns its system timer (as a child), not its update timers. UI thread only.
class CUpdateTimerGroup : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Makes the system timer at the group's "interval" and listens to it.
    long init() override;
    // Ends a pass that is running: the group may be released from inside a tick.
    void releaseListeners() override;
    virtual long onSystemTimerTick();

    // Before the first timer of a greater or equal order: equal orders tick newest
    // first. Always 0.
    long addUpdateTimer(CUpdateTimer* timer);
    void removeUpdateTimer(CUpdateTimer* timer);

    CArray<CUpdateTimer*> const& getTimers() const { return timers_; }

protected:
    static long _onSystemTimerTick(CObject* object);

private:
    // The timers still to tick in a running pass, next last. It lives on the stack
    // of onSystemTimerTick, outside the group, so the group may go during a tick.
    struct CPass {
        CArray<CUpdateTimer*> timers;
        bool isGroupGone = false;
        // A pass that was running when this one began (a tick pumped the loop).
        CPass* outer = nullptr;
    };

    CTarget<CTimer*> systemTimer_;
    CArray<CUpdateTimer*> timers_;
    CPass* pass_ = nullptr;
};

} // namespace zek

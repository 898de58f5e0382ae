#pragma once
#include "CObject.h"
#include "CTarget.h"
#include "CUpdateTimer.h"

namespace zek {

// Sends "tick" at most once per "interval" seconds ("ui:interval-timer"), for slow
// periodic work that need not be exact. It has no timer of its own: at each tick
// of the update timer named by "update-timer" (by default its own child, at the
// user's frame rate) it compares the clock with the time of its last tick, so its
// ticks follow that timer's grid. A "tick" handler may release the interval timer.
//
// Owned by its parent in the tree; UI thread only.
class CIntervalTimer : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Starts the clock and listens to the update timer.
    long initChilds() override;
    // Seconds; 0 (a tick at every update tick) when not a number.
    virtual long attrInterval(CAttribute& value);
    virtual long onUpdateTimer();

    double getInterval() const { return interval_; }

protected:
    static long _attrInterval(CObject* object, CAttribute& value);
    static long _onUpdateTimer(CObject* object);

private:
    double interval_ = 0.0;
    double lastTickTime_ = 0.0;
    CTarget<CUpdateTimer*> updateTimer_;
};

} // namespace zek

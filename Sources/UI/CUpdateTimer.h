#pragma once
#include "CObject.h"

namespace zek {

// A periodic "tick" of the editor ("ui:update-timer"). It owns no system timer:
// the window shared data ("ui.window-shared-data") keeps one update-timer group
// per interval in milliseconds, and each group ticks its timers one after another
// in ascending "order-asc" (CUpdateTimerGroup). The interval comes from "fps"
// (ticks per second) or "interval" (seconds), whichever was set last; an empty
// value leaves it as it is. Listeners subscribe to "tick".
//
// Owned by its parent in the tree; UI thread only.
class CUpdateTimer : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Seconds on the clock the update timers run on (the main run loop's), which
    // tests set by hand.
    static double getClockSeconds();

    // Reads "order-asc", before the interval attributes are applied.
    long init() override;
    // Leaves its group.
    void releaseListeners() override;
    virtual long attrFPS(CAttribute& value);
    virtual long attrInterval(CAttribute& value);

    // Moves the timer to the group of the interval (1 ms at least).
    long setInterval(int milliseconds);
    // Sends "tick"; a handler may release this timer.
    long tick();

    // Milliseconds; -1 while the timer is in no group.
    int getInterval() const { return interval_; }
    int getOrder() const { return order_; }

protected:
    static long _attrFPS(CObject* object, CAttribute& value);
    static long _attrInterval(CObject* object, CAttribute& value);

private:
    int interval_ = -1;
    int order_ = 0;
};

} // namespace zek

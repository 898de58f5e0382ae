#pragma once
#include <memory>

#include "CObject.h"

namespace zek::platform {
class RunLoop;
}

namespace zek {

// Tree object (tag "core:timer") that sends "tick", forced, at a fixed period
// from a repeating timer of the main run loop, so every listener gets its ticks
// through its bridge and none runs inside the timer call. The period comes from
// "fps" (ticks per second) or "interval" (seconds), whichever was set last.
// Thread: attributes and release on the tree's thread; ticks on the thread that
// pumps the main run loop.
class CTimer : public CObject {
public:
    using TimerProcType = void (*)(void*);

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    CTimer() = default;
    ~CTimer() override;

    // Stops the timer before the object's links go.
    void releaseListeners() override;
    virtual long attrFPS(CAttribute& value);
    virtual long attrInterval(CAttribute& value);

    // (Re)installs the platform timer for the current period; none for period 0.
    long initTimer();
    void deinitTimer();
    // Sends one "tick"; a failed delivery is logged and the timer keeps running.
    void doTick();
    static void TimerProc(void* userData);

    double getPeriod() const { return period_; }
    bool isInstalled() const { return installed_; }
    int getTimerRef() const { return timerRef_; }

protected:
    static long _attrFPS(CObject* object, CAttribute& value);
    static long _attrInterval(CObject* object, CAttribute& value);

private:
    long setPeriod(double period);

    TimerProcType timerProc_ = nullptr;
    int timerRef_ = 0;
    double period_ = 0.0;
    bool installed_ = false;
    // The loop the timer is installed on, kept for its removal.
    std::shared_ptr<platform::RunLoop> loop_;
};

} // namespace zek

/*
 * Thins the ticks of an update timer down to at most one per interval. initChilds starts the clock
 * and subscribes to the update timer; each of its ticks then arrives in onUpdateTimer, which
 * compares the time passed with the interval and sends "tick" when enough has gone by.
 */
#include "CIntervalTimer.h"

#include "CUpdateTimer.h"
#include "WindowNames.h"

namespace zek {

CObject* CIntervalTimer::create() {
    return new CIntervalTimer;
}

void CIntervalTimer::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrInterval, &CIntervalTimer::_attrInterval);
    handlers.regEvent(names::EventUpdateTimer, &CIntervalTimer::_onUpdateTimer);
}

long CIntervalTimer::_attrInterval(CObject* object, CAttribute& value) {
    if (long err = static_cast<CIntervalTimer*>(object)->attrInterval(value))
        return ZEK_PASS_ERROR(err, "UI/CIntervalTimer");
    return 0;
}

long CIntervalTimer::_onUpdateTimer(CObject* object) {
    // A "tick" handler may release the timer: no location naming it here.
    if (long err = static_cast<CIntervalTimer*>(object)->onUpdateTimer())
        return ZEK_PASS_ERROR(err, "UI/CIntervalTimer");
    return 0;
}

long CIntervalTimer::attrInterval(CAttribute& value) {
    interval_ = value.getDouble(0.0);
    return 0;
}

long CIntervalTimer::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, "UI/CIntervalTimer", getFullName());
    // Set before listening, so that the first tick comes a full interval after initialisation and
    // is not measured from 0.
    lastTickTime_ = CUpdateTimer::getClockSeconds();
    updateTimer_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, names::AttrUpdateTimer);
    updateTimer_.listen(names::EventTick, names::EventUpdateTimer);
    return 0;
}

long CIntervalTimer::onUpdateTimer() {
    const double now = CUpdateTimer::getClockSeconds();
    // A NaN interval compares false and ticks every time, like 0.
    if (now - lastTickTime_ < interval_) return 0;
    // Takes the current time, not the last tick plus the interval, so a delay is never made up by
    // a burst. With interval 1.0 and updates every 0.4 s, ticks come at 1.2 and 2.4. It is stored
    // before the event because no member may be touched after it.
    lastTickTime_ = now;
    // Copied beforehand: the error location below needs the name even when a handler has released
    // this object.
    const CString name(getFullName());
    if (long err = sendEvent(names::EventTick, false)) return ZEK_PASS_ERROR(err, "UI/CIntervalTimer", name);
    return 0;
}

} // namespace zek

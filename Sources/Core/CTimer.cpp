/*
 * Turns a rate or an interval into a repeating timer on the main run loop and sends an event at
 * each expiry. Both attributes end in setPeriod, which reinstalls the timer only when the period
 * changes; the loop then calls TimerProc with the object, which leads to doTick.
 */
#include "CTimer.h"

#include <cmath>
#include <cstdint>

#include "ZekRunLoop.h"

namespace zek {

namespace {

constexpr char AttrFPS[] = "fps";
constexpr char AttrInterval[] = "interval";
constexpr char EventTick[] = "tick";
constexpr double Epsilon = 2.220446049250313e-16;

} // namespace

CObject* CTimer::create() {
    return new CTimer;
}

void CTimer::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(AttrFPS, &CTimer::_attrFPS);
    handlers.regAttr(AttrInterval, &CTimer::_attrInterval);
}

CTimer::~CTimer() {
    // A timer deleted without a release must not call into freed memory.
    deinitTimer();
}

long CTimer::_attrFPS(CObject* object, CAttribute& value) {
    if (long err = static_cast<CTimer*>(object)->attrFPS(value)) return ZEK_PASS_ERROR(err, "Core/CTimer");
    return 0;
}

long CTimer::_attrInterval(CObject* object, CAttribute& value) {
    if (long err = static_cast<CTimer*>(object)->attrInterval(value))
        return ZEK_PASS_ERROR(err, "Core/CTimer");
    return 0;
}

long CTimer::attrFPS(CAttribute& value) {
    double fps = value.getDouble(0.0);
    // Written so that a NaN takes the lower bound too.
    if (!(fps >= 0.001)) fps = 0.001;
    // With both limits the period stays between 0.001 and 1000 seconds: 0 becomes 0.001 and gives
    // 1000 s, 25 gives 0.04 s.
    if (fps > 1000.0) fps = 1000.0;
    return setPeriod(1.0 / fps);
}

long CTimer::attrInterval(CAttribute& value) {
    double interval = value.getDouble(0.0);
    if (!(interval >= 0.001)) interval = 0.001;
    return setPeriod(interval);
}

long CTimer::setPeriod(double period) {
    // Setting the same period again leaves the running timer alone, so its rhythm is not
    // restarted.
    if (std::fabs(period - period_) <= Epsilon) return 0;
    period_ = period;
    if (long err = initTimer()) return ZEK_PASS_ERROR(err, "Core/CTimer", getFullName());
    return 0;
}

long CTimer::initTimer() {
    deinitTimer();
    if (!(period_ > 0.0)) return 0;
    timerProc_ = &CTimer::TimerProc;
    loop_ = platform::RunLoop::main();
    const double ns = period_ * 1e9;
    // Converting a double beyond the 64-bit range is undefined, so huge periods are capped; 0.5 s
    // gives 500000000 ns.
    const auto ticks = ns >= 1.8e19 ? UINT64_MAX : std::uint64_t(ns);
    timerRef_ = loop_->addTimer(ticks, ticks, timerProc_, this);
    if (timerRef_ == 0) {
        loop_.reset();
        return ZEK_ERROR(0, "Core/CTimer", getFullName(),
                         "@zekstr_CTimer_initTimer_createTimer Timer creation error %1.", CString::itos(-1));
    }
    installed_ = true;
    return 0;
}

void CTimer::deinitTimer() {
    // Makes repeated calls harmless: release, destructor and initTimer may each come here with no
    // timer installed.
    if (!installed_) return;
    loop_->removeTimer(timerRef_);
    loop_.reset();
    timerRef_ = 0;
    installed_ = false;
}

void CTimer::TimerProc(void* userData) {
    static_cast<CTimer*>(userData)->doTick();
}

void CTimer::doTick() {
    static const CString Tick(EventTick);
    // The run loop's callback returns nothing, so the error ends here.
    if (long err = sendEvent(Tick, true)) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

void CTimer::releaseListeners() {
    // Stopped first, so no new tick is started by the timer once the listeners are gone.
    deinitTimer();
    CObject::releaseListeners();
}

} // namespace zek

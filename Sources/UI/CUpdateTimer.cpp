#include "CUpdateTimer.h"

#include <climits>
#include <cmath>

#include "CTarget.h"
#include "CWindowSharedData.h"
#include "WindowNames.h"
#include "ZekRunLoop.h"

namespace zek {

namespace {

// Resources declare "fps" and "interval" empty and set one of them; the empty one
// (also an empty substitution) must not move the timer.
bool isEmptyValue(CAttribute& value) {
    return value.isUndefined() || (value.isString() && value.getString().isEmpty());
}

// Rounded half away from zero; NaN gives 0 and the ends of int cap the rest.
int roundToInt(double value) {
    const double r = std::round(value);
    if (!(r == r)) return 0;
    if (r >= double(INT_MAX)) return INT_MAX;
    if (r <= double(INT_MIN)) return INT_MIN;
    return int(r);
}

} // namespace

CObject* CUpdateTimer::create() {
    return new CUpdateTimer;
}

void CUpdateTimer::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrFPS, &CUpdateTimer::_attrFPS);
    handlers.regAttr(names::AttrInterval, &CUpdateTimer::_attrInterval);
}

double CUpdateTimer::getClockSeconds() {
    return double(platform::RunLoop::main()->now()) * 1e-9;
}

long CUpdateTimer::_attrFPS(CObject* object, CAttribute& value) {
    if (long err = static_cast<CUpdateTimer*>(object)->attrFPS(value))
        return ZEK_PASS_ERROR(err, "UI/CUpdateTimer");
    return 0;
}

long CUpdateTimer::_attrInterval(CObject* object, CAttribute& value) {
    if (long err = static_cast<CUpdateTimer*>(object)->attrInterval(value))
        return ZEK_PASS_ERROR(err, "UI/CUpdateTimer");
    return 0;
}

long CUpdateTimer::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "UI/CUpdateTimer", getFullName());
    // The interval handlers run in a later stage, so the order is known before the
    // timer first enters a group.
    order_ = getIntAttribute(names::AttrOrderAsc);
    return 0;
}

long CUpdateTimer::attrFPS(CAttribute& value) {
    if (isEmptyValue(value)) return 0;
    double fps = value.getDouble(0.0);
    // Written so that a NaN takes the lower bound too.
    if (!(fps >= 0.001)) fps = 0.001;
    if (fps > 1000.0) fps = 1000.0;
    if (long err = setInterval(roundToInt(1000.0 / fps)))
        return ZEK_PASS_ERROR(err, "UI/CUpdateTimer", getFullName());
    return 0;
}

long CUpdateTimer::attrInterval(CAttribute& value) {
    if (isEmptyValue(value)) return 0;
    if (long err = setInterval(roundToInt(value.getDouble(0.0) * 1000.0)))
        return ZEK_PASS_ERROR(err, "UI/CUpdateTimer", getFullName());
    return 0;
}

long CUpdateTimer::setInterval(int milliseconds) {
    const int interval = milliseconds >= 2 ? milliseconds : 1;
    if (interval == interval_) return 0;
    CTarget<CWindowSharedData*> shared;
    shared.bindRequired(this, names::PathWindowSharedData, CString::EmptyString, nullptr, CString::EmptyString);
    CWindowSharedData* data = nullptr;
    if (long err = shared.getChecked(data)) return ZEK_PASS_ERROR(err, "UI/CUpdateTimer", getFullName());
    data->removeUpdateTimer(this);
    interval_ = interval;
    if (long err = data->addUpdateTimer(this)) {
        // In no group now; the next setting tries again.
        interval_ = -1;
        return ZEK_PASS_ERROR(err, "UI/CUpdateTimer", getFullName());
    }
    return 0;
}

long CUpdateTimer::tick() {
    static const CString Tick(names::EventTick);
    // Most timers of a window tick unheard on most frames.
    if (!isListened(Tick)) return 0;
    // A handler may release this timer: the error line must not read it.
    const CString name(getFullName());
    CAttributeMap args;
    if (long err = sendEvent(Tick, args, false)) return ZEK_PASS_ERROR(err, "UI/CUpdateTimer", name);
    return 0;
}

void CUpdateTimer::releaseListeners() {
    if (interval_ >= 0) {
        // A tree being taken down may have lost its shared data, and its groups with it.
        CTarget<CWindowSharedData*> shared;
        shared.bind(this, names::PathWindowSharedData, CString::EmptyString, nullptr, CString::EmptyString);
        if (CWindowSharedData* data = shared.get()) data->removeUpdateTimer(this);
        interval_ = -1;
    }
    CObject::releaseListeners();
}

} // namespace zek

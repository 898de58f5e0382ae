/*
 * Keeps a minimum and a maximum value and sends an update event when either changes. The values
 * come from the min and max attributes, through setBound, or from registered parameters, which
 * updateFromUIParam reads again whenever one is activated, deactivated or reports a new state.
 * Parameters are matched by name in registerParam and count only while active. Both routes write
 * the same two fields, so the latest change wins.
 */
#include "CMinMax.h"

#include <cmath>
#include <limits>

#include "AudioNames.h"
#include "CErrorCode.h"
#include "CParamInterfaceConnector.h"
#include "CUIParam.h"
#include "UIParamNames.h"

#define SourcePath "UI/CMinMax"

namespace zek {
namespace {

// The tolerance is absolute, so from a magnitude of 2 upwards any difference between two doubles
// counts. A NaN compares as no change, so setBound does not store it.
bool isChange(double stored, double value) {
    return std::fabs(value - stored) > std::numeric_limits<double>::epsilon();
}

} // namespace

CObject* CMinMax::create() {
    return new CMinMax;
}

void CMinMax::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrMin, &CMinMax::_attrMin);
    handlers.regAttr(names::AttrMax, &CMinMax::_attrMax);
}

long CMinMax::_attrMin(CObject* object, CAttribute& value) {
    auto* self = static_cast<CMinMax*>(object);
    if (long err = self->attrMin(value)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CMinMax::_attrMax(CObject* object, CAttribute& value) {
    auto* self = static_cast<CMinMax*>(object);
    if (long err = self->attrMax(value)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CMinMax::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isLog_ = getBoolAttribute(CString(names::AttrIsLog));
    scalePower_ = getDoubleAttribute(CString(names::AttrScalePower));
    return 0;
}

long CMinMax::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Sent only after the base class has finished its own initChilds without an error.
    if (long err = sendEvent(CString(names::EventMinMaxReady), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// The name is read at once, so param must not be null. Other names are ignored, and a later
// parameter of the same name replaces the earlier one.
void CMinMax::registerParam(CUIParam* param) {
    CString const& name = param->getName();
    if (name == names::NameUIParamMin)
        minParam_ = param;
    else if (name == names::NameUIParamMax)
        maxParam_ = param;
    else if (name == names::NameUIParamRange)
        rangeParam_ = param;
}

bool CMinMax::setActive(CUIParam* param, bool active) {
    if (param == minParam_)
        isMinParamActive_ = active;
    else if (param == maxParam_)
        isMaxParamActive_ = active;
    else if (param == rangeParam_)
        isRangeParamActive_ = active;
    // False for null or an unregistered parameter, which lets activateParam and deactivateParam
    // skip the update.
    return param && (param == minParam_ || param == maxParam_ || param == rangeParam_);
}

void CMinMax::activateParam(CUIParam* param) {
    if (setActive(param, true)) logParamInterfaceError(updateFromUIParam());
}

void CMinMax::deactivateParam(CUIParam* param) {
    if (setActive(param, false)) logParamInterfaceError(updateFromUIParam());
}

long CMinMax::updateParamState(CUIParam*, int, int) {
    if (long err = updateFromUIParam()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CMinMax::updateFromUIParam() {
    double lo = 0.0, hi = 0.0;
    // A registered range parameter takes precedence even while inactive. Its display values at 0.0
    // and 1.0 become the bounds, whereas separate min and max parameters give their current values
    // and must both be active. Inactive parameters leave lo and hi at 0, so deactivation resets
    // both bounds. Without a range or a complete pair, the bounds stay as the attributes set them.
    if (rangeParam_) {
        if (isRangeParamActive_) {
            lo = rangeParam_->getDisplayValue(0.0, 0);
            hi = rangeParam_->getDisplayValue(1.0, 0);
        }
    } else if (minParam_ && maxParam_) {
        if (isMinParamActive_ && isMaxParamActive_) {
            lo = minParam_->getDisplayValue(double(minParam_->getAutomationValue(0, -1)), 0);
            hi = maxParam_->getDisplayValue(double(maxParam_->getAutomationValue(0, -1)), 0);
        }
    } else {
        return 0;
    }
    if (!isChange(minValue_, lo) && !isChange(maxValue_, hi)) return 0;
    // Both fields are stored before the single event, so a handler that reads them sees a matching
    // pair.
    minValue_ = lo;
    maxValue_ = hi;
    if (long err = sendEvent(CString(names::EventMinMaxUpdate), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CMinMax::setBound(double& field, double value) {
    if (!isChange(field, value)) return 0;
    field = value;
    if (long err = sendEvent(CString(names::EventMinMaxUpdate), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CMinMax::attrMin(CAttribute& value) {
    return setBound(minValue_, value.getDouble(0.0));
}

long CMinMax::attrMax(CAttribute& value) {
    return setBound(maxValue_, value.getDouble(0.0));
}

} // namespace zek

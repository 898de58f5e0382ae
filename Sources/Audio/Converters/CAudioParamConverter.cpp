/*
 * Maps parameter values between automation positions and real values, and supplies the range,
 * rounding and number formatting helpers that the concrete converters share. The range is looked
 * up in the caller's info on each call, so a converter itself holds only the settings read from
 * its attributes. The base mapping is linear, one variant is logarithmic with an optional knee at
 * real 1.0, and another rounds to whole numbers. Each pair of mapping methods must stay mutually
 * inverse, so a change to one needs the matching change in the other.
 */
#include "CAudioParamConverter.h"

#include <cfloat>
#include <cmath>

#include "AudioNames.h"
#include "CAudioParamDef.h"
#include "CErrorCode.h"

namespace zek {

// --- Base ---

long CAudioParamConverter::initChilds() {
    if (long err = CObject::initChilds())
        return ZEK_PASS_ERROR(err, "Audio/Converters/CAudioParamConverter", getFullName());
    label_ = getStringAttribute(names::AttrLabel);
    isDiscrete_ = getBoolAttribute(names::AttrIsDiscrete);
    return 0;
}

double CAudioParamConverter::getMin(CAudioParamInfo const& info, int component) {
    return component >= 0 && component < info.minValues.count ? info.minValues[component] : 0.0;
}

double CAudioParamConverter::getMax(CAudioParamInfo const& info, int component) {
    return component >= 0 && component < info.maxValues.count ? info.maxValues[component] : 0.0;
}

double CAudioParamConverter::clamp(CAudioParamInfo const& info, int component, double value) {
    double lo = getMin(info, component), hi = getMax(info, component);
    // A range may run downwards, such as 10 to -10; without the swap nearly every value would be
    // forced to one bound.
    if (lo > hi) std::swap(lo, hi);
    return value < lo ? lo : (value > hi ? hi : value);
}

long long CAudioParamConverter::roundToInt(double value) {
    if (std::isnan(value)) return 0;
    // The limit lies below the largest 64-bit integer, about 9.22e18, so the conversion from
    // double cannot overflow.
    constexpr double Limit = 9.0e18;
    if (value > Limit) return (long long)Limit;
    if (value < -Limit) return -(long long)Limit;
    return (long long)std::round(value);
}

CString CAudioParamConverter::fixedPoint(long long n, int d) {
    return d <= 0 ? CString::itos(n) : CString::convertIntToStringDec(n, d);
}

double CAudioParamConverter::convertAutomationToReal(CAudioParamInfo const& info, int component,
                                                     double a) const {
    // With a range of -10 to 10, an automation value of 0.25 gives -5. The input is not clamped,
    // and a descending range works as well.
    const double lo = getMin(info, component);
    return lo + (getMax(info, component) - lo) * a;
}

double CAudioParamConverter::convertRealToAutomation(CAudioParamInfo const& info, int component,
                                                     double r) const {
    // The two bounds must differ, since their distance is the divisor.
    const double lo = getMin(info, component);
    return (r - lo) / (getMax(info, component) - lo);
}

double CAudioParamConverter::convertAutomationToDisplay(CAudioParamInfo const& info, int component,
                                                        double a) const {
    return convertAutomationToReal(info, component, a);
}

// --- Logarithmic mapping ---

long CAudioParamConverterLog::init() {
    if (long err = CAudioParamConverter::init())
        return ZEK_PASS_ERROR(err, "Audio/Converters/CAudioParamConverter", getFullName());
    CString const& power = getStringAttribute(names::AttrScalePower);
    scalePower_ = power.getDouble(1.0);
    // Written as a negation so that NaN is rejected too; the power is later used as a divisor in 1
    // / scalePower_.
    if (!(scalePower_ > 0.0))
        return ZEK_ERROR(0, "Audio/Converters/CAudioParamConverter", getFullName(),
                         "@zekstr_CAudioParamConverterLog_init_InvalidScalePower Invalid 'scale-power' "
                         "attribute value %1 specified.",
                         power);
    CString const& threshold = getStringAttribute(names::AttrScaleThreshold);
    // The default of -1 means no threshold, which selects the single-segment mapping.
    scaleThreshold_ = threshold.getDouble(-1.0);
    if (scaleThreshold_ > 1.0)
        return ZEK_ERROR(
            0, "Audio/Converters/CAudioParamConverter", getFullName(),
            "@zekstr_CAudioParamConverterLog_init_InvalidScaleThreshold Invalid 'scale-threshold' "
            "attribute value %1 specified.",
            threshold);
    return 0;
}

double CAudioParamConverterLog::convertAutomationToReal(CAudioParamInfo const& info, int component,
                                                        double a) const {
    const double lo = getMin(info, component), hi = getMax(info, component);
    const bool shaped = std::fabs(scalePower_ - 1.0) > DBL_EPSILON;
    const double t = scaleThreshold_;
    // One segment from lo to hi, both of which must be positive: 20 to 20000 at 0.5 gives about
    // 632. A power of 2 first turns 0.25 into 0.5.
    if (!(t > 0.0)) {
        const double x = shaped ? std::pow(a, 1.0 / scalePower_) : a;
        return std::exp(std::log(lo) + x * std::log(hi / lo));
    }
    // The lower segment spreads 0..t over lo..1. With lo 0.01, t 0.5 and power 1, a = 0.25 gives x
    // = 0.5 and a real value of 0.1.
    if (a < t) {
        const double x = shaped ? std::pow(a / t, 1.0 / scalePower_) : a / t;
        return std::exp(std::log(lo) + x * std::log(1.0 / lo));
    }
    // The upper segment runs from 1 to hi and ignores the power. With hi 4 and t 0.5, a = 0.75
    // gives 2.
    const double x = (a - t) / (1.0 - t);
    return std::exp(x * std::log(hi));
}

double CAudioParamConverterLog::convertRealToAutomation(CAudioParamInfo const& info, int component,
                                                        double r) const {
    const double lo = getMin(info, component), hi = getMax(info, component);
    const bool shaped = std::fabs(scalePower_ - 1.0) > DBL_EPSILON;
    const double t = scaleThreshold_;
    if (!(t > 0.0)) {
        const double y = std::log(r / lo) / std::log(hi / lo);
        return shaped ? std::pow(y, scalePower_) : y;
    }
    // Both segments meet at real 1.0, so this split matches a < t in the forward mapping: 0.1
    // returns to 0.25 in the example there, and 2 to 0.75.
    if (r < 1.0) {
        const double y = std::log(r / lo) / std::log(1.0 / lo);
        return t * (shaped ? std::pow(y, scalePower_) : y);
    }
    return t + (1.0 - t) * std::log(r) / std::log(hi);
}

// --- Rounded linear mapping ---

double CAudioParamConverterRound::convertAutomationToReal(CAudioParamInfo const& info, int component,
                                                          double a) const {
    const double lo = getMin(info, component);
    // In a range of 0 to 4, a = 0.3 gives 1.2 and so 1. The inverse maps 1 to 0.25, so a round
    // trip snaps automation to the nearest step.
    return std::round(lo + (getMax(info, component) - lo) * a);
}

double CAudioParamConverterRound::convertRealToAutomation(CAudioParamInfo const& info, int component,
                                                          double r) const {
    const double lo = getMin(info, component);
    return (r - lo) / (getMax(info, component) - lo);
}

} // namespace zek

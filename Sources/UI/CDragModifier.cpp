/*
 * Reads a two-piece power curve from attributes and evaluates it for drag movement. modifyDelta
 * samples modifyValue at both ends of a step, so init must run first: with the zero defaults
 * values are just clamped.
 */
#include "CDragModifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AudioNames.h"
#include "CErrorCode.h"
#include "WindowNames.h"

namespace zek {

CObject* CDragModifier::create() {
    return new CDragModifier;
}

long CDragModifier::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "UI/CDragModifier", getFullName());
    scalePower1_ = getDoubleAttribute(names::AttrScalePower1);
    scalePower2_ = getDoubleAttribute(names::AttrScalePower2);
    scaleThreshold_ = getDoubleAttribute(names::AttrScaleThreshold);
    return 0;
}

double CDragModifier::modifyValue(double value) const {
    const double x = std::clamp(value, 0.0, 1.0);
    const double t = scaleThreshold_;
    // The formulas divide by t, 1 - t and the powers: without a usable curve the
    // value passes unchanged.
    if (!(t > 0.0 && t < 1.0 && scalePower1_ > 0.0 && scalePower2_ > 0.0)) return x;
    // With threshold 0.5 and both powers 2, 0.125 gives 0.5 * sqrt(0.25) = 0.25 and 0.625 gives
    // 0.5 + 0.5 * sqrt(0.25) = 0.75.
    if (x <= t) return t * std::pow(x / t, 1.0 / scalePower1_);
    return t + (1.0 - t) * std::pow((x - t) / (1.0 - t), 1.0 / scalePower2_);
}

double CDragModifier::modifyDelta(double value, double delta) const {
    const double m1 = modifyValue(value);
    // The sum is clamped as well, so movement past an end is lost: unshaped, 0.9 with delta 0.3
    // yields 0.1.
    const double m2 = modifyValue(value + delta);
    const double result = m2 - m1;
    char line[1024];
    std::snprintf(line, sizeof line, "Value %1.4f Delta %1.4f NewValue1 %1.4f NewValue2 %1.4f FinalValue %1.4f", value,
                  delta, m1, m2, value + result);
    writeToLogNamed(CString(line));
    return result;
}

} // namespace zek

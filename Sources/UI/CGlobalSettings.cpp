/*
 * Keeps the user's input preferences as plain fields, which the attribute handlers write and the
 * getters hand to the controls. registerHandlers ties each attribute name to its member handler
 * through one template adapter. The three precision handlers map a setting onto a geometric curve,
 * so equal steps of the setting change the multiplier by equal factors. Until its handler has run,
 * a precision is 0. A handler only stores its value and notifies nobody, so a control sees a
 * change at its next getter call.
 */
#include "CGlobalSettings.h"

#include <cmath>

#include "CErrorCode.h"
#include "WindowNames.h"

namespace zek {

namespace {

// The base of the wheel precision's curve, as the settings have always stored it.
constexpr double WheelBase = 0.024999999999999998;
// Chosen with the 1.5 in attrShiftKeyPrecision: 1.5 * 6.667 = 10, so setting 1 gives 1/10.
constexpr double ShiftBase = 6.666666666666667;

// Instantiated once per handler, because the handler table takes plain functions. The call through
// the member pointer is still virtual, so an override in a derived class is reached.
template <long (CGlobalSettings::*Handler)(CAttribute&)> long forward(CObject* object, CAttribute& value) {
    auto* self = static_cast<CGlobalSettings*>(object);
    if (long err = (self->*Handler)(value)) return ZEK_PASS_ERROR(err, "UI/CGlobalSettings", self->getFullName());
    return 0;
}

} // namespace

CObject* CGlobalSettings::create() {
    return new CGlobalSettings;
}

void CGlobalSettings::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrDragPrecision, &forward<&CGlobalSettings::attrDragPrecision>);
    handlers.regAttr(names::AttrFramesPerSecond, &forward<&CGlobalSettings::attrFramesPerSecond>);
    handlers.regAttr(names::AttrIsMouseWheelOnLists, &forward<&CGlobalSettings::attrIsMouseWheelOnLists>);
    handlers.regAttr(names::AttrMouseWheelPrecision, &forward<&CGlobalSettings::attrMouseWheelPrecision>);
    handlers.regAttr(names::AttrRadialKnobMode, &forward<&CGlobalSettings::attrRadialKnobMode>);
    handlers.regAttr(names::AttrShiftKeyPrecision, &forward<&CGlobalSettings::attrShiftKeyPrecision>);
    handlers.regAttr(names::AttrShowKnobLabels, &forward<&CGlobalSettings::attrShowKnobLabels>);
    handlers.regAttr(names::AttrShowVirtualKeyboard, &forward<&CGlobalSettings::attrShowVirtualKeyboard>);
    handlers.regAttr(names::AttrTabletMode, &forward<&CGlobalSettings::attrTabletMode>);
}

long CGlobalSettings::attrDragPrecision(CAttribute& value) {
    // Equals 0.05 * 0.02^setting: 0.05 at 0, about 0.0071 at 0.5 and 0.001 at 1.
    dragPrecision_ = std::exp(std::log(0.05) + value.getDouble(0.0) * std::log(0.02));
    return 0;
}

long CGlobalSettings::attrFramesPerSecond(CAttribute& value) {
    // Stored as given, with no range check: a reader that divides by it must allow for 0.
    framesPerSecond_ = value.getInt(0);
    return 0;
}

long CGlobalSettings::attrIsMouseWheelOnLists(CAttribute& value) {
    isMouseWheelOnLists_ = value.getBool(false);
    return 0;
}

long CGlobalSettings::attrMouseWheelPrecision(CAttribute& value) {
    // Equals 0.2 * 0.025^setting, so 0.5 gives about 0.032.
    mouseWheelPrecision_ = std::exp(std::log(0.2) + value.getDouble(0.0) * std::log(WheelBase));
    return 0;
}

long CGlobalSettings::attrRadialKnobMode(CAttribute& value) {
    isRadialKnobMode_ = value.getBool(false);
    return 0;
}

long CGlobalSettings::attrShiftKeyPrecision(CAttribute& value) {
    // The curve 1.5 * 6.667^setting is a divisor, hence the reciprocal: 0.5 gives 1 / 3.87, about
    // 0.26.
    shiftKeyPrecision_ = 1.0 / std::exp(std::log(1.5) + value.getDouble(0.0) * std::log(ShiftBase));
    return 0;
}

long CGlobalSettings::attrShowKnobLabels(CAttribute& value) {
    isShowKnobLabels_ = value.getBool(false);
    return 0;
}

long CGlobalSettings::attrShowVirtualKeyboard(CAttribute& value) {
    isShowVirtualKeyboard_ = value.getBool(false);
    return 0;
}

long CGlobalSettings::attrTabletMode(CAttribute& value) {
    isTabletMode_ = value.getBool(false);
    return 0;
}

} // namespace zek

#pragma once
#include "CObject.h"

namespace zek {

// The user's editor-wide input preferences ("ui:global-settings", found as
// "ui.global-settings") in the form the controls need. Each attribute is a 0..1
// setting (usually a substitution of a persisted shared attribute) turned into a
// multiplier: a higher setting means finer control. Owned by its parent in the
// tree; UI thread only.
class CGlobalSettings : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    virtual long attrDragPrecision(CAttribute& value);
    virtual long attrFramesPerSecond(CAttribute& value);
    virtual long attrIsMouseWheelOnLists(CAttribute& value);
    virtual long attrMouseWheelPrecision(CAttribute& value);
    virtual long attrRadialKnobMode(CAttribute& value);
    virtual long attrShiftKeyPrecision(CAttribute& value);
    virtual long attrShowKnobLabels(CAttribute& value);
    virtual long attrShowVirtualKeyboard(CAttribute& value);
    virtual long attrTabletMode(CAttribute& value);

    // Multiplier of drag movement: 0.05 (setting 0) down to 0.001 (setting 1).
    double getDragPrecision() const { return dragPrecision_; }
    int getFramesPerSecond() const { return framesPerSecond_; }
    bool getIsMouseWheelOnLists() const { return isMouseWheelOnLists_; }
    bool getIsRadialKnobMode() const { return isRadialKnobMode_; }
    bool getIsShowKnobLabels() const { return isShowKnobLabels_; }
    bool getIsShowVirtualKeyboard() const { return isShowVirtualKeyboard_; }
    // Nothing moves, hides or wraps the mouse cursor.
    bool getIsTabletMode() const { return isTabletMode_; }
    // Multiplier of a wheel step: 0.2 down to 0.005.
    double getMouseWheelPrecision() const { return mouseWheelPrecision_; }
    // Multiplier of a drag with Shift held: 1/1.5 down to 0.1.
    double getShiftKeyPrecision() const { return shiftKeyPrecision_; }

private:
    double dragPrecision_ = 0.0;
    int framesPerSecond_ = 0;
    bool isMouseWheelOnLists_ = false;
    bool isRadialKnobMode_ = false;
    bool isShowKnobLabels_ = true;
    bool isShowVirtualKeyboard_ = true;
    bool isTabletMode_ = false;
    double mouseWheelPrecision_ = 0.0;
    double shiftKeyPrecision_ = 0.0;
};

} // namespace zek

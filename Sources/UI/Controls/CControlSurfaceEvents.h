#pragma once
#include "CControlSurfaceBase.h"

namespace zek {

// The control surface's attribute and event handlers: its flags, the update
// timer of "update-fps" whose ticks send pending point changes during a gesture,
// the unhold timer, range and palette updates, and the commands and mouse
// gestures of the editor. UI thread.
//
// The mouse gestures, CSV commands, copy, reset, freeform and selection stepping
// join with the editing work; their handlers are registered and answer 0 until
// then, so declarations that name them load.
class CControlSurfaceEvents : public CControlSurfaceBase {
public:
    static void registerHandlers(CObjectHandlers& handlers);

    virtual long attrColorizedBandsEnable(CAttribute& value);
    virtual long attrIsBandHidingEnabled(CAttribute& value);
    virtual long attrIsCrosshairShown(CAttribute& value);
    virtual long attrIsGluedMode(CAttribute& value);
    virtual long attrIsSliderMode(CAttribute& value);
    virtual long attrUIStyleShadowHidden(CAttribute& value);
    virtual long attrUpdateFPS(CAttribute& value);
    virtual long onAutoScrollTimer() { return 0; }
    virtual long onCopyGroup(CAttributeMap&) { return 0; }
    virtual long onCSVLoad() { return 0; }
    virtual long onCSVSave() { return 0; }
    virtual long onDisableFreeformDrawing() { return 0; }
    virtual long onFreqNotifyTimer() { return 0; }
    virtual long onMinMaxUpdate(CAttributeMap& args);
    virtual long onPerformCSVLoad(CAttributeMap&) { return 0; }
    virtual long onPerformCSVSave(CAttributeMap&) { return 0; }
    virtual long onReset(CAttributeMap&) { return 0; }
    virtual long onSelNext() { return 0; }
    virtual long onSelPrev() { return 0; }
    virtual long onToggleFreeformDrawing(CAttributeMap&) { return 0; }
    // Ends the hold of the edited parameters, replaying what they received.
    virtual long onUnholdTimer();
    // Sends the pending point changes (while a gesture listens to the timer).
    virtual long onUpdateTimer();

    long onDynamicPaletteUpdated() override;

protected:
    static long _attrColorizedBandsEnable(CObject* object, CAttribute& value);
    static long _attrIsBandHidingEnabled(CObject* object, CAttribute& value);
    static long _attrIsCrosshairShown(CObject* object, CAttribute& value);
    static long _attrIsGluedMode(CObject* object, CAttribute& value);
    static long _attrIsSliderMode(CObject* object, CAttribute& value);
    static long _attrUIStyleShadowHidden(CObject* object, CAttribute& value);
    static long _attrUpdateFPS(CObject* object, CAttribute& value);
    static long _onAutoScrollTimer(CObject* object);
    static long _onCSVLoad(CObject* object);
    static long _onCSVSave(CObject* object);
    static long _onCopyGroup(CObject* object, CAttributeMap& args);
    static long _onDisableFreeformDrawing(CObject* object);
    static long _onDynamicPaletteUpdated(CObject* object);
    static long _onFreqNotifyTimer(CObject* object);
    static long _onMinMaxUpdate(CObject* object, CAttributeMap& args);
    static long _onPerformCSVLoad(CObject* object, CAttributeMap& args);
    static long _onPerformCSVSave(CObject* object, CAttributeMap& args);
    static long _onReset(CObject* object, CAttributeMap& args);
    static long _onSelNext(CObject* object);
    static long _onSelPrev(CObject* object);
    static long _onToggleFreeformDrawing(CObject* object, CAttributeMap& args);
    static long _onUnholdTimer(CObject* object);
    static long _onUpdateTimer(CObject* object);
};

} // namespace zek

/*
 * Connects attribute and event names to the surface's handlers. registerHandlers enters static
 * forwarders, and a forwarder casts the object back to the surface, calls the method of the same
 * name and adds the surface's location to an error. The flag setters store their value and then
 * ask for a redraw or a new layout. The update rate setter owns a timer child whose ticks lead to
 * onUpdateTimer, which sends the layers' updates. Range and palette events refresh what depends on
 * them. Handlers return 0 for success.
 */
#include "CControlSurfaceEvents.h"

#include "CErrorCode.h"
#include "CConsole.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"
#include "CoreNames.h"

#define SourcePath "UI/Controls/CControlSurfaceEvents"

namespace zek {
namespace {

// The cast is unchecked, so the forwarders may only run on objects of this class or a subclass.
// Registering them through this class's registerHandlers is what keeps that true.
CControlSurfaceEvents* self(CObject* object) {
    return static_cast<CControlSurfaceEvents*>(object);
}

// Runs a handler and adds the surface's location to its error.
template <class F> long forward(CObject* object, F&& run) {
    // The object's full name is only built when the handler failed.
    if (long err = run(self(object))) return ZEK_PASS_ERROR(err, SourcePath, object->getFullName());
    return 0;
}

} // namespace

void CControlSurfaceEvents::registerHandlers(CObjectHandlers& handlers) {
    // The base view's names are registered first, then the surface adds its own.
    CView::registerHandlers(handlers);
    // The entries are plain function pointers without an object. The virtual call happens inside
    // the forwarder, so a subclass that overrides a handler is reached without registering it
    // again.
    handlers.regAttr(CString(names::AttrColorizedBandsEnable), &_attrColorizedBandsEnable);
    handlers.regAttr(CString(names::AttrIsBandHidingEnabled), &_attrIsBandHidingEnabled);
    handlers.regAttr(CString(names::AttrIsCrosshairShown), &_attrIsCrosshairShown);
    handlers.regAttr(CString(names::AttrIsGluedMode), &_attrIsGluedMode);
    handlers.regAttr(CString(names::AttrIsSliderMode), &_attrIsSliderMode);
    handlers.regAttr(CString(names::AttrUIStyleShadowHidden), &_attrUIStyleShadowHidden);
    handlers.regAttr(CString(names::AttrUpdateFPS), &_attrUpdateFPS);
    handlers.regEvent(CString(names::EventAutoScrollTimer), &_onAutoScrollTimer);
    handlers.regEvent(CString(names::EventCSVLoad), &_onCSVLoad);
    handlers.regEvent(CString(names::EventCSVSave), &_onCSVSave);
    handlers.regEvent(CString(names::EventCopyGroup), &_onCopyGroup);
    handlers.regEvent(CString(names::EventDisableFreeformDrawing), &_onDisableFreeformDrawing);
    handlers.regEvent(CString(names::EventDynamicPaletteUpdated), &_onDynamicPaletteUpdated);
    handlers.regEvent(CString(names::EventFreqNotifyTimer), &_onFreqNotifyTimer);
    handlers.regEvent(CString(names::EventMinMaxUpdate), &_onMinMaxUpdate);
    handlers.regEvent(CString(names::EventPerformCSVLoad), &_onPerformCSVLoad);
    handlers.regEvent(CString(names::EventPerformCSVSave), &_onPerformCSVSave);
    handlers.regEvent(CString(names::EventReset), &_onReset);
    handlers.regEvent(CString(names::EventSelNext), &_onSelNext);
    handlers.regEvent(CString(names::EventSelPrev), &_onSelPrev);
    handlers.regEvent(CString(names::EventToggleFreeformDrawing), &_onToggleFreeformDrawing);
    handlers.regEvent(CString(names::EventUnholdTimer), &_onUnholdTimer);
    handlers.regEvent(CString(names::EventUpdateTimer), &_onUpdateTimer);
}

// --- Attribute handlers ---

long CControlSurfaceEvents::attrColorizedBandsEnable(CAttribute& value) {
    // Simple xy mode has no colorized bands: the requested value is ignored, and the flag can only
    // go from on to off.
    if (isSimpleXYParamMode) {
        if (!isColorizedBandsEnable) return 0;
        isColorizedBandsEnable = false;
    } else {
        const bool enable = value.getBool();
        if (enable == isColorizedBandsEnable) return 0;
        isColorizedBandsEnable = enable;
        // The flag is already stored here, so the readouts are refreshed with the new state.
        if (long err = updateExportedReadouts()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    // The change event is held back until the children are initialised. The redraw below happens
    // in either case.
    if (isChildsInitialised)
        if (long err = sendEvent(CString(names::EventColorizedBandsEnableChanged), false))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    redrawAll();
    return 0;
}

long CControlSurfaceEvents::attrIsBandHidingEnabled(CAttribute& value) {
    const bool v = value.getBool();
    // Setting the value it already has costs no redraw.
    if (v == isBandHidingEnabled) return 0;
    isBandHidingEnabled = v;
    redrawAll();
    return 0;
}

long CControlSurfaceEvents::attrIsCrosshairShown(CAttribute& value) {
    const bool v = value.getBool();
    if (v == isCrosshairShown) return 0;
    isCrosshairShown = v;
    redrawAll();
    return 0;
}

long CControlSurfaceEvents::attrIsGluedMode(CAttribute& value) {
    const bool v = value.getBool();
    if (v == isGluedMode) return 0;
    isGluedMode = v;
    // Leaving glued mode marks its state as invalid, so a later switch back does not start from
    // old data.
    if (!v) isGluedValid = false;
    requestLayoutUpdate();
    return 0;
}

long CControlSurfaceEvents::attrIsSliderMode(CAttribute& value) {
    const bool v = value.getBool();
    if (v == isSliderMode) return 0;
    isSliderMode = v;
    // The mode changes the layout and not just the picture, so a layout update is requested
    // instead of a redraw.
    requestLayoutUpdate();
    return 0;
}

long CControlSurfaceEvents::attrUIStyleShadowHidden(CAttribute& value) {
    // Unlike the other flags, this one is not compared with its old value, so setting it always
    // redraws.
    isShadowHidden = value.getBool();
    redrawAll();
    return 0;
}

long CControlSurfaceEvents::attrUpdateFPS(CAttribute& value) {
    // Starting without a timer, 30 creates one, a following 60 changes its rate, and 0 releases
    // it.
    const int fps = value.getInt();
    CObject* timer = updateTimer.get();
    if (fps <= 0) {
        if (timer) {
            // The reference is dropped before the release, so updateTimer never points to a timer
            // that is going away.
            updateTimer.reset();
            timer->release();
        }
        return 0;
    }
    if (timer) {
        // A running timer is kept and only gets the new rate.
        if (long err = timer->setAttribute(CString(names::AttrFPS), fps, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    // The rate is handed over at creation, so the new timer needs no separate call to set it.
    CAttributeMap args;
    args[CString(names::AttrFPS)] = fps;
    // The timer child comes from the run-time template "timer-tag" names, and is
    // named after the event its ticks run.
    if (long err = createChild(timer, getStringAttribute(CString(names::AttrTimerTag)),
                               CString(names::EventUpdateTimer), true, &args, nullptr)) {
        // A failed creation may still have produced a child. It is released here, because
        // updateTimer is not bound yet and nothing else would do it.
        if (timer) timer->release();
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    // From here on updateTimer.get() finds the timer, which is how the next call knows whether to
    // create or to adjust one.
    updateTimer.bindRequired(this, timer->getFullName(), CString(), nullptr, CString());
    return 0;
}

// --- Events ---

long CControlSurfaceEvents::onMinMaxUpdate(CAttributeMap& args) {
    CString sender;
    // Without a sender argument the name stays empty and goes through the same lookup and check.
    if (auto found = args.find(CString(names::ArgSender)); found.getNode()) sender = found->value.getString();
    CObject* range = findObject(sender);
    // The cast gives null both for an object that was not found and for one of another type.
    // Either is logged and ends with 0, so the sender gets no error.
    if (!dynamic_cast<CMinMax*>(range)) {
        // The converted strings are temporaries that live until the end of this statement, which
        // is long enough for the pointers passed to the log.
        CConsole::writeToLogFormat("Unable to find min/max object: %s // %s", sender.convertToASCII().getCStr(),
                                   getFullName().convertToASCII().getCStr());
        return 0;
    }
    // All layers are checked, since several may use the same range, and one range may serve as
    // both x and y.
    for (int i = 0; i < layers.getCount(); ++i) {
        CCSLayerStruct& l = layers[i];
        const bool isX = l.minMaxX.get() == range;
        const bool isY = l.minMaxY.get() == range;
        // The xy parameter depends on both ranges, so either one refreshes it. The single
        // parameters follow only their own axis: a change of the y range updates paramXY and
        // paramY but leaves paramX alone.
        CUIParam* params[] = {(isX || isY) ? l.paramXY : nullptr, isX ? l.paramX : nullptr, isY ? l.paramY : nullptr};
        for (CUIParam* p : params)
            if (p)
                if (long err = updateParamState(i, p, 0, 0)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

long CControlSurfaceEvents::onDynamicPaletteUpdated() {
    if (long err = updateExportedReadouts()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Ends the hold in the base class's method and only adds the location to an error.
long CControlSurfaceEvents::onUnholdTimer() {
    if (long err = doUnholdEditableLayers()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlSurfaceEvents::onUpdateTimer() {
    if (long err = sendLayerUpdates()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Forwarders ---

#define ZEK_CS_ATTR(Name)                                                                                     \
    long CControlSurfaceEvents::_##Name(CObject* o, CAttribute& v) {                                         \
        return forward(o, [&](auto* s) { return s->Name(v); });                                              \
    }
// For events whose handler takes no arguments. Name has to match the handler exactly, as the
// forwarder's name is made by putting an underscore before it.
#define ZEK_CS_EVENT(Name)                                                                                    \
    long CControlSurfaceEvents::_##Name(CObject* o) {                                                        \
        return forward(o, [&](auto* s) { return s->Name(); });                                               \
    }
// For events whose handler reads the argument map. The variant must fit the declaration in the
// class, or the definition does not compile.
#define ZEK_CS_EVENT_ARGS(Name)                                                                               \
    long CControlSurfaceEvents::_##Name(CObject* o, CAttributeMap& a) {                                      \
        return forward(o, [&](auto* s) { return s->Name(a); });                                              \
    }
// Each line defines one static member declared in the class. A new handler needs three things: the
// declarations in the header, a line here and an entry in registerHandlers.
ZEK_CS_ATTR(attrColorizedBandsEnable)
ZEK_CS_ATTR(attrIsBandHidingEnabled)
ZEK_CS_ATTR(attrIsCrosshairShown)
ZEK_CS_ATTR(attrIsGluedMode)
ZEK_CS_ATTR(attrIsSliderMode)
ZEK_CS_ATTR(attrUIStyleShadowHidden)
ZEK_CS_ATTR(attrUpdateFPS)
ZEK_CS_EVENT(onAutoScrollTimer)
ZEK_CS_EVENT(onCSVLoad)
ZEK_CS_EVENT(onCSVSave)
ZEK_CS_EVENT_ARGS(onCopyGroup)
ZEK_CS_EVENT(onDisableFreeformDrawing)
ZEK_CS_EVENT(onDynamicPaletteUpdated)
ZEK_CS_EVENT(onFreqNotifyTimer)
ZEK_CS_EVENT_ARGS(onMinMaxUpdate)
ZEK_CS_EVENT_ARGS(onPerformCSVLoad)
ZEK_CS_EVENT_ARGS(onPerformCSVSave)
ZEK_CS_EVENT_ARGS(onReset)
ZEK_CS_EVENT(onSelNext)
ZEK_CS_EVENT(onSelPrev)
ZEK_CS_EVENT_ARGS(onToggleFreeformDrawing)
ZEK_CS_EVENT(onUnholdTimer)
ZEK_CS_EVENT(onUpdateTimer)
#undef ZEK_CS_ATTR
#undef ZEK_CS_EVENT
#undef ZEK_CS_EVENT_ARGS

} // namespace zek

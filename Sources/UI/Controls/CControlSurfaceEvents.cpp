#include "CControlSurfaceEvents.h"

#include "CErrorCode.h"
#include "CConsole.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"
#include "CoreNames.h"

#define SourcePath "UI/Controls/CControlSurfaceEvents"

namespace zek {
namespace {

CControlSurfaceEvents* self(CObject* object) {
    return static_cast<CControlSurfaceEvents*>(object);
}

// Runs a handler and adds the surface's location to its error.
template <class F> long forward(CObject* object, F&& run) {
    if (long err = run(self(object))) return ZEK_PASS_ERROR(err, SourcePath, object->getFullName());
    return 0;
}

} // namespace

void CControlSurfaceEvents::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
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
    if (isSimpleXYParamMode) {
        if (!isColorizedBandsEnable) return 0;
        isColorizedBandsEnable = false;
    } else {
        const bool enable = value.getBool();
        if (enable == isColorizedBandsEnable) return 0;
        isColorizedBandsEnable = enable;
        if (long err = updateExportedReadouts()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (isChildsInitialised)
        if (long err = sendEvent(CString(names::EventColorizedBandsEnableChanged), false))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    redrawAll();
    return 0;
}

long CControlSurfaceEvents::attrIsBandHidingEnabled(CAttribute& value) {
    const bool v = value.getBool();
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
    if (!v) isGluedValid = false;
    requestLayoutUpdate();
    return 0;
}

long CControlSurfaceEvents::attrIsSliderMode(CAttribute& value) {
    const bool v = value.getBool();
    if (v == isSliderMode) return 0;
    isSliderMode = v;
    requestLayoutUpdate();
    return 0;
}

long CControlSurfaceEvents::attrUIStyleShadowHidden(CAttribute& value) {
    isShadowHidden = value.getBool();
    redrawAll();
    return 0;
}

long CControlSurfaceEvents::attrUpdateFPS(CAttribute& value) {
    const int fps = value.getInt();
    CObject* timer = updateTimer.get();
    if (fps <= 0) {
        if (timer) {
            updateTimer.reset();
            timer->release();
        }
        return 0;
    }
    if (timer) {
        if (long err = timer->setAttribute(CString(names::AttrFPS), fps, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    CAttributeMap args;
    args[CString(names::AttrFPS)] = fps;
    // The timer child is named after the event its ticks run.
    if (long err = createChild(timer, getStringAttribute(CString(names::AttrTimerTag)),
                               CString(names::EventUpdateTimer), false, &args, nullptr)) {
        if (timer) timer->release();
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    updateTimer.bindRequired(this, timer->getFullName(), CString(), nullptr, CString());
    return 0;
}

// --- Events ---

long CControlSurfaceEvents::onMinMaxUpdate(CAttributeMap& args) {
    CString sender;
    if (auto found = args.find(CString(names::ArgSender)); found.getNode()) sender = found->value.getString();
    CObject* range = findObject(sender);
    if (!dynamic_cast<CMinMax*>(range)) {
        CConsole::writeToLogFormat("Unable to find min/max object: %s // %s", sender.convertToASCII().getCStr(),
                                   getFullName().convertToASCII().getCStr());
        return 0;
    }
    for (int i = 0; i < layers.getCount(); ++i) {
        CCSLayerStruct& l = layers[i];
        const bool isX = l.minMaxX.get() == range;
        const bool isY = l.minMaxY.get() == range;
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

long CControlSurfaceEvents::onUnholdTimer() {
    if (long err = doUnholdEditableLayers()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlSurfaceEvents::onUpdateTimer() {
    if (long err = sendLayerUpdates()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Forwarders ---

long CControlSurfaceEvents::_attrColorizedBandsEnable(CObject* o, CAttribute& v) {
    return forward(o, [&](auto* s) { return s->attrColorizedBandsEnable(v); });
}
long CControlSurfaceEvents::_attrIsBandHidingEnabled(CObject* o, CAttribute& v) {
    return forward(o, [&](auto* s) { return s->attrIsBandHidingEnabled(v); });
}
long CControlSurfaceEvents::_attrIsCrosshairShown(CObject* o, CAttribute& v) {
    return forward(o, [&](auto* s) { return s->attrIsCrosshairShown(v); });
}
long CControlSurfaceEvents::_attrIsGluedMode(CObject* o, CAttribute& v) {
    return forward(o, [&](auto* s) { return s->attrIsGluedMode(v); });
}
long CControlSurfaceEvents::_attrIsSliderMode(CObject* o, CAttribute& v) {
    return forward(o, [&](auto* s) { return s->attrIsSliderMode(v); });
}
long CControlSurfaceEvents::_attrUIStyleShadowHidden(CObject* o, CAttribute& v) {
    return forward(o, [&](auto* s) { return s->attrUIStyleShadowHidden(v); });
}
long CControlSurfaceEvents::_attrUpdateFPS(CObject* o, CAttribute& v) {
    return forward(o, [&](auto* s) { return s->attrUpdateFPS(v); });
}
long CControlSurfaceEvents::_onAutoScrollTimer(CObject* o) {
    return forward(o, [&](auto* s) { return s->onAutoScrollTimer(); });
}
long CControlSurfaceEvents::_onCSVLoad(CObject* o) {
    return forward(o, [&](auto* s) { return s->onCSVLoad(); });
}
long CControlSurfaceEvents::_onCSVSave(CObject* o) {
    return forward(o, [&](auto* s) { return s->onCSVSave(); });
}
long CControlSurfaceEvents::_onCopyGroup(CObject* o, CAttributeMap& a) {
    return forward(o, [&](auto* s) { return s->onCopyGroup(a); });
}
long CControlSurfaceEvents::_onDisableFreeformDrawing(CObject* o) {
    return forward(o, [&](auto* s) { return s->onDisableFreeformDrawing(); });
}
long CControlSurfaceEvents::_onDynamicPaletteUpdated(CObject* o) {
    return forward(o, [&](auto* s) { return s->onDynamicPaletteUpdated(); });
}
long CControlSurfaceEvents::_onFreqNotifyTimer(CObject* o) {
    return forward(o, [&](auto* s) { return s->onFreqNotifyTimer(); });
}
long CControlSurfaceEvents::_onMinMaxUpdate(CObject* o, CAttributeMap& a) {
    return forward(o, [&](auto* s) { return s->onMinMaxUpdate(a); });
}
long CControlSurfaceEvents::_onPerformCSVLoad(CObject* o, CAttributeMap& a) {
    return forward(o, [&](auto* s) { return s->onPerformCSVLoad(a); });
}
long CControlSurfaceEvents::_onPerformCSVSave(CObject* o, CAttributeMap& a) {
    return forward(o, [&](auto* s) { return s->onPerformCSVSave(a); });
}
long CControlSurfaceEvents::_onReset(CObject* o, CAttributeMap& a) {
    return forward(o, [&](auto* s) { return s->onReset(a); });
}
long CControlSurfaceEvents::_onSelNext(CObject* o) {
    return forward(o, [&](auto* s) { return s->onSelNext(); });
}
long CControlSurfaceEvents::_onSelPrev(CObject* o) {
    return forward(o, [&](auto* s) { return s->onSelPrev(); });
}
long CControlSurfaceEvents::_onToggleFreeformDrawing(CObject* o, CAttributeMap& a) {
    return forward(o, [&](auto* s) { return s->onToggleFreeformDrawing(a); });
}
long CControlSurfaceEvents::_onUnholdTimer(CObject* o) {
    return forward(o, [&](auto* s) { return s->onUnholdTimer(); });
}
long CControlSurfaceEvents::_onUpdateTimer(CObject* o) {
    return forward(o, [&](auto* s) { return s->onUpdateTimer(); });
}

} // namespace zek

/*
 * Connects the named input events of a view to virtual methods and supplies their default
 * behaviour. registerHandlers puts static forwarders into the handler table; each forwarder casts
 * the object back and calls the virtual method, so an override in a control is reached without
 * registering it again. The defaults for press, release, move, cancel, enter and exit go through
 * runMouseCommands, which runs the view's command for that event, while the remaining event
 * defaults just report success. init must run before the routing flags mean anything, since it
 * reads them from the attributes after the lower layers are set up.
 */
#include "CViewBaseCtlEvents.h"

#include "ViewNames.h"
#include "WindowNames.h"
#include "ZekWindows.h"

#define SourcePath "UI/CViewBaseCtlEvents"

namespace zek {

// The handler table takes plain function pointers, so each virtual method gets a static twin with
// a leading underscore. The static_cast is unchecked: these functions may only be registered for
// classes derived from CViewBaseCtlEvents. The twin passes an error on without getFullName(),
// whereas the methods below add that name where they wrap an error themselves.
#define ZEK_CTL_FORWARDER(handler)                                                                           \
    long CViewBaseCtlEvents::_##handler(CObject* object) {                                                   \
        if (long err = static_cast<CViewBaseCtlEvents*>(object)->handler())                                  \
            return ZEK_PASS_ERROR(err, SourcePath);                                                          \
        return 0;                                                                                            \
    }
#define ZEK_CTL_FORWARDER_ARGS(handler, Args)                                                                \
    long CViewBaseCtlEvents::_##handler(CObject* object, Args& args) {                                       \
        if (long err = static_cast<CViewBaseCtlEvents*>(object)->handler(args))                              \
            return ZEK_PASS_ERROR(err, SourcePath);                                                          \
        return 0;                                                                                            \
    }

ZEK_CTL_FORWARDER_ARGS(attrIsClickThrough, CAttribute)
ZEK_CTL_FORWARDER(onBlur)
ZEK_CTL_FORWARDER_ARGS(onFocus, CAttributeMap)
ZEK_CTL_FORWARDER_ARGS(onKeyPress, CAttributeMap)
ZEK_CTL_FORWARDER_ARGS(onKeyRelease, CAttributeMap)
ZEK_CTL_FORWARDER(onMouseCancel)
ZEK_CTL_FORWARDER(onMouseCancelR)
ZEK_CTL_FORWARDER(onMouseEnter)
ZEK_CTL_FORWARDER(onMouseEnterTop)
ZEK_CTL_FORWARDER(onMouseExit)
ZEK_CTL_FORWARDER(onMouseExitTop)
ZEK_CTL_FORWARDER(onMouseTopExit)
ZEK_CTL_FORWARDER_ARGS(onMouseMove, CAttributeMap)
ZEK_CTL_FORWARDER_ARGS(onMousePress, CAttributeMap)
ZEK_CTL_FORWARDER_ARGS(onMousePressR, CAttributeMap)
ZEK_CTL_FORWARDER_ARGS(onMouseRelease, CAttributeMap)
ZEK_CTL_FORWARDER_ARGS(onMouseReleaseR, CAttributeMap)
ZEK_CTL_FORWARDER_ARGS(onMouseWheel, CAttributeMap)
ZEK_CTL_FORWARDER_ARGS(onMouseXButtonPress, CAttributeMap)
ZEK_CTL_FORWARDER_ARGS(onMouseXButtonRelease, CAttributeMap)

#undef ZEK_CTL_FORWARDER
#undef ZEK_CTL_FORWARDER_ARGS

void CViewBaseCtlEvents::registerHandlers(CObjectHandlers& handlers) {
    // This call also brings in the CObject handlers, because the placement registrar calls that
    // one first. A derived control that registers its own handlers has to call this method in the
    // same way, or it loses the whole chain.
    CViewBasePlacement::registerHandlers(handlers);
    // The state layer has no registrar of its own.
    handlers.regEvent(names::EventSetState, &CViewBaseState::_onSetState);
    handlers.regEvent(names::EventTimer, &CViewBaseState::_onTimer);
    handlers.regEvent(names::EventUnsetState, &CViewBaseState::_onUnsetState);

    // Taking the address of the static twin, not of the virtual method, keeps one entry valid for
    // each derived class. A new event needs a virtual method, a forwarder line above and an entry
    // here; without the entry the method is not reached by name.
    handlers.regAttr(names::AttrIsClickThrough, &_attrIsClickThrough);
    handlers.regEvent(names::EventBlur, &_onBlur);
    handlers.regEvent(names::EventFocus, &_onFocus);
    handlers.regEvent(names::EventKeyPress, &_onKeyPress);
    handlers.regEvent(names::EventKeyRelease, &_onKeyRelease);
    handlers.regEvent(names::EventMouseCancel, &_onMouseCancel);
    handlers.regEvent(names::EventMouseCancelR, &_onMouseCancelR);
    handlers.regEvent(names::EventMouseEnter, &_onMouseEnter);
    handlers.regEvent(names::EventMouseEnterTop, &_onMouseEnterTop);
    handlers.regEvent(names::EventMouseExit, &_onMouseExit);
    handlers.regEvent(names::EventMouseExitTop, &_onMouseExitTop);
    handlers.regEvent(names::EventMouseTopExit, &_onMouseTopExit);
    handlers.regEvent(names::EventMouseMove, &_onMouseMove);
    handlers.regEvent(names::EventMousePress, &_onMousePress);
    handlers.regEvent(names::EventMousePressR, &_onMousePressR);
    handlers.regEvent(names::EventMouseRelease, &_onMouseRelease);
    handlers.regEvent(names::EventMouseReleaseR, &_onMouseReleaseR);
    handlers.regEvent(names::EventMouseWheel, &_onMouseWheel);
    handlers.regEvent(names::EventMouseXButtonPress, &_onMouseXButtonPress);
    handlers.regEvent(names::EventMouseXButtonRelease, &_onMouseXButtonRelease);
}

long CViewBaseCtlEvents::init() {
    // The lower layers come first because they bind the view to its parent and root. If they fail,
    // the five flags keep their initial values and the view still counts as click-through.
    if (long err = CViewBaseState::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The flags are copies of the attributes taken at this moment. Of the five, only the
    // click-through flag has a handler in this class that refreshes it when the attribute is set
    // later.
    isClickThrough = getBoolAttribute(names::AttrIsClickThrough);
    isFocusable = getBoolAttribute(names::AttrIsFocusable);
    isIntercepting = getBoolAttribute(names::AttrIsIntercepting);
    isInterceptingAllowChilds = getBoolAttribute(names::AttrIsInterceptingAllowChilds);
    isInterceptingHoverOther = getBoolAttribute(names::AttrIsInterceptingHoverOther);
    return 0;
}

long CViewBaseCtlEvents::attrIsClickThrough(CAttribute& value) {
    // The fallback here is false, while the field starts as true: a value that gives no boolean
    // makes the view take clicks.
    isClickThrough = value.getBool(false);
    return 0;
}

// The event name doubles as the name of the command to run. params is null for events that carry
// no arguments, so it is a pointer here although the handlers receive a reference.
long CViewBaseCtlEvents::runMouseCommands(char const* event, CAttributeMap const* params) {
    if (long err = runCommand(CString(event), params)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBaseCtlEvents::onMouseCancel() {
    return runMouseCommands(names::EventMouseCancel, nullptr);
}

long CViewBaseCtlEvents::onMouseCancelR() {
    return runMouseCommands(names::EventMouseCancelR, nullptr);
}

long CViewBaseCtlEvents::onMouseMove(CAttributeMap& params) {
    return runMouseCommands(names::EventMouseMove, &params);
}

long CViewBaseCtlEvents::onMousePress(CAttributeMap& params) {
    return runMouseCommands(names::EventMousePress, &params);
}

long CViewBaseCtlEvents::onMousePressR(CAttributeMap& params) {
    return runMouseCommands(names::EventMousePressR, &params);
}

long CViewBaseCtlEvents::onMouseRelease(CAttributeMap& params) {
    return runMouseCommands(names::EventMouseRelease, &params);
}

long CViewBaseCtlEvents::onMouseReleaseR(CAttributeMap& params) {
    return runMouseCommands(names::EventMouseReleaseR, &params);
}

long CViewBaseCtlEvents::onMouseEnter() {
    // The commands run before the hover state is set, so they still see the view without it, and a
    // failing command leaves the state unset. The error is returned as it is because
    // runMouseCommands has already added the source and the view name.
    if (long err = runMouseCommands(names::EventMouseEnter, nullptr)) return err;
    if (long err = setState(CString(names::StateHover), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CViewBaseCtlEvents::onMouseExit() {
    // Same order as on entering: the commands run while the hover state is still set, and if one
    // fails the state stays set.
    if (long err = runMouseCommands(names::EventMouseExit, nullptr)) return err;
    if (long err = unsetState(CString(names::StateHover), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// This default and the empty ones below accept the event and return 0 without calling
// runMouseCommands, so a command declared under such a name is not run from here. A control that
// needs the event overrides the method.
long CViewBaseCtlEvents::onBlur() {
    return 0;
}

long CViewBaseCtlEvents::onFocus(CAttributeMap&) {
    return 0;
}

long CViewBaseCtlEvents::onKeyPress(CAttributeMap&) {
    return 0;
}

long CViewBaseCtlEvents::onKeyRelease(CAttributeMap&) {
    return 0;
}

long CViewBaseCtlEvents::onMouseEnterTop() {
    return 0;
}

long CViewBaseCtlEvents::onMouseExitTop() {
    return 0;
}

long CViewBaseCtlEvents::onMouseTopExit() {
    return 0;
}

long CViewBaseCtlEvents::onMouseWheel(CAttributeMap&) {
    return 0;
}

long CViewBaseCtlEvents::onMouseXButtonPress(CAttributeMap&) {
    return 0;
}

long CViewBaseCtlEvents::onMouseXButtonRelease(CAttributeMap&) {
    return 0;
}

long CViewBaseCtlEvents::resetFocus() {
    // The window's path is stored on the root view, not on this one. rootView is assigned by the
    // placement layer's init, so this may only be called on an initialised view.
    CObject* window = findObjectInternal(rootView->getStringAttribute(names::AttrWindow));
    if (!window) return 0;
    if (long err = window->runEvent(CString(names::EventFocusLost)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek

/*
 * Tracks the pointer, buttons and modifiers, and routes keys from the host to the window that has
 * the key focus. CHIDInfo is filled either from the arguments of an event or by asking the window
 * system. The keyboard hook holds one window pointer for the process; a static installer registers
 * deliverHostKey when the module loads, and that function turns each host key into an event on the
 * hooked window.
 */
#include "CHIDInfo.h"

#include "CAttribute.h"
#include "CObject.h"
#include "ViewNames.h"
#include "WindowNames.h"
#include "ZekWindows.h"

namespace zek {

// Defined ahead of HostKeyInstaller: objects of one source file are constructed in order, so the
// hook exists before a host key can be delivered to it.
CKeyboardHook KeyboardHook;

namespace {

// The editor takes the keys hosts hand to the plug-in's view from load on.
struct CHostKeyInstaller {
    CHostKeyInstaller() { platform::setHostKeyHandler(&CKeyboardHook::deliverHostKey); }
} HostKeyInstaller;

} // namespace

void CHIDInfo::updateFromKeyEvent(CMap<CString, CAttribute>& args) {
    isAlt = boolArg(args, names::ArgIsAlt);
    isCtrl = boolArg(args, names::ArgIsCtrl);
    isShift = boolArg(args, names::ArgIsShift);
}

void CHIDInfo::updateFromMouseEvent(CMap<CString, CAttribute>& args) {
    x = doubleArg(args, names::ArgX);
    y = doubleArg(args, names::ArgY);
    isButtonL = boolArg(args, names::ArgIsButtonL);
    isButtonR = boolArg(args, names::ArgIsButtonR);
    updateFromKeyEvent(args);
    // The previous position catches up at once, so after this call x - prevX is 0 and no longer
    // tells the movement.
    prevX = x;
    prevY = y;
}

void CHIDInfo::updateFromCurrentState(bool updatePosition, bool updatePrevious) {
    platform::WindowSystem* system = platform::WindowSystem::current();
    // Without a window system the last known state stays as it is.
    if (!system) return;
    if (updatePosition) {
        const platform::Point pointer = system->getPointer();
        x = pointer.x;
        y = pointer.y;
    }
    const unsigned modifiers = system->getModifiers();
    isAlt = (modifiers & platform::ModAlt) != 0;
    isCtrl = (modifiers & platform::ModCtrl) != 0;
    isShift = (modifiers & platform::ModShift) != 0;
    isButtonL = system->isButtonDown(platform::ButtonLeft);
    isButtonR = system->isButtonDown(platform::ButtonRight);
    // With updatePosition alone the old reference survives: prevX 100 and a pointer at 130 leave x
    // - prevX = 30 for the caller. updatePrevious without updatePosition has no effect.
    if (updatePosition && updatePrevious) {
        prevX = x;
        prevY = y;
    }
}

void CHIDInfo::addUpdateHandler(CHIDInfoUpdateHandler* handler) {
    updateHandlers.addUnique(handler);
}

void CHIDInfo::removeUpdateHandler(CHIDInfoUpdateHandler* handler) {
    updateHandlers.remove(handler);
}

// The window must be passed as a CObject pointer, since deliverHostKey casts the void pointer
// straight back to CObject.
void CKeyboardHook::setHook(void* window) {
    CSyncKeeper keeper(sync_);
    window_ = window;
}

void CKeyboardHook::resetHook() {
    setHook(nullptr);
}

void CKeyboardHook::resetHookFor(void* window) {
    CSyncKeeper keeper(sync_);
    // Compare and clear happen under one lock, so another editor cannot set its window in between
    // and lose it.
    if (window_ == window) window_ = nullptr;
}

void* CKeyboardHook::getHookedWindow() {
    CSyncKeeper keeper(sync_);
    return window_;
}

bool CKeyboardHook::deliverHostKey(int keyCode, bool isPress) {
    // The lock is held only while the pointer is read, not while the event handlers run.
    auto* window = static_cast<CObject*>(KeyboardHook.getHookedWindow());
    if (!window) return false;
    platform::WindowSystem* system = platform::WindowSystem::current();
    const unsigned modifiers = system ? system->getModifiers() : 0;
    CAttributeMap args;
    args[names::ArgIsAlt] = (modifiers & platform::ModAlt) ? 1 : 0;
    args[names::ArgIsCtrl] = (modifiers & platform::ModCtrl) ? 1 : 0;
    args[names::ArgIsShift] = (modifiers & platform::ModShift) ? 1 : 0;
    args[names::ArgKeyCode] = keyCode;
    // The host cannot take an error code, so a failure is printed and freed here. The key still
    // counts as delivered and the result is true.
    if (long err = window->runEvent(CString(isPress ? names::EventKeyPress : names::EventKeyRelease), args)) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
    return true;
}

bool CKeyboardHook::getIsHookActive() {
    CSyncKeeper keeper(sync_);
    return false;
}

} // namespace zek

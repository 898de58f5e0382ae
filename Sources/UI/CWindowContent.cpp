#include "CWindowContent.h"

#include <cmath>

#include "CHIDInfo.h"
#include "CWindowRenderer.h"
#include "WindowNames.h"

namespace zek {

namespace {

void addModifiers(CAttributeMap& args, unsigned modifiers) {
    args[names::ArgIsAlt] = (modifiers & platform::ModAlt) ? 1 : 0;
    args[names::ArgIsCtrl] = (modifiers & platform::ModCtrl) ? 1 : 0;
    args[names::ArgIsShift] = (modifiers & platform::ModShift) ? 1 : 0;
}

} // namespace

CWindowContent::CWindowContent(CObject* renderer, platform::WindowSystem& system)
    : renderer_(renderer), system_(system) {}

void CWindowContent::windowButton(int button, bool isDown, int clickCount, unsigned modifiers) {
    if (button == platform::ButtonLeft) isButtonL_ = isDown;
    if (button == platform::ButtonRight) isButtonR_ = isDown;
    runMouseEvent(button, isDown, false, false, clickCount, 0.0, modifiers);
}

void CWindowContent::windowMove(int dragButton, unsigned modifiers) {
    // Drags with other buttons bring no event.
    if (dragButton == platform::ButtonNone)
        runMouseEvent(platform::ButtonNone, false, true, false, 0, 0.0, modifiers);
    else if (dragButton == platform::ButtonLeft || dragButton == platform::ButtonRight)
        runMouseEvent(dragButton, true, true, false, 0, 0.0, modifiers);
}

void CWindowContent::windowWheel(double deltaY, unsigned modifiers) {
    // Horizontal scrolling and the tails of momentum scrolling.
    if (!(std::fabs(deltaY) >= 0.01)) return;
    runMouseEvent(platform::ButtonNone, false, false, true, 0, deltaY, modifiers);
}

void CWindowContent::runMouseEvent(int button, bool isDown, bool isMove, bool isWheel, int clickCount,
                                   double deltaY, unsigned modifiers) {
    CAttributeMap args;
    if (isDown && button == platform::ButtonLeft && (modifiers & platform::ModRightClick)) {
        args[names::ArgIsRightClickSimulated] = 1;
        button = platform::ButtonRight;
    }
    if (isWheel) {
        args[names::ArgDelta] = deltaY > 0.0 ? 1 : -1;
    } else if (!isMove) {
        args[names::ArgButton] = button;
        args[names::ArgIsButtonDown] = isDown ? 1 : 0;
        args[names::ArgIsDoubleClick] = clickCount > 0 && clickCount % 2 == 0 ? 1 : 0;
    }
    const platform::Point pointer = system_.getPointer();
    args[names::ArgX] = pointer.x;
    args[names::ArgY] = pointer.y;
    args[names::ArgIsButtonL] = isButtonL_ ? 1 : 0;
    args[names::ArgIsButtonR] = isButtonR_ ? 1 : 0;
    addModifiers(args, modifiers);
    char const* name = names::EventMouseButton;
    if (button == platform::ButtonExtra1 || button == platform::ButtonExtra2) {
        args[names::ArgXButton] = button == platform::ButtonExtra1 ? 2 : 1;
        name = names::EventMouseXButton;
    } else if (isWheel) {
        name = names::EventMouseWheel;
    } else if (isMove) {
        name = names::EventMouseMove;
    }
    run(name, args);
}

bool CWindowContent::windowKey(int keyCode, unsigned modifiers) {
    // A dead key gives no code, and no event; a window without the hook leaves
    // its keys to the host.
    if (keyCode <= 0 || KeyboardHook.getHookedWindow() != renderer_) return false;
    CAttributeMap args;
    addModifiers(args, modifiers);
    args[names::ArgKeyCode] = keyCode;
    run(names::EventKeyPress, args);
    return true;
}

void CWindowContent::windowExit() {
    CAttributeMap args;
    run(names::EventMouseExit, args);
}

void CWindowContent::windowActivated(bool isActive) {
    CAttributeMap args;
    run(isActive ? names::EventActivateWindow : names::EventDeactivateWindow, args);
}

void CWindowContent::windowPaint(int x, int y, int width, int height) {
    CAttributeMap args;
    args[names::ArgX] = double(x);
    args[names::ArgY] = double(y);
    args[names::ArgWidth] = double(width);
    args[names::ArgHeight] = double(height);
    run(names::EventPaint, args);
}

void CWindowContent::windowShown(bool isShown) {
    if (auto* renderer = dynamic_cast<CWindowRenderer*>(renderer_)) renderer->followHostWindow(isShown);
}

void CWindowContent::windowClosed() {
    if (!needDestroyWindow_) return;
    needDestroyWindow_ = false;
    CAttributeMap args;
    run(names::EventCloseWindow, args);
}

void CWindowContent::run(char const* name, CAttributeMap& args) {
    if (long err = renderer_->runEvent(name, args)) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

} // namespace zek

// Input of the window renderer: mouse dispatch with hover, capture, popups and
// modal blocking; keys to the focused view; programmatic cursor moves, the
// wrap-around of endless drags and the auto-click of text views.
#include <cmath>

#include "CSectorMap.h"
#include "CTextEditor.h"
#include "CTextViewSeam.h"
#include "CView.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek {

namespace {

using platform::ButtonLeft;
using platform::ButtonNone;
using platform::ButtonRight;

// Cursor wrap-around: the band along each screen edge that sends the cursor over.
constexpr double WrapMargin = 70.0;

// The editing commands that shortcuts become are the text editor's.
using enum CTextEditor::ECommandCode;
// Codes never delivered to a view.
constexpr int KeyNone1 = 0x7F0F;
constexpr int KeyNone2 = 0x7F10;

// Copies the argument as it came, when it came.
void copyArg(CAttributeMap& from, CAttributeMap& to, char const* name) {
    // An argument missing from `from` stays missing in `to`, so it never turns into a made-up
    // zero.
    if (auto* node = from.findNode(CString(name))) to[name] = node->value;
}

// Null on either side gives false, so with no popup or no owner the tests below count a view as
// outside it.
bool isOrBelow(CObject* object, CObject* other) {
    return object && other && object->descendsFromOrEqual(other);
}

// Climbs to the nearest ancestor that is not decorative. The result is null when the whole chain
// is decorative, so callers must check it.
CView* nonDecorative(CView* view) {
    while (view && view->getBoolAttribute(names::AttrIsDecorative))
        view = view->getParentCView();
    return view;
}

// For callers that cannot return an error code. The code is freed here and must not be used
// afterwards.
void logAndDrop(long err) {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

} // namespace

// A view reaches its window only by name: the root view holds the name in an attribute and the
// object lookup resolves it. Null comes back for a null view, a view without a root, or a name
// that does not lead to a window renderer.
CWindowRenderer* CWindowRenderer::findViewWindow(CView* view) const {
    CView* root = view ? view->getRootCView() : nullptr;
    if (!root) return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObjectInternal(root->getStringAttribute(names::AttrWindow)));
}

// Subtracts the origin of the view's own window, which need not be this one, and then the view's
// area. With x = 500, a window origin of 100 and an area starting at 50, lx is 350. Without a
// window the origin counts as zero; the view itself must not be null.
void CWindowRenderer::getLocalPosition(CView* view, double x, double y, double& lx, double& ly) {
    CWindowRenderer* window = findViewWindow(view);
    const CPoint origin = window ? window->getWindowActualOrigin() : CPoint();
    CRectangle const& area = view->getViewArea()->getTotalArea();
    lx = x - origin.x - area.x;
    ly = y - origin.y - area.y;
}

// --- Mouse ---

long CWindowRenderer::onMouseMove(CAttributeMap& args) {
    // Moves and wheel turns both come through here. The steps are: pick the target from the
    // capture and the view under the cursor, send it the event in local coordinates, then update
    // hover and hint. The target may belong to another window than the one that received the
    // event.
    isMouseSeen_ = true;
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return 0;
    shared->getHIDInfo().updateFromMouseEvent(args);
    if (long err = updateWindowOrigin(false)) return passError(err);
    const double x = doubleArg(args, names::ArgX), y = doubleArg(args, names::ArgY);
    CView* intercepting = shared->getInterceptingView();
    CView* under = shared->getViewAt(x, y, false);
    CView* hint = shared->getViewAt(x, y, true);
    CView* second = nullptr;
    CView* target = nullptr;
    if (!intercepting) {
        if (!under) return passError(onMouseExit());
        target = under;
    } else {
        // While such a view holds the capture, the view under the cursor still gets moves and
        // takes the hover, as `second`.
        if (intercepting->getIsInterceptingHoverOther() && under) second = nonDecorative(under);
        // onMouseExit returns at once while a view intercepts, so hover and hint stay as they are
        // here.
        if (intercepting->getIsInterceptingAllowChilds() && !under) return passError(onMouseExit());
        if (intercepting->getIsInterceptingAllowChilds() && isOrBelow(under, intercepting)) {
            target = under;
        } else {
            target = intercepting;
            // With the cursor hidden, the view that happens to lie under its position must not
            // show a hint, so the capturing view keeps it.
            if (shared->getHIDInfo().isCursorHidden) hint = intercepting;
        }
    }
    target = nonDecorative(target);
    if (!target) return 0;
    CWindowRenderer* window = findViewWindow(target);
    // A blocked window gets neither events nor hover changes.
    if (window && window->getIsBlocked()) return 0;
    CWindowRenderer* popup = shared->getPopupWindow();
    if (popup && window != popup && !isOrBelow(target, shared->getPopupOwnerObject())) {
        if (long err = shared->setHoverView(second ? second : target)) return passError(err);
        if (long err = shared->setHintView(hint, nullptr)) return passError(err);
    }
    if (!window) return 0;
    // Set on the target's window, since onMouseExit does nothing for a window without this flag.
    window->setIsMouseInside(true);
    // A disabled view gets no event, but hover and hint below still follow the cursor onto it.
    if (!target->getIsDisabled()) {
        CAttributeMap view;
        view[names::ArgButton] = shared->getPressedButton();
        for (char const* name : {names::ArgIsButtonL, names::ArgIsButtonR, names::ArgIsAlt, names::ArgIsCtrl,
                                 names::ArgIsShift})
            copyArg(args, view, name);
        double lx = 0.0, ly = 0.0;
        getLocalPosition(target, x, y, lx, ly);
        view[names::ArgX] = lx;
        view[names::ArgY] = ly;
        const int delta = intArg(args, names::ArgDelta);
        // A nonzero delta is what tells a wheel turn from a move. Only its sign is passed on: -120
        // becomes -1 and 3 becomes 1.
        if (delta != 0) {
            view[names::ArgDelta] = delta < 0 ? -1 : 1;
            if (long err = target->runEvent(CString(names::EventMouseWheel), view)) return passError(err);
        } else {
            if (long err = target->runEvent(CString(names::EventMouseMove), view)) return passError(err);
            // `second` gets the same map, so its coordinates are relative to the target's area,
            // not to its own.
            if (second && second != target)
                if (long err = second->runEvent(CString(names::EventMouseMove), view)) return passError(err);
        }
    }
    if (long err = shared->setHoverView(second ? second : target)) return passError(err);
    if (long err = shared->setHintView(hint, nullptr)) return passError(err);
    return 0;
}

long CWindowRenderer::onMouseExit() {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared || !isMouseInside_ || getIsBlocked() || shared->getInterceptingView()) return 0;
    // Cleared before the calls below, so further exits do nothing until a move sets the flag
    // again.
    isMouseInside_ = false;
    if (long err = shared->setHoverView(nullptr)) return passError(err);
    if (long err = shared->setHintView(nullptr, this)) return passError(err);
    return 0;
}

long CWindowRenderer::onMouseWheel(CAttributeMap& args) {
    return passError(onMouseMove(args));
}

long CWindowRenderer::onMouseXButton(CAttributeMap& args) {
    return passError(onMouseButton(args));
}

// Handles a press or release in stages: match it to the one button being tracked, find the target
// through capture and click-through, settle the previously clicked view and the popup, then
// deliver the event. The early returns depend on this order, because each stage leaves the shared
// state ready for the next event.
long CWindowRenderer::onMouseButton(CAttributeMap& args) {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return 0;
    CHIDInfo& hid = shared->getHIDInfo();
    hid.updateFromMouseEvent(args);
    const bool isDown = boolArg(args, names::ArgIsButtonDown);
    int button = intArg(args, names::ArgButton);
    // The press stores whether it is a simulated right click. The later left release is then
    // turned into a right one, so that it matches the pressed button below instead of being
    // dropped.
    if (isDown)
        shared->setIsRightClickSimulated(boolArg(args, names::ArgIsRightClickSimulated));
    else if (button == ButtonLeft && shared->getIsRightClickSimulated())
        button = ButtonRight;
    if (long err = updateWindowOrigin(false)) return passError(err);

    // One button at a time.
    if (isDown) {
        // A second press of the button already held means its release never arrived, so it starts
        // afresh. A different button is ignored: with left held, a right press and its release
        // both return early and leave the left drag intact.
        if (button == shared->getPressedButton()) shared->setPressedButton(ButtonNone);
        if (shared->getPressedButton() != ButtonNone) return 0;
        shared->setPressedButton(button);
    } else {
        if (button != shared->getPressedButton()) {
            // A release with no press on record also ends any capture left behind.
            if (shared->getPressedButton() == ButtonNone) shared->setInterceptingView(nullptr);
            return 0;
        }
        shared->setPressedButton(ButtonNone);
    }

    const double x = doubleArg(args, names::ArgX), y = doubleArg(args, names::ArgY);
    CView* target = shared->getViewAt(x, y, false);
    CView* intercepting = shared->getInterceptingView();
    CView* clicked = shared->getClickedView();
    CObject* popupOwner = shared->getPopupOwnerObject();
    CView* popupView = shared->getPopupView();
    if (!intercepting) {
        // Without a capture, click-through views hand the click to their nearest ancestor that
        // accepts it. The result can be null, and a press that hits nothing closes the open popup.
        while (target && target->getIsClickThrough())
            target = target->getParentCView();
        if (isDown && !target && popupView)
            if (long err = popupView->runEvent(CString(names::EventCloseWindow))) return passError(err);
    } else {
        // The capturing view takes the event unless it allows children and the cursor is over one
        // of them or over nothing. In the latter case target stays null and no view gets the
        // event.
        if (!(intercepting->getIsInterceptingAllowChilds() && (!target || isOrBelow(target, intercepting))))
            target = intercepting;
        // The capture ends before any handler runs, even if the release then reaches no view.
        if (!isDown) shared->setInterceptingView(nullptr);
    }
    if (!isDown) {
        if (clicked) {
            // A release away from the pressed view cancels that press. The exception is a press on
            // a popup's owner released inside the popup, which is one gesture across two windows.
            if (clicked != target && !(popupOwner == clicked && isOrBelow(target, popupView)) &&
                !clicked->getIsDisabled()) {
                const char* cancel = button == ButtonLeft ? names::EventMouseCancel : names::EventMouseCancelR;
                if (long err = clicked->runEvent(CString(cancel))) return passError(err);
            }
            shared->setClickedView(nullptr);
        }
        // The release of the click that opened a drop-down ends here, so the owner does not see it
        // while its popup is open.
        if (popupOwner && popupView && target == popupOwner &&
            !target->getBoolAttribute(names::AttrIsDropDownBehaviorDisabled))
            return 0;
    }
    if (!target) return 0;
    if (!isDown) {
        // With no popup open, a release over a descendant in the same window counts as a release
        // on the pressed view.
        if (!popupView && clicked && clicked != target && target->descendsFrom(clicked) &&
            clicked->getRootCView() && target->getRootCView() &&
            clicked->getRootCView()->getStringAttribute(names::AttrWindow) ==
                target->getRootCView()->getStringAttribute(names::AttrWindow))
            target = clicked;
        // A release goes only to the view that was pressed, or from the popup's owner into the
        // popup. The second case allows pressing the owner, dragging to an entry and letting go
        // there.
        if (target != clicked &&
            !(popupOwner && popupView && isOrBelow(clicked, popupOwner) && isOrBelow(target, popupView)))
            return 0;
    } else if (popupView && popupOwner && !isOrBelow(target, popupView)) {
        // A press outside the popup closes it and still carries on to the view it hit.
        if (long err = popupView->runEvent(CString(names::EventCloseWindow))) return passError(err);
    }
    CWindowRenderer* window = findViewWindow(target);
    // By now a release has cleared the pressed button, the capture and the clicked view, so
    // returning for a blocked window leaves no stale state behind.
    if (!window || window->getIsBlocked()) return 0;
    CAttributeMap view;
    double lx = 0.0, ly = 0.0;
    getLocalPosition(target, x, y, lx, ly);
    view[names::ArgX] = lx;
    view[names::ArgY] = ly;
    for (char const* name : {names::ArgIsAlt, names::ArgIsCtrl, names::ArgIsShift})
        copyArg(args, view, name);
    if (isDown) {
        shared->setClickedView(target);
        const bool isTextView = dynamic_cast<CTextViewSeam*>(target) != nullptr;
        // A right press on a text view leaves the focus where it is. A helper window never moves
        // the focused view, but is still recorded as the really focused window.
        if (button == ButtonLeft || (button == ButtonRight && !isTextView)) {
            if (!isHelperWindow_)
                if (long err = shared->setFocusedView(this, target, false)) return passError(err);
            shared->setRealFocusedWindow(this);
        }
        if (target->getIsIntercepting()) shared->setInterceptingView(target);
        copyArg(args, view, names::ArgIsDoubleClick);
    }
    const char* name = button == ButtonLeft ? (isDown ? names::EventMousePress : names::EventMouseRelease)
                                            : (isDown ? names::EventMousePressR : names::EventMouseReleaseR);
    const int xbutton = intArg(args, names::ArgXButton);
    // Extra buttons share the path above and differ only in the event name and these arguments.
    if (xbutton > 0) {
        view[names::ArgXButton] = xbutton;
        copyArg(args, view, names::ArgIsXButton1);
        copyArg(args, view, names::ArgIsXButton2);
        name = isDown ? names::EventMouseXButtonPress : names::EventMouseXButtonRelease;
    }
    // Checked late on purpose of order: a press on a disabled view has already closed the popup,
    // and taken part in focus and click tracking, yet the view gets no event.
    if (target->getIsDisabled()) return 0;
    if (long err = target->runEvent(CString(name), view)) return passError(err);
    if (long err = target->updateDelayedOperations()) return passError(err);
    // The handler may have changed the views or moved the cursor, so hover and hint are looked up
    // again at once. hid.x and hid.y are used because onMoveMouseCursor updates them, while x and
    // y still hold the place of the click.
    CView* hover = shared->getViewAt(hid.x, hid.y, false);
    if (hover != target)
        if (long err = shared->setHoverView(hover)) return passError(err);
    CView* hint = shared->getViewAt(hid.x, hid.y, true);
    if (hint != target) {
        if (long err = shared->setHintView(hint, nullptr)) return passError(err);
        window->setIsMouseInside(false);
    }
    return 0;
}

// Builds a wheel event from the current input state and sends it through the normal event path.
// Errors are logged here because the bool result cannot carry them.
bool CWindowRenderer::handleMouseWheel(bool isDown) {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return true;
    CHIDInfo& hid = shared->getHIDInfo();
    hid.updateFromCurrentState(false, false);
    CAttributeMap args;
    args[names::ArgDelta] = isDown ? -1 : 1;
    args[names::ArgX] = hid.x;
    args[names::ArgY] = hid.y;
    args[names::ArgIsButtonL] = hid.isButtonL ? 1 : 0;
    args[names::ArgIsButtonR] = hid.isButtonR ? 1 : 0;
    args[names::ArgIsAlt] = hid.isAlt ? 1 : 0;
    args[names::ArgIsCtrl] = hid.isCtrl ? 1 : 0;
    args[names::ArgIsShift] = hid.isShift ? 1 : 0;
    logAndDrop(runEvent(CString(names::EventMouseWheel), args));
    return true;
}

// --- Keys and focus ---

long CWindowRenderer::onKeyPress(CAttributeMap& args) {
    if (CWindowSharedData* shared = sharedData_.get()) shared->getHIDInfo().updateFromKeyEvent(args);
    // The key state is updated before this test, so it stays current even while a modal window
    // blocks this one.
    if (getIsBlocked()) return 0;
    return passError(translateKey(args, true));
}

long CWindowRenderer::onKeyRelease(CAttributeMap& args) {
    if (CWindowSharedData* shared = sharedData_.get()) shared->getHIDInfo().updateFromKeyEvent(args);
    if (getIsBlocked()) return 0;
    return passError(translateKey(args, false));
}

// Turns shortcuts into editing commands for both press and release, using the modifiers of that
// very event. If Ctrl is let go before C, the press arrives as KeyCopy but the release as a plain
// 'c', so views should not rely on matching pairs.
long CWindowRenderer::translateKey(CAttributeMap& args, bool isPress) {
    const bool isAlt = boolArg(args, names::ArgIsAlt);
    const bool isCtrl = boolArg(args, names::ArgIsCtrl);
    const bool isShift = boolArg(args, names::ArgIsShift);
    int code = intArg(args, names::ArgKeyCode);
    if (isCtrl) {
        switch (code) {
        case 'a': case 'A': code = KeySelectAll; break;
        case 'x': case 'X': code = KeyCut; break;
        case 'c': case 'C': case platform::KeyInsert: code = KeyCopy; break;
        case 'v': case 'V': code = KeyPaste; break;
        case 'z': case 'Z': code = isShift ? KeyRedo : KeyUndo; break;
        case 'y': case 'Y': code = KeyRedo; break;
        // Other Ctrl combinations become 0 and are dropped below, so views never see them.
        default: code = 0; break;
        }
    }
    // Ctrl+Shift+Z is already KeyRedo at this point. The undo case here serves a code that arrives
    // as KeyUndo without Ctrl.
    if (isShift) {
        if (code == platform::KeyInsert) code = KeyPaste;
        else if (code == KeyUndo) code = KeyRedo;
    }
    if (code == 0 || code == KeyNone1 || code == KeyNone2) return 0;
    CWindowSharedData* shared = sharedData_.get();
    CView* focused = shared ? shared->getFocusedView() : nullptr;
    if (!focused) return 0;
    CAttributeMap view;
    view[names::ArgIsAlt] = isAlt ? 1 : 0;
    view[names::ArgIsCtrl] = isCtrl ? 1 : 0;
    view[names::ArgIsShift] = isShift ? 1 : 0;
    view[names::ArgKeyCode] = code;
    if (focused->getIsDisabled()) return 0;
    if (long err = focused->runEvent(CString(isPress ? names::EventKeyPress : names::EventKeyRelease), view))
        return passError(err);
    return 0;
}

long CWindowRenderer::onChangeKeyFocus(CAttributeMap& args) {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return 0;
    auto* node = args.findNode(CString(names::ArgKeyFocusView));
    // A missing argument or a name that is not a view's gives null, which is passed on as the new
    // focus.
    CView* view = node ? dynamic_cast<CView*>(findObjectInternal(node->value.getString())) : nullptr;
    return passError(shared->setFocusedView(this, view, boolArg(args, names::ArgIsTab)));
}

long CWindowRenderer::onFocusLost() {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return 0;
    return passError(shared->setFocusedView(nullptr, nullptr, false));
}

// --- Cursor moves and auto-click ---

long CWindowRenderer::onMoveMouseCursor(CAttributeMap& args) {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return 0;
    CHIDInfo& hid = shared->getHIDInfo();
    // The previous position is set to the new one as well, so the jump does not count as a
    // movement.
    hid.x = hid.prevX = doubleArg(args, names::ArgX);
    hid.y = hid.prevY = doubleArg(args, names::ArgY);
    for (CHIDInfoUpdateHandler* handler : hid.updateHandlers)
        handler->handleMouseMove();
    if (platform::WindowSystem* system = platform::WindowSystem::current()) system->warpPointer({hid.x, hid.y});
    return 0;
}

long CWindowRenderer::onWrapAroundMouseCursor() {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return 0;
    CHIDInfo const& hid = shared->getHIDInfo();
    CRectangle d;
    if (!getDesktopRectAt(CPoint(hid.x, hid.y), d)) return 0;
    const double left = d.x, top = d.y, right = d.x + d.width, bottom = d.y + d.height;
    double x = hid.x, y = hid.y;
    // The shift lands just inside the opposite band, so the next test does not send the cursor
    // back. On a desktop from 0 to 1920 the shift is 1780: x = 1860 becomes 80, past the left
    // band's limit of 70, and x = 60 becomes 1840, short of 1850.
    if (x > right - WrapMargin) x -= right - left - 2 * WrapMargin;
    if (x < left + WrapMargin) x += right - left - 2 * WrapMargin;
    if (y > bottom - WrapMargin) y -= bottom - top - 2 * WrapMargin;
    if (y < top + WrapMargin) y += bottom - top - 2 * WrapMargin;
    // Exact comparison works because an unshifted coordinate is an untouched copy.
    if (x == hid.x && y == hid.y) return 0;
    CAttributeMap move;
    move[names::ArgX] = x;
    move[names::ArgY] = y;
    move[names::ArgIsSkipUpdate] = 1;
    move[names::ArgIsWrapAround] = 1;
    return passError(runEvent(CString(names::EventMoveMouseCursor), move));
}

long CWindowRenderer::onAutoClickTimer() {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return 0;
    const double now = shared->getTime();
    const double timeout = rootView_->getDoubleAttribute(names::AttrAutoClickTimeout);
    // A value below 1.0 means no click is scheduled yet, so the first tick only sets the time.
    if (nextAutoClickTime_ < 1.0) {
        nextAutoClickTime_ = now + timeout;
        return 0;
    }
    if (nextAutoClickTime_ > now) return 0;
    // Scheduled again before the view is looked up, so a tick that finds no suitable view also
    // waits a full timeout. With a timeout of 5, a click due at 105 and handled at 105 sets the
    // next one to 110.
    nextAutoClickTime_ = now + timeout;
    CHIDInfo const& hid = shared->getHIDInfo();
    CView* view = shared->getViewAt(hid.x, hid.y, false);
    while (view && view->getIsClickThrough())
        view = view->getParentCView();
    if (!view || !dynamic_cast<CTextViewSeam*>(view) || view->getIsDisabled()) return 0;
    // The view under the cursor may belong to another window; only the window that owns it sends
    // the click.
    if (findViewWindow(view) != this || getIsBlocked()) return 0;
    CAttributeMap args;
    double lx = 0.0, ly = 0.0;
    getLocalPosition(view, hid.x, hid.y, lx, ly);
    args[names::ArgX] = lx;
    args[names::ArgY] = ly;
    return passError(view->runEvent(CString(names::EventAutoClick), args));
}

long CWindowRenderer::onResetAutoClick() {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return 0;
    // Counts a full timeout from now, which delays a pending click or schedules the first one.
    nextAutoClickTime_ = shared->getTime() + rootView_->getDoubleAttribute(names::AttrAutoClickTimeout);
    return 0;
}

} // namespace zek

// The window's part in popups (following the window it belongs to, closing with
// it or on losing activation), in following the host's window, in activation and in
// the two-phase close.
#include <cfloat>
#include <cmath>

#include "CErrorCode.h"
#include "CUpdateTimer.h"
#include "CView.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek {

namespace {

// The popup-position timer ticks at the window's own frame rate.
constexpr char FpsOfWindow[] = "{*/^ fps}";

} // namespace

long CWindowRenderer::startPopupPositionTimer() {
    if (!isPopupWindow_ && !isHelperWindow_) return 0;
    if (!popupPositionTimer_) {
        CUpdateTimer* timer = nullptr;
        if (auto* existing = dynamic_cast<CUpdateTimer*>(findObjectInternal(CString(".") + names::NamePopupPositionTimer))) {
            timer = existing;
        } else {
            CAttributeMap attrs;
            attrs[names::AttrFPS].assignOptimal(CString(FpsOfWindow));
            if (long err = createChild(timer, getStringAttribute(names::AttrTimerTag), names::NamePopupPositionTimer,
                                       true, &attrs, nullptr))
                return passError(err);
        }
        popupPositionTimer_ = timer;
        listenObject(timer->getFullName(), names::EventTick, names::EventPopupPositionTimer);
    }
    return passError(onPopupPositionTimer());
}

long CWindowRenderer::onPopupChanged(CAttributeMap& args) {
    auto resolve = [this, &args](char const* key) -> CObject* {
        auto* node = args.findNode(CString(key));
        return node ? findObjectInternal(node->value.getString()) : nullptr;
    };
    CObject* owner = resolve(names::ArgOpener);
    CObject* popupRoot = resolve(names::ArgPopup);
    auto* popup = popupRoot
                      ? dynamic_cast<CWindowRenderer*>(findObjectInternal(popupRoot->getStringAttribute(names::AttrWindow)))
                      : nullptr;
    if (CWindowSharedData* shared = sharedData_.get()) shared->setPopupWindow(owner, popup);
    return 0;
}

long CWindowRenderer::onPopupPositionTimer() {
    CWindowSharedData* shared = sharedData_.get();
    CWindowRenderer* followed = nullptr;
    if (isPopupWindow_) {
        auto* owner = shared ? dynamic_cast<CView*>(findObjectInternal(shared->getPopupOwner())) : nullptr;
        CView* ownerRoot = owner ? owner->getRootCView() : nullptr;
        if (ownerRoot)
            followed = dynamic_cast<CWindowRenderer*>(findObjectInternal(ownerRoot->getStringAttribute(names::AttrWindow)));
    } else if (isHelperWindow_) {
        followed = getParentWindow();
    }
    if (!followed || !followed->getNativeWindow()) return 0;
    const platform::Rect frame = followed->getNativeWindow()->getFrame();
    if (std::fabs(popupRefX_) <= DBL_EPSILON && std::fabs(popupRefTop_) <= DBL_EPSILON) {
        popupRefX_ = frame.x;
        popupRefTop_ = frame.y;
    }
    if (std::fabs(frame.x - popupRefX_) <= DBL_EPSILON && std::fabs(frame.y - popupRefTop_) <= DBL_EPSILON) return 0;
    if (isHelperWindow_)
        if (long err = followed->runEvent(names::EventFocusLost)) return passError(err);
    return passError(runEvent(names::EventCloseWindow));
}

long CWindowRenderer::onPopupClose() {
    CWindowSharedData* shared = sharedData_.get();
    CWindowRenderer* popup = shared ? shared->getPopupWindow() : nullptr;
    if (!popup) return 0;
    return passError(popup->runEvent(names::EventCloseWindow));
}

// --- Activation ---

long CWindowRenderer::onDeactivateWindow() {
    CWindowSharedData* shared = sharedData_.get();
    if (!shared) return 0;
    // Keys no longer come to this window: its focused view lets the focus go, unless the
    // window keeps it for now.
    if (shared->getFocusedWindowName() == getFullName() && shared->getTime() >= focusKeepingDeadline_)
        if (long err = shared->setFocusedView(nullptr, nullptr, false)) return passError(err);
    if (shared->getPopupWindow() != this) return 0;
    return passError(setAttribute(names::AttrPopupDeactivated, 1, true));
}

long CWindowRenderer::onActivateWindow() {
    CWindowSharedData* shared = sharedData_.get();
    CWindowRenderer* popup = shared ? shared->getPopupWindow() : nullptr;
    CView* popupView = shared ? shared->getPopupView() : nullptr;
    // Activating the popup or a window opened from inside it keeps the popup.
    if (!popup || !popupView || !getRootView()->descendsFromOrEqual(popupView)) return 0;
    return passError(popup->setAttribute(names::AttrPopupDeactivated, 0, true));
}

long CWindowRenderer::onDeactivateTimer() {
    if (!getBoolAttribute(names::AttrPopupDeactivated)) return 0;
    return passError(runEvent(names::EventCloseWindow));
}

void CWindowRenderer::handleDeactivation() {
    if (rootView_->getBoolAttribute(names::AttrIsCloseOnDeactDisabled)) return;
    CWindowSharedData* shared = sharedData_.get();
    if (!shared || shared->getPopupWindow() != this) return;
    if (long err = runEvent(names::EventCloseWindow)) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

void CWindowRenderer::followHostWindow(bool isShown) {
    if (!isPlacedInHostView_) return;
    if (CWindowSharedData* shared = sharedData_.get()) shared->setIsHostWindowHidden(!isShown);
}

bool CWindowRenderer::getIsHiddenWithHost() {
    CWindowSharedData* shared = sharedData_.get();
    return !isPlacedInHostView_ && shared && shared->getIsHostWindowHidden();
}

// --- Closing ---

long CWindowRenderer::onCloseWindow() {
    CWindowSharedData* shared = nullptr;
    if (long err = sharedData_.getChecked(shared)) return passError(err);
    return passError(shared->prepareCloseWindow(this));
}

long CWindowRenderer::onPerformCloseWindow() {
    CWindowSharedData* shared = sharedData_.get();
    if (shared && shared->getIsEventPumpBusy()) {
        // Not while native events are pumped from inside a handler: later, from
        // the event bridge.
        isClosePending_ = true;
        CAttributeMap none;
        runEventBridged(getFullName(), names::EventPerformCloseWindow, none);
        return 0;
    }
    if (isPopupWindow_ && shared) {
        if (CObject* owner = findObjectInternal(shared->getPopupOwner()))
            if (long err = owner->runEvent(names::EventPopupClosed)) return passError(err);
        shared->setPopupWindow(nullptr, nullptr);
    }
    if (long err = destroyWindow(true)) return passError(err);
    // The root view leaves later, from the event bridge; a modal window stops blocking the
    // others now, or a click that arrives before then is lost.
    if (shared)
        if (long err = shared->unregisterWindow(this)) return passError(err);
    rootView_->releaseBridged();
    return 0;
}

long CWindowRenderer::onCloseApp() {
    CWindowSharedData* shared = sharedData_.get();
    CWindowRenderer* main = shared ? shared->getMainAppWindow() : nullptr;
    // The host owns an embedded editor's life; only an own main window closes.
    if (!main || main->getIsPlacedInHostView()) return 0;
    return passError(main->getRootView()->runEvent(names::EventCloseWindow));
}

} // namespace zek

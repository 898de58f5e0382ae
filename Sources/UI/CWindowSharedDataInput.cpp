// The input side of the window registry: hover chain, key focus, hints, clicked
// and intercepting views, and the hit test across the windows.
#include "CHIDInfo.h"
#include "CSectorMap.h"
#include "CTextViewSeam.h"
#include "CView.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "ViewNames.h"
#include "WindowNames.h"
#include "ZekClipboard.h"
#include "ZekWindows.h"

namespace zek {

namespace {


CString const& nameOf(CObject const* object) {
    return object ? object->getFullName() : CString::EmptyString;
}

void logAndDrop(long err) {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

// Registries that have connected the system's clipboard (UI thread only).
int ClipboardUsers = 0;

} // namespace

void CWindowSharedData::connectSystemClipboard() {
    platform::WindowSystem* system = platform::WindowSystem::current();
    platform::Clipboard* clipboard = system ? system->getClipboard() : nullptr;
    if (!clipboard || isClipboardConnected_) return;
    isClipboardConnected_ = true;
    ++ClipboardUsers;
    platform::connectClipboard(clipboard);
}

void CWindowSharedData::disconnectSystemClipboard() {
    if (!isClipboardConnected_) return;
    isClipboardConnected_ = false;
    if (--ClipboardUsers == 0) platform::connectClipboard(nullptr);
}

CView* CWindowSharedData::resolveView(CString const& name) const {
    if (name.isEmpty()) return nullptr;
    return dynamic_cast<CView*>(findObjectInternal(name));
}

void CWindowSharedData::setClickedView(CView* view) {
    clickedView_ = nameOf(view);
}

CView* CWindowSharedData::getClickedView() {
    return resolveView(clickedView_);
}

void CWindowSharedData::setInterceptingView(CView* view) {
    interceptingView_ = nameOf(view);
}

CView* CWindowSharedData::getInterceptingView() {
    return resolveView(interceptingView_);
}

CView* CWindowSharedData::getFocusedView() {
    return resolveView(focusedView_);
}

CView* CWindowSharedData::getHintView() {
    return resolveView(hintView_);
}

CObject* CWindowSharedData::getPopupOwnerObject() {
    return popupOwner_.isEmpty() ? nullptr : findObjectInternal(popupOwner_);
}

CView* CWindowSharedData::getViewAt(double x, double y, bool isForHint) {
    CWindowRenderer* candidate = nullptr;
    for (CString const& name : windows_) {
        CWindowRenderer* window = resolveWindow(name);
        if (!window || window->getIsBlocked()) continue;
        logAndDrop(window->updateWindowOrigin(true));
        double w = 0.0, h = 0.0;
        window->getWindowSize(w, h);
        const double ox = window->getActualX(), oy = window->getActualY();
        if (!(ox <= x && oy <= y && x < ox + w && y < oy + h)) continue;
        if (!candidate || candidate->isBelowWindow(*window)) candidate = window;
    }
    if (!candidate) return nullptr;
    double w = 0.0, h = 0.0;
    candidate->getWindowSize(w, h);
    const double lx = x - candidate->getActualX(), ly = y - candidate->getActualY();
    auto* root = dynamic_cast<CView*>(candidate->getRootView());
    if (!root || !candidate->getSectorMap()) return nullptr;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    root->getViewArea()->getInnerBorder(left, top, right, bottom);
    if (lx < left + 1 || ly < top + 1 || lx > w - right - 1 || ly > h - bottom - 1) return nullptr;
    return static_cast<CView*>(candidate->getSectorMap()->getViewAt(lx, ly, isForHint));
}

long CWindowSharedData::setHoverView(CView* view) {
    if (isHoverBusy_) {
        isHoverPending_ = true;
        pendingHoverView_ = nameOf(view);
        return 0;
    }
    if (hoverChain_.isEmpty() && !view) return 0;
    if (!hoverChain_.isEmpty() && resolveView(hoverChain_[0]) == view && view) return 0;
    isHoverBusy_ = true;
    const long err = updateHover(view);
    isHoverBusy_ = false;
    if (err) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    if (isHoverPending_) {
        isHoverPending_ = false;
        if (long err2 = setHoverView(resolveView(pendingHoverView_)))
            return ZEK_PASS_ERROR(err2, "UI/CWindowSharedData", getFullName());
    }
    return 0;
}

long CWindowSharedData::updateHover(CView* view) {
    CView* oldTop = hoverChain_.isEmpty() ? nullptr : resolveView(hoverChain_[0]);
    CStructArray<CString> oldChain(hoverChain_);
    CStructArray<CString> newChain;
    CArray<CObject*> enter;
    for (CView* v = view; v; v = v->getParentCView()) {
        newChain.add(v->getFullName());
        const int index = oldChain.find(v->getFullName());
        if (index >= 0)
            oldChain.erase(index);
        else if (!v->getIsDisabled())
            enter.add(v);
    }
    CArray<CObject*> exit;
    for (CString const& name : oldChain) {
        CObject* object = findObjectInternal(name);
        if (!object) continue;
        const int index = enter.find(object);
        if (index >= 0)
            enter.erase(index);
        else
            exit.add(object);
    }
    hoverChain_ = newChain;
    for (CObject* object : exit)
        if (long err = object->runEvent(CString(names::EventMouseExit))) return err;
    for (CObject* object : enter)
        if (long err = object->runEvent(CString(names::EventMouseEnter))) return err;
    for (CString const& name : newChain) {
        CObject* object = findObjectInternal(name);
        if (object && object != view)
            if (long err = object->runEvent(CString(names::EventMouseTopExit))) return err;
    }
    if (oldTop != view) {
        if (oldTop)
            if (long err = oldTop->runEvent(CString(names::EventMouseExitTop))) return err;
        if (view)
            if (long err = view->runEvent(CString(names::EventMouseEnterTop))) return err;
    }
    return 0;
}

long CWindowSharedData::setFocusedView(CWindowRenderer* window, CView* view, bool isTab) {
    if (isFocusBusy_) return 0;
    isFocusBusy_ = true;
    CWindowRenderer* oldWindow = resolveWindow(focusedWindow_);
    CView* oldView = resolveView(focusedView_);
    if (oldView == view) {
        isFocusBusy_ = false;
        return 0;
    }
    const CString newWindow = nameOf(window);
    if (oldWindow && oldView && windows_.find(focusedWindow_) >= 0) {
        if (!oldView->getIsDisabled())
            if (long err = oldView->runEvent(CString(names::EventBlur))) {
                isFocusBusy_ = false;
                return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
            }
        // Only this editor's window lets the hook go; another editor's stays.
        KeyboardHook.resetHookFor(oldWindow);
        oldWindow->setNativeKeyFocus(false);
    }
    focusedView_ = CString::EmptyString;
    if (view && view->getIsFocusable() && !view->getIsDisabled()) {
        focusedView_ = view->getFullName();
        KeyboardHook.setHook(window);
        if (window) {
            // Typing takes the system's keyboard, also where no window manager hands it over.
            auto* text = dynamic_cast<CTextViewSeam*>(view);
            window->setNativeKeyFocus(text && text->getIsTextEditable());
        }
        CAttributeMap args;
        args[names::ArgIsTab].assignBool(isTab);
        if (long err = view->runEvent(CString(names::EventFocus), args)) {
            isFocusBusy_ = false;
            return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
        }
    }
    focusedWindow_ = newWindow;
    isFocusBusy_ = false;
    return 0;
}

long CWindowSharedData::setHintView(CView* view, CWindowRenderer* window) {
    if (getHintView() == view) return 0;
    hintView_ = nameOf(view);
    if (!window && view)
        if (CViewBasePlacement* root = view->getRootView())
            window = dynamic_cast<CWindowRenderer*>(findObjectInternal(root->getStringAttribute(names::AttrWindow)));
    if (!window) window = resolveWindow(hintWindow_);
    if (!window) return 0;
    hintWindow_ = window->getFullName();
    if (long err = updateWinStatus()) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    return 0;
}

long CWindowSharedData::updateWinStatus() {
    CWindowRenderer* window = resolveWindow(hintWindow_);
    if (!window) return 0;
    CString text;
    for (CView* v = getHintView(); v && text.isEmpty(); v = v->getParentCView())
        text = v->getStringAttribute(names::AttrHint);
    if (long err = showStatusText(window, text)) return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    return 0;
}

long CWindowSharedData::showStatusText(CWindowRenderer* window, CString const& text) {
    CObject* root = window->getRootView();
    const CString path(root->getStringAttribute(names::AttrWindowStatusPath));
    // A window without a status line shows no hint; the empty path would name the root
    // view itself and overwrite the window's title.
    if (path.isEmpty()) return 0;
    CObject* status = root->findObjectInternal(CString(".") + path);
    if (!status)
        return ZEK_ERROR(0, "UI/CWindowSharedData", getFullName(),
                         "@zekstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
    // A hint is final text, and may name what users named (a group's button): no reference.
    if (long err = status->setAttributeLiteral(CString(names::AttrTitle), text, true))
        return ZEK_PASS_ERROR(err, "UI/CWindowSharedData", getFullName());
    return 0;
}

} // namespace zek

// The views' services around the pointer, the wheel and error display.
#include "CConsole.h"
#include "CHIDInfo.h"
#include "CView.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "ViewNames.h"
#include "WindowNames.h"
#include "ZekWindows.h"

namespace zek {

namespace {

void logAndDrop(long err) {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

} // namespace

CHIDInfo* CView::getHIDInfo() const {
    return windowSharedData ? &windowSharedData->getHIDInfo() : nullptr;
}

bool CView::getCursorCoords(CPoint& point, bool isClipArea) {
    auto* window = dynamic_cast<CWindowRenderer*>(findWindow());
    CHIDInfo* hid = getHIDInfo();
    if (!window || !window->getIsWindowCreated() || !hid) {
        point = CPoint(-1, -1);
        return false;
    }
    logAndDrop(window->updateWindowOrigin(true));
    CRectangle const& r = isClipArea ? getViewArea()->getClipArea() : getViewArea()->getTotalArea();
    point.x = hid->x - window->getActualX() - r.x;
    point.y = hid->y - window->getActualY() - r.y;
    return point.x > -0.01 && point.y > -0.01 && point.x < r.width + 0.01 && point.y < r.height + 0.01;
}

void CView::moveCursor(CPoint const& point) {
    CObject* window = findWindow();
    if (!window) return;
    CAttributeMap args;
    args[names::ArgX] = point.x;
    args[names::ArgY] = point.y;
    logAndDrop(window->runEvent(CString(names::EventMoveMouseCursor), args));
}

void CView::moveCursorInView(CPoint const& point) {
    CObject* window = findWindow();
    if (!window) return;
    logAndDrop(window->runEvent(CString(names::EventUpdateWindowOrigin)));
    CRectangle const& area = getViewArea()->getTotalArea();
    CAttributeMap args;
    args[names::ArgX] = window->getDoubleAttribute(names::AttrActualX) + point.x + area.x;
    args[names::ArgY] = window->getDoubleAttribute(names::AttrActualY) + point.y + area.y;
    logAndDrop(window->runEvent(CString(names::EventMoveMouseCursor), args));
}

void CView::showCursor(bool isShown) {
    CHIDInfo* hid = getHIDInfo();
    if (!hid) return;
    if (isShown) {
        if (--hid->cursorHideCount < 0) writeToLogNamed(CString("ERROR: Number of cursor hide/show calls mismatch"));
    } else {
        ++hid->cursorHideCount;
    }
    platform::WindowSystem* system = platform::WindowSystem::current();
    if (hid->cursorHideCount == 0 && hid->isCursorHidden) {
        if (system) system->setCursorHidden(false);
        hid->isCursorHidden = false;
    } else if (hid->cursorHideCount >= 1 && !hid->isCursorHidden) {
        if (system) system->setCursorHidden(true);
        hid->isCursorHidden = true;
    }
}

CView* CView::getMainWindowRootView() {
    auto* window = dynamic_cast<CWindowRenderer*>(findWindow());
    return window ? dynamic_cast<CView*>(window->getMainWindow()->getRootView()) : nullptr;
}

void* CView::getBaseWindow() {
    auto* window = dynamic_cast<CWindowRenderer*>(findWindow());
    return window ? window->getNativeWindow() : nullptr;
}

long CView::resendWheelEventToScroller(CAttributeMap& params) {
    if (!getIsScrollable()) return 0;
    auto* bar = dynamic_cast<CView*>(findObjectInternal(names::PathScrollerVBar));
    if (!bar) return 0;
    if (long err = bar->runEvent(CString(names::EventMouseWheel), params))
        return ZEK_PASS_ERROR(err, "UI/CView", getFullName());
    return 0;
}

void CView::showError(CString const& message, CString const& title, bool isCopyToClipboardShown) {
    // The declarations name the error window on each window's root view, not on
    // every view inside it.
    CString tag = getStringAttribute(names::AttrWinErrorMessageTag);
    if (tag.isEmpty() && rootCView) tag = rootCView->getStringAttribute(names::AttrWinErrorMessageTag);
    if (tag.isEmpty()) {
        // No window to show it in: the message is not lost.
        writeToLogNamed(message.trim());
        return;
    }
    // The toggle closes the window open for the tag before it opens the next one. When
    // that window is this view's own (an error raised in the error window), the new one
    // would wait for this view to go and then find no view to open from: it is opened
    // from the view that opened the old one instead.
    if (CView* mainRoot = getMainWindowRootView()) {
        CView* root = rootCView ? rootCView : this;
        const CString open = mainRoot->getPopupWindowName(tag);
        if (!open.isEmpty() && open == root->getStringAttribute(names::AttrWindow))
            if (auto* opener = dynamic_cast<CView*>(root->getParent())) {
                opener->showError(message, title, isCopyToClipboardShown);
                return;
            }
    }
    CAttributeMap params;
    params[names::ArgDoShowError].assignBool(false);
    params[names::ArgIsPopupToggleAlwaysCreate].assignBool(true);
    params[names::AttrPopupTag].assignOptimal(tag);
    const CString trimmedTitle = title.trim();
    // Messages carry file, preset and host names: the window shows them as written.
    if (!trimmedTitle.isEmpty()) params[names::AttrTitle].assignLiteral(trimmedTitle);
    params[names::ArgIsCopyToClipboardHidden].assignBool(!isCopyToClipboardShown);
    params[names::ArgTitleMessage].assignLiteral(message.trim());
    CView* root = getRootCView();
    params[names::ArgOwnerWindow].assignOptimal(root ? root->getFullName() : getFullName());
    logAndDrop(runEvent(CString(names::EventPopupToggle), params));
}

bool CView::showError(long error, CString const& title, bool isCopyToClipboardShown) {
    const bool isLogFile = CConsole::LogFileName && *CConsole::LogFileName;
    CString text;
    if (!isError(error, text, isLogFile)) return false;
    showError(text, title, isCopyToClipboardShown);
    return true;
}

} // namespace zek

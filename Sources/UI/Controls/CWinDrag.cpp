/*
 * Moves a window by dragging a frame inside it, and copies an error text to the clipboard. Init
 * decides whether dragging is possible and binds the window; a press then stores the window's
 * position and starts the pointer tracking, moves place the window relative to that stored
 * position, and the release ends the tracking. The handlers share the drag flag, so moves without
 * an accepted press do nothing.
 */
#include "CWinDrag.h"

#include "CClipboard.h"
#include "ControlNames.h"

#define SourcePath "UI/Controls/CWinDrag"

namespace zek {

CObject* CWinDrag::create() {
    return new CWinDrag;
}

long CWinDrag::init() {
    if (long err = CFrame::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CView* rootView = getRootCView() ? getRootCView() : this;
    window_.bindRequired(rootView, CString::EmptyString, CString::EmptyString, nullptr, CString(names::AttrWindow));
    // Read once here, so a later change on the root view does not reach the mouse handlers.
    isWindowDraggable_ = rootView->getIsWindowDraggable();
    return 0;
}

long CWinDrag::onMousePress(CAttributeMap& args) {
    if (long err = CFrame::onMousePress(args)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (!isWindowDraggable_) return 0;
    CObject* window = window_.get();
    if (!window) return 0;
    isDragging_ = true;
    startX_ = window->getDoubleAttribute(names::AttrActualX);
    startY_ = window->getDoubleAttribute(names::AttrActualY);
    if (long err = dragInfo_.start(this, nullptr, false, false, false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CWinDrag::onMouseMove(CAttributeMap& args) {
    if (!isDragging_ || !isWindowDraggable_) return 0;
    if (long err = CFrame::onMouseMove(args)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    dragInfo_.update(false);
    CObject* window = window_.get();
    if (!window) return 0;
    // The position is computed from the one stored at the press plus the summed movement, not from
    // where the window is now, so adjustments made by the window do not build up. A start of 100,
    // a scale of 1 and a sum of 30 give 130.
    CDragInfo::CDragPoint const& moved = dragInfo_.points[0];
    // The window's handler of either coordinate moves it to both: store "x" first.
    if (long err = window->setAttribute(CString(names::AttrX), startX_ + dragInfo_.scale * moved.sumX, false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = window->setAttribute(CString(names::AttrY), startY_ + dragInfo_.scale * moved.sumY, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CWinDrag::onMouseRelease(CAttributeMap& args) {
    if (long err = CFrame::onMouseRelease(args)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (!isWindowDraggable_) return 0;
    isDragging_ = false;
    dragInfo_.stop();
    // Looked up again because the press may have found no window, and the release still comes
    // through here.
    if (CObject* window = window_.get())
        if (long err = window->runEvent(CString(names::EventConstrainWindow)))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

CObject* CWinErrorMessage::create() {
    return new CWinErrorMessage;
}

void CWinErrorMessage::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regEvent(names::EventCopyToClipboard, &_onCopyToClipboard);
}

// The handler table takes a plain function, so this one casts the object back to its class and
// forwards to the virtual method.
long CWinErrorMessage::_onCopyToClipboard(CObject* object) {
    if (long err = static_cast<CWinErrorMessage*>(object)->onCopyToClipboard())
        return ZEK_PASS_ERROR(err, "UI/Controls/CWinErrorMessage");
    return 0;
}

long CWinErrorMessage::onCopyToClipboard() {
    CClipboard::setText(getStringAttribute(names::ArgTitleMessage));
    return 0;
}

} // namespace zek

#pragma once
#include "CDragInfo.h"
#include "CFrame.h"
#include "CTarget.h"

namespace zek {

// The frame at the root of the editor's windows ("ui:window-drag"), and of frames
// nested in pop-ups: when its root view declares "is-window-draggable", pressing
// on it and dragging moves the whole window (the window's "x" and "y" follow the
// pointer from where the window was at the press), and the release asks the window
// to "constrain-window" onto the screen. Otherwise it only runs its declared mouse
// commands ("mouse-move" ones not even that).
//
// Ownership: owned by its parent; the window is found by path through the root
// view's "window" on every use. Thread: UI thread (mouse events); drawing is the
// frame's.
class CWinDrag : public CFrame {
public:
    static CObject* create();

    long init() override;
    long onMouseMove(CAttributeMap& args) override;
    long onMousePress(CAttributeMap& args) override;
    long onMouseRelease(CAttributeMap& args) override;

    bool getIsDragging() const { return isDragging_; }

private:
    CDragInfo dragInfo_;
    bool isWindowDraggable_ = false;
    bool isDragging_ = false;
    double startX_ = 0.0;
    double startY_ = 0.0;
    CTarget<CObject*> window_;
};

// The root of the error-message window ("ui:win-error-message"): a window-drag
// frame whose "copy-to-clipboard" event puts its "title-message" (the error text
// the opening view passed) on the clipboard.
class CWinErrorMessage : public CWinDrag {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    virtual long onCopyToClipboard();

private:
    static long _onCopyToClipboard(CObject* object);
};

} // namespace zek

#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CString.h"
#include "CSyncObject.h"

namespace zek {

class CAttribute;

// Told when the program has moved the cursor, so that a running drag takes the
// new position as its reference instead of counting the jump as movement.
class CHIDInfoUpdateHandler : public CCheckedObject {
public:
    virtual ~CHIDInfoUpdateHandler() = default;
    virtual void handleMouseMove() = 0;
};

// The editor-wide input state, one inside each window registry: the last known
// pointer position (screen points, origin top-left, y down), buttons, modifiers,
// the cursor-hide balance of the views and the handlers of programmatic cursor
// moves (not owned). UI thread only.
class CHIDInfo {
public:
    double x = 0.0;
    double y = 0.0;
    // The position as of the last completed update.
    double prevX = 0.0;
    double prevY = 0.0;
    // Hides minus shows of the views (CView::showCursor); may go negative.
    int cursorHideCount = 0;
    bool isAlt = false;
    bool isCtrl = false;
    bool isCursorHidden = false;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isShift = false;
    CArray<CHIDInfoUpdateHandler*> updateHandlers;

    // "x", "y", "is-button-l", "is-button-r" and the modifiers of a mouse event;
    // the previous position follows.
    void updateFromMouseEvent(CMap<CString, CAttribute>& args);
    // "is-alt", "is-ctrl", "is-shift" (false when absent).
    void updateFromKeyEvent(CMap<CString, CAttribute>& args);
    // From the window system: the pointer (with updatePosition), modifiers and
    // buttons; the previous position follows when both flags are set.
    void updateFromCurrentState(bool updatePosition, bool updatePrevious);
    // Adds the handler once.
    void addUpdateHandler(CHIDInfoUpdateHandler* handler);
    void removeUpdateHandler(CHIDInfoUpdateHandler* handler);
};

// The process-wide record of the window renderer whose native window turns key
// presses into events: the window holding a view with the key focus. Several
// editors of one host share it; a recursive mutex guards each read and write.
// Every other window passes its keys on to the host.
class CKeyboardHook {
public:
    void setHook(void* window);
    void resetHook();
    // Resets the hook only when it holds window: a window going away must not
    // drop the key focus of another editor.
    void resetHookFor(void* window);
    void* getHookedWindow();
    // Kept for callers of the interface; always false.
    bool getIsHookActive();
    // A key the host handed to the plug-in's view: "key-press" or "key-release"
    // on the hooked window with the system's modifiers; false without one.
    static bool deliverHostKey(int keyCode, bool isPress);

private:
    CSyncObject sync_;
    void* window_ = nullptr;
};

extern CKeyboardHook KeyboardHook;

} // namespace zek

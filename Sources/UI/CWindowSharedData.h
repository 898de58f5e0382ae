#pragma once
#include "CArray.h"
#include "CHIDInfo.h"
#include "CMap.h"
#include "CObject.h"
#include "CPtr.h"
#include "CTarget.h"
#include "CWindowCloser.h"
#include "CWindowOpener.h"

namespace zek {

class CUpdateTimer;
class CUpdateTimerGroup;
class CView;
class CWindowRenderer;

// The window registry of one user-interface tree ("ui:window-shared-data", found
// as "ui.window-shared-data"): the registered windows with modal blocking, the
// main, popup and really focused windows, the interface's visual scale and
// animation clock, and the update-timer groups, one per interval. Windows and
// views are remembered by full name and resolved again at each use, so a released
// one simply stops resolving.
//
// It also holds the input shared by the windows (CWindowSharedDataInput.cpp): the
// hover chain, key focus, hint, clicked and intercepting views, the pressed
// button and the input state, and answers hit tests. Windows close through the
// vote of its window closer (".window-closer") and open through the queue of its
// window opener (".window-opener"); popup windows are numbered by one counter for
// the whole process.
//
// Owned by its parent in the tree; owns the groups as its children. UI thread only;
// the busy flag guards against re-entry from event handlers, not other threads.
class CWindowSharedData : public CObject {
public:
    static CObject* create();

    // Takes the visual scale: the tree root's "VisualScale" when it is a positive
    // finite number, else the user's stored scale (CLocalSettings).
    long init() override;
    // Binds the window closer and opener.
    long initChilds() override;
    // A group released by the tree leaves the groups map with it.
    void removeChild(CObject* child) override;
    void releaseListeners() override;

    // --- Registry ---
    // Appends the window, then re-evaluates modal blocking.
    long registerWindow(CWindowRenderer* window);
    // Removes the window, re-evaluates modal blocking and forgets it as main window.
    long unregisterWindow(CWindowRenderer* window);
    // The first registered window whose unique name is uniqueName; null when none.
    CWindowRenderer* findWindow(CString const& uniqueName);
    // Blocks every window but the last modal one and the windows whose root views
    // lie below its root view ("is-blocked" on the root views), and clears the hint
    // and the hover; unblocks all, leaving hint and hover, when no modal window is
    // registered.
    long updateModalWindowBlocking();
    CStructArray<CString> const& getWindows() const { return windows_; }
    // The host hid the window the editor lies in (true) or showed it again: the editor's own
    // windows follow it, hidden where they are and shown again there, in their stacking order.
    // A window that opens meanwhile shows when the host's window does.
    void setIsHostWindowHidden(bool isHidden);
    bool getIsHostWindowHidden() const { return isHostWindowHidden_; }

    void setMainAppWindow(CWindowRenderer* window);
    CWindowRenderer* getMainAppWindow();
    // Null pointers store none.
    void setPopupWindow(CObject* owner, CWindowRenderer* window);
    CWindowRenderer* getPopupWindow();
    // The popup window's root view; null without a popup.
    CView* getPopupView();
    CString const& getPopupOwner() const { return popupOwner_; }
    void setRealFocusedWindow(CWindowRenderer* window);
    CWindowRenderer* getRealFocusedWindow();

    // --- Closing and opening ---
    // Asks the root views of the window and of every registered window below it
    // (modal windows first, the latest registered first in each group) for consent
    // through the window closer; the close happens once all agree.
    long prepareCloseWindow(CWindowRenderer* window);
    // Hands the request to the window opener (CWindowOpener::openWindowDelayed).
    long openWindowDelayed(CString const& parentName, CString const& tag, CString const& name,
                           CAttributeMap const& attributes, CString const& waitForName, bool isShowError);
    // The next popup number of the process: 1 for the first popup.
    static int nextPopupNumber();
    CWindowCloser* getWindowCloser() { return windowCloser_.get(); }
    CWindowOpener* getWindowOpener() { return windowOpener_.get(); }

    // Delivers up to maxEvents pending events of the window system (waiting for the
    // first with isWaitFirst); false when the wait brought none, else whether a
    // registered window is still open. Not re-entered: a nested call returns true.
    bool processApplicationEvents(bool isWaitFirst, int maxEvents);
    // Events of the window system are being pumped from inside a handler.
    bool getIsEventPumpBusy() const { return isEventPumpBusy_; }

    // --- Input (CWindowSharedDataInput.cpp) ---
    // While an editor's registry lives, the window system's clipboard (when it has
    // one) serves the framework's clipboard; the last editor to go disconnects it.
    void connectSystemClipboard();
    void disconnectSystemClipboard();
    CHIDInfo& getHIDInfo() { return hidInfo_; }
    // The view under a screen point: the top-most unblocked window containing it,
    // at least one unit inside its root view's inner border, then its sector map.
    CView* getViewAt(double x, double y, bool isForHint);
    // Moves the hover to view (null: none) and sends "mouse-exit", "mouse-enter",
    // "mouse-top-exit", "mouse-exit-top" and "mouse-enter-top"; a call from inside
    // those events is carried out when the current one has finished.
    long setHoverView(CView* view);
    CStructArray<CString> const& getHoverChain() const { return hoverChain_; }
    // Moves the key focus to view when it is focusable and enabled ("blur" to the
    // old one, "focus" with "is-tab" to the new one) and hooks the keyboard to
    // window; a call from inside those events is dropped.
    long setFocusedView(CWindowRenderer* window, CView* view, bool isTab);
    CView* getFocusedView();
    CString const& getFocusedViewName() const { return focusedView_; }
    // Full name of the window whose view holds the key focus; empty for none.
    CString const& getFocusedWindowName() const { return focusedWindow_; }
    // Shows the hint of view (or of its nearest ancestor with one) in the status
    // object of window, by default view's window.
    long setHintView(CView* view, CWindowRenderer* window);
    // Sets "title" of the hint window's status object (".<window-status-path>").
    long updateWinStatus();
    CView* getHintView();
    void setClickedView(CView* view);
    CView* getClickedView();
    void setInterceptingView(CView* view);
    CView* getInterceptingView();
    // The object that opened the popup; null when none or released.
    CObject* getPopupOwnerObject();
    int getPressedButton() const { return pressedButton_; }
    void setPressedButton(int button) { pressedButton_ = button; }
    bool getIsRightClickSimulated() const { return isRightClickSimulated_; }
    void setIsRightClickSimulated(bool is) { isRightClickSimulated_ = is; }

    // --- Scale and clock ---
    double getVisualScale() const { return visualScale_; }
    // Seconds since the first updateTime; 0 before it.
    double getTime() const { return time_; }
    // Reads the clock of the update timers; the first call starts it at 0. Run at
    // the start of every render pass.
    void updateTime();
    // Sets the time directly, for tests that drive animations by hand.
    void setTime(double seconds) { time_ = seconds; }

    // --- Update-timer groups ---
    // Enters the timer in the group of its interval, making the group when needed.
    long addUpdateTimer(CUpdateTimer* timer);
    // Takes the timer out of its group; a group left empty is released.
    void removeUpdateTimer(CUpdateTimer* timer);
    CUpdateTimerGroup* findUpdateTimerGroup(int interval) const;

private:
    // Sets "title" of the window's status object to text; nothing for a window without one.
    long showStatusText(CWindowRenderer* window, CString const& text);
    // The window of that full name, or null.
    CWindowRenderer* resolveWindow(CString const& name) const;
    CView* resolveView(CString const& name) const;
    long updateHover(CView* view);

    CHIDInfo hidInfo_;
    CString clickedView_;
    CString focusedView_;
    CString focusedWindow_;
    CString hintView_;
    CString hintWindow_;
    CStructArray<CString> hoverChain_;
    CString interceptingView_;
    CString pendingHoverView_;
    bool isHoverBusy_ = false;
    bool isHoverPending_ = false;
    bool isFocusBusy_ = false;
    bool isRightClickSimulated_ = false;
    bool isClipboardConnected_ = false;
    int pressedButton_ = 63;

    CMap<int, cptr<CUpdateTimerGroup*>> updateTimerGroups_;
    CTarget<CWindowCloser*> windowCloser_;
    CTarget<CWindowOpener*> windowOpener_;
    bool isEventPumpBusy_ = false;
    bool isHostWindowHidden_ = false;
    bool isClockStarted_ = false;
    // Set from the start of the release: the tree releases the groups itself.
    bool isReleasing_ = false;
    CString mainAppWindow_;
    CString popupOwner_;
    CString popupWindow_;
    CString realFocusedWindow_;
    double visualScale_ = 1.0;
    double time_ = 0.0;
    double startTime_ = 0.0;
    CStructArray<CString> windows_;
};

} // namespace zek

#pragma once
#include <memory>

#include "CGlobalSettings.h"
#include "CObject.h"
#include "CPtr.h"
#include "CRectangle.h"
#include "CTarget.h"
#include "CWindowSharedData.h"
#include "ZekWindows.h"

namespace zek {

class CIntervalTimer;
class CSector;
class CSectorMap;
class CUpdateTimer;
class CView;
class CWindowContent;

// The object of one native window ("ui:window-renderer"), the child
// "window-renderer" of the window's root view. It registers the window with the
// tree's registry ("ui.window-shared-data"), names itself in its root view's
// "window", turns the root view into a native window when the view sends
// "content-ready" (embedded into the host's window "ParentWindow" for the main
// window when the tree root carries it, otherwise a borderless window of its own),
// and draws it on each tick of its "render-timer": the dirty 128 x 128 sectors of
// the root view's sector map are drawn on the main thread and, with "num-threads"
// above 0 and at least 3 sectors dirty, on pooled worker threads too; "paint"
// blits them into the native window. Its timers, alike in every window, are the
// children of the template its "timers-template" names, made when its attributes
// are initialised; a window declares only what it adds (a popup's "deactivate-timer").
//
// Geometry (CWindowRendererGeometry.cpp): placement by "window-alignment", the
// upward flip of drop-downs, bounds applied to the native window, confinement to
// the screen's work area, the actual origin and the stored positions ("winpos-"
// items). Input (CWindowRendererInput.cpp): mouse dispatch with hover, capture and
// modal blocking, keys to the focused view, programmatic cursor moves, wrap-around
// and auto-click. Popups following their opener window, activation and the
// two-phase close are in CWindowRendererPopups.cpp.
//
// Ownership: owned by its root view; owns the native window and its content. The
// sector map belongs to the root view. Thread: the UI thread; only the sector
// drawing of a render pass runs on worker threads (renderNextSector and
// renderSector), which touch nothing but the sector map and its sectors.
class CWindowRenderer : public CObject {
public:
    // Source path of the error locations of the class.
    static constexpr char const* SourcePath = "/derize/Sources/UI/CWindowRenderer";

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    CWindowRenderer() = default;
    // Destroys the native window. Leaves the process-wide worker threads alone:
    // the kernel builder shares them.
    ~CWindowRenderer() override;

    long init() override;
    long initAttrs() override;
    // Resolves the timers (they are connected when the native window is made).
    long initChilds() override;
    // Stores the position, leaves the registry and destroys the native window;
    // errors are logged, the release always completes.
    void performRelease() override;

    // --- Attribute and event handlers ---
    virtual long attrOrigin(CAttribute& value);
    virtual long onActivateWindow();
    virtual long onAutoClickTimer();
    virtual long onChangeKeyFocus(CAttributeMap& args);
    virtual long onCloseApp();
    virtual long onCloseWindow();
    virtual long onConstrainWindow();
    virtual long onContentReady();
    virtual long onDeactivateTimer();
    virtual long onDeactivateWindow();
    virtual long onFocusLost();
    virtual long onKeyPress(CAttributeMap& args);
    virtual long onKeyRelease(CAttributeMap& args);
    virtual long onMouseButton(CAttributeMap& args);
    virtual long onMouseExit();
    virtual long onMouseMove(CAttributeMap& args);
    virtual long onMouseWheel(CAttributeMap& args);
    virtual long onMouseXButton(CAttributeMap& args);
    virtual long onMoveMouseCursor(CAttributeMap& args);
    // Blits the sectors under "x", "y", "width", "height" (window pixels).
    virtual long onPaint(CAttributeMap& args);
    virtual long onPerformCloseWindow();
    virtual long onPopupChanged(CAttributeMap& args);
    virtual long onPopupClose();
    virtual long onPopupPositionTimer();
    virtual long onRenderTimer();
    virtual long onResetAutoClick();
    virtual long onUpdateActualPosTimer();
    virtual long onUpdateWindowBounds(CAttributeMap& args);
    virtual long onUpdateWindowOrigin();
    virtual long onWrapAroundMouseCursor();

    // --- Render cycle ---
    // One pass: "render", layout, dirty sectors prepared and drawn, drawn sectors
    // invalidated. Waits for every worker it started before it returns, errors or
    // not, and returns the first error.
    long render();
    // Runs the delayed layout and turns the views' redraw requests into pending
    // sectors.
    long renderCalcUpdates();
    // Builds the sector's draw list for this pass: its visible views that will draw,
    // bottom to top. Main thread.
    void prepareSector(CPointInt const& coords);
    // Takes one pending sector and draws it; hasMore tells whether any remain. Any
    // thread of the pass; takes the sector map's lock.
    long renderNextSector(bool& hasMore);
    // Draws the sector's draw list into its bitmap, from its snapshot where valid.
    long renderSector(CPointInt const& coords, CSector* sector);
    // Asks the native window to paint the sector's square again.
    void invalidateSector(CPointInt const& coords);

    // --- Native window ---
    // Makes the native window once the object is initialised and the root view is
    // at least 1 x 1; afterwards adapts it to the root view.
    long createWindow();
    // Takes the native window down; unsubscribeTimers also stops the timers' ticks.
    long destroyWindow(bool unsubscribeTimers);
    platform::NativeWindow* getNativeWindow() const { return nativeWindow_.get(); }
    // Hands the native window over, orphaned: it stays as it is, telling the renderer nothing
    // more, until its new owner destroys it. The renderer has no window afterwards.
    std::unique_ptr<platform::NativeWindow> takeNativeWindow();
    bool getIsWindowCreated() const { return isWindowCreated_; }
    // Whether the user's pointer has moved over the window (its position is then stored).
    bool getIsMouseSeen() const { return isMouseSeen_; }
    bool getIsPlacedInHostView() const { return isPlacedInHostView_; }

    // The window of the view that opened this one; null for none.
    CWindowRenderer* getParentWindow() const;
    // Follows getParentWindow to the last window.
    CWindowRenderer* getMainWindow();
    void getWindowSize(double& width, double& height) const;
    // The window's root view (the parent); it holds the window's attributes.
    CObject* getRootView() const { return getParent(); }
    CSectorMap* getSectorMap() const { return sectorMap_; }
    CString const& getUniqueName() const { return uniqueName_; }
    bool getIsMainWindow() const { return isMainWindow_; }
    // The editor-wide input preferences ("ui.global-settings"); null when the tree has none.
    CGlobalSettings* getGlobalSettings() { return globalSettings_.get(); }
    bool getIsPopupWindow() const { return isPopupWindow_; }
    // A close is waiting to be performed.
    bool getIsClosePending() const { return isClosePending_; }
    // Until this time of the registry's clock the window keeps its focused view when
    // the native window loses the system's keyboard focus (a window that opens with
    // the focus, such as an on-screen keyboard, may take it for a moment); 0 keeps
    // it no longer than the loss.
    void setFocusKeepingDeadline(double time) { focusKeepingDeadline_ = time; }
    double getFocusKeepingDeadline() const { return focusKeepingDeadline_; }
    int getRenderPassNumber() const { return renderPass_; }
    double getOriginX() const { return originX_; }
    double getOriginY() const { return originY_; }
    // Where the content's top-left corner really is on the screen.
    double getActualX() const { return actualX_; }
    double getActualY() const { return actualY_; }
    // Whether a modal window covers this one: the renderer's own "is-blocked", which
    // the declarations bind to its root view's.
    bool getIsBlocked() const;
    bool getIsMouseInside() const { return isMouseInside_; }
    void setIsMouseInside(bool is) { isMouseInside_ = is; }
    // Whether this window is stacked below the other one.
    bool isBelowWindow(CWindowRenderer const& other) const;
    // Takes the system's keyboard focus for the native window, or gives it back.
    void setNativeKeyFocus(bool isTaken);

    // --- Geometry (CWindowRendererGeometry.cpp) ---
    // Refreshes the actual origin; unless isActualOnly also takes it as the window
    // origin and publishes "actual-x", "actual-y", "x", "y".
    long updateWindowOrigin(bool isActualOnly);
    // updateWindowOrigin(true) (errors logged), then the actual origin.
    CPoint getWindowActualOrigin();
    // The work area of the window's screen and the content rectangle on the
    // screen; false without a native window.
    bool getWindowAndDesktopRect(CRectangle& desktop, CRectangle& window) const;
    // The work area of the first screen containing the point; false for none.
    static bool getDesktopRectAt(CPoint const& point, CRectangle& desktop);
    static void getPrimaryDesktopRect(CRectangle& desktop);
    // Gives pending bounds to the native window.
    long updateWindowBoundsReal();
    // Opens a drop-down popup or an on-screen keyboard above its opener where the screen has
    // no room below it (or the opener lies in its window's lower half).
    long updateWindowAlignmentVertical();

    // --- Input (CWindowRendererInput.cpp) ---
    // Editing shortcuts, then delivery to the focused view of any window.
    long translateKey(CAttributeMap& args, bool isPress);
    // The host reports the wheel: a "mouse-wheel" at the pointer; always true.
    bool handleMouseWheel(bool isDown);
    // The renderer named by the "window" attribute of the view's root view.
    CWindowRenderer* findViewWindow(CView* view) const;

    // --- Stored positions (CWindowRendererGeometry.cpp) ---
    // The application-data item of the stored position.
    CString getWindowPositionItemName() const;

    // --- Popups and activation (CWindowRendererPopups.cpp) ---
    // Closes the registry's popup when this is it, unless "is-close-on-deact-disabled";
    // errors are logged.
    void handleDeactivation();
    // The host hid (false) or showed again the window the editor lies in: the editor's own
    // windows follow it. Only the embedded window's report counts.
    void followHostWindow(bool isShown);
    // An own window that stays hidden while the host hides the editor.
    bool getIsHiddenWithHost();

protected:
    // --- Geometry and stored positions ---
    // Lines the window up with its opener ("window-alignment") before it is first
    // shown; an own main window is centred on the main screen.
    virtual long updateWindowAlignment();
    // Places the window at its stored position, relative to its parent window and
    // kept on that window's screen.
    virtual long restoreWindowPosition();
    // Writes the position relative to the parent window, unscaled, once the pointer
    // has been over the window.
    virtual void storeWindowPosition();
    // Keeps an own window within its screen's work area.
    virtual long constrainWindowToScreen();
    // A pointer move at the pointer's place, for a window that has just opened.
    long moveToPointer();
    // Makes the popup-position timer of a popup or helper window and follows once.
    long startPopupPositionTimer();
    // Resizes the sector map to the root view and marks the bounds pending;
    // isApplyNow gives them to the native window at once.
    virtual long updateWindowBounds(bool isApplyNow);

    // The native window kinds; each fails when the window system makes none.
    long createNativeWindow(double width, double height);

private:
    static long _attrOrigin(CObject* object, CAttribute& value);
    static long _onActivateWindow(CObject* object);
    static long _onAutoClickTimer(CObject* object);
    static long _onChangeKeyFocus(CObject* object, CAttributeMap& args);
    static long _onCloseApp(CObject* object);
    static long _onCloseWindow(CObject* object);
    static long _onConstrainWindow(CObject* object);
    static long _onContentReady(CObject* object);
    static long _onDeactivateTimer(CObject* object);
    static long _onDeactivateWindow(CObject* object);
    static long _onFocusLost(CObject* object);
    static long _onKeyPress(CObject* object, CAttributeMap& args);
    static long _onKeyRelease(CObject* object, CAttributeMap& args);
    static long _onMouseButton(CObject* object, CAttributeMap& args);
    static long _onMouseExit(CObject* object);
    static long _onMouseMove(CObject* object, CAttributeMap& args);
    static long _onMouseWheel(CObject* object, CAttributeMap& args);
    static long _onMouseXButton(CObject* object, CAttributeMap& args);
    static long _onMoveMouseCursor(CObject* object, CAttributeMap& args);
    static long _onPaint(CObject* object, CAttributeMap& args);
    static long _onPerformCloseWindow(CObject* object);
    static long _onPopupChanged(CObject* object, CAttributeMap& args);
    static long _onPopupClose(CObject* object);
    static long _onPopupPositionTimer(CObject* object);
    static long _onRenderTimer(CObject* object);
    static long _onResetAutoClick(CObject* object);
    static long _onUpdateActualPosTimer(CObject* object);
    static long _onUpdateWindowBounds(CObject* object, CAttributeMap& args);
    static long _onUpdateWindowOrigin(CObject* object);
    static long _onWrapAroundMouseCursor(CObject* object);

    long passError(long err) const;
    // The local position of a global point in the view (its window's actual origin
    // and its layout area taken off).
    void getLocalPosition(CView* view, double x, double y, double& lx, double& ly);
    // Sets "x" and "y" (not applied: the members are written as well).
    long setOriginAttributes(double x, double y);
    // Draws the pending sectors on this thread and threadCount pooled workers;
    // returns only once every started worker is idle again, with the first error.
    long renderSectors(int threadCount);

    // The content (the native window's client) outlives the native window.
    std::unique_ptr<CWindowContent> content_;
    std::unique_ptr<platform::NativeWindow> nativeWindow_;
    cptr<CUpdateTimer*> autoClickTimer_;
    cptr<CUpdateTimer*> deactivateTimer_;
    cptr<CUpdateTimer*> renderTimer_;
    cptr<CIntervalTimer*> actualPosTimer_;
    cptr<CUpdateTimer*> popupPositionTimer_;
    CTarget<CGlobalSettings*> globalSettings_;
    CTarget<CWindowSharedData*> sharedData_;
    CView* rootView_ = nullptr;
    CSectorMap* sectorMap_ = nullptr;
    CString uniqueName_;
    double anchorX_ = 0.0;
    double anchorY_ = 0.0;
    double originX_ = 0.0;
    double originY_ = 0.0;
    double actualX_ = 0.0;
    double actualY_ = 0.0;
    // Where the window that a popup or helper follows was first seen; 0, 0 until then.
    double popupRefX_ = 0.0;
    double popupRefTop_ = 0.0;
    // Registry clock time of the next auto-click; below 1 not armed.
    double nextAutoClickTime_ = 0.0;
    double focusKeepingDeadline_ = 0.0;
    bool isBoundsPending_ = false;
    bool isMouseInside_ = false;
    int renderPass_ = 0;
    bool isMouseSeen_ = false;
    bool isHelperWindow_ = false;
    bool isPlacedInHostView_ = false;
    bool isLocalPopup_ = false;
    bool isMainWindow_ = false;
    bool isPopupWindow_ = false;
    bool isClosePending_ = false;
    bool isWindowCreated_ = false;
    bool isPositionStored_ = false;
    bool isPositionStoredGlobally_ = false;
};

} // namespace zek

#pragma once

// Tags, paths, attributes, events and event arguments of the windows, the update
// timers, the window registry and the editor's event bridge.
namespace zek::names {

// Class tags
inline constexpr char TagWindowSharedData[] = "ui:window-shared-data";
inline constexpr char TagWindowRenderer[] = "ui:window-renderer";
inline constexpr char TagUpdateTimer[] = "ui:update-timer";
inline constexpr char TagUpdateTimerGroup[] = "ui:update-timer-group";
inline constexpr char TagIntervalTimer[] = "ui:interval-timer";
inline constexpr char TagUIEventBridge[] = "ui:ui-event-bridge";
inline constexpr char TagWindowOpener[] = "ui:window-opener";
inline constexpr char TagWindowCloser[] = "ui:window-closer";
inline constexpr char TagURLOpener[] = "ui:url-opener";

// Paths
inline constexpr char PathWindowSharedData[] = "ui.window-shared-data";
inline constexpr char PathSystemTimer[] = ".system-timer";
inline constexpr char PathWindowOpener[] = ".window-opener";
inline constexpr char PathWindowCloser[] = ".window-closer";

// Names of children made at run time
inline constexpr char NameGroupTimer[] = "group-timer";
inline constexpr char NameSystemTimer[] = "system-timer";
inline constexpr char NameUpdateTimer[] = "update-timer";
inline constexpr char NamePopupPositionTimer[] = "popup-position-timer";
// Popup windows are named this prefix and the registry's popup counter.
inline constexpr char NamePopupPrefix[] = "popup-";

// Attributes of the tree's root object, given by the host adapter
inline constexpr char AttrVisualScale[] = "VisualScale";
// The host's window that the main window is embedded into (a pointer attribute
// holding the window system's handle).
inline constexpr char AttrParentWindow[] = "ParentWindow";
// Set to 1 by the VST3 editor view.
inline constexpr char AttrIsVST3[] = "IsVST3";
// A pointer to the editor's pointer to the instance's root, through which the
// editor's parameter-interface client finds its instance.
inline constexpr char AttrBaseConnectorRootPtr[] = "BaseConnectorRootPtr";
// The plug-in technology's credit line.
inline constexpr char AttrPluginTech[] = "plugin-tech";

// The editor's declarations and the renderer of its main window
inline constexpr char ResourceUserInterface[] = "UserInterface.xml";
inline constexpr char PathMainWindowRenderer[] = "ui.main-window.window-renderer";

// Attributes of the timers
inline constexpr char AttrFPS[] = "fps";
inline constexpr char AttrInterval[] = "interval";
inline constexpr char AttrOrderAsc[] = "order-asc";
inline constexpr char AttrTimerTag[] = "timer-tag";
inline constexpr char AttrUpdateTimer[] = "update-timer";

// Window attributes held by a window's root view
inline constexpr char AttrWindow[] = "window";
inline constexpr char AttrUniqueName[] = "unique-name";
inline constexpr char AttrIsModalWindow[] = "is-modal-window";
inline constexpr char AttrIsBlocked[] = "is-blocked";
inline constexpr char AttrWindowX[] = "window-x";
inline constexpr char AttrWindowY[] = "window-y";
inline constexpr char AttrIsHelperWindow[] = "is-helper-window";
inline constexpr char AttrIsPopupWindow[] = "is-popup-window";
inline constexpr char AttrIsLocalPopup[] = "is-local-popup";
inline constexpr char AttrOpener[] = "opener";
inline constexpr char AttrIsWindowPositionStored[] = "is-window-position-stored";
inline constexpr char AttrIsWindowPositionStoredGlobally[] = "is-window-position-stored-globally";
inline constexpr char AttrAutoClickTimeout[] = "auto-click-timeout";
inline constexpr char AttrWindowPositionId[] = "window-position-id";
inline constexpr char AttrIsWindowPositionStoringEnabled[] = "is-window-position-storing-enabled";
inline constexpr char AttrWindowAlignment[] = "window-alignment";
inline constexpr char AttrIsWindowAlignmentAuto[] = "is-window-alignment-auto";
inline constexpr char AttrIsManualCoords[] = "is-manual-coords";
inline constexpr char AttrIsCloseOnDeactDisabled[] = "is-close-on-deact-disabled";
// Attributes of the window renderer
inline constexpr char AttrIsMainWindow[] = "is-main-window";
inline constexpr char AttrNumThreads[] = "num-threads";
inline constexpr char AttrX[] = "x";
inline constexpr char AttrY[] = "y";
inline constexpr char AttrActualX[] = "actual-x";
inline constexpr char AttrActualY[] = "actual-y";
inline constexpr char AttrPopupDeactivated[] = "popup-deactivated";
// The template whose children every renderer makes its own (its timers)
inline constexpr char AttrTimersTemplate[] = "timers-template";

// Attributes of the window opener
inline constexpr char AttrWaitTimeout[] = "wait-timeout";
inline constexpr char AttrIntervalTimerTag[] = "interval-timer-tag";
inline constexpr char AttrUpdateInterval[] = "update-interval";

// The URL opener: its address and event
inline constexpr char AttrURL[] = "url";
inline constexpr char EventOpenURL[] = "open-url";

// The window renderer's timers, children declared with it
inline constexpr char PathAutoClickTimer[] = ".auto-click-timer";
inline constexpr char PathDeactivateTimer[] = ".deactivate-timer";
inline constexpr char PathRenderTimer[] = ".render-timer";
inline constexpr char PathUpdateActualPosTimer[] = ".update-actual-pos-timer";

// Events of the timers
inline constexpr char EventTick[] = "tick";
inline constexpr char EventSystemTimerTick[] = "system-timer-tick";
inline constexpr char EventUpdateTimer[] = "update-timer";

// Events of a window's content, run on its window renderer
inline constexpr char EventMouseButton[] = "mouse-button";
inline constexpr char EventMouseMove[] = "mouse-move";
inline constexpr char EventMouseWheel[] = "mouse-wheel";
inline constexpr char EventMouseXButton[] = "mouse-xbutton";
inline constexpr char EventMouseExit[] = "mouse-exit";
inline constexpr char EventKeyPress[] = "key-press";
inline constexpr char EventPaint[] = "paint";
inline constexpr char EventCloseWindow[] = "close-window";

// Other events of the window renderer (some are also the handler names its timers'
// "tick" is routed to); "focus-lost", "key-release" and "render" are in ViewNames.h
inline constexpr char EventActivateWindow[] = "activate-window";
inline constexpr char EventAutoClickTimer[] = "auto-click-timer";
inline constexpr char EventChangeKeyFocus[] = "change-key-focus";
inline constexpr char EventCloseApp[] = "close-app";
inline constexpr char EventConstrainWindow[] = "constrain-window";
inline constexpr char EventContentReady[] = "content-ready";
inline constexpr char EventDeactivateTimer[] = "deactivate-timer";
inline constexpr char EventDeactivateWindow[] = "deactivate-window";
inline constexpr char EventMoveMouseCursor[] = "move-mouse-cursor";
inline constexpr char EventPerformCloseWindow[] = "perform-close-window";
inline constexpr char EventPopupChanged[] = "popup-changed";
inline constexpr char EventPopupClose[] = "popup-close";
inline constexpr char EventPopupPositionTimer[] = "popup-position-timer";
inline constexpr char EventRenderTimer[] = "render-timer";
inline constexpr char EventResetAutoClick[] = "reset-auto-click";
inline constexpr char EventUpdateActualPosTimer[] = "update-actual-pos-timer";
inline constexpr char EventUpdateWindowBounds[] = "update-window-bounds";
inline constexpr char EventUpdateWindowOrigin[] = "update-window-origin";
inline constexpr char EventWrapAroundMouseCursor[] = "wrap-around-mouse-cursor";

// Arguments of the content's events
inline constexpr char ArgX[] = "x";
inline constexpr char ArgY[] = "y";
inline constexpr char ArgWidth[] = "width";
inline constexpr char ArgHeight[] = "height";
inline constexpr char ArgButton[] = "button";
inline constexpr char ArgIsButtonDown[] = "is-button-down";
inline constexpr char ArgIsDoubleClick[] = "is-double-click";
inline constexpr char ArgIsRightClickSimulated[] = "is-right-click-simulated";
inline constexpr char ArgDelta[] = "delta";
inline constexpr char ArgXButton[] = "xbutton";
inline constexpr char ArgIsButtonL[] = "is-button-l";
inline constexpr char ArgIsButtonR[] = "is-button-r";
inline constexpr char ArgIsAlt[] = "is-alt";
inline constexpr char ArgIsCtrl[] = "is-ctrl";
inline constexpr char ArgIsShift[] = "is-shift";
inline constexpr char ArgKeyCode[] = "keycode";

// Arguments of the closing vote and of the popup reports
inline constexpr char ArgQueueId[] = "queue-id";
inline constexpr char ArgWindowCloser[] = "window-closer";
inline constexpr char ArgWindow[] = "window";
inline constexpr char ArgOpener[] = "opener";
inline constexpr char ArgPopup[] = "popup";
inline constexpr char ArgIsLocalPopup[] = "is-local-popup";
inline constexpr char ArgWindowTag[] = "window-tag";

// Events of the window closer; "pre-close-window" is in ViewNames.h
inline constexpr char EventConfirmCloseWindow[] = "confirm-close-window";
inline constexpr char EventDenyCloseWindow[] = "deny-close-window";

// Arguments of the input events the renderer handles and delivers
inline constexpr char ArgKeyFocusView[] = "key-focus-view";
inline constexpr char ArgIsTab[] = "is-tab";
inline constexpr char ArgIsXButton1[] = "is-xbutton1";
inline constexpr char ArgIsXButton2[] = "is-xbutton2";
inline constexpr char ArgIsSkipUpdate[] = "is-skip-update";
inline constexpr char ArgIsWrapAround[] = "is-wrap-around";
inline constexpr char ArgIsWinSize[] = "is-winsize";

// Input attributes of views and windows
inline constexpr char AttrIsDropDownBehaviorDisabled[] = "is-drop-down-behavior-disabled";
inline constexpr char AttrWindowStatusPath[] = "window-status-path";
inline constexpr char AttrTitle[] = "title";

// Values of "window-alignment"; "bottom", "left", "right" and "center" are the
// placement and alignment keywords of ViewNames.h
inline constexpr char AlignBottomCenter[] = "bottom-center";
inline constexpr char AlignBottomLocalCenter[] = "bottom-local-center";
inline constexpr char AlignCenterOverlay[] = "center-overlay";
inline constexpr char AlignCursor[] = "cursor";

// Events the renderer runs on views
inline constexpr char EventAutoClick[] = "auto-click";

// The editor-wide input preferences ("ui:global-settings")
inline constexpr char TagGlobalSettings[] = "ui:global-settings";
inline constexpr char PathGlobalSettings[] = "ui.global-settings";
inline constexpr char AttrDragPrecision[] = "drag-precision";
inline constexpr char AttrFramesPerSecond[] = "frames-per-second";
inline constexpr char AttrIsMouseWheelOnLists[] = "is-mouse-wheel-on-lists";
inline constexpr char AttrMouseWheelPrecision[] = "mouse-wheel-precision";
inline constexpr char AttrRadialKnobMode[] = "radial-knob-mode";
inline constexpr char AttrShiftKeyPrecision[] = "shift-key-precision";
inline constexpr char AttrShowKnobLabels[] = "show-knob-labels";
inline constexpr char AttrShowVirtualKeyboard[] = "show-virtual-keyboard";
inline constexpr char AttrTabletMode[] = "tablet-mode";
// Attributes of the drag modifier ("scale-threshold" is the converters', AudioNames.h)
inline constexpr char AttrScalePower1[] = "scale-power1";
inline constexpr char AttrScalePower2[] = "scale-power2";

// Items of the local application-data store
inline constexpr char ItemUIScale[] = "ui-scale";
// Stored window positions: this prefix, [the parent's id and "-"], the window's id.
inline constexpr char ItemWindowPositionPrefix[] = "winpos-";

} // namespace zek::names

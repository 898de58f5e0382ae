#pragma once
#include "WindowNames.h"  // the window names the views share

// Tags, attributes, events and keywords of the views and their declarations.
namespace zek::names {

// Class tags
inline constexpr char TagView[] = "ui:view";
inline constexpr char TagViewCommand[] = "ui:view-command";
inline constexpr char TagViewState[] = "ui:view-state";
inline constexpr char TagParamData[] = "ui:param-data";
inline constexpr char TagViewColorSlot[] = "ui:view-color-slot";
inline constexpr char TagDynamicPalette[] = "ui:dynamic-palette";

// Path of the theme's dynamic palette, and the prefix of static palettes in the
// shared tree
inline constexpr char PathDynamicPalette[] = "ui.palette";
inline constexpr char PathPalettePrefix[] = "pal.";

// Placement attributes with handlers, in registration order
inline constexpr char AttrAlignmentH[] = "alignment-h";
inline constexpr char AttrAlignmentV[] = "alignment-v";
inline constexpr char AttrCompactWidth[] = "compact-width";
inline constexpr char AttrCompactHeight[] = "compact-height";
inline constexpr char AttrDrawOpacity[] = "draw-opacity";
inline constexpr char AttrInlineAlignmentH[] = "inline-alignment-h";
inline constexpr char AttrInlineAlignmentV[] = "inline-alignment-v";
inline constexpr char AttrInnerBorder[] = "inner-border";
inline constexpr char AttrIsDisabled[] = "is-disabled";
inline constexpr char AttrIsHidden[] = "is-hidden";
inline constexpr char AttrIsInlineVertical[] = "is-inline-vertical";
inline constexpr char AttrIsNewInlineRow[] = "is-new-inline-row";
inline constexpr char AttrIsVisible[] = "is-visible";
inline constexpr char AttrMaxWidth[] = "max-width";
inline constexpr char AttrMaxHeight[] = "max-height";
inline constexpr char AttrMinRatioX[] = "min-ratio-x";
inline constexpr char AttrMinRatioY[] = "min-ratio-y";
inline constexpr char AttrMinWidth[] = "min-width";
inline constexpr char AttrMinHeight[] = "min-height";
inline constexpr char AttrOffsetX[] = "offset-x";
inline constexpr char AttrOffsetY[] = "offset-y";
inline constexpr char AttrOpacity[] = "opacity";
inline constexpr char AttrOuterBorder[] = "outer-border";
inline constexpr char AttrPlacement[] = "placement";
inline constexpr char AttrRatioX[] = "ratio-x";
inline constexpr char AttrRatioY[] = "ratio-y";
inline constexpr char AttrScrollerWidth[] = "scroller-width";
inline constexpr char AttrScrollerHeight[] = "scroller-height";
inline constexpr char AttrSpread[] = "spread";
inline constexpr char AttrWidth[] = "width";
inline constexpr char AttrHeight[] = "height";

// Placement attributes read by init and the handlers
inline constexpr char AttrDebug[] = "debug";
inline constexpr char AttrIsRootView[] = "is-root-view";
inline constexpr char AttrIsDecorative[] = "is-decorative";
inline constexpr char AttrIsScrollable[] = "is-scrollable";
inline constexpr char AttrUnclipLevel[] = "unclip-level";
inline constexpr char AttrIsDynamic[] = "is-dynamic";
inline constexpr char AttrIsForceNonDynamic[] = "is-force-non-dynamic";
inline constexpr char AttrZIndex[] = "z-index";
inline constexpr char AttrZIndexDynamicChilds[] = "z-index-dynamic-childs";
inline constexpr char AttrZIndexStaticChilds[] = "z-index-static-childs";
inline constexpr char AttrPlacementMatch[] = "placement-match";
inline constexpr char AttrHint[] = "hint";
// A view that stands for another in hit tests (its object name).
inline constexpr char AttrRedirectGetViewAt[] = "redirect-get-view-at";
inline constexpr char AttrIsWeakHide[] = "is-weak-hide";
// On a root view: the full name of the window object that shows the tree.

// Keywords of "placement"
inline constexpr char PlacementInline[] = "inline";
inline constexpr char PlacementFull[] = "full";
inline constexpr char PlacementTop[] = "top";
inline constexpr char PlacementBottom[] = "bottom";
inline constexpr char PlacementLeft[] = "left";
inline constexpr char PlacementRight[] = "right";
inline constexpr char PlacementOverlay[] = "overlay";
inline constexpr char PlacementWindowOverlay[] = "window-overlay";
inline constexpr char PlacementMatch[] = "match";
inline constexpr char PlacementScrollerH[] = "scroller-h";
inline constexpr char PlacementScrollerV[] = "scroller-v";
inline constexpr char PlacementScrollerP[] = "scroller-p";

// Keywords of the alignments ("left", "right", "top" and "bottom" as above)
inline constexpr char AlignCenter[] = "center";

// Keywords of the sizes
inline constexpr char SizeFull[] = "full";
inline constexpr char SizeBalanced[] = "balanced";
inline constexpr char SizeCompact[] = "compact";
inline constexpr char SizeFullCompact[] = "full-compact";
inline constexpr char SizeAuto[] = "auto";

// State attributes of a view and of "ui:view-state"
inline constexpr char AttrColorState[] = "color-state";
inline constexpr char AttrImageSetRange[] = "image-set-range";
inline constexpr char AttrHasViewStates[] = "has-view-states";
inline constexpr char AttrStateName[] = "state-name";
inline constexpr char AttrStateAttrs[] = "state-attrs";
inline constexpr char AttrDuration[] = "duration";
inline constexpr char AttrMorphDuration[] = "morph-duration";

// Attributes of "ui:view-command"
inline constexpr char AttrOnEvent[] = "on-event";
inline constexpr char AttrConditionStateSet[] = "condition-state-set";
inline constexpr char AttrConditionStateUnset[] = "condition-state-unset";
inline constexpr char AttrRunEvent[] = "run-event";
inline constexpr char AttrRunEventTarget[] = "run-event-target";
inline constexpr char AttrRunEventParams[] = "run-event-params";
inline constexpr char AttrRunEventForwardParams[] = "run-event-forward-params";
inline constexpr char AttrIsRunEventBridged[] = "is-run-event-bridged";
inline constexpr char AttrSetState[] = "set-state";
inline constexpr char AttrUnsetState[] = "unset-state";
inline constexpr char AttrToggleState[] = "toggle-state";
inline constexpr char AttrStateTarget[] = "state-target";
inline constexpr char AttrSetAttr[] = "set-attr";
inline constexpr char AttrSetAttrTarget[] = "set-attr-target";
inline constexpr char AttrSetAttrValue[] = "set-attr-value";
inline constexpr char AttrToggleAttr[] = "toggle-attr";
inline constexpr char AttrToggleAttrTarget[] = "toggle-attr-target";
inline constexpr char AttrResetSharedAttr[] = "reset-shared-attr";

// Attributes of a command's parameter object and of its "ui:param-data" children
inline constexpr char AttrPopupTag[] = "popup-tag";
// Arguments of the "popup-toggle" that shows an error (CView::showError)
inline constexpr char ArgDoShowError[] = "do-showerror";
inline constexpr char ArgIsPopupToggleAlwaysCreate[] = "is-popup-toggle-always-create";
inline constexpr char ArgTitleMessage[] = "title-message";
inline constexpr char ArgIsCopyToClipboardHidden[] = "is-copy-to-clipboard-hidden";
inline constexpr char ArgOwnerWindow[] = "owner-window";
// The class of the error window a view opens
inline constexpr char AttrWinErrorMessageTag[] = "win-error-message-tag";
// The vertical scroll bar of a scrollable view, from the view
inline constexpr char PathScrollerVBar[] = ".scroller-v.bar";
inline constexpr char AttrParamDataAttr[] = "attr";
inline constexpr char AttrParamDataValue[] = "value";

// Control-event attributes
inline constexpr char AttrIsClickThrough[] = "is-click-through";
inline constexpr char AttrIsFocusable[] = "is-focusable";
inline constexpr char AttrIsIntercepting[] = "is-intercepting";
inline constexpr char AttrIsInterceptingAllowChilds[] = "is-intercepting-allow-childs";
inline constexpr char AttrIsInterceptingHoverOther[] = "is-intercepting-hover-other";

// Events of the state layer, and the argument of "set-state" and "unset-state"
inline constexpr char EventSetState[] = "set-state";
inline constexpr char EventTimer[] = "timer";
inline constexpr char EventUnsetState[] = "unset-state";
inline constexpr char ArgState[] = "state";
// Pseudo-event of the commands, run when no transition is left running
inline constexpr char EventStateReady[] = "state-ready";

// Control events
inline constexpr char EventBlur[] = "blur";
inline constexpr char EventFocus[] = "focus";
inline constexpr char EventKeyRelease[] = "key-release";
inline constexpr char EventMouseCancel[] = "mouse-cancel";
inline constexpr char EventMouseCancelR[] = "mouse-cancel-r";
inline constexpr char EventMouseEnter[] = "mouse-enter";
inline constexpr char EventMouseEnterTop[] = "mouse-enter-top";
inline constexpr char EventMouseExitTop[] = "mouse-exit-top";
inline constexpr char EventMouseTopExit[] = "mouse-top-exit";
inline constexpr char EventMousePress[] = "mouse-press";
inline constexpr char EventMousePressR[] = "mouse-press-r";
inline constexpr char EventMouseRelease[] = "mouse-release";
inline constexpr char EventMouseReleaseR[] = "mouse-release-r";
inline constexpr char EventMouseXButtonPress[] = "mouse-xbutton-press";
inline constexpr char EventMouseXButtonRelease[] = "mouse-xbutton-release";
// Events of the window object that views use
inline constexpr char EventRender[] = "render";
inline constexpr char EventFocusLost[] = "focus-lost";

// Attributes of CView with handlers, in registration order
inline constexpr char AttrBrushSet[] = "brush-set";
inline constexpr char AttrColor[] = "color";
inline constexpr char AttrImageSet[] = "image-set";
// (AttrImageSetRange above)
inline constexpr char AttrIsGradientAnimated[] = "is-gradient-animated";
inline constexpr char AttrPalette[] = "palette";

// Events of CView, in registration order
// "close-window" (EventCloseWindow) is one of the window names.
inline constexpr char EventDynamicPaletteUpdated[] = "dynamic-palette-updated";
inline constexpr char EventGradientTimer[] = "gradient-timer";
inline constexpr char EventPreCloseWindow[] = "pre-close-window";
inline constexpr char EventPopupClosed[] = "popup-closed";
inline constexpr char EventPopupCreated[] = "popup-created";
inline constexpr char EventPopupResult[] = "popup-result";
inline constexpr char EventPopupToggle[] = "popup-toggle";

// Arguments of "popup-toggle" and what the popup is given
inline constexpr char ArgShiftX[] = "shift-x";
inline constexpr char ArgShiftY[] = "shift-y";
inline constexpr char ArgIsSameWidth[] = "is-same-width";
inline constexpr char ArgWidthModif[] = "width-modif";
inline constexpr char ArgTag[] = "tag";
inline constexpr char ArgPopupWidth[] = "popup-width";
// "popup-result": the view that forwarded it, and where a view forwards it.
inline constexpr char ArgSource[] = "source";
// "popup-result": a stepping gesture whose changes combine into one undo step
inline constexpr char ArgCombineChanges[] = "combine-changes";
inline constexpr char AttrPopupResultTarget[] = "popup-result-target";
inline constexpr char EventRequestViewAreaUpdates[] = "request-view-area-updates";

// Attributes that CView's init reads
inline constexpr char AttrIsAutoRatio[] = "is-auto-ratio";
inline constexpr char AttrDebugArea[] = "debug-area";
inline constexpr char AttrSharedColor[] = "shared-color";
inline constexpr char AttrDisabledColor[] = "disabled-color";
inline constexpr char AttrColorSlots[] = "color-slots";
inline constexpr char AttrIsWindowDraggable[] = "is-window-draggable";

// Attributes of "ui:view-color-slot" (and "color" above)
inline constexpr char AttrSlotIndex[] = "slot-index";

// Colour names: the default base, the disabled colours, the slot piece that
// stands for the base colour itself
inline constexpr char ColorPanel[] = "Panel";
inline constexpr char ColorDisabled[] = "Disabled";
inline constexpr char ColorDisabledText[] = "DisabledText";
inline constexpr char ColorSlotBase[] = ".";

// Events of the views' area reports (the window's are in WindowNames.h)
inline constexpr char EventViewAreaUpdate[] = "view-area-update";
inline constexpr char EventUpdateScroller[] = "update-scroller";
inline constexpr char EventViewReady[] = "view-ready";

// The state that entering a view sets and leaving it unsets
inline constexpr char StateHover[] = "hover";

// The style switches ("ui:style"): the four inputs and the attributes derived from
// them, which views read through schemes.
inline constexpr char TagStyle[] = "ui:style";
inline constexpr char AttrUIFlatPanels[] = "ui-flat-panels";
inline constexpr char AttrUIShadows[] = "ui-shadows";
inline constexpr char AttrUISpotlight[] = "ui-spotlight";
inline constexpr char AttrUITextures[] = "ui-textures";
inline constexpr char AttrIsGlobalLightHidden[] = "is-global-light-hidden";
inline constexpr char AttrIsShadowHidden[] = "is-shadow-hidden";
inline constexpr char AttrTitleFrameSpread[] = "title-frame-spread";
inline constexpr char AttrOverlayGradientOpacity[] = "overlay-gradient-opacity";
inline constexpr char AttrScrollerShadowOpacity[] = "scroller-shadow-opacity";
inline constexpr char AttrOverlayTextureOpacity[] = "overlay-texture-opacity";
inline constexpr char AttrPanelColor[] = "panel-color";
inline constexpr char AttrPanelGradientColor[] = "panel-gradient-color";
// Palette colours the style names for panels, besides "Panel" (ColorPanel).
inline constexpr char ColorPanelGradient[] = "PanelGradient";
inline constexpr char ColorRealisticPanel[] = "RealisticPanel";
inline constexpr char ColorRealisticPanelGradient[] = "RealisticPanelGradient";

} // namespace zek::names

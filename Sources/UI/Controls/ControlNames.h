#pragma once
#include "ViewNames.h"  // the alignment keywords the controls share
#include "UIParamNames.h"  // "shared-attribute"
#include "VizNames.h"      // "is-active"
#include "WindowNames.h"   // "timer-tag", "interval", "tick"
#include "TextNames.h"     // "font-name", "text-alignment", "text-color"
#include "AudioNames.h"    // "scale"
#include "ControlSurfaceNames.h"  // "update-fps", "is-vertical"
#include "GraphNames.h"    // "control-surface"

// Tags and attributes of the standard controls.
namespace zek::names {

// Class tags
inline constexpr char TagFrame[] = "ui:frame";
inline constexpr char TagShadow[] = "ui:shadow";
inline constexpr char TagPicture[] = "ui:picture";
inline constexpr char TagGradientBase[] = "ui:gradient-base";
inline constexpr char TagSpotlightBase[] = "ui:spotlight-base";
inline constexpr char TagStatusLineController[] = "ui:status-line-controller";
inline constexpr char TagPluginInfoList[] = "ui:plugin-infolist";
inline constexpr char TagWindowDrag[] = "ui:window-drag";
inline constexpr char TagWinErrorMessage[] = "ui:win-error-message";

// Attributes of "ui:frame" and "ui:shadow", read once by init
inline constexpr char AttrHasBorders[] = "has-borders";
inline constexpr char AttrIsFixedFrame[] = "is-fixed-frame";
inline constexpr char AttrIsIgnoreColorOpacity[] = "is-ignore-color-opacity";
inline constexpr char AttrIsTexturedBackground[] = "is-textured-background";
inline constexpr char AttrTexturedBackgroundOffsetX[] = "textured-background-offset-x";
inline constexpr char AttrSecondLayerColor[] = "second-layer-color";

// Attributes of "ui:picture", read once by init
inline constexpr char AttrPicAlignmentH[] = "pic-alignment-h";
inline constexpr char AttrPicAlignmentV[] = "pic-alignment-v";
inline constexpr char AttrCrop[] = "crop";
inline constexpr char AttrIsTilingX[] = "is-tiling-x";
inline constexpr char AttrIsTilingY[] = "is-tiling-y";

// Button tags
inline constexpr char TagButtonBase[] = "ui:button-base";
inline constexpr char TagButtonAB[] = "ui:button-ab";
inline constexpr char TagButtonOK[] = "ui:button-ok";
inline constexpr char TagCaption[] = "ui:caption";
inline constexpr char TagColorFill[] = "ui:color-fill";

// Attributes of "ui:button-base"
inline constexpr char AttrImageSetIndex[] = "image-set-index";
inline constexpr char AttrIsItemListEmpty[] = "is-item-list-empty";
inline constexpr char AttrIsTempPushed[] = "is-temp-pushed";
inline constexpr char AttrSelectedItem[] = "selected-item";
inline constexpr char AttrIsMouseWheelDisabled[] = "is-mouse-wheel-disabled";
inline constexpr char AttrIsPicture[] = "is-picture";
inline constexpr char AttrIsXButtonAllowed[] = "is-x-button-allowed";
inline constexpr char AttrIsInverse[] = "is-inverse";
inline constexpr char AttrIsCheckbox[] = "is-checkbox";
inline constexpr char AttrIsRightClickAllowed[] = "is-right-click-allowed";
inline constexpr char AttrItemList[] = "item-list";
inline constexpr char AttrIsValueUndefined[] = "is-value-undefined";
// Read from the global settings object

// Events of "ui:button-base"
inline constexpr char EventItemListUpdated[] = "item-list-updated";
inline constexpr char EventPopupToggleCheckPress[] = "popup-toggle-check-press";
inline constexpr char EventPopupToggleCheckRelease[] = "popup-toggle-check-release";
inline constexpr char EventSharedAttrToggle[] = "shared-attr-toggle";

// The button's view states ("hover" is the views' own)
inline constexpr char StatePushed[] = "pushed";
inline constexpr char StateActive[] = "active";
inline constexpr char StateTempPushed[] = "temp-pushed";
inline constexpr char StateHoverPushed[] = "hover pushed";
inline constexpr char StateBState[] = "b-state";

// The child UI parameter of a switch
inline constexpr char ChildUIParamActivity[] = ".ui-param-activity";

// "ui:button-ab"
inline constexpr char AttrCopyButtonPath[] = "copy-button-path";
inline constexpr char EventCopyButtonReady[] = "copy-button-ready";
inline constexpr char PathPluginControl[] = "ui.plugin-control";
inline constexpr char ChildUIParamABState[] = ".ui-param-ab-state";
inline constexpr char ChildLabels[] = ".labels";
inline constexpr char ChildLabelA[] = ".labels.a";
inline constexpr char ChildLabelB[] = ".labels.b";

// "ui:button-ok"
inline constexpr char AttrOKTitle[] = "ok-title";
inline constexpr char AttrOKTitleTimeout[] = "ok-title-timeout";
inline constexpr char EventHideOKTitle[] = "hide-ok-title";
inline constexpr char EventShowOKTitle[] = "show-ok-title";
inline constexpr char ChildOKWaitTimer[] = "ok-wait-timer";

// "ui:caption": "font-name", "text-alignment", "text-alignment-v" and "text-color"
// of the text names.

// Attributes of "ui:gradient-base", read once by init
inline constexpr char AttrIsRgbMode[] = "is-rgb-mode";
inline constexpr char AttrMultTop[] = "mult-top";
inline constexpr char AttrMultCenter[] = "mult-center";
inline constexpr char AttrMultBottom[] = "mult-bottom";
inline constexpr char AttrColorTop[] = "color-top";
inline constexpr char AttrColorCenter[] = "color-center";
inline constexpr char AttrColorBottom[] = "color-bottom";

// Attributes of "ui:spotlight-base" ("brightness", "color" and the offsets are shared names)
inline constexpr char AttrUseWindowSizeCenter[] = "use-window-size-center";
inline constexpr char AttrCenterX[] = "center-x";
inline constexpr char AttrCenterY[] = "center-y";
inline constexpr char AttrRadius[] = "radius";

// "ui:plugin-infolist": its child of entries, and what it publishes ("sel-next" and
// "sel-prev" are the curve editor's event names; "title" and "url" the windows')
inline constexpr char PluginInfoListEntries[] = ".plugins";
inline constexpr char AttrCurrentText[] = "current-text";
inline constexpr char AttrCurrentTitle[] = "current-title";
inline constexpr char AttrCurrentUrl[] = "current-url";

// "ui:win-error-message": puts its "title-message" on the clipboard
inline constexpr char EventCopyToClipboard[] = "copy-to-clipboard";

// The progress window: created from the run-time template "ui:progress-bar" as the
// child "progress-bar" of its owner. The template's buttons run "progress-cancel"
// and "progress-pause" on the window.
inline constexpr char TemplateProgressBar[] = "ui:progress-bar";
inline constexpr char NameProgressBar[] = "progress-bar";
inline constexpr char AttrDoShowOverallProgress[] = "do-show-overall-progress";
inline constexpr char AttrDoShowPauseButton[] = "do-show-pause-button";
inline constexpr char AttrPathCurrentBarFill[] = "path-current-bar-fill";
inline constexpr char AttrPathOverallBarFill[] = "path-overall-bar-fill";
inline constexpr char AttrCurrentCaption[] = "current-caption";
inline constexpr char EventProgressCancel[] = "progress-cancel";
inline constexpr char EventProgressPause[] = "progress-pause";

// "ui:group-label": the labels of the routing-label list named by
// "audio-routing-labels", joined; it follows the list's "values-changed".
inline constexpr char TagGroupLabel[] = "ui:group-label";
inline constexpr char AttrAudioRoutingLabels[] = "audio-routing-labels";
inline constexpr char EventAudioRoutingChange[] = "audio-routing-change";
inline constexpr char GroupLabelSeparator[] = ", ";
inline constexpr char GroupLabelNoChannels[] = "No active channels";

// "ui:last-check-date": opens the version-check page through its ".url-opener" on
// "check" and shows the date of the last check, stored in the local application
// data, in its "title" template at "%date%".
inline constexpr char TagLastCheckDate[] = "ui:last-check-date";
inline constexpr char EventCheck[] = "check";
inline constexpr char PathURLOpener[] = ".url-opener";
inline constexpr char ItemLastCheckDate[] = "last-check-date";
inline constexpr char LastCheckDateField[] = "%date%";

// "ui:readout": one element of a UI parameter as text, typed into through its
// edit box and, with a gesture controller, dragged and wheeled. Its children are
// the parameter "ui-param" and the controller "ui-param-controller".
inline constexpr char TagReadOut[] = "ui:readout";
inline constexpr char TemplateRulerReadOut[] = "ui:ruler-readout";
inline constexpr char AttrSharedAttributeName[] = "shared-attribute-name";
inline constexpr char AttrDefaultValue[] = "default-value";
inline constexpr char AttrNeedsUIParamController[] = "needs-ui-param-controller";
inline constexpr char AttrIsVerticalController[] = "is-vertical-controller";
inline constexpr char AttrUIParamControllerTag[] = "ui-param-controller-tag";
inline constexpr char NameReadOutUIParam[] = "ui-param";

// The gesture controller "ui:ui-param-controller", the child "ui-param-controller" of
// the controls that use it ("control-surface" is the graphs' name, "update-fps" and
// "is-vertical" the curve editor's, "ui-param-count" the control array's; the event
// "scale" and its argument are the audio parameters' "scale")
inline constexpr char TagUIParamController[] = "ui:ui-param-controller";
inline constexpr char NameUIParamController[] = "ui-param-controller";
inline constexpr char AttrUIParam[] = "ui-param";
inline constexpr char AttrDragModifier[] = "drag-modifier";
inline constexpr char AttrForcedMasterController[] = "forced-master-controller";
inline constexpr char AttrScaleReadout[] = "scale-readout";
inline constexpr char AttrIsAxisZero[] = "is-axis-zero";
inline constexpr char AttrIsParamMinMaxEnabled[] = "is-param-min-max-enabled";
inline constexpr char AttrUseFirstElementReset[] = "use-first-element-reset";
inline constexpr char AttrSensitivity[] = "sensitivity";
inline constexpr char EventStartShift[] = "start-shift";
inline constexpr char EventAdvanceShift[] = "advance-shift";
inline constexpr char EventFinishShift[] = "finish-shift";
inline constexpr char EventStartScale[] = "start-scale";
inline constexpr char EventAdvanceScale[] = "advance-scale";
inline constexpr char EventFinishScale[] = "finish-scale";

// "ui:simple-slider": its thumb's base colour and the thumb's colour state under the
// pointer ("CSSliderBarPit" and "Shadow" are the curve editor's)
inline constexpr char TagSimpleSlider[] = "ui:simple-slider";
inline constexpr char ColorSliderBar[] = "CSSliderBar";
inline constexpr char const* ColorStateHover = HoverSuffix;

// "ui:scroller-bar" ("offset-x", "ratio-x", "update-scroller" and the other scrolling
// names are the views'); its container's view state "shown" gives the container its
// thickness
inline constexpr char TagScrollerBar[] = "ui:scroller-bar";
inline constexpr char AttrIsResizeable[] = "is-resizeable";
inline constexpr char AttrIsShowRealRange[] = "is-show-real-range";
inline constexpr char AttrIsSnapshotsEnabled[] = "is-snapshots-enabled";
inline constexpr char AttrScrollFastFPS[] = "scroll-fast-fps";
inline constexpr char AttrScrollFrameSize[] = "scroll-frame-size";
inline constexpr char AttrScrollHoldTime[] = "scroll-hold-time";
inline constexpr char AttrScrollScreensPerSecond[] = "scroll-screens-per-second";
inline constexpr char AttrScrollStepSize[] = "scroll-step-size";
// The timer's name, and the event its ticks run on the bar
inline constexpr char AttrScrollTimer[] = "scroll-timer";
inline constexpr char AttrScrolledView[] = "scrolled-view";
inline constexpr char ArgIsPan[] = "is-pan";
inline constexpr char EventChangeRatioBy[] = "change-ratio-by";
inline constexpr char EventScrollStart[] = "scroll-start";
inline constexpr char EventScrollStop[] = "scroll-stop";
inline constexpr char EventScrolledViewChanged[] = "scrolled-view-changed";
inline constexpr char EventSwitchSnapshot[] = "switch-snapshot";
inline constexpr char ChildUIParamOffset[] = ".ui-param-offset";
inline constexpr char ChildUIParamRatio[] = ".ui-param-ratio";
inline constexpr char StateShown[] = "shown";
inline constexpr char ColorSlotEdge[] = "Edge";
inline constexpr char ColorStateHilite[] = "Hilite";

// Button-row selectors ("ui:selector-fps", "ui:selector-group"): the row's attributes,
// what each made button carries, and the events its seven commands run on the selector
inline constexpr char TagSelectorFPS[] = "ui:selector-fps";
inline constexpr char TagSelectorGroup[] = "ui:selector-group";
inline constexpr char AttrActiveButton[] = "active-button";
inline constexpr char AttrButtonTitleList[] = "button-title-list";
inline constexpr char AttrButtonCount[] = "button-count";
inline constexpr char AttrButtonTag[] = "button-tag";
inline constexpr char AttrRunEventParamsTag[] = "run-event-params-tag";
inline constexpr char AttrParamDataTag[] = "param-data-tag";
inline constexpr char AttrViewCommandTag[] = "view-command-tag";
inline constexpr char AttrButtonWidth[] = "button-width";
inline constexpr char AttrButtonHeight[] = "button-height";
inline constexpr char AttrButtonColor[] = "button-color";
inline constexpr char AttrButtonInnerBorder[] = "button-inner-border";
inline constexpr char AttrRealTitle[] = "real-title";
inline constexpr char NameButtonPrefix[] = "button";
inline constexpr char NameParamRecord[] = "param";
inline constexpr char EventButtonReleased[] = "button-released";
inline constexpr char EventButtonEnter[] = "button-enter";
inline constexpr char EventButtonExit[] = "button-exit";
inline constexpr char EventButtonCancelledR[] = "button-cancelled-r";
inline constexpr char EventButtonPressedR[] = "button-pressed-r";
inline constexpr char EventButtonReleasedR[] = "button-released-r";
inline constexpr char EventButtonXButton[] = "button-xbutton";
inline constexpr char EventRebuildButtons[] = "rebuild-buttons";
// The group row: its opposite row and its label's two titles
inline constexpr char AttrGroupSelectorOpposite[] = "group-selector-opposite";
inline constexpr char AttrGroupLabel[] = "group-label";
inline constexpr char TitleGroup[] = "Group";
inline constexpr char TitleNoGroups[] = "No groups";

// The scale drop-down ("ui:selector-scale")
inline constexpr char TagSelectorScale[] = "ui:selector-scale";
inline constexpr char AttrDropdownButtonPath[] = "dropdown-button-path";
inline constexpr char EventSelectScale[] = "select-scale";

// The undo history view ("ui:history"): its children, and the client's announcement
inline constexpr char TagHistory[] = "ui:history";
inline constexpr char AttrIsLogEnabled[] = "is-log-enabled";
inline constexpr char ChildButtonUndo[] = ".button-undo";
inline constexpr char ChildButtonRedo[] = ".button-redo";
inline constexpr char ChildButtonSelect[] = ".button-select";
inline constexpr char ChildHistoryList[] = ".history-list";
inline constexpr char EventHistoryChange[] = "history-change";
inline constexpr char EventRedoClicked[] = "redo-clicked";
inline constexpr char EventUndoClicked[] = "undo-clicked";
inline constexpr char EventUndoHistoryChanged[] = "undo-history-changed";

// The parameter group controller ("ui:param-group-controller"); "copy-group" is the
// curve editor's name
inline constexpr char TagParamGroupController[] = "ui:param-group-controller";
inline constexpr char AttrObject[] = "object";
inline constexpr char EventResetGroup[] = "reset-group";

// The colour picker: its tag, the paths of the objects it wires together and its
// events ("color-list", "update-timer" (attribute and event), "tone", "contrast", "title" and
// "shared-attribute-value" come from the names headers above)
inline constexpr char TagColorPicker[] = "ui:color-picker";
inline constexpr char AttrColorFill[] = "color-fill";
inline constexpr char AttrColorListObject[] = "color-list-object";
inline constexpr char AttrColorReadout[] = "color-readout";
inline constexpr char AttrContrastParam[] = "contrast-param";
inline constexpr char AttrGrad[] = "grad";
inline constexpr char AttrGradSelector[] = "grad-selector";
inline constexpr char AttrOpacityParam[] = "opacity-param";
inline constexpr char AttrSpec[] = "spec";
inline constexpr char AttrSpecSelector[] = "spec-selector";
inline constexpr char EventColorIndexUpdate[] = "color-index-update";
inline constexpr char EventColorReadoutChanged[] = "color-readout-changed";
inline constexpr char EventContrastUpdate[] = "contrast-update";
inline constexpr char EventOpacityUpdate[] = "opacity-update";

} // namespace zek::names

#pragma once
#include "ViewNames.h"  // the alignment keywords the controls share
#include "UIParamNames.h"  // "shared-attribute"
#include "VizNames.h"      // "is-active"
#include "WindowNames.h"   // "timer-tag", "interval", "tick"
#include "TextNames.h"     // "font-name", "text-alignment", "text-color"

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
inline constexpr char EventOnAB[] = "on-ab";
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

} // namespace zek::names

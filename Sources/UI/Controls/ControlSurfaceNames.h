#pragma once
#include "UIParamNames.h"  // "min-max", "min-max-update", "reset", "interface-client", "is-log", "scale-power"
#include "ListNames.h"     // "color-swatch"
#include "ViewNames.h"     // "color", "top", "bottom", "is-hidden", "dynamic-palette-updated", "x", "y", "ui.palette",
                           // "update-timer", "tick", "interval"
#include "TextNames.h"     // "update-fps", "auto-scroll-timer"

// Tags, attributes, events and child names of the curve editor: the control
// surface ("ui:control-surface") and its layers ("ui:control-surface-layer").
namespace zek::names {

// Class tags
inline constexpr char TagControlSurface[] = "ui:control-surface";
inline constexpr char TagControlSurfaceLayer[] = "ui:control-surface-layer";
inline constexpr char TagCSPoint[] = "ui:cs-point";

// Fixed objects the surface binds

// Attributes the surface reads in init
inline constexpr char AttrRuler[] = "ruler";
inline constexpr char AttrBrushSizeHorizonSegment[] = "brush-size-horizon-segment";
inline constexpr char AttrBrushSizeHoveredSegment[] = "brush-size-hovered-segment";
inline constexpr char AttrBrushSizeSegment[] = "brush-size-segment";
inline constexpr char AttrFreehandRightButtonDelta[] = "freehand-right-button-delta";
inline constexpr char AttrCopyFreqToClipboard[] = "copy-freq-to-clipboard";
inline constexpr char AttrIsDblclickAddPoint[] = "is-dblclick-add-point";
inline constexpr char AttrIsDrawSegments[] = "is-draw-segments";
inline constexpr char AttrIsExportX[] = "is-export-x";
inline constexpr char AttrIsExportY[] = "is-export-y";
inline constexpr char AttrIsExportBW[] = "is-export-bw";
inline constexpr char AttrIsExportDyn[] = "is-export-dyn";
inline constexpr char AttrIsFreehandModeAllowed[] = "is-freehand-mode-allowed";
inline constexpr char AttrIsGainShown[] = "is-gain-shown";
inline constexpr char AttrIsReadoutPositionFixed[] = "is-readout-position-fixed";
inline constexpr char AttrIsScaleMultiplePoints[] = "is-scale-multiple-points";
inline constexpr char AttrIsSelectionAreaEnabled[] = "is-selection-area-enabled";
inline constexpr char AttrIsSimpleXYIgnoreMinMax[] = "is-simple-xy-ignore-minmax";
inline constexpr char AttrIsSimpleXYParamMode[] = "is-simple-xy-param-mode";
inline constexpr char AttrIsSnapAddBand[] = "is-snap-add-band";
inline constexpr char AttrIsSweepingEnabled[] = "is-sweeping-enabled";
inline constexpr char AttrIsZoomingEnabled[] = "is-zooming-enabled";
inline constexpr char AttrMaxPointNumberShown[] = "max-point-number-shown";
inline constexpr char AttrMaxPointNumberShownGroups[] = "max-point-number-shown-groups";
inline constexpr char AttrIsShowHairlines[] = "is-show-hairlines";
inline constexpr char AttrSegmentUnderlayColor[] = "segment-underlay-color";
inline constexpr char AttrColorizedBandsColorModifier[] = "colorized-bands-color-modifier";
inline constexpr char AttrAddBandAutoTypes[] = "add-band-auto-types";
inline constexpr char AttrGraph[] = "graph";
inline constexpr char AttrScrollerBaseViewX[] = "scroller-base-view-x";
inline constexpr char AttrScrollerBaseViewY[] = "scroller-base-view-y";
inline constexpr char AttrScrollerBaseViewYAlt[] = "scroller-base-view-y-alt";
inline constexpr char AttrSpectrumContainer[] = "spectrum-container";
inline constexpr char AttrAutoScrollTimer[] = "auto-scroll-timer";
inline constexpr char AttrZoomInLabel[] = "zoom-in-label";
// Read when a gesture ends
inline constexpr char AttrUnholdTime[] = "unhold-time";

// Attribute handlers of the surface
inline constexpr char AttrColorizedBandsEnable[] = "colorized-bands-enable";
inline constexpr char AttrIsBandHidingEnabled[] = "is-band-hiding-enabled";
inline constexpr char AttrIsCrosshairShown[] = "is-crosshair-shown";
inline constexpr char AttrIsGluedMode[] = "is-glued-mode";
inline constexpr char AttrIsSliderMode[] = "is-slider-mode";
inline constexpr char AttrUIStyleShadowHidden[] = "ui-style-shadow-hidden";

// Exported read-outs
inline constexpr char AttrCurposActiveColor[] = "curpos-active-color";
inline constexpr char AttrCurposAlignment[] = "curpos-alignment";
inline constexpr char AttrCurposBandSel[] = "curpos-band-sel";
inline constexpr char AttrCurposHideLabels[] = "curpos-hide-labels";
inline constexpr char AttrCurposHideSpectrum[] = "curpos-hide-spectrum";
inline constexpr char AttrCurposHideValues[] = "curpos-hide-values";
inline constexpr char AttrCurposHideTDValues[] = "curpos-hide-td-values";
inline constexpr char AttrCurposX[] = "curpos-x";
inline constexpr char AttrCurposNote[] = "curpos-note";
inline constexpr char AttrCurposDetune[] = "curpos-detune";
inline constexpr char AttrCurposXNorm[] = "curpos-x-norm";
inline constexpr char AttrCurposY[] = "curpos-y";
inline constexpr char AttrCurposYOpacity[] = "curpos-y-opacity";
inline constexpr char AttrCurposYAlt[] = "curpos-y-alt";
inline constexpr char AttrCurposBW[] = "curpos-bw";
inline constexpr char AttrCurposBWOpacity[] = "curpos-bw-opacity";
inline constexpr char AttrCurposDyn[] = "curpos-dyn";
inline constexpr char AttrCurposDynOpacity[] = "curpos-dyn-opacity";
inline constexpr char AttrCurposDBDelta[] = "curpos-db-delta";
inline constexpr char AttrCurposDBDeltaOpacity[] = "curpos-db-delta-opacity";
inline constexpr char AttrCurrentGraphPoint[] = "current-graph-point";
inline constexpr char ValueCurposActiveColor[] = "Default";

// Events of the surface (handlers) and the events it sends or hears
inline constexpr char EventCSVLoad[] = "csv-load";
inline constexpr char EventCSVSave[] = "csv-save";
inline constexpr char EventCopyGroup[] = "copy-group";
inline constexpr char EventDisableFreeformDrawing[] = "disable-freeform-drawing";
inline constexpr char EventFreqNotifyTimer[] = "freq-notify-timer";
inline constexpr char EventPerformCSVLoad[] = "perform-csv-load";
inline constexpr char EventPerformCSVSave[] = "perform-csv-save";
inline constexpr char EventSelNext[] = "sel-next";
inline constexpr char EventSelPrev[] = "sel-prev";
inline constexpr char EventToggleFreeformDrawing[] = "toggle-freeform-drawing";
inline constexpr char EventUnholdTimer[] = "unhold-timer";
inline constexpr char EventOnCSVLoad[] = "on-csv-load";
inline constexpr char EventOnCSVSave[] = "on-csv-save";
// CSV import and export: the layout, the failures the declarations show, the
// dialog's result arguments and the undo step.
inline constexpr char AttrCSVTableFormat[] = "csv-table-format";
inline constexpr char EventErrorCSVLoad[] = "error-csv-load";
inline constexpr char EventErrorCSVSave[] = "error-csv-save";
inline constexpr char ArgDialogPath[] = "path";
inline constexpr char ArgDialogFilename[] = "filename";
inline constexpr char UndoCSVFileLoad[] = "CSV file load";
inline constexpr char EventControlSurfaceReady[] = "control-surface-ready";
inline constexpr char EventColorizedBandsEnableChanged[] = "colorized-bands-enable-changed";

// Child names of the surface
inline constexpr char NameUnholdTimer[] = "unhold-timer";

// The drawing side: the slider count's event and the hairline overlays, one per
// slider, made from the template "hairlines-tag" names, each with two rulers.
inline constexpr char EventSliderCountChanged[] = "slider-count-changed";
inline constexpr char AttrHairlinesTag[] = "hairlines-tag";
inline constexpr char AttrRulerStepping[] = "ruler-stepping";
inline constexpr char NameHairlines[] = "hairlines";
inline constexpr char PathHairlineRuler1[] = ".ruler1";
inline constexpr char PathHairlineRuler2[] = ".ruler2";
// The point-number labels, made from the template "point-num-tag" names.
inline constexpr char AttrPointNumTag[] = "point-num-tag";
inline constexpr char NamePointNum[] = "point-num";
// Base colour names of the painting pass
inline constexpr char ColorSliderBarPit[] = "CSSliderBarPit";
inline constexpr char ColorShadow[] = "Shadow";
inline constexpr char ColorPoint[] = "CSPoint";
inline constexpr char ColorSelectLine[] = "CSSelectLine";
inline constexpr char ColorHoverSuffix[] = "_Hover";

// Attributes of a layer
inline constexpr char AttrBasePointNum[] = "base-point-num";
inline constexpr char AttrFreeformDrawingDistanceThreshold[] = "freeform-drawing-distance-threshold";
inline constexpr char AttrFreeformDrawingPointCount[] = "freeform-drawing-point-count";
inline constexpr char AttrIsBalanced[] = "is-balanced";
inline constexpr char AttrIsDragSegments[] = "is-drag-segments";
inline constexpr char AttrIsFixedX[] = "is-fixed-x";
inline constexpr char AttrIsFixedY[] = "is-fixed-y";
inline constexpr char AttrIsSorted[] = "is-sorted";
inline constexpr char AttrIsVertical[] = "is-vertical";
inline constexpr char AttrLinkedLayer[] = "linked-layer";
inline constexpr char AttrKind[] = "kind";
inline constexpr char AttrMinDistance[] = "min-distance";
inline constexpr char AttrMinMaxX[] = "min-max-x";
inline constexpr char AttrMinMaxY[] = "min-max-y";
inline constexpr char AttrMinMaxYAlt[] = "min-max-y-alt";
inline constexpr char AttrPointCount[] = "point-count";
inline constexpr char AttrFilterModeValueList[] = "filter-mode-value-list";
// Values of "kind"
inline constexpr char KindPoint[] = "point";
inline constexpr char KindAnchor[] = "anchor";

// The parameter children of a layer
inline constexpr char NameUIParamXY[] = "ui-param-xy";
inline constexpr char NameUIParamX[] = "ui-param-x";
inline constexpr char NameUIParamY[] = "ui-param-y";
inline constexpr char NameUIParamBW[] = "ui-param-bw";
inline constexpr char NameUIParamDyn[] = "ui-param-dyn";
inline constexpr char NameUIParamFilterMode[] = "ui-param-filter-mode";
inline constexpr char NameUIParamPrevFilterMode[] = "ui-param-prev-filter-mode";
inline constexpr char NameUIParamSel[] = "ui-param-sel";
inline constexpr char NameUIParamHover[] = "ui-param-hover";
inline constexpr char NameUIParamReset[] = "ui-param-reset";
inline constexpr char NameUIParamFreeformDrawing[] = "ui-param-freeform-drawing";
inline constexpr char NameUIParamHidePoints[] = "ui-param-hide-points";

// The sweep: its temporary bands' settings and the unit labels it retitles
inline constexpr char AttrTempPointFilterMode[] = "temp-point-filter-mode";
inline constexpr char AttrTempPointAudioGroups[] = "temp-point-audio-groups";
inline constexpr char AttrTempPointLayerName[] = "temp-point-layer-name";
inline constexpr char AttrLabelUnitsX[] = "label-units-x";
inline constexpr char AttrLabelUnitsY[] = "label-units-y";
inline constexpr char TitleSweepUnitsX[] = "Hz";
inline constexpr char TitleSweepUnitsY[] = "dB";

// The right button's frequency copy: the notification made from a template
inline constexpr char AttrFreqNotifyParent[] = "freq-notify-parent";
inline constexpr char AttrFreqNotifyTag[] = "freq-notify-tag";
inline constexpr char NameFreqNotify[] = "freq-notify";
inline constexpr char PathFreqNotifyTimer[] = ".timer";

// Undo step names of the gestures
inline constexpr char UndoFilterTypeChange[] = "Filter type change";
inline constexpr char UndoPointPositionChange[] = "Control point position change";
inline constexpr char UndoPointsGroupPositionChange[] = "Control points group position change";
inline constexpr char UndoPointAdd[] = "Control point add";
inline constexpr char UndoPointRemove[] = "Control point remove";

// The filter-type pop-up of a point: the surface's window tag and the arguments
// of its "popup-toggle" beyond the view names'
inline constexpr char AttrPopupListTag[] = "popup-list-tag";
inline constexpr char UndoControlSurfaceReset[] = "Control surface reset";
inline constexpr char UndoFreeformDrawingToggle[] = "Freeform drawing mode toggle";

} // namespace zek::names

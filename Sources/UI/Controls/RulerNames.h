#pragma once
#include "ControlNames.h"        // "audio-routing-labels"
#include "ControlSurfaceNames.h" // "min-max", "ruler-stepping", "is-show-hairlines"
#include "ListNames.h"           // "values-changed"
#include "TextNames.h"           // "tab-group", "virtual-keyboard-tag", "text-alignment-v"
#include "UIParamNames.h"        // "element"
#include "ViewNames.h"           // "opacity", "hint", "view-area-update", "view-ready"
#include "WindowNames.h"         // "title"

// Tag, attributes and events of the axis ruler and its label views.
namespace zek::names {

inline constexpr char TagRuler[] = "ui:ruler";

inline constexpr char AttrLabelFormat[] = "label-format";
inline constexpr char AttrLabelShift[] = "label-shift";
inline constexpr char AttrLabelSize[] = "label-size";
inline constexpr char AttrHairlineLengths[] = "hairline-lengths";
inline constexpr char AttrIsShowLabels[] = "is-show-labels";
inline constexpr char AttrLabelFontHeight[] = "label-font-height";
inline constexpr char AttrLabelTag[] = "label-tag";
inline constexpr char AttrRulerSize[] = "ruler-size";
inline constexpr char AttrIsLabelsLinear[] = "is-labels-linear";
inline constexpr char AttrIsWaveform[] = "is-waveform";
inline constexpr char AttrLineCount[] = "line-count";
inline constexpr char AttrLineCountUIParam[] = "line-count-ui-param";
inline constexpr char AttrReadoutMax[] = "readout-max";
inline constexpr char AttrReadoutMaxTitle[] = "readout-max-title";
inline constexpr char AttrReadoutMin[] = "readout-min";
inline constexpr char AttrReadoutMinTitle[] = "readout-min-title";
inline constexpr char AttrRuledView[] = "ruled-view";
inline constexpr char AttrTitles[] = "titles";
inline constexpr char AttrIsIgnoreTitlesUpdate[] = "is-ignore-titles-update";
inline constexpr char AttrIsExportChannelsToHint[] = "is-export-channels-to-hint";

// The ruler's own handlers, and what it sends.
inline constexpr char EventUpdateRuler[] = "update-ruler";
inline constexpr char EventTitlesUpdate[] = "titles-update";
inline constexpr char EventReadoutEditBoxShown[] = "readout-editbox-shown";
inline constexpr char EventReadoutEditBoxHidden[] = "readout-editbox-hidden";
inline constexpr char EventUpdateHint[] = "update-hint";
inline constexpr char EventRulerReady[] = "ruler-ready";
inline constexpr char EventHairlinesUpdate[] = "hairlines-update";

// Optional UI parameters of a ruler, and the name of its label views.
inline constexpr char PathUIParamRulerScale[] = ".ui-param-ruler-scale";
inline constexpr char PathUIParamRulerStepping[] = ".ui-param-ruler-stepping";
inline constexpr char NameRulerLabel[] = "label";

} // namespace zek::names

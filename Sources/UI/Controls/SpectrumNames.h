#pragma once
#include "AnalyserNames.h" // "min-max-freq", "min-max-freq-update"
#include "ListNames.h"     // "color-swatch", "ui-param-tag", "values-changed"
#include "UIParamNames.h"  // "group-selector", "group-change", "min-max-update", "bridge", "ui:ui-param"
#include "VizNames.h"      // "viz-name", "inactive-timeout", "ui.viz-exchange", "freeze", "is-active"

// Attributes, children and handler names of the spectrum plot (CSpectrum).
namespace zek::names {

// The spectrum plot's attributes
inline constexpr char AttrIsStatic[] = "is-static";
inline constexpr char AttrExportSlot[] = "export-slot";
inline constexpr char AttrExportGroup[] = "export-group";
inline constexpr char AttrSlopeBridge[] = "slope-bridge";
inline constexpr char AttrSmoothingBridge[] = "smoothing-bridge";
inline constexpr char AttrGroupSelectorBase[] = "group-selector-base";
inline constexpr char AttrColorIndex[] = "color-index";
inline constexpr char AttrGainShift[] = "gain-shift";
inline constexpr char AttrMinMax[] = "min-max";

// The spectrum plot's children
inline constexpr char NameUIParamFilledDisplay[] = "ui-param-filled-display";
inline constexpr char NameUIParamStaticFilledDisplay[] = "ui-param-static-filled-display";
inline constexpr char NameUIParamSlope[] = "ui-param-slope";
inline constexpr char NameUIParamSmoothing[] = "ui-param-smoothing";
inline constexpr char PathAudioChannelList[] = ".audio-channel-list";
inline constexpr char PathAudioChannelNames[] = ".audio-channel-names";
inline constexpr char PathAudioGroupName[] = ".audio-group-name";

// The spectrum plot's handler names
inline constexpr char HandlerAudioChannelListUpdate[] = "audio-channel-list-update";
inline constexpr char HandlerAudioChannelNamesUpdate[] = "audio-channel-names-update";
inline constexpr char HandlerAudioGroupNameUpdate[] = "audio-group-name-update";
inline constexpr char HandlerMinMaxUpdate[] = "min-max-update";

} // namespace zek::names

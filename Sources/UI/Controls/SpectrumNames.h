#pragma once
#include "AnalyserNames.h" // "min-max-freq", "min-max-freq-update"
#include "ListNames.h"     // "color-swatch", "ui-param-tag", "values-changed"
#include "UIParamNames.h"  // "group-selector", "group-change", "min-max", "min-max-update", "bridge", "ui:ui-param"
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

// The spectrum container's attributes
namespace zek::names {

inline constexpr char AttrSpectrumTag[] = "spectrum-tag";
inline constexpr char AttrImportSlotCount[] = "import-slot-count";
inline constexpr char AttrIsExtractImportColorFromSlotName[] = "is-extract-import-color-from-slot-name";
inline constexpr char AttrIsAlwaysShowImportSpectrums[] = "is-always-show-import-spectrums";
inline constexpr char AttrUseUnderlay[] = "use-underlay";
inline constexpr char AttrVizNameExtra[] = "viz-name-extra";
inline constexpr char AttrGroupSelectorExtra[] = "group-selector-extra";
inline constexpr char AttrStaticSpectrumCountMax[] = "static-spectrum-count-max";
inline constexpr char AttrExportSpecImportList[] = "export-specimport-list";
inline constexpr char AttrExportSpecStaticList[] = "export-specstatic-list";
inline constexpr char AttrExportLabelTag[] = "export-label-tag";

// The spectrum container's children: its plots and its UI parameters (the list objects'
// labels are named by AttrLabel)
inline constexpr char NameSpectrum[] = "spectrum";
inline constexpr char NameUIParamImportColor[] = "ui-param-import-color";
inline constexpr char NameUIParamImportSlots[] = "ui-param-import-slots";
inline constexpr char NameUIParamShowImportSpectrums[] = "ui-param-show-import-spectrums";
inline constexpr char NameUIParamStaticColor[] = "ui-param-static-color";
inline constexpr char NameUIParamStaticData[] = "ui-param-static-data";
inline constexpr char NameUIParamStaticEnable[] = "ui-param-static-enable";
inline constexpr char NameUIParamStaticName[] = "ui-param-static-name";
inline constexpr char NameUIParamStaticShift[] = "ui-param-static-shift";
inline constexpr char NameUIParamSpecUnderlayGroup[] = "ui-param-spec-underlay-group";

// The spectrum container's handler names (and EventUpdateSlotNames)
inline constexpr char HandlerSpecImportListReady[] = "specimport-list-ready";
inline constexpr char HandlerSpecStaticListReady[] = "specstatic-list-ready";

} // namespace zek::names

#pragma once
#include "CoreNames.h"  // "is-inverted"
#include "ViewNames.h"  // "interval-timer-tag", "source"

// Tags, paths, attributes and events of the editor's visualisation exchange.
// ("fps", "timer-tag" and "tick" are the timers' names, "interface-client" the
// parameter binding's.)
namespace zek::names {

inline constexpr char TagVizExchange[] = "ui:viz-exchange";
inline constexpr char PathVizExchange[] = "ui.viz-exchange";

inline constexpr char AttrInactiveTimeout[] = "inactive-timeout";

// The exchange's timer child
inline constexpr char NameVizTimer[] = "timer";

inline constexpr char EventOnTimer[] = "on-timer";
inline constexpr char EventExportSlotNamesChanged[] = "export-slot-names-changed";

// Level meter listeners ("inactive-timeout" above; "interval", "update-timer" and
// "tick" are the timers' names, "group-selector" and "group-change" the parameter
// binding's, "values-changed" the value lists')
inline constexpr char AttrVizName[] = "viz-name";
inline constexpr char AttrIsIgnoreAllChannelMeters[] = "is-ignore-all-channel-meters";
inline constexpr char AttrIsRawMode[] = "is-raw-mode";
inline constexpr char AttrInitBandCount[] = "init-band-count";
inline constexpr char PathGroupPerChannelValues[] = ".group-per-channel-values";
inline constexpr char NameMeterUpdateTimer[] = "update-timer";
inline constexpr char EventGroupPerChannelListUpdate[] = "group-per-channel-list-update";
inline constexpr char EventAudioChannelsListUpdate[] = "audio-channels-list-update";

// Owners of level meter listeners
inline constexpr char AttrComboMode[] = "combo-mode";
inline constexpr char AttrComboModePeak[] = "combo-mode-peak";
inline constexpr char AttrUseChannelRouting[] = "use-channel-routing";
inline constexpr char AttrAudioChannelsList[] = "audio-channels-list";

// Level meter views
inline constexpr char AttrAcceptSingleBand[] = "accept-single-band";
inline constexpr char AttrIsExportPeaks[] = "is-export-peaks";
inline constexpr char AttrIsMultibandDisplay[] = "is-multiband-display";
inline constexpr char AttrIsRawData[] = "is-raw-data";
inline constexpr char AttrIsShowAllChannelsDisabled[] = "is-show-all-channels-disabled";
inline constexpr char AttrThresholdBridge[] = "threshold-bridge";
inline constexpr char AttrIsThresholdInverse[] = "is-threshold-inverse";
inline constexpr char AttrIsZeroBase[] = "is-zerobase";
inline constexpr char AttrOutFormat[] = "out-format";
inline constexpr char AttrOutValueList[] = "out-value-list";
inline constexpr char AttrSumPeak[] = "sum-peak";
inline constexpr char AttrSumValue[] = "sum-value";
// Set to 0 on the object that froze a meter when the meter lets go of it
inline constexpr char AttrIsActive[] = "is-active";
inline constexpr char EventFreeze[] = "freeze";
// Handles a level meter view recognises by name
inline constexpr char NameUIParamCorrFreqs[] = "ui-param-corr-freqs";
inline constexpr char NameUIParamShowAllChannels[] = "ui-param-show-all-channels";
inline constexpr char NameUIParamThreshold[] = "ui-param-threshold";
inline constexpr char NameUIParamThresholdEnabled[] = "ui-param-threshold-enabled";

// Attributes of the filter response and of the UI parameters that register with it
// ("gen-array" is the FIR module's, "element-size" and "element-count" the
// generators', "update" and "sample-rate-change" the core's and the monitor's.)
inline constexpr char AttrSampleRateMonitor[] = "sample-rate-monitor";
inline constexpr char AttrGenArrayPoints[] = "gen-array-points";
inline constexpr char AttrFilterCount[] = "filter-count";
inline constexpr char AttrSplineFilters[] = "spline-filters";
inline constexpr char AttrGenName[] = "genname";
inline constexpr char AttrIsSpline[] = "is-spline";
inline constexpr char NameFilterCountParam[] = "filter-count-param";
inline constexpr char NameFilterTypeParam[] = "filter-type-param";
// The generator value that places a filter's exact point on its plot
inline constexpr char GenFreq[] = "freq";

} // namespace zek::names

#pragma once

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

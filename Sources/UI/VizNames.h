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

} // namespace zek::names

/*
 * Supplies compile-time strings with which the graph view's attributes, events and handlers are
 * looked up, so code and mark-up share one spelling. It holds no logic or mutable state. Strings
 * shared with other controls, such as "is-glued-mode", come from the included headers; defining
 * the same identifier again in this namespace would not compile. Because the arrays are inline,
 * several source files can include the header and still share one object per name.
 */
#pragma once
#include "AnalyserNames.h"      // "min-max-freq", "min-max-freq-update"
#include "ControlSurfaceNames.h" // "is-glued-mode", "colorized-bands-enable-changed", "colorized-bands-color-modifier"
#include "UIParamNames.h"        // "group-selector", "group-change", "min-max-update", "index"
#include "VizNames.h"            // "inactive-timeout"

// Attributes, events and handler names of the graph view (CGraph).
namespace zek::names {

// Attributes read by init and initChilds
inline constexpr char AttrControlSurface[] = "control-surface";
inline constexpr char AttrBrushSizeCurrent[] = "brush-size-current";
inline constexpr char AttrBrushSizeSummary[] = "brush-size-summary";
inline constexpr char AttrBrushSizeWeighted[] = "brush-size-weighted";
inline constexpr char AttrColorizedBandsOpacity[] = "colorized-bands-opacity";
inline constexpr char AttrColorizedBandsOpacityDamping[] = "colorized-bands-opacity-damping";
inline constexpr char AttrFadeTime[] = "fade-time";
inline constexpr char AttrIsUseWeights[] = "is-use-weights";
inline constexpr char AttrFilterResponse[] = "filter-response";
// The alternative response has separate current and summary names, paired with the alternative
// colours below; the weighted curve has a colour but no alternative one.
inline constexpr char AttrFilterResponseAltCurrent[] = "filter-response-alt-current";
inline constexpr char AttrFilterResponseAltSummary[] = "filter-response-alt-summary";
inline constexpr char AttrZeroLevelRuler[] = "zero-level-ruler";
inline constexpr char AttrIsEmptyFilterResponseShown[] = "is-empty-filter-response-shown";
inline constexpr char AttrCurrentColor[] = "current-color";
inline constexpr char AttrCurrentAltColor[] = "current-alt-color";
inline constexpr char AttrSummaryColor[] = "summary-color";
inline constexpr char AttrSummaryAltColor[] = "summary-alt-color";
inline constexpr char AttrWeightedColor[] = "weighted-color";
inline constexpr char AttrLineColor[] = "line-color";
inline constexpr char AttrFadeTimer[] = "fade-timer";
inline constexpr char AttrMinMaxGain[] = "min-max-gain";

// Attribute handlers
inline constexpr char AttrCurrentGraph[] = "current-graph";
inline constexpr char AttrCurrentAltFilter[] = "current-alt-filter";
inline constexpr char AttrCurrentAltGroup[] = "current-alt-group";
inline constexpr char AttrIsShowAllGraphs[] = "is-show-all-graphs";
inline constexpr char AttrSummaryAltGroup[] = "summary-alt-group";

// Events received and the handler names they are registered under
inline constexpr char EventBandModeChanged[] = "band-mode-changed";
// Same text as AttrFadeTimer: one names an attribute, the other a handler, so changing either
// string leaves the other as it was.
inline constexpr char HandlerFadeTimer[] = "fade-timer";
inline constexpr char HandlerFilterResponseChange[] = "filter-response-change";
// Differs from AttrMinMaxGain only by the "-update" suffix, so match the whole string, not a
// prefix.
inline constexpr char HandlerMinMaxGainUpdate[] = "min-max-gain-update";

} // namespace zek::names

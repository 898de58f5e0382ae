#pragma once
#include "CoreNames.h" // "index"

namespace zek::names {

// Class tags of the filter generators and their array
inline constexpr char TagFltGenFIRSpline[] = "audio:fltgen-firspline";
inline constexpr char TagFltGenArray[] = "audio:fltgen-array";
inline constexpr char TagFltGenArrayItem[] = "audio:fltgen-array-item";

// Class tags of the processing modules ("audio:modNode" is names::TagModNode)
inline constexpr char TagModBypass[] = "audio:modBypass";
inline constexpr char TagModFilterFIR[] = "audio:modFilterFIR";
inline constexpr char TagModGain[] = "audio:modGain";
inline constexpr char TagModMSCoder[] = "audio:modMSCoder";
inline constexpr char TagModOutput[] = "audio:modOutput";
inline constexpr char TagModRouter[] = "audio:modRouter";

// Attributes of the generator array items
inline constexpr char AttrFltGen[] = "fltgen";

// Attributes of the FIR module definition
inline constexpr char AttrIsZeroLatency[] = "is-zero-latency";
inline constexpr char AttrGenArray[] = "gen-array";
inline constexpr char AttrXFadeLength[] = "xfade-length";

// Parameter names the filter generators and the FIR module read
inline constexpr char GenLength[] = "length";
inline constexpr char GenMinPhase[] = "min-phase";
inline constexpr char GenMinFreq[] = "min-freq";
inline constexpr char GenMaxFreq[] = "max-freq";
inline constexpr char GenPrecision[] = "precision";
inline constexpr char GenElementSize[] = "element-size";
inline constexpr char GenElementCount[] = "element-count";
inline constexpr char GenElementCount2[] = "element-count2";
inline constexpr char GenElementCount3[] = "element-count3";
inline constexpr char GenPointCount[] = "point-count";
inline constexpr char GenPoints[] = "points";
inline constexpr char GenPoints2[] = "points2";
inline constexpr char GenPoints3[] = "points3";
inline constexpr char FIRCount[] = "count";
inline constexpr char FIRIndex[] = "index";
inline constexpr char FIRLatency[] = "latency";
inline constexpr char FIRFixSR[] = "fixsr";

} // namespace zek::names

#pragma once

// Names the graph view and the spectrum plot share.
namespace zek::names {

inline constexpr char AttrMinMaxFreq[] = "min-max-freq";
inline constexpr char HandlerMinMaxFreqUpdate[] = "min-max-freq-update";

} // namespace zek::names

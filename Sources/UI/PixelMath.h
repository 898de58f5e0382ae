#pragma once
// Conversions of drawing coordinates and weights to integers. Values far outside
// any bitmap (and NaN) are clamped first, so the conversion is always defined.
#include <cmath>

namespace zek {

// Beyond any bitmap the editor draws, and small enough that sums of a few such
// values stay within an int.
inline constexpr double PixelLimit = 1 << 24;

// Rounded half away from zero and clamped into lo..hi; NaN gives lo.
inline int roundToInt(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (v >= hi) return hi;
    return (int)std::lround(v);
}

inline int roundToInt(double v) {
    return roundToInt(v, -(int)PixelLimit, (int)PixelLimit);
}

inline int floorToInt(double v) {
    if (!(v > -PixelLimit)) return -(int)PixelLimit;
    return v < PixelLimit ? (int)std::floor(v) : (int)PixelLimit;
}

inline int ceilToInt(double v) {
    if (!(v > -PixelLimit)) return -(int)PixelLimit;
    return v < PixelLimit ? (int)std::ceil(v) : (int)PixelLimit;
}

} // namespace zek

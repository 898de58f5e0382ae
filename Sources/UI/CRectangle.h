#pragma once
#include "CString.h"

namespace zek {

// A rectangle in layout units (window pixels): x, y, width, height. Plain value.
class CRectangle {
public:
    static constexpr double DegenerateSize = 1e-05;

    CRectangle() = default;
    CRectangle(double x_, double y_, double width_, double height_)
        : x(x_), y(y_), width(width_), height(height_) {}

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // Width or height below 1e-05.
    bool isDegenerate() const { return width < DegenerateSize || height < DegenerateSize; }

    // Clamps each edge into other's extent. A degenerate rectangle stays as it
    // is; clipped by a degenerate one it becomes all zero.
    void clipBy(CRectangle const& other);

    // True when a coordinate differs by more than the double epsilon.
    bool operator!=(CRectangle const& other) const;
    bool operator==(CRectangle const& other) const { return !(*this != other); }

    // "(x y; width x height)", each with two decimals: "(12.00 3.50; 100.00 x 20.25)".
    operator CString() const;

    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// A point in layout units. Plain value.
class CPoint {
public:
    CPoint() = default;
    CPoint(double x_, double y_) : x(x_), y(y_) {}

    double x = 0;
    double y = 0;
};

} // namespace zek

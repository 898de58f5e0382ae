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

// A rectangle of whole pixels: x, y, width, height. Plain value.
class CRectangleInt {
public:
    CRectangleInt() = default;
    CRectangleInt(int x_, int y_, int width_, int height_) : x(x_), y(y_), width(width_), height(height_) {}

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // The part that also lies in other; empty (all zero) when they do not overlap.
    CRectangleInt intersect(CRectangleInt const& other) const;

    bool operator==(CRectangleInt const& other) const = default;

    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A point in layout units. Plain value.
class CPoint {
public:
    CPoint() = default;
    CPoint(double x_, double y_) : x(x_), y(y_) {}

    double x = 0;
    double y = 0;
};

// A point of whole pixels. Plain value.
class CPointInt {
public:
    CPointInt() = default;
    CPointInt(int x_, int y_) : x(x_), y(y_) {}

    bool operator==(CPointInt const& other) const = default;

    int x = 0;
    int y = 0;
};

} // namespace zek

/*
 * Cuts rectangles to their common part, in place for layout units and as a new value for whole
 * pixels, and compares and prints the layout kind.
 */
#include "CRectangle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zek {

void CRectangle::clipBy(CRectangle const& other) {
    if (isDegenerate()) return;
    if (other.isDegenerate()) {
        *this = CRectangle();
        return;
    }
    // All four edges are clamped into other, so a rectangle beside it collapses onto the nearer
    // edge: x 0, width 10 against x 40, width 100 gives left 40, r 40 and width 0.
    const double left = std::min(other.right(), std::max(other.x, x));
    const double top = std::min(other.bottom(), std::max(other.y, y));
    const double r = std::min(other.right(), std::max(other.x, right()));
    const double b = std::min(other.bottom(), std::max(other.y, bottom()));
    x = left;
    y = top;
    width = r - left;
    height = b - top;
}

CRectangleInt CRectangleInt::intersect(CRectangleInt const& other) const {
    const int left = std::max(x, other.x);
    const int top = std::max(y, other.y);
    const int r = std::min(right(), other.right());
    const int b = std::min(bottom(), other.bottom());
    // Touching edges share no pixel: x 0, width 10 and x 10, width 10 give left 10 and r 10, hence
    // empty.
    if (r <= left || b <= top) return CRectangleInt();
    return CRectangleInt(left, top, r - left, b - top);
}

bool CRectangle::operator!=(CRectangle const& other) const {
    return std::fabs(x - other.x) > DBL_EPSILON || std::fabs(y - other.y) > DBL_EPSILON ||
           std::fabs(width - other.width) > DBL_EPSILON || std::fabs(height - other.height) > DBL_EPSILON;
}

CRectangle::operator CString() const {
    // Rounds to hundredths before formatting: 20.256 becomes 2026 and prints as 20.26.
    auto number = [](double v) { return CString::convertIntToStringDec(std::llround(v * 100), 2); };
    CString text("(");
    text += number(x);
    text += " ";
    text += number(y);
    text += "; ";
    text += number(width);
    text += " x ";
    text += number(height);
    text += ")";
    return text;
}

} // namespace zek

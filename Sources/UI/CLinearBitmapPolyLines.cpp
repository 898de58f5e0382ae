// The poly-lines of CLinearBitmap: anti-aliased through the line drawer, one-pixel
// lines, per-column curves and the fills under and between them.
#include <algorithm>
#include <cmath>

#include "CColor.h"
#include "CLineDrawer.h"
#include "CLinearBitmap.h"
#include "PixelMath.h"
#include "PixelVectorOps.h"

namespace zek {

namespace {

// Opaque on the 2^23 alpha scale that plot23 and drawBresenham take; an opacity of 0.5 becomes
// 4194304. The fills further down use 16.16 alpha, where 65536 is opaque, so a value from one
// scale must not reach the other's pixel function.
constexpr int FullAlpha23 = 1 << 23;

// Row of a per-column curve point.
int curveRow(double y, int offsetY) {
    return roundToInt(y + offsetY);
}

// The top of a column's fill: the curve row, raised halfway toward a neighbour
// column above it, so neighbouring columns join without gaps.
int joinedTop(int y, int previous, int next) {
    // With y = 10, a previous column at row 4 gives 4 + (7 >> 1) = 7, and a next column at row 4
    // gives 10 - (7 >> 1) + 1 = 8. A step of a single row leaves 10 unchanged, and a neighbour
    // lower down has no effect.
    int top = y;
    if (previous < y) top = previous + ((y - previous + 1) >> 1);
    if (next < y) top = std::min(top, y - ((y - next + 1) >> 1) + 1);
    return top;
}

// The first and last points pass their own row for the neighbour they lack, so joinedTop does not
// raise the fill on that side.
int joinedTopAt(CPoint const* points, int count, int i, int offsetY) {
    const int y = curveRow(points[i].y, offsetY);
    return joinedTop(y, i > 0 ? curveRow(points[i - 1].y, offsetY) : y,
                     i + 1 < count ? curveRow(points[i + 1].y, offsetY) : y);
}

// The band of a fill in bitmap rows, cut to the clip's rows; false when it misses
// the clip.
bool bandRows(double bandTop, double bandHeight, int offsetY, CRectangleInt const& clip, int& top,
              int& bottom) {
    // The fills treat bottom as one past the last row: a band at 10.4 with height 5 gives top 10
    // and bottom 15, so rows 10 to 14. With a bandHeight of 0 or more, top <= bottom still holds
    // after the cut, which the std::clamp calls in drawPolyLineFilled2 rely on.
    top = roundToInt(bandTop + offsetY);
    bottom = roundToInt(bandTop + offsetY + bandHeight);
    if (bottom < clip.y || top > clip.bottom()) return false;
    top = std::max(top, clip.y);
    bottom = std::min(bottom, clip.bottom());
    return true;
}

// Colour and 16.16 alpha of one bitmap row, worked out once per fill so that the columns only look
// them up.
struct CRowStyle {
    unsigned char rgb[3];
    int alpha;
};

} // namespace

void CLinearBitmap::drawPolyLine(CPoint const* points, int count, int offsetX, int offsetY,
                                 CBrush const* brush, CRectangleInt const& clip, CColor const* color,
                                 int position, double opacity) {
    if (!pixels || !points || count < 2 || !brush || !color) return;
    // The drawer stays with the bitmap for later calls, and fit runs at each draw because the
    // bitmap may have changed size in between.
    if (!lineDrawer && !(lineDrawer = new CLineDrawer())) return;
    if (!lineDrawer->fit(width, height)) return;
    const CRectangleInt c = clip.intersect(getBounds());
    // The line's shape goes to the drawer first, without any colour; the second call then brings
    // colour and opacity to the pixels. Both take the same cut clip and must stay in this order.
    lineDrawer->drawPolyLine(points, count, offsetX, offsetY, brush, c);
    lineDrawer->putToLinearBitmap(*this, c, color, position, opacity);
}

void CLinearBitmap::drawPolyLineFast(CPoint const* points, int count, int offsetX, int offsetY,
                                     CRectangleInt const& clip, CColor const* color, int position,
                                     double opacity) {
    const CRectangleInt c = clip.intersect(getBounds());
    const int alpha = roundToInt(opacity * FullAlpha23, 0, FullAlpha23);
    if (!points || count < 2 || !color || c.isEmpty() || alpha == 0) return;
    unsigned char rgb[3];
    color->getRGB(rgb[0], rgb[1], rgb[2], position);
    // The limits lie slightly inside the clip so that flooring a clipped end gives a pixel within
    // it: with right() at 100, an end cut at 99.99999 lands in column 99, where 100 would be one
    // column too far.
    const double left = c.x + 1e-5, right = c.right() - 1e-5, top = c.y + 1e-5, bottom = c.bottom() - 1e-5;
    bool isLastKept = false;
    int endX = 0, endY = 0;
    for (int i = 0; i + 1 < count; ++i) {
        double x0 = points[i].x + offsetX, y0 = points[i].y + offsetY;
        double x1 = points[i + 1].x + offsetX, y1 = points[i + 1].y + offsetY;
        // The finite test comes first because NaN or infinity can be neither clipped nor converted
        // to int. One such point drops the segments on both sides of it, and the rest of the line
        // is still drawn.
        isLastKept = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) &&
                     CLineDrawer::clipSegment(x0, y0, x1, y1, left, top, right, bottom);
        if (!isLastKept) continue;
        endX = (int)std::floor(x1);
        endY = (int)std::floor(y1);
        drawBresenham((int)std::floor(x0), (int)std::floor(y0), endX, endY, rgb, alpha);
    }
    // Away from the bitmap's edges drawBresenham omits the end pixel and leaves it to the start of
    // the next segment, so a translucent joint is not blended twice. The final segment has no
    // successor, so its end is plotted here, unless that segment was dropped.
    if (isLastKept) plot23(endX, endY, rgb, alpha);
}

void CLinearBitmap::drawPolyLineFastPerPixel(CPoint const* points, int count, int offsetX, int offsetY,
                                             CRectangleInt const& clip, CColor const* color, int position,
                                             double opacity) {
    const CRectangleInt c = clip.intersect(getBounds());
    const int alpha = roundToInt(opacity * FullAlpha23, 0, FullAlpha23);
    if (!points || count < 2 || !color || c.isEmpty() || alpha == 0) return;
    unsigned char rgb[3];
    color->getRGB(rgb[0], rgb[1], rgb[2], position);
    // Rows from..to (either order) of a column, cut to the clip.
    auto run = [&](int column, int from, int to) {
        if (column < c.x || column >= c.right()) return;
        const int y0 = std::max(std::min(from, to), c.y), y1 = std::min(std::max(from, to), c.bottom() - 1);
        for (int y = y0; y <= y1; ++y)
            plot23(column, y, rgb, alpha);
    };
    const int firstColumn = floorToInt(points[0].x + offsetX);
    // Columns left of the clip are not skipped here, because a segment also draws into column + 1,
    // which may be the clip's first column; run discards whatever falls outside.
    for (int i = 0; i + 1 < count; ++i) {
        const int column = firstColumn + i;
        if (column >= c.right()) break;
        const int y0 = curveRow(points[i].y, offsetY), y1 = curveRow(points[i + 1].y, offsetY);
        const bool isLast = i + 2 == count;
        if (y0 == y1) {
            run(column, y0, y0);
            if (isLast) run(column + 1, y0, y0);
            continue;
        }
        // Half the rise in this column, the rest in the next; the next segment's
        // start draws y1 itself unless this is the last one.
        const int dir = y1 > y0 ? 1 : -1, length = std::abs(y1 - y0) + 1, half = length >> 1;
        // From row 10 to row 15, length is 6 and half is 3: this column gets rows 10 to 12 and the
        // next gets 13 and 14, with 15 left to the following segment. On the last segment rest is
        // 3, so row 15 is drawn too.
        run(column, y0, y0 + dir * (half - 1));
        const int rest = length - half - (isLast ? 0 : 1);
        if (rest > 0) run(column + 1, y0 + dir * half, y0 + dir * (half + rest - 1));
    }
}

void CLinearBitmap::drawPolyLineFilled(CPoint const* points, int count, int offsetX, int offsetY,
                                       CRectangleInt const& clip, CColor const* color, int position,
                                       double opacity, double bandHeight, double bandTop, double factorTop,
                                       double factorBottom, bool isAlphaGradient, bool isFillAbove) {
    const CRectangleInt c = clip.intersect(getBounds());
    int top, bottom;
    if (!points || count < 1 || !color || c.isEmpty() ||
        !bandRows(bandTop, bandHeight, offsetY, c, top, bottom))
        return;
    unsigned char rgb[3];
    color->getRGB(rgb[0], rgb[1], rgb[2], position);

    // One colour and alpha per row from the band's top, the factor falling
    // linearly from factorTop at the band's top to factorBottom at its last row.
    const double bandTopY = bandTop + offsetY;
    // Dividing by bandHeight - 1 puts factorBottom on the last row: factors 1 to 0 over a height
    // of 101 give a slope of 0.01, so 0.5 at 50 rows down and 0 at 100. A height of 1 would divide
    // by zero and keeps factorTop throughout.
    const double slope = bandHeight != 1.0 ? (factorTop - factorBottom) / (bandHeight - 1.0) : 0.0;
    CRowStyle* rows =
        static_cast<CRowStyle*>(CMemoryBlockPoolAllocator::allocmem(sizeof(CRowStyle) * c.height));
    if (!rows) return;
    // The table is indexed from the cut top, but the factor is measured from the uncut bandTopY,
    // so clipping does not shift the gradient. c.height entries are enough, since the filled rows
    // lie between top and the clip's bottom.
    for (int r = top; r < top + c.height; ++r) {
        const double f = factorTop - (r - bandTopY) * slope;
        CRowStyle& style = rows[r - top];
        if (isAlphaGradient) {
            std::copy(rgb, rgb + 3, style.rgb);
            style.alpha = roundToInt(std::clamp(f * opacity, 0.0, 1.0) * 65536.0, 0, 65536);
        } else {
            for (int k = 0; k < 3; ++k)
                style.rgb[k] = (unsigned char)roundToInt(rgb[k] * f, 0, 255);
            style.alpha = roundToInt(opacity * 65536.0, 0, 65536);
        }
    }

    const int firstColumn = floorToInt(points[0].x + offsetX);
    for (int i = 0; i < count; ++i) {
        const int column = firstColumn + i;
        if (column < c.x) continue;
        if (column >= c.right()) break;
        const int curveTop = joinedTopAt(points, count, i, offsetY);
        int from = std::max(curveTop, top), to = bottom;
        // Both directions include the curve's row. With top 10, bottom 20 and the curve at 15,
        // filling above covers rows 10 to 15 and filling below covers 15 to 19. A curve at or
        // above top leaves nothing to fill above it.
        if (isFillAbove) {
            from = top;
            to = top < curveTop ? std::min(curveTop, bottom - 1) + 1 : top;
        }
        for (int y = from; y < to; ++y) {
            CRowStyle const& style = rows[y - top];
            PIX_blendPixel16(getPixel(column, y), style.rgb[0], style.rgb[1], style.rgb[2], style.alpha);
        }
    }
    freemem(rows);
}

void CLinearBitmap::drawPolyLineFilled2(CPoint const* upper, CPoint const* lower, int count, int offsetX,
                                        int offsetY, CRectangleInt const& clip, CColor const* color,
                                        int position, double opacity, double bandHeight, double bandTop,
                                        double factorSecond, double factorFirst, bool isAlphaGradient) {
    const CRectangleInt c = clip.intersect(getBounds());
    int top, bottom;
    if (!isAlphaGradient || !upper || !lower || count < 1 || !color || c.isEmpty() ||
        !bandRows(bandTop, bandHeight, offsetY, c, top, bottom))
        return;
    unsigned char rgb[3];
    color->getRGB(rgb[0], rgb[1], rgb[2], position);

    const int firstColumn = floorToInt(upper[0].x + offsetX);
    for (int i = 0; i < count; ++i) {
        const int column = firstColumn + i;
        if (column < c.x) continue;
        if (column >= c.right()) break;
        // Both rows are held within the band, so the curves may cross or leave it. Where they
        // meet, or both lie beyond the same edge, rows is 0 and the column is skipped, which also
        // keeps alphaAt from dividing by zero.
        const int ya = std::clamp(joinedTopAt(upper, count, i, offsetY), top, bottom);
        const int yb = std::clamp(joinedTopAt(lower, count, i, offsetY), top, bottom);
        const int from = std::min(ya, yb), rows = std::abs(yb - ya);
        if (rows == 0) continue;
        // Alpha from factorFirst at the first curve's row to factorSecond at the
        // second's, stepped in whole 16.16 units between the span's ends.
        auto alphaAt = [&](int y) {
            const double f = (y - ya) * (factorSecond - factorFirst) / double(yb - ya) + factorFirst;
            return roundToInt(std::clamp(f * opacity, 0.0, 1.0) * 65536.0, 0, 65536);
        };
        // With ya = 10, yb = 20, factors 0 to 1 and full opacity, first is 0, last (row 19) is
        // 58982 and step is 58982 / 9 = 6553. Division truncates toward zero, so the stepped alpha
        // never passes last.
        const int first = alphaAt(from), last = alphaAt(from + rows - 1);
        const int step = rows > 1 ? (last - first) / (rows - 1) : 0;
        for (int k = 0; k < rows; ++k)
            PIX_blendPixel16(getPixel(column, from + k), rgb[0], rgb[1], rgb[2], first + k * step);
    }
}

} // namespace zek

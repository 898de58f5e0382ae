/*
 * Turns a poly-line into coverage bytes and blends them into a bitmap. fit must have succeeded
 * first, as the drawing methods return at once without a grid. drawPolyLine empties the grid,
 * clips each segment in floating point and passes fixed-point starts and steps to drawLine, which
 * selects a footprint by sub-pixel position and has mergeRow add it row by row. putToLinearBitmap
 * then reads back only the valid span of each row. drawLine relies on the brush fields that the
 * latest drawPolyLine set.
 */
#include "CLineDrawer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "CBrush.h"
#include "CColor.h"
#include "CLinearBitmap.h"
#include "PixelMath.h"
#include "PixelVectorOps.h"

namespace zek {

namespace {

constexpr double One = double(1 << CLineDrawer::PositionBits);
// Keeps the stamps of one segment bounded whatever the brush's size says.
constexpr double MaxStamps = 65536.0;

// One bit per edge, so a bit set in both ends' codes means both lie beyond the same edge and the
// segment can't cross the area.
enum Outcode { Left = 8, Right = 4, Above = 2, Below = 1 };

int outcode(double x, double y, double left, double top, double right, double bottom) {
    int code = 0;
    if (x < left)
        code |= Left;
    else if (x > right)
        code |= Right;
    if (y < top)
        code |= Above;
    else if (y > bottom)
        code |= Below;
    return code;
}

} // namespace

CLineDrawer::~CLineDrawer() {
    freemem(buffer);
}

// The grid side 1 << bits is always greater than the size: 255 gives 8 bits and 256, while 256
// gives 9 bits and 512.
int CLineDrawer::bitsFor(int size) {
    return size <= 1 ? 1 : std::bit_width((unsigned)size);
}

bool CLineDrawer::clipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                              double right, double bottom) {
    int code0 = outcode(x0, y0, left, top, right, bottom);
    int code1 = outcode(x1, y1, left, top, right, bottom);
    while (code0 | code1) {
        if (code0 & code1) return false;
        const bool isFirst = code0 != 0;
        const int code = isFirst ? code0 : code1;
        double x, y;
        if (code & Left) {
            // The divisor can't be zero: the other end lacks this bit, or the test above would
            // have returned, so the two x values differ. The same holds for the other three edges.
            y = y0 + (y1 - y0) * (left - x0) / (x1 - x0);
            x = left;
        } else if (code & Right) {
            y = y0 + (y1 - y0) * (right - x0) / (x1 - x0);
            x = right;
        } else if (code & Above) {
            x = x0 + (x1 - x0) * (top - y0) / (y1 - y0);
            y = top;
        } else {
            x = x0 + (x1 - x0) * (bottom - y0) / (y1 - y0);
            y = bottom;
        }
        if (isFirst) {
            x0 = x;
            y0 = y;
            // Computed afresh because a point moved onto the left or right edge may still lie
            // above or below the area and need another pass.
            code0 = outcode(x0, y0, left, top, right, bottom);
        } else {
            x1 = x;
            y1 = y;
            code1 = outcode(x1, y1, left, top, right, bottom);
        }
    }
    return true;
}

bool CLineDrawer::fit(int bitmapWidth, int bitmapHeight) {
    const int wb = bitsFor(bitmapWidth), hb = bitsFor(bitmapHeight);
    // The old coverage stays in a grid that is kept; drawPolyLine resets it before stamping.
    if (buffer && wb == widthBits && hb == heightBits) return true;
    freemem(buffer);
    widthBits = wb;
    heightBits = hb;
    gridWidth = 1 << wb;
    gridHeight = 1 << hb;
    // 24 is the 8 header bytes plus a margin of 8 on both sides. A bitmap 300 wide gets 9 bits, a
    // grid width of 512 and rows of 536 bytes.
    rowStride = gridWidth + 24;
    buffer = static_cast<unsigned char*>(
        CMemoryBlockPoolAllocator::allocmem((unsigned long)rowStride * (gridHeight + 2 * Margin)));
    if (buffer) return true;
    widthBits = heightBits = gridWidth = gridHeight = rowStride = 0;
    return false;
}

// Copied bytewise because a row need not start on a multiple of 4: with 1 width bit the stride is
// 26.
std::uint32_t CLineDrawer::rowFirst(unsigned char const* row) {
    std::uint32_t v;
    std::memcpy(&v, row, 4);
    return v;
}

std::uint32_t CLineDrawer::rowEnd(unsigned char const* row) {
    std::uint32_t v;
    std::memcpy(&v, row + 4, 4);
    return v;
}

void CLineDrawer::setRowSpan(unsigned char* row, std::uint32_t first, std::uint32_t end) {
    std::memcpy(row, &first, 4);
    std::memcpy(row + 4, &end, 4);
}

void CLineDrawer::drawPolyLine(CPoint const* points, int count, double offsetX, double offsetY,
                               CBrush const* brush, CRectangleInt const& clip) {
    if (!buffer) return;
    // Emptying the headers is enough, since coverage bytes outside a span are never read. It comes
    // before the brush test, so a call without a usable brush leaves an empty grid and not the
    // previous line.
    for (int r = 0; r < gridHeight + 2 * Margin; ++r)
        setRowSpan(gridRow(r), EmptyRow, 0);
    if (!brush || !brush->getData() || brush->footprint < 1 || count < 2) return;

    spacing = 0.25 * brush->size;
    footprints = brush->getData();
    footprintSize = (int)brush->footprint;
    footprintArea = footprintSize * footprintSize;
    subPixelBits = (int)brush->subPixelBits;
    subPixelMask = (1 << subPixelBits) - 1;
    positionShift = PositionBits - subPixelBits;
    // Bounds of a stamp's top-left corner: a stamp may reach 8 pixels beyond the clip.
    left = clip.x + 1e-5;
    // The small inset keeps the rounded-down corner inside. With clip.x 0, width 100 and a
    // footprint of 6, the last stamp starts at grid column 109 and ends at 114, which is bitmap
    // column 106.
    right = (clip.x + clip.width - footprintSize + 2 * Margin) - 1e-5;
    top = clip.y + 1e-5;
    bottom = (clip.y + clip.height - footprintSize + 2 * Margin) - 1e-5;

    // Moves a point from bitmap coordinates to the grid position of its stamp's corner: 10 with
    // offset 0 and radius 3 becomes 15.
    const double shiftX = offsetX + Margin - brush->radius, shiftY = offsetY + Margin - brush->radius;
    bool isLastKept = false;
    double endX = 0.0, endY = 0.0;
    for (int i = 0; i + 1 < count; ++i) {
        double x0 = points[i].x + shiftX, y0 = points[i].y + shiftY;
        double x1 = points[i + 1].x + shiftX, y1 = points[i + 1].y + shiftY;
        // The finite test must come first: a NaN fails every comparison in outcode, so it would
        // count as inside and reach the integer conversion below.
        isLastKept = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) &&
                     clipSegment(x0, y0, x1, y1, left, top, right, bottom);
        if (!isLastKept) continue;
        const double dx = x1 - x0, dy = y1 - y0;
        // Rounding down stretches the steps to fit the segment: length 10.5 at spacing 1 gives 10
        // stamps 1.05 apart. The minimum of 1 makes a segment shorter than the spacing still stamp
        // its start.
        const double stamps = std::clamp(std::floor(std::hypot(dx, dy) / spacing), 1.0, MaxStamps);
        // A segment's start is stamped, its end is the next one's start.
        drawLine((std::int64_t)std::floor(x0 * One), (std::int64_t)std::floor(y0 * One),
                 std::llround(dx / stamps * One), std::llround(dy / stamps * One), (int)stamps);
        endX = x1;
        endY = y1;
    }
    // No later segment starts at the final point, so it gets a single stamp here, at its clipped
    // position.
    if (isLastKept)
        drawLine((std::int64_t)std::floor(endX * One), (std::int64_t)std::floor(endY * One), 0, 0, 1);
}

void CLineDrawer::drawLine(std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY,
                           int count) {
    if (!buffer || !footprints) return;
    const int n = footprintSize;
    for (int k = 0; k < count; ++k, x += stepX, y += stepY) {
        // Rounding of the steps may carry the last stamps a hair before the clip.
        const std::int64_t u = std::max<std::int64_t>(x, 0) >> positionShift;
        const std::int64_t v = std::max<std::int64_t>(y, 0) >> positionShift;
        const std::int64_t px = u >> subPixelBits, py = v >> subPixelBits;
        // A stamp that would run past the row's coverage bytes or the last row is dropped whole,
        // which keeps mergeRow's writes inside the buffer.
        if (px + n > gridWidth + 2 * Margin || py + n > gridHeight + 2 * Margin) continue;
        // The horizontal fraction fills the low bits and the vertical one the bits above. With 2
        // sub-pixel bits, fractions 0.25 and 0.5 give 1 + (2 << 2) = 9, the tenth footprint.
        const int phase = (int)(u & subPixelMask) + ((int)(v & subPixelMask) << subPixelBits);
        unsigned char const* footprint = footprints + (long)phase * footprintArea;
        for (int row = 0; row < n; ++row)
            mergeRow(gridRow((int)py + row), (int)px, footprint + row * n);
    }
}

void CLineDrawer::mergeRow(unsigned char* row, int px, unsigned char const* source) const {
    const int n = footprintSize, stampEnd = px + n;
    unsigned char* coverage = row + RowHeaderBytes;
    if (rowFirst(row) == EmptyRow) {
        std::memcpy(coverage + px, source, n);
        setRowSpan(row, px, stampEnd);
        return;
    }
    const int first = (int)rowFirst(row), end = (int)rowEnd(row);
    // Bytes between the span and the stamp become valid: nothing reached them.
    if (stampEnd < first) std::memset(coverage + stampEnd, 0, first - stampEnd);
    // With a span of 10 to 20 and a stamp of 6 at 25, bytes 20 to 24 are zeroed and the span
    // becomes 10 to 31. Without this, leftovers of an earlier line would show in the gap.
    if (px > end) std::memset(coverage + end, 0, px - end);
    // Bytes outside the old span hold leftovers, so there the stamp replaces them; the maximum is
    // taken only inside it.
    for (int i = 0; i < n; ++i) {
        const int g = px + i;
        coverage[g] = g >= first && g < end ? std::max(coverage[g], source[i]) : source[i];
    }
    setRowSpan(row, std::min(first, px), std::max(end, stampEnd));
}

void CLineDrawer::putToLinearBitmap(CLinearBitmap& bitmap, CRectangleInt const& clipArea, CColor const* color,
                                    int position, double opacity) const {
    if (!buffer || !color) return;
    const CRectangleInt clip =
        clipArea.intersect(bitmap.getBounds()).intersect(CRectangleInt(0, 0, gridWidth, gridHeight));
    // Opacity in 2^15 steps: 0.5 times 1.0 gives 16384. The clamp keeps a product above 1 at
    // 32768.
    const int o = roundToInt(32768.0 * color->getOpacity() * opacity, 0, 32768);
    if (o == 0) return;
    unsigned char red, green, blue;
    color->getRGB(red, green, blue, position);
    for (int y = clip.y; y < clip.bottom(); ++y) {
        unsigned char const* row = gridRow(y + Margin);
        if (rowFirst(row) == EmptyRow) continue;
        // Spans are in grid columns, so the margin comes off before they are compared with the
        // clip: grid column 8 is bitmap column 0.
        const int x0 = std::max((int)rowFirst(row) - Margin, clip.x);
        const int x1 = std::min((int)rowEnd(row) - Margin, clip.right());
        if (x1 > x0)
            PIX_compositeCoverage(bitmap.getPixel(x0, y), row + RowHeaderBytes + x0 + Margin, x1 - x0, red,
                                  green, blue, o);
    }
}

int CLineDrawer::getCoverage(int x, int y) const {
    if (!buffer || y < -Margin || y >= gridHeight + Margin) return 0;
    unsigned char const* row = gridRow(y + Margin);
    // x needs no range test of its own, as the span test below rejects columns left or right of
    // the valid bytes.
    const int g = x + Margin;
    if (rowFirst(row) == EmptyRow || g < (int)rowFirst(row) || g >= (int)rowEnd(row)) return 0;
    return row[RowHeaderBytes + g];
}

} // namespace zek

#pragma once
#include <cstdint>

#include "CMemoryBlockPoolAllocator.h"
#include "CRectangle.h"

namespace zek {

class CBrush;
class CColor;
class CLinearBitmap;

// The rasteriser of anti-aliased poly-lines: stamps a brush's pre-rendered
// footprint every quarter of its width along the line into a coverage grid,
// overlapping stamps combined by maximum, then composites the coverage into a
// bitmap in one colour. Positions are 2^22 fixed point; no filtering per pixel.
//
// The grid has an 8-pixel margin on the left and top (grid column g is bitmap
// column g - 8) and room for stamps 8 pixels beyond the clip on each side. Each
// grid row starts with two u32 values, first and end (first all bits set: the row
// is empty), then W + 16 coverage bytes; only bytes first..end-1 are valid.
//
// Ownership: owned by its bitmap (CLinearBitmap::drawPolyLine creates it), owns
// its grid. Thread: the thread that draws the bitmap.
class CLineDrawer : public CCheckedObject {
public:
    // Fixed-point positions: 22 fraction bits.
    static constexpr int PositionBits = 22;
    // Grid margin on the left and top, and the extra bytes a row holds beyond W.
    static constexpr int Margin = 8;
    static constexpr int RowHeaderBytes = 8;
    static constexpr std::uint32_t EmptyRow = 0xFFFFFFFFu;

    CLineDrawer() = default;
    CLineDrawer(CLineDrawer const&) = delete;
    CLineDrawer& operator=(CLineDrawer const&) = delete;
    ~CLineDrawer();

    // Bits needed for a size: 1 for 0 and 1, else floor(log2 size) + 1.
    static int bitsFor(int size);
    // Cohen-Sutherland: clips the segment to left..right, top..bottom; false when
    // it lies wholly outside. An end outside is moved onto the first edge it
    // violates (left, right, top, bottom), the first end before the second.
    static bool clipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                            double right, double bottom);

    // Sizes the grid for a bitmap (W and H the next powers of two above its
    // width and height); it is reallocated only when the bits change. False when
    // memory runs out (the drawer then has no grid and draws nothing).
    bool fit(int bitmapWidth, int bitmapHeight);

    // Resets the grid and stamps the poly-line, points moved by the offsets; the
    // clip must lie inside the fitted bitmap.
    void drawPolyLine(CPoint const* points, int count, double offsetX, double offsetY, CBrush const* brush,
                      CRectangleInt const& clip);
    // Stamps the footprint count times from (x, y), adding the step after each.
    void drawLine(std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY, int count);
    // Composites the coverage of the clip's rows and columns into the bitmap.
    void putToLinearBitmap(CLinearBitmap& bitmap, CRectangleInt const& clip, CColor const* color,
                           int position, double opacity) const;

    int getGridWidth() const { return gridWidth; }
    int getGridHeight() const { return gridHeight; }
    // Coverage of a bitmap pixel as the last poly-line left it; 0 outside a row's span.
    int getCoverage(int x, int y) const;

private:
    unsigned char* gridRow(int row) const { return buffer + (long)row * rowStride; }
    static std::uint32_t rowFirst(unsigned char const* row);
    static std::uint32_t rowEnd(unsigned char const* row);
    static void setRowSpan(unsigned char* row, std::uint32_t first, std::uint32_t end);
    // Merges one footprint row of n bytes at grid column px.
    void mergeRow(unsigned char* row, int px, unsigned char const* source) const;

    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    unsigned char const* footprints = nullptr;
    double spacing = 0.0;
    int footprintSize = 0;
    int footprintArea = 0;
    int subPixelBits = 0;
    int subPixelMask = 0;
    int positionShift = 0;
    int widthBits = 0, gridWidth = 0;
    int heightBits = 0, gridHeight = 0;
    unsigned char* buffer = nullptr;
    int rowStride = 0;
};

} // namespace zek

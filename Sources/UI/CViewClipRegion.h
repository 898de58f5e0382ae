#pragma once
#include <cstdint>

#include "CBuffer.h"
#include "CRectangle.h"

namespace zek {

// A rectangle of window pixels in 16 bits: x, y, width, height. Empty when the
// width or the height is 0. Sums are taken in 32 bits. Plain value.
class CRectangleShort {
public:
    CRectangleShort() = default;
    CRectangleShort(int x_, int y_, int width_, int height_)
        : x(std::int16_t(x_)), y(std::int16_t(y_)), width(std::int16_t(width_)),
          height(std::int16_t(height_)) {}

    bool isEmpty() const { return width == 0 || height == 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }

    // From a layout rectangle, each edge rounded first to a tenth and then to a
    // whole pixel (halves away from zero), so 2.45 gives 3. Edges beyond the 16-bit
    // range saturate; when the width would not fit, the left (top) edge moves
    // towards the right (bottom) one, which keeps the pixels at 0 and above.
    void importRound(CRectangle const& rect);
    // Limits this rectangle to other; an empty one stays, an empty other gives
    // (0, 0, 0, 0), and two that do not overlap give a width or height of 0.
    void clipBy(CRectangleShort const& other);

    bool operator==(CRectangleShort const& other) const = default;

    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
};

// One clip region of a view: a requested rectangle limited to the view's region 0
// and cut into one piece per 128-pixel sector, so that a sector being drawn finds
// by index the part of itself the view may touch.
//
// Ownership: owned by its view's region list; owns its piece buffer (which only
// grows); parent is region 0 of the same view. Thread: updated on the UI thread;
// getSectorDrawArea only reads and runs on render threads while it waits.
class CViewClipRegion {
public:
    static constexpr int SectorShift = 7;
    static constexpr int SectorSize = 1 << SectorShift;

    // Recomputes rect and the sector pieces from requestedRect.
    void doUpdate();
    // The part of the sector (column, row) to draw in, in sector coordinates,
    // clamped into sectorArea (the part being redrawn). False when the region
    // does not touch the sector or its piece there is empty; area may still be
    // empty when true.
    bool getSectorDrawArea(int column, int row, CRectangleInt const& sectorArea, CRectangleInt& area) const;
    // The piece of a touched sector; only for column and row inside the region.
    CRectangleShort const& getSectorRect(int column, int row) const {
        return sectorRects[(row - firstSectorY) * sectorCountX + (column - firstSectorX)];
    }

    CViewClipRegion* parent = nullptr;
    CRectangleShort rect;
    int sectorCountX = 0;
    int sectorCountY = 0;
    int firstSectorX = 0;
    int firstSectorY = 0;
    int sectorRectCount = 0;
    CBuffer<CRectangleShort, 4 * sizeof(CRectangleShort)> sectorRects;
    CRectangleShort requestedRect;
};

} // namespace zek

/*
 * Rounds layout rectangles to 16-bit pixels, limits them to one another and cuts them into
 * 128-pixel sector pieces that drawing finds by index. doUpdate clips the requested rectangle by
 * the parent's finished rect and stores the pieces; getSectorDrawArea reads them back. The parent
 * must therefore be updated first, and doUpdate must run again after either rectangle changes.
 */
#include "CViewClipRegion.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

constexpr double Int16Min = -32768.0;
constexpr double Int16Max = 32767.0;

// Rounded to a tenth, then to a whole number, halves away from zero; saturated
// into the 16-bit range (a NaN gives 0).
int roundEdge(double v) {
    const double r = std::round(std::round(v * 10.0) * 0.1);
    if (!(r >= Int16Min)) return std::isnan(r) ? 0 : int(Int16Min);
    return int(std::min(r, Int16Max));
}

// The two edges of one axis as position and size; a size beyond 16 bits moves the
// start edge up to the end edge.
void importAxis(double pos, double size, std::int16_t& outPos, std::int16_t& outSize) {
    int start = roundEdge(pos);
    const int end = roundEdge(pos + size);
    // From -40000 with size 80000 the edges saturate to -32768 and 32767, which are 65535 apart;
    // the start then moves to 0 and the size becomes 32767.
    if (end - start > int(Int16Max)) start = end - int(Int16Max);
    outPos = std::int16_t(start);
    outSize = std::int16_t(end - start);
}

int clampInt(int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
}

} // namespace

void CRectangleShort::importRound(CRectangle const& r) {
    importAxis(r.x, r.width, x, width);
    importAxis(r.y, r.height, y, height);
}

void CRectangleShort::clipBy(CRectangleShort const& other) {
    if (isEmpty()) return;
    if (other.isEmpty()) {
        *this = CRectangleShort();
        return;
    }
    // Without overlap both edges land on the same border of other: 10 to 15 clipped by 0 to 4
    // gives 4 and 4, so the width is 0 and not negative.
    const int newX = x < other.x ? other.x : std::min(int(x), other.right());
    const int newY = y < other.y ? other.y : std::min(int(y), other.bottom());
    const int newRight = right() > other.right() ? other.right() : std::max(right(), int(other.x));
    const int newBottom = bottom() > other.bottom() ? other.bottom() : std::max(bottom(), int(other.y));
    *this = CRectangleShort(newX, newY, newRight - newX, newBottom - newY);
}

void CViewClipRegion::doUpdate() {
    rect = requestedRect;
    if (parent) rect.clipBy(parent->rect);
    if (rect.isEmpty()) {
        // A column count of 0 alone marks the region as touching no sector; the other sector
        // fields keep their earlier values.
        sectorCountX = 0;
        return;
    }
    const int x0 = std::max(int(rect.x), 0), y0 = std::max(int(rect.y), 0);
    const int x1 = std::max(rect.right(), 0), y1 = std::max(rect.bottom(), 0);
    firstSectorX = x0 >> SectorShift;
    firstSectorY = y0 >> SectorShift;
    // The right edge is exclusive, yet its sector is counted: 100 to 128 spans sectors 0 and 1,
    // and the piece in sector 1 has width 0.
    sectorCountX = (x1 >> SectorShift) - firstSectorX + 1;
    sectorCountY = (y1 >> SectorShift) - firstSectorY + 1;
    const int n = sectorCountX * sectorCountY;
    if (n > sectorRectCount) {
        sectorRects.updateCapacity(n);
        sectorRectCount = n;
    }
    for (int c = firstSectorX; c < firstSectorX + sectorCountX; ++c) {
        for (int r = firstSectorY; r < firstSectorY + sectorCountY; ++r) {
            CRectangleShort piece = rect;
            piece.clipBy(CRectangleShort(c * SectorSize, r * SectorSize, SectorSize, SectorSize));
            piece.x = std::int16_t(piece.x - c * SectorSize);
            piece.y = std::int16_t(piece.y - r * SectorSize);
            sectorRects[(r - firstSectorY) * sectorCountX + (c - firstSectorX)] = piece;
        }
    }
}

bool CViewClipRegion::getSectorDrawArea(int column, int row, CRectangleInt const& sectorArea,
                                        CRectangleInt& area) const {
    if (sectorArea.width == 0 || sectorArea.height == 0 || sectorCountX == 0) return false;
    if (column < firstSectorX || column >= firstSectorX + sectorCountX || row < firstSectorY ||
        row >= firstSectorY + sectorCountY)
        return false;
    CRectangleShort const& piece = getSectorRect(column, row);
    if (piece.isEmpty()) return false;
    // A piece outside sectorArea collapses onto its nearest edge: 0 to 44 against 64 to 128 gives
    // 64 and 64, an empty area with a true result.
    const int left = clampInt(piece.x, sectorArea.x, sectorArea.right());
    const int top = clampInt(piece.y, sectorArea.y, sectorArea.bottom());
    const int right = clampInt(piece.right(), sectorArea.x, sectorArea.right());
    const int bottom = clampInt(piece.bottom(), sectorArea.y, sectorArea.bottom());
    area = CRectangleInt(left, top, right - left, bottom - top);
    return true;
}

} // namespace zek

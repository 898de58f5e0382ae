#pragma once
// Stand-in for the waveform display until it is built: the one call the views make
// of it. Draws nothing; the waveform header replaces this file, and CViewDraw.cpp
// is its only includer. No view of the product draws a waveform.
#include "CRectangle.h"

namespace zek {

class CBrush;
class CColor;
class CLinearBitmap;

class CWaveform {
public:
    virtual ~CWaveform() = default;
    // Draws the prepared waveform within rect, moved by (dx, dy) into the bitmap and
    // clipped to clip (bitmap pixels).
    virtual void drawWaveform(CRectangle const& rect, CLinearBitmap* bitmap, int dx, int dy,
                              CRectangleInt const& clip, CColor const* color, int position, double opacity,
                              CColor const* secondColor, int secondPosition, CBrush const* brush,
                              bool flag) const {
        (void)rect, (void)bitmap, (void)dx, (void)dy, (void)clip, (void)color, (void)position, (void)opacity,
            (void)secondColor, (void)secondPosition, (void)brush, (void)flag;
    }
};

} // namespace zek

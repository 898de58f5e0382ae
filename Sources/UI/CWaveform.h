#pragma once
#include "CArray.h"
#include "CBuffer.h"
#include "CMap.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CRectangle.h"

namespace zek {

class CBrush;
class CColor;
class CLinearBitmap;

// A scrolling waveform: value ranges keyed by time, shown over a time span that
// scrolls from right (newest) to left as time advances, in whole steps of
// round(width / span / step rate) pixels. Column mode draws per pixel column the
// range of the values in its time slice around a centre line, kept in a ring so
// that a frame computes only the columns that scrolled in; polyline mode joins one
// point per key (its smallest low, 0 bottom to 1 top). Optional grid lines every
// half time unit.
//
// The owner adds elements, sets the time parameters and calls prepareDraw on every
// frame before a view draws it (CView::drawWaveform). Plain value, held by its
// owner; owns its elements, ring and points. prepareDraw on the UI thread;
// drawWaveform only reads, from render threads.
class CWaveform {
public:
    struct CWaveformElement {
        double data = 0.0; // the owner's own; drawing does not read it
        double low = 0.0;
        double high = 0.0;
    };
    using ElementList = CArray<CWaveformElement, 32>;
    using PointBuffer = CBuffer<CPoint, 48, CZekMemAllocator>;

    // --- The owner's side ---
    void addElement(double time, CWaveformElement const& element);
    // Drops every element.
    void clearElements() { elements_.clear(); }
    // Time shown across the width; 0 or less draws nothing.
    void setSpan(double span) { span_ = span; }
    // How far the newest shown time lies behind the scroll time.
    void setDelay(double delay) { delay_ = delay; }
    // Scroll steps per time unit; 0 or less draws nothing.
    void setStepRate(double rate) { stepRate_ = rate; }
    // Empty slices before this time repeat their neighbour; later ones are gaps.
    void setDataEnd(double time) { dataEnd_ = time; }

    // rect in the view's pixels; now the current time.
    void prepareDraw(CRectangle const& rect, bool isColumnMode, double now);
    // Draws within clip (bitmap pixels), rect moved by (dx, dy); no grid without
    // gridColor; the brush is for polyline mode.
    void drawWaveform(CRectangle const& rect, CLinearBitmap* bitmap, int dx, int dy, CRectangleInt const& clip,
                      CColor const* color, int position, double opacity, CColor const* gridColor,
                      int gridPosition, CBrush const* brush, bool isColumnMode) const;

    // --- State ---
    struct CColumn {
        int top = 0;
        int bottom = 0;
    };
    int getWidth() const { return width_; }
    double getScrollTime() const { return scrollTime_; }
    int getGapCount() const { return gapCount_; }
    int getColumnCapacity() const { return columns_.getCount(); }
    int getColumnHead() const { return columnHead_; }
    // Pixel column c (0 = left, oldest) of the last column-mode frame.
    CColumn const& getColumn(int c) const { return columns_[(columnHead_ + 1 + c) % columns_.getCount()]; }
    int getPointCount() const { return pointCount_; }
    CPoint const& getPoint(int i) const { return points_.data[i]; }
    int getKeyCount() const { return elements_.getCount(); }

private:
    // Computes the count newest columns; from the centre line, else after the newest.
    void computeColumns(CRectangle const& rect, double end, int count, bool fromCentre);
    void preparePoints(CRectangle const& rect, double end);
    void drawGrid(CRectangle const& rect, CLinearBitmap* bitmap, int dx, int dy, CRectangleInt const& clip,
                  CColor const* color, int position) const;
    void drawColumns(CRectangle const& rect, CLinearBitmap* bitmap, int dx, int dy, CRectangleInt const& clip,
                     CColor const* color, int position, double opacity) const;

    int width_ = 0;
    double span_ = 10.0;
    double delay_ = 0.0;
    double stepRate_ = 25.0;
    double scrollTime_ = 0.0;
    double dataEnd_ = 0.0;
    bool isLayoutChanged_ = false;
    // False while span or step rate cannot be drawn.
    bool isDrawable_ = false;
    CArray<CColumn, 32> columns_;
    int columnHead_ = 0;
    int gapCount_ = 0;
    CMap<double, ElementList> elements_;
    PointBuffer points_;
    int pointCount_ = 0;
};

} // namespace zek

/*
 * Turns time-keyed value ranges into screen columns or a polyline. prepareDraw makes all the
 * changes to the drawing state: it moves the scroll time, drops expired keys and refreshes either
 * the points or the column ring, and drawWaveform then only reads the result. The ring holds one
 * column more than the width. columnHead_ marks the slot written next, which is also the oldest,
 * so getColumn starts one past it and column width - 1 is the newest.
 */
#include "CWaveform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CColor.h"
#include "CLinearBitmap.h"

namespace zek {

void CWaveform::addElement(double time, CWaveformElement const& element) {
    elements_[time].add(element);
}

// --- Preparing ---

void CWaveform::prepareDraw(CRectangle const& rect, bool isColumnMode, double now) {
    const int w = int(std::floor(rect.width));
    if (w != width_) {
        width_ = w;
        isLayoutChanged_ = true;
    }
    isDrawable_ = width_ > 0 && span_ > 0.0 && stepRate_ > 0.0;
    if (!isDrawable_) return;

    // Pixels per scroll step; 0 when a step is under half a pixel: nothing scrolls.
    const long step = std::lround(width_ / span_ / stepRate_);
    // Example with width 400, span 10 and step rate 25: 1.6 pixels round to a step of 2. If now is
    // 0.12 ahead, that is 2.4 steps, so 2 are taken, the picture scrolls 4 pixels and the scroll
    // time moves by 0.1. The remaining 0.02 carries over to the next frame.
    long scrolled = 0;
    // A difference of more than half the span, in either direction, sets the scroll time to now
    // instead of stepping there. A smaller step back in time leaves it unchanged.
    if (std::fabs(now - scrollTime_) > span_ * 0.5) {
        scrollTime_ = now;
    } else if (step > 0) {
        const long k = std::max(0L, long(std::floor((now - scrollTime_) * width_ / span_ / double(step))));
        scrolled = step * k;
        scrollTime_ += span_ * double(scrolled) / width_;
    }
    const double end = scrollTime_ - delay_;
    // One pixel more than the span is kept, to match the extra column of the ring: 10.025 time
    // units at span 10 and width 400.
    const double start = end - span_ * (1.0 + 1.0 / width_);
    while (!elements_.isEmpty() && elements_.begin()->key < start)
        elements_.erase(elements_.begin());

    if (!isColumnMode) {
        preparePoints(rect, end);
        return;
    }
    const int capacity = columns_.getCount();
    // While the newest columns are a short run of gaps, everything is computed again, so that data
    // arriving late can still fill them. At width 400 this holds for 1 to 99 gaps; a longer run is
    // left alone and only new columns are added.
    if (isLayoutChanged_ || (gapCount_ > 0 && gapCount_ < width_ / 4)) {
        isLayoutChanged_ = false;
        gapCount_ = 0;
        if (capacity != width_ + 1) {
            columns_.setItemCount(width_ + 1);
            columnHead_ = 0;
        }
        computeColumns(rect, end, width_ + 1, true);
    } else if (scrolled > capacity) {
        // More columns than the ring holds would only overwrite each other, so one full round is
        // enough.
        computeColumns(rect, end, capacity, true);
    } else if (scrolled > 0) {
        computeColumns(rect, end, int(scrolled), false);
    }
}

void CWaveform::preparePoints(CRectangle const& rect, double end) {
    pointCount_ = 0;
    points_.updateCapacity(elements_.getCount());
    for (auto& entry : elements_) {
        double low = std::numeric_limits<double>::infinity();
        for (CWaveformElement const& e : entry.value)
            low = std::min(low, e.low);
        // A key at end lands on the right edge and a key one span earlier on the left edge.
        points_.data[pointCount_++] = CPoint(rect.x + width_ * (1.0 - (end - entry.key) / span_),
                                             rect.y + rect.height * (1.0 - low));
        // The first key past end is still included, so the line runs on to the right edge instead
        // of stopping at the last point before it.
        if (entry.key > end) break;
    }
}

void CWaveform::computeColumns(CRectangle const& rect, double end, int count, bool fromCentre) {
    const int capacity = columns_.getCount();
    const double half = rect.height * 0.5;
    const double centre = rect.y + half;
    const CColumn centreLine{int(std::floor(centre)), int(std::floor(centre))};
    // The slot before the head is the newest column, which an empty first slice then repeats. It
    // must be read before the loop moves the head.
    CColumn previous = fromCentre ? centreLine : columns_[(columnHead_ + capacity - 1) % capacity];
    const double slice = span_ / width_;

    // From the last key at or before the first slice (the first key when all are later).
    decltype(elements_)::iterator it(elements_.findNodeEqualOrSmaller(end - count * slice));
    for (int j = 1; j <= count; ++j) {
        // Slices run from oldest to newest and exclude their upper end. With end 10, slice 0.025
        // and count 3, the first covers 9.925 to 9.95 and the last 9.975 to 10; a key at exactly
        // 9.95 belongs to the second.
        const double from = end - (count - j + 1) * slice;
        const double to = end - (count - j) * slice;
        while (it != elements_.end() && it->key < from)
            ++it;
        double low = std::numeric_limits<double>::infinity(), high = -low;
        bool isFound = false;
        for (; it != elements_.end() && it->key < to; ++it) {
            isFound = true;
            for (CWaveformElement const& e : it->value) {
                low = std::min(low, e.low);
                high = std::max(high, e.high);
            }
        }
        CColumn column = previous;
        if (isFound) {
            gapCount_ = 0;
            // Values from -1 to 1 fill the height, with low values at the top. For a rectangle at
            // y 0 with height 100, the range -0.5 to 0.2 becomes rows 25 to 60.
            column = {int(std::floor(low * half + centre)), int(std::floor(high * half + centre))};
        } else if (from >= dataEnd_) {
            ++gapCount_;
            column = centreLine;
        }
        columns_[columnHead_] = column;
        columnHead_ = (columnHead_ + 1) % capacity;
        previous = column;
    }
}

// --- Drawing ---

void CWaveform::drawWaveform(CRectangle const& rect, CLinearBitmap* bitmap, int dx, int dy,
                             CRectangleInt const& clip, CColor const* color, int position, double opacity,
                             CColor const* gridColor, int gridPosition, CBrush const* brush,
                             bool isColumnMode) const {
    if (!isDrawable_ || !bitmap) return;
    if (gridColor) drawGrid(rect, bitmap, dx, dy, clip, gridColor, gridPosition);
    if (!color) return;
    if (isColumnMode)
        drawColumns(rect, bitmap, dx, dy, clip, color, position, opacity);
    else if (pointCount_ > 0 && brush)
        bitmap->drawPolyLine(points_.data, pointCount_, dx, dy, brush, clip, color, position, opacity);
}

void CWaveform::drawGrid(CRectangle const& rect, CLinearBitmap* bitmap, int dx, int dy,
                         CRectangleInt const& clip, CColor const* color, int position) const {
    const int top = int(std::floor(dy + rect.y));
    const int bottom = top + int(std::floor(rect.height));
    const int y0 = clip.y, y1 = clip.bottom() - 1;
    if (top > y1 || bottom < y0) return;
    int red = 0, green = 0, blue = 0;
    color->getRGB(red, green, blue, position);
    // Starts on a whole number at least 0.51 past the scroll time and walks back in halves: from
    // 3.2 the lines are 4, 3.5, 3 and so on.
    for (double g = std::ceil(scrollTime_ + 0.51);; g -= 0.5) {
        const double u = width_ * (1.0 - (scrollTime_ - g) / span_);
        if (u < 0.0) break;
        const int x = int(std::floor(dx + rect.x + u));
        // Lines only move left from here on.
        if (x < clip.x) break;
        if (x < clip.right()) bitmap->drawLineV(x, std::max(top, y0), std::min(bottom, y1), red, green, blue, 65536);
    }
}

void CWaveform::drawColumns(CRectangle const& rect, CLinearBitmap* bitmap, int dx, int dy,
                            CRectangleInt const& clip, CColor const* color, int position, double opacity) const {
    // The ring matches the width only after a column-mode frame.
    if (columns_.getCount() != width_ + 1) return;
    const int left = int(std::floor(dx + rect.x));
    if (left + width_ <= clip.x || clip.right() <= left) return;
    // Opacity becomes a fixed-point factor: a product of 1 gives 65536, as drawGrid passes for its
    // lines, and 0.5 times 0.5 gives 16384.
    const int alpha = int(std::lround(color->getOpacity() * opacity * 65536.0));
    int red = 0, green = 0, blue = 0;
    color->getRGB(red, green, blue, position);
    const int y0 = clip.y, y1 = clip.bottom() - 1;
    // Only columns inside the clip are visited: with left -20, width 400 and a clip from 0 to 300,
    // these are 20 to 319.
    const int first = std::max(0, clip.x - left), last = std::min(width_, clip.right() - left);
    for (int c = first; c < last; ++c) {
        CColumn const& column = getColumn(c);
        const int top = column.top + dy, bottom = column.bottom + dy;
        if (bottom < y0 || top > y1) continue;
        bitmap->drawLineV(left + c, std::max(top, y0), std::min(bottom, y1), red, green, blue, alpha);
    }
}

} // namespace zek

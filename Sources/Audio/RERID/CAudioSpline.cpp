/*
 * Turns a list of points into values on an even grid. init tabulates the weights of four
 * neighbouring points for each curve position t; buildSpline walks every segment through that
 * table and draws straight lines into a grid of slots marked empty, which lies in the caller's
 * out. Slots the walk missed then get the default, and the same array is averaged down in place.
 * With two or more points buildSpline reads the table unchecked, so init must have succeeded
 * before.
 */
#include "CAudioSpline.h"

#include <cmath>
#include <utility>

#include "CErrorCode.h"

namespace zek {

const double CAudioSpline::CatmullRomBias[4] = {-0.5, 1.5, -1.5, 0.5};

namespace {

// A slot above this still holds the empty mark.
constexpr double EmptyMark = 1e30;
constexpr double EmptyLimit = 1e29;

inline int roundHalfAway(double v) {
    return (int)std::round(v);
}

// Draws the line from (xa, ya) to (xb, yb) into the empty slots it crosses.
void rasterise(double* grid, int gridSize, double xa, double ya, double xb, double yb) {
    double Xa = xa * (gridSize - 1), Xb = xb * (gridSize - 1);
    int Ia = roundHalfAway(Xa), Ib = roundHalfAway(Xb);
    if (Ia == Ib) {
        // A line that stays within one slot leaves its end value there, unless an earlier line has
        // filled the slot.
        if (Ia >= 0 && Ia < gridSize && grid[Ia] > EmptyLimit) grid[Ia] = yb;
        return;
    }
    if (Ia > Ib) {
        std::swap(Xa, Xb);
        std::swap(ya, yb);
        std::swap(Ia, Ib);
    }
    // The loop below stops before slot Ib, so with Ib = 0 there is nothing on the grid left to
    // draw.
    if (Ia >= gridSize || Ib < 1) return;
    const double slope = (yb - ya) / (Xb - Xa);
    // Value at the centre of the first slot: Xa = 2.3, ya = 1 and slope 2 give slot 2 the value 1
    // - 0.3 * 2 = 0.4.
    double value = ya - (Xa - Ia) * slope;
    int slot = Ia;
    if (slot < 0) {
        value -= slot * slope;
        slot = 0;
    }
    const int end = Ib < gridSize ? Ib : gridSize;
    for (; slot < end; ++slot, value += slope)
        if (grid[slot] > EmptyLimit) grid[slot] = value;
}

} // namespace

long CAudioSpline::init(int res, double dens, bool isLinear, CDSPBlockManager* scratch) {
    if (res < 1) res = 1;
    resolution = res;
    density = dens;
    double* w = weights = weightStore_.allocate(scratch, 4 * res);
    if (!w)
        return ZEK_ERROR(0, "Audio/RERID/CAudioSpline", CString::EmptyString,
                         "@zekstr_CAudioSpline_init_OutOfMemory No memory for %1 spline rows.",
                         CString::itos(res));
    for (int r = 0; r < res; ++r, w += 4) {
        // Row 0 is already one step along, because the walk stands on the segment's start. The
        // last row has t = 1 and weights 0, 0, 1, 0, so a segment ends exactly on its point.
        const double t = double(r + 1) / res;
        if (isLinear) {
            w[0] = 0.0;
            w[1] = 1.0 - t;
            w[2] = t;
            w[3] = 0.0;
            continue;
        }
        const double t2 = t * t, t3 = t2 * t;
        w[0] = CatmullRomBias[0] * t3 + t2 - 0.5 * t;
        w[1] = CatmullRomBias[1] * t3 - 2.5 * t2 + 1.0;
        w[2] = CatmullRomBias[2] * t3 + 2.0 * t2 + 0.5 * t;
        w[3] = CatmullRomBias[3] * t3 - 0.5 * t2;
    }
    return 0;
}

void CAudioSpline::buildSpline(double const* xs, double const* ys, int n, double* out, int gridSize,
                               double defaultValue, int step) const {
    if (gridSize < 1) return;
    if (step < 1) step = 1;
    const int K = (gridSize - 1) / step + 1;
    if (n < 2) {
        const double v = n == 1 ? ys[0] : 0.0;
        for (int j = 0; j < K; ++j)
            out[j] = v;
        return;
    }

    double* grid = out;
    for (int i = 0; i < gridSize; ++i)
        grid[i] = EmptyMark;

    double cx = xs[0], cy = ys[0];
    for (int i = 0; i < n - 1; ++i) {
        // At either end of the list the missing neighbour is replaced by the end point itself.
        const int p0 = i > 0 ? i - 1 : 0, p1 = i, p2 = i + 1, p3 = i + 2 < n ? i + 2 : n - 1;
        const double dx = xs[p2] - xs[i], dy = ys[p2] - ys[i];
        const int steps = roundHalfAway(density * gridSize * std::sqrt(dx * dx + dy * dy));
        auto stepTo = [&](int row) {
            if (row < 0) row = 0;
            if (row >= resolution) row = resolution - 1;
            const double* w = weights + 4 * row;
            const double nx = w[0] * xs[p0] + w[1] * xs[p1] + w[2] * xs[p2] + w[3] * xs[p3];
            const double ny = w[0] * ys[p0] + w[1] * ys[p1] + w[2] * ys[p2] + w[3] * ys[p3];
            rasterise(grid, gridSize, cx, cy, nx, ny);
            cx = nx;
            cy = ny;
        };
        if (steps <= 1) {
            stepTo(resolution - 1);
        } else if (steps >= resolution) {
            for (int r = 0; r < resolution; ++r)
                stepTo(r);
        } else {
            // Skips rows evenly: 10 rows in 4 steps give the indices 2.5, 5, 7.5 and 10, hence
            // rows 2, 4, 7 and 9, the last of them t = 1.
            const double inc = double(resolution) / steps;
            double index = inc;
            for (int s = 0; s < steps; ++s, index += inc)
                stepTo(roundHalfAway(index) - 1);
        }
    }
    // Lines drawn to the right leave out their end slot, so the last point fills its own here.
    const int lastSlot = roundHalfAway(xs[n - 1] * (gridSize - 1));
    if (lastSlot >= 0 && lastSlot < gridSize && grid[lastSlot] > EmptyLimit) grid[lastSlot] = ys[n - 1];
    for (int i = 0; i < gridSize; ++i)
        if (grid[i] > EmptyLimit) grid[i] = defaultValue;

    if (step < 2) return;
    // Box average of `step` slots around 0, step, 2 step ...; the end slots stand in
    // for the slots beyond the grid. Both ends are summed before the grid is overwritten.
    const int h = (step + 1) / 2;
    const int edge = h < gridSize ? h : gridSize;
    // For step 4 the first value is (3 * grid[0] + grid[1]) / 4.
    double first = (step - edge) * grid[0], last = (step - edge) * grid[gridSize - 1];
    for (int i = 0; i < edge; ++i) {
        first += grid[i];
        last += grid[gridSize - edge + i];
    }
    out[0] = first / step;
    // Averaging in place works because out[j] never lies beyond the slots read for j, and later
    // values read further right.
    for (int j = 1; j <= K - 2; ++j) {
        double sum = 0.0;
        const int from = h + (j - 1) * step;
        for (int i = from; i < from + step; ++i)
            sum += grid[i];
        out[j] = sum / step;
    }
    out[K - 1] = last / step;
}

} // namespace zek

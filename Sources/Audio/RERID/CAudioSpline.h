#pragma once
#include "CBuffer.h"
#include "CDSPBlockManager.h"
#include "CMemoryBlockPoolAllocator.h"

namespace zek {

// Samples a Catmull-Rom curve through a list of points on an even grid: the curve is
// walked in straight steps rasterised onto the grid (first writer wins), and the grid
// can be averaged down by an integer factor. Owned by its user; after init, any
// number of threads may evaluate at once.
class CAudioSpline : public CCheckedObject {
public:
    // Cubic coefficients of the Catmull-Rom weights w0 ... w3.
    static const double CatmullRomBias[4];

    int resolution = 0;           // rows of the weight table, at most steps per segment
    double density = 0.0;         // steps per unit of curve length and per grid slot
    double* weights = nullptr; // 4 x resolution; row r is for t = (r + 1) / resolution

    // Fills the weight table (resolution at least 1), taking its memory from the
    // block manager when one is given (see CDSPScratch). Returns an error code.
    long init(int resolution, double density, bool isLinear, CDSPBlockManager* scratch = nullptr);

    // Samples the curve through (xs[i], ys[i]), i < n, on gridSize slots at
    // x = slot / (gridSize - 1) and writes K = (gridSize - 1) / step + 1 values to out,
    // which must hold gridSize doubles. Slots the curve misses take defaultValue.
    // A step below 1 counts as 1; a grid below one slot writes nothing.
    void buildSpline(double const* xs, double const* ys, int n, double* out, int gridSize,
                     double defaultValue, int step) const;

private:
    CDSPScratch weightStore_;
};

} // namespace zek

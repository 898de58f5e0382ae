#pragma once

namespace zek {

class CDSPBlockManager;

// Number of bits needed for a non-negative value: 1 for 0 and 1, else floor(log2 v) + 1.
int getBitOccupancy(int value);

// Replaces the n taps of `kernel`, in place, by the minimum-phase kernel with the
// same magnitude response on the transform grid (real cepstrum, transform size the
// smallest power of two above 2n - 1). Re-entrant; transforms with the process-wide
// plans; its working memory comes from the block manager when one is given (see
// CDSPScratch). Returns an error code; the kernel is unchanged on failure.
long calcMinPhaseKernel(double* kernel, int n, CDSPBlockManager* scratch = nullptr);

} // namespace zek

/*
 * Computes each output sample as one dot product of the taps with the latest n inputs. The
 * constructor copies the taps and allocates the doubled history; run then serves both process
 * variants and carries the write position from block to block.
 */
#include "CDSPBruteConvolver.h"

#include <cstring>

#include "CErrorCode.h"
#include "DSPVectorOps.h"

namespace zek {

CDSPBruteConvolver::CDSPBruteConvolver(CDSPBlockManager* manager, double const* kernel, int n) {
    if (n < 1) n = 1;
    taps.reset(manager->alloc(int(sizeof(double)) * n));
    history.reset(manager->alloc(int(sizeof(double)) * 2 * n));
    if (!taps || !history) {
        taps.reset();
        history.reset();
        error_ = ZEK_ERROR(0, "Audio/RERID/CDSPBruteConvolver", CString::EmptyString,
                           "@zekstr_CDSPBruteConvolver_OutOfMemory No memory for a kernel of %1 taps.",
                           CString::itos(n));
        return;
    }
    std::memcpy(taps.get(), kernel, sizeof(double) * n);
    tapCount = n;
    lastPosition = n - 1;
}

CDSPBruteConvolver::~CDSPBruteConvolver() {
    history.reset();
    taps.reset();
    freeErrorCode(error_);
}

template <bool Add> void CDSPBruteConvolver::run(double const* in, double* out, int m) {
    if (m < 1) return;
    const int n = tapCount;
    if (n == 0) {
        if (!Add)
            for (int i = 0; i < m; ++i)
                out[i] = 0.0;
        return;
    }
    double* __restrict h = history.get();
    double const* __restrict k = taps.get();
    // Filling the history with the first sample acts as if the input had always had that value,
    // which avoids a jump from zero.
    if (primed) {
        primed = 0;
        for (int i = 0; i < 2 * n; ++i)
            h[i] = in[0];
        position = lastPosition;
    }
    int pos = position;
    for (int i = 0; i < m; ++i) {
        const double x = in[i];
        // The position moves downwards, so the window starts with the newest sample, which meets
        // tap 0. With n = 3 and pos = 2, slots 2 and 5 are written and slots 2 to 4 are read.
        h[pos] = x;
        h[pos + n] = x;
        const double y = DSP_dot(h + pos, k, n);
        pos = pos == 0 ? lastPosition : pos - 1;
        if (Add)
            out[i] += y;
        else
            out[i] = y;
    }
    position = pos;
}

template void CDSPBruteConvolver::run<false>(double const*, double*, int);
template void CDSPBruteConvolver::run<true>(double const*, double*, int);

} // namespace zek

#include "DSPVectorOps.h"

#include <cstring>

// One body per processor level, chosen once at load through an indirect function.
// Sanitizer builds keep the single baseline form.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define ZEK_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define ZEK_VECTOR_CLONES
#endif

namespace zek {

void DSP_copy(double const* src, double* dst, int n) {
    if (n < 1) return;
    std::memcpy(dst, src, sizeof(double) * (unsigned long)n);
}

ZEK_VECTOR_CLONES void DSP_add2i(double const* __restrict src, double* __restrict dst, int n) {
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

ZEK_VECTOR_CLONES void DSP_mulSpectrum(double* __restrict a, double const* __restrict x,
                                       double const* __restrict h, int bins) {
    for (int k = 0; k < 2 * bins; k += 2) {
        const double xr = x[k], xi = x[k + 1], hr = h[k], hi = h[k + 1];
        a[k] = xr * hr - xi * hi;
        a[k + 1] = xr * hi + xi * hr;
    }
}

ZEK_VECTOR_CLONES void DSP_mulAddSpectrum(double* __restrict a, double const* __restrict x,
                                          double const* __restrict h, int bins) {
    for (int k = 0; k < 2 * bins; k += 2) {
        const double xr = x[k], xi = x[k + 1], hr = h[k], hi = h[k + 1];
        a[k] += xr * hr - xi * hi;
        a[k + 1] += xr * hi + xi * hr;
    }
}

ZEK_VECTOR_CLONES void DSP_addWeightedRows(double* __restrict acc, double const* __restrict ra,
                                           double const* __restrict rb, double wa, double wb, int n) {
    for (int i = 0; i < n; ++i)
        acc[i] += wa * ra[i] + wb * rb[i];
}

ZEK_VECTOR_CLONES double DSP_dot(double const* __restrict a, double const* __restrict b, int n) {
    // Four partial sums let the loop run in vectors without reordering one sum.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

ZEK_VECTOR_CLONES void DSP_floatToDouble(float const* __restrict src, double* __restrict dst, int n) {
    for (int i = 0; i < n; ++i)
        dst[i] = double(src[i]);
}

ZEK_VECTOR_CLONES void DSP_doubleToFloat(double const* __restrict src, float* __restrict dst, int n) {
    for (int i = 0; i < n; ++i)
        dst[i] = float(src[i]);
}

} // namespace zek

#include "DSPVectorOps.h"

#include <cstring>

#include "ZekVectorClones.h"

namespace zek {

void DSP_copy(double const* src, double* dst, int n) {
    if (n < 1) return;
    std::memcpy(dst, src, sizeof(double) * (unsigned long)n);
}

ZEK_VECTOR_CLONES void DSP_add2i(double const* __restrict src, double* __restrict dst, int n) {
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

namespace {
// Four doubles at any 8-byte boundary, read in place of the doubles they cover.
using Vec4 = double __attribute__((vector_size(32), aligned(8), may_alias));
using Lanes4 = long long __attribute__((vector_size(32)));
} // namespace

ZEK_VECTOR_CLONES void DSP_sumSpectrumProducts(double* __restrict s, double const* const* x,
                                               double const* const* h, int count, int bins, bool add) {
    // A run of bins keeps its sums in registers while every pair passes. The products
    // of like parts (xr hr, xi hi) and of crossed parts (xr hi, xi hr) are summed
    // apart and joined once per run, so that a pair costs one shuffle (of h), not three.
    constexpr int Run = 8, Vectors = 2 * Run / 4;
    constexpr Lanes4 Swap = {1, 0, 3, 2};
    int k = 0;
    for (; k + Run <= bins; k += Run) {
        Vec4 like[Vectors] = {}, crossed[Vectors] = {};
        for (int p = 0; p < count; ++p) {
            Vec4 const* xp = reinterpret_cast<Vec4 const*>(x[p] + 2 * k);
            Vec4 const* hp = reinterpret_cast<Vec4 const*>(h[p] + 2 * k);
            for (int v = 0; v < Vectors; ++v) {
                const Vec4 xv = xp[v], hv = hp[v];
                like[v] += xv * hv;
                crossed[v] += xv * __builtin_shuffle(hv, Swap);
            }
        }
        Vec4* o = reinterpret_cast<Vec4*>(s + 2 * k);
        for (int v = 0; v < Vectors; ++v) {
            // (xr hr - xi hi, xr hi + xi hr) for each bin of the vector.
            const Vec4 firsts = __builtin_shuffle(like[v], crossed[v], Lanes4{0, 4, 2, 6});
            const Vec4 seconds = __builtin_shuffle(like[v], crossed[v], Lanes4{1, 5, 3, 7});
            const Vec4 sum = firsts + Vec4{-1.0, 1.0, -1.0, 1.0} * seconds;
            o[v] = add ? o[v] + sum : sum;
        }
    }
    for (; k < bins; ++k) {
        double re = add ? s[2 * k] : 0.0, im = add ? s[2 * k + 1] : 0.0;
        for (int p = 0; p < count; ++p) {
            const double xr = x[p][2 * k], xi = x[p][2 * k + 1], hr = h[p][2 * k], hi = h[p][2 * k + 1];
            re += xr * hr - xi * hi;
            im += xr * hi + xi * hr;
        }
        s[2 * k] = re;
        s[2 * k + 1] = im;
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

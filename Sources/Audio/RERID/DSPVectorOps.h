#pragma once
// The hot loops of the equaliser's DSP. Each exists in several vector forms in one
// binary (AVX-512, AVX2 with FMA, and the baseline x86-64 form); the first call picks
// the best one the processor offers. Arrays must not overlap unless said otherwise.
// They neither allocate nor lock; any thread.

namespace zek {

// dst[i] = src[i] for i < n; nothing for n < 1.
void DSP_copy(double const* src, double* dst, int n);
// dst[i] += src[i] for i < n; nothing for n < 1.
void DSP_add2i(double const* src, double* dst, int n);

// Spectra of `bins` complex values, interleaved (re, im): s = the sum of x[p] * h[p]
// over p < count (s += that sum when `add`); s overlaps none of them.
void DSP_sumSpectrumProducts(double* s, double const* const* x, double const* const* h, int count, int bins,
                             bool add);

// acc[i] += wa * ra[i] + wb * rb[i] for i < n.
void DSP_addWeightedRows(double* acc, double const* ra, double const* rb, double wa, double wb, int n);

// The sum of a[i] * b[i] for i < n.
double DSP_dot(double const* a, double const* b, int n);

// Sample format conversion, dst[i] = src[i] for i < n.
void DSP_floatToDouble(float const* src, double* dst, int n);
void DSP_doubleToFloat(double const* src, float* dst, int n);

} // namespace zek

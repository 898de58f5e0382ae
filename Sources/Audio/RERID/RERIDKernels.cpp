/*
 * Runs simple arithmetic over arrays of doubles, one kernel per formula, and writes the results to
 * the destination of the schedule it is given. A kernel copies the operands it needs into locals
 * and hands a per-element lambda to one shared loop, which does the storing; only long copies and
 * long zero fills bypass it. Element i of a result depends on element i of the sources and on
 * scalars read before the loop, which is why working in place is possible. No state survives a
 * call, so the kernels need no set-up and no order among themselves.
 */
#include "RERIDKernels.h"

#include <cmath>
#include <cstring>

using zek::CDCDAWSchedule;

namespace {

// One ascending pass without dependence between elements; the compiler runs it two
// (or more) doubles at a time when the arrays do not overlap.
template <class F> inline void forEach(CDCDAWSchedule const& s, F f) {
    // A count of zero or less runs no pass, so kernels that read no array element beforehand need
    // no check of their own. f(i) is evaluated before the store, so it may read the old d[i].
    const int n = s.n;
    double* d = s.d;
    for (int i = 0; i < n; ++i)
        d[i] = f(i);
}

// Equal or unordered operands yield b, so operand order matters for NaN: maxOf(NaN, 1) is 1, but
// maxOf(1, NaN) is NaN. minOf behaves alike.
inline double maxOf(double a, double b) {
    return a > b ? a : b;
}
inline double minOf(double a, double b) {
    return a < b ? a : b;
}

// Copies and fills longer than this go through the C library's block routines.
constexpr int BlockThreshold = 12;

} // namespace

void RERID_copy(CDCDAWSchedule const& s) {
    // A negative count must not reach the unsigned cast below, where it would become a huge size.
    // Equal pointers leave nothing to do, and memcpy does not allow overlap.
    if (s.n < 1 || s.d == s.s1) return;
    if (s.n > BlockThreshold) {
        std::memcpy(s.d, s.s1, sizeof(double) * (unsigned long)s.n);
        return;
    }
    const double* s1 = s.s1;
    forEach(s, [=](int i) { return s1[i]; });
}

void RERID_addc(CDCDAWSchedule const& s) {
    const double* s1 = s.s1;
    // Held in a local because s.c is itself a double: the compiler could otherwise have to assume
    // that a store through d changes it.
    const double c = s.c;
    forEach(s, [=](int i) { return s1[i] + c; });
}

void RERID_addcid(CDCDAWSchedule const& s) {
    // With no elements, s1 is not dereferenced. For d = s1 = {1, 2, 3} the result is {2, 3, 4};
    // rereading s1[0] would give {2, 4, 5}.
    if (s.n < 1) return;
    const double v = s.s1[0]; // read once: s1[0] may lie in the destination
    double* d = s.d;
    forEach(s, [=](int i) { return d[i] + v; });
}

void RERID_add2(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2;
    forEach(s, [=](int i) { return s1[i] + s2[i]; });
}

void RERID_add2i(CDCDAWSchedule const& s) {
    const double* s1 = s.s1;
    double* d = s.d;
    forEach(s, [=](int i) { return d[i] + s1[i]; });
}

void RERID_add3(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2, *s3 = s.s3;
    forEach(s, [=](int i) { return s1[i] + s2[i] + s3[i]; });
}

void RERID_add4(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2, *s3 = s.s3, *s4 = s.s4;
    // Sums group from left to right, which fixes the rounding: 1e16, -1e16, 1, 0 gives 1.
    forEach(s, [=](int i) { return s1[i] + s2[i] + s3[i] + s4[i]; });
}

void RERID_add2mul1c(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2;
    const double c = s.c;
    forEach(s, [=](int i) { return s1[i] * c + s2[i]; });
}

void RERID_add2mul1ci(CDCDAWSchedule const& s) {
    const double* s1 = s.s1;
    double* d = s.d;
    const double c = s.c;
    forEach(s, [=](int i) { return d[i] + s1[i] * c; });
}

void RERID_sub2(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2;
    forEach(s, [=](int i) { return s1[i] - s2[i]; });
}

void RERID_max2(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2;
    forEach(s, [=](int i) { return maxOf(s1[i], s2[i]); });
}

void RERID_max2i(CDCDAWSchedule const& s) {
    const double* s1 = s.s1;
    double* d = s.d;
    // With d as second operand, a NaN in s1 leaves d as it was, while a NaN already in d stays.
    forEach(s, [=](int i) { return maxOf(s1[i], d[i]); });
}

void RERID_max3(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2, *s3 = s.s3;
    forEach(s, [=](int i) { return maxOf(maxOf(s1[i], s2[i]), s3[i]); });
}

void RERID_max4(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2, *s3 = s.s3, *s4 = s.s4;
    forEach(s, [=](int i) { return maxOf(maxOf(s1[i], s2[i]), maxOf(s3[i], s4[i])); });
}

void RERID_min2(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2;
    forEach(s, [=](int i) { return minOf(s1[i], s2[i]); });
}

void RERID_min3(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2, *s3 = s.s3;
    forEach(s, [=](int i) { return minOf(minOf(s1[i], s2[i]), s3[i]); });
}

void RERID_min4(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2, *s3 = s.s3, *s4 = s.s4;
    forEach(s, [=](int i) { return minOf(minOf(s1[i], s2[i]), minOf(s3[i], s4[i])); });
}

void RERID_mix(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2;
    const double c = s.c;
    // With s1 = 4, s2 = 2 and c = 0.25 this gives 2.5. c is not limited, so 2 extrapolates to 6.
    forEach(s, [=](int i) { return (s1[i] - s2[i]) * c + s2[i]; });
}

void RERID_mix2(CDCDAWSchedule const& s) {
    if (s.n < 1) return;
    const double *s1 = s.s1, *s2 = s.s2;
    // s3 holds two weights here, not n elements; both are read before the first store.
    const double a = s.s3[0], b = s.s3[1];
    forEach(s, [=](int i) { return s1[i] * a + s2[i] * b; });
}

void RERID_mixb(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2, *s3 = s.s3;
    forEach(s, [=](int i) { return (s1[i] - s2[i]) * s3[i] + s2[i]; });
}

void RERID_mixbc(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2, *s3 = s.s3;
    const double c = s.c;
    // c scales the finished blend: 4 and 2 at weight 0.5 with c = 10 give 30.
    forEach(s, [=](int i) { return ((s1[i] - s2[i]) * s3[i] + s2[i]) * c; });
}

void RERID_add2mul(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2;
    const double c = s.c;
    forEach(s, [=](int i) { return (s1[i] + s2[i]) * c; });
}

void RERID_add3mul(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2, *s3 = s.s3;
    const double c = s.c;
    forEach(s, [=](int i) { return (s1[i] + s2[i] + s3[i]) * c; });
}

void RERID_mulc(CDCDAWSchedule const& s) {
    const double* s1 = s.s1;
    const double c = s.c;
    forEach(s, [=](int i) { return s1[i] * c; });
}

void RERID_mulci(CDCDAWSchedule const& s) {
    double* d = s.d;
    const double c = s.c;
    forEach(s, [=](int i) { return d[i] * c; });
}

void RERID_mul2(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2;
    forEach(s, [=](int i) { return s1[i] * s2[i]; });
}

void RERID_mul2i(CDCDAWSchedule const& s) {
    const double* s1 = s.s1;
    double* d = s.d;
    forEach(s, [=](int i) { return d[i] * s1[i]; });
}

void RERID_mul2addi(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2;
    double* d = s.d;
    // Accumulates, so d must hold valid values beforehand.
    forEach(s, [=](int i) { return d[i] + s1[i] * s2[i]; });
}

void RERID_div2(CDCDAWSchedule const& s) {
    const double *s1 = s.s1, *s2 = s.s2;
    // Zero divisors get no special case: under IEEE rules 1 / 0 is infinity and 0 / 0 is NaN.
    forEach(s, [=](int i) { return s1[i] / s2[i]; });
}

void RERID_abs(CDCDAWSchedule const& s) {
    const double* s1 = s.s1;
    forEach(s, [=](int i) { return std::fabs(s1[i]); });
}

void RERID_sqrt(CDCDAWSchedule const& s) {
    const double* s1 = s.s1;
    forEach(s, [=](int i) { return std::sqrt(s1[i]); });
}

void RERID_fill0(CDCDAWSchedule const& s) {
    if (s.n < 1) return;
    if (s.n > BlockThreshold) {
        // All-zero bytes are the double +0.0, so both paths store the same value.
        std::memset(s.d, 0, sizeof(double) * (unsigned long)s.n);
        return;
    }
    forEach(s, [](int) { return 0.0; });
}

void RERID_fillc(CDCDAWSchedule const& s) {
    const double c = s.c;
    forEach(s, [=](int) { return c; });
}

void RERID_filld(CDCDAWSchedule const& s) {
    if (s.n < 1) return;
    const double v = s.s1[0]; // read once: s1[0] may lie in the destination
    forEach(s, [=](int) { return v; });
}

void RERID_clip(CDCDAWSchedule const& s) {
    const double* s1 = s.s1;
    const double c = s.c;
    // Needs c >= 0. With c = 1, 1.5 becomes 1 and -3 becomes -1; NaN fails both comparisons and
    // passes through.
    forEach(s, [=](int i) { return s1[i] > c ? c : (s1[i] < -c ? -c : s1[i]); });
}

#pragma once

namespace zek {

// Operands of one vector-kernel call in a scheduled processing chain. The kernels
// read only these fields; the arrays belong to the caller.
struct CDCDAWSchedule {
    int n = 0;           // number of elements
    double c = 0.0;      // constant operand
    double* d = nullptr; // destination
    const double* s1 = nullptr;
    const double* s2 = nullptr;
    const double* s3 = nullptr;
    const double* s4 = nullptr;
};

} // namespace zek

// Element-wise kernels over doubles: d[i] = f(sources, c) for i < n; nothing for
// n < 1. Destination and sources are either identical (in place) or disjoint. They
// never allocate or lock, so they may run on the audio thread.
void RERID_copy(zek::CDCDAWSchedule const& s);       // s1
void RERID_addc(zek::CDCDAWSchedule const& s);       // s1 + c
void RERID_addcid(zek::CDCDAWSchedule const& s);     // d + s1[0]
void RERID_add2(zek::CDCDAWSchedule const& s);       // s1 + s2
void RERID_add2i(zek::CDCDAWSchedule const& s);      // d + s1
void RERID_add3(zek::CDCDAWSchedule const& s);       // s1 + s2 + s3
void RERID_add4(zek::CDCDAWSchedule const& s);       // s1 + s2 + s3 + s4
void RERID_add2mul1c(zek::CDCDAWSchedule const& s);  // s1 * c + s2
void RERID_add2mul1ci(zek::CDCDAWSchedule const& s); // d + s1 * c
void RERID_sub2(zek::CDCDAWSchedule const& s);       // s1 - s2
void RERID_max2(zek::CDCDAWSchedule const& s);       // max(s1, s2)
void RERID_max2i(zek::CDCDAWSchedule const& s);      // max(s1, d)
void RERID_max3(zek::CDCDAWSchedule const& s);       // max(max(s1, s2), s3)
void RERID_max4(zek::CDCDAWSchedule const& s);       // max(max(s1, s2), max(s3, s4))
void RERID_min2(zek::CDCDAWSchedule const& s);       // min(s1, s2)
void RERID_min3(zek::CDCDAWSchedule const& s);       // min(min(s1, s2), s3)
void RERID_min4(zek::CDCDAWSchedule const& s);       // min(min(s1, s2), min(s3, s4))
void RERID_mix(zek::CDCDAWSchedule const& s);        // (s1 - s2) * c + s2
void RERID_mix2(zek::CDCDAWSchedule const& s);       // s1 * s3[0] + s2 * s3[1]
void RERID_mixb(zek::CDCDAWSchedule const& s);       // (s1 - s2) * s3 + s2
void RERID_mixbc(zek::CDCDAWSchedule const& s);      // ((s1 - s2) * s3 + s2) * c
void RERID_add2mul(zek::CDCDAWSchedule const& s);    // (s1 + s2) * c
void RERID_add3mul(zek::CDCDAWSchedule const& s);    // (s1 + s2 + s3) * c
void RERID_mulc(zek::CDCDAWSchedule const& s);       // s1 * c
void RERID_mulci(zek::CDCDAWSchedule const& s);      // d * c
void RERID_mul2(zek::CDCDAWSchedule const& s);       // s1 * s2
void RERID_mul2i(zek::CDCDAWSchedule const& s);      // d * s1
void RERID_mul2addi(zek::CDCDAWSchedule const& s);   // d + s1 * s2
void RERID_div2(zek::CDCDAWSchedule const& s);       // s1 / s2
void RERID_abs(zek::CDCDAWSchedule const& s);        // |s1|
void RERID_sqrt(zek::CDCDAWSchedule const& s);       // sqrt(s1)
void RERID_fill0(zek::CDCDAWSchedule const& s);      // 0
void RERID_fillc(zek::CDCDAWSchedule const& s);      // c
void RERID_filld(zek::CDCDAWSchedule const& s);      // s1[0]
void RERID_clip(zek::CDCDAWSchedule const& s);       // s1 limited to [-c, c]

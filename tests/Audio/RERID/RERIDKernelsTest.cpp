/*
 * Runs the RERID kernels, functions that take one CDCDAWSchedule holding the count n, a constant
 * c, the destination d and up to four sources. A table pairs each kernel with a scalar formula for
 * one element, and one loop runs them all on the same inputs. The remaining tests cover what the
 * table leaves out: counts of zero or less, results worked out by hand, and a destination that is
 * also a source.
 */
#include "RERIDKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zek::rerid_kernels_test {
namespace {

using Kernel = void (*)(CDCDAWSchedule const&);

TEST(RERIDKernels, EveryKernelComputesItsFormula) {
    // The formulas of addcid and filld have the first value, 1.5, written in, because those
    // kernels apply source 1's first element throughout. Change both together.
    const std::vector<double> a = {1.5, -2.0, 0.25, 4.0,  -0.5, 9.0, 3.0,  -7.0,
                                   0.0, 2.0,  1.0,  -1.0, 6.0,  0.5, -3.0, 8.0};
    // Keep this free of zeros: div2 divides by it.
    const std::vector<double> b = {-1.0, 3.0, 0.5,  -2.0, 2.0, 1.0,  4.0, -1.5,
                                   1.0,  2.5, -3.0, 0.75, 5.0, -6.0, 1.0, 2.0};
    // The first two must stay 0 and 1, which mix2's formula has written in; mixb and mixbc instead
    // read one weight per element.
    const std::vector<double> m = {0.0, 1.0, 0.5, 0.25, 1.0, 0.0, 0.75, 0.5,
                                   0.1, 0.9, 0.3, 0.6,  1.0, 0.2, 0.4,  0.8};
    const std::vector<double> e = {2.0, 1.0,  -4.0, 3.0, 0.5,  -1.0, 2.0, 2.0,
                                   7.0, -2.0, 0.0,  1.5, -1.0, 3.0,  2.0, 1.0};
    const std::vector<double> d0 = {0.5, 1.0,  -1.0, 2.0, 3.0, -2.0, 0.0, 1.0,
                                    4.0, -3.0, 2.5,  0.5, 1.0, -1.0, 0.0, 6.0};
    // Small enough that clip meets all its branches: 1.5 becomes 0.75, -2.0 becomes -0.75 and 0.25
    // passes.
    const double c = 0.75;
    struct Case {
        const char* name;
        Kernel kernel;
        // Only a lambda without captures converts to this plain pointer, so c comes in as an
        // argument and the formulas can't reach the vectors above.
        double (*f)(double d, double s1, double s2, double s3, double s4, double c, int i);
    } cases[] = {
        {"copy", RERID_copy, [](double, double s1, double, double, double, double, int) { return s1; }},
        {"addc", RERID_addc, [](double, double s1, double, double, double, double c, int) { return s1 + c; }},
        {"addcid", RERID_addcid,
         [](double d, double, double, double, double, double, int) { return d + 1.5; }},
        {"add2", RERID_add2,
         [](double, double s1, double s2, double, double, double, int) { return s1 + s2; }},
        {"add2i", RERID_add2i,
         [](double d, double s1, double, double, double, double, int) { return d + s1; }},
        {"add3", RERID_add3,
         [](double, double s1, double s2, double s3, double, double, int) { return s1 + s2 + s3; }},
        {"add4", RERID_add4,
         [](double, double s1, double s2, double s3, double s4, double, int) { return s1 + s2 + s3 + s4; }},
        {"add2mul1c", RERID_add2mul1c,
         [](double, double s1, double s2, double, double, double c, int) { return s1 * c + s2; }},
        {"add2mul1ci", RERID_add2mul1ci,
         [](double d, double s1, double, double, double, double c, int) { return d + s1 * c; }},
        {"sub2", RERID_sub2,
         [](double, double s1, double s2, double, double, double, int) { return s1 - s2; }},
        {"max2", RERID_max2,
         [](double, double s1, double s2, double, double, double, int) { return std::max(s1, s2); }},
        {"max2i", RERID_max2i,
         [](double d, double s1, double, double, double, double, int) { return std::max(s1, d); }},
        {"max3", RERID_max3,
         [](double, double s1, double s2, double s3, double, double, int) {
             return std::max({s1, s2, s3});
         }},
        {"max4", RERID_max4,
         [](double, double s1, double s2, double s3, double s4, double, int) {
             return std::max({s1, s2, s3, s4});
         }},
        {"min2", RERID_min2,
         [](double, double s1, double s2, double, double, double, int) { return std::min(s1, s2); }},
        {"min3", RERID_min3,
         [](double, double s1, double s2, double s3, double, double, int) {
             return std::min({s1, s2, s3});
         }},
        {"min4", RERID_min4,
         [](double, double s1, double s2, double s3, double s4, double, int) {
             return std::min({s1, s2, s3, s4});
         }},
        {"mix", RERID_mix,
         [](double, double s1, double s2, double, double, double c, int) { return (s1 - s2) * c + s2; }},
        {"mix2", RERID_mix2,
         [](double, double s1, double s2, double, double, double, int) { return s1 * 0.0 + s2 * 1.0; }},
        {"mixb", RERID_mixb,
         [](double, double s1, double s2, double s3, double, double, int) { return (s1 - s2) * s3 + s2; }},
        {"mixbc", RERID_mixbc,
         [](double, double s1, double s2, double s3, double, double c, int) {
             // The constant scales the finished mix, not one source: at i = 2, (0.25 - 0.5) * 0.5
             // + 0.5 = 0.375, times 0.75 gives 0.28125.
             return ((s1 - s2) * s3 + s2) * c;
         }},
        {"add2mul", RERID_add2mul,
         [](double, double s1, double s2, double, double, double c, int) { return (s1 + s2) * c; }},
        {"add3mul", RERID_add3mul,
         [](double, double s1, double s2, double s3, double, double c, int) { return (s1 + s2 + s3) * c; }},
        {"mulc", RERID_mulc, [](double, double s1, double, double, double, double c, int) { return s1 * c; }},
        {"mulci", RERID_mulci, [](double d, double, double, double, double, double c, int) { return d * c; }},
        {"mul2", RERID_mul2,
         [](double, double s1, double s2, double, double, double, int) { return s1 * s2; }},
        {"mul2i", RERID_mul2i,
         [](double d, double s1, double, double, double, double, int) { return d * s1; }},
        {"mul2addi", RERID_mul2addi,
         [](double d, double s1, double s2, double, double, double, int) { return d + s1 * s2; }},
        {"div2", RERID_div2,
         [](double, double s1, double s2, double, double, double, int) { return s1 / s2; }},
        {"abs", RERID_abs,
         [](double, double s1, double, double, double, double, int) { return std::fabs(s1); }},
        {"sqrt", RERID_sqrt,
         [](double, double s1, double, double, double, double, int) { return std::sqrt(s1); }},
        {"fill0", RERID_fill0, [](double, double, double, double, double, double, int) { return 0.0; }},
        {"fillc", RERID_fillc, [](double, double, double, double, double, double c, int) { return c; }},
        {"filld", RERID_filld, [](double, double, double, double, double, double, int) { return 1.5; }},
        {"clip", RERID_clip,
         [](double, double s1, double, double, double, double c, int) {
             return s1 > c ? c : (s1 < -c ? -c : s1);
         }},
    };
    // Catches a row dropped from the table by accident; a new kernel's row needs this number
    // raised.
    EXPECT_EQ(std::size(cases), 35u);
    for (const Case& k : cases) {
        for (int n : {5, 16}) { // short loops and block copies
            // The root of a negative input is NaN, which compares equal to nothing, so sqrt alone
            // gets absolute values and the others keep the signs.
            const bool isSqrt = k.kernel == RERID_sqrt;
            std::vector<double> s1 = a;
            if (isSqrt)
                for (double& v : s1)
                    v = std::fabs(v);
            // A fresh destination for each run, since kernels such as add2i and mulci read it as
            // an input.
            std::vector<double> d = d0;
            CDCDAWSchedule s;
            s.n = n;
            s.c = c;
            s.d = d.data();
            s.s1 = s1.data();
            s.s2 = b.data();
            s.s3 = m.data(); // mix2 takes its two weights from here: 0 and 1
            s.s4 = e.data();
            k.kernel(s);
            for (int i = 0; i < 16; ++i) {
                // The formula gets d0, as d is already overwritten by now. With n = 5, elements 5
                // to 15 must still hold their d0 values.
                const double expected = i < n ? k.f(d0[i], s1[i], b[i], m[i], e[i], c, i) : d0[i];
                // Allows 4 units in the last place, which leaves room for a fused multiply-add.
                EXPECT_DOUBLE_EQ(d[i], expected) << k.name << " n " << n << " i " << i;
            }
        }
    }
}

TEST(RERIDKernels, NonPositiveCountLeavesTheDestination) {
    std::vector<double> d = {1.0, 2.0}, s1 = {5.0, 6.0};
    for (int n : {0, -3}) {
        // Source 2, source 3 and c are not set, though mix2 and clip use some of them when there
        // are elements to process.
        CDCDAWSchedule s;
        s.n = n;
        s.d = d.data();
        s.s1 = s1.data();
        for (Kernel k : {RERID_copy, RERID_fill0, RERID_filld, RERID_addcid, RERID_mix2, RERID_clip})
            k(s);
        // Checked after all six kernels have run on the same d, so a failure doesn't tell which of
        // them wrote.
        EXPECT_EQ(d, (std::vector<double>{1.0, 2.0}));
    }
}

TEST(RERIDKernels, ClipAndMixGoldenValues) {
    std::vector<double> in = {1.5, -2.0, 0.25}, out(3);
    CDCDAWSchedule s;
    s.n = 3;
    s.c = 1.0;
    s.d = out.data();
    s.s1 = in.data();
    RERID_clip(s);
    // Exact comparison is fine in this test, as its inputs and results are all exact in binary.
    EXPECT_EQ(out, (std::vector<double>{1.0, -1.0, 0.25}));
    std::vector<double> x = {4.0, 8.0}, y = {0.0, 4.0}, z(2);
    // The schedule is reused, so every field mix reads is set again; a stale n of 3 would run past
    // these two-element vectors.
    s.n = 2;
    s.c = 0.25;
    s.d = z.data();
    s.s1 = x.data();
    s.s2 = y.data();
    // (4 - 0) * 0.25 + 0 = 1 and (8 - 4) * 0.25 + 4 = 5, so c is the share of source 1.
    RERID_mix(s);
    EXPECT_EQ(z, (std::vector<double>{1.0, 5.0}));
}

TEST(RERIDKernels, FirstElementSourcesAreReadOnceInPlace) {
    for (Kernel k : {RERID_addcid, RERID_filld}) {
        std::vector<double> d = {2.0, 1.0, 1.0, 1.0};
        CDCDAWSchedule s;
        s.n = 4;
        s.d = d.data();
        s.s1 = d.data(); // source 1 is the destination itself
        k(s);
        // The value is 2 throughout, although d[0] changes on the way.
        EXPECT_EQ(d[0], k == RERID_filld ? 2.0 : 4.0);
        // Reading source 1 again after the first write would make addcid give 1 + 4 = 5 here
        // instead of 1 + 2 = 3.
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(d[i], k == RERID_filld ? 2.0 : 3.0) << i;
    }
}

TEST(RERIDKernels, InPlaceUseEqualsOnePass) {
    // 14 elements are no multiple of 4 or 8, so a loop working in blocks of either size has a
    // remainder to handle in place.
    std::vector<double> d = {1.0,  -2.0, 3.0,   -4.0, 5.0,   -6.0, 7.0,
                             -8.0, 9.0,  -10.0, 11.0, -12.0, 13.0, -14.0};
    const std::vector<double> before = d;
    CDCDAWSchedule s;
    s.n = (int)d.size();
    s.d = d.data();
    s.s1 = d.data();
    s.s2 = d.data();
    // Both sources are the destination, so an element read again after its write would come out
    // more than doubled.
    RERID_add2(s);
    for (size_t i = 0; i < d.size(); ++i)
        EXPECT_EQ(d[i], 2 * before[i]);
    // Copying a buffer onto itself must change nothing, so the expected values stay at twice the
    // originals.
    RERID_copy(s);
    for (size_t i = 0; i < d.size(); ++i)
        EXPECT_EQ(d[i], 2 * before[i]);
}

} // namespace
} // namespace zek::rerid_kernels_test

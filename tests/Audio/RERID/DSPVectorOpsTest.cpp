/*
 * Compares DSP vector functions with scalar loops written out in the test, over many lengths. One
 * pair of buffers, got and want, runs through the in-place steps, so each step starts from the
 * last one's result and the first mismatch there ends the test. Elements past the processed length
 * are checked too, which catches a write beyond the end. Inputs come from fixed seeds, so a
 * failure repeats.
 */
#include "DSPVectorOps.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zek::dsp_vector_ops_test {
namespace {

std::vector<double> randomVector(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(rng);
    return v;
}

// Lengths around every vector width, including the remainders the vector forms leave.
constexpr int Lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 64, 65, 257};

// The vector forms chosen for this processor give the plain loops' results, up to
// the rounding of fused multiply-adds.
TEST(DSPVectorOps, EveryFormMatchesThePlainLoop) {
    for (int n : Lengths) {
        // 2 * n doubles hold n complex values as real and imaginary pairs; the 2 extra must stay
        // untouched, and give length 0 a real buffer.
        const std::vector<double> a = randomVector(2 * n + 2, 1), b = randomVector(2 * n + 2, 2);
        std::vector<double> got = randomVector(2 * n + 2, 3), want = got;

        DSP_add2i(a.data(), got.data(), n);
        for (int i = 0; i < n; ++i)
            want[i] += a[i];
        // One addition per element leaves no room for fused rounding, so equality is exact.
        for (int i = 0; i < 2 * n + 2; ++i)
            ASSERT_EQ(got[i], want[i]) << "add2i " << n << " " << i;

        // Sums of one and of several products, written or added.
        const std::vector<double> c = randomVector(2 * n + 2, 4), d = randomVector(2 * n + 2, 5);
        const double* xs[] = {a.data(), c.data(), b.data()};
        const double* hs[] = {b.data(), d.data(), c.data()};
        for (int count : {1, 3}) {
            // The overwriting pass comes first, so the adding pass starts from known products. A
            // count of 1 uses a * b alone; 3 adds c * d and b * c.
            for (bool add : {false, true}) {
                DSP_sumSpectrumProducts(got.data(), xs, hs, count, n, add);
                for (int k = 0; k < 2 * n; k += 2) {
                    double re = add ? want[k] : 0.0, im = add ? want[k + 1] : 0.0;
                    for (int p = 0; p < count; ++p) {
                        re += xs[p][k] * hs[p][k] - xs[p][k + 1] * hs[p][k + 1];
                        im += xs[p][k] * hs[p][k + 1] + xs[p][k + 1] * hs[p][k];
                    }
                    want[k] = re;
                    want[k + 1] = im;
                }
                for (int i = 0; i < 2 * n + 2; ++i)
                    ASSERT_NEAR(got[i], want[i], 1e-14) << "products " << count << " " << add << " " << n << " " << i;
            }
        }

        // Here n counts doubles, not pairs, so the upper half of got must stay as the products
        // left it.
        DSP_addWeightedRows(got.data(), a.data(), b.data(), 0.75, -1.5, n);
        for (int i = 0; i < n; ++i)
            want[i] += 0.75 * a[i] + -1.5 * b[i];
        for (int i = 0; i < 2 * n + 2; ++i)
            ASSERT_NEAR(got[i], want[i], 1e-14) << "rows " << n << " " << i;

        // 7 lies outside the inputs' range of -1 to 1, so a conversion that writes element n
        // shows.
        std::vector<float> narrow(n + 1, 7.0f);
        DSP_doubleToFloat(a.data(), narrow.data(), n);
        std::vector<double> wide(n + 1, 7.0);
        DSP_floatToDouble(narrow.data(), wide.data(), n);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(narrow[i], float(a[i])) << "to float " << n << " " << i;
            ASSERT_EQ(wide[i], double(float(a[i]))) << "to double " << n << " " << i;
        }
        EXPECT_EQ(narrow[n], 7.0f);
        EXPECT_EQ(wide[n], 7.0);

        double dot = 0.0;
        for (int i = 0; i < n; ++i)
            dot += a[i] * b[i];
        // Wider than the 1e-14 above, since a vector form may add up to 257 terms in another
        // order.
        EXPECT_NEAR(DSP_dot(a.data(), b.data(), n), dot, 1e-13) << "dot " << n;
    }
}

TEST(DSPVectorOps, CopyOfNothingLeavesTheDestination) {
    std::vector<double> src(4, 1.0), dst(4, 2.0);
    DSP_copy(src.data(), dst.data(), 0);
    // A negative count must act as zero; turned into an unsigned size it would become huge.
    DSP_copy(src.data(), dst.data(), -3);
    EXPECT_EQ(dst, std::vector<double>(4, 2.0));
    DSP_copy(src.data(), dst.data(), 3);
    EXPECT_EQ(dst, (std::vector<double>{1.0, 1.0, 1.0, 2.0}));
}

} // namespace
} // namespace zek::dsp_vector_ops_test

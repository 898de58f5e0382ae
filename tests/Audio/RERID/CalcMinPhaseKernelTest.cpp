/*
 * Checks calcMinPhaseKernel, which rewrites a kernel in place and returns 0 on success, by
 * properties of its result rather than stored outputs. The tests that call it copy the kernel
 * first, as the call overwrites it, then compare values, magnitudes or energy with that copy.
 * gridMagnitude gets its magnitudes by a plain sum, independent of the code under test.
 */
#include "CalcMinPhaseKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace zek::calc_min_phase_kernel_test {
namespace {

// |H| at the S/2 + 1 frequencies of a transform of size S.
std::vector<double> gridMagnitude(const std::vector<double>& h, int S) {
    std::vector<double> mag(S / 2 + 1);
    for (int k = 0; k <= S / 2; ++k) {
        std::complex<double> sum;
        for (size_t i = 0; i < h.size(); ++i)
            sum += h[i] * std::polar(1.0, -2.0 * std::numbers::pi * k * i / S);
        mag[k] = std::abs(sum);
    }
    return mag;
}

TEST(CalcMinPhaseKernel, BitOccupancy) {
    struct Case {
        int value, bits;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {15, 4}, {255, 8}, {256, 9}, {1057, 11}, {65535, 16}, {1 << 30, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(getBitOccupancy(c.value), c.bits) << c.value;
}

TEST(CalcMinPhaseKernel, TransformSizeIsAtLeastTwiceTheLength) {
    // 2 * 529 - 1 = 1057 takes 11 bits, giving 2048. Without the - 1, a length of 8 would give 16,
    // which takes 5 bits and so a size of 32.
    EXPECT_EQ(1 << getBitOccupancy(2 * 529 - 1), 2048);
    EXPECT_EQ(1 << getBitOccupancy(2 * 8 - 1), 16);
}

TEST(CalcMinPhaseKernel, MinimumPhaseKernelComesBackUnchanged) {
    // A lone first sample has a flat magnitude and is already minimum phase; -2.5 shows that the
    // sign, which the magnitude loses, is kept.
    for (std::vector<double> h : {std::vector<double>{1.0, 0.0, 0.0, 0.0, 0.0},
                                  std::vector<double>{-2.5, 0.0, 0.0}, std::vector<double>{1.0}}) {
        const std::vector<double> before = h;
        ASSERT_EQ(calcMinPhaseKernel(h.data(), (int)h.size()), 0);
        for (size_t i = 0; i < h.size(); ++i)
            EXPECT_NEAR(h[i], before[i], 1e-12) << i;
    }
}

TEST(CalcMinPhaseKernel, KeepsTheMagnitudeAndMovesTheEnergyForward) {
    // A symmetric kernel with its energy in the middle and a smooth response.
    const int n = 63;
    std::vector<double> h(n);
    for (int i = 0; i < n; ++i) {
        const double m = i - (n - 1) / 2.0;
        // The impulse holds the magnitude near 1 or above, so no near-zero upsets the comparison.
        h[i] = (m == 0 ? 1.0 : 0.0) + 0.3 * std::exp(-m * m / 16.0);
    }
    const std::vector<double> before = h;
    ASSERT_EQ(calcMinPhaseKernel(h.data(), n), 0);
    const auto magBefore = gridMagnitude(before, 512), magAfter = gridMagnitude(h, 512);
    for (size_t k = 0; k < magBefore.size(); ++k)
        EXPECT_NEAR(magAfter[k], magBefore[k], 1e-3) << k;
    // Centred on sample 31, the original has next to no energy in its first 16 samples and would
    // fail this check.
    double head = 0.0, total = 0.0;
    for (int i = 0; i < n; ++i) {
        total += h[i] * h[i];
        if (i < 16) head += h[i] * h[i];
    }
    EXPECT_GT(head, 0.95 * total);
}

TEST(CalcMinPhaseKernel, SpectralZerosGiveAFiniteKernel) {
    // Zeros at half the rate, at DC, everywhere.
    for (std::vector<double> h :
         {std::vector<double>{1.0, 1.0}, std::vector<double>{1.0, -1.0}, std::vector<double>{0.0, 0.0, 0.0},
          std::vector<double>{0.5, 0.0, 0.5}, std::vector<double>{1.0, 0.0, -1.0, 0.0}}) {
        const std::vector<double> before = h;
        ASSERT_EQ(calcMinPhaseKernel(h.data(), (int)h.size()), 0);
        double energyBefore = 0.0, energyAfter = 0.0;
        for (size_t i = 0; i < h.size(); ++i) {
            ASSERT_TRUE(std::isfinite(h[i])) << i;
            energyBefore += before[i] * before[i];
            energyAfter += h[i] * h[i];
        }
        // The all-zero kernel has no energy, so its tolerance is just the 1e-12; {1, 1} has 2 and
        // may move by 0.2.
        EXPECT_NEAR(energyAfter, energyBefore, 0.1 * energyBefore + 1e-12);
    }
}

} // namespace
} // namespace zek::calc_min_phase_kernel_test

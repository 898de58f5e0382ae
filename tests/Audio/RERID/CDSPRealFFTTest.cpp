#include "CDSPRealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "CErrorCode.h"

namespace zek {
namespace {

std::vector<std::complex<double>> naiveDFT(const std::vector<double>& x) {
    const int S = (int)x.size();
    std::vector<std::complex<double>> bins(S / 2 + 1);
    for (int k = 0; k <= S / 2; ++k)
        for (int i = 0; i < S; ++i)
            bins[k] += x[i] * std::polar(1.0, -2.0 * std::numbers::pi * k * i / S);
    return bins;
}

std::vector<double> randomSignal(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(rng);
    return x;
}

TEST(CDSPRealFFT, SetUpOfOrderElevenHasItsSizeAndScale) {
    CDSPRealFFTKeeper keeper;
    ASSERT_EQ(keeper.acquire(11), 0);
    EXPECT_EQ(keeper->order, 11);
    EXPECT_EQ(keeper->size, 2048);
    EXPECT_EQ(keeper->scale, 1.0 / 2048);
}

TEST(CDSPRealFFT, CacheLendsDistinctSetUpsAndReusesTheLastReleased) {
    CDSPRealFFT *first, *second;
    {
        CDSPRealFFTKeeper a, b;
        ASSERT_EQ(a.acquire(7), 0);
        ASSERT_EQ(b.acquire(7), 0);
        first = a.get();
        second = b.get();
        EXPECT_NE(first, second);
        a.release(); // released first, b second (at scope end)
    }
    CDSPRealFFTKeeper c, d;
    ASSERT_EQ(c.acquire(7), 0);
    ASSERT_EQ(d.acquire(7), 0);
    EXPECT_EQ(c.get(), second);
    EXPECT_EQ(d.get(), first);
}

TEST(CDSPRealFFT, OrderOutsideTheCacheFails) {
    for (int order : {-1, 31}) {
        CDSPRealFFTKeeper keeper;
        EXPECT_TRUE(isError(keeper.acquire(order))) << order;
        EXPECT_EQ(keeper.get(), nullptr);
    }
}

TEST(CDSPRealFFT, PermLayoutMatchesTheDFTAndRoundTripsUnscaled) {
    for (int order : {1, 2, 3, 6, 10}) {
        const int S = 1 << order;
        const std::vector<double> x = randomSignal(S, order);
        const auto bins = naiveDFT(x);
        CDSPRealFFTKeeper keeper;
        ASSERT_EQ(keeper.acquire(order), 0);
        std::vector<double> data = x;
        keeper->forwardPerm(data.data());
        EXPECT_NEAR(data[0], bins[0].real(), 1e-9);
        EXPECT_NEAR(data[1], bins[S / 2].real(), 1e-9);
        for (int k = 1; k < S / 2; ++k) {
            EXPECT_NEAR(data[2 * k], bins[k].real(), 1e-9) << order << " bin " << k;
            EXPECT_NEAR(data[2 * k + 1], bins[k].imag(), 1e-9) << order << " bin " << k;
        }
        keeper->inversePerm(data.data());
        for (int i = 0; i < S; ++i)
            EXPECT_NEAR(data[i], x[i] * S, 1e-9 * S);
    }
}

TEST(CDSPRealFFT, LibraryLayoutMatchesTheDFTOnAlignedAndUnalignedData) {
    const int order = 5, S = 32;
    const std::vector<double> x = randomSignal(S, 5);
    const auto bins = naiveDFT(x);
    CDSPRealFFTKeeper keeper;
    ASSERT_EQ(keeper.acquire(order), 0);
    for (int offset : {0, 1}) { // 16-byte aligned and not
        std::vector<double> storage(S + 4, 0.0);
        double* data = storage.data() + offset;
        std::copy(x.begin(), x.end(), data);
        keeper->forward(data);
        for (int k = 0; k <= S / 2; ++k) {
            EXPECT_NEAR(data[2 * k], bins[k].real(), 1e-9) << offset;
            EXPECT_NEAR(data[2 * k + 1], bins[k].imag(), 1e-9) << offset;
        }
        keeper->inverse(data);
        for (int i = 0; i < S; ++i)
            EXPECT_NEAR(data[i], x[i] * S, 1e-9) << offset;
    }
}

} // namespace
} // namespace zek

/*
 * Compares real FFTs of power-of-two sizes with a directly summed DFT and checks how their set-ups
 * and plans are shared. A CDSPRealFFTKeeper borrows a set-up for one order and gives it back on
 * release or destruction, while getPlans hands out one shared set of plans per order that works
 * between separate blocks. Inverse transforms are unscaled throughout, so a round trip multiplies
 * by the size until `scale` is applied. The last test compares shared plans before and after the
 * FFT library has gathered wisdom, which is state of the whole process.
 */
#include "CDSPRealFFT.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "CDSPBlockManager.h"
#include "CErrorCode.h"

namespace zek::dsp_real_fft_test {
namespace {

// Sums the S / 2 + 1 bins from zero to half the rate, which are enough for real input since the
// others are their conjugates. The exponent is negative and nothing is normalised, the convention
// the forward transforms must follow. The cost grows with S squared, so it suits small sizes.
std::vector<std::complex<double>> naiveDFT(const std::vector<double>& x) {
    const int S = (int)x.size();
    std::vector<std::complex<double>> bins(S / 2 + 1);
    for (int k = 0; k <= S / 2; ++k)
        for (int i = 0; i < S; ++i)
            bins[k] += x[i] * std::polar(1.0, -2.0 * std::numbers::pi * k * i / S);
    return bins;
}

// The generator is seeded from the argument, so a failure repeats with the same values.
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
    // 1/2048 is a power of two and has an exact double, so plain equality holds.
    EXPECT_EQ(keeper->scale, 1.0 / 2048);
}

TEST(CDSPRealFFT, CacheLendsDistinctSetUpsAndReusesTheLastReleased) {
    // These outlive the keepers but are compared as addresses and not dereferenced.
    CDSPRealFFT *first, *second;
    {
        CDSPRealFFTKeeper a, b;
        ASSERT_EQ(a.acquire(7), 0);
        ASSERT_EQ(b.acquire(7), 0);
        first = a.get();
        second = b.get();
        EXPECT_NE(first, second);
        // Releasing by hand sets the order: the first set-up goes back here and the second when b
        // is destroyed. Without this call b would be destroyed before a, and the expectations
        // below would be swapped.
        a.release(); // released first, b second (at scope end)
    }
    CDSPRealFFTKeeper c, d;
    ASSERT_EQ(c.acquire(7), 0);
    ASSERT_EQ(d.acquire(7), 0);
    // The cache works as a stack, so the set-up returned last is lent out first.
    EXPECT_EQ(c.get(), second);
    EXPECT_EQ(d.get(), first);
}

TEST(CDSPRealFFT, OrderOutsideTheCacheFails) {
    for (int order : {-1, 31}) {
        CDSPRealFFTKeeper keeper;
        EXPECT_TRUE(isError(keeper.acquire(order))) << order;
        // After a failed acquire the keeper stays empty, so callers have to check the code before
        // using it.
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
        // Bins 0 and S / 2 of a real signal have no imaginary part, so their real parts share the
        // first two slots and the spectrum fits in S doubles. For S = 8 the slots hold bins 0 and
        // 4, then the pairs of bins 1, 2 and 3.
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
    // An offset of one double moves the data by 8 bytes, off the 16-byte boundary.
    for (int offset : {0, 1}) { // 16-byte aligned and not
        // This layout stores 17 complex bins, 34 doubles for 32 samples, and the offset takes one
        // more; the four extra doubles leave room for both.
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

TEST(CDSPRealFFT, SharedPlansAreMadeOnceAndTransformBetweenBlocks) {
    const int order = 6, S = 64;
    CDSPRealFFTPlans const* plans = CDSPRealFFT::getPlans(order);
    ASSERT_NE(plans, nullptr);
    // A second request for the same order must return the same object rather than plan again.
    EXPECT_EQ(CDSPRealFFT::getPlans(order), plans);
    EXPECT_EQ(plans->size, S);
    EXPECT_EQ(CDSPRealFFT::getPlans(31), nullptr);
    EXPECT_EQ(CDSPRealFFT::getPlans(-1), nullptr);

    const std::vector<double> x = randomSignal(S, 7);
    const auto bins = naiveDFT(x);
    CDSPBlockManager manager;
    // Sizes are in bytes, 8 per double. The spectrum needs S + 2 doubles, as bins 0 and S / 2 each
    // keep their zero imaginary part.
    CDSPBlockRef time(manager.alloc(8 * S)), spectrum(manager.alloc(8 * (S + 2)));
    std::copy(x.begin(), x.end(), time.get());
    plans->forward(time.get(), spectrum.get());
    for (int k = 0; k <= S / 2; ++k) {
        EXPECT_NEAR(spectrum.get()[2 * k], bins[k].real(), 1e-9);
        EXPECT_NEAR(spectrum.get()[2 * k + 1], bins[k].imag(), 1e-9);
    }
    plans->inverse(spectrum.get(), time.get());
    for (int i = 0; i < S; ++i)
        EXPECT_NEAR(time.get()[i] * plans->scale, x[i], 1e-12);
}

// The forward and inverse transforms of the 2^order values `x` by the shared plans.
std::vector<double> sharedTransforms(int order, std::vector<double> const& x) {
    const int size = int(x.size());
    CDSPRealFFTPlans const* plans = CDSPRealFFT::getPlans(order);
    EXPECT_NE(plans, nullptr);
    // The expectation above does not stop the function, so a missing plan returns early with an
    // empty result instead of being dereferenced.
    if (!plans) return {};
    CDSPBlockManager manager;
    CDSPBlockRef time(manager.alloc(8 * size)), spectrum(manager.alloc(8 * (size + 2)));
    std::copy(x.begin(), x.end(), time.get());
    plans->forward(time.get(), spectrum.get());
    // The spectrum is copied out before the inverse runs, as a complex-to-real transform may
    // overwrite its input. The result holds size + 2 spectrum values followed by the size unscaled
    // samples.
    std::vector<double> result(spectrum.get(), spectrum.get() + size + 2);
    plans->inverse(spectrum.get(), time.get());
    result.insert(result.end(), time.get(), time.get() + size);
    return result;
}

// The forward transform of `x` by a plan the library measures, and so learns as wisdom.
std::vector<double> measuredForward(std::vector<double> const& x) {
    const int size = int(x.size());
    double* time = fftw_alloc_real(std::size_t(size) + 2);
    fftw_complex* bins = fftw_alloc_complex(std::size_t(size) / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(size, time, bins, FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    std::copy(x.begin(), x.end(), time); // measuring wrote over the arrays
    fftw_execute(plan);
    std::vector<double> spectrum(reinterpret_cast<double*>(bins), reinterpret_cast<double*>(bins) + size + 2);
    // Destroying the plan does not remove the wisdom gained by measuring it; that stays in the
    // library, which is what the test below relies on.
    fftw_destroy_plan(plan);
    fftw_free(time);
    fftw_free(bins);
    return spectrum;
}

// The shared plans are the library's estimate whatever it has learnt: wisdom that another
// user of the library measured in the process (a program that plans transforms of its own)
// changes no transform, bit for bit, although the measured plans themselves round otherwise.
TEST(CDSPRealFFT, PlansTransformAlikeWhateverWisdomTheLibraryHolds) {
    // Counts the orders at which the measured plan rounds differently. If there were none, equal
    // results would not show that wisdom is being ignored.
    int measuredOtherwise = 0;
    for (int order = 5; order <= 14; ++order) {
        SCOPED_TRACE(order);
        const std::vector<double> x = randomSignal(1 << order, unsigned(order));
        CDSPRealFFT::releasePlans(); // the library as a process starts it
        const std::vector<double> fresh = sharedTransforms(order, x);
        // Drops the plans made for `fresh`, so the second sharedTransforms has to plan again after
        // measuredForward has left its wisdom.
        CDSPRealFFT::releasePlans();
        const std::vector<double> measured = measuredForward(x);
        // Compares exactly, over both the spectrum and the inverse, since the claim is about bits
        // and not about accuracy.
        EXPECT_TRUE(sharedTransforms(order, x) == fresh);
        // `measured` holds the spectrum alone, so it is compared with the first size + 2 values of
        // `fresh`.
        measuredOtherwise += !std::equal(measured.begin(), measured.end(), fresh.begin());
    }
    // Leaves neither plans nor measured wisdom behind for tests that run later in the same
    // process.
    CDSPRealFFT::releasePlans();
    EXPECT_GT(measuredOtherwise, 0) << "the measured plans round as the estimated ones at every order";
}

} // namespace
} // namespace zek::dsp_real_fft_test

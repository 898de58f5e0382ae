/*
 * Checks a designer that turns gains at spaced frequencies into a linear-phase or minimum-phase
 * FIR kernel. Tests take a designer from CDSPFIREQ::getObject by its key, read its fields for
 * sizes and segments, and pass gains through build to compare the taps with a closed form, another
 * kernel or the response that magnitudeDb sums up. Designers are shared by key and keep the
 * kernels they have built, so the tests that count cache entries use keys found nowhere else here;
 * reusing one would upset their counts.
 */
#include "CDSPFIREQ.h"

#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "Core/LogCapture.h"

namespace zek::dspfireq_test {
namespace {

// Turns decibels into the exponent of a linear gain, as exp(dB * DbToGain) equals 10^(dB / 20): 6
// dB gives exp(0.691), about 1.995.
constexpr double DbToGain = 0.11512925464970228; // ln 10 / 20

// Sums the kernel's Fourier transform at the one frequency f, which need not fall on an FFT bin.
// The log takes the squared magnitude, hence the factor 10 and not 20; a response of exactly zero
// would give minus infinity.
double magnitudeDb(const std::vector<double>& h, double f, double sampleRate) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < h.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * f / sampleRate * (double)i;
        re += h[i] * std::cos(w);
        im -= h[i] * std::sin(w);
    }
    return 10.0 * std::log10(re * re + im * im);
}

// Builds a kernel into a buffer prefilled with 123.0, so a tap or trailing zero that buildKernel
// leaves unwritten shows up in the comparisons. The designer gets a bare pointer, so `gains` must
// hold as many values as the designer has points. A failed build is reported but the buffer is
// still returned.
std::vector<double> build(CDSPFIREQ* d, const std::vector<double>& gains, bool minPhase = false,
                          int zeros = 0) {
    std::vector<double> out(d->fullLength - 1 + zeros, 123.0);
    EXPECT_EQ(d->buildKernel(gains.data(), out.data(), minPhase, zeros), 0);
    return out;
}

TEST(CDSPFIREQ, SameKeyGivesTheSameDesigner) {
    CDSPFIREQ* d = CDSPFIREQ::getObject(44100.0, 529.2, 64, 20.0, 20000.0, true);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CDSPFIREQ::getObject(44100.0, 529.2, 64, 20.0, 20000.0, true), d);
    // The rate is the next double below 44100, so keys must differ on the smallest possible change
    // and not be matched within a tolerance.
    EXPECT_NE(CDSPFIREQ::getObject(std::nextafter(44100.0, 0.0), 529.2, 64, 20.0, 20000.0, true), d);
    EXPECT_NE(CDSPFIREQ::getObject(44100.0, 529.2, 64, 20.0, 20000.0, false), d);
}

TEST(CDSPFIREQ, DefaultDesignHas529TapsAndDelay264) {
    CDSPFIREQ* d = CDSPFIREQ::getObject(44100.0, 0.012 * 44100.0, 64, 20.0, 20000.0, true);
    ASSERT_NE(d, nullptr);
    // halfLength counts the centre tap and one side, so the kernel has 2 * 265 - 1 = 529 taps with
    // the centre at index 264. fullLength is one more than the tap count, which is why the tests
    // subtract 1 from it.
    EXPECT_EQ(d->halfLength, 265);
    EXPECT_EQ(d->fullLength - 1, 529);
    EXPECT_EQ(d->halfLength - 1, 264);
    EXPECT_EQ(d->rowStride, 266);
}

TEST(CDSPFIREQ, EqualGainsGiveTheGainAtTheCentreTapAtEveryRate) {
    // At 32 kHz the last points lie above half the sample rate.
    for (double rate : {32000.0, 44100.0, 48000.0, 96000.0}) {
        // The length grows with the rate, so the kernel spans the same 12 ms at each one.
        CDSPFIREQ* d = CDSPFIREQ::getObject(rate, 0.012 * rate, 64, 20.0, 20000.0, true);
        ASSERT_NE(d, nullptr);
        for (double g : {1.0, 0.25, 3.981}) {
            // A flat response is a pure scaled impulse. Any tap beside the centre that is not zero
            // means the segments do not join up exactly over the band from zero to half the rate.
            const std::vector<double> h = build(d, std::vector<double>(64, g));
            const int centre = d->halfLength - 1;
            for (int i = 0; i < (int)h.size(); ++i)
                ASSERT_NEAR(h[i], i == centre ? g : 0.0, 1e-12) << rate << " gain " << g << " tap " << i;
        }
    }
}

TEST(CDSPFIREQ, MagnitudeFollowsTheGainsAtThePointFrequencies) {
    using Curve = std::function<double(double)>; // dB over octaves above 20 Hz
    // The range from 20 Hz to 20 kHz is a factor of 1000, about 9.97 octaves. Curves take octaves
    // above 20 Hz, so log2(100) in the second one puts its peak at 2 kHz.
    const double octaves = std::log2(1000.0);
    const Curve curves[] = {
        [=](double o) { return -12.0 + 24.0 * o / octaves; },
        [](double o) { return 12.0 * std::exp(-std::pow(o - std::log2(100.0), 2)); },
        [](double o) { return -9.0 * std::exp(-std::pow((o - std::log2(300.0)) / 0.7, 2)); },
        [](double o) { return 6.0 * std::sin(std::numbers::pi * o / 2.5); },
        [](double o) { return 9.0 * std::tanh(2.0 * (o - std::log2(150.0))); },
    };
    const int P = 64;
    for (double rate : {32000.0, 44100.0, 48000.0, 96000.0}) {
        CDSPFIREQ* d = CDSPFIREQ::getObject(rate, 0.012 * rate, P, 20.0, 20000.0, true);
        ASSERT_NE(d, nullptr);
        for (size_t c = 0; c < std::size(curves); ++c) {
            std::vector<double> db(P), gains(P);
            for (int j = 0; j < P; ++j) {
                // The 64 points are evenly spaced in octaves, matching the logarithmic axis asked
                // of getObject, so db[j] is the curve's value at the frequency of points[j].
                db[j] = curves[c](octaves * j / (P - 1));
                gains[j] = std::exp(db[j] * DbToGain);
            }
            const std::vector<double> h = build(d, gains);
            for (int j = 0; j < P; ++j) {
                // Points are stored relative to half the sample rate, with 1.0 standing for that
                // half. At 32 kHz a point of 0.5 is therefore 8 kHz.
                const double f = d->points[j] * rate * 0.5;
                // Well above the kernel's resolution and below half the rate.
                if (f < 1000.0 || f > 0.45 * rate) continue;
                EXPECT_NEAR(magnitudeDb(h, f, rate), db[j], 0.1) << rate << " curve " << c << " at " << f;
            }
        }
    }
}

TEST(CDSPFIREQ, SingleSegmentEntersOnce) {
    // Linear spacing from 0 to half the rate: two points and one segment, whose
    // windowed integral is known in closed form.
    const double length = 41.0;
    // Both ends of the band are points here, so nothing has to be filled in below the first or
    // above the last. The single segment is then the whole integral, and counting it twice would
    // double the taps.
    CDSPFIREQ* d = CDSPFIREQ::getObject(1000.0, length, 2, 0.0, 500.0, false);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->hasLowSegment);
    EXPECT_FALSE(d->hasHighSegment);
    EXPECT_EQ(d->segmentCount, 1);
    const double g0 = 2.0, g1 = 0.5;
    const std::vector<double> h = build(d, {g0, g1});
    const int N = d->halfLength;
    // The centre tap is the mean of the gain over the band, (2.0 + 0.5) / 2 = 1.25, and the window
    // is 1 there.
    EXPECT_NEAR(h[N - 1], (g0 + g1) / 2, 1e-12);
    for (int m = 1; m < N; ++m) {
        const double t = std::numbers::pi * m;
        // Integrating a straight line from g0 to g1 against cos(pi m x) over 0..1 leaves (g1 -
        // g0)(cos(pi m) - 1) / (pi m)^2, times the cosine window. Even m give zero; m = 1 gives
        // -1.5 * -2 / pi^2, about 0.304, before the window.
        const double expected = std::cos(t / length) * (g1 - g0) * ((m % 2 ? -1.0 : 1.0) - 1.0) / (t * t);
        EXPECT_NEAR(h[N - 1 - m], expected, 1e-12) << m;
        // The two sides must match bit for bit, not just within a tolerance, as linear phase rests
        // on this symmetry.
        EXPECT_EQ(h[N - 1 + m], h[N - 1 - m]);
    }
}

TEST(CDSPFIREQ, LinearSpacingFromZeroHasNoLowSegment) {
    // Eight points over 0..14000 Hz lie 2000 Hz apart. The last is below 24000 Hz, so one more
    // segment has to carry its gain up to half the rate.
    CDSPFIREQ* d = CDSPFIREQ::getObject(48000.0, 200.0, 8, 0.0, 14000.0, false);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->hasLowSegment);
    EXPECT_TRUE(d->hasHighSegment);
    EXPECT_EQ(d->points[0], 0.0);
    EXPECT_EQ(d->segmentCount, 8); // 7 between points, 1 above
}

TEST(CDSPFIREQ, PointsAtOrAboveHalfTheRateLeaveOutTheHighSegment) {
    // The last point sits exactly on half the rate, the boundary case: no high segment may be
    // added. The four segments between points and the low one from 0 to 1000 Hz make five.
    CDSPFIREQ* d = CDSPFIREQ::getObject(40000.0, 300.0, 5, 1000.0, 20000.0, false);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->hasLowSegment);
    EXPECT_FALSE(d->hasHighSegment);
    EXPECT_EQ(d->segmentCount, 5);
}

TEST(CDSPFIREQ, SegmentsAboveHalfTheRateAreClippedWithTheInterpolatedGain) {
    // Points at x = 0.5, 1.5 and 2.5: only [0, 0.5] and [0.5, 1] remain, the gain at
    // x = 1 lying halfway between the first two gains.
    CDSPFIREQ* d = CDSPFIREQ::getObject(1000.0, 61.0, 3, 250.0, 1250.0, false);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->segmentCount, 2);
    // The reference puts its last point on x = 1 directly, with the gain 2.0 that lies halfway
    // between 1.0 and 3.0. Equal kernels show that clipping changes neither the slope nor the area
    // of the cut segment.
    CDSPFIREQ* reference = CDSPFIREQ::getObject(1000.0, 61.0, 2, 250.0, 500.0, false);
    ASSERT_NE(reference, nullptr);
    // The third gain belongs to x = 2.5 and must have no effect; at 100.0 even a small leak would
    // exceed the tolerance.
    const std::vector<double> clipped = build(d, {1.0, 3.0, 100.0});
    const std::vector<double> expected = build(reference, {1.0, 2.0});
    ASSERT_EQ(clipped.size(), expected.size());
    for (size_t i = 0; i < clipped.size(); ++i)
        EXPECT_NEAR(clipped[i], expected[i], 1e-12) << i;
}

TEST(CDSPFIREQ, OutOfRangeKeysAreClamped) {
    struct Case {
        double rate, length;
        int points;
        double minFreq, maxFreq;
        bool log;
    } cases[] = {
        {44100.0, 529.2, 1, 20.0, 20000.0, true},   // one point: no spacing
        {44100.0, 529.2, 0, 20.0, 20000.0, true},   // no points
        {44100.0, 529.2, -3, 20.0, 20000.0, false}, // negative count
        {44100.0, 529.2, 16, 0.0, 20000.0, true},   // log axis from 0
        {44100.0, 529.2, 16, -5.0, 20000.0, true},  // negative bound
        {44100.0, 529.2, 16, 20000.0, 20.0, true},  // inverted
        {44100.0, 529.2, 16, 100.0, 100.0, false},  // empty range
        {44100.0, 0.0, 16, 20.0, 20000.0, true},    // no length
        {1e9, 5e8, 2, 20.0, 20000.0, true},         // gigabytes of table: capped
    };
    for (const Case& c : cases) {
        CDSPFIREQ* d = CDSPFIREQ::getObject(c.rate, c.length, c.points, c.minFreq, c.maxFreq, c.log);
        ASSERT_NE(d, nullptr);
        EXPECT_GE(d->pointCount, 1);
        EXPECT_LE(d->minFreq, d->maxFreq);
        EXPECT_LE(d->length, CDSPFIREQ::MaxLength);
        // The gains are sized by the designer's own pointCount, since clamping may have changed
        // the requested count, which is zero or negative in some cases. Equal gains give an
        // impulse whatever range the clamping settled on, so one check serves every case.
        const std::vector<double> h = build(d, std::vector<double>(d->pointCount, 0.5));
        for (int i = 0; i < (int)h.size(); ++i)
            ASSERT_NEAR(h[i], i == d->halfLength - 1 ? 0.5 : 0.0, 1e-12) << c.points << " " << c.minFreq;
    }
    // A sample rate of zero or NaN is refused with a null pointer rather than clamped, so callers
    // must check the result.
    EXPECT_EQ(CDSPFIREQ::getObject(0.0, 529.2, 16, 20.0, 20000.0, true), nullptr);
    EXPECT_EQ(CDSPFIREQ::getObject(NAN, 529.2, 16, 20.0, 20000.0, true), nullptr);
}

TEST(CDSPFIREQ, ZerosFollowTheKernelOnMissAndHit) {
    CDSPFIREQ* d = CDSPFIREQ::getObject(44100.0, 101.0, 8, 100.0, 10000.0, true);
    ASSERT_NE(d, nullptr);
    const std::vector<double> gains = {1.0, 1.5, 2.0, 1.0, 0.5, 0.7, 1.0, 1.2};
    // The first build computes the kernel and the second finds it in the cache. Both start from a
    // buffer of 123.0, so each path has to write the seven trailing zeros itself.
    const std::vector<double> miss = build(d, gains, false, 7);
    const std::vector<double> hit = build(d, gains, false, 7);
    EXPECT_EQ(miss, hit);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(hit[d->fullLength - 1 + i], 0.0);
}

TEST(CDSPFIREQ, CallerSumsTheWholeKernelWhenTheWorkerCannotStart) {
    test::ScopedCaptureConsole console;
    CWorkerThreadPool::finishPersistentThreads(); // the build must start a new thread
    // Makes the next thread start fail. This has to come after the idle threads are finished and
    // before the build, and the counter reading 0 afterwards proves that the build did try to
    // start a thread and met the failure.
    CWorkerThreadPool::FailingStartsForTesting.store(1);
    CDSPFIREQ* d = CDSPFIREQ::getObject(44100.0, 151.0, 16, 30.0, 18000.0, true);
    ASSERT_NE(d, nullptr);
    static int run = 0; // a gain never built before, so the build is no cache hit
    const double g = 2.0 + 0.01 * run++;
    const std::vector<double> h = build(d, std::vector<double>(16, g));
    EXPECT_EQ(CWorkerThreadPool::FailingStartsForTesting.load(), 0);
    for (int i = 0; i < (int)h.size(); ++i)
        ASSERT_NEAR(h[i], i == d->halfLength - 1 ? g : 0.0, 1e-12) << i;
    // The failure went to the log, located in the pool as the designer sees it.
    bool logged = false;
    // The whole line is compared, so a change of the path or of the number in the logged location
    // fails here even if the fallback still works.
    for (const std::string& line : console.console.texts())
        logged |= line == "/derize/Sources/Audio/RERID/../../Core/CWorkerThreadPool( 235 )";
    EXPECT_TRUE(logged);
}

// Distinct gain sets for cache tests.
std::vector<double> gainSet(int i, int count) {
    std::vector<double> g(count, 1.0);
    // Two indices that share a slot still differ in value: with six points, 1 and 7 both change
    // g[1], to 1.2 and 1.8.
    g[i % count] = 1.0 + 0.1 * (i + 1);
    return g;
}

// Copies the gain keys in list order. The head of the list is the most recently used entry, so the
// result runs from newest to oldest use.
std::vector<std::vector<double>> cachedGains(CDSPFIREQ* d) {
    std::vector<std::vector<double>> sets;
    for (CDSPFIREQ::CCachedKernel* e = d->cachedKernels; e; e = e->next)
        sets.emplace_back(e->gains.getPtr(), e->gains.getPtr() + e->gains.getCount());
    return sets;
}

TEST(CDSPFIREQ, CacheEvictsTheLeastRecentlyUsedOfSixteen) {
    const int P = 6;
    CDSPFIREQ* d = CDSPFIREQ::getObject(22050.0, 64.0, P, 50.0, 8000.0, true);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 16; ++i)
        build(d, gainSet(i, P));
    EXPECT_EQ(d->cachedKernelCount, 16);
    // A hit must move its entry to the head without adding one. Had it stayed in place, set 0
    // would be the oldest and the next build would evict it instead of set 1.
    const std::vector<double> first = build(d, gainSet(0, P)); // hit: 0 becomes the most recent
    EXPECT_EQ(d->cachedKernelCount, 16);
    EXPECT_EQ(cachedGains(d).front(), gainSet(0, P));
    build(d, gainSet(16, P)); // evicts 1, now the least recently used
    const auto sets = cachedGains(d);
    EXPECT_EQ(d->cachedKernelCount, 16);
    ASSERT_EQ(sets.size(), 16u);
    EXPECT_EQ(sets.front(), gainSet(16, P));
    EXPECT_EQ(sets[1], gainSet(0, P));
    for (const auto& s : sets)
        EXPECT_NE(s, gainSet(1, P));
    // Set 0 survived the eviction, and its taps come back exactly as before.
    EXPECT_EQ(build(d, gainSet(0, P)), first);
}

TEST(CDSPFIREQ, LinearAndMinimumPhaseAreSeparateEntries) {
    const int P = 6;
    CDSPFIREQ* d = CDSPFIREQ::getObject(22050.0, 80.0, P, 50.0, 8000.0, true);
    ASSERT_NE(d, nullptr);
    const std::vector<double> gains = gainSet(3, P);
    const std::vector<double> linear = build(d, gains, false);
    const std::vector<double> minimum = build(d, gains, true);
    // The gains are the same in both calls, so the phase mode must be part of the cache key;
    // otherwise the second call would return the first kernel. The repeated builds below must
    // leave the count at 2.
    EXPECT_EQ(d->cachedKernelCount, 2);
    EXPECT_NE(linear, minimum);
    EXPECT_EQ(build(d, gains, false), linear);
    EXPECT_EQ(build(d, gains, true), minimum);
    EXPECT_EQ(d->cachedKernelCount, 2);
}

TEST(CDSPFIREQ, MinimumPhaseKernelKeepsTheMagnitude) {
    const double rate = 48000.0;
    CDSPFIREQ* d = CDSPFIREQ::getObject(rate, 0.012 * rate, 64, 20.0, 20000.0, true);
    ASSERT_NE(d, nullptr);
    std::vector<double> gains(64);
    for (int j = 0; j < 64; ++j)
        gains[j] = std::exp(6.0 * std::sin(j * 0.15) * DbToGain);
    const std::vector<double> linear = build(d, gains, false);
    const std::vector<double> minimum = build(d, gains, true);
    // Steps through twelve frequencies up to about 16 kHz. They do not line up with the design
    // points, so the response between points is compared as well.
    for (double f = 500.0; f < 20000.0; f *= 1.37)
        EXPECT_NEAR(magnitudeDb(minimum, f, rate), magnitudeDb(linear, f, rate), 0.1) << f;
    // The energy moves to the start of the kernel.
    double head = 0.0, total = 0.0;
    for (size_t i = 0; i < minimum.size(); ++i) {
        total += minimum[i] * minimum[i];
        // The first 32 of 575 taps must hold over 90% of the energy, whereas the linear-phase
        // kernel has its centre at tap 287.
        if (i < 32) head += minimum[i] * minimum[i];
    }
    EXPECT_GT(head, 0.9 * total);
    // At 48 kHz the linear-phase delay (287) is odd; the minimum-phase kernel still
    // dies away instead of ending in an alternating tail.
    for (size_t i = minimum.size() - 100; i < minimum.size(); ++i)
        ASSERT_LT(std::fabs(minimum[i]), 1e-4) << i;
}

} // namespace
} // namespace zek::dspfireq_test

/*
 * Checks how channel spectra become a curve of levels over logarithmically spaced columns, from
 * the interpolation helpers up to a sine sent through the real FFT. A test fills the builder's
 * spectra and enabled flags, sets the frequency range and point count, and calls buildSpectrum,
 * which sums the channels itself before it writes the points. Its first argument says that the
 * input levels are already in dB, its second maps the results into view coordinates. Inputs that
 * allow no curve leave the points empty, so the tests check the capacity before they index.
 */
#include "CSpectrumBuilder.h"

#include <gtest/gtest.h>

#include "CDSPRealFFT.h"
#include "CLevelMeterListener.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace zek::test::spectrum_builder_test {
namespace {

TEST(SpectrumInterpolation, SteffenSlopeIsLimitedAndZeroWhereTheDataTurns) {
    struct Case {
        double a, b, slope;
    };
    // Slopes 1 and 3 give 2, their mean and also twice the smaller one. Opposite signs, or a zero
    // on either side, give 0, so the curve stays flat at a turning point and cannot overshoot it.
    const Case cases[] = {{1, 3, 2}, {1, -1, 0}, {0, 2, 0}, {-1, -3, -2}, {4, 4, 4}, {-2, 0, 0}};
    for (Case const& c : cases)
        EXPECT_DOUBLE_EQ(calcInterpDerivSteffen(c.a, c.b), c.slope) << c.a << " " << c.b;
}

// The curve runs between the two middle values: t = 0 gives the second, t = 1 the third, and the
// outer two only shape the way between. On the even ramp 0, 1, 2, 3 the midpoint is therefore 1.5.
TEST(SpectrumInterpolation, FourPointRuleHitsItsEndsAndKeepsFlatAndStepDataInRange) {
    for (double t : {0.0, 0.25, 0.5, 0.9, 1.0})
        EXPECT_DOUBLE_EQ((calcInterp3p4Spec<double, double>(t, 7, 7, 7, 7)), 7.0) << t;
    EXPECT_DOUBLE_EQ((calcInterp3p4Spec<double, double>(0.0, 0, 1, 2, 3)), 1.0);
    EXPECT_DOUBLE_EQ((calcInterp3p4Spec<double, double>(1.0, 0, 1, 2, 3)), 2.0);
    EXPECT_NEAR((calcInterp3p4Spec<double, double>(0.5, 0, 1, 2, 3)), 1.5, 1e-12);
    // A step: the monotone half keeps the blend close to the data, rising throughout.
    double previous = 0.0;
    for (int i = 0; i <= 20; ++i) {
        const double v = calcInterp3p4Spec<double, double>(i / 20.0, 0, 0, 1, 1);
        // The 1e-12 allows for rounding only; a real dip or overshoot would be far larger.
        EXPECT_GE(v, previous - 1e-12);
        EXPECT_GE(v, -1e-12);
        EXPECT_LE(v, 1.0 + 1e-12);
        previous = v;
    }
}

TEST(SpectrumInterpolation, SineGeneratorFollowsTheRaisedSine) {
    CSineGen gen;
    // The weight is A / 2 * (1 + sin(phase)). Starting at -pi/2 in steps of pi/6 it rises from 0,
    // passes 0.5 after three steps, reaches 1 after six and then falls again.
    gen.init(std::numbers::pi / 6, 1.0, -std::numbers::pi / 2);
    const double expected[] = {0, 0.0669873, 0.25, 0.5, 0.75, 0.9330127, 1, 0.9330127};
    for (double e : expected) {
        EXPECT_NEAR(gen.weight(), e, 1e-7);
        gen.step();
    }
    const double w = 0.0123, A = 2.5, p = 0.7;
    // A second init replaces the whole state. The weight is read before each step, so reading n
    // belongs to the phase p + n * w, and 500 steps show that the error does not build up beyond
    // 1e-9.
    gen.init(w, A, p);
    for (int n = 0; n < 500; ++n, gen.step())
        ASSERT_NEAR(gen.weight(), A / 2 * (1 + std::sin(p + n * w)), 1e-9) << n;
}

// Each call adds one entry to spectra and one to channelEnabled, which the builder reads side by
// side; adding to only one list would shift the flags against their channels.
CAudioVizDataSpectrum& addSpectrum(CSpectrumBuilder& b, std::vector<double> const& levels, double rate,
                                   unsigned mode, unsigned fftSize = 2048, bool enabled = true) {
    CAudioVizDataSpectrum& s = b.spectra.add();
    s.setLevelCount((int)levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
        s.levels.data[i] = levels[i];
    s.sampleRate = rate;
    s.mode = mode;
    s.fftSize = fftSize;
    b.channelEnabled.add(enabled);
    return s;
}

std::vector<double> sumLevels(CSpectrumBuilder const& b) {
    return std::vector<double>(b.sum->levels.data, b.sum->levels.data + b.sum->getLevelCount());
}

TEST(SpectrumBuilder, ChannelSumsAverageOrTakeTheMaximumOfMatchingChannels) {
    struct Case {
        unsigned mode;
        std::vector<double> sum;
    };
    // Only {1, 3} and {3, 5} count. Modes 0 and 2 average them to {2, 4}, modes 1 and 3 take the
    // larger value of each bin, {3, 5}. Had the disabled channel been included, its 9s would show
    // in either result.
    for (Case const& c : {Case{2, {2, 4}}, Case{1, {3, 5}}, Case{3, {3, 5}}, Case{0, {2, 4}}}) {
        CSpectrumBuilder b;
        addSpectrum(b, {9, 9}, 44100, c.mode, 2048, false); // disabled
        addSpectrum(b, {1, 3}, 44100, c.mode);
        addSpectrum(b, {3, 5}, 44100, c.mode);
        addSpectrum(b, {7, 7, 7}, 44100, c.mode); // another bin count
        addSpectrum(b, {8, 8}, 48000, c.mode);    // another rate
        b.updateSpectrumSum();
        EXPECT_EQ(sumLevels(b), c.sum) << c.mode;
        EXPECT_EQ(b.binCount, 2);
        EXPECT_EQ(b.sampleRate, 44100);
        EXPECT_EQ(b.sum->fftSize, 2048u);
    }
    // Nothing enabled: an empty sum, and an empty curve.
    CSpectrumBuilder b;
    // The range and point count set below are valid, so the empty curve can only come from the
    // missing channel.
    addSpectrum(b, {1, 3}, 44100, 2, 2048, false);
    b.lowFrequency = 20;
    b.highFrequency = 20000;
    b.pointCount = 10;
    b.buildSpectrum(false, false);
    EXPECT_EQ(b.binCount, 0);
    EXPECT_EQ(b.sum->getLevelCount(), 0);
    EXPECT_EQ(b.points.capacity, 0);
}

// A flat spectrum of magnitude `level` from a transform of fftSize at rate.
void setFlat(CSpectrumBuilder& b, double rate, int fftSize, double level = 1.0) {
    // Both lists are cleared together, so that a builder can be filled again without keeping
    // channels from an earlier call.
    b.spectra.clear();
    b.channelEnabled.clear();
    // A real transform of N samples has N / 2 + 1 bins from zero to half the rate, 1025 for 2048.
    addSpectrum(b, std::vector<double>(fftSize / 2 + 1, level), rate, 2, (unsigned)fftSize);
}

// These are levels in dB only after a build without view mapping; with it, y holds a position in
// the view.
std::vector<double> levels(CSpectrumBuilder const& b) {
    std::vector<double> out;
    for (int i = 0; i < b.points.capacity; ++i)
        out.push_back(b.points.data[i].y);
    return out;
}

TEST(SpectrumBuilder, TiltTurnsAroundOneKilohertzAndLongTransformsAreNormalised) {
    struct Case {
        int fftSize, smoothing;
        double slope, low, mid, high;
    };
    // Three columns from 500 to 2000 Hz fall on 500, 1000 and 2000, so a slope of 3 dB per octave
    // gives -3, 0 and +3. Lengths are measured against 2048: 8192 adds 10 * log10(8192 / 2048) =
    // 6.0206 dB at every column, with or without smoothing.
    const Case cases[] = {
        {2048, 0, 3, -3, 0, 3},          {2048, 0, -3, 3, 0, -3},         {8192, 0, 0, 6.0206, 6.0206, 6.0206},
        {2048, 0, 0, 0, 0, 0},           {8192, 5, 3, 3.0206, 6.0206, 9.0206},
        // An unset transform length adds no normalisation.
        {0, 0, 0, 0, 0, 0},
    };
    for (Case const& c : cases) {
        CSpectrumBuilder b;
        setFlat(b, 44100, c.fftSize > 0 ? c.fftSize : 2048);
        // The length is zeroed only after filling, because setFlat derives the number of bins from
        // it.
        if (c.fftSize == 0) b.spectra[0].fftSize = 0;
        b.lowFrequency = 500;
        b.highFrequency = 2000;
        b.pointCount = 3;
        b.smoothing = c.smoothing;
        b.setSlope(c.slope);
        b.buildSpectrum(false, false);
        std::vector<double> y = levels(b);
        ASSERT_EQ(y.size(), 3u) << c.fftSize;
        EXPECT_NEAR(y[0], c.low, 1e-3) << c.fftSize << " " << c.slope;
        EXPECT_NEAR(y[1], c.mid, 1e-3) << c.fftSize << " " << c.slope;
        EXPECT_NEAR(y[2], c.high, 1e-3) << c.fftSize << " " << c.slope;
    }
}

TEST(SpectrumBuilder, SlopeChangesRebuildTheTiltTableOnlyThroughSetSlope) {
    CSpectrumBuilder b;
    setFlat(b, 44100, 2048);
    b.lowFrequency = 500;
    b.highFrequency = 2000;
    b.pointCount = 3;
    b.buildSpectrum(false, false);
    EXPECT_NEAR(levels(b)[2], 0.0, 1e-9);
    // A direct write to the field leaves the curve at 0 dB at 2000 Hz. The setSlope(3) that
    // follows meets a field already equal to 3 and must still rebuild the table, so it cannot
    // return early on an equal value.
    b.slope = 3; // the cached table stays
    b.buildSpectrum(false, false);
    EXPECT_NEAR(levels(b)[2], 0.0, 1e-9);
    b.setSlope(3);
    b.buildSpectrum(false, false);
    EXPECT_NEAR(levels(b)[2], 3.0, 1e-9);
}

TEST(SpectrumBuilder, ColumnsStopAtHalfTheSampleRate) {
    struct Case {
        double rate;
        int smoothing;
        bool full;
    };
    const Case cases[] = {{44100, 0, true}, {44100, 3, true}, {32000, 0, false}, {32000, 3, false}};
    for (Case const& c : cases) {
        CSpectrumBuilder b;
        setFlat(b, c.rate, 4096);
        b.lowFrequency = 20;
        b.highFrequency = 20000;
        b.pointCount = 200;
        b.smoothing = c.smoothing;
        b.buildSpectrum(false, false);
        // The frequency factor from one column to the next, about 1.035: 200 columns span 20 to
        // 20000 Hz in 199 steps.
        const double ratio = std::pow(1000.0, 1.0 / 199);
        if (c.full) {
            EXPECT_EQ(b.points.capacity, 200) << c.rate << " " << c.smoothing;
        } else {
            ASSERT_GT(b.points.capacity, 150) << c.smoothing;
            ASSERT_LT(b.points.capacity, 200) << c.smoothing;
            // The last column kept lies below (about) half the rate, the next above it.
            const double lastKept = 20 * std::pow(ratio, b.points.capacity - 1);
            // The two bounds leave one column of play on either side. Half the rate is 16000 Hz,
            // which lies at column 192.6, so the last column kept may be 191, 192 or 193.
            EXPECT_LT(lastKept, 16000 * ratio) << c.smoothing;
            EXPECT_GT(lastKept * ratio * ratio, 16000) << c.smoothing;
        }
        for (int i = 0; i < b.points.capacity; ++i) {
            ASSERT_EQ(b.points.data[i].x, i);
            ASSERT_NEAR(b.points.data[i].y, 3.0103, 1e-6) << i; // 4096 against 2048
        }
    }
}

TEST(SpectrumBuilder, InputsThatGiveNoCurveGiveNoPoints) {
    struct Case {
        double low, high;
        int points, bins;
    };
    // In turn: a range wholly above half the rate, a low end of zero and a negative one, which
    // have no logarithm, a range of no width, a single column, and a spectrum of a single bin.
    const Case cases[] = {{30000, 40000, 10, 1025}, {0, 20000, 10, 1025},  {-5, 20000, 10, 1025},
                          {500, 500, 10, 1025},     {20, 20000, 1, 1025},  {20, 20000, 10, 1}};
    for (Case const& c : cases) {
        CSpectrumBuilder b;
        addSpectrum(b, std::vector<double>(c.bins, 1.0), 44100, 2);
        b.lowFrequency = c.low;
        b.highFrequency = c.high;
        b.pointCount = c.points;
        b.buildSpectrum(false, false);
        EXPECT_EQ(b.points.capacity, 0) << c.low << " " << c.high << " " << c.points << " " << c.bins;
    }
}

TEST(SpectrumBuilder, ViewMappingPutsTheLevelRangeBetweenBottomAndTop) {
    CSpectrumBuilder b;
    b.lowFrequency = 100;
    b.highFrequency = 10000;
    b.pointCount = 50;
    b.top = 10;
    b.bottom = 110;
    b.originX = 5;
    struct Case {
        double level, min, max, y;
    };
    // Magnitude 1.0 is 0 dB, the maximum, and lands on top = 10. 0.001 is -60 dB, the minimum, and
    // lands on bottom = 110. 0.1 is -20 dB, halfway between -40 and 0, and lands on 60.
    for (Case const& c : {Case{1.0, -60, 0, 10}, Case{0.001, -60, 0, 110}, Case{0.1, -40, 0, 60}}) {
        setFlat(b, 44100, 2048, c.level);
        b.levelMin = c.min;
        b.levelMax = c.max;
        b.buildSpectrum(false, true);
        ASSERT_EQ(b.points.capacity, 50);
        for (int i = 0; i < 50; ++i) {
            ASSERT_NEAR(b.points.data[i].y, c.y, 1e-6) << c.level << " " << i;
            ASSERT_EQ(b.points.data[i].x, i + 5);
            CLevelDB back;
            // Takes the column index, not the x shifted by originX, and gives back the level in dB
            // rather than the mapped y.
            b.getLevelAt(i, back);
            ASSERT_NEAR(back.level, 20 * std::log10(c.level), 1e-6);
        }
    }
    CLevelDB outside;
    // Set to another value first, so that the -400 for an index outside the curve must come from
    // the call.
    outside.level = 0;
    b.getLevelAt(-1, outside);
    EXPECT_EQ(outside.level, -400.0);
    outside.level = 0;
    b.getLevelAt(50, outside);
    EXPECT_EQ(outside.level, -400.0);
    // With equal limits there is no level range to scale by, so no points are built.
    b.levelMax = b.levelMin;
    b.buildSpectrum(false, true);
    EXPECT_EQ(b.points.capacity, 0);
}

TEST(SpectrumBuilder, SmoothingRowsOutsideTheTableSmoothNothing) {
    auto build = [](int smoothing) {
        CSpectrumBuilder b;
        std::vector<double> spectrum(1025, 0.01);
        for (int k = 98; k <= 102; ++k)
            spectrum[k] = 1.0; // a narrow peak near 2.15 kHz
        addSpectrum(b, spectrum, 44100, 2);
        b.lowFrequency = 20;
        b.highFrequency = 20000;
        b.pointCount = 300;
        b.smoothing = smoothing;
        b.buildSpectrum(false, false);
        return levels(b);
    };
    // Row 0 is the unsmoothed curve. 14, -1 and 1000 must match it exactly, not just closely.
    const std::vector<double> plain = build(0);
    EXPECT_EQ(build(14), plain);
    EXPECT_EQ(build(-1), plain);
    EXPECT_EQ(build(1000), plain);
    // A real row spreads the peak: lower maximum, wider shoulder.
    const std::vector<double> smoothed = build(8);
    ASSERT_EQ(smoothed.size(), plain.size());
    double plainMax = -1000, smoothMax = -1000;
    for (size_t i = 0; i < plain.size(); ++i) {
        plainMax = std::max(plainMax, plain[i]);
        smoothMax = std::max(smoothMax, smoothed[i]);
    }
    // The peak stands at 0 dB over a floor of -40 dB. Smoothing mixes the two, so its maximum has
    // to fall by more than 6 dB and still stay above the floor.
    EXPECT_GT(plainMax, -3.0);
    EXPECT_LT(smoothMax, plainMax - 6);
    EXPECT_GT(smoothMax, -40.0);
}

TEST(SpectrumBuilder, DecibelRecordsGiveTheSameCurveAsLinearOnes) {
    for (int smoothing : {0, 2, 9}) {
        std::vector<double> linear(513), decibels(513);
        for (int k = 0; k < 513; ++k) {
            // Stays between 0.2 and 0.8, so the logarithm on the next line is always defined.
            linear[k] = 0.5 + 0.3 * std::sin(k * 0.01);
            decibels[k] = 20 * std::log10(linear[k]);
        }
        CSpectrumBuilder a, b;
        addSpectrum(a, linear, 48000, 2, 1024);
        addSpectrum(b, decibels, 48000, 2, 1024);
        for (CSpectrumBuilder* s : {&a, &b}) {
            s->lowFrequency = 30;
            s->highFrequency = 20000;
            s->pointCount = 120;
            s->smoothing = smoothing;
        }
        a.buildSpectrum(false, false);
        b.buildSpectrum(true, false);
        const std::vector<double> la = levels(a), lb = levels(b);
        ASSERT_EQ(la.size(), lb.size());
        ASSERT_FALSE(la.empty());
        // Wide columns differ in kind (the mean of magnitudes, the maximum in dB);
        // a smooth spectrum keeps them within a fraction of a dB.
        for (size_t i = 0; i < la.size(); ++i)
            ASSERT_NEAR(la[i], lb[i], 1.0) << smoothing << " " << i;
    }
}

// Magnitudes of a windowed sine through the framework's real FFT.
std::vector<double> sineSpectrum(double frequency, double rate, int order) {
    CDSPRealFFTKeeper fft;
    EXPECT_EQ(fft.acquire(order), 0);
    const int S = fft->size;
    // The transform works in place and leaves S / 2 + 1 bins as pairs of values, which takes S + 2
    // places, two more than the input.
    std::vector<double> data(S + 2);
    for (int i = 0; i < S; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / S);
        data[i] = hann * std::sin(2 * std::numbers::pi * frequency * i / rate);
    }
    fft->forward(data.data());
    // A sine of amplitude 1 gives a bin of about S / 2, and the Hann window, whose mean is 0.5,
    // halves that to S / 4. The factor 4 / S brings it back to 1.
    std::vector<double> levels(S / 2 + 1);
    for (int k = 0; k <= S / 2; ++k)
        levels[k] = std::hypot(data[2 * k], data[2 * k + 1]) * 4.0 / S; // a full-scale sine shows 0 dB
    return levels;
}

TEST(SpectrumBuilder, ASineAnalysedByTheFFTPeaksInItsColumn) {
    const double rate = 48000, low = 20, high = 20000;
    const int columns = 400;
    for (double frequency : {440.0, 1000.0, 7000.0})
        for (int smoothing : {0, 1, 12}) {
            CSpectrumBuilder b;
            // The length is given as 2048 whatever the transform's size, so no normalisation is
            // added and the peak can be expected near 0 dB.
            addSpectrum(b, sineSpectrum(frequency, rate, 12), rate, 2, 2048);
            b.lowFrequency = low;
            b.highFrequency = high;
            b.pointCount = columns;
            b.smoothing = smoothing;
            b.buildSpectrum(false, false);
            ASSERT_EQ(b.points.capacity, columns);
            int peak = 0;
            for (int i = 1; i < columns; ++i)
                if (b.points.data[i].y > b.points.data[peak].y) peak = i;
            // Inverts the column spacing: column 0 is low, the last one high. A column is about
            // 0.025 octave wide, so the 1/24 octave allowed below is less than two columns.
            const double peakFrequency = low * std::pow(high / low, double(peak) / (columns - 1));
            EXPECT_NEAR(std::log2(peakFrequency / frequency), 0.0, 1.0 / 24) << frequency << " " << smoothing;
            // Narrow columns interpolate the bins; wide ones and windows average them.
            if (frequency == 440.0 && smoothing == 0) {
                EXPECT_NEAR(b.points.data[peak].y, 0.0, 1.0);
            }
            // Far from the sine only the window's leakage is left.
            EXPECT_LT(b.points.data[0].y, -60.0) << frequency << " " << smoothing;
        }
}

} // namespace
} // namespace zek::test::spectrum_builder_test

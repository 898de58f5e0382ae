/*
 * Generates FIR taps from a name/value table plus a point array and checks them in the time and
 * the frequency domain. Inputs owns the table and the points, run hands pointers to them to a new
 * generator, and the resulting CAudioFilterStack is read back through taps and magnitudeDb. The
 * tests pin tap count, latency, the shape of the curve, which inputs are refused and how several
 * items share one stack. Most of them start from defaults and change single entries by position,
 * so the order of that list is part of their contract.
 */
#include "Filters/CAudioFilterFIRSplineGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace zek::audio_filter_fir_spline_gen_test {
namespace {

// The generator's input built from name/value pairs and a point array.
struct Inputs {
    // Maps each name to its slot in values; getValue goes through both, so the two are filled
    // together.
    CAudioFilterGen::NameMap names;
    CAudioFilterGen::ValueArray values;
    std::vector<double> points;

    // Each name gets the index of its entry, so an entry can be erased from the list before this
    // point and the remaining names still find their values. A repeated name would end up at its
    // last entry.
    explicit Inputs(std::vector<std::pair<char const*, double>> const& entries, std::vector<double> pts = {})
        : points(std::move(pts)) {
        values.allocinit((int)entries.size());
        for (int i = 0; i < (int)entries.size(); ++i) {
            names[CString(entries[i].first)] = i;
            values.data[i] = entries[i].second;
        }
    }
    // The result only points into this object, so the Inputs must outlive its use. A temporary
    // passed to run is fine, as it lives until the call has returned.
    CAudioFilterGen::CParams params() const {
        CAudioFilterGen::CParams p;
        p.names = &names;
        p.values = &values;
        // An empty vector may return any pointer from data(), so the case without points is given
        // as an explicit null.
        p.elements = points.empty() ? nullptr : points.data();
        return p;
    }
};

// The product's defaults: 12 ms, linear phase, 20 Hz ... 20 kHz, 64 points, gains.
std::vector<std::pair<char const*, double>> defaults(int elementCount, double minPhase = 0.0) {
    // Tests address these entries by position: 2 is min-freq, 4 precision, 5 points, 6
    // point-count, 7 element-size and 8 element-count. Inserting or moving an entry means
    // adjusting those numbers too.
    return {{"length", 0.012},     {"min-phase", minPhase}, {"min-freq", 20.0},
            {"max-freq", 20000.0}, {"precision", 64.0},     {"points", 0.0},
            {"point-count", 16.0}, {"element-size", 1.0},   {"element-count", double(elementCount)}};
}

// Evaluates the transform of h at the single frequency f and returns its power in dB. One tap of
// 2.0 gives 10 * log10(4) = 6.02 at every frequency; taps that sum to zero there give minus
// infinity.
double magnitudeDb(std::vector<double> const& h, double f, double rate) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * f / rate * double(i);
        re += h[i] * std::cos(w);
        im -= h[i] * std::sin(w);
    }
    return 10.0 * std::log10(re * re + im * im);
}

std::vector<double> taps(CAudioFilterStack const& stack, int item = 0) {
    auto const& t = stack.items[item].taps;
    return std::vector<double>(t.getPtr(), t.getPtr() + t.getCount());
}

void run(CAudioFilterStack& stack, Inputs const& in, double rate = 44100.0) {
    CAudioFilterFIRSplineGen gen;
    gen.generate(stack, rate, in.params(), nullptr);
}

TEST(CAudioFilterGenParams, GetValueLooksNamesUp) {
    Inputs in({{"a", 1.5}, {"b", 2.5}});
    // With two values the valid indices are 0 and 1, so -1 and 2 lie just outside on either side.
    in.names[CString("negative")] = -1;
    in.names[CString("beyond")] = 2;
    const CAudioFilterGen::CParams p = in.params();
    double v = 9.0;
    EXPECT_TRUE(p.getValue("b", v));
    EXPECT_EQ(v, 2.5);
    for (char const* name : {"missing", "negative", "beyond", "B"}) {
        // Set again before each lookup, so a failed lookup that still wrote to v would show.
        v = 9.0;
        EXPECT_FALSE(p.getValue(name, v)) << name;
        EXPECT_EQ(v, 9.0) << name;
    }
}

TEST(CAudioFilterFIRSplineGen, FlatDefaultsGiveAUnitImpulseWithItsDelay) {
    CAudioFilterStack stack;
    run(stack, Inputs(defaults(16), std::vector<double>(16, 1.0)));
    ASSERT_EQ(stack.items.getCount(), 1);
    // 12 ms at 44.1 kHz are 529.2 samples. The kernel has 529 = 2 * 265 - 1 taps, and its centre,
    // index 264, is the delay.
    EXPECT_EQ(stack.latency, 264);
    const std::vector<double> h = taps(stack);
    ASSERT_EQ(h.size(), 529u);
    EXPECT_TRUE(stack.items[0].isKernel());
    for (int i = 0; i < 529; ++i)
        EXPECT_NEAR(h[i], i == 264 ? 1.0 : 0.0, 1e-9) << i;
}

TEST(CAudioFilterFIRSplineGen, MinimumPhaseAddsNoLatency) {
    CAudioFilterStack stack;
    run(stack, Inputs(defaults(16, 1.0), std::vector<double>(16, 2.0)));
    ASSERT_EQ(stack.items.getCount(), 1);
    EXPECT_EQ(stack.latency, 0);
    EXPECT_EQ(stack.items[0].taps.getCount(), 529);
    // A gain of 2 at all points is 6.02 dB. Only the magnitude is compared, because the minimum
    // phase taps have no centre tap to look at.
    EXPECT_NEAR(magnitudeDb(taps(stack), 1000.0, 44100.0), 20.0 * std::log10(2.0), 0.2);
}

TEST(CAudioFilterFIRSplineGen, OneBandRaisedShowsAtItsFrequency) {
    std::vector<double> gains(16, 1.0);
    gains[8] = 2.0; // +6 dB
    CAudioFilterStack stack;
    run(stack, Inputs(defaults(16), gains));
    ASSERT_EQ(stack.items.getCount(), 1);
    const std::vector<double> h = taps(stack);
    // Point i of 16 lies at 20 * 1000^(i/15) Hz, 1000 being the ratio of 20 kHz to 20 Hz. Point 8
    // is at about 796 Hz; the points 2 and 14 checked below are at about 50 Hz and 12.6 kHz, well
    // away from the raised one.
    const double f8 = 20.0 * std::pow(1000.0, 8.0 / 15.0);
    EXPECT_NEAR(magnitudeDb(h, f8, 44100.0), 6.02, 0.5);
    EXPECT_NEAR(magnitudeDb(h, 20.0 * std::pow(1000.0, 2.0 / 15.0), 44100.0), 0.0, 0.5);
    EXPECT_NEAR(magnitudeDb(h, 20.0 * std::pow(1000.0, 14.0 / 15.0), 44100.0), 0.0, 0.5);
    // Linear phase: symmetric about the centre tap.
    for (int i = 0; i < 264; ++i)
        ASSERT_NEAR(h[i], h[528 - i], 1e-12) << i;
}

TEST(CAudioFilterFIRSplineGen, PointCountChoosesTheFirstGroup) {
    // Four elements at +6 dB: without a usable point count they are the whole curve;
    // with 8 points the last four stand at 0 dB.
    const std::vector<double> gains(4, 2.0);
    // With 8 points the fourth lies at 20 * 1000^(3/7), about 386 Hz, so 25 Hz falls among the
    // four given gains and 16 kHz among the points left at 0 dB. A count of 1 is treated like an
    // absent one, and the four elements then span the whole range.
    struct Case {
        double pointCount;
        bool present;
        double topDb;
    } cases[] = {{0.0, false, 6.02}, {1.0, true, 6.02}, {8.0, true, 0.0}};
    for (Case const& c : cases) {
        auto entries = defaults(4);
        for (auto& e : entries)
            if (std::string(e.first) == "point-count") e.second = c.pointCount;
        // Entry 6 is point-count; erasing it makes the lookup of that name fail instead of
        // returning a number.
        if (!c.present) entries.erase(entries.begin() + 6);
        CAudioFilterStack stack;
        run(stack, Inputs(entries, gains));
        ASSERT_EQ(stack.items.getCount(), 1) << c.pointCount;
        EXPECT_NEAR(magnitudeDb(taps(stack), 16000.0, 44100.0), c.topDb, 0.3) << c.pointCount;
        EXPECT_NEAR(magnitudeDb(taps(stack), 25.0, 44100.0), 6.02, 0.3) << c.pointCount;
    }
}

TEST(CAudioFilterFIRSplineGen, SinglePointAndFrequencyPairsGiveFlatCurves) {
    auto single = defaults(1);
    single[6].second = 1.0; // point count below 2: one point
    CAudioFilterStack one;
    run(one, Inputs(single, {0.5}));
    ASSERT_EQ(one.items.getCount(), 1);
    // A flat curve is a scaled impulse, so the centre tap alone shows the gain.
    EXPECT_NEAR(taps(one)[264], 0.5, 1e-9);

    auto pairs = defaults(2);
    // element-count counts pairs, not numbers: 2 elements of size 2 take up all four values of the
    // array.
    pairs[7].second = 2.0; // element size 2: (frequency, gain)
    CAudioFilterStack two;
    run(two, Inputs(pairs, {20.0, 0.25, 20000.0, 0.25}));
    ASSERT_EQ(two.items.getCount(), 1);
    EXPECT_NEAR(taps(two)[264], 0.25, 1e-9);
}

TEST(CAudioFilterFIRSplineGen, InvalidInputsLeaveTheStackAlone) {
    const std::vector<double> gains(16, 1.0);
    std::vector<std::vector<std::pair<char const*, double>>> inputs;
    // Drops one required entry at a time, which gives seven inputs; three more with an unusable
    // value follow.
    for (int drop = 0; drop < 9; ++drop) {
        if (drop == 5 || drop == 6) continue; // "points" and "point-count" are optional
        auto e = defaults(16);
        e.erase(e.begin() + drop);
        inputs.push_back(e);
    }
    auto size3 = defaults(16);
    size3[7].second = 3.0;
    inputs.push_back(size3);
    auto noGrid = defaults(16);
    noGrid[4].second = 0.0;
    inputs.push_back(noGrid);
    auto badFreq = defaults(16);
    // The points are spaced by a constant ratio, which cannot start from 0 Hz.
    badFreq[2].second = 0.0;
    inputs.push_back(badFreq);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        CAudioFilterStack stack;
        run(stack, Inputs(inputs[i], gains));
        // A refused input appends no item and adds no latency, so the stack is as it was before
        // the call.
        EXPECT_EQ(stack.items.getCount(), 0) << i;
        EXPECT_EQ(stack.latency, 0) << i;
    }
}

TEST(CAudioFilterFIRSplineGen, AppendsAfterEarlierItemsAndAddsLatency) {
    const Inputs in(defaults(16), std::vector<double>(16, 1.0));
    CAudioFilterFIRSplineGen gen;
    CAudioFilterStack stack;
    gen.generate(stack, 44100.0, in.params(), nullptr);
    gen.generate(stack, 48000.0, in.params(), nullptr);
    ASSERT_EQ(stack.items.getCount(), 2);
    // 12 ms at 48 kHz: 576 samples, N = 288.
    EXPECT_EQ(stack.items[1].taps.getCount(), 575);
    // Each item adds its own delay: 264 samples from the first run and 287, the centre of 575
    // taps, from the second.
    EXPECT_EQ(stack.latency, 264 + 287);
}

} // namespace
} // namespace zek::audio_filter_fir_spline_gen_test

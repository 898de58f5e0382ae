/*
 * Checks how the filter turns a band count and two frequency bounds into band frequencies and
 * coefficients. The fixture makes all parameters live, each test attaches a filter to a choice of
 * them, and layout writes the count and returns the frequencies that the write produced. Without
 * ISO mode the bands are spaced by a constant ratio between the bounds; with it the count is an
 * index that selects a band width, and the bands are stepped from 1000 Hz.
 */
#include "Filters/CAudioParamFilterMB.h"

#include <gtest/gtest.h>

#include <cmath>

#include "FilterTestSupport.h"

namespace zek::test::audio_param_filter_mb_test {
namespace {

using Vec = std::vector<double>;

constexpr char TagMB[] = "audio:param-filter-mb";

class BandLayoutTest : public FilterTest {
protected:
    void SetUp() override {
        FilterTest::SetUp();
        count = &live("plugin.band-count",
                      declareNumber("band-count", "16", {{"min-values", "1"}, {"max-values", "64"}}));
        lower = &live("plugin.lower", declareNumber("lower", "20", {{"max-values", "30000"}}));
        upper = &live("plugin.upper", declareNumber("upper", "20000", {{"max-values", "30000"}}));
        freqs = &live("plugin.freqs", declareNumber("freqs", "1000", {{"max-values", "30000"}}));
        // Further destinations, used only by the test that binds all four outputs.
        for (char const* n : {"q1", "q2", "n"})
            live((std::string("plugin.") + n).c_str(), declareNumber(n, "0"));
    }
    // Writing the count runs the attached filter, so the frequencies can be read straight
    // afterwards. Changed bounds are written before this call.
    Vec layout(double value) {
        write(*count, 0, 0, {value}, true);
        return values(freqs->getStorage(), 0);
    }
    // The tolerance is relative, 5e-5 of the wanted value, so wanted values must be positive. The
    // size check leaves this helper before got could be indexed past its end.
    static void expectNear(Vec const& got, Vec const& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], want[i] * 5e-5) << i;
    }
    CAudioParam* count = nullptr;
    CAudioParam* lower = nullptr;
    CAudioParam* upper = nullptr;
    CAudioParam* freqs = nullptr;
};

TEST_F(BandLayoutTest, GeometricLayout) {
    auto filter = makeFilter(TagMB, "plugin.band-count", "plugin.freqs", {{"is-iso", "false"}});
    const Vec f16 = values(freqs->getStorage(), 0); // derived when attached
    expectNear(f16, {20, 31.698, 50.238, 79.621, 126.19, 200, 316.98, 502.38, 796.21, 1261.9, 2000, 3169.8,
                     5023.8, 7962.1, 12619, 20000});
    EXPECT_EQ(f16[0], 20.0);
    // The ratio is 1000^(1/15), as 16 bands have 15 steps from 20 Hz to 20 kHz. It is compared
    // exactly, as is the last band, which rounding leaves just below 20000.
    EXPECT_EQ(f16[1], 20.0 * 1.5848931924611132);
    EXPECT_EQ(f16[15], 19999.999999999938); // 19999.99999999994 to 16 digits
    expectNear(layout(3), {20, 632.456, 20000});
    EXPECT_EQ(layout(1), (Vec{20}));
    EXPECT_EQ(layout(2), (Vec{20}));
    const Vec f64 = layout(64);
    ASSERT_EQ(f64.size(), 64u);
    EXPECT_EQ(f64[1], 20.0 * 1.1158839925077484);
    EXPECT_NEAR(f64[63], 20000, 1e-6);
}

TEST_F(BandLayoutTest, IsoLayout) {
    auto filter = makeFilter(TagMB, "plugin.band-count,plugin.lower,plugin.upper", "plugin.freqs",
                             {{"is-iso", "true"}});
    // Index 4 selects octaves: 1000 Hz is halved down to 31.25 and doubled up to 16000, since 15.6
    // and 32000 lie outside the bounds.
    EXPECT_EQ(layout(4), (Vec{31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}));
    const Vec third = layout(0);
    // Index 0 selects third octaves: 16 steps down from 1000 Hz, 1000 itself and 12 steps up make
    // 29. One step further would give about 19.7 Hz or 20159 Hz, both out of bounds.
    ASSERT_EQ(third.size(), 29u);
    EXPECT_NEAR(third[0], 24.803, 5e-4);
    EXPECT_NEAR(third[28], 16000, 1e-6);
    // Width indices outside 0..7 take the nearest end of the table.
    EXPECT_EQ(layout(-3), third);
    const Vec widest = layout(9);
    EXPECT_EQ(widest, layout(7));
    // The widest step is 2.5 octaves, a factor of 5.656854.
    expectNear(widest, {31.25, 176.7767, 1000, 5656.854});
    // Both bounds above 1000 Hz: only 1000 itself.
    write(*lower, 0, 0, {1100}, true);
    write(*upper, 0, 0, {1200}, true);
    EXPECT_EQ(layout(4), (Vec{1000}));
    // Both below: the downward run between fmax and 1000 Hz is kept.
    write(*lower, 0, 0, {100}, true);
    write(*upper, 0, 0, {300}, true);
    // Halving from 1000 gives 500, 250 and 125 before falling below 100. The 500 stays although it
    // is above the upper bound of 300.
    EXPECT_EQ(layout(4), (Vec{125, 250, 500}));
}

TEST_F(BandLayoutTest, BoundsAndCoefficients) {
    // is-iso is not given here, and the bands are then spaced geometrically.
    auto filter = makeFilter(TagMB, "plugin.band-count,plugin.lower,plugin.upper",
                             "plugin.freqs,plugin.q1,plugin.q2,plugin.n");
    CAudioParamStorage const& q1 = collector->getParam(CString("plugin.q1")).getStorage();
    CAudioParamStorage const& n = collector->getParam(CString("plugin.n")).getStorage();
    EXPECT_EQ(values(n, 0), (Vec{16}));
    EXPECT_NE(values(q1, 0), (Vec{1}));
    layout(1);
    // A single band has no neighbour to derive a width from, and both coefficients are 1.
    EXPECT_EQ(values(q1, 0), (Vec{1}));
    EXPECT_EQ(values(collector->getParam(CString("plugin.q2")).getStorage(), 0), (Vec{1}));
    // Equal bounds: the upper one grows by a tenth; swapped bounds are put in order.
    write(*lower, 0, 0, {1000}, true);
    write(*upper, 0, 0, {1000}, true);
    const Vec eq = layout(16);
    EXPECT_EQ(eq.front(), 1000);
    // 1000 grown by a tenth is 1100, which keeps the ratio between the bounds above 1.
    EXPECT_NEAR(eq.back(), 1100, 1e-9);
    write(*lower, 0, 0, {20000}, true);
    write(*upper, 0, 0, {20}, true);
    EXPECT_EQ(layout(3).front(), 20);
    // Bounds of 0 or less are refused: the layout stays as it was.
    const Vec before = values(freqs->getStorage(), 0);
    CLogCapture log;
    for (double bad : {0.0, -5.0}) {
        write(*lower, 0, 0, {bad}, true);
        // The kept layout has 3 bands, so one computed for the 16 requested here could not pass
        // for it.
        EXPECT_EQ(layout(16), before) << bad;
    }
    EXPECT_TRUE(log.contains("greater than 0"));
    // A band count far beyond any layout is bounded.
    write(*lower, 0, 0, {20}, true);
    // The upper bound is still 20 from the swapped case, so this also runs with equal bounds. The
    // count is cut to MaxBandCount before it can size the result.
    EXPECT_EQ(layout(1e12).size(), (size_t)CAudioParamFilterMB::MaxBandCount);
}

TEST(BandCoefficients, BranchesMeetNearTheSwitchPoint) {
    double a1, a2, b1, b2;
    CAudioParamFilterMB::computeCoefs(1.19377664, 16, a1, a2);
    // nextafter yields the largest double below the switch point, so the two calls take different
    // branches with practically the same input.
    CAudioParamFilterMB::computeCoefs(std::nextafter(1.19377664, 0.0), 16, b1, b2);
    EXPECT_NEAR(a1, b1, 1e-3);
    EXPECT_NEAR(a2, b2, 1e-3);
}

} // namespace
} // namespace zek::test::audio_param_filter_mb_test

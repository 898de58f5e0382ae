#include "CAudioSpline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ZekTestErrors.h"
#include "ZekTestMemory.h"

namespace zek::audio_spline_test {
namespace {

struct Spline {
    explicit Spline(int resolution = 64) { EXPECT_EQ(spline.init(resolution, 0.5, false), 0); }
    std::vector<double> eval(const std::vector<double>& xs, const std::vector<double>& ys, int grid,
                             double def = -7.0, int step = 1) {
        std::vector<double> out(grid, 99.0);
        spline.buildSpline(xs.data(), ys.data(), (int)xs.size(), out.data(), grid, def, step);
        out.resize((grid - 1) / (step < 1 ? 1 : step) + 1);
        return out;
    }
    CAudioSpline spline;
};

TEST(CAudioSpline, CatmullRomWeightsSumToOneAndEndAtTheNextPoint) {
    Spline s(8);
    const double* w = s.spline.weights;
    for (int r = 0; r < 8; ++r)
        EXPECT_NEAR(w[4 * r] + w[4 * r + 1] + w[4 * r + 2] + w[4 * r + 3], 1.0, 1e-15);
    // t = 1: (0, 0, 1, 0); t = 0.5: (-1/16, 9/16, 9/16, -1/16).
    EXPECT_DOUBLE_EQ(w[28 + 2], 1.0);
    EXPECT_DOUBLE_EQ(w[12 + 0], -0.0625);
    EXPECT_DOUBLE_EQ(w[12 + 1], 0.5625);
}

TEST(CAudioSpline, TwoPointsGiveTheirStraightLine) {
    // One step per segment draws the line through the slot centres.
    Spline exact(1);
    const std::vector<double> out = exact.eval({0.0, 1.0}, {-6.0, 6.0}, 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_NEAR(out[i], -6.0 + 12.0 * i / 24, 1e-9) << i;
    // Finer steps land on the same line, within half a slot.
    Spline fine(64);
    const std::vector<double> steps = fine.eval({0.0, 1.0}, {-6.0, 6.0}, 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_NEAR(steps[i], -6.0 + 12.0 * i / 24, 0.25) << i;
}

TEST(CAudioSpline, UnreachedSlotsTakeTheDefault) {
    Spline s;
    const std::vector<double> out = s.eval({0.5, 0.75}, {2.0, 2.0}, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], i >= 4 && i <= 6 ? 2.0 : -7.0) << i;
}

TEST(CAudioSpline, PointsOutsideTheGridOnlyDrawInside) {
    Spline s;
    const std::vector<double> out = s.eval({-1.0, 2.0}, {0.0, 3.0}, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(out[i], 1.0 + (i / 6.0), 1e-9) << i;
}

TEST(CAudioSpline, FirstValueWrittenToASlotStays) {
    Spline s;
    // The curve runs right below 0 (pulled down by the next point), then doubles
    // back above 0 over the same slots: the first pass wins.
    const std::vector<double> out = s.eval({0.0, 1.0, 0.5}, {0.0, 0.0, 10.0}, 11);
    double lowest = 0.0;
    for (int i = 0; i < 10; ++i) { // slot 10 is left to the second pass
        EXPECT_LE(out[i], 1e-12) << i;
        lowest = std::min(lowest, out[i]);
    }
    EXPECT_LT(lowest, -0.1);
}

TEST(CAudioSpline, AveragingGivesOneValuePerPoint) {
    Spline s(1);
    const int P = 9, grid = 5 * P - 4;
    const std::vector<double> out = s.eval({0.0, 1.0}, {0.0, 40.0}, grid, 0.0, 5);
    ASSERT_EQ((int)out.size(), P);
    // Slot i holds i; the ends repeat their slot for the slots beyond the grid.
    EXPECT_NEAR(out[0], 0.6, 1e-9);
    for (int j = 1; j < P - 1; ++j)
        EXPECT_NEAR(out[j], 5.0 * j, 1e-9) << j;
    EXPECT_NEAR(out[P - 1], 40.0 - 0.6, 1e-9);
}

TEST(CAudioSpline, NoOrOnePointGiveConstants) {
    Spline s;
    EXPECT_EQ(s.eval({}, {}, 11, 5.0, 5), std::vector<double>(3, 0.0));
    EXPECT_EQ(s.eval({0.3}, {4.0}, 11, 5.0, 5), std::vector<double>(3, 4.0));
}

TEST(CAudioSpline, DegenerateSizesAreClamped) {
    CAudioSpline spline;
    ASSERT_EQ(spline.init(0, 0.5, false), 0);
    EXPECT_EQ(spline.resolution, 1);
    const double xs[] = {0.0, 1.0}, ys[] = {1.0, 3.0};
    double one[1] = {99.0};
    spline.buildSpline(xs, ys, 2, one, 1, 0.0, 5); // one slot: the last vertex drawn
    EXPECT_EQ(one[0], 3.0);
    double none[1] = {99.0};
    spline.buildSpline(xs, ys, 2, none, 0, 0.0, 5); // no grid: nothing written
    EXPECT_EQ(none[0], 99.0);
    double grid[3];
    spline.buildSpline(xs, ys, 2, grid, 3, 0.0, 0); // step 0 counts as 1
    EXPECT_NEAR(grid[1], 2.0, 1e-9);
}

TEST(CAudioSpline, NoMemoryForTheRowsIsAnError) {
    CAudioSpline spline;
    long err = 0;
    {
        test::ScopedSystemAllocFailure failure(1u << 20);
        err = spline.init(1 << 20, 0.5, false);
    }
    EXPECT_EQ(test::errorMessage(err), "No memory for 1048576 spline rows.");
}

} // namespace
} // namespace zek::audio_spline_test

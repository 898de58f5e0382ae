/*
 * Checks how a rectangle is clipped by another, compared and written as text. The clip cases
 * compare text forms, so a miss shows readable coordinates but differences under the two printed
 * decimals can pass.
 */
#include <gtest/gtest.h>

#include "UI/ViewAreaTestSupport.h"

namespace zek::rectangle_test {
namespace {

using test::text;

struct ClipCase {
    CRectangle r;
    CRectangle by;
    // Where the two do not overlap, the size becomes zero but the corner still moves: clipped by
    // {200, 0, 10, 10}, the left edge is max(10, 200) = 200 and the top max(10, 0) = 10.
    CRectangle expected;
};

class RectangleClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(RectangleClipTest, Clips) {
    CRectangle r = GetParam().r;
    r.clipBy(GetParam().by);
    EXPECT_EQ(text(r), text(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RectangleClipTest,
    ::testing::Values(ClipCase{{10, 10, 100, 100}, {50, 0, 20, 300}, {50, 10, 20, 100}},
                      ClipCase{{10, 10, 100, 100}, {200, 0, 10, 10}, {200, 10, 0, 0}},
                      // By a degenerate rectangle: all zero.
                      ClipCase{{10, 10, 100, 100}, {0, 0, 0, 5}, {0, 0, 0, 0}},
                      // A degenerate rectangle stays as it is.
                      ClipCase{{10, 10, 100, 0}, {50, 50, 1, 1}, {10, 10, 100, 0}},
                      ClipCase{{0, 0, 10, 10}, {-5, -5, 100, 100}, {0, 0, 10, 10}}));

TEST(RectangleTest, ComparesWithinTheDoubleEpsilon) {
    const CRectangle a(1, 2, 3, 4);
    EXPECT_TRUE(a != CRectangle(1, 2, 3, 4 + 1e-9));
    // At 1 the spacing of doubles is about 2e-16, so 1 + 1e-17 is already exactly 1.
    EXPECT_FALSE(a != CRectangle(1 + 1e-17, 2, 3, 4));
    EXPECT_TRUE(a == CRectangle(1, 2, 3, 4));
}

TEST(RectangleTest, TextForm) {
    EXPECT_EQ(text(CRectangle()), "(0.00 0.00; 0.00 x 0.00)");
    EXPECT_EQ(text(CRectangle(-1.5, 2, 3.25, 4)), "(-1.50 2.00; 3.25 x 4.00)");
    EXPECT_EQ(text(CRectangle(12, 3.5, 100, 20.25)), "(12.00 3.50; 100.00 x 20.25)");
}

} // namespace
} // namespace zek::rectangle_test

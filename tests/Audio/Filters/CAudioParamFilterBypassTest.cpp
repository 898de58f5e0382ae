/*
 * Checks two filters that derive a bypass flag from another parameter. Each test makes the source
 * and destination parameters live, attaches a filter between them, writes the source and reads the
 * flag from the destination's storage, with no further call in between.
 */
#include "Filters/CAudioParamFilterBypass.h"

#include <gtest/gtest.h>

#include "FilterTestSupport.h"

namespace zek::test::audio_param_filter_bypass_test {
namespace {

using Vec = std::vector<double>;

// The source holds pairs of numbers. The flag becomes 0 as soon as one pair has two equal numbers
// from 1 to 4 after rounding: 1.5 and 2 both round to 2 and match, while 0.4 and 0.4 round to 0
// and do not count.
TEST_F(FilterTest, MidSideBypassFlag) {
    CAudioParam& pairs =
        live("plugin.ms-pairs", declareNumber("ms-pairs", "0,0,0,0,0,0,0,0", {{"max-values", "4"}}));
    CAudioParam& bypass = live("plugin.mid-side-bypass", declareNumber("mid-side-bypass", "1"));
    auto filter = makeFilter("audio:param-filter-bypass-ms", "plugin.ms-pairs", "plugin.mid-side-bypass");
    struct Row {
        Vec pairs;
        double flag;
    } rows[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 1.0},
        {{1, 1, 0, 0, 0, 0, 0, 0}, 0.0},
        {{1, 2, 3, 4, 0, 0, 0, 0}, 1.0},
        {{0, 0, 0, 0, 0, 0, 2, 2}, 0.0},
        {{1.5, 2, 0, 0, 0, 0, 0, 0}, 0.0},
        {{0.4, 0.4, 0, 0, 0, 0, 0, 0}, 1.0},
        {{-1, -1, 0, 0, 0, 0, 0, 0}, 1.0},
        // Pair numbers above the declared maximum are ignored, however large.
        {{5, 5, 0, 0, 0, 0, 0, 0}, 1.0},
        {{1e9, 1e9, 3e12, 3e12, 0, 0, 0, 0}, 1.0},
    };
    for (Row const& r : rows) {
        write(pairs, 0, 0, r.pairs, true);
        EXPECT_EQ(values(bypass.getStorage(), 0), (Vec{r.flag})) << r.pairs[0] << "," << r.pairs[1];
    }
    // The change's group is passed on.
    write(pairs, 2, 0, {3, 3}, true);
    EXPECT_EQ(values(bypass.getStorage(), 2), (Vec{0}));
}

TEST_F(FilterTest, GroupSoloBypassFlag) {
    CAudioParam& solo = live("plugin.solo", declareNumber("solo", "1"));
    CAudioParam& bypass = live("plugin.group-solo-bypass", declareNumber("group-solo-bypass", "0"));
    auto filter =
        makeFilter("audio:param-filter-bypass-group-solo", "plugin.solo", "plugin.group-solo-bypass");
    EXPECT_EQ(values(bypass.getStorage(), 0), (Vec{0}));
    struct Row {
        std::vector<Vec> groups; // an empty group has no elements
        double flag;
    } rows[] = {
        {{{0}, {0}, {0}, {0}}, 1.0}, {{{0}, {0}, {0.5}, {0}}, 0.0}, {{{0.49}, {0}, {0}, {0}}, 1.0},
        {{{0}, {}, {0}, {1}}, 0.0},  {{{0}, {}, {0}, {0}}, 1.0},
    };
    for (Row const& r : rows) {
        for (int g = 0; g < (int)r.groups.size(); ++g)
            write(solo, g, 0, r.groups[g], true);
        EXPECT_EQ(values(bypass.getStorage(), 0), (Vec{r.flag}));
    }
    // An empty group 0 would read its default; it is skipped instead.
    write(solo, 0, 0, {}, true);
    write(solo, 3, 0, {0}, true);
    // The declared default of solo is 1, so reading it for the empty group would have given 0.
    EXPECT_EQ(values(bypass.getStorage(), 0), (Vec{1}));
}

} // namespace
} // namespace zek::test::audio_param_filter_bypass_test

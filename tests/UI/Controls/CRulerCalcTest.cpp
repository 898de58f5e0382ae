#include "CRulerCalc.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zek::test::ruler_calc_test {
namespace {

using Labels = std::vector<std::pair<double, std::string>>;

// A horizontal ruler of 200 px for -12..12 dB, as the gain rulers are set up.
void gainRuler(CRulerCalc& calc, char const* stepping, double min = -12.0, double max = 12.0) {
    calc.startCoord = 0.0;
    calc.endCoord = 200.0;
    calc.minValue = min;
    calc.maxValue = max;
    calc.labelFormat = "%.1f";
    calc.labelSize = 10.0;
    calc.minStepDistance = 16.0;
    calc.visibleTo = 200.0;
    EXPECT_TRUE(CRulerCalc::parseRulerStepping(stepping, calc.steppingItems)) << stepping;
}

Labels labelsOf(CRulerCalc const& calc) {
    Labels out;
    for (auto const& label : calc.labels)
        out.emplace_back(label.first, label.second.getCStr());
    return out;
}

// Tick coordinates by level.
std::map<int, std::vector<double>> ticksOf(CRulerCalc const& calc) {
    std::map<int, std::vector<double>> out;
    for (auto it = calc.hairlines.begin(); it != calc.hairlines.end(); ++it)
        for (auto const& tick : it->value)
            out[it->key].push_back(tick.coord);
    return out;
}

TEST(CRulerCalcTest, ParsesStepping) {
    struct Case {
        char const* text;
        bool ok;
        std::vector<std::vector<double>> steps; // per item: minor, label, major
    } cases[] = {
        {"1/6", true, {{1, 1, 6}}},
        {"0.5/1/3 1/3/6", true, {{0.5, 1, 3}, {1, 3, 6}}},
        {"  1//3  ", true, {{1, 1, 3}}},
        {"2,5/x/4", true, {{2.5, 0, 4}}},
        {"", true, {}},
        {"1/2/3/4", false, {}},
        {"1/6 7", false, {}},
    };
    for (auto const& c : cases) {
        CArray<CRulerCalc::CRulerSteppingItem, 32> items;
        items.add(); // replaced by the parse
        EXPECT_EQ(CRulerCalc::parseRulerStepping(c.text, items), c.ok) << c.text;
        std::vector<std::vector<double>> got;
        for (auto const& item : items)
            got.push_back({item.step[0], item.step[1], item.step[2]});
        EXPECT_EQ(got, c.steps) << c.text;
    }
    CArray<CRulerCalc::CRulerSteppingItem, 32> items;
    ASSERT_TRUE(CRulerCalc::parseRulerStepping("25%/5/50%", items));
    EXPECT_TRUE(items[0].isPercent[0]);
    EXPECT_FALSE(items[0].isPercent[1]);
    EXPECT_DOUBLE_EQ(items[0].fraction[0], 0.25);
    EXPECT_DOUBLE_EQ(items[0].fraction[2], 0.5);
}

// The product's gain stepping on 200 px chooses 1/3/6: majors at 6, labels every
// 3 dB where they fit, minor ticks every dB that no major tick covers.
TEST(CRulerCalcTest, SteppedGainAxis) {
    for (bool descending : {false, true}) {
        CRulerCalc calc;
        gainRuler(calc, "0.5/1/3 1/3/6 3/6/12 6/12/24", descending ? 12.0 : -12.0, descending ? -12.0 : 12.0);
        calc.updatePositions(false);
        std::set<std::string> texts;
        for (auto const& label : labelsOf(calc))
            texts.insert(label.second);
        EXPECT_EQ(texts, (std::set<std::string>{"-12.0", "-9.0", "-6.0", "-3.0", "0.0", "3.0", "6.0", "9.0", "12.0"}));
        if (descending) continue;
        const Labels expected = {{0, "12.0"},  {200, "-12.0"}, {100, "0.0"},   {50, "6.0"},   {150, "-6.0"},
                                 {25, "9.0"}, {75, "3.0"},     {125, "-3.0"}, {175, "-9.0"}};
        const Labels got = labelsOf(calc);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, expected[i].first, 1e-9) << i;
            EXPECT_EQ(got[i].second, expected[i].second) << i;
        }
        auto ticks = ticksOf(calc);
        EXPECT_EQ(ticks[3].size(), 3u);
        EXPECT_EQ(ticks[2], (std::vector<double>{50, 150}));
        EXPECT_EQ(ticks[1].size(), 4u);
        EXPECT_EQ(ticks[0].size(), 20u); // +-1..11 without +-6
    }
}

TEST(CRulerCalcTest, DegenerateAxes) {
    CRulerCalc empty;
    gainRuler(empty, "1/6", 0.0, 0.0);
    empty.updatePositions(false);
    EXPECT_TRUE(empty.labels.isEmpty());
    EXPECT_TRUE(empty.hairlines.isEmpty());

    CRulerCalc point;
    gainRuler(point, "1/6");
    point.startCoord = point.endCoord = 40.0;
    point.updatePositions(false);
    EXPECT_EQ(labelsOf(point), (Labels{{40.0, "12.0"}}));
    EXPECT_TRUE(point.hairlines.isEmpty());

    CRulerCalc bare;
    gainRuler(bare, "");
    bare.updatePositions(false);
    EXPECT_EQ(labelsOf(bare), (Labels{{0, "12.0"}, {200, "-12.0"}, {100, "0.0"}}));
}

// Steps that cannot advance the candidates (0, no number, a percentage of an empty
// range, one too small to change the value) give no pass and leave the main labels.
TEST(CRulerCalcTest, UselessStepsEnd) {
    struct Case {
        char const* stepping;
        double min, max;
        size_t labels;
    } cases[] = {
        {"0/0/0", -12, 12, 3},
        {"x/y", -12, 12, 3},
        {"0%/0%/0%", -12, 12, 3},
        {"1e-9/1e-9/1e-9", -1e9, 1e9, 3},
        {"0/3/6", -12, 12, 9}, // only the minor pass is skipped
    };
    for (auto const& c : cases) {
        CRulerCalc calc;
        gainRuler(calc, c.stepping, c.min, c.max);
        calc.updatePositions(true);
        EXPECT_EQ(calc.labels.getCount(), (int)c.labels) << c.stepping;
        EXPECT_EQ(ticksOf(calc).count(0), 0u) << c.stepping;
    }
}

// A pass runs however many candidates its range holds: each tick comes at the first
// candidate more than 2 px past the last one and clear of the main and major ticks,
// each label at the first one more than a label size past the last and clear of the
// main labels. On 20 px, -12..12 dB with "1/6" (24 candidates a pass), and on 200 px,
// +-1e6 with a step of 0.001 (2e9 candidates a pass, 1e-7 px apart).
TEST(CRulerCalcTest, APassRunsOnAnyRange) {
    struct Case {
        char const* stepping;
        double end, min, max;
        std::vector<double> majors, ticks; // level 2; level 1, as level 0 too
        std::vector<std::string> labels;   // those of the passes
    };
    std::vector<double> everyTwo;
    for (double c = 3.0; c < 197.0; c += 2.0)
        if (c < 97.0 || c > 102.0) everyTwo.push_back(c); // none within 3 px of 0's tick
    std::vector<std::string> texts;
    for (int c = 10; c < 190; c += 10)
        if (c != 90 && c != 100) texts.push_back(std::to_string(1000000 - c * 10000) + ".0");
    const Case cases[] = {
        {"1/6", 20.0, -12.0, 12.0, {5.0, 15.0}, {20.0 / 6.0, 40.0 / 3.0}, {}},
        {"1e-3/1e-3/1e7", 200.0, -1e6, 1e6, {}, everyTwo, texts},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.stepping);
        CRulerCalc calc;
        gainRuler(calc, c.stepping, c.min, c.max);
        calc.endCoord = calc.visibleTo = c.end;
        calc.updatePositions(false);
        auto ticks = ticksOf(calc);
        EXPECT_EQ(ticks[2], c.majors);
        for (int level : {1, 0}) {
            ASSERT_EQ(ticks[level].size(), c.ticks.size()) << level;
            for (size_t i = 0; i < c.ticks.size(); ++i)
                EXPECT_NEAR(ticks[level][i], c.ticks[i], 1e-5) << level << ", tick " << i;
        }
        std::vector<std::string> labels;
        for (auto const& label : labelsOf(calc))
            labels.push_back(label.second);
        ASSERT_GE(labels.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(labels.begin() + 3, labels.end()), c.labels);
    }
}

// The passes of a linear axis as the walk makes them: every candidate from the maximum
// down to the minimum, one subtraction at a time, without a bound.
void walkRuler(CRulerCalc const& setUp, bool vertical, CRulerCalc& calc) {
    calc.startCoord = setUp.startCoord;
    calc.endCoord = setUp.endCoord;
    calc.minValue = setUp.minValue;
    calc.maxValue = setUp.maxValue;
    calc.labelFormat = setUp.labelFormat;
    calc.labelSize = setUp.labelSize;
    calc.minStepDistance = setUp.minStepDistance;
    calc.visibleTo = setUp.visibleTo;
    for (auto const& item : setUp.steppingItems)
        calc.steppingItems.add(item);
    calc.origin = std::min(0.0, calc.endCoord - calc.startCoord) + calc.startCoord;
    calc.span = calc.endCoord - calc.startCoord;
    calc.addMainLabels();
    const double min = calc.minValue, max = calc.maxValue, L = calc.labelSize;
    auto c = [&](double v) { return calc.convertValueToCoord(v, false, false); };
    int chosen = calc.steppingItems.getCount() - 1;
    for (int i = 0; i < calc.steppingItems.getCount(); ++i)
        if (std::fabs(c(max) - c(max - calc.steppingItems[i].step[1])) > calc.minStepDistance) {
            chosen = i;
            break;
        }
    const bool descending = min > max;
    const bool zero = descending ? max <= 0 && 0 <= min : min <= 0 && 0 <= max;
    const double cMin = c(min), cMax = c(max), c0 = zero ? c(0.0) : -1e20;
    for (int pass = 0; pass < 3; ++pass) {
        auto const& item = calc.steppingItems[chosen];
        double step = item.step[pass == 0 ? 2 : pass == 1 ? 1 : 0];
        if (descending) step = -step;
        double lastTick = 2 * calc.span, lastLabel = 2 * calc.span;
        double v = (std::round(max / step) + 1) * step + step;
        for (;;) {
            if (std::fabs(v - min) <= DBL_EPSILON || (descending ? v > min : v < min)) break;
            v = v - step;
            if (descending ? v < max : v > max) continue;
            if (std::fabs(v - min) <= DBL_EPSILON || std::fabs(v - max) <= DBL_EPSILON || std::fabs(v) <= DBL_EPSILON ||
                v < std::min(min, max) || v > std::max(min, max))
                continue;
            const double cv = c(v), at = calc.origin + cv;
            if (std::fabs(lastTick - cv) > 2 && std::fabs(c0 - cv) > 3 && std::fabs(cMin - cv) > 3 &&
                std::fabs(cMax - cv) > 3) {
                bool blocked = vertical && at > calc.startCoord + calc.span;
                if (pass > 0 && calc.hairlines.find(2) != calc.hairlines.end())
                    for (auto const& t : calc.hairlines.find(2)->value)
                        blocked = blocked || std::fabs(t.coord - at + 1.0) < 2.0;
                if (!blocked) {
                    lastTick = cv;
                    calc.hairlines[pass == 0 ? 2 : pass == 1 ? 1 : 0].add(CRulerCalc::CHairlineItem{at, pass == 2});
                }
            }
            if (pass == 2 || std::fabs(lastLabel - cv) <= L || std::fabs(cMin - cv) <= L || std::fabs(cMax - cv) <= L ||
                std::fabs(c0 - cv) <= L)
                continue;
            bool near = false;
            for (auto const& label : calc.labels)
                near = near || (pass == 1 && std::fabs(label.first - at) < L);
            if (near) continue;
            lastLabel = cv;
            calc.labelValues.add(v);
            calc.labels.add(CRulerCalc::Label(at, calc.convertValueToTitle(v)));
        }
    }
}

// Labels and ticks are those of the walk, wherever a short pass takes every candidate and
// wherever a long one jumps over stretches where nothing can be made. On 37 px with labels
// of 4 px, -1..1 with "1e-3/1e-3/1e7" labels 0.3 and -0.7.
TEST(CRulerCalcTest, PassesMakeWhatTheWalkMakes) {
    {
        CRulerCalc calc;
        gainRuler(calc, "1e-3/1e-3/1e7", -1.0, 1.0);
        calc.endCoord = calc.visibleTo = 37.0;
        calc.labelSize = 4.0;
        calc.minStepDistance = 6.4;
        calc.updatePositions(false);
        std::vector<std::string> texts;
        for (auto const& label : labelsOf(calc))
            texts.push_back(label.second);
        EXPECT_EQ(texts, (std::vector<std::string>{"1.0", "-1.0", "0.0", "0.8", "0.6", "0.3", "-0.2", "-0.4", "-0.7"}));
    }
    struct Range {
        double min, max;
    } const ranges[] = {{-1, 1}, {-12, 12}, {12, -12}, {0, 10}, {-3, 7}, {0.25, -0.75}};
    char const* const steppings[] = {"1e-3/1e-3/1e7", "0.5/1/3 1/3/6 3/6/12 6/12/24", "1/6", "0.1/0.2/1",
                                     "0.03/0.07/0.3", "7e-4/3e-3/0.11", "1e-3/3e-3/1e-2"};
    int setUps = 0;
    for (Range const& range : ranges)
        for (char const* stepping : steppings)
            for (double end : {20.0, 37.0, 61.0, 200.0, 333.0})
                for (bool vertical : {false, true}) {
                    SCOPED_TRACE(testing::Message() << range.min << ".." << range.max << " " << stepping << " "
                                                    << end << " px" << (vertical ? " vertical" : ""));
                    CRulerCalc calc;
                    gainRuler(calc, stepping, range.min, range.max);
                    calc.endCoord = calc.visibleTo = end;
                    calc.updatePositions(vertical);
                    CRulerCalc walked;
                    walkRuler(calc, vertical, walked);
                    EXPECT_EQ(labelsOf(calc), labelsOf(walked));
                    EXPECT_EQ(ticksOf(calc), ticksOf(walked));
                    ++setUps;
                }
    EXPECT_EQ(setUps, 420);
    // Passes of 2e5 candidates, beyond those taken one by one.
    struct Long {
        char const* stepping;
        double min, max, end;
    } const longs[] = {{"1e-3/1e-3/1e7", -100, 100, 200}, {"1e-4/3e-3/7", 10, -10, 37}, {"7e-5/7e-5/1", -1, 13, 333}};
    for (Long const& c : longs) {
        SCOPED_TRACE(c.stepping);
        CRulerCalc calc;
        gainRuler(calc, c.stepping, c.min, c.max);
        calc.endCoord = calc.visibleTo = c.end;
        calc.updatePositions(false);
        CRulerCalc walked;
        walkRuler(calc, false, walked);
        EXPECT_EQ(labelsOf(calc), labelsOf(walked));
        EXPECT_EQ(ticksOf(calc), ticksOf(walked));
    }
}

// The candidates always walk from the maximum towards the minimum: a percentage of a
// falling range, or a step written negative, walks there too instead of away for ever,
// and gives what the positive step gives.
TEST(CRulerCalcTest, StepsWalkTowardsTheMinimum) {
    struct Case {
        char const* stepping;
        char const* same;
        double min, max;
    } const cases[] = {
        {"5%/10%/50%", "1.2/2.4/12", 12, -12},
        {"5%/10%/50%", "1.2/2.4/12", -12, 12},
        {"-1/-3/-6", "1/3/6", -12, 12},
        {"-1/-3/-6", "1/3/6", 12, -12},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stepping << " " << c.min << ".." << c.max);
        CRulerCalc calc, same;
        gainRuler(calc, c.stepping, c.min, c.max);
        gainRuler(same, c.same, c.min, c.max);
        calc.updatePositions(false);
        same.updatePositions(false);
        EXPECT_GT(calc.labels.getCount(), 3);
        const Labels labels = labelsOf(calc), sameLabels = labelsOf(same);
        ASSERT_EQ(labels.size(), sameLabels.size());
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_NEAR(labels[i].first, sameLabels[i].first, 1e-9) << i;
            EXPECT_EQ(labels[i].second, sameLabels[i].second) << i;
        }
        auto ticks = ticksOf(calc), sameTicks = ticksOf(same);
        ASSERT_EQ(ticks.size(), sameTicks.size());
        for (auto const& [level, at] : ticks) {
            ASSERT_EQ(at.size(), sameTicks[level].size()) << level;
            for (size_t i = 0; i < at.size(); ++i)
                EXPECT_NEAR(at[i], sameTicks[level][i], 1e-9) << level << ", tick " << i;
        }
    }
}

TEST(CRulerCalcTest, LineCount) {
    struct Case {
        int count;
        double visibleFrom, visibleTo;
        std::map<int, std::vector<double>> ticks; // key -1: not compared
    } cases[] = {
        {5, 0, 200, {{1, {200, 150, 100, 50, 0}}}},
        // Half the view visible: midpoints fill in up to the count.
        {5, 50, 150, {{1, {150, 100, 50}}, {0, {125, 75}}}},
        {2, 0, 200, {{1, {200, 0}}}},
        // Nothing can ever be visible: the subdivision ends.
        {5, 1000, 2000, {}},
        // A sliver visible: one line, then finer levels until they fall below a pixel.
        {7, 100, 100.5, {{-1, {}}}},
    };
    for (auto const& c : cases) {
        CRulerCalc calc;
    gainRuler(calc, "1/6");
        calc.lineCount = c.count;
        calc.visibleFrom = c.visibleFrom;
        calc.visibleTo = c.visibleTo;
        calc.updatePositions(false);
        auto ticks = ticksOf(calc);
        if (!c.ticks.count(-1)) {
            EXPECT_EQ(ticks, c.ticks) << c.count << " " << c.visibleFrom;
        }
        EXPECT_EQ(calc.labels.getCount(), (int)(ticks[0].size() + ticks[1].size()));
        EXPECT_LE(calc.labels.getCount(), c.count);
        for (auto const& label : calc.labels) {
            EXPECT_GE(label.first, c.visibleFrom - 0.1);
            EXPECT_LE(label.first, c.visibleTo + 0.1);
        }
    }
}

// Whole-number formats keep, for each repeated text, the label nearest to it, and
// drop texts that a main label already shows.
TEST(CRulerCalcTest, IntegerLabelsThinOut) {
    CRulerCalc calc;
    const std::vector<std::pair<double, char const*>> labels = {
        {10, "10"}, {0, "0"}, {1.4, "1"}, {0.6, "1"}, {1.2, "1"}, {2.0, "2"}, {0.2, "0"}, {2.4, "2"}};
    for (auto const& [value, text] : labels) {
        calc.labelValues.add(value);
        calc.labels.add(CRulerCalc::Label(value * 10, text));
    }
    calc.processIntegerLabels(2);
    EXPECT_EQ(labelsOf(calc), (Labels{{100, "10"}, {0, "0"}, {12, "1"}, {20, "2"}}));
}

TEST(CRulerCalcTest, LogarithmicAxis) {
    CRulerCalc calc;
    gainRuler(calc, "1/2/3", 20.0, 20000.0);
    calc.isLog = true;
    calc.labelFormat = "%.0f";
    calc.endCoord = 300.0;
    calc.updatePositions(false);
    std::set<std::string> texts;
    for (auto const& label : labelsOf(calc))
        texts.insert(label.second);
    EXPECT_TRUE(texts.count("100") && texts.count("1k") && texts.count("10k")) << texts.size();
    auto ticks = ticksOf(calc);
    EXPECT_EQ(ticks.size(), 1u);
    for (double t : ticks[1]) {
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, 300.0);
    }
}

} // namespace
} // namespace zek::test::ruler_calc_test

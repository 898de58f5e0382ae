/*
 * Covers what parameter filters have in common, using the mid-side bypass filter as the example. A
 * definition splits its src and dst attributes into name lists, init checks the number of names,
 * and attach hooks the filter to its sources and derives the destinations. After that each write
 * to a source runs the filter, and destroying the filter unhooks it again.
 */
#include "Filters/CAudioParamFilter.h"

#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "Filters/CAudioParamFilterBypass.h"

namespace zek::test::audio_param_filter_test {
namespace {

using Vec = std::vector<double>;

constexpr char TagMS[] = "audio:param-filter-bypass-ms";

TEST_F(FilterTest, DefinitionLists) {
    struct Row {
        char const* src;
        int count;
        char const* error;
    } rows[] = {{"", 0, "No source parameters defined."},
                {",,", 0, "No source parameters defined."},
                {"a,,b", 2, ""},
                {"a", 1, ""}};
    int n = 0;
    for (Row const& r : rows) {
        CAudioParamFilterDef* def = nullptr;
        const std::string name = std::string("d").append(std::to_string(n++));
        // Empty names between commas are dropped, so "a,,b" has two names and ",," none, which
        // gives the same error as an empty list.
        EXPECT_EQ(message(tryMake(audio, TagMS, name.c_str(), {{"src", r.src}, {"dst", "x"}}, def)), r.error);
        if (def) {
            EXPECT_EQ(def->srcNames.getCount(), r.count);
        }
    }
    CAudioParamFilterDef* def = nullptr;
    EXPECT_EQ(message(tryMake(audio, TagMS, "nodst", {{"src", "a"}}, def)),
              "No destination parameters defined.");
}

TEST_F(FilterTest, InitCountsNames) {
    // One object goes through all the init calls: a refused init leaves it usable for the accepted
    // one at the end.
    CAudioParamFilterBypassMS filter;
    CStructArray<CString> none, one, nine, ten;
    one.add(CString("plugin.a"));
    // Nine names are the most a filter takes and ten the first number refused, for sources and
    // destinations alike.
    for (int i = 0; i < 10; ++i) {
        if (i < 9) nine.add(CString("plugin.n") += CString::itos(i, 0, 10));
        ten.add(CString("plugin.t") += CString::itos(i, 0, 10));
    }
    EXPECT_EQ(message(filter.init(nullptr, collector, none, none)),
              "Not enough source parameters 0 defined in the param filter (required 1).");
    EXPECT_EQ(message(filter.init(nullptr, collector, ten, one)),
              "Too many source parameters 10 defined in the param filter.");
    // The sources are counted before the destinations, so the source list must be valid here for
    // the destination error to appear.
    EXPECT_EQ(message(filter.init(nullptr, collector, one, none)),
              "Not enough destination parameters 0 defined in the param filter (required 1).");
    EXPECT_EQ(message(filter.init(nullptr, collector, one, ten)),
              "Too many destination parameters 10 defined in the param filter.");
    EXPECT_EQ(filter.init(nullptr, collector, nine, one), 0);
    EXPECT_EQ(filter.getSrcCount(), 9);
    // Never attached: destruction touches no parameter.
}

TEST_F(FilterTest, AttachDerivesAtOnceAndUndefinedDestinationsWait) {
    CAudioParam& src = live("plugin.pairs", declareNumber("pairs", "1,1,0,0", {{"max-values", "4"}}));
    CAudioParam& dst = live("plugin.bypass", declareNumber("bypass", "1"));
    auto filter = makeFilter(TagMS, "plugin.pairs", "plugin.bypass");
    // The pair 1,1 matches, so the flag is already 0 although its default is 1 and nothing has
    // been written yet.
    EXPECT_EQ(values(dst.getStorage(), 0), (Vec{0}));
    EXPECT_EQ(src.getFilterCount(), 1);

    // A destination that is not yet defined stays untouched.
    auto waiting = makeFilter(TagMS, "plugin.pairs", "plugin.later");
    write(src, 0, 0, {0, 0, 0, 0}, true);
    EXPECT_EQ(values(dst.getStorage(), 0), (Vec{1}));
    EXPECT_FALSE(collector->getParam(CString("plugin.later")).getStorage().isDefined());
    waiting.reset();
    filter.reset();
    // Destroying both filters must take them off the source, or later writes to it would reach
    // filters that no longer exist.
    EXPECT_EQ(src.getFilterCount(), 0);
}

// Two filters feeding each other: the second entry of a filter stops the run.
TEST_F(FilterTest, FilterCycleStopsWithAnError) {
    live("plugin.a", declareNumber("a", "0", {{"max-values", "4"}}));
    CAudioParam& b = live("plugin.b", declareNumber("b", "0", {{"max-values", "4"}}));
    auto ab = makeFilter(TagMS, "plugin.a", "plugin.b");
    // Installed before the second filter is made, because attaching that filter already closes the
    // loop: it writes a, which runs the first filter, which writes b and so enters the second one
    // again.
    CLogCapture log;
    auto ba = makeFilter(TagMS, "plugin.b", "plugin.a");
    EXPECT_TRUE(log.contains("cycle"));
    // Cleared so that the next check can only be met by the write to b and not by the message from
    // attaching.
    log.lines.clear();
    write(b, 0, 0, {1, 1}, true);
    EXPECT_TRUE(log.contains("cycle"));
}

} // namespace
} // namespace zek::test::audio_param_filter_test

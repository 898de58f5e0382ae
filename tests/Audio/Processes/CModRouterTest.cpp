/*
 * Checks how a router turns routing and grouping values into output records: blocks passed on
 * unchanged, inputs averaged on a shared channel, or a single silent channel. RouterTest links
 * source, router and sink directly and hands the router its storages; a run produces a block,
 * routes it and collects it in the sink. RouterDefTest instead builds the router from a
 * definition, to see that the direction and the parameter storages reach it.
 */
#include "Processes/CModRouter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Audio/Processes/ModTestSupport.h"
#include "Audio/Processes/PlainModTestSupport.h"
#include "AudioModuleNames.h"

namespace zek::test::plainmod {
namespace {

struct RouterTest : ::testing::Test {
    // The graph has to be declared first, because the initialisers below add the processes to it.
    // It also deletes them, so these pointers own nothing.
    Graph g;
    Source* src = g.add<Source>();
    CModRouter* router = g.add<CModRouter>();
    Sink* sink = g.add<Sink>();
    CAudioParamStorage routing, grouping;

    void wire(bool isOutput, std::vector<int> const& inputs, std::vector<int> const& groups = {}) {
        src->attachDownlink(router, 0, 0);
        router->attachDownlink(sink, 0, 0);
        ASSERT_EQ(router->init(), 0);
        router->isOutput = isOutput;
        router->routing = &routing;
        router->grouping = &grouping;
        // setOutput() sends the configuration to the downlinks present at that moment, so it has
        // to follow the attachDownlink() calls.
        src->setOutput(44100.0, inputs, 0, groups);
    }
    void run(int n = 64) {
        src->produce(n);
        router->process();
        sink->process();
    }
};

TEST_F(RouterTest, DefaultStereoRoutingPassesTheBlocksOn) {
    fillStorage(routing, {1, 2, 0, 0, 0, 0, 0, 0});
    fillStorage(grouping, {0, 0, 1, 1, 2, 2, 3, 3});
    wire(false, {0, 1});
    run();
    ASSERT_EQ(sink->got.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(sink->got[c].channel, c);
        EXPECT_EQ(sink->got[c].group, 0);
        EXPECT_EQ(sink->got[c].block, src->last[c]); // the same block, not a copy
        EXPECT_EQ(sink->got[c].samples[5], 1000.0 * (c + 1) + 5);
    }
    // With one source per channel there is nothing to add up, so no mix entries exist.
    EXPECT_EQ(router->mixList, nullptr);
}

TEST_F(RouterTest, GroupingFollowsTheInternalChannel) {
    // Routes count from 1 and 0 means not routed: 3 puts input 0 on internal channel 2, whose
    // grouping element 2 is 1, and 5 puts input 1 on channel 4, whose element is 2.
    fillStorage(routing, {3, 5});
    fillStorage(grouping, {0, 0, 1, 1, 2, 2, 3, 3});
    wire(false, {0, 1});
    run();
    ASSERT_EQ(sink->got.size(), 2u);
    EXPECT_EQ(sink->got[0].channel, 2);
    EXPECT_EQ(sink->got[0].group, 1);
    EXPECT_EQ(sink->got[1].channel, 4);
    EXPECT_EQ(sink->got[1].group, 2);
}

TEST_F(RouterTest, TwoInputsOnOneChannelGiveTheirAverage) {
    fillStorage(routing, {1, 1});
    fillStorage(grouping, {0});
    wire(false, {0, 1});
    run();
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(sink->got[0].channel, 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(sink->got[0].samples[i], ((1000.0 + i) + (2000.0 + i)) * 0.5);
}

TEST_F(RouterTest, EightInputsFoldIntoTemporariesOfFour) {
    fillStorage(routing, {1, 1, 1, 1, 1, 1, 1, 1});
    wire(false, {0, 1, 2, 3, 4, 5, 6, 7});
    // Fractions such as 0.1 are inexact in binary, so adding the inputs in another order could
    // change the last bits, which the exact comparison below would catch.
    src->signal = [](int c, long t) { return 0.1 * (c + 1) + 1e-3 * double(t); };
    run(16);
    ASSERT_EQ(sink->got.size(), 1u);
    for (int i = 0; i < 16; ++i) {
        double s[8];
        for (int c = 0; c < 8; ++c)
            s[c] = 0.1 * (c + 1) + 1e-3 * i;
        // Partial sums take up to four terms: inputs 0 to 3 first, then that sum with inputs 4 to
        // 6, then the result with input 7. The scale of 1/8 is applied once, at the end.
        const double t1 = ((s[0] + s[1]) + s[2]) + s[3];
        const double t2 = ((t1 + s[4]) + s[5]) + s[6];
        ASSERT_EQ(sink->got[0].samples[i], (t2 + s[7]) * 0.125);
    }
}

TEST_F(RouterTest, NothingRoutedGivesOneSilentChannel) {
    // 0.49 rounds to 0, so neither input has a route. The silent channel gets group 0 even though
    // grouping element 0 is 3.
    fillStorage(routing, {0, 0.49, 0, 0});
    fillStorage(grouping, {3});
    wire(false, {0, 1});
    run();
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(sink->got[0].channel, 0);
    EXPECT_EQ(sink->got[0].group, 0);
    for (double v : sink->got[0].samples)
        ASSERT_EQ(v, 0.0);
}

TEST_F(RouterTest, RoutingValuesRoundHalfAwayFromZero) {
    // 0.5 becomes 1 and 1.49 becomes 1, so both inputs land on channel 0. Rounding halves to even
    // would turn 0.5 into 0 and lose the first input.
    fillStorage(routing, {0.5, 1.49});
    wire(false, {0, 1});
    run();
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(router->channels[0].sourceCount, 2);
}

TEST_F(RouterTest, OutputRouterMakesOneRecordPerRoutedHostChannel) {
    // For an output router the index is the host output and the value names the internal channel
    // that feeds it, so records carry the host output as their channel.
    fillStorage(routing, {1, 2, 0, 6, 0, 0, 0, 0});
    wire(true, {0, 1});
    run();
    ASSERT_EQ(sink->got.size(), 2u); // host output 3 names internal channel 5: absent
    EXPECT_EQ(sink->got[0].channel, 0);
    EXPECT_EQ(sink->got[0].block, src->last[0]);
    EXPECT_EQ(sink->got[1].channel, 1);
    EXPECT_EQ(sink->got[1].block, src->last[1]);
}

TEST_F(RouterTest, GroupComesFromDefaultsWhenTheStorageIsShort) {
    // Host output 0 has no route, so the single stored group is never asked for; outputs 1 to 4
    // all lie past it and fall back to the defaults.
    fillStorage(routing, {0, 1, 2, 3, 4});
    fillStorage(grouping, {1}, {5, 6, 7});
    wire(true, {0, 1, 2, 3});
    run();
    ASSERT_EQ(sink->got.size(), 4u);
    EXPECT_EQ(sink->got[0].group, 6); // host output 1: the default of element 1
    EXPECT_EQ(sink->got[1].group, 7);
    EXPECT_EQ(sink->got[2].group, 5); // beyond the defaults: the first default
}

// An undefined grouping storage gives group 0, whatever defaults it carries.
TEST_F(RouterTest, UndefinedGroupingGivesGroupZero) {
    fillStorage(routing, {1, 2});
    const double defs[] = {3.0, 4.0};
    // Setting defaults alone leaves the storage undefined; fillStorage() would also call setInfo()
    // and so define it.
    grouping.setDefElements(defs, 2, nullptr);
    ASSERT_FALSE(grouping.isDefined());
    wire(false, {0, 1});
    run();
    ASSERT_EQ(sink->got.size(), 2u);
    EXPECT_EQ(sink->got[0].group, 0);
    EXPECT_EQ(sink->got[1].group, 0);
}

// Values from presets are bounded before use: routes 0..16, groups 0..7, at most 16
// records in the output router, whatever the number of elements.
TEST_F(RouterTest, OutOfRangeRoutingAndGroupingStayInTheTables) {
    std::vector<double> routes(40, 1.0);
    routes[0] = 1e300;
    routes[1] = -7;
    routes[2] = std::nan("");
    fillStorage(routing, routes);
    fillStorage(grouping, {1e12, -3});
    // The source delivers internal channels 0 and 15, so last[1] is the block of the highest
    // channel a route can name.
    wire(true, {0, 15});
    run();
    // Output 0 and the thirteen outputs 3 to 15 make 14 records.
    EXPECT_EQ(router->channelCount, 14); // host outputs 16 to 39 are beyond the table
    ASSERT_EQ(sink->got.size(), 14u);    // h = 0 takes channel 15; 1 and 2 route nowhere
    EXPECT_EQ(sink->got[0].channel, 0);
    EXPECT_EQ(sink->got[0].group, 7);
    EXPECT_EQ(sink->got[0].block, src->last[1]);
    EXPECT_EQ(sink->got[1].channel, 3);
    EXPECT_EQ(sink->got[1].group, 0); // -3 clamps to group 0
    EXPECT_EQ(sink->got.back().channel, 15);

    CAudioParamStorage wild;
    // The first two values are limited to 16, which is channel 15, and mix there; the negative one
    // becomes 0 and leaves input 2 without a route.
    fillStorage(wild, {99, 1e9, -1e9});
    router->isOutput = false;
    router->routing = &wild;
    // No change flag is set here: the new set of input channels arrives as a changed
    // configuration, and the router rebuilds with the new storage and direction.
    src->setOutput(44100.0, {0, 1, 2});
    run();
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(sink->got[0].channel, 15); // 99 and 1e9 name the last internal channel
    EXPECT_EQ(router->channels[0].sourceCount, 2);
}

TEST_F(RouterTest, RoutingChangeRebuildsAtTheNextBlock) {
    fillStorage(routing, {1, 2});
    wire(false, {0, 1});
    run();
    ASSERT_EQ(sink->got.size(), 2u);
    fillStorage(routing, {2, 1});
    // The input configuration stays the same in this test, so the rebuild has to be requested by
    // hand through these two fields.
    router->routingChanged = -1;
    router->updatePending = true;
    run();
    ASSERT_EQ(sink->got.size(), 2u);
    EXPECT_EQ(sink->got[0].block, src->last[1]);
    EXPECT_EQ(sink->got[1].block, src->last[0]);
}

} // namespace
} // namespace zek::test::plainmod

namespace zek::test::mod_router_test {
namespace {

using RouterDefTest = ModTest;

TEST_F(RouterDefTest, DefinitionGivesDirectionAndParameters) {
    // The null entry stands for a definition without the attribute, which has to behave like
    // "false".
    for (char const* isOutput : {(char const*)"true", (char const*)"false", (char const*)nullptr}) {
        CAttributeMap map;
        if (isOutput) map[CString("is-output")].assignOptimal(CString(isOutput));
        // The three definitions are created under the same audio object, so each gets a name of
        // its own.
        const std::string name = std::string("router-") + (isOutput ? isOutput : "none");
        CModRouterDef* def = nullptr;
        ASSERT_EQ(audio->createChild(def, names::TagModRouter, name.c_str(), false, &map, nullptr), 0);
        declare(def, "audio:param-alloc", "a0",
                {{"param-name", "routing"}, {"index", "0"}, {"use-all-elements", "true"}});
        declare(def, "audio:param-alloc", "a1",
                {{"param-name", "grouping"}, {"index", "1"}, {"use-all-elements", "true"}});
        declare(def, names::TagAudioParam, "routing",
                {{"element-size", "1"},
                 {"is-storable", "true"},
                 {"converter", "shared::audio.paramcvt.real"},
                 {"min-values", "0"},
                 {"max-values", "16"},
                 {"def-values", "1,2,0,0,0,0,0,0"}});
        // The allocations and the parameter have to be declared before this call, and the router
        // is created from the finished definition after it.
        ASSERT_EQ(def->initChilds(), 0);
        auto* router = static_cast<CModRouter*>(create(def, ("plugin." + name).c_str()));
        ASSERT_NE(router, nullptr);
        EXPECT_EQ(router->isOutput, isOutput && std::string(isOutput) == "true") << name;
        ASSERT_NE(router->routing, nullptr);
        EXPECT_TRUE(router->routing->isDefined());
        EXPECT_NE(router->grouping, nullptr); // undeclared: the shared empty storage
        EXPECT_EQ(router->routerBlockManager, manager);
    }
}

} // namespace
} // namespace zek::test::mod_router_test

/*
 * Checks that a stacked process keeps one column of sub-processes per channel group and adapts it
 * when the groups or the stack parameter change. The fixture puts the stack between a source,
 * whose group list sets the channels, and a sink that records what arrives. Changes take effect
 * through a run, so the tests alter the source or the parameter, run the graph and then inspect
 * groupStacks. Because the sub-processes pass audio through, the sink must show the source's
 * samples unchanged.
 */
#include "CAudioProcessStack.h"

#include <gtest/gtest.h>

#include "AudioGraphTestSupport.h"

namespace zek::test::audio_process_stack_test {
namespace {

class StackTest : public GraphTest {
protected:
    // The definition is made here without a stack parameter. setOutput comes before the run, since
    // the groups given there decide which sub-processes get built.
    CAudioProcessStack* build(std::vector<int> const& groups) {
        CAudioProcessDefBase* def = pass(audio, "stacked", "-1", {{"is-stacked", "true"}});
        stack = dynamic_cast<CAudioProcessStack*>(create(def, "plugin.stk"));
        EXPECT_NE(stack, nullptr);
        source = leafNode<SourceNode>();
        sink = leafNode<SinkNode>();
        source->attachDownlink(stack, 0, 0);
        stack->attachDownlink(sink, 0, 0);
        source->setOutput(48000.0, groups);
        run(source, stack, sink, 32);
        return stack;
    }
    // Channel numbers and groups that a sub-process receives on its main port.
    static std::vector<std::pair<int, int>> received(CAudioProcessBase const* sub) {
        std::vector<std::pair<int, int>> out;
        for (int p = 0; p < sub->mainPort->blockCount; ++p)
            out.emplace_back(sub->mainPort->combinedBlocks[p].channel,
                             sub->mainPort->combinedBlocks[p].group);
        return out;
    }

    CAudioProcessStack* stack = nullptr;
    SourceNode* source = nullptr;
    SinkNode* sink = nullptr;
};

// Channels 0 and 1 belong to group 0, channels 2 and 3 to group 1, so group g receives channels 2g
// and 2g + 1 with their original numbers.
TEST_F(StackTest, OneSubProcessPerGroupWithItsChannels) {
    build({0, 0, 1, 1});
    ASSERT_EQ(stack->groupStacks.count, 2);
    for (int g = 0; g < 2; ++g) {
        CAudioProcessStack::CGroupStack const& gs = stack->groupStacks[g];
        EXPECT_EQ(gs.group, unsigned(g));
        ASSERT_EQ(gs.levels.count, 1);
        ASSERT_EQ(gs.levels[0].count, 1);
        CAudioProcessBase const* sub = gs.levels[0][0].process.get();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->groupIndex, g);
        EXPECT_EQ(sub->elementIndex, 0);
        EXPECT_EQ(received(sub), (std::vector<std::pair<int, int>>{{2 * g, g}, {2 * g + 1, g}}));
    }
    run(source, stack, sink, 32);
    ASSERT_EQ(sink->recorded.size(), 4u);
    // Recording starts with the run inside build, so two runs of 32 samples give 64 to compare,
    // including the very first one.
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(sink->groups[c], c / 2);
        for (int t = 0; t < 64; ++t)
            ASSERT_EQ(sink->recorded[c][t], SourceNode::value(c, t)) << c << " " << t;
    }
}

// The stack parameter gives the number of levels, rounded half away from zero, with no
// bound of its own; each level feeds the next in its column.
TEST_F(StackTest, LevelsFollowTheStackParameter) {
    // The graph is put together by hand because the parameter has to be added before initChilds
    // and before the process is created, which build does not allow for.
    CAudioProcessDefBase* def = pass(audio, "stacked", "-1", {{"is-stacked", "true"}, {"stack-param", "levels"}});
    param(def, "levels", "1", "1000");
    ASSERT_EQ(def->initChilds(), 0);
    stack = dynamic_cast<CAudioProcessStack*>(create(def, "plugin.stk"));
    ASSERT_NE(stack, nullptr);
    source = leafNode<SourceNode>();
    sink = leafNode<SinkNode>();
    source->attachDownlink(stack, 0, 0);
    stack->attachDownlink(sink, 0, 0);
    source->setOutput(48000.0, {0});
    run(source, stack, sink, 32);
    struct Case {
        // The order makes the column grow and shrink on one live stack: 100 drops to 3, then -1
        // removes all levels while the group entry stays, and 1 builds a level again from nothing.
        double value;
        int levels;
    } const cases[] = {{2.5, 3}, {2.4, 2}, {100, 100}, {3, 3}, {-1, 0}, {1, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        write(collector->getParam(CString("plugin.stk.levels")), 0, 0, {c.value}, true);
        drain();
        run(source, stack, sink, 32);
        ASSERT_EQ(stack->groupStacks.count, 1);
        CAudioProcessStack::CGroupStack const& gs = stack->groupStacks[0];
        // Fatal, because the loop below indexes the levels by the expected number.
        ASSERT_EQ(gs.levels.count, c.levels);
        for (int l = 1; l < c.levels; ++l)
            EXPECT_EQ(gs.levels[l - 1][0].process->downlinkCount, 1) << l;
    }
    // The input passes through every level.
    EXPECT_EQ(sink->recorded[0].back(), SourceNode::value(0, source->time - 1));
}

// Channel 2 moves from group 1 to group 0, and channel 3 to the new group 3. Group 1 disappears,
// so position 1 in groupStacks now holds group 3: the position is not the group number.
TEST_F(StackTest, GroupsComeAndGo) {
    build({0, 0, 1, 1});
    CAudioProcessBase const* first = stack->groupStacks[0].levels[0][0].process.get();
    source->setOutput(48000.0, {0, 0, 0, 3});
    run(source, stack, sink, 32);
    ASSERT_EQ(stack->groupStacks.count, 2);
    // The sub-process of a group that remains is kept, not rebuilt, even though its channels
    // change from two to three.
    EXPECT_EQ(stack->groupStacks[0].levels[0][0].process.get(), first);
    EXPECT_EQ(received(first), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(stack->groupStacks[1].group, 3u);
    EXPECT_EQ(received(stack->groupStacks[1].levels[0][0].process.get()),
              (std::vector<std::pair<int, int>>{{3, 3}}));
    run(source, stack, sink, 32);
    // Three runs of 32 samples make 96 in all, so the last sample has index 95. All four channels
    // must still reach the sink after the regrouping.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(sink->recorded[c].back(), SourceNode::value(c, 95)) << c;
}

} // namespace
} // namespace zek::test::audio_process_stack_test

/*
 * Checks that a node passes the blocks of its input to its downlinks by reference, signals a
 * configuration to them when it changes, and holds on to nothing when no downlink is attached. The
 * tests wire a ModSource to the node and the node to up to two ModSinks. A round calls produce(),
 * then the node's process(), then that of the sinks, since a stage reads what the one before it
 * left in its port.
 */
#include "Processes/CModNode.h"

#include <gtest/gtest.h>

#include "Audio/Processes/ModTestSupport.h"
#include "AudioProcessNames.h"

namespace zek::test::mod_node_test {
namespace {

class ModNodeTest : public ModTest {
protected:
    CAudioProcessBase* makeNode() {
        auto* def = declare<CModNodeDef>(audio, names::TagModNode, "modInputNode", {});
        return def ? create(def, "plugin.modInputNode") : nullptr;
    }
};

TEST_F(ModNodeTest, TwoDownlinksShareTheInputBlocks) {
    CAudioProcessBase* node = makeNode();
    ASSERT_NE(dynamic_cast<CModNode*>(node), nullptr);
    auto* source = leaf<ModSource>();
    auto* a = leaf<ModSink>();
    auto* b = leaf<ModSink>();
    source->attachDownlink(node, 0, 0);
    node->attachDownlink(a, 0, 0);
    // b is fed through its input port 1, so its data is looked up there. ModSink records its main
    // port alone, so the sample values are checked through a.
    node->attachDownlink(b, 1, 0);
    source->setOutput(48000.0, 2, 12);

    source->produce(64);
    node->process();
    CAudioProcessPortData& pa = a->mainPort->sources[0];
    CAudioProcessPortData& pb = b->getInputPort(1)->sources[0];
    ASSERT_EQ(pa.blockCount, 2);
    ASSERT_EQ(pb.blockCount, 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(pa.blocks[k].channel, k);
        EXPECT_EQ(pa.blocks[k].latency, 12);
        ASSERT_NE(pa.blocks[k].data, nullptr);
        EXPECT_EQ(pa.blocks[k].data, pb.blocks[k].data);
        // The node gave its own reference back: one per downlink remains.
        EXPECT_EQ(CDSPBlockManager::refCountOf(pa.blocks[k].data), 2u);
    }
    EXPECT_EQ(pa.sampleCount, 64);
    EXPECT_EQ(pa.sampleRate, 48000.0);
    a->process();
    b->process();
    // The default signal ignores the channel and returns the sample time, so sample 5 of channel 1
    // is 5.0.
    EXPECT_EQ(a->recorded[1][5], 5.0);
}

TEST_F(ModNodeTest, DownlinksAreReconfiguredOnlyOnChange) {
    CAudioProcessBase* node = makeNode();
    ASSERT_NE(node, nullptr);
    auto* source = leaf<ModSource>();
    auto* sink = leaf<ModSink>();
    source->attachDownlink(node, 0, 0);
    node->attachDownlink(sink, 0, 0);
    source->setOutput(44100.0, 1, 0);
    for (int i = 0; i < 2; ++i) {
        source->produce(16);
        node->process();
        sink->process();
    }
    EXPECT_EQ(sink->inputChanges, 0);
    // The check above reads 0 although a first configuration has already arrived, so the counter
    // is now read between node->process() and sink->process().
    source->produce(16);
    node->process();
    EXPECT_EQ(sink->inputChanges, 0); // same configuration: the counter stays
    sink->process();

    // Rate and channel count stay the same; a new latency alone has to count as a change.
    source->setOutput(44100.0, 1, 300);
    source->produce(16);
    node->process();
    EXPECT_EQ(sink->inputChanges, 1);
    sink->process();
    EXPECT_EQ(sink->inputLatency, 300);
}

TEST_F(ModNodeTest, WithoutDownlinksNothingLeaks) {
    CAudioProcessBase* node = makeNode();
    ASSERT_NE(node, nullptr);
    auto* source = leaf<ModSource>();
    source->attachDownlink(node, 0, 0);
    source->setOutput(44100.0, 3, 0);
    for (int i = 0; i < 3; ++i) {
        source->produce(32);
        node->process();
    }
    // The sanitizer build reports any block that was not given back.
    SUCCEED();
}

} // namespace
} // namespace zek::test::mod_node_test

/*
 * Runs a terminal process built from a constant-level test module between a source and a sink and
 * checks the recorded samples, slots, spares and latency. LevelModule plays its parameter as a
 * flat signal, so a parameter change shows in the output as a step or a fade. The fixture
 * registers the module's definition, build() makes the chain and stores term, source and sink,
 * setLevel() writes the parameter and blocks() runs 512 samples at a time. build() has to come
 * first, since the other helpers use what it stores.
 */
#include "CAudioProcessTerminal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "AudioGraphTestSupport.h"
#include "CAudioParamStorage.h"

namespace zek::test::audio_process_terminal_test {
namespace {

// Writes its parameter "level" (index 0) as a constant signal on every output.
class LevelModule : public CAudioModule {
public:
    void regParam0() override {
        if (paramFlagCount > 0) paramFlags[0] = &levelChanged;
        owner->regModuleParam(0, storage);
    }
    void update() override {
        // A storage with a single group is read at group 0 whatever group the module serves; its
        // own group number may lie past the one that exists.
        if ((fullUpdate || levelChanged) && storage)
            level = storage->getElementValue(storage->getInfo().isSingleGroup ? 0 : group, 0, level);
        for (int k = 0; k < outputCount; ++k)
            outputs[k].latency = latency + extraLatency;
    }
    void process() {
        for (int k = 0; k < outputCount; ++k) {
            // The size is in bytes, 8 for each double: 512 samples take 4096.
            dspblk b = blockManager->alloc(blockLength * 8);
            for (int s = 0; s < blockLength; ++s)
                b[s] = level;
            outputs[k].data = b;
        }
    }
    // Static, so it reaches modules the terminal creates on its own; SetUp() puts it back to 0
    // because the value would otherwise carry over into the next test.
    static inline int extraLatency = 0;
    bool levelChanged = false;
    double level = 0.0;
    CAudioParamStorage const* storage = nullptr;
};

class LevelDef : public CAudioProcessDefBase {
public:
    static CObject* create() { return new LevelDef; }
    CAudioProcessBase* createProcessObject() const override { return new CAudioProcessTerminal<LevelModule>; }
};
constexpr char TagLevel[] = "test:level";

class TerminalTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        // The creator table outlives a single test, so the tag is registered the first time and
        // found from then on.
        if (!CObject::Creators.findNode(CString(TagLevel))) {
            ASSERT_EQ(CObject::registerCreator(TagLevel, &LevelDef::create, &CObject::DefHandlers), 0);
        }
        LevelModule::extraLatency = 0;
    }
    // groups holds one entry per source channel, its value being the channel's group: {0, 1} is
    // two channels in two groups. The level parameter starts at 1, the value heard before a
    // setLevel() call. Children are declared before initChilds(), and the process is created from
    // the finished definition.
    CAudioProcessTerminalBase* build(Attrs attrs, std::vector<int> const& groups = {0, 0}) {
        CAudioProcessDefBase* def = defChild<CAudioProcessDefBase>(audio, TagLevel, "lvl", attrs);
        param(def, "level", "1");
        CObject* alloc = nullptr;
        EXPECT_EQ(
            tryMake(def, "audio:param-alloc", "alloc0", {{"param-name", "level"}, {"index", "0"}}, alloc), 0);
        EXPECT_EQ(def->initChilds(), 0);
        term = dynamic_cast<CAudioProcessTerminalBase*>(create(def, "t"));
        EXPECT_NE(term, nullptr);
        source = leafNode<SourceNode>();
        sink = leafNode<SinkNode>();
        source->attachDownlink(term, 0, 0);
        term->attachDownlink(sink, 0, 0);
        source->setOutput(48000.0, groups);
        return term;
    }
    void setLevel(double v) {
        write(collector->getParam(CString("t.level")), 0, 0, {v});
        drain();
    }
    void blocks(int count) {
        for (int i = 0; i < count; ++i)
            run(source, term, sink, 512);
    }

    CAudioProcessTerminalBase* term = nullptr;
    SourceNode* source = nullptr;
    SinkNode* sink = nullptr;
};

TEST_F(TerminalTest, CrossfadeOf1200SamplesAt48kHz) {
    // 0.025 s at 48000 Hz gives 1200 samples, so the fade spans more than two blocks of 512.
    build({{"is-smooth-update", "true"}, {"xfade-length", "0.025"}});
    blocks(2);
    EXPECT_EQ(term->crossfadeSamples, 1200);
    EXPECT_EQ(term->slots.count, 2);
    setLevel(3.0);
    blocks(6);

    for (int c = 0; c < 2; ++c) {
        std::vector<double> const& out = sink->recorded[c];
        ASSERT_EQ(out.size(), 8u * 512u);
        const int start = 2 * 512;
        EXPECT_EQ(out[start - 1], 1.0);
        EXPECT_EQ(out[start], 1.0); // the first mixed sample is the outgoing output exactly
        EXPECT_GT(out[start + 1], 1.0);
        EXPECT_LT(out[start + 1199], 3.0);
        EXPECT_EQ(out[start + 1200], 3.0); // after the last mixed sample, the incoming output
        // Raised cosine from 1 to 3: 1 + 2 * (1 - cos(pi * i / 1200)) / 2 = 2 - cos(pi * i /
        // 1200), which is 2.0 halfway at i = 600.
        for (int i : {1, 300, 600, 900, 1199})
            EXPECT_NEAR(out[start + i], 2.0 - std::cos(i * std::numbers::pi / 1200), 1e-9) << i;
        for (int i = start + 1200; i < int(out.size()); ++i)
            ASSERT_EQ(out[i], 3.0) << i;
    }
    // Both crossfades ended; the outgoing modules wait as spares.
    EXPECT_EQ(term->crossfadingSlots.count, 0);
    EXPECT_EQ(term->spareModules.count, 2);
    EXPECT_EQ(term->processSeqCount, 2);
}

TEST_F(TerminalTest, ChangeDuringCrossfadeRestartsOnceWithNewestValue) {
    build({{"is-smooth-update", "true"}, {"xfade-length", "0.025"}}, {0});
    blocks(1);
    setLevel(3.0);
    blocks(1);
    setLevel(4.0);
    blocks(1);
    setLevel(5.0);
    blocks(8);
    std::vector<double> const& out = sink->recorded[0];
    const int first = 512;
    // The first fade completes untouched at the start of the fifth block after it began.
    EXPECT_EQ(out[first + 1200], 3.0);
    const int second = first + 4 * 512;
    EXPECT_EQ(out[second - 1], 3.0);
    EXPECT_EQ(out[second], 3.0);
    // Halfway between 3 and 5, not the level 4.0 set in between: the second fade starts at sample
    // 2560 and goes straight to the newest value.
    EXPECT_NEAR(out[second + 600], 4.0, 1e-9);
    EXPECT_EQ(out[second + 1200], 5.0);
    EXPECT_EQ(out.back(), 5.0);
}

// Processing that stops and starts again (the host's set-up) while a fade waits to restart with a
// newer value ends the fade: the module takes the newest value at once, and no later change is
// needed for it to play.
TEST_F(TerminalTest, ARestartWaitingAtAClearTakesTheNewestValue) {
    build({{"is-smooth-update", "true"}, {"xfade-length", "0.025"}}, {0});
    blocks(1);
    setLevel(3.0);
    blocks(1);
    setLevel(4.0);
    blocks(1);
    // Two blocks have mixed 1024 of the 1200 samples, so the first fade is still running when
    // clear() comes.
    ASSERT_EQ(term->crossfadingSlots.count, 1);
    term->clear();
    blocks(8);
    EXPECT_EQ(term->crossfadingSlots.count, 0);
    EXPECT_EQ(sink->recorded[0].back(), 4.0);
}

TEST_F(TerminalTest, DefaultLengthAndInPlaceUpdateWithoutSmoothing) {
    build({});
    blocks(1);
    EXPECT_EQ(term->crossfadeSamples, 5); // 0.0001 s at 48 kHz
    setLevel(2.0);
    blocks(1);
    std::vector<double> const& out = sink->recorded[0];
    EXPECT_EQ(out[511], 1.0);
    EXPECT_EQ(out[512], 2.0);
    EXPECT_EQ(term->spareModules.count, 0);
}

TEST_F(TerminalTest, LatencyOfIncomingModuleDelaysTheMix) {
    build({{"is-smooth-update", "true"}, {"xfade-length", "0.025"}}, {0});
    blocks(1);
    LevelModule::extraLatency = 300;
    setLevel(3.0);
    blocks(6);
    std::vector<double> const& out = sink->recorded[0];
    const int start = 512;
    // The mix begins 300 samples late, so its last sample falls just before 300 + 1200 = 1500.
    EXPECT_EQ(out[start + 299], 1.0);
    EXPECT_EQ(out[start + 300], 1.0);
    EXPECT_GT(out[start + 301], 1.0);
    EXPECT_EQ(out[start + 1500], 3.0);
    EXPECT_EQ(term->outputBlocks[0].latency, 300);
}

TEST_F(TerminalTest, ChannelsComeAndGoWithSpareModules) {
    build({{"is-smooth-update", "true"}}, {0, 1});
    blocks(1);
    ASSERT_EQ(term->slots.count, 2);
    // The pointer stays valid after the channel goes because the module moves to the spares
    // instead of being deleted.
    CAudioModule* second = term->slots[1].module.get();
    EXPECT_EQ(second->channel, 1);
    EXPECT_EQ(second->group, 1);
    source->setOutput(48000.0, {0});
    blocks(1);
    EXPECT_EQ(term->slots.count, 1);
    EXPECT_EQ(term->spareModules.count, 1);
    source->setOutput(48000.0, {0, 2});
    blocks(1);
    ASSERT_EQ(term->slots.count, 2);
    EXPECT_EQ(term->slots[1].module.get(), second); // reused
    EXPECT_EQ(second->group, 2);
    EXPECT_EQ(term->spareModules.count, 0);
}

TEST_F(TerminalTest, FindBlockPtrsOnASecondPort) {
    build({}, {0, 1});
    SourceNode* dry = leafNode<SourceNode>();
    dry->attachDownlink(term, 1, 0);
    dry->setOutput(48000.0, {1, 0, 1});
    // blocks() drives source alone, so the block for port 1 has to be produced by hand before the
    // terminal runs.
    dry->produce(512);
    blocks(1);
    CAudioBlock const** wanted[2];
    for (int i = 0; i < 2; ++i)
        wanted[i] = const_cast<CAudioBlock const**>(term->slots[i].module->inputs[0]);
    CAudioBlock const** found[2] = {};
    // Channel 1 in group 1 has no match on port 1: the last block of group 1 stands in.
    term->findBlockPtrs(found, wanted + 1, 1, 1);
    ASSERT_NE(found[0], nullptr);
    EXPECT_EQ((*found[0])->channel, 2);
    term->findBlockPtrs(found, wanted, 2, 1);
    EXPECT_EQ(found[0], nullptr); // channel 0 arrives there in group 1 only
    EXPECT_EQ(found[1], nullptr);
    term->findBlockPtrs(found, wanted, 1, 7);
    EXPECT_EQ(found[0], nullptr);
}

TEST_F(TerminalTest, ChangeMaskMarksOnlyModulesOfItsGroup) {
    build({}, {0, 1});
    blocks(1);
    // Bit n of the mask stands for group n, so 1 << 1 marks group 1 and leaves group 0 alone.
    term->setModuleParamUpdate(0, 1 << 1);
    EXPECT_FALSE(term->slots[0].module->paramsChanged);
    EXPECT_TRUE(term->slots[1].module->paramsChanged);
}

} // namespace
} // namespace zek::test::audio_process_terminal_test

/*
 * Tests the bypass module on its own and then inside a running graph. The module passes on its
 * main input, its dry input or a filler block, depending on the enable parameter and on which
 * groups are soloed. The unit tests wire a module by hand and call update before process, since
 * parameter values are taken over in update. The graph test uses two sources with different
 * latencies and checks that switching between them cannot be seen in the samples.
 */
#include "Processes/CModBypass.h"

#include <gtest/gtest.h>

#include "Audio/Processes/PlainModTestSupport.h"
#include "CAudioEnv.h"

namespace zek::test::plainmod {
namespace mod_bypass_test {
namespace {

// Which block the module put out. Main and Dry mean the input block itself, recognised by its
// address; Filler is any other block.
enum class Out { Main, Dry, Filler };

struct BypassModuleTest : ::testing::Test {
    CDSPBlockManager manager;
    CAudioParamStorage enable, solo;
    CAudioBlock mainBlock, dryBlock;
    // The module is given the address of these slots and not the blocks, so a test can put new
    // data into the blocks after the wiring is done.
    CAudioBlock* mainSlot = &mainBlock;
    CAudioBlock const* drySlotValue = &dryBlock;

    // Wires one input and one output. Without a dry input the slot pointer is null, which is how
    // the module tells that nothing is connected there.
    void attach(CModBypassModule& m, bool withDry) {
        m.blockManager = &manager;
        m.inputCount = 1;
        m.inputs[0] = &mainSlot;
        m.outputCount = 1;
        m.enableParam = &enable;
        m.groupSoloParam = &solo;
        m.drySlot = withDry ? &drySlotValue : nullptr;
    }
    // Runs one block and tells where the output came from. The addresses are compared before
    // anything is released. The output holds a reference of its own even if it is one of the
    // inputs, so all three are released.
    Out outputOf(CModBypassModule& m) {
        mainBlock.data = manager.alloc(64);
        dryBlock.data = manager.alloc(64);
        m.blockLength = 8;
        m.process();
        dspblk out = m.outputs[0].data;
        const Out kind = out == mainBlock.data ? Out::Main : out == dryBlock.data ? Out::Dry : Out::Filler;
        CDSPBlockManager::release(out);
        CDSPBlockManager::release(mainBlock.data);
        CDSPBlockManager::release(dryBlock.data);
        return kind;
    }
};

TEST_F(BypassModuleTest, TruthTable) {
    // Solo states: per group its first value; the module serves group 1.
    const std::vector<std::vector<double>> none = {{0}, {0}, {0}};
    const std::vector<std::vector<double>> own = {{0}, {0.5}, {0}};
    const std::vector<std::vector<double>> other = {{0}, {0}, {1}};
    const std::vector<std::vector<double>> emptyOther = {{0}, {0}, {}}; // no element: not soloed
    // If another group is soloed and the module's own is not, the filler comes out whatever enable
    // says. Otherwise enable from 0.5 upwards selects the dry input, or the filler if none is
    // connected, and 0.49 still selects the main input.
    struct Case {
        double enable;
        bool dry;
        std::vector<std::vector<double>> const* solo;
        Out out;
    } cases[] = {
        {0.0, true, &none, Out::Main},    {0.49, false, &own, Out::Main},
        {0.0, true, &other, Out::Filler}, {0.0, false, &other, Out::Filler},
        {0.5, true, &none, Out::Dry},     {1.0, true, &own, Out::Dry},
        {0.5, true, &other, Out::Filler}, {0.5, false, &none, Out::Filler},
        {0.5, false, &own, Out::Filler},  {0.0, true, &emptyOther, Out::Main},
    };
    for (Case const& c : cases) {
        fillStorage(enable, {c.enable}, {c.enable}); // the value for every group
        // Made anew for each case, so that no group values remain from the case before.
        CAudioParamStorage soloStore;
        for (int g = 0; g < (int)c.solo->size(); ++g)
            fillStorage(soloStore, (*c.solo)[g], {0}, g);
        CModBypassModule m;
        attach(m, c.dry);
        m.groupSoloParam = &soloStore;
        m.group = 1;
        m.update();
        EXPECT_EQ(outputOf(m), c.out) << "enable " << c.enable << " dry " << c.dry;
    }
}

TEST_F(BypassModuleTest, FillerSignsFromSeedZero) {
    fillStorage(enable, {1});
    // The seed is fixed before init so that the signs of the filler samples can be predicted.
    CAudioEnv::rndinit = 0;
    CModBypassModule m;
    attach(m, false);
    m.init();
    m.update();
    // The filler path does not read the main input, so a null block is enough here.
    mainBlock.data = nullptr;
    m.blockLength = 4;
    m.process();
    // The second process call replaces the output, so the first block is kept here to be compared
    // and released.
    dspblk first = m.outputs[0].data;
    m.process(); // the sequence carries over to the next block
    dspblk second = m.outputs[0].data;
    // The samples have a constant size of 1e-11 and only their signs vary; the last four belong to
    // the second block.
    const double want[8] = {-1e-11, 1e-11, 1e-11, -1e-11, -1e-11, 1e-11, -1e-11, 1e-11};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(first[i], want[i]) << i;
        EXPECT_EQ(second[i], want[4 + i]) << i;
    }
    CDSPBlockManager::release(first);
    CDSPBlockManager::release(second);
}

// The terminal with its modules' storages given before registration.
class TestBypass : public CModBypass {
public:
    // The pointer is copied when a module is made, so enable has to be set before that. The test
    // sets it ahead of init.
    CAudioModule* allocateModule() const override {
        auto* m = new CModBypassModule;
        m->enableParam = enable;
        return m;
    }
    CAudioParamStorage const* enable = nullptr;
};

// The processed path carries 300 samples of latency; the graph delays the dry input
// of port 1 to match, so bypass and processing give the same samples at the same time.
TEST(CModBypassProcess, DryInputIsAlignedWithTheProcessedSignal) {
    constexpr int Latency = 300;
    // Every sample has its own value per channel and time, for example 1.51 for channel 1 at t =
    // 10, so a shift or a swap of channels would show.
    auto x = [](int c, long t) { return t < 0 ? 0.0 : 0.5 * c + 0.001 * double(t) + 1.0; };
    Graph g;
    Source* processed = g.add<Source>();
    Source* dry = g.add<Source>();
    TestBypass* bypass = g.add<TestBypass>();
    Sink* sink = g.add<Sink>();
    CAudioParamStorage enable;
    fillStorage(enable, {1});
    bypass->enable = &enable;
    ASSERT_EQ(bypass->init(), 0);
    // This source plays the same signal 300 samples late and declares that latency below, as a
    // real processing chain would.
    processed->signal = [&](int c, long t) { return x(c, t - Latency); };
    dry->signal = x;
    processed->attachDownlink(bypass, 0, 0);
    dry->attachDownlink(bypass, 1, 0);
    bypass->attachDownlink(sink, 0, 0);
    processed->setOutput(44100.0, {0, 1}, Latency);
    dry->setOutput(44100.0, {0, 1}, 0);

    std::vector<double> out[2];
    // Sources produce first, then the bypass runs, then the sink, as each one reads what the one
    // before it put out. The delay of 300 is no multiple of the block length 128, so the alignment
    // has to work across block borders.
    auto runBlocks = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            processed->produce(128);
            dry->produce(128);
            bypass->process();
            sink->process();
            ASSERT_EQ(sink->got.size(), 2u);
            for (int c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), sink->got[c].samples.begin(), sink->got[c].samples.end());
        }
    };
    runBlocks(8);
    for (int c = 0; c < 2; ++c) {
        // The dry path is selected, yet the sink sees the latency of the slower input.
        EXPECT_EQ(sink->got[c].latency, Latency);
        for (long t = 0; t < (long)out[c].size(); ++t)
            ASSERT_EQ(out[c][t], x(c, t - Latency)) << "channel " << c << " sample " << t;
    }
    // Switching to the processed signal changes nothing: both are the same samples.
    fillStorage(enable, {0});
    // The new value takes effect only once each module has been updated.
    for (CAudioProcessTerminalBase::CModule& slot : bypass->slots)
        slot.module->update();
    const long from = (long)out[0].size();
    runBlocks(4);
    for (int c = 0; c < 2; ++c)
        for (long t = from; t < (long)out[c].size(); ++t)
            ASSERT_EQ(out[c][t], x(c, t - Latency)) << "channel " << c << " sample " << t;
    // With bypass off the source's block arrives at the sink itself and not as a copy.
    EXPECT_EQ(sink->got[0].block, processed->last[0]);
}

} // namespace
} // namespace mod_bypass_test

} // namespace zek::test::plainmod

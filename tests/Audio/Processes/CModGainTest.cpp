/*
 * Tests the gain module at three levels: alone with hand-wired storages and blocks, inside a
 * terminal with a gain per channel group, and through a full definition with smooth updates. On
 * update the module turns the gain, mute and phase-invert values into one factor; process then
 * hands on the input block, scales it or writes faint noise. Blocks are reference counted, so the
 * tests follow who holds a reference as well as the sample values. Noise seeds come from one
 * counter in CAudioEnv that all modules share.
 */
#include "Processes/CModGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "Audio/Processes/ModTestSupport.h"
#include "Audio/Processes/PlainModTestSupport.h"
#include "AudioModuleNames.h"
#include "CAudioEnv.h"
#include "CAudioParamCollector.h"

namespace zek::test::plainmod {
namespace {

constexpr double Eps = std::numeric_limits<double>::epsilon();

// One module fed by one input block of its own.
struct GainModuleTest : ::testing::Test {
    CDSPBlockManager manager;
    CAudioParamStorage gain, mute, invert;
    CAudioBlock input;
    // The module's inputs take the address of a block pointer, so that pointer needs a place that
    // lives as long as the fixture.
    CAudioBlock* inputSlot = &input;

    void attach(CModGainModule& m) {
        m.blockManager = &manager;
        m.inputCount = 1;
        m.inputs[0] = &inputSlot;
        m.outputCount = 1;
        m.gainParam = &gain;
        m.muteParam = &mute;
        m.phaseInvertParam = &invert;
    }
    // Runs one block of n samples through m and returns its output block (owned).
    dspblk run(CModGainModule& m, int n = 16) {
        // Room for n doubles of 8 bytes. The ramp starts at -0.75 and rises by 0.25, so it holds
        // both signs and a zero at i = 3.
        input.data = manager.alloc(n * 8);
        for (int i = 0; i < n; ++i)
            input.data[i] = 0.25 * (i + 1) - 1.0;
        m.blockLength = n;
        m.process();
        dspblk out = m.outputs[0].data;
        // Gives up the fixture's reference. If the module passed the block on, the output still
        // holds one and the count is 1. The caller must release what it gets.
        CDSPBlockManager::release(input.data);
        return out;
    }
};

TEST_F(GainModuleTest, FactorPolarityAndMuteThresholds) {
    // Mute and invert need 0.5 to take effect, so 0.49 leaves the block alone and 0.5 negates it.
    // A gain within one epsilon of 1 counts as unity: 1 + Eps passes, 1 + 2 * Eps is multiplied.
    // The divisor is 20 / ln 10, so exp(6 / 8.6859) is 6 dB, about 1.995.
    struct Case {
        double gain, mute, invert;
        bool passes;   // output is the input block itself
        double factor; // otherwise the samples are multiplied by this
    } cases[] = {
        {1.0, 0, 0, true, 1.0},
        {1.0, 0.49, 0.49, true, 1.0},
        {1.0, 0, 0.5, false, -1.0},
        {1.0, 0, 1, false, -1.0},
        {std::exp(6 / 8.685889638065037), 0, 0, false, 1.9952623149688795},
        {1.0 + Eps, 0, 0, true, 1.0},
        {1.0 + 2 * Eps, 0, 0, false, 1.0 + 2 * Eps},
        {0.5, 0, 1, false, -0.5},
    };
    for (Case const& c : cases) {
        fillStorage(gain, {c.gain});
        fillStorage(mute, {c.mute});
        fillStorage(invert, {c.invert});
        CModGainModule m;
        attach(m);
        m.init();
        m.update();
        EXPECT_FALSE(m.muted);
        dspblk out = run(m);
        ASSERT_NE(out, nullptr);
        if (c.passes) {
            EXPECT_EQ(CDSPBlockManager::refCountOf(out), 1u) << c.gain; // the input's reference was handed on
            EXPECT_FALSE(m.active) << c.gain;
            EXPECT_EQ(out[2], 0.25 * 3 - 1.0);
        } else {
            EXPECT_TRUE(m.active) << c.gain;
            EXPECT_NEAR(m.factor, c.factor, 1e-15);
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(out[i], (0.25 * (i + 1) - 1.0) * m.factor) << c.gain;
        }
        CDSPBlockManager::release(out);
    }
}

TEST_F(GainModuleTest, UnityGainHandsOnTheVeryInputBlock) {
    fillStorage(gain, {1.0});
    CModGainModule m;
    attach(m);
    m.update();
    input.data = manager.alloc(64);
    m.blockLength = 8;
    m.process();
    EXPECT_EQ(m.outputs[0].data, input.data);
    // The fixture and the output hold one reference each to the same block, hence the two releases
    // below.
    EXPECT_EQ(CDSPBlockManager::refCountOf(input.data), 2u);
    CDSPBlockManager::release(input.data);
    CDSPBlockManager::release(input.data);
}

TEST_F(GainModuleTest, MutedModulesWriteDistinctFaintNoise) {
    // Gain and inversion are set as well, to show that mute overrides both and the factor becomes
    // 0.
    fillStorage(gain, {2.0});
    fillStorage(mute, {0.5});
    fillStorage(invert, {1});
    // init() takes the counter's value as the seed and advances it: 41 for a, 42 for b, and 43 is
    // left.
    CAudioEnv::rndinit = 41;
    CModGainModule a, b;
    attach(a);
    attach(b);
    a.init();
    b.init();
    EXPECT_EQ(a.noiseSeed, 41u);
    EXPECT_EQ(b.noiseSeed, 42u);
    EXPECT_EQ(CAudioEnv::rndinit.load(), 43u);
    a.update();
    b.update();
    EXPECT_TRUE(a.muted);
    EXPECT_EQ(a.factor, 0.0);
    dspblk x = run(a, 64);
    dspblk y = run(b, 64);
    // A sample has just two possible values, so single samples may agree; the different seeds must
    // show somewhere among the 64.
    int differ = 0;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(x[i] == 1e-11 || x[i] == -1e-11) << x[i];
        ASSERT_TRUE(y[i] == 1e-11 || y[i] == -1e-11) << y[i];
        differ += x[i] != y[i];
    }
    EXPECT_GT(differ, 0);
    CDSPBlockManager::release(x);
    CDSPBlockManager::release(y);
}

// Modules of several instances are put into service on their own audio threads at
// once; every one of them must still get a seed of its own.
TEST_F(GainModuleTest, ConcurrentModulesNeverShareASeed) {
    // With a plain integer the concurrent draws would be a data race, and two threads could get
    // the same value.
    static_assert(std::is_same_v<decltype(CAudioEnv::rndinit), std::atomic<std::uint32_t>>);
    constexpr int Threads = 4;
    constexpr int PerThread = 20000;
    const std::uint32_t start = CAudioEnv::rndinit.load();
    // Sized before the threads start, and each thread appends to its own inner list, so no lock is
    // needed.
    std::vector<std::vector<std::uint32_t>> seeds(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&seeds, t] {
            CModGainModule m;
            for (int i = 0; i < PerThread; ++i) {
                // Every init() draws a new seed, so one module per thread is enough for all its
                // draws.
                m.init();
                seeds[t].push_back(m.noiseSeed);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // A set drops duplicates, so 4 * 20000 = 80000 entries remain only if no seed was given out
    // twice. The counter check after it shows that no increment was lost.
    std::set<std::uint32_t> all;
    for (auto const& list : seeds)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), std::size_t(Threads * PerThread));
    EXPECT_EQ(CAudioEnv::rndinit.load(), start + Threads * PerThread);
}

TEST_F(GainModuleTest, MissingGroupValueReadsTheDefault) {
    fillStorage(gain, {0.5}, {1.0}); // group 0 only
    CModGainModule m;
    attach(m);
    // Group 3 has no value of its own, so update() uses the default 1.0 and the module stays
    // inactive. Back in group 0 it finds 0.5.
    m.group = 3;
    m.update();
    EXPECT_FALSE(m.active);
    m.group = 0;
    m.update();
    EXPECT_EQ(m.factor, 0.5);
}

TEST_F(GainModuleTest, RegistrationStaysInsideTheFlagTable) {
    CModGainModule m;
    m.paramFlagCount = 2; // a definition that declares indexes 0 and 1 only
    // The phase-invert flag would go to index 2, which is outside this table. Registration has to
    // leave it out, and asking for index 2 gives null.
    m.paramFlags.updateCapacity(2);
    m.paramFlags[0] = m.paramFlags[1] = nullptr;
    m.regParam0();
    EXPECT_EQ(m.paramFlag(0), &m.gainChanged);
    EXPECT_EQ(m.paramFlag(1), &m.muteChanged);
    EXPECT_EQ(m.paramFlag(2), nullptr);
}

// Through the terminal: the module of each channel reads its group's gain.
class TestGain : public CModGain {
public:
    // Supplies the storage that a definition would otherwise provide. The pointer is copied when
    // the module is created, so gain must be set before that, and the storage must stay alive
    // while the graph runs.
    CAudioModule* allocateModule() const override {
        auto* m = new CModGainModule;
        m->gainParam = gain;
        return m;
    }
    CAudioParamStorage const* gain = nullptr;
};

TEST(CModGainProcess, ChannelsFollowTheirGroupsGain) {
    Graph g;
    Source* src = g.add<Source>();
    TestGain* proc = g.add<TestGain>();
    Sink* sink = g.add<Sink>();
    CAudioParamStorage gain;
    fillStorage(gain, {1.0}, {1.0});
    fillStorage(gain, {2.0}, {1.0}, 1);
    proc->gain = &gain;
    ASSERT_EQ(proc->init(), 0);
    src->attachDownlink(proc, 0, 0);
    proc->attachDownlink(sink, 0, 0);
    src->setOutput(44100.0, {0, 1}, 0, {0, 1});
    src->produce(32);
    proc->process();
    sink->process();
    ASSERT_EQ(sink->got.size(), 2u);
    // Factor 1 passes on the source's own block. Channel 1 is in group 1 with factor 2, so its
    // sample 7 goes from 2007 to 4014.
    EXPECT_EQ(sink->got[0].block, src->last[0]);
    EXPECT_EQ(sink->got[1].group, 1);
    EXPECT_EQ(sink->got[1].samples[7], 2.0 * (2000.0 + 7));
}

} // namespace
} // namespace zek::test::plainmod

namespace zek::test::mod_gain_test {
namespace {

// "modOutGain" as the product declares it: smooth updates crossfaded over 0.015 s.
class ModGainDefTest : public ModTest {
protected:
    CModGainDef* declareGain() {
        CAttributeMap map;
        map[CString("xfade-length")].assignOptimal(CString("0.015"));
        map[CString("is-smooth-update")].assignOptimal(CString("true"));
        CModGainDef* def = nullptr;
        EXPECT_EQ(audio->createChild(def, names::TagModGain, "gain1", false, &map, nullptr), 0);
        if (!def) return nullptr;
        // The indexes match the module's registration: 0 for gain, 1 for mute, 2 for phase
        // inversion.
        char const* allocs[] = {"gain", "mute", "phase-invert"};
        for (int i = 0; i < 3; ++i) {
            const std::string index = std::to_string(i);
            declare(def, "audio:param-alloc", ("alloc" + index).c_str(),
                    {{"param-name", allocs[i]}, {"index", index.c_str()}});
        }
        // Limits and default are in decibels; the default 0 dB becomes factor 1, at which the
        // module is inactive.
        declare(def, names::TagAudioParam, "gain",
                {{"element-size", "1"},
                 {"is-storable", "true"},
                 {"converter", "shared::audio.paramcvt.gain"},
                 {"min-values", "-12"},
                 {"max-values", "12"},
                 {"def-values", "0"}});
        for (char const* name : {"mute", "phase-invert"})
            declare(def, names::TagAudioParam, name,
                    {{"element-size", "1"},
                     {"is-storable", "true"},
                     {"converter", "shared::audio.paramcvt.real"},
                     {"min-values", "0"},
                     {"max-values", "1"},
                     {"def-values", "0"}});
        EXPECT_EQ(def->initChilds(), 0);
        return def;
    }
};

TEST_F(ModGainDefTest, GainChangeCrossfadesFromTheOldFactor) {
    CModGainDef* def = declareGain();
    ASSERT_NE(def, nullptr);
    CAudioProcessBase* gain = create(def, "plugin.gain");
    ASSERT_NE(gain, nullptr);
    ModSource* source = leaf<ModSource>();
    ModSink* sink = leaf<ModSink>();
    source->attachDownlink(gain, 0, 0);
    gain->attachDownlink(sink, 0, 0);
    source->setOutput(44100.0, 1, 0);
    // A ramp instead of a constant, so a shift in time would show as well as a wrong level.
    source->signal = [](int, long t) { return 0.5 + 1e-4 * double(t); };
    auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            source->produce(256);
            gain->process();
            sink->process();
        }
    };
    run(2);
    auto* terminal = static_cast<CModGain*>(gain);
    auto* module = static_cast<CModGainModule*>(terminal->slots[0].module.get());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module->gainParam, nullptr);
    EXPECT_FALSE(module->active); // 0 dB: the blocks pass on
    for (int t = 0; t < 512; ++t)
        ASSERT_EQ(sink->recorded[0][t], 0.5 + 1e-4 * t);

    const double factor = std::exp(6 / 8.685889638065037);
    CAudioParam& p = collector->getParam(CString("plugin.gain.gain"));
    // The parameter takes the factor itself, not the 6 dB.
    write(p, 0, 0, {factor});
    drain();
    run(4);
    for (int j = 0; j < 1024; ++j) {
        // The fade of 0.015 s is 661.5 samples, run as 662. The weights 0.5 - c and 0.5 + c add up
        // to 1: at j = 0 the old gain counts fully, at j = 331 both count half, giving about 1.498
        // * x, and from 662 on the new factor stands alone.
        const double x = 0.5 + 1e-4 * (512 + j);
        const double c = 0.5 * std::cos(std::numbers::pi * j / 662.0);
        const double want = j < 662 ? (0.5 - c) * x * factor + (0.5 + c) * x : x * factor;
        ASSERT_NEAR(sink->recorded[0][512 + j], want, 1e-12) << j;
    }
}

} // namespace
} // namespace zek::test::mod_gain_test

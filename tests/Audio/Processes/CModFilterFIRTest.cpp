/*
 * Checks the FIR equaliser from its definition to its output samples. A definition built from
 * attributes, parameter allocations and parameters creates a process, which is linked between a
 * test source and a recording sink. Blocks pass source, process and sink in that order, and the
 * recorded samples and the reported latency are compared with worked-out values. A band change is
 * written to the live points parameter and drained before the next block, after which a new module
 * is faded in over the old one. The last test calls the module's joining of point groups directly,
 * with no process around it.
 */
#include "Processes/CModFilterFIR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Audio/Processes/ModTestSupport.h"
#include "AudioModuleNames.h"
#include "AudioProcessNames.h"
#include "CAudioParamDef.h"
#include "Core/LogCapture.h"
#include "Filters/CAudioFilterFIRSplineGen.h"
#include "Filters/CAudioFilterGenArray.h"

namespace zek::test::mod_filter_fir_test {
namespace {

// A symmetric kernel delays by half its length less one: (529 - 1) / 2 = 264 samples.
constexpr int KernelDelay = 264; // 12 ms at 44.1 kHz: 529 taps
// The latency parameter is an exponent with default 7, and 2 to the power of 7 is 128.
constexpr int FirstBlock = 128;
// Latency the source claims for itself. It adds to the reported totals but does not shift the
// recorded samples.
constexpr int SourceLatency = 40;

struct EqOptions {
    bool genArray = true;
    // Null leaves the parameter undeclared, although its allocation stays.
    char const* count = nullptr; // "count" declared with this default
    char const* fixsr = "0";
    // False skips the allocation with index 2; the latency parameter itself is still declared.
    bool latencyAlloc = true;
    bool zeroLatency = false;
    char const* minPhase = "0";
};

// A reduced copy of the product's equaliser declarations: the spline generator, its
// array, and "modFilterFIRSpline" with its parameters ("points" and "point-count"
// live, the others the definition's own).
class ModFilterFIRTest : public ModTest {
protected:
    void SetUp() override {
        ModTest::SetUp();
        // The names form the path others use: firspline under flt becomes
        // shared::audio.flt.firspline.
        CObject* flt = make(audio, "flt");
        declare(flt, names::TagFltGenFIRSpline, "firspline", {});
        CObject* arrays = make(audio, "fltarray");
        auto* array = declare<CAudioFilterGenArray>(arrays, names::TagFltGenArray, "firspline", {});
        declare(array, names::TagFltGenArrayItem, "item0",
                {{"fltgen", "shared::audio.flt.firspline"}, {"index", "0"}});
        ASSERT_EQ(array->initChilds(), 0);
    }

    // Builds one definition in a fixed order: attributes at creation, then allocations, then
    // parameters, and initChilds last, when the allocations and the parameters they name are in
    // place. Returns null if no child was created.
    CModFilterFIRDef* declareEq(EqOptions const& o) {
        // The number keeps names apart when one test declares several equalisers under the same
        // parent: eq1, eq2 and so on.
        const std::string name = "eq" + std::to_string(++serial);
        std::vector<std::pair<char const*, char const*>> attrs = {
            {"xfade-length", "0.025"},
            {"is-smooth-update", "true"},
            {"is-zero-latency", o.zeroLatency ? "true" : "false"}};
        if (o.genArray) attrs.push_back({"gen-array", "shared::audio.fltarray.firspline"});
        CAttributeMap map;
        for (auto const& [k, v] : attrs)
            map[CString(k)].assignOptimal(CString(v));
        CModFilterFIRDef* def = nullptr;
        EXPECT_EQ(audio->createChild(def, names::TagModFilterFIR, name.c_str(), false, &map, nullptr), 0);
        if (!def) return nullptr;
        // The position in this list is the allocation's index, so reordering entries would change
        // the index a parameter is allocated under.
        char const* allocs[] = {"count",    "index",    "latency",   "fixsr",  "length",     "min-phase",
                                "min-freq", "max-freq", "precision", "points", "point-count"};
        for (int i = 0; i < 11; ++i) {
            // Leaves a gap instead of closing up: the later entries keep their indexes 3 to 10.
            if (i == 2 && !o.latencyAlloc) continue;
            const std::string index = std::to_string(i);
            declare(def, "audio:param-alloc", ("alloc" + index).c_str(),
                    {{"param-name", allocs[i]},
                     {"index", index.c_str()},
                     {"use-all-elements", i == 9 ? "true" : "false"}});
        }
        if (o.count) real(def, "count", "0", "16", o.count);
        real(def, "latency", "0", "14", "7");
        real(def, "fixsr", "0", "1", o.fixsr);
        declare(def, names::TagAudioParam, "length",
                {{"element-size", "1"},
                 {"converter", "shared::audio.paramcvt.time"},
                 {"min-values", "0.1"},
                 {"max-values", "500"},
                 {"def-values", "12"}});
        real(def, "min-phase", "0", "1", o.minPhase);
        real(def, "min-freq", "1", "48000", "20");
        real(def, "max-freq", "1", "48000", "20000");
        real(def, "precision", "8", "1024", "64");
        // Sixteen zeros in decibels, one per band, make the response flat. The gain converter
        // turns decibels into factors, which is why setBand takes 2.0 for +6 dB.
        declare(def, names::TagAudioParam, "points",
                {{"element-size", "1"},
                 {"is-storable", "true"},
                 {"converter", "shared::audio.paramcvt.gain"},
                 {"min-values", "-12"},
                 {"max-values", "12"},
                 {"def-values", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"}});
        declare(def, names::TagAudioParam, "point-count",
                {{"element-size", "1"},
                 {"is-storable", "true"},
                 {"converter", "shared::audio.paramcvt.real"},
                 {"min-values", "1"},
                 {"max-values", "64"},
                 {"def-values", "16"}});
        EXPECT_EQ(def->initChilds(), 0);
        return def;
    }
    void real(CObject* def, char const* name, char const* lo, char const* hi, char const* value) {
        declare(def, names::TagAudioParam, name,
                {{"element-size", "1"},
                 {"converter", "shared::audio.paramcvt.real"},
                 {"min-values", lo},
                 {"max-values", hi},
                 {"def-values", value}});
    }

    // source -> process -> sink, configured at rate with the given channels.
    void chain(CAudioProcessBase* process, double rate, int channels) {
        // Each call makes a new source and sink and overwrites the pointers, so tests that loop
        // over cases start with an empty recording.
        source = leaf<ModSource>();
        sink = leaf<ModSink>();
        source->attachDownlink(process, 0, 0);
        process->attachDownlink(sink, 0, 0);
        source->setOutput(rate, channels, SourceLatency);
    }
    void run(CAudioProcessBase* process, int blocks, int n) {
        // The order of the three calls matters: the process reads what the source has just
        // produced, and the sink what the process has just put out.
        for (int b = 0; b < blocks; ++b) {
            source->produce(n);
            process->process();
            sink->process();
        }
    }
    // Writes one band gain of the live "points" and hands it to the audio side.
    void setBand(char const* processName, int band, double gain) {
        // The parameter's full name is the process name plus its own, as in plugin.eq.points.
        CAudioParam& p = collector->getParam(CString(processName) + ".points");
        write(p, 0, band, {gain});
        drain();
    }

    ModSource* source = nullptr;
    ModSink* sink = nullptr;
    int serial = 0;
};

// The cast is unchecked, so process must be a CModFilterFIR. A slot beyond the count gives null. A
// change can put another module into the slot, so fetch the pointer again afterwards.
CModFilterFIRModule* moduleOf(CAudioProcessBase* process, int slot = 0) {
    auto* terminal = static_cast<CModFilterFIR*>(process);
    if (slot >= terminal->slots.getCount()) return nullptr;
    return static_cast<CModFilterFIRModule*>(terminal->slots[slot].module.get());
}

TEST_F(ModFilterFIRTest, FlatGainsDelayTheSignalByTheReportedLatency) {
    CModFilterFIRDef* def = declareEq({});
    ASSERT_NE(def, nullptr);
    CAudioProcessBase* eq = create(def, "plugin.eq");
    ASSERT_NE(eq, nullptr);
    chain(eq, 44100.0, 2);
    // The channels differ in frequency and offset, so swapped channels would show. Channel 1
    // starts at 0.25, which tells its primed stretch apart from plain zeros.
    source->signal = [](int c, long t) { return std::sin(0.013 * double(t) * (c + 1)) + 0.25 * c; };
    // Blocks of 100 do not line up with the 128 of the convolver, so samples have to be carried
    // over between blocks.
    run(eq, 12, 100);

    // Reported are 40 + 264 + 128 = 432 samples, while the signal itself moves by 392.
    EXPECT_EQ(sink->inputLatency, SourceLatency + KernelDelay + FirstBlock);
    ASSERT_EQ(sink->recorded.size(), 2u);
    const int delay = KernelDelay + FirstBlock;
    for (int c = 0; c < 2; ++c) {
        std::vector<double> const& y = sink->recorded[c];
        ASSERT_EQ(y.size(), 1200u);
        // Primed from the first sample: before the delay has passed, that sample.
        for (int t = 0; t < delay; t += 37)
            EXPECT_NEAR(y[t], source->signal(c, 0), 1e-7) << c << " @ " << t;
        for (int t = delay; t < 1200; ++t)
            ASSERT_NEAR(y[t], source->signal(c, t - delay), 1e-7) << c << " @ " << t;
    }
    // The module's parameters: the product's defaults reached the generator.
    CModFilterFIRModule* m = moduleOf(eq);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->convolver);
    EXPECT_FALSE(m->bruteConvolver);
    EXPECT_EQ(m->convolver->latency(), FirstBlock);
    EXPECT_EQ(m->outputs[0].latency, SourceLatency + KernelDelay + FirstBlock);
}

TEST_F(ModFilterFIRTest, BandChangeIsCrossfadedWithoutAStep) {
    CModFilterFIRDef* def = declareEq({});
    CAudioProcessBase* eq = create(def, "plugin.eq");
    ASSERT_NE(eq, nullptr);
    chain(eq, 44100.0, 1);
    // The 16 points are spaced evenly in log frequency from 20 to 20000 Hz, so band 8 lies at
    // about 796 Hz, and a sine there gets the band's full gain.
    const double f8 = 20.0 * std::pow(1000.0, 8.0 / 15.0);
    const double w = 2.0 * std::numbers::pi * f8 / 44100.0;
    source->signal = [w](int, long t) { return std::sin(w * double(t)); };
    run(eq, 20, 128);
    // Kept to compare addresses: another module in the slot later shows that the change was built
    // in a fresh one.
    CModFilterFIRModule* before = moduleOf(eq);

    setBand("plugin.eq", 8, 2.0); // +6 dB at the band's centre
    run(eq, 40, 128);
    auto* terminal = static_cast<CModFilterFIR*>(eq);
    EXPECT_NE(moduleOf(eq), before);
    // 40 blocks are 5120 samples, well past 392 of latency and 1102 of fade, so the fade has ended
    // and the replaced module is kept as a spare.
    EXPECT_EQ(terminal->crossfadingSlots.getCount(), 0);
    EXPECT_EQ(terminal->spareModules.getCount(), 1);

    std::vector<double> const& y = sink->recorded[0];
    const std::size_t change = 20 * 128;
    // Largest sample step: a sine of amplitude 2 moves at most 2w per sample.
    double largestStep = 0.0;
    // Starts after the primed stretch and the sine's onset at sample 392.
    for (std::size_t t = 1000; t < y.size(); ++t)
        largestStep = std::max(largestStep, std::abs(y[t] - y[t - 1]));
    // The limit is about 0.238. A hard switch from level 1 to level 2 near a crest would jump by
    // about 1.
    EXPECT_LT(largestStep, 2.0 * w * 1.05);
    // The sine's period is about 55 samples, so even the shortest window used, 200 samples, holds
    // several crests.
    auto peak = [&y](std::size_t from, std::size_t to) {
        double p = 0.0;
        for (std::size_t t = from; t < to; ++t)
            p = std::max(p, std::abs(y[t]));
        return p;
    };
    EXPECT_NEAR(peak(change - 600, change), 1.0, 0.01);
    EXPECT_NEAR(peak(y.size() - 600, y.size()), 2.0, 0.1);
    // The new module's output passes its 392 samples of latency first; then the fade of
    // 0.025 s (1102 samples) runs, half-way through the level lies in between.
    EXPECT_NEAR(peak(change, change + 392), 1.0, 0.01);
    // These are samples 408 to 608 of the fade (800 - 392 and 1000 - 392), roughly its middle.
    const double mid = peak(change + 800, change + 1000);
    EXPECT_GT(mid, 1.2);
    EXPECT_LT(mid, 1.9);
}

TEST_F(ModFilterFIRTest, SteadyBlocksAllocateNothingFromTheSystem) {
    if (!SystemAllocCounter::available()) GTEST_SKIP() << "needs the sanitizer build's allocation hooks";
    // Proves that the counter works: if this vector went unseen, the zero expected below would
    // mean nothing.
    SystemAllocCounter::arm();
    std::vector<double> probe(1000);
    ASSERT_GT(SystemAllocCounter::disarm(), 0) << "the counter must see an allocation";
    CModFilterFIRDef* def = declareEq({});
    CAudioProcessBase* eq = create(def, "plugin.eq");
    ASSERT_NE(eq, nullptr);
    chain(eq, 44100.0, 2);
    // Recording makes the sink's vectors grow, and those allocations would be counted too.
    sink->record = false;
    run(eq, 40, 128); // every level's partitions and the free lists warmed up
    SystemAllocCounter::arm();
    run(eq, 40, 128);
    EXPECT_EQ(SystemAllocCounter::disarm(), 0);
}

// A band change rebuilds the kernel and the convolvers in a fresh module on the
// audio thread; once the modules, the block lists and the designer are warm, the
// rebuild and its crossfade make no allocation at all.
TEST_F(ModFilterFIRTest, RebuildsAllocateNothingOnceWarm) {
    if (!SystemAllocCounter::available()) GTEST_SKIP() << "needs the sanitizer build's allocation hooks";
    struct Case {
        char const* minPhase;
        char const* name;
    } cases[] = {{"0", "plugin.eq"}, {"1", "plugin.eqmin"}};
    for (Case const& c : cases) {
        EqOptions options;
        options.minPhase = c.minPhase;
        CAudioProcessBase* eq = create(declareEq(options), c.name);
        ASSERT_NE(eq, nullptr);
        chain(eq, 44100.0, 2);
        sink->record = false;
        run(eq, 4, 128);
        double gain = 1.0;
        for (int warm = 0; warm < 3; ++warm) { // both modules of each slot built once
            // Each step is a new value (1.1, 1.21, 1.331) and so asks for another rebuild. The
            // 2560 samples that follow let the fade finish before the next one.
            setBand(c.name, 4, gain *= 1.1);
            run(eq, 20, 128);
        }
        CModFilterFIRModule* before = moduleOf(eq);
        // Written before arming, so that allocations made by the write and the drain are not
        // counted.
        setBand(c.name, 4, gain *= 1.1); // the host's side
        SystemAllocCounter::arm();
        run(eq, 20, 128);
        EXPECT_EQ(SystemAllocCounter::disarm(), 0) << c.name;
        // A count of zero tells something only if a new module was built and its fade completed
        // while counting, so both are checked.
        EXPECT_NE(moduleOf(eq), before) << "a rebuild ran";
        EXPECT_EQ(static_cast<CModFilterFIR*>(eq)->crossfadingSlots.getCount(), 0);
    }
}

TEST_F(ModFilterFIRTest, CountZeroPassesThrough) {
    CModFilterFIRDef* def = declareEq({.count = "0"});
    CAudioProcessBase* eq = create(def, "plugin.eq");
    ASSERT_NE(eq, nullptr);
    chain(eq, 44100.0, 1);
    run(eq, 3, 64);
    // With no filter at work the source's 40 is passed on unchanged and the samples come out
    // exactly, hence no tolerance.
    EXPECT_EQ(sink->inputLatency, SourceLatency);
    std::vector<double> const& y = sink->recorded[0];
    for (int t = 0; t < 192; ++t)
        ASSERT_EQ(y[t], double(t)) << t;
    EXPECT_FALSE(moduleOf(eq)->convolver);
}

TEST_F(ModFilterFIRTest, FixedRateDesignsAt44100) {
    struct Case {
        char const* fixsr;
        int kernelDelay;
    } cases[] = {{"1", 264}, {"0", 287}}; // 12 ms: 529 taps at 44.1 kHz, 575 at 48 kHz
    for (Case const& c : cases) {
        CModFilterFIRDef* def = declareEq({.fixsr = c.fixsr});
        CAudioProcessBase* eq = create(def, (std::string("plugin.fix") + c.fixsr).c_str());
        ASSERT_NE(eq, nullptr);
        // The stream runs at 48 kHz in both cases. With fixsr at 1 the kernel keeps its 529 taps
        // and the total is 40 + 264 + 128 = 432; with 0 it is 40 + 287 + 128 = 455.
        chain(eq, 48000.0, 1);
        // One short block is enough, since the latency is announced with the first block and not
        // after the delay has passed.
        run(eq, 1, 32);
        EXPECT_EQ(sink->inputLatency, SourceLatency + c.kernelDelay + FirstBlock) << c.fixsr;
    }
}

TEST_F(ModFilterFIRTest, MissingGenArrayLogsOnceAndPassesThrough) {
    // Set up before the process is created, so messages from creation are captured as well.
    ScopedCaptureConsole capture;
    CModFilterFIRDef* def = declareEq({.genArray = false});
    CAudioProcessBase* eq = create(def, "plugin.eq");
    ASSERT_NE(eq, nullptr);
    chain(eq, 44100.0, 1);
    run(eq, 3, 50);
    EXPECT_EQ(capture.console.texts(),
              std::vector<std::string>{"The 'gen-array' '' not found. // plugin.eq"});
    EXPECT_EQ(sink->inputLatency, SourceLatency);
    for (int t = 0; t < 150; ++t)
        ASSERT_EQ(sink->recorded[0][t], double(t)) << t;
}

TEST_F(ModFilterFIRTest, MissingAllocationReadsTheEmptyStorage) {
    ScopedCaptureConsole capture;
    CModFilterFIRDef* def = declareEq({.latencyAlloc = false});
    CAudioProcessBase* eq = create(def, "plugin.eq");
    ASSERT_NE(eq, nullptr);
    chain(eq, 44100.0, 1);
    run(eq, 2, 64);
    EXPECT_EQ(capture.console.texts(), std::vector<std::string>{"regModuleParam error 2 // plugin.eq"});
    CModFilterFIRModule* m = moduleOf(eq);
    ASSERT_NE(m, nullptr);
    // A parameter without an allocation points at the shared empty storage, not at null.
    EXPECT_EQ(m->latencyStorage, &CAudioParamInfo::DefEmptyStorage);
    // The fallback block exponent applies.
    EXPECT_EQ(sink->inputLatency, SourceLatency + KernelDelay + FirstBlock);
}

TEST_F(ModFilterFIRTest, ZeroLatencyAddsOnlyTheKernelDelay) {
    CModFilterFIRDef* def = declareEq({.zeroLatency = true});
    CAudioProcessBase* eq = create(def, "plugin.eq");
    ASSERT_NE(eq, nullptr);
    chain(eq, 44100.0, 1);
    run(eq, 10, 100);
    // The 128 samples of the block are gone, giving 40 + 264 = 304. The kernel's own delay stays,
    // as it comes from its symmetric shape.
    EXPECT_EQ(sink->inputLatency, SourceLatency + KernelDelay);
    std::vector<double> const& y = sink->recorded[0];
    for (int t = KernelDelay; t < 1000; ++t)
        ASSERT_NEAR(y[t], double(t - KernelDelay), 1e-6) << t;
    CModFilterFIRModule* m = moduleOf(eq);
    EXPECT_TRUE(m->bruteConvolver);
    EXPECT_TRUE(m->convolver);
}

TEST_F(ModFilterFIRTest, ClearRestartsFromTheNextSample) {
    CModFilterFIRDef* def = declareEq({});
    CAudioProcessBase* eq = create(def, "plugin.eq");
    ASSERT_NE(eq, nullptr);
    chain(eq, 44100.0, 1);
    // The level changes right after the fifth block, so the clear falls exactly between silence
    // and 3.0.
    source->signal = [](int, long t) { return t < 500 ? 0.0 : 3.0; };
    run(eq, 5, 100);
    eq->clear();
    // Drops the 500 silent samples. The 200 recorded next are fewer than the delay of 392, so
    // without a restart they would still be silent.
    sink->recorded[0].clear();
    run(eq, 2, 100);
    // Primed from 3.0: the steady state at once, no ramp from the earlier silence.
    for (double v : sink->recorded[0])
        ASSERT_NEAR(v, 3.0, 1e-7);
}

// A storage of one group holding values (element size 1).
void fill(CAudioParamStorage& s, std::vector<double> const& v) {
    // One change record is used twice: first for the defining group with a single zero, then for
    // group 0 with the values.
    CAudioParamChangeData c;
    c.layout.elementSize = 1;
    c.group = CAudioParamChangeData::DefiningGroup;
    c.count = 1;
    const double zero = 0.0;
    c.values = &zero;
    s.setElements(c);
    c.group = 0;
    c.count = (int)v.size();
    c.values = v.data();
    s.setElements(c);
}

TEST(CModFilterFIRModule, CombinePointsJoinsTheGroupsInOrder) {
    CAudioParamStorage first, second, empty;
    fill(first, {1.0, 2.0, 3.0});
    fill(second, {4.0, 5.0});
    CModFilterFIRModule m;
    m.storages.add(&first);
    m.storages.add(&empty);
    m.storages.add(&second);
    // Positions in values that combinePoints writes: the element size, then one count per joined
    // group.
    m.derivedPositions[0] = 3; // element-size
    m.derivedPositions[1] = 4; // element-count
    m.derivedPositions[2] = 5; // element-count2
    m.derivedPositions[3] = 6; // element-count3
    CModFilterFIRModule::ValueArray values, joined;
    values.allocinit(7);
    // Marks the positions as unwritten, so the 0.0 expected at position 6 must come from the call
    // for the empty storage.
    for (int i = 0; i < 7; ++i)
        values.data[i] = -1.0;
    double const* points = nullptr;
    // step counts the joined groups and total their values; both carry over from call to call.
    int step = 0, total = 0;
    m.combinePoints(step, 0, joined, points, total, values);
    ASSERT_TRUE(first.isDefined());
    EXPECT_EQ(points, first.getGroupValues(0)); // the first group is read in place
    // An index of -1 joins nothing and leaves step alone, which is why four calls end with step at
    // 3.
    m.combinePoints(step, -1, joined, points, total, values);
    // From the second group on, the values are gathered in joined and points moves there. The
    // order of calls decides the result, not the order in storages.
    m.combinePoints(step, 2, joined, points, total, values);
    m.combinePoints(step, 1, joined, points, total, values);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(total, 5);
    ASSERT_EQ(points, joined.data);
    EXPECT_EQ(std::vector<double>(points, points + 5), (std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0}));
    EXPECT_EQ(std::vector<double>(values.data + 3, values.data + 7),
              (std::vector<double>{1.0, 3.0, 2.0, 0.0}));
}

} // namespace
} // namespace zek::test::mod_filter_fir_test

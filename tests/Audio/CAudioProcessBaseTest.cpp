/*
 * Drives audio process nodes by hand, without a host: source leaves write computed samples into
 * the buffers of their downlinks, and sink leaves acquire the input and record what arrives at
 * position 0. A test wires the nodes first, then sets the output layout, which goes to the links
 * existing at that moment, and then alternates producing and processing block by block. Because
 * each signal is a function of channel and sample time, the expected output can be calculated
 * exactly, including delays and combinations. Other tests look at the wiring itself: routes
 * through containers, refused links, change counters and scheduled events. The fixture owns the
 * nodes and takes them apart after the test.
 */
#include "CAudioProcessBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "AudioParamTestSupport.h"
#include "AudioProcessNames.h"
#include "CAudioProcessDef.h"

namespace zek::test::audio_process_base_test {
namespace {

// A leaf that writes fresh buffers computed by a function of (channel, sample time).
class SourceLeaf : public CAudioProcessBase {
public:
    using Signal = std::function<double(int channel, long t)>;

    // Only downlinks already attached receive the layout, so a test attaches first and calls this
    // afterwards. Channels get consecutive identities from firstId; an identity is 16 times the
    // output port plus the channel, so 16 means port 1, channel 0.
    void setOutput(double rate, int channels, int latency, int group = 0, int firstId = 0) {
        outputSampleRate = rate;
        outputBlockCount = channels;
        for (int i = 0; i < channels; ++i) {
            outputBlocks[i].channel = firstId + i;
            outputBlocks[i].group = group;
            outputBlocks[i].latency = latency;
        }
        for (int d = 0; d < downlinkCount; ++d)
            outputPortData[d]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
    }
    // One block of n samples; each buffer gets one reference per downlink.
    void produce(int n) {
        for (int i = 0; i < outputBlockCount; ++i) {
            dspblk b = blockManager->alloc(n * 8);
            for (int s = 0; s < n; ++s)
                b[s] = signal(outputBlocks[i].channel, time + s);
            // A new buffer comes with one reference. With no downlink nobody would give it back,
            // so it is released here.
            if (downlinkCount == 0) CDSPBlockManager::release(b);
            for (int d = 0; d < downlinkCount; ++d) {
                // The reference from alloc serves the first downlink, and each further one needs
                // its own. Three downlinks make two addRef calls and three references, one for
                // each consumer to release.
                if (d > 0) CDSPBlockManager::addRef(b);
                CAudioProcessPortData* pd = outputPortData[d];
                // The buffer is stored by identity, not by position, so setOutput must have filled
                // the index of this link before.
                pd->blockIndex[outputBlocks[i].channel]->data = b;
                pd->sampleCount = n;
            }
        }
        // Time moves on once per block, after all channels, so the channels stay aligned and the
        // signal continues without a gap into the next call.
        time += n;
    }

    Signal signal = [](int, long t) { return double(t); };
    long time = 0;
};

// A leaf that records position 0 of its main port and counts its updates.
class SinkLeaf : public CAudioProcessBase {
public:
    void update() override {
        ++updates;
        if (configuring) ++configuringUpdates;
        // Reading the probe inside update shows whether an event set the flag before update ran,
        // which a check after process could not tell.
        if (probe) seenFlag = *probe;
    }
    void process() override {
        // Acquiring runs the update step and gathers the input of the block; closing ends the use
        // of it. The samples must therefore be copied between the two calls.
        acquireInputData();
        // Position 0 may not exist, when no source supplies a channel, or may have no buffer in
        // this block. Nothing is recorded then.
        if (mainPort->blockCount > 0 && mainPort->blockSlots[0]->data)
            for (int s = 0; s < blockLength; ++s)
                recorded.push_back(mainPort->blockSlots[0]->data[s]);
        closeInputData();
    }

    std::vector<double> recorded;
    int updates = 0;
    int configuringUpdates = 0;
    // Not owned; null means that update has nothing to look at.
    bool* probe = nullptr;
    bool seenFlag = false;
};

class FailingLeaf : public CAudioProcessBase {
public:
    // Fails on purpose, with an error code as the result, so that tests can see what createProcess
    // does with a process it has already made.
    long init() override {
        return ZEK_ERROR(0, "Tests/Audio", getProcessName(), "@zekstr_Test_init Broken.");
    }
};

// A module definition whose process is a failing leaf.
class FailingDef : public CAudioProcessDefBase {
public:
    static CObject* create() { return new FailingDef; }
    CAudioProcessBase* createProcessObject() const override { return new FailingLeaf; }
};
constexpr char TagFailingDef[] = "test:failing-def";

class ProcessBaseTest : public AudioParamTest {
protected:
    void SetUp() override {
        AudioParamTest::SetUp();
        ASSERT_EQ(registerAudioProcessClasses(), 0);
        // The registry is static and keeps the tag between tests, so registering is done once per
        // program run.
        if (!CObject::Creators.findNode(CString(TagFailingDef))) {
            ASSERT_EQ(CObject::registerCreator(TagFailingDef, &FailingDef::create, &CObject::DefHandlers), 0);
        }
    }
    void TearDown() override {
        // Producers first, so nobody points into a destroyed consumer.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            (*it)->disconnect();
        // Deleting waits until the loop above has disconnected every node, so no destructor meets
        // a link to a node that is already gone.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            delete *it;
        nodes.clear();
        AudioParamTest::TearDown();
    }
    // The fixture owns the returned node and deletes it in TearDown, so tests must not. All nodes
    // share one block manager, since buffers allocated by a source are released by its consumers.
    template <class T> T* node() {
        T* n = new T;
        n->blockManager = &manager;
        nodes.push_back(n);
        return n;
    }
    CAudioProcessDefBase const* modeDef(char const* mode, bool compInput = false) {
        CAudioProcessDef* def = nullptr;
        // The serial number gives each definition its own name under the same parent ("def1",
        // "def2" and so on), so a test can make several.
        EXPECT_EQ(tryMake(audio, names::TagProcessDef,
                          (std::string("def") + std::to_string(++serial)).c_str(),
                          {{"input-combo-mode", mode}, {"is-comp-input", compInput ? "true" : "false"}}, def),
                  0);
        return def;
    }

    CDSPBlockManager manager;
    std::vector<CAudioProcessBase*> nodes;
    int serial = 0;
};

// ---- configuration --------------------------------------------------------------

TEST_F(ProcessBaseTest, InitConfigCountsOnlyRealChanges) {
    int changes = 0;
    CAudioProcessPortData pd;
    // The port data counts into an outside integer through this pointer, so no node is needed
    // here.
    pd.changeCounter = &changes;
    CAudioBlock blocks[2];
    // 17 is 1 * 16 + 1. The stored block is split into port 1 and channel 1, while the index is
    // still addressed with the whole identity 17.
    blocks[0].channel = 17; // output port 1, channel 1
    blocks[0].latency = 5;
    blocks[1].channel = 0;
    pd.initConfig(48000.0, blocks, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pd.blocks[0].channel, 1);
    EXPECT_EQ(pd.blocks[0].port, 1);
    EXPECT_EQ(pd.blockIndex[17], &pd.blocks[0]);
    pd.initConfig(48000.0, blocks, 2);
    EXPECT_EQ(changes, 1);
    // Only the group differs from the last call, and that is enough to count as a change.
    blocks[1].group = 3;
    pd.initConfig(48000.0, blocks, 2);
    EXPECT_EQ(changes, 2);
}

TEST_F(ProcessBaseTest, OutputIdentitiesBeyondTheIndexAreIgnored) {
    int changes = 0;
    CAudioProcessPortData pd;
    pd.changeCounter = &changes;
    // Forty blocks are more than the port data can hold, so the list is cut to MaxBlocks.
    // Identities start at 10, so identity 31 belongs to position 21.
    CAudioBlock blocks[40];
    for (int i = 0; i < 40; ++i)
        blocks[i].channel = i + 10; // identities 10..49
    pd.initConfig(44100.0, blocks, 40);
    EXPECT_EQ(pd.blockCount, CAudioProcessPortData::MaxBlocks);
    EXPECT_EQ(pd.blockIndex[31], &pd.blocks[21]);
    // The counter goes up once for the call, not once for each block.
    EXPECT_EQ(changes, 1);
}

TEST_F(ProcessBaseTest, FirstRunConfiguresCompletely) {
    auto* src = node<SourceLeaf>();
    auto* sink = node<SinkLeaf>();
    // The counters of a new node start at 1, not 0, so its first run configures it even if no link
    // reported a change.
    EXPECT_EQ(sink->inputChanges, 1);
    EXPECT_EQ(sink->mainPort->changes, 1);
    src->attachDownlink(sink, 0, 0);
    src->setOutput(44100.0, 1, 0);
    src->produce(32);
    sink->process();
    EXPECT_EQ(sink->configuringUpdates, 1);
    EXPECT_EQ(sink->sampleRate, 44100.0);
    EXPECT_EQ(sink->mainPort->blockCount, 1);
    // The second block has the same layout, so it passes without another update. The samples 0 to
    // 63 then arrive without a gap.
    src->produce(32);
    sink->process();
    EXPECT_EQ(sink->updates, 1); // nothing changed
    ASSERT_EQ(sink->recorded.size(), 64u);
    EXPECT_EQ(sink->recorded[63], 63.0);
}

TEST_F(ProcessBaseTest, LinkTakesOnlyItsSourcePort) {
    auto* src = node<SourceLeaf>();
    auto* sink = node<SinkLeaf>();
    src->attachDownlink(sink, 0, 1); // takes output port 1
    src->setOutput(44100.0, 2, 0);   // identities 0 and 1: port 0 only
    src->produce(16);
    sink->process();
    // Both channels belong to port 0, which this link does not take. The sink still runs, but with
    // no positions and so nothing to record.
    EXPECT_EQ(sink->mainPort->blockCount, 0);
    EXPECT_TRUE(sink->recorded.empty());

    auto* sink2 = node<SinkLeaf>();
    auto* src2 = node<SourceLeaf>();
    src2->attachDownlink(sink2, 0, 1);
    src2->setOutput(44100.0, 1, 0, 0, 16); // identity 16: port 1, channel 0
    src2->produce(16);
    sink2->process();
    // The channel within the port decides the position: identity 16 is channel 0 of port 1 and
    // lands at position 0.
    EXPECT_EQ(sink2->mainPort->blockCount, 1);
    EXPECT_EQ(sink2->recorded.size(), 16u);
}

TEST_F(ProcessBaseTest, PositionTakesTheGroupOfTheFirstSource) {
    auto* a = node<SourceLeaf>();
    auto* b = node<SourceLeaf>();
    auto* sink = node<SinkLeaf>();
    a->attachDownlink(sink, 0, 0);
    b->attachDownlink(sink, 0, 0);
    // Position 0 is fed by both sources, position 1 only by a. The combined position 0 takes group
    // 3 from a, which was attached first, and not 5 from b.
    a->setOutput(44100.0, 2, 0, 3);
    b->setOutput(44100.0, 1, 0, 5);
    a->produce(4);
    b->produce(4);
    sink->process();
    ASSERT_EQ(sink->mainPort->blockCount, 2);
    EXPECT_EQ(sink->mainPort->combinedBlocks[0].group, 3);
    // In a combined block the port field holds the number of sources feeding the position: 2 at
    // position 0 and 1 at position 1.
    EXPECT_EQ(sink->mainPort->combinedBlocks[0].port, 2);
    EXPECT_EQ(sink->mainPort->combinedBlocks[1].port, 1);
    CAudioBlock const** slot = nullptr;
    sink->findDataPtr(slot, 0, 1, 3);
    ASSERT_NE(slot, nullptr);
    // Position 1 has a single source, so nothing is combined and the slot points directly at the
    // block of that source.
    EXPECT_EQ(*slot, &sink->mainPort->sources[0].blocks[1]);
    // Group 5 has no channel 1 here, so there is no match. The lookup sets slot back to null,
    // which matters because it still held the hit from the call before.
    sink->findDataPtr(slot, 0, 1, 5);
    EXPECT_EQ(slot, nullptr);
    sink->findDataPtr(slot, 4, 0, 3);
    EXPECT_EQ(slot, nullptr);
}

// ---- latency compensation and combinations ---------------------------------------

struct ComboCase {
    // Names the combination mode and calculates the expected sample from the two values after
    // alignment; the empty mode adds them.
    char const* mode;
    double (*expect)(double a, double b);
};

TEST_F(ProcessBaseTest, LatencyCompensationAlignsTheLaterLinkInEveryMode) {
    const ComboCase cases[] = {
        {"", [](double a, double b) { return a + b; }},
        {"avg", [](double a, double b) { return (a + b) / 2; }},
        {"max", [](double a, double b) { return a > b ? a : b; }},
    };
    for (ComboCase const& c : cases) {
        auto* a = node<SourceLeaf>();
        auto* b = node<SourceLeaf>();
        auto* sink = node<SinkLeaf>();
        // The sink takes its combination mode from this definition, so it is set before the first
        // block is processed.
        sink->processDef = modeDef(c.mode);
        a->attachDownlink(sink, 0, 0);
        b->attachDownlink(sink, 0, 0);
        // The later link sets the latency of the input: 100. Source b arrives 60 samples early and
        // is delayed by 100 - 40 = 60, while a passes unchanged.
        a->setOutput(44100.0, 1, 100);
        b->setOutput(44100.0, 1, 40);
        // The two signals differ in range and shape, so a wrong delay shows. At t = 61, a gives
        // 1000 + 61 % 7 = 1005 and b gives 61 - 60 = 1; the sum is 1006 and the average 503.
        a->signal = [](int, long t) { return 1000.0 + double(t % 7); };
        b->signal = [](int, long t) { return double(t); };
        // The delay of 60 is not a multiple of the block length of 64, so most delayed blocks
        // consist of samples from two produced blocks, and the history must survive from one
        // process call to the next.
        const int n = 64, blocks = 4;
        for (int k = 0; k < blocks; ++k) {
            a->produce(n);
            b->produce(n);
            sink->process();
        }
        EXPECT_EQ(sink->inputLatency, 100) << c.mode;
        EXPECT_EQ(sink->mainPort->combinedBlocks[0].latency, 100);
        EXPECT_EQ(sink->mainPort->combinedBlocks[0].port, 2);
        ASSERT_EQ(sink->recorded.size(), size_t(n * blocks));
        for (long t = 0; t < n * blocks; ++t) {
            const double av = 1000.0 + double(t % 7);
            const double bv = t >= 60 ? double(t - 60) : 0.0; // b delayed by 60 samples
            ASSERT_DOUBLE_EQ(sink->recorded[size_t(t)], c.expect(av, bv)) << c.mode << " t=" << t;
        }
    }
}

TEST_F(ProcessBaseTest, FiveInputsSumAndMaxPrefersTheSecondOverNaN) {
    auto* sink = node<SinkLeaf>();
    std::vector<SourceLeaf*> srcs;
    for (int i = 0; i < 5; ++i) {
        auto* s = node<SourceLeaf>();
        s->attachDownlink(sink, 0, 0);
        s->setOutput(44100.0, 1, 0);
        // The sources give 1, 2, 4, 8 and 16, so leaving one out changes the sum of 31. The index
        // is captured by value because the signal is called after the loop has ended.
        s->signal = [i](int, long) { return double(1 << i); };
        srcs.push_back(s);
    }
    for (SourceLeaf* s : srcs)
        s->produce(8);
    sink->process();
    ASSERT_EQ(sink->recorded.size(), 8u);
    EXPECT_EQ(sink->recorded[0], 31.0);

    auto* maxSink = node<SinkLeaf>();
    maxSink->processDef = modeDef("max");
    auto* x = node<SourceLeaf>();
    auto* y = node<SourceLeaf>();
    x->attachDownlink(maxSink, 0, 0);
    y->attachDownlink(maxSink, 0, 0);
    x->setOutput(44100.0, 1, 0);
    y->setOutput(44100.0, 1, 0);
    x->signal = [](int, long t) { return t == 0 ? 5.0 : 2.0; };
    // y is consumed first (sources are taken last first): NaN there gives x's value.
    y->signal = [](int, long t) { return t == 1 ? std::numeric_limits<double>::quiet_NaN() : 2.0; };
    x->produce(4);
    y->produce(4);
    maxSink->process();
    ASSERT_EQ(maxSink->recorded.size(), 4u);
    // Sample 0 compares 5 from x with 2 from y and keeps 5. Sample 1 has NaN from y and keeps the
    // 2 from x, so the NaN does not spread into the output.
    EXPECT_EQ(maxSink->recorded[0], 5.0);
    EXPECT_EQ(maxSink->recorded[1], 2.0);
    EXPECT_EQ(maxSink->recorded[2], 2.0);
}

TEST_F(ProcessBaseTest, SharedBufferIsNeverDelayedInPlace) {
    auto* a = node<SourceLeaf>();
    auto* b = node<SourceLeaf>();
    auto* delayed = node<SinkLeaf>();
    auto* direct = node<SinkLeaf>();
    a->attachDownlink(delayed, 0, 0);
    b->attachDownlink(delayed, 0, 0);
    // b now feeds two sinks with the same buffer, one reference each. Only the first sink has to
    // delay it, by 10 samples, to match a.
    b->attachDownlink(direct, 0, 0);
    a->setOutput(44100.0, 1, 10);
    b->setOutput(44100.0, 1, 0);
    // The signal starts at 1, so the silence of an empty delay line cannot be mistaken for a real
    // sample.
    b->signal = [](int, long t) { return double(t + 1); };
    for (int k = 0; k < 2; ++k) {
        a->produce(16);
        b->produce(16);
        // The delaying sink runs first on purpose: if it wrote into the shared buffer, the direct
        // sink would then record delayed samples.
        delayed->process(); // delays b's shared buffer into a fresh one
        direct->process();
    }
    ASSERT_EQ(direct->recorded.size(), 32u);
    for (size_t t = 0; t < 32; ++t)
        EXPECT_EQ(direct->recorded[t], double(t + 1));
}

TEST_F(ProcessBaseTest, CompensatedInputPrimesWithTheFirstSample) {
    auto* a = node<SourceLeaf>();
    auto* b = node<SourceLeaf>();
    auto* sink = node<SinkLeaf>();
    sink->processDef = modeDef("max", true);
    a->attachDownlink(sink, 0, 0);
    b->attachDownlink(sink, 0, 0);
    a->setOutput(44100.0, 1, 4);
    b->setOutput(44100.0, 1, 0);
    // A constant -100 lies below every value of b, so the maximum shows the delayed b alone. A
    // history filled with zeros would show as 0 in the first four samples.
    a->signal = [](int, long) { return -100.0; };
    b->signal = [](int, long t) { return 50.0 + double(t); };
    a->produce(8);
    b->produce(8);
    sink->process();
    ASSERT_EQ(sink->recorded.size(), 8u);
    EXPECT_EQ(sink->recorded[0], 50.0); // history reads as the first sample, not 0
    EXPECT_EQ(sink->recorded[3], 50.0);
    EXPECT_EQ(sink->recorded[4], 50.0);
    // With a delay of 4, sample 7 is b at time 3: 50 + 3 = 53.
    EXPECT_EQ(sink->recorded[7], 53.0);
    // Clearing drops the history of the node, but the sources keep counting, so the next block of
    // b starts at 50 + 8 = 58. Without new priming, the old history would give b at time 4, which
    // is 54.
    sink->clear();
    sink->recorded.clear();
    a->produce(8);
    b->produce(8);
    sink->process();
    EXPECT_EQ(sink->recorded[0], 58.0); // primed again after clear
}

TEST_F(ProcessBaseTest, SampleRateChangeRebuildsStagesAndReconfigures) {
    auto* a = node<SourceLeaf>();
    auto* b = node<SourceLeaf>();
    auto* sink = node<SinkLeaf>();
    a->attachDownlink(sink, 0, 0);
    b->attachDownlink(sink, 0, 0);
    a->setOutput(44100.0, 1, 100);
    b->setOutput(44100.0, 1, 40);
    a->produce(16);
    b->produce(16);
    sink->process();
    CAudioProcessPortDataDelayer* before = sink->delayers[0];
    ASSERT_NE(before, nullptr);
    // The crossfade lasts 0.015 s: 0.015 * 44100 = 661.5, rounded to 662. At 48000 Hz it is
    // exactly 720.
    EXPECT_EQ(before->delay.crossfadeLength, 662);
    EXPECT_EQ(before->delay.outTap.delay, 60);
    // Both sources change their rate before the sink runs again, so it sees one consistent new
    // rate and configures once more, not twice. The pointer kept in before must not be used from
    // here on, as the stages are rebuilt.
    a->setOutput(48000.0, 1, 100);
    b->setOutput(48000.0, 1, 40);
    a->produce(16);
    b->produce(16);
    sink->process();
    EXPECT_EQ(sink->configuringUpdates, 2);
    ASSERT_NE(sink->delayers[0], nullptr);
    EXPECT_EQ(sink->delayers[0]->delay.crossfadeLength, 720);
    // Only b needs a delay, so a single stage is in use and the next entry stays null, also after
    // the rebuild.
    EXPECT_EQ(sink->delayers[1], nullptr);
}

// ---- routes and containers -------------------------------------------------------

TEST_F(ProcessBaseTest, ContainerPassesThroughUntilItHasAChildOutput) {
    auto* src = node<SourceLeaf>();
    auto* box = node<SinkLeaf>();
    auto* child = node<SourceLeaf>();
    auto* sink = node<SinkLeaf>();
    // Marks the node as a container. This comes before the links are made, because they turn into
    // a route from its input to its downlink only for a container without child outputs.
    box->leaf = false;
    src->attachDownlink(box, 0, 0);
    box->attachDownlink(sink, 0, 0);
    EXPECT_EQ(box->mainPort->routes.count, 1);
    src->setOutput(44100.0, 1, 0);
    src->produce(8);
    box->process(); // passes its input on through the route
    sink->process();
    ASSERT_EQ(sink->recorded.size(), 8u);
    EXPECT_EQ(sink->recorded[7], 7.0);

    // The child output takes the place of the passed-on input: the route goes, the child is linked
    // to the sink, and the sink still has exactly one source. Detaching the child restores the
    // route.
    box->attachChildOutput(child);
    EXPECT_EQ(box->mainPort->routes.count, 0);
    EXPECT_EQ(child->downlinkCount, 1);
    EXPECT_EQ(sink->mainPort->sources.count, 1);
    box->detachChildOutput(child);
    EXPECT_EQ(box->mainPort->routes.count, 1);
    EXPECT_EQ(child->downlinkCount, 0);
}

TEST_F(ProcessBaseTest, RemovingTheLastRouteOfASidePortDropsIt) {
    auto* box = node<SinkLeaf>();
    auto* target = node<SinkLeaf>();
    box->addInputRoute(2, target, 0);
    // Adding the route may have counted as a change too, so the counter is set to zero to see the
    // removal alone.
    box->inputChanges = 0;
    box->removeInputRoute(2, target, 0);
    EXPECT_EQ(box->inputChanges, 1);
    // Bringing the input configuration up to date leaves just the main port, since port 2 has no
    // route any more.
    box->updateInputConfig();
    EXPECT_EQ(box->inputPorts.count, 1);
}

// ---- mended faults ---------------------------------------------------------------

TEST_F(ProcessBaseTest, SeventeenthDownlinkOfALeafIsRefused) {
    auto* src = node<SourceLeaf>();
    std::vector<SinkLeaf*> sinks;
    // A leaf has room for 16 downlinks. The last sink is refused on both sides: the source does
    // not count it, and the sink gets no source entry.
    for (int i = 0; i < 17; ++i) {
        sinks.push_back(node<SinkLeaf>());
        src->attachDownlink(sinks.back(), 0, 0);
    }
    EXPECT_EQ(src->downlinkCount, 16);
    EXPECT_EQ(sinks[16]->mainPort->sources.count, 0);
    // Detaching closes the gap, so the entries stay dense: the link to sink 4 moves from position
    // 4 to 3, the later ones follow, and the last entry becomes null. Code must not keep a
    // downlink position across a detach.
    src->detachDownlink(sinks[3], 0, 0);
    EXPECT_EQ(src->outputPortData[3], &sinks[4]->mainPort->sources[0]);
    EXPECT_EQ(src->outputPortData[15], nullptr);
}

TEST_F(ProcessBaseTest, FailedOrMissingProcessesAreNeverWired) {
    auto* src = node<SourceLeaf>();
    auto* broken = node<SinkLeaf>();
    broken->setInitFailed(true);
    src->attachDownlink(broken, 0, 0);
    src->attachDownlink(nullptr, 0, 0);
    EXPECT_EQ(src->downlinkCount, 0);
    EXPECT_EQ(broken->mainPort->sources.count, 0);
    // A failed node is refused as the producer as well, not just as the consumer.
    broken->attachDownlink(src, 0, 0);
    EXPECT_EQ(broken->downlinkCount, 0);
    auto* box = node<SinkLeaf>();
    box->leaf = false;
    box->attachChildOutput(broken);
    box->attachChildOutput(nullptr);
    EXPECT_EQ(box->childOutputs.count, 0);
    box->addInputRoute(0, nullptr, 0);
    EXPECT_EQ(box->mainPort->routes.count, 0);
    // Detaching what was never attached must simply return; reaching the end of the test is the
    // check.
    box->detachChildOutput(nullptr);
    box->removeInputRoute(0, nullptr, 0);
}

TEST_F(ProcessBaseTest, CreateProcessMarksAProcessWhoseInitFailed) {
    FailingDef* def = nullptr;
    ASSERT_EQ(tryMake(audio, TagFailingDef, "modBroken", {}, def), 0);
    CAudioProcessEnv env;
    CPtrKeeper<CAudioProcessBase*> keeper;
    static const CString name("plugin.modBroken");
    // An error from init does not empty the keeper. The process stays there, marked as failed and
    // with its element index set, so the caller still owns it while attachDownlink refuses to wire
    // it.
    const long err = def->createProcess(keeper, &name, &env, 0, 3, &manager, false, false);
    EXPECT_EQ(message(err), "Broken.");
    ASSERT_TRUE(keeper);
    EXPECT_TRUE(keeper->isInitFailed());
    EXPECT_EQ(keeper->elementIndex, 3);
    auto* src = node<SourceLeaf>();
    src->attachDownlink(keeper.get(), 0, 0);
    EXPECT_EQ(src->downlinkCount, 0);
}

TEST_F(ProcessBaseTest, LatencyChangeAtARateWithoutCrossfadeSamples) {
    // At 10 Hz the stages' crossfade is round(0.015 * 10) = 0 samples long.
    auto* a = node<SourceLeaf>();
    auto* b = node<SourceLeaf>();
    auto* sink = node<SinkLeaf>();
    a->attachDownlink(sink, 0, 0);
    b->attachDownlink(sink, 0, 0);
    a->setOutput(10.0, 1, 8);
    b->setOutput(10.0, 1, 4);
    // Source a is silent and only provides the larger latency, so the recorded sum is b alone,
    // delayed by 8 - 4 = 4 samples.
    a->signal = [](int, long) { return 0.0; };
    b->signal = [](int, long t) { return double(t + 1); };
    for (int k = 0; k < 2; ++k) {
        a->produce(8);
        b->produce(8);
        sink->process();
    }
    ASSERT_NE(sink->delayers[0], nullptr);
    EXPECT_EQ(sink->delayers[0]->delay.crossfadeLength, 0);
    b->setOutput(10.0, 1, 6); // the line holds audio: a change from 4 to 2 samples of delay
    for (int k = 0; k < 3; ++k) {
        a->produce(8);
        b->produce(8);
        sink->process();
    }
    // With a crossfade of 0 samples, a fade step calculated by dividing by its length would be
    // infinite or NaN, so each recorded value must be finite.
    for (double v : sink->recorded)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(sink->delayers[0]->delay.outTap.delay, 2);
    // Five blocks of 8 make 40 samples. The last one of b is 39 + 1 = 40, and two samples earlier
    // it was 38.
    EXPECT_EQ(sink->recorded.back(), double(40 - 2)); // settled on the new delay
}

// ---- internal events ---------------------------------------------------------------

TEST_F(ProcessBaseTest, EventsFireAtTheUpdateStepAfterTheirTime) {
    auto* src = node<SourceLeaf>();
    auto* sink = node<SinkLeaf>();
    src->attachDownlink(sink, 0, 0);
    src->setOutput(1000.0, 1, 0);
    src->produce(10);
    sink->process(); // configures at 1000 Hz: blocks of 10 samples are 0.01 s

    // An event sets its flag to true when it fires. The node keeps the address, so the flag must
    // exist until the event has fired or been cleared.
    bool now = false, later = false;
    sink->probe = &now;
    ASSERT_TRUE(sink->scheduleIntEvent(0.0, &now));
    ASSERT_TRUE(sink->scheduleIntEvent(0.025, &later));
    src->produce(10);
    sink->process();
    EXPECT_TRUE(now);
    EXPECT_TRUE(sink->seenFlag); // fired before update ran
    int blocks = 0;
    // The limit of 10 blocks ends the loop even if the event does not fire; the count checked
    // below then fails instead of the test hanging.
    while (!later && blocks < 10) {
        src->produce(10);
        sink->process();
        ++blocks;
    }
    // ceil(0.025 / 0.01) = 3 steps count the time down (the first ran in the block that
    // fired the other event); the step of the block after them fires it.
    EXPECT_EQ(blocks, 3);
    // With both events fired, nothing is left that would need another update step.
    EXPECT_FALSE(sink->updatePending);
}

TEST_F(ProcessBaseTest, ClearingEventsClearsUpdatePendingAndTheTableIsBounded) {
    auto* sink = node<SinkLeaf>();
    bool flag = false;
    int accepted = 0;
    // The node refuses an event when its table is full, and the limit of 2000 ends the loop in
    // case it does not. No block is processed here, so the events just pile up.
    while (accepted < 2000 && sink->scheduleIntEvent(1.0, &flag))
        ++accepted;
    EXPECT_EQ(accepted, CAudioProcessBase::MaxEventChunks * CAudioProcessBase::EventChunkSize);
    EXPECT_TRUE(sink->updatePending);
    // Clearing discards the events without firing them: flag stays false, and with no event
    // waiting the node has no update pending.
    sink->clearIntEvents();
    EXPECT_FALSE(sink->updatePending);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(sink->scheduleIntEvent(1.0, &flag)); // freed events are reused
    // The table was already at its largest, so the new event must have taken a freed place, not a
    // new chunk.
    EXPECT_EQ(sink->intEvents.chunkCount, CAudioProcessBase::MaxEventChunks);
}

TEST_F(ProcessBaseTest, LocalChangeMasksAreAllChangedDuringAConfigurationUpdate) {
    auto* src = node<SourceLeaf>();
    struct MaskSink : SinkLeaf {
        void update() override { seen = mask; }
        // Starts at 5, neither -1 nor 0, so both checks below prove that the node wrote the mask:
        // all bits set before update and cleared after it.
        int mask = 5;
        int seen = 0;
    };
    auto* sink = node<MaskSink>();
    sink->addLocalChangeMask(&sink->mask);
    src->attachDownlink(sink, 0, 0);
    src->setOutput(44100.0, 1, 0);
    src->produce(4);
    sink->process();
    EXPECT_EQ(sink->seen, -1);
    EXPECT_EQ(sink->mask, 0);
}

} // namespace
} // namespace zek::test::audio_process_base_test

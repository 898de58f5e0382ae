/*
 * Pushes audio blocks by hand through a process graph so that a test can compare what comes out
 * with what went in. Definitions come from pass and node, create turns one into a live process,
 * and leafNode adds a source or a sink. None of these helpers links the processes, so a test does
 * that itself and calls setOutput on the source before run. During run the source fills its output
 * ports, the pass leaves forward the same buffers by reference count, and the sink copies the
 * samples into vectors.
 */
#pragma once
// Fixture of the process-graph tests: an instance with a parameter collector, pass-through
// member processes in place of the processing modules, a multichannel source and a sink.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AudioParamObjTestSupport.h"
#include "AudioProcessNames.h"
#include "CAudioProcess.h"
#include "CAudioProcessDef.h"

namespace zek::test {

// A leaf that hands its main port's blocks on unchanged and counts what it did.
class PassLeaf : public CAudioProcessBase {
public:
    // Ids start at 1 and follow construction order. The counter is shared by the whole test
    // program and the fixture does not reset it, so compare ids with each other, not with fixed
    // numbers.
    PassLeaf() : id(++nextId) {}
    void update() override {
        // Formats are copied only while a configuration is under way; any other update leaves the
        // outputs as they are.
        if (!configuring) return;
        outputSampleRate = sampleRate;
        outputBlockCount = mainPort->blockCount;
        for (int i = 0; i < outputBlockCount; ++i) {
            outputBlocks[i].channel = mainPort->combinedBlocks[i].channel;
            outputBlocks[i].group = mainPort->combinedBlocks[i].group;
            outputBlocks[i].latency = mainPort->combinedBlocks[i].latency;
        }
        for (int d = 0; d < downlinkCount; ++d)
            outputPortData[d]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
    }
    void process() override {
        acquireInputData();
        ++blocks;
        for (int i = 0; i < outputBlockCount; ++i) {
            // Input is read by position but output is addressed by channel number: a block at
            // position 0 carrying channel 3 goes to blockIndex[3].
            dspblk data = mainPort->blockSlots[i]->data;
            for (int d = 0; d < downlinkCount; ++d) {
                CAudioBlock* target = outputPortData[d]->blockIndex[outputBlocks[i].channel];
                // Each downlink's port holds its own reference to the one shared buffer. It is
                // taken before closeInputData ends the access to the input.
                CDSPBlockManager::addRef(data);
                target->data = data;
            }
        }
        for (int d = 0; d < downlinkCount; ++d)
            outputPortData[d]->sampleCount = blockLength;
        closeInputData();
    }

    static inline int nextId = 0;
    int id;
    int blocks = 0;
};

// Registered under a tag, so the tree can build it by name; each process it creates is a new
// PassLeaf.
class PassDef : public CAudioProcessDefBase {
public:
    static CObject* create() { return new PassDef; }
    CAudioProcessBase* createProcessObject() const override { return new PassLeaf; }
};
constexpr char TagPass[] = "test:pass";

// A leaf that writes fresh buffers: channel c, sample t holds c * 1000 + t.
class SourceNode : public CAudioProcessBase {
public:
    void setOutput(double rate, std::vector<int> const& groups) {
        outputSampleRate = rate;
        outputBlockCount = int(groups.size());
        for (int i = 0; i < outputBlockCount; ++i) {
            // Channel numbers equal positions here, which is why produce can index blockIndex with
            // i directly.
            outputBlocks[i].channel = i;
            outputBlocks[i].group = groups[i];
            outputBlocks[i].latency = 0;
        }
        for (int d = 0; d < downlinkCount; ++d)
            outputPortData[d]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
    }
    // The remainder keeps the time part at 996 or less, so channels never overlap: channel 2 at
    // sample 1000 gives 2000 + 3 = 2003.
    static double value(int channel, long t) { return channel * 1000.0 + double(t % 997); }
    void produce(int n) {
        for (int i = 0; i < outputBlockCount; ++i) {
            dspblk b = blockManager->alloc(n * 8);
            for (int s = 0; s < n; ++s)
                b[s] = value(i, time + s);
            // The reference from alloc has no port to go to here, so it is given back at once.
            if (downlinkCount == 0) CDSPBlockManager::release(b);
            for (int d = 0; d < downlinkCount; ++d) {
                // The first downlink takes over the reference from alloc and each further one adds
                // its own: three downlinks mean one alloc and two addRef calls.
                if (d > 0) CDSPBlockManager::addRef(b);
                outputPortData[d]->blockIndex[i]->data = b;
                outputPortData[d]->sampleCount = n;
            }
        }
        // Advanced only after the channel loop, so all channels of a block start at the same time
        // and the next block continues without a gap.
        time += n;
    }
    long time = 0;
};

// Records every channel of its main port, by channel number.
class SinkNode : public CAudioProcessBase {
public:
    void process() override {
        acquireInputData();
        for (int p = 0; p < mainPort->blockCount; ++p) {
            CAudioBlock const* b = mainPort->blockSlots[p];
            std::vector<double>& out = recorded[b->channel];
            // Samples are appended, so successive runs form one continuous recording. A block
            // without data is recorded as -1.0, which the source never produces because its values
            // are not negative.
            for (int s = 0; s < blockLength; ++s)
                out.push_back(b->data ? b->data[s] : -1.0);
            groups[b->channel] = b->group;
        }
        closeInputData();
    }
    std::map<int, std::vector<double>> recorded;
    std::map<int, int> groups;
};

class GraphTest : public ParamObjTest {
protected:
    void SetUp() override {
        // Must come first, since it creates the env and collector that are stored in penv below.
        ParamObjTest::SetUp();
        ASSERT_EQ(registerAudioProcessClasses(), 0);
        registerOnce(TagPass);
        // The node tag belongs to the module library; a stand-in only while that is absent.
        if (!CObject::Creators.findNode(CString(names::TagModNode))) {
            ASSERT_EQ(CObject::registerCreator(names::TagModNode, &PassDef::create, &CObject::DefHandlers),
                      0);
            ownNodeTag = true;
        }
        penv.audioEnv = env;
        penv.collector = collector;
    }
    void TearDown() override {
        // Processes are disconnected in reverse order of creation, and all of them before the
        // first is destroyed, so no link is left to a destroyed neighbour. The null check covers a
        // create call that failed, because its empty result is stored too.
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
            if (*it) (*it)->disconnect();
        owned.clear();
        keepers.clear();
        // Erased only if this test registered it, so a creator that was already there survives.
        // TagPass stays registered, and registerOnce skips it in later tests.
        if (ownNodeTag) CObject::Creators.erase(CString(names::TagModNode));
        ParamObjTest::TearDown();
    }
    static void registerOnce(char const* tag) {
        if (!CObject::Creators.findNode(CString(tag))) {
            ASSERT_EQ(CObject::registerCreator(tag, &PassDef::create, &CObject::DefHandlers), 0);
        }
    }

    template <class T> T* defChild(CObject* parent, char const* tag, char const* name, Attrs attrs = {}) {
        T* out = nullptr;
        EXPECT_EQ(tryMake(parent, tag, name, attrs, out), 0) << name;
        return out;
    }
    CAudioProcessDefBase* pass(CObject* parent, char const* name, char const* bypassId = "-1",
                               Attrs extra = {}) {
        std::vector<std::pair<char const*, char const*>> attrs = {{"bypass-state-id", bypassId}};
        // Extras are written to the map last, so an extra bypass-state-id replaces the bypassId
        // argument.
        for (auto const& a : extra)
            attrs.push_back(a);
        CAttributeMap map;
        for (auto const& [k, v] : attrs)
            map[CString(k)].assignOptimal(CString(v));
        CAudioProcessDefBase* out = nullptr;
        EXPECT_EQ(parent->createChild(out, TagPass, name, false, &map, nullptr), 0) << name;
        return out;
    }
    CAudioProcessDefBase* node(CObject* parent, char const* name) {
        return defChild<CAudioProcessDefBase>(parent, names::TagModNode, name, {{"bypass-state-id", "-1"}});
    }
    // A global number parameter declared as a child of a definition.
    void param(CObject* parent, char const* name, char const* defValues, char const* maxValue = "100000") {
        CAudioParamDef* def = nullptr;
        EXPECT_EQ(tryMake(parent, names::TagAudioParam, name,
                          {{"element-size", "1"},
                           {"is-storable", "true"},
                           {"converter", "shared::audio.paramcvt.real"},
                           {"min-values", "0"},
                           {"max-values", maxValue},
                           {"def-values", defValues}},
                          def),
                  0)
            << name;
    }

    // Creates a top-level process of a definition; kept until the test ends.
    CAudioProcessBase* create(CAudioProcessDefBase const* def, char const* name) {
        // The name is held on the heap because createProcess receives its address, which must stay
        // valid when names_ grows. The keeper is held the same way.
        names_.push_back(std::make_unique<CString>(name));
        keepers.push_back(std::make_unique<CPtrKeeper<CAudioProcessBase*>>());
        EXPECT_EQ(
            def->createProcess(*keepers.back(), names_.back().get(), &penv, 0, 0, &manager, false, false), 0);
        owned.push_back(keepers.back()->get());
        return keepers.back()->get();
    }
    template <class T> T* leafNode() {
        keepers.push_back(std::make_unique<CPtrKeeper<CAudioProcessBase*>>(new T));
        T* n = static_cast<T*>(keepers.back()->get());
        // No definition creates these nodes, so the block manager that produce allocates from is
        // set by hand.
        n->blockManager = &manager;
        owned.push_back(n);
        return n;
    }
    // Runs one block of n samples through source, graph and sink.
    void run(SourceNode* source, CAudioProcessBase* graph, SinkNode* sink, int n) {
        // The order follows the data: each stage reads the ports that the stage before it has just
        // filled.
        source->produce(n);
        graph->process();
        sink->process();
    }

    CDSPBlockManager manager;
    CAudioProcessEnv penv;
    bool ownNodeTag = false;
    std::vector<std::unique_ptr<CString>> names_;
    // Declared after the names so that processes go first.
    std::vector<std::unique_ptr<CPtrKeeper<CAudioProcessBase*>>> keepers;
    std::vector<CAudioProcessBase*> owned;
};

} // namespace zek::test

#pragma once
// Helpers of the plain-process and module tests that need no object tree: a source
// process that delivers computed blocks, a sink that keeps what arrives, parameter
// storages filled with given values, and an owner of the test's processes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CAudioParamStorage.h"
#include "CAudioProcessBase.h"

namespace zek::test::plainmod {

// Writes fresh blocks computed by signal(channel, t); each downlink gets a reference.
class Source : public CAudioProcessBase {
public:
    using Signal = std::function<double(int channel, long t)>;

    void setOutput(double rate, std::vector<int> const& channelIds, int latency = 0,
                   std::vector<int> const& groups = {}) {
        outputSampleRate = rate;
        outputBlockCount = (int)channelIds.size();
        for (int i = 0; i < outputBlockCount; ++i) {
            outputBlocks[i].channel = channelIds[i];
            outputBlocks[i].group = i < (int)groups.size() ? groups[i] : 0;
            outputBlocks[i].latency = latency;
        }
        for (int d = 0; d < downlinkCount; ++d)
            outputPortData[d]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
    }
    void produce(int n) {
        last.assign(outputBlockCount, nullptr);
        for (int i = 0; i < outputBlockCount; ++i) {
            dspblk b = blockManager->alloc(n * 8);
            for (int s = 0; s < n; ++s)
                b[s] = signal(outputBlocks[i].channel, time + s);
            last[i] = b;
            if (downlinkCount == 0) CDSPBlockManager::release(b);
            for (int d = 0; d < downlinkCount; ++d) {
                if (d > 0) CDSPBlockManager::addRef(b);
                CAudioProcessPortData* pd = outputPortData[d];
                pd->blockIndex[outputBlocks[i].channel]->data = b;
                pd->sampleCount = n;
            }
        }
        time += n;
    }

    Signal signal = [](int channel, long t) { return 1000.0 * (channel + 1) + double(t); };
    long time = 0;
    std::vector<dspblk> last; // the blocks of the latest produce()
};

// Keeps, per input position of its port 0, the channel, group, block and samples.
class Sink : public CAudioProcessBase {
public:
    struct Channel {
        int channel = 0;
        int group = 0;
        int latency = 0;
        dspblk block = nullptr;
        std::vector<double> samples;
    };
    void process() override {
        acquireInputData();
        got.clear();
        for (int k = 0; k < mainPort->blockCount; ++k) {
            Channel c;
            c.channel = mainPort->combinedBlocks[k].channel;
            c.group = mainPort->combinedBlocks[k].group;
            c.latency = mainPort->combinedBlocks[k].latency;
            CAudioBlock const* b = mainPort->blockSlots[k];
            c.block = b ? b->data : nullptr;
            if (c.block) c.samples.assign(c.block, c.block + blockLength);
            got.push_back(c);
        }
        closeInputData();
    }
    std::vector<Channel> got;
};

// A numeric storage (element size 1) with the given defaults and the values of group.
inline void fillStorage(CAudioParamStorage& s, std::vector<double> const& values,
                        std::vector<double> const& defs = {}, int group = 0) {
    CAudioParamStorageInfo layout;
    layout.elementSize = 1;
    if (!s.isDefined()) s.setInfo(layout);
    s.setDefElements(defs.data(), (int)defs.size(), nullptr);
    CAudioParamChangeData change;
    change.group = group;
    change.count = (int)values.size();
    change.truncate = true;
    change.layout = layout;
    change.values = values.data();
    s.setElements(change);
}

// Owns the processes of one test and destroys them producers first, before the
// block manager.
class Graph {
public:
    ~Graph() {
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            (*it)->disconnect();
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            delete *it;
    }
    template <class T> T* add() {
        T* n = new T;
        n->blockManager = &manager;
        nodes.push_back(n);
        return n;
    }
    CDSPBlockManager manager;
    std::vector<CAudioProcessBase*> nodes;
};

} // namespace zek::test::plainmod

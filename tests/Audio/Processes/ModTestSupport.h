#pragma once
// Fixture of the processing-module tests: an instance with its audio environment,
// parameter collector and DSP context, a source that feeds a process and a sink that
// records what comes out of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Audio/AudioParamObjTestSupport.h"
#include "CAudioProcessBase.h"
#include "CAudioProcessDef.h"
#include "CDCDAWContext.h"
#include "Processes/AudioModules.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, unsigned long),
                                                         void (*)(const volatile void*));
#endif

namespace zek::test {

// Counts the system allocations made on this thread while armed (sanitizer builds,
// where the pool hands every block to the system allocator; elsewhere unavailable).
class SystemAllocCounter {
public:
    static bool available() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        return installed;
#else
        return false;
#endif
    }
    static void arm() {
        count() = 0;
        armed() = true;
    }
    static int disarm() {
        armed() = false;
        return count();
    }

private:
    static bool& armed() {
        static thread_local bool a = false;
        return a;
    }
    static int& count() {
        static thread_local int c = 0;
        return c;
    }
    static void onMalloc(const volatile void*, unsigned long) {
        if (armed()) ++count();
    }
    static void onFree(const volatile void*) {}
};

// A leaf that writes fresh blocks computed from (channel, sample time).
class ModSource : public CAudioProcessBase {
public:
    using Signal = std::function<double(int channel, long t)>;

    void setOutput(double rate, int channels, int latency) {
        outputSampleRate = rate;
        outputBlockCount = channels;
        for (int i = 0; i < channels; ++i) {
            outputBlocks[i].channel = i;
            outputBlocks[i].group = 0;
            outputBlocks[i].latency = latency;
        }
        for (int d = 0; d < downlinkCount; ++d)
            outputPortData[d]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
    }
    void produce(int n) {
        for (int i = 0; i < outputBlockCount; ++i) {
            dspblk b = blockManager->alloc(n * 8);
            for (int s = 0; s < n; ++s)
                b[s] = signal(outputBlocks[i].channel, time + s);
            if (downlinkCount == 0) CDSPBlockManager::release(b);
            for (int d = 0; d < downlinkCount; ++d) {
                if (d > 0) CDSPBlockManager::addRef(b);
                outputPortData[d]->blockIndex[outputBlocks[i].channel]->data = b;
                outputPortData[d]->sampleCount = n;
            }
        }
        time += n;
    }

    Signal signal = [](int, long t) { return double(t); };
    long time = 0;
};

// A leaf that records every block of its main port, per position.
class ModSink : public CAudioProcessBase {
public:
    void process() override {
        acquireInputData();
        for (int k = 0; record && k < mainPort->blockCount; ++k) {
            if ((int)recorded.size() <= k) recorded.resize(k + 1);
            CAudioBlock const* b = mainPort->blockSlots[k];
            for (int s = 0; s < blockLength; ++s)
                recorded[k].push_back(b && b->data ? b->data[s] : 0.0);
            if (b) lastBlocks[k] = b->data;
        }
        closeInputData();
    }
    std::vector<std::vector<double>> recorded;
    dspblk lastBlocks[16] = {};
    bool record = true;
};

class ModTest : public ParamObjTest {
protected:
    void SetUp() override {
        ParamObjTest::SetUp();
        ASSERT_EQ(registerAudioProcessClasses(), 0);
        ASSERT_EQ(registerAudioModuleClasses(), 0);
        processEnv.audioEnv = env;
        processEnv.dspContext = &context;
        processEnv.collector = collector;
        manager = context.getBlockManager(0);
    }
    void TearDown() override {
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            (*it)->disconnect();
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            delete *it;
        nodes.clear();
        ParamObjTest::TearDown();
    }

    template <class T> T* leaf() {
        T* n = new T;
        n->blockManager = manager;
        n->env = &processEnv;
        nodes.push_back(n);
        return n;
    }
    // The process of def under the given full name; null (with a test failure) on error.
    CAudioProcessBase* create(CAudioProcessDefBase const* def, char const* name) {
        names.emplace_back(std::make_unique<CString>(name));
        CPtrKeeper<CAudioProcessBase*> keeper;
        EXPECT_EQ(errorMessage(def->createProcess(keeper, names.back().get(), &processEnv, 0, 0, manager,
                                                  false, false)),
                  "");
        CAudioProcessBase* p = keeper.take();
        if (p) nodes.push_back(p);
        return p;
    }
    // A child declaration of the given tag under parent.
    template <class T = CObject> T* declare(CObject* parent, char const* tag, char const* name, Attrs attrs) {
        T* out = nullptr;
        EXPECT_EQ(errorMessage(tryMake(parent, tag, name, attrs, out)), "") << name;
        return out;
    }

    CAudioProcessEnv processEnv;
    CDCDAWContext context;
    CDSPBlockManager* manager = nullptr;
    std::vector<CAudioProcessBase*> nodes;
    std::vector<std::unique_ptr<CString>> names;
};

} // namespace zek::test

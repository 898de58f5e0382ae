#pragma once
// Leaf processes that host processing modules, with raised-cosine crossfades from a
// module to its rebuilt successor when a smooth parameter change arrives.
#include "CArray.h"
#include "CAudioModule.h"
#include "CAudioProcessBase.h"
#include "CPtr.h"

namespace zek {

// One crossfade curve: s follows 0.5*cos(w*i) by the recurrence s' = c*s - previous.
struct CDSPModXFade {
    double s = 0.0;
    double previous = 0.0;
    double coefficient = 0.0;
};

// Base of every leaf that computes with modules: one module per input channel, or one
// for all channels ("is-terminal-whole"). Owns its slots, their modules and the spare
// modules that crossfades retire. Configured, updated and run on the audio thread only,
// inside the graph's processing; never locks. Spare modules are reused instead of being
// freed, and crossfade buffers come from the block manager's free lists.
class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
    static constexpr int MaxChannels = 16;

    // One slot: the current module and, during a crossfade, the outgoing one.
    struct CModule : public CCheckedObject {
        CPtrKeeper<CAudioModule*> module;
        CPtrKeeper<CAudioModule*> previous;
        bool crossfading = false;
        bool crossfadeDone = false;
        bool restartPending = false;
        int delayRemaining = 0;
        int crossfadeRemaining = 0;
        CArray<CDSPModXFade> faders;
    };

    // One parameter allocation of the definition, addressed by its index.
    struct CModParam : public CCheckedObject {
        int index = 0;
        int changeMask = 0;
        bool smooth = false;
        bool allGroups = false;
        CAudioParamStorage const* storage = nullptr;
    };

    CAudioProcessTerminalBase() = default;
    ~CAudioProcessTerminalBase() override;

    long init() override;
    void clear() override;
    void update() override;

    // A new module of the concrete class, owned by the caller.
    virtual CAudioModule* allocateModule() const = 0;

    void updateModules();
    void constructModule(CPtrKeeper<CAudioModule*>& slot);
    bool startCrossfade(CModule& slot);
    void processCrossfade(CModule& slot);
    void stopCrossfade(CModule& slot);
    // Updates the module for every parameter's current value.
    void updateWhole(CAudioModule& module);
    void stopCrossfades();
    void setModuleParamUpdate(int index, int groupMask);
    void updateProcessSeq();
    void findBlockPtrs(CAudioBlock const*** found, CAudioBlock const*** wanted, int count, int portId);
    void regModuleParam(int index, CAudioParamStorage const*& storage);

    // Hands every block of the output block list to the downlinks (one reference per
    // downlink, the module's own given up).
    void deliverOutputs();

    CAudioBlock* outputBlockList[MaxOutputBlocks] = {};
    int outputBlockListCount = 0;
    bool reconfigureOutputs = false;
    bool refreshOutputList = false;
    bool rebuildSequence = false;
    CStructArray<CModule, 32> slots;
    int processSeqCount = 0;
    CBuffer<CAudioModule*, 48, CZekMemAllocator> processSeq;
    CInitArray<CPtrKeeper<CAudioModule*>, 32> spareModules;
    CArray<CModule*, 32> crossfadingSlots;
    int crossfadeSamples = 0;
    double crossfadeSeconds = 0.0001;
    int highestParamIndex = -1;
    CStructArray<CModParam, 32> moduleParams;

private:
    void retire(CPtrKeeper<CAudioModule*>& holder);
    void configureOutputs(CAudioModule& module, int latency);
    void rebuildOutputList();
};

// The concrete terminal of module class M. M derives from CAudioModule and has a
// non-virtual `void process()` that writes fresh buffers into its outputs.
template <class M> class CAudioProcessTerminal : public CAudioProcessTerminalBase {
public:
    CAudioModule* allocateModule() const override { return new M(); }

    void process() override {
        acquireInputData();
        for (int i = 0; i < processSeqCount; ++i) {
            CAudioModule* module = processSeq[i];
            module->blockLength = blockLength;
            static_cast<M*>(module)->process();
        }
        for (int i = 0; i < crossfadingSlots.count; ++i)
            processCrossfade(*crossfadingSlots[i]);
        deliverOutputs();
        closeInputData();
    }
};

} // namespace zek

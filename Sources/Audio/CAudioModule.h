#pragma once
// The processing module that a terminal process runs: one per channel, or one for all
// channels of the process.
#include "CAudioProcessBase.h"
#include "CBuffer.h"

namespace zek {

class CAudioParamStorage;
class CAudioProcessTerminalBase;

// Base of the processing modules. Owned by a terminal process (its slots and spare
// modules); configured and run on the audio thread only. A module reads its inputs
// through the block slots of the process's main port and writes one fresh sample
// buffer per output block in its process step (a non-virtual `process` of the
// concrete class, called by `CAudioProcessTerminal`).
class CAudioModule : public CCheckedObject {
public:
    static constexpr int MaxInputs = 16;
    static constexpr int MaxOutputs = 32;

    CAudioModule() = default;
    CAudioModule(CAudioModule const&) = delete;
    CAudioModule& operator=(CAudioModule const&) = delete;
    virtual ~CAudioModule() = default;

    // Prepares for the configured inputs and outputs; may raise the outputs' latency.
    virtual long init() { return 0; }
    // Resets the signal state.
    virtual void clear() {}
    // Reads the parameters whose flags are set, or all with the full-update flag.
    virtual void update() {}
    // Points each parameter flag pointer at a flag of its own and fetches storages.
    virtual void regParam0() {}

    // The module's flag of parameter `index`, null when it registered none.
    bool* paramFlag(int index) const {
        return index >= 0 && index < paramFlagCount ? paramFlags[index] : nullptr;
    }

    CAudioProcessTerminalBase* owner = nullptr;
    CAudioProcessEnv* env = nullptr;
    CDSPBlockManager* blockManager = nullptr;
    int group = 0;
    int channel = 0; // -1 in whole mode
    int elementIndex = 0;
    CBuffer<bool*, 48, CZekMemAllocator> paramFlags;
    int paramFlagCount = 0;
    bool fullUpdate = false;
    bool paramsChanged = false;
    CAudioBlock** inputs[MaxInputs] = {};
    int inputCount = 0;
    CAudioBlock outputs[MaxOutputs];
    int outputCount = 0;
    double sampleRate = 0.0;
    int latency = 0;
    int blockLength = 0;
};

} // namespace zek

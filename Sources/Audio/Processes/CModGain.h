#pragma once
// The gain module ("audio:modGain"): output gain, polarity inversion and mute per
// channel group.
#include "CAudioModule.h"
#include "CAudioProcessDef.h"
#include "CAudioProcessTerminal.h"

namespace zek {

class CAudioParamStorage;

// The worker of one channel slot. Owned by its terminal (slot or spare modules); runs
// on the audio thread only. At unity gain it passes its input block on (one reference,
// no sample work); otherwise it writes one new block from the block manager.
class CModGainModule : public CAudioModule {
public:
    static constexpr int ParamGain = 0;
    static constexpr int ParamMute = 1;
    static constexpr int ParamPhaseInvert = 2;

    // Takes its own noise seed from the process-wide counter.
    long init() override;
    // Recomputes muted, active and factor from the three parameters.
    void update() override;
    // Indexes 0 "gain", 1 "mute", 2 "phase-invert".
    void regParam0() override;
    // One block into output 0.
    void process();

    CAudioParamStorage const* gainParam = nullptr;
    bool gainChanged = false;
    CAudioParamStorage const* muteParam = nullptr;
    bool muteChanged = false;
    CAudioParamStorage const* phaseInvertParam = nullptr;
    bool phaseInvertChanged = false;
    bool muted = false;
    bool active = false;
    double factor = 1.0;
    std::uint32_t noiseSeed = 0;
};

// The process object of "audio:modGain": one module per channel.
class CModGain : public CAudioProcessTerminal<CModGainModule> {};

// The definition of "audio:modGain"; shared tree.
class CModGainDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModGain_create();
void CModGain_registerHandlers(CObjectHandlers& handlers);

} // namespace zek

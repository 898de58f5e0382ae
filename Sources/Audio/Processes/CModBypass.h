#pragma once
// The bypass and group-solo module ("audio:modBypass"): per channel its output is the
// processed input, the dry input of port 1, or a near-silent filler.
#include "CAudioModule.h"
#include "CAudioProcessDef.h"
#include "CAudioProcessTerminal.h"

namespace zek {

class CAudioParamStorage;

// The worker of one channel slot. Owned by its terminal; audio thread only. Passing
// the main or the dry block costs one reference; the filler takes one block from the
// block manager. Switches are crossfaded by the terminal (fresh module per change).
class CModBypassModule : public CAudioModule {
public:
    static constexpr int ParamEnable = 0;
    static constexpr int ParamGroupSolo = 1;

    // Takes its own noise seed from the process-wide counter.
    long init() override;
    // Finds the dry slot after a re-link and recomputes pass-main and filler.
    void update() override;
    // Index 0 "enable", index 1 "group-solo".
    void regParam0() override;
    // One block into output 0.
    void process();

    CAudioParamStorage const* enableParam = nullptr;
    bool enableChanged = false;
    CAudioParamStorage const* groupSoloParam = nullptr;
    bool groupSoloChanged = false;
    bool passMain = true;
    bool filler = false;
    std::uint32_t noiseSeed = 0;
    CAudioBlock const** drySlot = nullptr;
};

// The process object of "audio:modBypass": one module per channel.
class CModBypass : public CAudioProcessTerminal<CModBypassModule> {};

// The definition of "audio:modBypass"; shared tree.
class CModBypassDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModBypass_create();
void CModBypass_registerHandlers(CObjectHandlers& handlers);

} // namespace zek

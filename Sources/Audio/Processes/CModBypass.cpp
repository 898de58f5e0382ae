/*
 * Each module picks one of three outputs for its channel: the main input, the dry block or a
 * generated filler. update makes the choice from the enable and solo parameters and leaves it in
 * passMain and filler, which process then follows for every block. After update the two flags are
 * never both set.
 */
#include "Processes/CModBypass.h"

#include "CObjectHandlers.h"
#include "Processes/CModUtil.h"

namespace zek {

long CModBypassModule::init() {
    noiseSeed = modTakeNoiseSeed();
    return 0;
}

void CModBypassModule::regParam0() {
    if (ParamEnable < paramFlagCount) paramFlags[ParamEnable] = &enableChanged;
    if (owner) owner->regModuleParam(ParamEnable, enableParam);
    if (ParamGroupSolo < paramFlagCount) paramFlags[ParamGroupSolo] = &groupSoloChanged;
    if (owner) owner->regModuleParam(ParamGroupSolo, groupSoloParam);
}

void CModBypassModule::update() {
    if (fullUpdate) {
        drySlot = nullptr;
        if (owner && inputCount > 0) {
            CAudioBlock const** found[1] = {};
            CAudioBlock const** wanted[1] = {const_cast<CAudioBlock const**>(inputs[0])};
            // The address of the input 0 slot is the key for the lookup of the dry slot. Without
            // an owner or an input, drySlot stays null.
            owner->findBlockPtrs(found, wanted, 1, 1);
            drySlot = found[0];
        }
    }
    const bool enabled = modParamValue(enableParam, group, elementIndex) >= 0.5;
    passMain = !enabled;
    filler = false;
    // An enabled module with no dry slot has nothing to pass on, so it uses the filler whatever
    // the solo state.
    if (enabled && !drySlot) {
        filler = true;
        return;
    }
    bool anySolo = false;
    bool ownSolo = false;
    if (CAudioParamStorage const* s = groupSoloParam; s && s->isDefined()) {
        for (int g = 0; g < s->getGroupCount(); ++g) {
            double const* v = s->getElementCount(g) > 0 ? s->getGroupValues(g) : nullptr;
            if (!v || v[0] < 0.5) continue;
            anySolo = true;
            if (g == group) ownSolo = true;
        }
    }
    // Solo in another group overrides both the main and the dry path. With only group 1 soloed,
    // modules of groups 0 and 2 turn to filler while group 1 keeps its choice.
    filler = anySolo && !ownSolo;
    if (filler) passMain = false;
}

void CModBypassModule::process() {
    CAudioBlock& out = outputs[0];
    out.data = nullptr;
    CAudioBlock const* src = nullptr;
    if (passMain)
        src = inputCount > 0 && inputs[0] ? *inputs[0] : nullptr;
    else if (!filler)
        src = drySlot ? *drySlot : nullptr;
    if (passMain || !filler) {
        out.data = src ? src->data : nullptr;
        // The output shares the input's block, so it needs a reference of its own.
        if (out.data) CDSPBlockManager::addRef(out.data);
        return;
    }
    out.data = blockManager ? blockManager->alloc(blockLength * (int)sizeof(double)) : nullptr;
    if (out.data) modFillNoise(out.data, blockLength, noiseSeed);
}

CAudioProcessBase* CModBypassDef::createProcessObject() const {
    return new CModBypass;
}

CObject* CModBypass_create() {
    return new CModBypassDef;
}

void CModBypass_registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
}

} // namespace zek

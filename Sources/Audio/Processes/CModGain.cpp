/*
 * Scales one channel by a factor that update() folds from gain, polarity and mute, so that
 * process() only has to choose a path. It hands the input block on, fills a new block with noise
 * while muted, or multiplies the input into a new block. process() reads just the cached muted,
 * active and factor, so a parameter change has no effect until update() has run.
 */
#include "Processes/CModGain.h"

#include <cmath>
#include <limits>

#include "CObjectHandlers.h"
#include "Processes/CModUtil.h"

namespace zek {

long CModGainModule::init() {
    noiseSeed = modTakeNoiseSeed();
    return 0;
}

void CModGainModule::regParam0() {
    struct Reg {
        int index;
        CAudioParamStorage const** storage;
        bool* flag;
    } regs[] = {{ParamGain, &gainParam, &gainChanged},
                {ParamMute, &muteParam, &muteChanged},
                {ParamPhaseInvert, &phaseInvertParam, &phaseInvertChanged}};
    for (Reg const& r : regs) {
        // The flag table is sized by the definition's highest index.
        if (r.index < paramFlagCount) paramFlags[r.index] = r.flag;
        if (owner) owner->regModuleParam(r.index, *r.storage);
    }
}

void CModGainModule::update() {
    muted = modParamValue(muteParam, group, elementIndex) >= 0.5;
    const double sign = modParamValue(phaseInvertParam, group, elementIndex) >= 0.5 ? -1.0 : 1.0;
    factor = muted ? 0.0 : modParamValue(gainParam, group, elementIndex) * sign;
    // Gain 1 without inversion gives factor 1 and passes through; with inversion it gives -1,
    // which is 2 away from 1 and needs the multiply.
    active = muted || std::fabs(factor - 1.0) > std::numeric_limits<double>::epsilon();
}

void CModGainModule::process() {
    CAudioBlock& out = outputs[0];
    CAudioBlock const* in = inputCount > 0 && inputs[0] ? *inputs[0] : nullptr;
    const int n = blockLength;
    if (!active) {
        out.data = in ? in->data : nullptr;
        // Input and output now share one block, so the output takes a reference of its own.
        if (out.data) CDSPBlockManager::addRef(out.data);
        return;
    }
    out.data = blockManager ? blockManager->alloc(n * (int)sizeof(double)) : nullptr;
    if (!out.data) return;
    if (muted) {
        modFillNoise(out.data, n, noiseSeed);
        return;
    }
    if (!in || !in->data) {
        for (int i = 0; i < n; ++i)
            out.data[i] = 0.0;
        return;
    }
    const double f = factor;
    for (int i = 0; i < n; ++i)
        out.data[i] = in->data[i] * f;
}

CAudioProcessBase* CModGainDef::createProcessObject() const {
    return new CModGain;
}

CObject* CModGain_create() {
    return new CModGainDef;
}

void CModGain_registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
}

} // namespace zek

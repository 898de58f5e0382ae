#pragma once
// Small helpers shared by the processing modules: rounding of choosing parameter
// values, the frame's rule for reading a module's parameter value, the filler noise
// that stands in for silence, and handing a sample block on to the downlinks.
#include <cmath>
#include <cstdint>

#include "CAudioEnv.h"
#include "CAudioParamStorage.h"
#include "CAudioProcessBase.h"

namespace zek {

// Rounds half away from zero and clamps to lo..hi; NaN gives lo. Values from presets
// may be anything, so the clamp comes before the conversion.
inline int modRound(double v, int lo, int hi) {
    if (!(v == v)) return lo;
    const double r = v >= 0.0 ? v + 0.5 : v - 0.5;
    if (r <= double(lo)) return lo;
    if (r >= double(hi) + 1.0) return hi;
    const int i = int(r);
    return i < lo ? lo : (i > hi ? hi : i);
}

// A module's value of a parameter: group and element unless the storage holds a single
// one; an undefined or missing storage reads 0.0.
inline double modParamValue(CAudioParamStorage const* s, int group, int element) {
    if (!s) return 0.0;
    const CAudioParamStorageInfo& info = s->getInfo();
    return s->getElementValue(info.isSingleGroup ? 0 : group, info.isSingleElement ? 0 : element, 0.0);
}

// Element e of group 0 of a storage (element size stride), or null when it has none.
inline double const* modGroup0Element(CAudioParamStorage const* s, int e) {
    if (!s || !s->isDefined() || s->getGroupCount() < 1 || e < 0 || e >= s->getElementCount(0))
        return nullptr;
    double const* values = s->getGroupValues(0);
    const int es = s->getInfo().elementSize > 0 ? s->getInfo().elementSize : 1;
    return values ? values + (long)e * es : nullptr;
}

// Takes the next noise seed from the process-wide counter.
inline std::uint32_t modTakeNoiseSeed() {
    return CAudioEnv::rndinit.fetch_add(1u, std::memory_order_relaxed);
}

// Fills n samples with +-1e-11 whose sign follows bit 23 of a linear congruential
// sequence; the seed carries over to the next block.
inline void modFillNoise(double* out, int n, std::uint32_t& seed) {
    for (int i = 0; i < n; ++i) {
        seed = seed * 30013u + 30011u;
        out[i] = double(seed & 0x800000u) * 2.384185791015625e-18 - 1e-11;
    }
}

// Hands block b on as `channel` to every downlink of process p that knows that
// channel. With ownRef the caller's reference goes to the first taker (or is released
// when nobody takes it); otherwise every taker gets a reference of its own.
inline void modHandOn(CAudioProcessBase& p, dspblk b, int channel, bool ownRef) {
    bool handed = false;
    if (b && channel >= 0 && channel < CAudioProcessPortData::MaxBlocks)
        for (int d = 0; d < p.downlinkCount; ++d) {
            CAudioProcessPortData* pd = p.outputPortData[d];
            CAudioBlock* target = pd ? pd->blockIndex[channel] : nullptr;
            if (!target) continue;
            if (handed || !ownRef) CDSPBlockManager::addRef(b);
            handed = true;
            if (target->data) CDSPBlockManager::release(target->data);
            target->data = b;
        }
    if (b && ownRef && !handed) CDSPBlockManager::release(b);
}

// Sets the block length of every downlink.
inline void modSetDownlinkLength(CAudioProcessBase& p, int n) {
    for (int d = 0; d < p.downlinkCount; ++d)
        if (p.outputPortData[d]) p.outputPortData[d]->sampleCount = n;
}

} // namespace zek

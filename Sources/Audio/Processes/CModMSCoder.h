#pragma once
// The mid/side coder ("audio:modMSCoder"): turns each complete pair of internal
// channels into mid and side (encoder) or back (decoder); other channels pass.
#include "CArray.h"
#include "CAudioProcessBase.h"
#include "CAudioProcessDef.h"

namespace zek {

class CAudioParamStorage;

// side = (b - a) * -0.5, mid = b + side; the outputs must not overlap the inputs.
void DSP_msenc(double const* a, double const* b, double* mid, double* side, int n);
// a = mid + side, b = mid - side; the outputs must not overlap the inputs.
void DSP_msdec(double const* mid, double const* side, double* a, double* b, int n);

// A plain graph process. Passing channels cost reference counts only; each pair takes
// two new blocks from the block manager. update() and process() run on the audio
// thread inside the graph, without locks; the pair table grows from the pool only when
// the pairs change.
class CModMSCoder : public CAudioProcessBase {
public:
    using Transform = void (*)(double const*, double const*, double*, double*, int);

    // One complete pair (or, while the table is built, a pair still missing its second).
    struct CChannelPair {
        int pair = 0;  // pair number minus 1
        int first = 0; // input position of the lower channel
        int second = -1;
        CAudioBlock** firstSource = nullptr;
        CAudioBlock** secondSource = nullptr;
        CAudioBlock firstOut;
        CAudioBlock secondOut;
    };

    void update() override;
    void process() override;
    // Index 0 "pairs", 1 "mode", 2 "bypass".
    void regParam0() override;

    CAudioParamStorage const* pairs = nullptr;
    int pairsChanged = 0;
    CAudioParamStorage const* mode = nullptr;
    int modeChanged = 0;
    CAudioParamStorage const* bypass = nullptr;
    int bypassChanged = 0;
    Transform transform = &DSP_msenc;
    CArray<CChannelPair, 8> pairTable;
    int passList[MaxPositions] = {};
    int passCount = 0;

private:
    void rebuildPairs();
};

// The definition of "audio:modMSCoder"; shared tree.
class CModMSCoderDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModMSCoder_create();
void CModMSCoder_registerHandlers(CObjectHandlers& handlers);

} // namespace zek

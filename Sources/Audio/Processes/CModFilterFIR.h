#pragma once
// The FIR filter module ("audio:modFilterFIR"): per channel it asks the filter
// generators of its generator array for a kernel and convolves its input with it.
#include "CArray.h"
#include "CAudioModule.h"
#include "CAudioProcessDef.h"
#include "CAudioProcessTerminal.h"
#include "CDSPBruteConvolver.h"
#include "CDSPConvolver.h"
#include "CMap.h"
#include "CPtr.h"
#include "Filters/CAudioFilterGen.h"

namespace zek {

class CAudioFilterGenArray;
class CAudioParamStorage;

// The worker of one channel slot. Owned by its terminal (slot or spare modules);
// everything runs on the audio thread. update() rebuilds the kernel and the
// convolvers (a parameter change gets a fresh module that the terminal crossfades
// to); process() allocates only its output block from the block manager's free
// lists, and nothing in pass-through. A rebuild takes its memory from the block
// manager and from storage the module keeps between updates, so that once both
// are warm it makes no allocation at all.
class CModFilterFIRModule : public CAudioModule {
public:
    // Allocation indexes of the parameters with fixed roles.
    static constexpr int AllocCount = 0;
    static constexpr int AllocIndex = 1;
    static constexpr int AllocLatency = 2;
    static constexpr int AllocFixSR = 3;
    static constexpr int DefaultBlockExponent = 7;
    static constexpr int MaxBlockExponent = 14;
    static constexpr double FixedSampleRate = 44100.0;

    using ValueArray = CAudioFilterGen::ValueArray;

    CModFilterFIRModule() = default;
    // The convolvers first, then the further storages and the name map.
    ~CModFilterFIRModule() override;

    // Finds the generator array and the further parameters; effective once.
    long init() override;
    // Restarts the convolvers from their next input sample.
    void clear() override;
    // Builds the kernel and the convolvers for the current values; sets the latency.
    void update() override;
    // Registers the four fixed parameters (allocation indexes 0 to 3).
    void regParam0() override;

    // Filters one block of the input slot into the first output.
    void process();
    void updateParams();
    void combinePoints(int& step, int position, ValueArray& joined, double const*& points, int& total,
                       ValueArray& values) const;

    // The value of a parameter for this module at element offset i.
    double paramValue(CAudioParamStorage const* storage, int offset, double fallback) const;
    CDCDAWContext* getDSPContext() const;

    CAudioParamStorage const* countStorage = nullptr;
    bool countChanged = false;
    CAudioParamStorage const* indexStorage = nullptr;
    bool indexChanged = false;
    CAudioParamStorage const* latencyStorage = nullptr;
    bool latencyChanged = false;
    CAudioParamStorage const* fixSRStorage = nullptr;
    bool fixSRChanged = false;
    bool needsInit = true;
    bool isZeroLatency = false;
    CAudioFilterGen::NameMap nameMap;
    cptr<CAudioFilterGenArray const*> genArray;
    CArray<CAudioParamStorage const*, 32> storages;
    bool sharedChanged = false;
    CDSPBlockObject<CDSPConvolver> convolver;
    CDSPBlockObject<CDSPBruteConvolver> bruteConvolver;
    // Kept between updates for their storage: the generators' filters and values.
    CAudioFilterStack stack;
    ValueArray values;
    int pointPositions[3] = {-1, -1, -1};
    int derivedCount = 0;
    int derivedPositions[4] = {-1, -1, -1, -1};

private:
    // The storage for allocation index, never null: a missing allocation logs and
    // reads as the shared empty storage.
    void registerParam(int index, CAudioParamStorage const*& storage, bool* flag);
};

// The process object of "audio:modFilterFIR": one module per channel.
class CModFilterFIR : public CAudioProcessTerminal<CModFilterFIRModule> {};

// The definition of "audio:modFilterFIR"; shared tree, read-only after init.
class CModFilterFIRDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcessObject() const override;
};

// Factory and registrar of the class table row "audio:modFilterFIR".
CObject* CModFilterFIR_create();
void CModFilterFIR_registerHandlers(CObjectHandlers& handlers);

} // namespace zek

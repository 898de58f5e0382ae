#pragma once
// The multiband process: splits its input into frequency bands with low-pass,
// high-pass and pre sub-processes and runs one copy of its definition's process per band.
#include "CArray.h"
#include "CAudioProcessBase.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

// Stands in the graph for a definition with "is-multiband". Owns its bands and, through
// them, every band and splitter process; the band processes are its child outputs.
// `init` runs where the process is created; everything else on the thread that drives
// the graph (the audio thread), inside the graph's processing; never locks.
class CAudioProcessMB : public CAudioProcessBase {
public:
    using CProcessList = CInitArray<CPtrKeeper<CAudioProcessBase*>, 32>;

    struct CBand : public CCheckedObject {
        unsigned number = 0;
        CArray<bool, 32> ports; // wired input ports; no trailing false entries
        CProcessList pre;
        CProcessList lp;
        CProcessList hp;
        CPtrKeeper<CAudioProcessBase*> bandProcess;
    };

    CAudioProcessMB();
    ~CAudioProcessMB() override;

    long init() override;
    void clear() override;
    void update() override;
    void process() override;
    void disconnect() override;

    // The band count that the parameters ask for, at least 1 (crossovers must rise and
    // stay below half the sample rate).
    int computeBandCount() const;
    void updateBandCount(int n);
    void addBand(bool last);
    void removeBand(int b);
    void updateBandInputPorts(CBand& band, bool last, CArray<bool, 32> const& wanted);
    void addBandInputPort(CBand& band, int port, bool last);
    void removeBandInputPort(CBand& band, int port);
    void updateProcessSeq();
    void createProcess(CAudioProcessDefBase const* def, CString const* name,
                       CPtrKeeper<CAudioProcessBase*>& out, int band);

    CString lpName;
    CString hpName;
    CString preName;
    CString bandName;
    CAudioParamStorage const* freqStorage = nullptr;
    int freqChangeMask = 0;
    CAudioParamStorage const* countStorage = nullptr;
    int countChangeMask = 0;
    CArray<CAudioProcessBase*> processSeq; // ends with a null entry
    CArray<bool, 32> portsInUse;
    CStructArray<CBand, 32> bands;
    CAudioProcessDefBase const* preDef = nullptr;
    CAudioProcessDefBase const* lpDef = nullptr;
    CAudioProcessDefBase const* hpDef = nullptr;

private:
    static CAudioProcessBase* at(CProcessList& list, int port) {
        return port >= 0 && port < list.count ? list[port].get() : nullptr;
    }
};

} // namespace zek

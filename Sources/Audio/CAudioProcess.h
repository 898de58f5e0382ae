#pragma once
// The process container: holds the member processes of an "audio:process-def"
// definition, wires them into a graph (declaration-order chain, explicit links, link
// and bypass states) and runs them in a computed order.
#include "CArray.h"
#include "CAudioProcessBase.h"
#include "CMap.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;
class CAudioProcessBypassStateDef;
struct CAudioProcessLinkState;
struct CAudioProcessBypassState;

// Owns its member records (and through them the member processes), its link and
// bypass states. Built on the thread that creates the instance; recomputed and run on
// the thread that drives the graph (the audio thread, or the wrapper's single-sample
// runs). A recomputation allocates from the pool and may take the parameter
// collector's lock while members create their parameters; running takes no lock.
class CAudioProcess : public CAudioProcessBase {
public:
    struct CProcessDef;

    // One link into a member (or into the container's output).
    struct CSrcLink {
        CProcessDef* source = nullptr; // null: the container's input
        int sourcePort = 0;
        int destPort = 0;
        int refs = 0;     // productions in the current computation; 0 means absent
        int prevRefs = 0; // productions in the previous computation
    };

    // A member record; owned by the records map.
    struct CProcessDef : public CCheckedObject {
        CString name; // the member's full name; its process keeps a pointer to it
        bool enabled = true;
        bool isNode = false;
        CAudioProcessDefBase const* def = nullptr;
        CPtrKeeper<CAudioProcessBase*> process;
        CArray<CSrcLink> srcLinks;
        int seqIndex = 0;
        int serial = 0; // position of creation; orders the active map
    };

    // One entry of the active map: how many realised links touch a record.
    struct CActive {
        CProcessDef* record = nullptr; // null: the container's output
        int count = 0;
    };

    static constexpr int OutputKey = -1;

    CAudioProcess();
    ~CAudioProcess() override;

    long init() override;
    void clear() override;
    void update() override;
    void process() override;
    void disconnect() override;

    long addProcess(CAudioProcessDefBase const* def, CString const& shortName);
    void removeProcess(CString const& shortName);
    void addLinkState(CAudioProcessLinkStateDef const* def);
    void addBypassState(CAudioProcessBypassStateDef const* def);
    bool isProcessBypassed(CAudioProcessDefBase const* def) const;
    bool isProcessLinkBypassed(CAudioProcessLinkDef const* link) const;
    // The enabled, not bypassed record of that short name, or null.
    CProcessDef* findProcess(CString const& shortName) const;

    void updateLinks();
    void createLinks();
    void createLink(CProcessDef* source, int sourcePort, CProcessDef* dest, int destPort);
    void createNodeLinks(CProcessDef* node, CProcessDef* dest, int destPort);
    void cleanupLinks();
    bool isDefLinkValid(CProcessDef* record) const;
    void updateProcessLinks(CProcessDef* dest, CArray<CSrcLink>& links);
    void addActiveProcess(CProcessDef* record);
    void removeActiveProcess(CProcessDef* record);
    void updateRunSequence();

    CArray<CSrcLink> outputLinks;
    CMap<CString, CPtrKeeper<CProcessDef*>> records;
    CArray<CProcessDef*> declOrder;
    CInitArray<CPtrKeeper<CAudioProcessLinkState*>> linkStates;
    CInitArray<CPtrKeeper<CAudioProcessBypassState*>> bypassStates;
    CMap<int, cptr<CAudioProcessBypassState*>> bypassStatesById;
    int removedCount = 0;
    bool linksDirty = true;
    // Keyed by the record's serial (declaration order), the output first.
    CMap<int, CActive> activeProcesses;
    CArray<CAudioProcessBase*> runSequence;

private:
    CArray<CSrcLink>& linksOf(CProcessDef* dest) { return dest ? dest->srcLinks : outputLinks; }
    void logError(long err) const;

    int nextSerial = 0;
    // Scratch lists of the recomputation, kept to reuse their room.
    CArray<CProcessDef*> chain;
    CArray<CActive> candidates;
    CArray<bool> scheduled;
};

} // namespace zek

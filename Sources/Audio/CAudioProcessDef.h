#pragma once
// Declarations of the audio process graph: the definitions from which every process
// of an instance is created, and the per-instance environment record they use.
#include "CArray.h"
#include "CMap.h"
#include "CObject.h"
#include "CPair.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

class CAudioEnv;
class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamFilterDef;
class CAudioParamRemapDef;
class CAudioParamSharedStorage;
class CAudioProcessBase;
class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;
class CAudioVizCollector;
class CDCDAWContext;
class CDSPBlockManager;

// What every process of one instance refers to. Owned by the plug-in wrapper.
struct CAudioProcessEnv {
    CAudioEnv* audioEnv = nullptr;
    CDCDAWContext* dspContext = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
};

// Collects the parameter-related children of a definition (allocation slots, name
// remaps, shared storages, parameter filters, parameters). Lives in the shared tree,
// read-only once initialised; the collected pointers do not own.
class CAudioProcessDefBaseInit : public CObject {
public:
    using SharedStorageList = CStructArray<CPair<CAudioParamSharedStorage const*, CString>>;
    using FilterList = CStructArray<CPair<CAudioParamFilterDef const*, CString>>;
    using ParamList = CStructArray<CPair<CAudioParamDef const*, CString>>;

    long initChilds() override;

    // Resolves a declared parameter name against base, a process's full name: "/x"
    // is absolute, each leading "^" climbs one level, other names are relative.
    static CString expandParamName(CString const& name, CString const& base);
    // Creates the global parameters and shared-storage links for a process of that name.
    void createParams(CString const& processName, CAudioParamCollector* collector) const;

    CMap<int, cptr<CAudioParamAllocDef const*>> allocSlots;
    CArray<CAudioParamRemapDef const*> nameRemaps;
    SharedStorageList sharedStorages;
    FilterList paramFilters;
    ParamList params;
};

// Graph attributes shared by every process definition, and process creation.
class CAudioProcessDefBase : public CAudioProcessDefBaseInit {
public:
    enum ComboMode { ComboNone = 0, ComboAvg = 1, ComboMax = 2 };

    long init() override;

    // Creates, configures and initialises the process of this definition into keeper.
    // The name is kept by pointer and must outlive the process. When the process's
    // init fails its error is returned, the process stays in the keeper and is marked
    // as failed so that nobody wires or runs it.
    long createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, CString const* name, CAudioProcessEnv* env,
                       int groupIndex, int elementIndex, CDSPBlockManager* blockManager, bool slotFlag,
                       bool bandFlag) const;
    // A new, unconfigured process of the definition's class (null when none exists).
    virtual CAudioProcessBase* createProcessObject() const = 0;

    bool isStacked = false;
    bool isSmoothUpdate = false;
    CString const* multibandFreqParam = &CString::EmptyString;
    CString const* multibandCountParam = &CString::EmptyString;
    CString const* stackParam = &CString::EmptyString;
    int stackIndexShift = 0;
    bool isMultiband = false;
    bool isChannelStack = false;
    bool isTerminalWhole = false;
    bool isPrototype = false;
    bool isOutOfOrder = false;
    int bypassStateId = 0;
    bool isCompInput = false;
    int inputComboMode = ComboNone;
};

// "audio:process-def": a container definition with member definitions, links, link
// states and bypass states among its children.
class CAudioProcessDef : public CAudioProcessDefBase {
public:
    static CObject* create();

    long initChilds() override;
    CAudioProcessBase* createProcessObject() const override;

    bool isAutoLinks = false;
    CArray<CAudioProcessDefBase const*> childDefs;
    CMap<int, CArray<CAudioProcessLinkDef const*>> linksByState;
    CArray<CAudioProcessLinkStateDef const*> linkStates;
    CArray<CAudioProcessBypassStateDef const*> bypassStates;

private:
    // Fails when the main-input links of one link state (with the always-active ones)
    // run in a circle; the walk visits each member once, so it always ends.
    long checkLinkCycles() const;
};

// Registers "audio:process-def", "audio:process-link" and
// "audio:process-bypass-state" with the class registry, once.
long registerAudioProcessClasses();

} // namespace zek

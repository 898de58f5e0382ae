/*
 * Turns the definition tree into running processes. While the tree is initialised, each definition
 * sorts its children into typed lists and reads its attributes, and a container also checks its
 * links for cycles. Later, createProcess picks the process class, fills in the context, and sets
 * up remaps, parameters and filters before it runs the process's own init. The lists hold plain
 * pointers to the children, and the process keeps pointers to its definition and name, so both
 * must outlive it. The classes of the tree are made known to the class registry by a separate
 * function at the end.
 */
#include "CAudioProcessDef.h"

#include <iterator>

#include "AudioProcessNames.h"
#include "CAudioParam.h"
#include "CAudioParamAllocDef.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioProcess.h"
#include "CAudioProcessBase.h"
#include "CAudioProcessMB.h"
#include "CAudioProcessStack.h"
#include "CAudioProcessLinkDef.h"
#include "CErrorCode.h"
#include "CObjectHandlers.h"
#include "Filters/CAudioParamFilter.h"

namespace zek {

namespace {

CString const& paramText(CAudioParamSharedStorage const* storage) {
    return storage->paramName ? *storage->paramName : CString::EmptyString;
}

// Must match the test in CAudioProcessBase::allocateParam, which binds exactly these parameters
// and reads the others from their defaults.
bool isGlobalParam(CAudioParamInfo const& info) {
    return info.isGlobal || info.isStorable || info.isPersistent;
}

} // namespace

// ---- parameter children -------------------------------------------------------

long CAudioProcessDefBaseInit::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, "Audio/CAudioProcessDef", getFullName());
    // Emptied first, so that another call doesn't collect the same children twice.
    allocSlots.clear();
    nameRemaps.clear();
    sharedStorages.clear();
    paramFilters.clear();
    params.clear();
    for (CObject* child : getChilds()) {
        if (auto const* alloc = dynamic_cast<CAudioParamAllocDef const*>(child)) {
            // Slots are keyed by index; when two children share one, the later child replaces the
            // earlier.
            allocSlots[alloc->index] = alloc;
        } else if (auto const* remap = dynamic_cast<CAudioParamRemapDef const*>(child)) {
            nameRemaps.add(remap);
        } else if (auto const* sharedStorage = dynamic_cast<CAudioParamSharedStorage const*>(child)) {
            // Stored with a leading dot, so that the process name can simply be put in front:
            // "a.b" and ".gain" give "a.b.gain".
            sharedStorages.add(
                SharedStorageList::ItemType(sharedStorage, CString(".") + paramText(sharedStorage)));
        } else if (auto const* filter = dynamic_cast<CAudioParamFilterDef const*>(child)) {
            paramFilters.add(FilterList::ItemType(filter, CString()));
        } else if (auto const* param = dynamic_cast<CAudioParamDef const*>(child)) {
            params.add(ParamList::ItemType(param, CString(".") + child->getName()));
        } else if (child->getTag() == names::TagCoreObject) {
            // A parameter group: its own children, one level deep, carry its name.
            const CString group = CString(".") + child->getName();
            // Groups contribute shared storages, parameters and filters; allocation slots and
            // remaps are collected from the direct children alone. A filter gets the group name as
            // its prefix, which createParamFilter adds to the process name before expanding the
            // filter's names.
            for (CObject* inner : child->getChilds()) {
                if (auto const* innerShared = dynamic_cast<CAudioParamSharedStorage const*>(inner))
                    sharedStorages.add(
                        SharedStorageList::ItemType(innerShared, group + "." + paramText(innerShared)));
                else if (auto const* innerParam = dynamic_cast<CAudioParamDef const*>(inner))
                    params.add(ParamList::ItemType(innerParam, group + "." + inner->getName()));
                else if (auto const* innerFilter = dynamic_cast<CAudioParamFilterDef const*>(inner))
                    paramFilters.add(FilterList::ItemType(innerFilter, group));
            }
        }
    }
    return 0;
}

// With base "a.b.c", "/x" gives "x", "x" gives "a.b.c.x", "^x" and "^.x" give "a.b.x", and "^^"
// gives "a".
CString CAudioProcessDefBaseInit::expandParamName(CString const& name, CString const& base) {
    const int n = name.getLength();
    if (n > 0 && name[0] == '/') return name.substr(1);
    CString cut = base;
    int i = 0;
    for (; i < n && name[i] == '^'; ++i) {
        const int dot = cut.rfindChar('.');
        // Climbing past the first level leaves an empty string, and further carets keep it empty.
        cut = dot < 0 ? CString() : cut.substr(0, dot);
    }
    // Reached by a name made of carets alone, and by an empty name, which yields the base itself.
    if (i == n) return cut;
    if (name[i] == '.') return cut + name.substr(i);
    return cut + "." + name.substr(i);
}

void CAudioProcessDefBaseInit::createParams(CString const& processName,
                                            CAudioParamCollector* collector) const {
    if (!collector) return;
    for (auto const& entry : params) {
        CAudioParamInfo const& info = entry.first->getInfo();
        if (!isGlobalParam(info)) continue; // read from the declaration's defaults instead
        const CString fullName = processName + entry.second;
        // A remapped name is served by its target, so no parameter of its own is created. This
        // works only if the remaps were added to the collector before this call.
        if (collector->isParamRemapped(fullName)) continue;
        CAudioParamDist dist;
        dist.immediate = true;
        collector->getParam(fullName).assignParamInfo(info, nullptr, dist);
    }
    for (auto const& entry : sharedStorages) {
        CAudioParamSharedStorage const* storage = entry.first;
        collector->attachSharedParam(processName + entry.second, storage->store,
                                     storage->dataName ? *storage->dataName : CString::EmptyString);
    }
}

// ---- graph attributes ---------------------------------------------------------

long CAudioProcessDefBase::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Audio/CAudioProcessDef", getFullName());
    // The attribute strings are kept by address, not copied.
    multibandFreqParam = &getStringAttribute(names::AttrMultibandFreqParam);
    multibandCountParam = &getStringAttribute(names::AttrMultibandCountParam);
    stackParam = &getStringAttribute(names::AttrStackParam);
    isStacked = getBoolAttribute(names::AttrIsStacked);
    isSmoothUpdate = getBoolAttribute(names::AttrIsSmoothUpdate);
    stackIndexShift = getIntAttribute(names::AttrStackIndexShift);
    isMultiband = getBoolAttribute(names::AttrIsMultiband);
    isTerminalWhole = getBoolAttribute(names::AttrIsTerminalWhole);
    isChannelStack = getBoolAttribute(names::AttrIsChannelStack);
    isPrototype = getBoolAttribute(names::AttrIsPrototype);
    isOutOfOrder = getBoolAttribute(names::AttrIsOutOfOrder);
    bypassStateId = getIntAttribute(names::AttrBypassStateId);
    isCompInput = getBoolAttribute(names::AttrIsCompInput);
    // Any other text, including a missing mode, ends as ComboNone, which acquireInputData treats
    // as a plain sum.
    CString const& mode = getStringAttribute(names::AttrInputComboMode);
    inputComboMode = mode == names::ComboModeAvg   ? ComboAvg
                     : mode == names::ComboModeMax ? ComboMax
                                                   : ComboNone;
    // createProcess adds the shift to the element index, and a negative one could push that below
    // zero.
    if (stackIndexShift < 0)
        return ZEK_ERROR(0, "Audio/CAudioProcessDef", getFullName(),
                         "@zekstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift "
                         "value '%1' specified.",
                         CString::itos(stackIndexShift));
    return 0;
}

long CAudioProcessDefBase::createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, CString const* name,
                                         CAudioProcessEnv* env, int groupIndex, int elementIndex,
                                         CDSPBlockManager* blockManager, bool slotFlag, bool bandFlag) const {
    // Multiband and stack processes are made by their own classes; their bands and
    // slots, and every other definition, make the definition's own class.
    CAudioProcessBase* process = nullptr;
    // Multiband is tested before stacked. A definition with both attributes first makes a
    // multiband process; a band of it, created with bandFlag, becomes a stack, and a slot with
    // both flags set gets the definition's own class.
    if (isMultiband && !bandFlag)
        process = new CAudioProcessMB;
    else if (isStacked && !slotFlag)
        process = new CAudioProcessStack;
    else
        process = createProcessObject();
    if (!process)
        return ZEK_ERROR(
            0, "Audio/CAudioProcessDef", getFullName(),
            "@zekstr_CAudioProcessDefBase_createProcess_NoClass No process class for the definition '%1'.",
            getTag());
    process->processName = name;
    process->processDef = this;
    process->env = env;
    process->groupIndex = groupIndex;
    // Element 2 with a shift of 1 runs as element 3, and parameters bound per element use the
    // shifted number.
    process->elementIndex = elementIndex + stackIndexShift;
    process->dspContext = env ? env->dspContext : nullptr;
    process->blockManager = blockManager;

    // Bands and slots skip this part, so the names are set up once, by the process that is
    // neither.
    if (!slotFlag && !bandFlag) {
        CString const& processName = process->getProcessName();
        for (CAudioParamRemapDef const* remap : nameRemaps)
            for (auto const& pair : remap->remaps)
                process->addParamNameRemapping(expandParamName(pair.first, processName),
                                               expandParamName(pair.second, processName));
        // Comes after the remaps, because createParams leaves out names that the collector already
        // knows as remapped.
        createParams(processName, env ? env->collector : nullptr);
        for (auto const& entry : paramFilters)
            if (long err = process->createParamFilter(entry.first, entry.second)) {
                // The keeper doesn't own the process yet, so it is deleted by hand; its destructor
                // takes back the remaps and filters added so far.
                delete process;
                return ZEK_PASS_ERROR(err, "Audio/CAudioProcessDef", getFullName());
            }
    }

    process->regParam0();
    // Handed over before init, so the process stays in the keeper even if init fails.
    keeper = process;
    if (long err = process->init()) {
        // Kept for the caller, but marked so that it is neither wired nor run.
        process->setInitFailed(true);
        return ZEK_PASS_ERROR(err, "Audio/CAudioProcessDef", getFullName());
    }
    return 0;
}

// ---- container definition -----------------------------------------------------

CObject* CAudioProcessDef::create() {
    return new CAudioProcessDef;
}

CAudioProcessBase* CAudioProcessDef::createProcessObject() const {
    return new CAudioProcess;
}

// The base class collects the parameter children first; this pass over the same children picks out
// member definitions, links and states.
long CAudioProcessDef::initChilds() {
    if (long err = CAudioProcessDefBaseInit::initChilds())
        return ZEK_PASS_ERROR(err, "Audio/CAudioProcessDef", getFullName());
    isAutoLinks = getBoolAttribute(names::AttrIsAutoLinks);
    childDefs.clear();
    linksByState.clear();
    linkStates.clear();
    bypassStates.clear();
    for (CObject* child : getChilds()) {
        if (auto const* def = dynamic_cast<CAudioProcessDefBase const*>(child))
            childDefs.add(def);
        else if (auto const* link = dynamic_cast<CAudioProcessLinkDef const*>(child))
            linksByState[link->stateId].add(link);
        else if (auto const* linkState = dynamic_cast<CAudioProcessLinkStateDef const*>(child))
            linkStates.add(linkState);
        else if (auto const* bypass = dynamic_cast<CAudioProcessBypassStateDef const*>(child))
            bypassStates.add(bypass);
    }
    // Runs last, as it needs linksByState to be complete.
    if (long err = checkLinkCycles()) return ZEK_PASS_ERROR(err, "Audio/CAudioProcessDef", getFullName());
    return 0;
}

// Repeatedly removes links whose source has no open feeder; links that can't be removed mean a
// cycle. For A to B, B to C and C to B, the first link goes and lowers B from 2 to 1, but B and C
// never reach zero, and the error names C, the target of the first link left.
long CAudioProcessDef::checkLinkCycles() const {
    // Each link state's group runs together with the always-active group -1.
    CArray<int> states;
    // Put in by hand, so the always-active links are checked alone even when no other state
    // exists.
    states.add(-1);
    for (auto it = linksByState.begin(); it != linksByState.end(); ++it)
        if (it->key != -1) states.add(it->key);
    for (int s = 0; s < states.count; ++s) {
        // Members fed at their main input by explicit links: in-degree, then peel
        // off members without feeders; whatever remains lies on or behind a cycle.
        CMap<CString, int> indegree;
        CArray<CAudioProcessLinkDef const*> edges;
        for (int pass = 0; pass < 2; ++pass) {
            const int id = pass == 0 ? -1 : states[s];
            // For state -1 the first pass has already taken the group; a second one would count
            // its links twice.
            if (pass == 1 && id == -1) break;
            auto group = linksByState.find(id);
            if (group == linksByState.end()) continue;
            for (CAudioProcessLinkDef const* link : group->value) {
                // Links to other input ports and links with a wildcard on either end take no part
                // in the check.
                if (link->dstPort != 0 || link->srcName == "*" || link->dstName == "*") continue;
                edges.add(link);
                // The lookup alone enters the source with a count of zero if it is new, so members
                // that nothing feeds are known as starting points.
                indegree[link->srcName];
                ++indegree[link->dstName];
            }
        }
        CArray<int> used;
        used.setItemCount(edges.count);
        for (int i = 0; i < edges.count; ++i)
            used[i] = 0;
        bool progress = true;
        // Links come in no useful order, so one sweep may free the source of a link it has already
        // passed. The loop ends because each further round has to use up at least one link.
        while (progress) {
            progress = false;
            for (int i = 0; i < edges.count; ++i) {
                if (used[i] || indegree[edges[i]->srcName] != 0) continue;
                used[i] = 1;
                --indegree[edges[i]->dstName];
                progress = true;
            }
        }
        for (int i = 0; i < edges.count; ++i)
            if (!used[i])
                return ZEK_ERROR(0, "Audio/CAudioProcessDef", getFullName(),
                                 "@zekstr_CAudioProcessDef_initChilds_LinkCycle The links into the main "
                                 "inputs form a cycle through '%1'.",
                                 edges[i]->dstName);
    }
    return 0;
}

// ---- class registry -----------------------------------------------------------

long registerAudioProcessClasses() {
    struct Row {
        char const* tag;
        CObject* (*create)();
    };
    static const Row rows[] = {
        {names::TagProcessDef, &CAudioProcessDef::create},
        {names::TagProcessLink, &CAudioProcessLinkDef::create},
        {names::TagProcessBypassState, &CAudioProcessBypassStateDef::create},
    };
    // Tables live as long as the class registry.
    static CObjectHandlers tables[std::size(rows)];
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // A tag that already has a creator is skipped, so calling the function again changes
        // nothing for it. After an error, the rows registered before it stay registered.
        if (CObject::Creators.findNode(CString(rows[i].tag))) continue;
        CObject::registerHandlers(tables[i]);
        if (long err = CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]))
            return ZEK_PASS_ERROR(err, "Audio/CAudioProcessDef");
    }
    return 0;
}

} // namespace zek

// The parameter side of the process node: bindings, parameter filters, name remaps
// and their teardown.
#include "CAudioParam.h"
#include "CAudioParamAllocDef.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioProcessBase.h"
#include "CAudioProcessDef.h"
#include "CConsole.h"
#include "CErrorCode.h"
#include "Filters/CAudioParamFilter.h"

namespace zek {

namespace {

CAudioParamCollector* collectorOf(CAudioProcessEnv const* env) {
    return env ? env->collector : nullptr;
}

} // namespace

// Subscriptions are removed first because the parameters hold pointers into this object, namely
// updatePending and the change masks.
CAudioProcessBase::~CAudioProcessBase() {
    for (int i = subscriptions.count - 1; i >= 0; --i)
        if (CAudioParamSubscriber* node = subscriptions[i])
            if (node->param) node->param->unregisterSubscriber(node);
    if (CAudioParamCollector* collector = collectorOf(env))
        for (CString const& name : remappedNames)
            collector->removeParamNameRemap(name);
    // Members go in reverse order: filters (last first, which detaches them), events, ports.
}

// Subscribes to the parameter that the name resolves to after remapping. The address of
// updatePending goes along with the mask, and the node joins subscriptions, where processEvents
// sets and clears that mask around update(). Returns null without a collector.
CAudioParamSubscriber* CAudioProcessBase::bindParam(CString const& name, CAudioParamStorage const*& storage,
                                                    int* mask, int groups, int elements) {
    CAudioParamCollector* collector = collectorOf(env);
    if (!collector) return nullptr;
    CAudioParamSubscriber* node =
        collector->getParamRemapped(name).registerSubscriber(storage, &updatePending, mask, groups, elements);
    if (node) subscriptions.add(node);
    return node;
}

// An index without an allocation slot is ignored, and storage keeps the value the caller gave it.
void CAudioProcessBase::allocateParam(int index, CAudioParamStorage const*& storage, int* mask) {
    if (!processDef) return;
    auto it = processDef->allocSlots.find(index);
    if (it == processDef->allocSlots.end() || !it->value) return;
    allocateParam(it->value.get(), storage, mask);
}

// Chooses the source of a parameter in three steps: a remapped name is bound first, then a
// parameter declared global, storable or persistent, and otherwise the storage points to constant
// defaults. For process "a.b" and short name "gain" the full name is "a.b.gain".
void CAudioProcessBase::allocateParam(CAudioParamAllocDef const* alloc, CAudioParamStorage const*& storage,
                                      int* mask) {
    if (!alloc || !alloc->paramName) return;
    CString const& shortName = *alloc->paramName;
    const CString fullName = getProcessName() + "." + shortName;
    const int groups = alloc->useAllGroups ? -1 : groupIndex;
    const int elements = alloc->useAllElements ? -1 : elementIndex;
    CAudioParamCollector* collector = collectorOf(env);
    // Checked before the declaration, so a remap also connects a parameter that would otherwise be
    // local to the process.
    if (collector && collector->isParamRemapped(fullName)) {
        bindParam(fullName, storage, mask, groups, elements);
        return;
    }
    auto const* def =
        processDef ? dynamic_cast<CAudioParamDef const*>(processDef->getNamedChild(shortName)) : nullptr;
    if (def) {
        CAudioParamInfo const& info = def->getInfo();
        // The same three flags decide in createParams which parameters are created, so both tests
        // must stay in step.
        if (info.isGlobal || info.isStorable || info.isPersistent) {
            bindParam(fullName, storage, mask, groups, elements);
            return;
        }
    }
    // A process-local parameter: its declaration's defaults, never a change.
    if (mask) localChangeMasks.add(mask);
    // Points into the definition or to the static empty storage, neither of them owned here, so
    // the definition must outlive the process.
    storage = def ? &def->getInfo().defaultValues : &CAudioParamInfo::DefEmptyStorage;
}

// Takes the name as a full one, without adding the process name, and has no fallback to defaults.
CAudioParamSubscriber* CAudioProcessBase::attachParamByName(CString const& name,
                                                            CAudioParamStorage const*& storage, int* mask,
                                                            bool allGroups, bool allElements) {
    return bindParam(name, storage, mask, allGroups ? -1 : groupIndex, allElements ? -1 : elementIndex);
}

long CAudioProcessBase::createParamFilter(CAudioParamFilterDef const* def, CString const& prefix) {
    if (!def) return 0;
    // The keeper owns the filter until it is attached and added, so the early error returns below
    // free it.
    CPtrKeeper<CAudioParamFilter*> filter(def->createParamFilter());
    // With process "a.b" and prefix ".lfo" the base is "a.b.lfo"; a source name "^.gain" then
    // expands to "a.b.gain".
    const CString base = prefix.isEmpty() ? getProcessName() : getProcessName() + prefix;
    CStructArray<CString> srcNames, dstNames;
    for (CString const& name : def->srcNames)
        srcNames.add(CAudioProcessDefBaseInit::expandParamName(name, base));
    for (CString const& name : def->dstNames)
        dstNames.add(CAudioProcessDefBaseInit::expandParamName(name, base));
    if (!filter)
        return ZEK_ERROR(0, "Audio/CAudioProcessBase", getProcessName(),
                         "@zekstr_CAudioProcessBase_createParamFilter_NoFilter Filter '%1' made no filter.",
                         def->getFullName());
    if (long err = filter->init(def, collectorOf(env), srcNames, dstNames))
        return ZEK_PASS_ERROR(err, "Audio/CAudioProcessBase", getProcessName());
    filter->attach();
    paramFilters.add(filter.take());
    return 0;
}

void CAudioProcessBase::addParamNameRemapping(CString const& remapped, CString const& target) {
    CAudioParamCollector* collector = collectorOf(env);
    if (!collector) return;
    // Only a remap the collector took is recorded, so teardown never removes another's.
    if (long err = collector->addParamNameRemap(remapped, target)) {
        // A refused remap is reported and its error freed here, so the process is still created,
        // just without that remap.
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
        return;
    }
    remappedNames.add(remapped);
}

} // namespace zek

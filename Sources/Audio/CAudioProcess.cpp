#include "CAudioProcess.h"

#include <cstdio>

#include "AudioProcessNames.h"
#include "CAudioProcessDef.h"
#include "CAudioProcessLinkDef.h"
#include "CConsole.h"
#include "CErrorCode.h"

namespace zek {

namespace {

constexpr char AnyMember[] = "*";

} // namespace

CAudioProcess::CAudioProcess() {
    leaf = false;
}

CAudioProcess::~CAudioProcess() {
    runSequence.clear();
    activeProcesses.clear();
    bypassStatesById.clear();
    bypassStates.clear();
    linkStates.clear();
    declOrder.clear();
    records.clear();
    outputLinks.clear();
}

void CAudioProcess::logError(long err) const {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

// ---- declarations -----------------------------------------------------------------

long CAudioProcess::init() {
    auto const* def = dynamic_cast<CAudioProcessDef const*>(processDef);
    if (!def)
        return ZEK_ERROR(
            0, "Audio/CAudioProcess", getProcessName(),
            "@zekstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class supplied.");
    for (CAudioProcessDefBase const* child : def->childDefs) {
        if (child->isPrototype) continue;
        const CString full = child->getFullName();
        const int dot = full.rfindChar('.');
        const CString shortName = dot < 0 ? full : full.substr(dot + 1);
        if (long err = addProcess(child, shortName))
            return ZEK_PASS_ERROR(err, "Audio/CAudioProcess", getProcessName());
    }
    for (CAudioProcessLinkStateDef const* state : def->linkStates)
        addLinkState(state);
    for (CAudioProcessBypassStateDef const* state : def->bypassStates)
        addBypassState(state);
    return 0;
}

long CAudioProcess::addProcess(CAudioProcessDefBase const* def, CString const& shortName) {
    if (records.findNode(shortName))
        return ZEK_ERROR(0, "Audio/CAudioProcess", getProcessName(),
                         "@zekstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.",
                         shortName);
    auto* record = new CProcessDef;
    record->name = getProcessName() + "." + shortName;
    record->def = def;
    record->isNode = def && def->getTag() == names::TagModNode;
    record->serial = nextSerial++;
    records[shortName] = record;
    declOrder.add(record);
    linksDirty = true;
    return 0;
}

void CAudioProcess::removeProcess(CString const& shortName) {
    auto it = records.find(shortName);
    if (it == records.end()) return;
    it->value->enabled = false;
    ++removedCount;
    linksDirty = true;
}

void CAudioProcess::addLinkState(CAudioProcessLinkStateDef const* def) {
    if (!def) return;
    auto* state = new CAudioProcessLinkState;
    state->groupIndex = groupIndex;
    state->currentState = CAudioProcessLinkState::NoState;
    state->def = def;
    attachParamByName(*def->paramName, state->storage, &state->changeMask, false, false);
    linkStates.add() = state;
    linksDirty = true;
}

void CAudioProcess::addBypassState(CAudioProcessBypassStateDef const* def) {
    if (!def) return;
    auto* state = new CAudioProcessBypassState;
    state->groupIndex = groupIndex;
    state->def = def;
    CString const& base = getProcessName();
    attachParamByName(CAudioProcessDefBaseInit::expandParamName(*def->paramName, base), state->storage,
                      &state->changeMask, false, false);
    if (!def->andParamName->isEmpty())
        attachParamByName(CAudioProcessDefBaseInit::expandParamName(*def->andParamName, base),
                          state->andStorage, &state->andChangeMask, false, false);
    bypassStatesById[def->id] = state;
    bypassStates.add() = state;
    linksDirty = true;
}

bool CAudioProcess::isProcessBypassed(CAudioProcessDefBase const* def) const {
    if (!def) return false;
    auto it = bypassStatesById.find(def->bypassStateId);
    return it != bypassStatesById.end() && it->value && it->value->isEnabled(elementIndex);
}

bool CAudioProcess::isProcessLinkBypassed(CAudioProcessLinkDef const* link) const {
    for (int id : link->bypassStateIds) {
        auto it = bypassStatesById.find(id);
        if (it != bypassStatesById.end() && it->value && it->value->isEnabled(elementIndex)) return true;
    }
    return false;
}

CAudioProcess::CProcessDef* CAudioProcess::findProcess(CString const& shortName) const {
    auto it = records.find(shortName);
    if (it == records.end()) return nullptr;
    CProcessDef* record = it->value.get();
    if (!record->enabled || isProcessBypassed(record->def)) return nullptr;
    return record;
}

// ---- recomputation ------------------------------------------------------------------

void CAudioProcess::update() {
    for (int i = 0; i < linkStates.count; ++i)
        if (linkStates[i]->isUpdated()) linksDirty = true;
    for (int i = 0; i < bypassStates.count; ++i)
        if (bypassStates[i]->changeMask || bypassStates[i]->andChangeMask) linksDirty = true;
    if (!linksDirty) return;
    linksDirty = false;
    updateLinks();
}

void CAudioProcess::updateLinks() {
    for (auto it = records.begin(); it != records.end(); ++it)
        for (CSrcLink& link : it->value->srcLinks) {
            link.prevRefs = link.refs;
            link.refs = 0;
        }
    for (CSrcLink& link : outputLinks) {
        link.prevRefs = link.refs;
        link.refs = 0;
    }

    createLinks();
    cleanupLinks();

    for (auto it = records.begin(); it != records.end(); ++it)
        if (!it->value->isNode) updateProcessLinks(it->value.get(), it->value->srcLinks);
    updateProcessLinks(nullptr, outputLinks);

    if (removedCount > 0) {
        for (int i = declOrder.count - 1; i >= 0; --i) {
            CProcessDef* record = declOrder[i];
            if (record->enabled) continue;
            declOrder.erase(i);
            // A disabled record may still hold a process when a link kept it alive.
            for (auto a = activeProcesses.begin(); a != activeProcesses.end(); ++a)
                if (a->value.record == record) {
                    activeProcesses.erase(a);
                    break;
                }
            if (record->process) record->process->disconnect();
            const CString key = record->name.substr(getProcessName().getLength() + 1);
            records.erase(key);
        }
        removedCount = 0;
    }

    updateRunSequence();
}

void CAudioProcess::createLinks() {
    auto const* def = dynamic_cast<CAudioProcessDef const*>(processDef);
    if (!def) return;

    if (def->isAutoLinks) {
        chain.clear();
        for (CProcessDef* record : declOrder) {
            if (!record->enabled || (record->def && record->def->isOutOfOrder) ||
                isProcessBypassed(record->def))
                continue;
            record->seqIndex = chain.count;
            chain.add(record);
        }
        if (chain.count > 0) {
            // Nodes first, so that every node's own links exist before others follow them.
            if (chain[0]->isNode) createLink(nullptr, 0, chain[0], 0);
            for (int i = 1; i < chain.count; ++i)
                if (chain[i]->isNode) createLink(chain[i - 1], 0, chain[i], 0);
            if (!chain[0]->isNode) createLink(nullptr, 0, chain[0], 0);
            for (int i = 1; i < chain.count; ++i) {
                if (chain[i]->isNode) continue;
                if (chain[i - 1]->isNode)
                    createNodeLinks(chain[i - 1], chain[i], 0);
                else
                    createLink(chain[i - 1], 0, chain[i], 0);
            }
            CProcessDef* lastRecord = chain[chain.count - 1];
            if (lastRecord->isNode)
                createNodeLinks(lastRecord, nullptr, 0);
            else
                createLink(lastRecord, 0, nullptr, 0);
        }
    }

    for (auto group = def->linksByState.begin(); group != def->linksByState.end(); ++group) {
        bool active = group->key == -1;
        for (int i = 0; !active && i < linkStates.count; ++i)
            active = linkStates[i]->currentState == group->key;
        if (!active) continue;
        for (int walk = 0; walk < 2; ++walk) {
            for (CAudioProcessLinkDef const* link : group->value) {
                if (isProcessLinkBypassed(link)) continue;
                const bool srcAny = link->srcName == AnyMember;
                const bool dstAny = link->dstName == AnyMember;
                if (srcAny && dstAny) continue;
                CProcessDef* source = srcAny ? nullptr : findProcess(link->srcName);
                CProcessDef* dest = dstAny ? nullptr : findProcess(link->dstName);
                if ((!srcAny && !source) || (!dstAny && !dest)) continue;
                const bool toNode = dest && dest->isNode;
                if (walk == 0) {
                    if (toNode) createLink(source, link->srcPort, dest, link->dstPort);
                } else if (!toNode) {
                    if (source && source->isNode)
                        createNodeLinks(source, dest, link->dstPort);
                    else
                        createLink(source, link->srcPort, dest, link->dstPort);
                }
            }
        }
    }
}

void CAudioProcess::createLink(CProcessDef* source, int sourcePort, CProcessDef* dest, int destPort) {
    CArray<CSrcLink>& links = linksOf(dest);
    for (CSrcLink& link : links)
        if (link.source == source && link.sourcePort == sourcePort && link.destPort == destPort) {
            ++link.refs;
            return;
        }
    links.add(CSrcLink{source, sourcePort, destPort, 1, 0});
}

void CAudioProcess::createNodeLinks(CProcessDef* node, CProcessDef* dest, int destPort) {
    // Bounded by the record count: declarations whose node links run in a circle end
    // here instead of recursing without end.
    struct Walker {
        CAudioProcess& self;
        int budget;
        void run(CProcessDef* n, CProcessDef* d, int port, int depth) {
            if (depth > budget) return;
            for (int i = 0; i < n->srcLinks.count; ++i) {
                const CSrcLink link = n->srcLinks[i];
                if (link.refs == 0) continue;
                if (link.source && link.source->isNode)
                    run(link.source, d, port, depth + 1);
                else if (link.source || d)
                    self.createLink(link.source, 0, d, port);
            }
        }
    };
    Walker{*this, declOrder.count}.run(node, dest, destPort, 0);
}

void CAudioProcess::cleanupLinks() {
    for (CProcessDef* record : declOrder) {
        if (!record->enabled || isDefLinkValid(record)) continue;
        for (CSrcLink& link : record->srcLinks)
            link.refs = 0;
    }
}

bool CAudioProcess::isDefLinkValid(CProcessDef* record) const {
    // More steps than records means a record was met twice: a circle cut off from the input.
    for (int steps = 0; record && steps <= declOrder.count; ++steps) {
        CSrcLink const* main = nullptr;
        for (CSrcLink const& link : record->srcLinks)
            if (link.destPort == 0 && link.refs > 0) {
                main = &link;
                break;
            }
        if (!main) return false;
        if (!main->source) return true;
        record = main->source;
    }
    return false;
}

void CAudioProcess::updateProcessLinks(CProcessDef* dest, CArray<CSrcLink>& links) {
    CAudioProcessBase* destProcess = dest ? dest->process.get() : nullptr;
    int kept = 0;
    for (int i = 0; i < links.count; ++i) {
        const CSrcLink link = links[i];
        if (link.refs > 0) {
            links[kept++] = link;
            continue;
        }
        if (link.prevRefs == 0) continue;
        if (link.source) {
            CAudioProcessBase* sourceProcess = link.source->process.get();
            if (sourceProcess) {
                if (dest) {
                    if (destProcess)
                        sourceProcess->detachDownlink(destProcess, link.destPort, link.sourcePort);
                } else {
                    detachChildOutput(sourceProcess);
                }
            }
            removeActiveProcess(link.source);
        } else if (destProcess) {
            removeInputRoute(link.sourcePort, destProcess, link.destPort);
        }
        removeActiveProcess(dest);
        destProcess = dest ? dest->process.get() : nullptr;
    }
    links.setItemCount(kept);

    for (int i = 0; i < links.count; ++i) {
        const CSrcLink link = links[i];
        if (link.prevRefs > 0) continue;
        addActiveProcess(dest);
        destProcess = dest ? dest->process.get() : nullptr;
        if (link.source) {
            addActiveProcess(link.source);
            CAudioProcessBase* sourceProcess = link.source->process.get();
            if (!sourceProcess) continue;
            if (dest) {
                if (destProcess) sourceProcess->attachDownlink(destProcess, link.destPort, link.sourcePort);
            } else {
                attachChildOutput(sourceProcess);
            }
        } else if (destProcess) {
            addInputRoute(link.sourcePort, destProcess, link.destPort);
        }
    }
}

void CAudioProcess::addActiveProcess(CProcessDef* record) {
    CActive& entry = activeProcesses[record ? record->serial : OutputKey];
    entry.record = record;
    if (entry.count++ > 0 || !record || !record->def) return;
    // Errors go to the log: a failed filter leaves the record without a process, a
    // failed init keeps it marked as failed (never wired or run).
    logError(record->def->createProcess(record->process, &record->name, env, groupIndex, elementIndex,
                                        blockManager, false, false));
}

void CAudioProcess::removeActiveProcess(CProcessDef* record) {
    auto it = activeProcesses.find(record ? record->serial : OutputKey);
    if (it == activeProcesses.end()) return;
    if (--it->value.count > 0) return;
    activeProcesses.erase(it);
    if (!record || !record->process) return;
    record->process->disconnect();
    record->process.reset();
}

void CAudioProcess::updateRunSequence() {
    runSequence.clear();
    for (CProcessDef* record : declOrder)
        record->seqIndex = -1;
    candidates.clear();
    for (auto it = activeProcesses.begin(); it != activeProcesses.end(); ++it) {
        if (it->value.record) it->value.record->seqIndex = candidates.count;
        candidates.add(it->value);
    }
    scheduled.setItemCount(candidates.count);
    for (int i = 0; i < candidates.count; ++i)
        scheduled[i] = false;

    int done = 0;
    for (bool progress = true; progress;) {
        progress = false;
        for (int i = 0; i < candidates.count; ++i) {
            if (scheduled[i]) continue;
            CProcessDef* record = candidates[i].record;
            bool ready = true;
            for (CSrcLink const& link : linksOf(record)) {
                if (link.refs <= 0 || !link.source) continue;
                const int pos = link.source->seqIndex;
                if (pos < 0 || !scheduled[pos]) {
                    ready = false;
                    break;
                }
            }
            if (!ready) continue;
            scheduled[i] = true;
            ++done;
            progress = true;
            if (record && record->process && !record->process->isInitFailed())
                runSequence.add(record->process.get());
        }
    }
    if (done < candidates.count) {
        char line[512];
        if (getProcessName().isEmpty())
            std::snprintf(line, sizeof line, "process seq err");
        else
            std::snprintf(line, sizeof line, "%s // %s", "process seq err",
                          getProcessName().convertToASCII().getCStr());
        CConsole::writeToLog(line);
    }
}

// ---- running ------------------------------------------------------------------------

void CAudioProcess::process() {
    acquireInputData();
    // The members received the input through the routes, with references of their own.
    closeInputData();
    for (int i = 0; i < runSequence.count; ++i)
        runSequence[i]->process();
}

void CAudioProcess::clear() {
    CAudioProcessBase::clear();
    for (int i = 0; i < runSequence.count; ++i)
        runSequence[i]->clear();
}

void CAudioProcess::disconnect() {
    for (auto it = activeProcesses.begin(); it != activeProcesses.end(); ++it)
        if (it->value.record && it->value.record->process) it->value.record->process->disconnect();
    CAudioProcessBase::disconnect();
}

} // namespace zek

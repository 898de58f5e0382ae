/*
 * Moves visualisation records from the audio thread to a polling editor and, through a
 * process-wide slot table, to collectors of other instances. Attach and detach calls only gather
 * count changes in pending_; the audio thread takes them with acquireLatestAttachments and applies
 * them with updateAttachments, where changeVizRefCount switches a source's enable parameter at the
 * first and last listener. submitVizData then routes a record to an export slot, the local queue,
 * both or neither, depending on those counts. requestVizData swaps the queue out and writes it,
 * followed by the data of the slots this instance's editor imports. Parameter listeners mark the
 * slots dirty for the audio thread and renew the published slot names at once.
 */
#include "CAudioVizCollector.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "CAudioEnv.h"
#include "CAudioParam.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CErrorCode.h"
#include "CWriteSeqBuffer.h"

namespace zek {

namespace {

constexpr char EnableDefPath[] = "shared::audio.param-enable-viz";
constexpr char InstanceNameParam[] = "plugin.modMain.instance-name";
constexpr char GroupNamesParam[] = "plugin.modMain.io-params.group-names";

// Group -1 is passed for local attachments, so this test also separates export changes from local
// ones.
bool isValidGroup(int group) {
    return group >= 0 && group < CAudioViz::GroupCount;
}

// Nearest integer of a parameter value; fallback for values no int holds.
int roundValue(double v, int fallback) {
    // Written as a negated range test so that NaN, which fails every comparison, also takes the
    // fallback. Values just inside the bounds still round to an int: 2147483646.7 becomes
    // 2147483647.
    if (!(v > -2147483648.0 && v < 2147483647.0)) return fallback;
    return (int)std::lround(v);
}

} // namespace

CPtrKeeper<CAudioVizSlotManager*> CAudioVizCollector::GlobalVizSlotManager;
CSyncObject CAudioVizCollector::GlobalVizSlotManagerSync;

// --- Listeners ---

void CAudioVizCollector::CExportSlotParamListener::onUpdate(CUpdateData const*) {
    if (!owner) return;
    {
        // The audio thread reads and clears the flag under the same spin lock. The hold ends
        // before the names are renewed, because that work builds strings and takes a mutex.
        CSyncKeeperSpin keep(owner->env_ ? &owner->env_->spinLock : nullptr);
        owner->exportSlotsDirty_ = true;
    }
    owner->updateExportSlotNames(owner->exportSlotParam_);
}

void CAudioVizCollector::CNameParamListener::onUpdate(CUpdateData const*) {
    if (owner) owner->updateExportSlotNames(param);
}

// --- Life ---

CObject* CAudioVizCollector::create() {
    return new CAudioVizCollector;
}

CAudioVizCollector::CAudioVizCollector() {
    // -1 means that the group has no slot number. With the dirty flag starting as true, the first
    // updateExportSlots compares the parameter against this state.
    for (int& n : groupSlotNumbers_)
        n = -1;
    for (int& w : wantedCopy_)
        w = -1;
    exportSlotListener_.owner = this;
    groupNamesListener_.owner = this;
    instanceNameListener_.owner = this;
    exportColorListener_.owner = this;
}

CAudioVizCollector::~CAudioVizCollector() {
    // Listeners first: none may run into a half-destroyed collector.
    exportSlotListener_.setUpdateNotifier(nullptr, nullptr);
    groupNamesListener_.setUpdateNotifier(nullptr, nullptr);
    instanceNameListener_.setUpdateNotifier(nullptr, nullptr);
    exportColorListener_.setUpdateNotifier(nullptr, nullptr);
}

// Looks up the enable definition, the environment and the parameter collector, each of which is
// required. Without an "export-slot-param" attribute it ends early with slotManager_ null, and the
// export paths test that pointer to stay idle.
long CAudioVizCollector::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    cptr<CAudioParamDef*> def;
    if (long err = findObjectChecked(def, CString(EnableDefPath)))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    enableDef_ = def;
    cptr<CAudioEnv*> env;
    if (long err = findObjectByAttr(env, CString("env"), true))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    env_ = env;
    cptr<CAudioParamCollector*> params;
    if (long err = findObjectByAttr(params, CString("param-collector"), true))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    paramCollector_ = params;

    const CString slotParamName = getStringAttribute(CString("export-slot-param"));
    if (slotParamName.isEmpty()) return 0;

    {
        // Collectors may initialise concurrently, so the test for the table and its creation share
        // one hold; otherwise two tables could be made and instances would not see each other's
        // slots.
        CSyncKeeper keep(GlobalVizSlotManagerSync);
        if (!GlobalVizSlotManager) GlobalVizSlotManager = new CAudioVizSlotManager;
        slotManager_ = GlobalVizSlotManager.get();
        instance_ = slotManager_->addInstance();
        namesVersionSeenByPoll_ = -1;
        namesVersionSeenByRetry_ = -1;
    }
    exportSlotParam_ = &paramCollector_->getParam(slotParamName);
    // The listeners are connected before the full read at the end of init, so a change that
    // arrives in between is not lost.
    exportSlotListener_.setUpdateNotifier(paramCollector_, exportSlotParam_);
    groupNamesParam_ = &paramCollector_->getParam(CString(GroupNamesParam));
    groupNamesListener_.param = groupNamesParam_;
    groupNamesListener_.setUpdateNotifier(paramCollector_, groupNamesParam_);
    instanceNameParam_ = &paramCollector_->getParam(CString(InstanceNameParam));
    instanceNameListener_.param = instanceNameParam_;
    instanceNameListener_.setUpdateNotifier(paramCollector_, instanceNameParam_);
    const CString colorParamName = getStringAttribute(CString("export-color-param"));
    if (!colorParamName.isEmpty()) {
        exportColorParam_ = &paramCollector_->getParam(colorParamName);
        exportColorListener_.param = exportColorParam_;
        exportColorListener_.setUpdateNotifier(paramCollector_, exportColorParam_);
    }
    // Null reads all watched parameters and fills every copy. Later updates read just the changed
    // parameter and rely on the copies left here for the others.
    updateExportSlotNames(nullptr);
    return 0;
}

// Disconnects the listeners first, so that no parameter change can publish names again while the
// slots are being given back. Slots are released under this instance's number, and the base class
// comes last.
void CAudioVizCollector::releaseListeners() {
    exportSlotListener_.setUpdateNotifier(nullptr, nullptr);
    groupNamesListener_.setUpdateNotifier(nullptr, nullptr);
    instanceNameListener_.setUpdateNotifier(nullptr, nullptr);
    exportColorListener_.setUpdateNotifier(nullptr, nullptr);
    if (slotManager_ && ownedSlotCount_ > 0) {
        for (int g = 0; g < GroupCount; ++g) {
            if (!groupSlots_[g]) continue;
            slotManager_->releaseExportSlot(groupSlotNumbers_[g], (int)instance_);
            groupSlots_[g] = nullptr;
        }
        ownedSlotCount_ = 0;
    }
    // Names of slots it wanted without owning them would outlive the instance.
    if (slotManager_) slotManager_->updateSlotNames(CMap<int, CString>(), (int)instance_);
    CObject::releaseListeners();
}

// --- Sources and attachments ---

CAudioViz* CAudioVizCollector::getViz(CString const& name) {
    CSyncKeeper keep(sourceLock_);
    // insertNode yields the existing node or a new one; a null owner marks the new one. The source
    // keeps a pointer to the node's key and callers keep its address, so entries must not be
    // erased or moved while the collector lives.
    auto* node = sources_.insertNode(name);
    CAudioViz& viz = node->value;
    if (!viz.owner) {
        viz.owner = this;
        viz.name = &node->key;
    }
    return &viz;
}

void CAudioVizCollector::attachViz(CAudioViz* viz) {
    changeAttachment(viz, +1);
}

void CAudioVizCollector::detachViz(CAudioViz* viz) {
    changeAttachment(viz, -1);
}

void CAudioVizCollector::changeAttachment(CAudioViz* viz, int delta) {
    if (!viz) return;
    // Held for the whole edit. While the list is out of pending_, a second editor would otherwise
    // find it empty, start its own list, and one of the two would overwrite the other.
    CSyncKeeper serial(attachLock_);
    // The list leaves the spin lock for the edit, so the audio thread never spins
    // on an allocation; a block that starts meanwhile sees these changes next time.
    ChangeHolder list;
    {
        CSyncKeeperSpin keep(env_ ? &env_->spinLock : nullptr);
        list = pending_.take();
    }
    // Nothing was pending, either because this is the first change or because the audio thread has
    // taken the previous list.
    if (!list) list = new ChangeList;
    bool found = false;
    for (auto& pair : *list) {
        if (pair.first != viz) continue;
        // An attach and a detach before the audio thread looks cancel out to 0, which
        // changeVizRefCount treats as no change, so the enable parameter does not flicker.
        pair.second += delta; // a pair back at 0 stays
        found = true;
        break;
    }
    if (!found) list->add(CPair<CAudioViz*, int>(viz, delta));
    CSyncKeeperSpin keep(env_ ? &env_->spinLock : nullptr);
    // Assigning the raw pointer loses nothing: pending_ was emptied above, attachLock_ keeps other
    // editors out, and the audio thread only takes from it.
    pending_.ptr = list.take();
}

// Does no more than move a pointer and a flag, since the caller holds the spin lock. Flag and list
// are cleared in the same hold that reads them, so a change arriving later is kept for the next
// call.
void CAudioVizCollector::acquireLatestAttachments(ChangeHolder& changes, bool& dirty) {
    if (slotManager_) {
        dirty = exportSlotsDirty_;
        exportSlotsDirty_ = false;
    } else {
        dirty = false;
    }
    changes = pending_.take();
}

void CAudioVizCollector::updateAttachments(ChangeHolder& changes, bool dirty) {
    if (slotManager_) {
        // Some group wants a slot it could not get. A moved names version is taken as a hint that
        // ownership may have changed and leads to another attempt; the version is remembered so
        // that one move causes one attempt.
        if (slotRetryPending_) {
            const int version = slotManager_->getNamesVersion();
            if (version != namesVersionSeenByRetry_) dirty = true;
            namesVersionSeenByRetry_ = version;
            // A freed slot does not always move the names on.
            if (!dirty && isWantedSlotFree()) dirty = true;
        }
        // Slots are settled before their pending attachments are taken. updateExportSlots counts
        // what a newly acquired slot already holds, and the loop below adds only what has arrived
        // since.
        if (dirty) updateExportSlots();
        if (ownedSlotCount_ >= 1) {
            const double now = getAudioTime();
            for (int g = 0; g < GroupCount; ++g) {
                CAudioVizSlot* slot = groupSlots_[g];
                if (!slot) continue;
                slot->cleanup(now);
                CPtrKeeper<CAudioVizSlot::CountMap*> taken;
                slot->takePendingAttachments(taken);
                if (!taken) continue;
                for (auto it = taken->begin(); it != taken->end(); ++it) {
                    // The slot's own totals and the source's counts must move together, because
                    // updateExportSlots later subtracts the slot's totals when the group leaves
                    // it.
                    slot->applyAttachment(it->key, it->value);
                    CAudioViz* viz = getViz(it->key);
                    changeVizRefCount(viz, it->value, g);
                    // With no export listener left in any group, the data this slot still holds
                    // for the source has no use.
                    if (viz->exportAttachCount == 0) slot->removeData(it->key);
                }
            }
        }
    }
    // Local attachments pass group -1, so they change attachCount and leave the export counts
    // alone.
    if (changes) {
        for (auto const& pair : *changes)
            changeVizRefCount(pair.first, pair.second, -1);
        changes.reset();
    }
}

// Adds delta to the counts and writes the enable parameter only when the total leaves or reaches
// 0. Going from 0 by +2 writes 1.0, from 2 to 3 writes nothing, and from 2 by -3 gives a sum of
// -1, which stores 0 and writes 0.0.
void CAudioVizCollector::changeVizRefCount(CAudioViz* viz, int delta, int group) {
    if (!viz) return;
    const long old = viz->attachCount;
    const long sum = old + delta;
    bool switching = false;
    double value = 0.0;
    if (old == 0 && delta >= 1) {
        switching = true;
        value = 1.0;
    } else if (delta != 0 && old > 0 && sum <= 0) {
        // Also when more leave than were counted: the count stops at 0, so must the source.
        switching = true;
    }
    // Export attachments are counted in attachCount as well, so the difference between the two
    // totals is the number of local listeners. submitVizData depends on that.
    if (isValidGroup(group)) {
        viz->exportAttachCount += delta;
        viz->groupAttachCount[group] += delta;
    }
    viz->attachCount = sum < 0 ? 0u : (unsigned)sum;
    if (!switching || !paramCollector_) return;

    CString paramName(viz->getName());
    paramName += "-enable";
    CAudioParam& param = paramCollector_->getParam(paramName);
    CAudioParamSync sync(&param, nullptr);
    // A parameter that nobody has described yet gets the shared enable definition first, because
    // the layout read below comes from its storage.
    if (!param.getInfo() && enableDef_)
        param.assignParamInfo(enableDef_->getInfo(), &sync, CAudioParamDist{});
    CAudioParamStorageInfo const& layout = param.getStorage().getInfo();
    CAudioParamChangeData change;
    change.group = 0;
    change.first = 0;
    change.count = 1;
    change.truncate = true;
    change.source = this;
    change.layout = layout;
    change.values = &value;
    change.data = &param.getStorage().getData();
    param.setElements(change, &sync, CAudioParamDist{});
}

// --- Records ---

void CAudioVizCollector::submitVizData(CAudioViz* viz, CAudioVizData* record) {
    CPtrKeeper<CAudioVizData*> keeper(record);
    if (!viz || !record) return;
    const int g = record->group;
    // A group outside the table exports nothing; its record may still be queued locally.
    const bool nobodyLocal = (long)viz->attachCount == (long)viz->exportAttachCount;
    // The group's slot can be missing although it is wanted, for instance while another instance
    // owns it; the record is then not exported.
    if (isValidGroup(g) && viz->groupAttachCount[g] >= 1 && groupSlots_[g]) {
        // The original is handed over when the slot is its only destination. Otherwise the slot
        // gets a copy, since the local queue needs a record of its own to stamp and own.
        CAudioVizData* exported = nobodyLocal ? keeper.take() : CAudioVizData::copy(record);
        exported->slot = groupSlotNumbers_[g];
        exported->time = 0.0;
        groupSlots_[g]->submitVizData(viz->getName(), exported, getAudioTime(), viz->groupAttachCount[g]);
    }
    if (nobodyLocal) return; // a record not handed on dies with the keeper

    CAudioVizData* local = keeper.take();
    local->slot = -1;
    // The poll holds the queue lock only to swap the queue out, so this wait is short.
    CSyncKeeper keep(queueLock_);
    // A poll takes the whole queue away, so the first record after it starts a new one.
    if (!queue_) queue_ = new Queue;
    RecordList& records = (*queue_)[viz];
    // Bounds the memory when no editor polls: at 1024 records the oldest goes before the new one
    // is added, so the count stays at 1024.
    if (records.getCount() >= MaxQueuedRecords) records.erase(0); // destroys the oldest
    records.add() = local;
}

int CAudioVizCollector::getQueuedCount(CAudioViz* viz) {
    CSyncKeeper keep(queueLock_);
    if (!queue_) return 0;
    auto* node = queue_->findNode(viz);
    return node ? node->value.getCount() : 0;
}

// Writes one reply: an 8-byte time, then blocks of record count, source name and records, then the
// exported data, and a 4-byte zero as end mark. The queued records are gone from the collector
// once taken, even if a write fails.
long CAudioVizCollector::requestVizData(COutputStream& out, double rate) {
    double replyTime = 0.0;
    {
        // Time and requested rate are exchanged with the environment in one short hold; the stream
        // is written after it.
        CSyncKeeperSpin keep(env_ ? &env_->spinLock : nullptr);
        if (env_) {
            replyTime = env_->subBlockEndTime;
            env_->pendingVizRequestValue = rate;
        }
    }
    CPtrKeeper<Queue*> taken;
    {
        CSyncKeeper keep(queueLock_);
        // Only the pointer moves under the lock. Writing happens on the private queue, so
        // submitVizData never waits for the stream.
        taken = queue_.take();
    }
    if (long err = out.write(&replyTime, 8))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    if (taken) {
        for (auto it = taken->begin(); it != taken->end(); ++it)
            if (long err = storeVizDataItems(out, it->key->getName(), it->value))
                return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    }
    bool namesChanged = false;
    if (slotManager_)
        if (long err = storeExportedData(out, namesChanged))
            return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    // A queued source has at least one record, because submitVizData adds one right after creating
    // its entry. A count of 0 therefore cannot be mistaken for a queued block.
    const unsigned endMark = 0;
    if (long err = out.write(&endMark, 4))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    // Sent after the reply is complete and the locks taken here are released, so a receiver may
    // call back into the collector.
    if (namesChanged) sendUpdate(nullptr);
    return 0;
}

long CAudioVizCollector::storeVizDataItems(COutputStream& out, CString const& name,
                                           RecordList const& records) {
    const unsigned count = (unsigned)records.getCount();
    if (long err = out.write(&count, 4))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    if (long err = out.writeString(name))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    // One scratch buffer serves all records of the block.
    CWriteSeqBuffer scratch(256);
    for (auto const& record : records)
        if (long err = CAudioVizData::storeItem(out, *record, scratch))
            return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    return 0;
}

long CAudioVizCollector::storeVizData(COutputStream& out, CString const& name,
                                      CPtrKeeper<CAudioVizData*> const& record) {
    const unsigned count = 1;
    if (long err = out.write(&count, 4))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    if (long err = out.writeString(name))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    CWriteSeqBuffer scratch(256);
    if (long err = CAudioVizData::storeItem(out, *record, scratch))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    return 0;
}

void CAudioVizCollector::clear() {
    CPtrKeeper<Queue*> dropped;
    {
        CSyncKeeper keep(queueLock_);
        // The queue is detached under the lock and destroyed outside it, so a submitting audio
        // thread does not wait for the records to be freed.
        dropped = queue_.take();
    }
    dropped.reset();
    for (CAudioVizSlot* slot : groupSlots_)
        if (slot) slot->clearData();
}

double CAudioVizCollector::getAudioTime() const {
    return env_ ? env_->timePosition : 0.0;
}

// --- Export slots ---

void CAudioVizCollector::attachExportViz(int slot, CString const& name) {
    changeExportAttachment(slot, name, +1);
}

void CAudioVizCollector::detachExportViz(int slot, CString const& name) {
    changeExportAttachment(slot, name, -1);
}

// Records the change twice. The slot table learns of it so that the exporting instance can count
// the listener, and pendingExport_ keeps it so that this instance's next poll knows which slots to
// read.
void CAudioVizCollector::changeExportAttachment(int slot, CString const& name, int delta) {
    // The number comes from an editor's message and indexes the table.
    if (!CAudioVizSlotManager::isValidSlot(slot)) return;
    if (slotManager_) {
        if (delta > 0)
            slotManager_->attachViz(slot, name);
        else
            slotManager_->detachViz(slot, name);
    }
    CSyncKeeper keep(exportAttachLock_);
    if (!pendingExport_) pendingExport_ = new ExportMap;
    SlotCountList& list = (*pendingExport_)[name];
    for (auto& pair : list) {
        // Changes to the same slot and name are summed until the poll takes them, so repeated
        // toggling does not lengthen the list.
        if (pair.first != slot) continue;
        pair.second += delta;
        return;
    }
    list.add(CPair<int, int>(slot, delta));
}

long CAudioVizCollector::requestExportSlotNames(COutputStream& out) {
    if (!slotManager_) {
        // Without export there is no table, and the reply is a single zero.
        const unsigned none = 0;
        if (long err = out.write(&none, 4))
            return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
        return 0;
    }
    if (long err = slotManager_->requestExportSlotNames(out))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
    return 0;
}

// Merges the pending changes into exportAttachments_ and writes what the attached slots have not
// yet delivered to this instance. exportReadLock_ is held throughout, which guards both the map
// and the last seen names version.
long CAudioVizCollector::storeExportedData(COutputStream& out, bool& namesChanged) {
    CSyncKeeper readKeep(exportReadLock_);
    const int version = slotManager_->getNamesVersion();
    namesChanged = version != namesVersionSeenByPoll_;
    namesVersionSeenByPoll_ = version;

    CPtrKeeper<ExportMap*> taken;
    {
        CSyncKeeper keep(exportAttachLock_);
        taken = pendingExport_.take();
    }
    if (taken) {
        for (auto it = taken->begin(); it != taken->end(); ++it) {
            SlotCountList* list = nullptr;
            for (auto const& change : it->value) {
                // Skipped before the map is touched, so a cancelled pair does not create an entry.
                if (change.second == 0) continue;
                if (!list) list = &exportAttachments_[it->key];
                int i = 0;
                for (; i < list->getCount(); ++i)
                    if ((*list)[i].first == change.first) break;
                // Held (3, 2) with a change of (3, -2) reaches 0 and is removed. A detachment of a
                // slot that is not in the list has nothing to reduce and is ignored.
                if (i < list->getCount()) {
                    (*list)[i].second += change.second;
                    if ((*list)[i].second < 1) list->erase(i);
                } else if (change.second >= 1) {
                    list->add(change);
                }
            }
            // The lookup above may have created an entry for a detachment alone, or the last slot
            // may just have gone. The key belongs to the taken map, so it outlives the erased
            // entry.
            if (list && list->isEmpty()) exportAttachments_.erase(it->key);
        }
    }
    for (auto it = exportAttachments_.begin(); it != exportAttachments_.end(); ++it) {
        for (auto const& pair : it->value) {
            CAudioVizSlot* slot = slotManager_->getSlot(pair.first);
            if (!slot) continue;
            if (long err = slot->storeUndelivered(out, it->key, (int)instance_))
                return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector", getFullName());
        }
    }
    return 0;
}

void CAudioVizCollector::readWantedSlots(int (&wanted)[GroupCount]) {
    for (int& w : wanted)
        w = -1;
    if (!exportSlotParam_) return;
    // The parameter's own lock covers all eight reads, so the groups come from one state.
    CAudioParamSync sync(exportSlotParam_, nullptr);
    CAudioParamStorage const& storage = exportSlotParam_->getStorage();
    for (int g = 0; g < GroupCount; ++g) {
        // 0 means none, 1 ... 48 the slots 0 ... 47; anything else names no slot.
        const int w = roundValue(storage.getElementValue(g, 0, 0.0), 0) - 1;
        wanted[g] = CAudioVizSlotManager::isValidSlot(w) ? w : -1;
    }
}

bool CAudioVizCollector::isWantedSlotFree() {
    for (int g = 0; g < GroupCount; ++g) {
        if (groupSlots_[g]) continue;
        CAudioVizSlot* slot = slotManager_->getSlot(groupSlotNumbers_[g]);
        if (!slot) continue;
        // Never wait on an importer's poll: a busy slot is looked at next block.
        if (!slot->dataLock.tryAcquireInternal()) continue;
        // The answer is only a hint, as another instance may take the slot after the lock is
        // released. updateExportSlots then fails to acquire it and leaves the retry pending.
        const bool isFree = slot->owner == -1;
        slot->dataLock.releaseInternal();
        if (isFree) return true;
    }
    return false;
}

// Brings each group from the slot it has to the one the parameter asks for. It keeps groupSlots_,
// ownedSlotCount_ and the sources' export counts in step, so a source's count for a group matches
// the attachments of the slot that group owns.
void CAudioVizCollector::updateExportSlots() {
    if (!slotManager_) return;
    int wanted[GroupCount];
    readWantedSlots(wanted);
    // Cleared first and set again by any group that still fails below.
    slotRetryPending_ = false;
    for (int g = 0; g < GroupCount; ++g) {
        const int w = wanted[g];
        CAudioVizSlot* owned = groupSlots_[g];
        // Nothing to do if the number is unchanged and the slot is held, or none is wanted. A
        // group with the same number but no slot goes on and tries to acquire it again.
        if (w == groupSlotNumbers_[g] && (owned || w == -1)) continue;
        if (owned) {
            --ownedSlotCount_;
            // The listeners are subtracted while the slot is still owned; after the release its
            // attachments may change for another owner. A source with 2 listeners here loses 2,
            // and is switched off if nobody else listens.
            if (CAudioVizSlot::CountMap const* attached = owned->getAttachments())
                for (auto it = attached->begin(); it != attached->end(); ++it)
                    changeVizRefCount(getViz(it->key), -it->value, g);
            slotManager_->releaseExportSlot(groupSlotNumbers_[g], (int)instance_);
            groupSlots_[g] = nullptr;
        }
        // Stored before the attempt, because after a failure isWantedSlotFree finds the slot to
        // watch through this number.
        groupSlotNumbers_[g] = w;
        if (w == -1) continue;
        CAudioVizSlot* slot = slotManager_->acquireExportSlot(w, (int)instance_);
        if (!slot) {
            slotRetryPending_ = true;
            continue;
        }
        groupSlots_[g] = slot;
        ++ownedSlotCount_;
        // Importers can attach to a slot before anyone exports to it, so existing listeners are
        // counted in at once.
        if (CAudioVizSlot::CountMap const* attached = slot->getAttachments())
            for (auto it = attached->begin(); it != attached->end(); ++it)
                changeVizRefCount(getViz(it->key), it->value, g);
    }
}

// Reads the changed parameter, or all of them for null, refreshes its copy and publishes a new set
// of names built from all copies.
void CAudioVizCollector::updateExportSlotNames(CAudioParam* changed) {
    if (!slotManager_) return;
    // Each parameter is read under its own lock alone (a listener holds it already).
    auto reads = [&](CAudioParam* param) { return param && (!changed || changed == param); };
    // Filled only if the slot parameter is read; the copy into wantedCopy_ below repeats the same
    // test, so unset values are never used.
    int wanted[GroupCount];
    if (reads(exportSlotParam_)) readWantedSlots(wanted);
    int colors[GroupCount] = {};
    if (reads(exportColorParam_)) {
        CAudioParamSync sync(exportColorParam_, nullptr);
        for (int g = 0; g < GroupCount; ++g)
            colors[g] = roundValue(exportColorParam_->getStorage().getElementValue(g, 0, 0.0), 0);
    }
    CString instanceName;
    if (reads(instanceNameParam_)) {
        CAudioParamSync sync(instanceNameParam_, nullptr);
        instanceName = instanceNameParam_->getStringElement(0, 0, sync);
    }
    CString groupNames[GroupCount];
    if (reads(groupNamesParam_)) {
        CAudioParamSync sync(groupNamesParam_, nullptr);
        // The names are addressed by the second index, whereas slots and colours are addressed by
        // the first.
        for (int g = 0; g < GroupCount; ++g)
            groupNames[g] = groupNamesParam_->getStringElement(0, g, sync);
    }

    // Made and handed on under one hold, so names made from older copies never
    // overtake newer ones.
    CSyncKeeper keep(nameSourcesSync_);
    if (reads(exportSlotParam_)) std::copy(wanted, wanted + GroupCount, wantedCopy_);
    if (reads(exportColorParam_)) std::copy(colors, colors + GroupCount, colorCopy_);
    if (reads(instanceNameParam_)) instanceNameCopy_ = instanceName;
    if (reads(groupNamesParam_))
        for (int g = 0; g < GroupCount; ++g)
            groupNameCopies_[g] = groupNames[g];
    CMap<int, CString> names;
    for (int g = 0; g < GroupCount; ++g) {
        if (wantedCopy_[g] == -1) continue;
        // Numbers are shown from 1. Slot 2 with instance "Bass", group "Kick" and colour 5 gives
        // "3: Bass (Kick)|color=5".
        CString text = CString::itos(wantedCopy_[g] + 1);
        text += ": ";
        text += instanceNameCopy_;
        text += " (";
        text += groupNameCopies_[g];
        text += ")|color=";
        text += CString::itos(colorCopy_[g]);
        // The map is keyed by slot, so if two groups want the same slot the higher group's text
        // remains.
        names[wantedCopy_[g]] = text;
    }
    slotManager_->updateSlotNames(names, (int)instance_);
}

// --- Registration ---

long registerAudioVizCollectorClass() {
    static constexpr char Tag[] = "audio:viz-collector";
    // Makes repeated calls harmless: once the tag is known, the function reports success and
    // changes nothing.
    if (CObject::Creators.findNode(CString(Tag))) return 0;
    // Static because its address is handed to the registry and must stay valid after this function
    // returns.
    static CObjectHandlers table;
    CObject::registerHandlers(table);
    if (long err = CObject::registerCreator(Tag, &CAudioVizCollector::create, &table))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizCollector");
    return 0;
}

} // namespace zek

/*
 * Passes visualisation records between instances through numbered slots. The owner queues records
 * per source name with submitVizData, and importers pull them with storeUndelivered; a record goes
 * when its expected number of readers is reached or cleanup finds it too old. Importers announce
 * interest as pending counts, which the owner fetches with takePendingAttachments and adds up with
 * applyAttachment. The manager gives a slot to one owner at a time and counts a version up when a
 * shown name may have changed.
 */
#include "CAudioVizSlotManager.h"

#include "CErrorCode.h"
#include "CWriteSeqBuffer.h"

namespace zek {

// --- CAudioVizSlot::CList ---

void CAudioVizSlot::CList::append(CExportData* data) {
    data->next = nullptr;
    data->previous = last;
    if (last)
        last->next = data;
    else
        first = data;
    last = data;
}

void CAudioVizSlot::CList::remove(CExportData* data) {
    if (data->previous)
        data->previous->next = data->next;
    else
        first = data->next;
    if (data->next)
        data->next->previous = data->previous;
    else
        last = data->previous;
    delete data;
}

void CAudioVizSlot::CList::clear() {
    while (first)
        remove(first);
}

int CAudioVizSlot::CList::getCount() const {
    int n = 0;
    for (CExportData* d = first; d; d = d->next)
        ++n;
    return n;
}

// --- CAudioVizSlot ---

void CAudioVizSlot::submitVizData(CString const& name, CAudioVizData* record, double time,
                                  int expectedReaders) {
    // The entry is filled before the lock is taken, so importers wait only for the map lookup and
    // the append.
    auto* data = new CExportData;
    data->time = time;
    data->record = record;
    data->expectedReaders = expectedReaders;
    CSyncKeeper keeper(dataLock);
    if (!dataMap) dataMap = new DataMap;
    (*dataMap)[name].append(data);
}

void CAudioVizSlot::cleanup(double now) {
    // At now = 10.0 the limit is 9.25: a record of 9.2 goes, one of exactly 9.25 stays. Lists run
    // oldest first, so each scan can stop at the first record young enough. Emptied lists stay in
    // the map under their names.
    const double limit = now - SlotDataTimeout;
    CSyncKeeper keeper(dataLock);
    if (!dataMap) return;
    for (auto it = dataMap->begin(); it != dataMap->end(); ++it) {
        CList& list = it->value;
        while (list.first && list.first->time < limit)
            list.remove(list.first);
    }
}

void CAudioVizSlot::removeData(CString const& name) {
    CSyncKeeper keeper(dataLock);
    if (dataMap) dataMap->erase(name);
}

void CAudioVizSlot::clearData() {
    CSyncKeeper keeper(dataLock);
    dataMap.reset();
}

int CAudioVizSlot::getDataCount(CString const& name) {
    CSyncKeeper keeper(dataLock);
    if (!dataMap) return 0;
    auto* node = dataMap->findNode(name);
    return node ? node->value.getCount() : 0;
}

int CAudioVizSlot::getOwner() {
    CSyncKeeper keeper(dataLock);
    return owner;
}

void CAudioVizSlot::changePendingAttachment(CString const& name, int delta) {
    CSyncKeeper keeper(attachLock);
    if (!pendingAttachments) pendingAttachments = new CountMap;
    auto* node = pendingAttachments->insertNode(name);
    node->value += delta;
    // An attach and a detach before the owner looks cancel out, +1 then -1, and leave no entry to
    // apply.
    if (node->value == 0) pendingAttachments->erase(CountMap::iterator(node));
}

void CAudioVizSlot::takePendingAttachments(CPtrKeeper<CountMap*>& changes) {
    CSyncKeeper keeper(attachLock);
    changes = pendingAttachments.take();
}

int CAudioVizSlot::applyAttachment(CString const& name, int delta) {
    if (!attachments) attachments = new CountMap;
    auto* node = attachments->insertNode(name);
    node->value += delta;
    // Read before the erase below, which ends the node.
    const int count = node->value;
    if (count == 0) attachments->erase(CountMap::iterator(node));
    return count;
}

long CAudioVizSlot::storeUndelivered(COutputStream& out, CString const& name, int instance) {
    CSyncKeeper keeper(dataLock);
    if (!dataMap) return 0;
    auto* node = dataMap->findNode(name);
    if (!node) return 0;
    CList& list = node->value;
    CWriteSeqBuffer scratch(256);
    // Goes from newest to oldest. With records A, B and C, of which the instance has read A and B,
    // it writes C and stops at B.
    for (CExportData* data = list.last; data;) {
        if (data->deliveredTo.find(instance) >= 0) break; // older ones were read before
        const unsigned one = 1;
        if (long err = out.write(&one, 4))
            return ZEK_PASS_ERROR(err, "Audio/CAudioVizSlotManager", CString::EmptyString);
        if (long err = out.writeString(name))
            return ZEK_PASS_ERROR(err, "Audio/CAudioVizSlotManager", CString::EmptyString);
        if (long err = CAudioVizData::storeItem(out, *data->record, scratch))
            return ZEK_PASS_ERROR(err, "Audio/CAudioVizSlotManager", CString::EmptyString);
        // Fetched first because remove destroys data.
        CExportData* older = data->previous;
        // The + 1 stands for this reader, who is not in deliveredTo yet. With 2 expected readers
        // the first is added to the list, and the second finds 1 + 1 == 2 and destroys the record.
        if (data->deliveredTo.getCount() + 1 == data->expectedReaders)
            list.remove(data);
        else
            data->deliveredTo.add(instance);
        data = older;
    }
    return 0;
}

// --- CAudioVizSlotManager ---

CAudioVizSlot* CAudioVizSlotManager::acquireExportSlot(int slot, int instance) {
    CAudioVizSlot* s = getSlot(slot);
    if (!s) return nullptr;
    CSyncKeeper keeper(s->dataLock);
    // The test and the assignment share one hold of the lock, so two instances cannot both win the
    // slot.
    if (s->owner != -1) return nullptr;
    s->owner = instance;
    return s;
}

void CAudioVizSlotManager::releaseExportSlot(int slot, int instance) {
    CAudioVizSlot* s = getSlot(slot);
    if (!s) return;
    {
        // This lock ends with the block, before the manager lock is taken below, so the two are
        // not nested.
        CSyncKeeper keeper(s->dataLock);
        if (s->owner != instance) return;
        s->owner = -1;
        s->dataMap.reset();
    }
    CSyncKeeper keeper(lock_);
    for (int j = 0; j < s->names.getCount(); ++j) {
        if (s->names[j].first != instance) continue;
        s->names.erase(j);
        // Only entry 0 is shown, so removing a later one leaves the visible name and the version
        // as they are.
        if (j == 0 || s->names.isEmpty()) ++namesVersion_;
        break;
    }
}

void CAudioVizSlotManager::attachViz(int slot, CString const& name) {
    if (CAudioVizSlot* s = getSlot(slot)) s->changePendingAttachment(name, +1);
}

void CAudioVizSlotManager::detachViz(int slot, CString const& name) {
    if (CAudioVizSlot* s = getSlot(slot)) s->changePendingAttachment(name, -1);
}

// The first pass drops the instance's entries for slots missing from the map; the second renames
// or appends. With entries of instances 1 and 2 in a slot, a new text from 2 stays hidden and
// leaves the version alone, while 1 leaving makes the text of 2 the shown one. The version rises
// at most once per call.
void CAudioVizSlotManager::updateSlotNames(CMap<int, CString> const& slotNames, int instance) {
    CSyncKeeper keeper(lock_);
    bool changed = false;
    auto findEntry = [instance](CAudioVizSlot const& s) {
        for (int j = 0; j < s.names.getCount(); ++j)
            if (s.names[j].first == instance) return j;
        return -1;
    };
    for (int i = 0; i < SlotCount; ++i) {
        CAudioVizSlot& s = slots[i];
        const int j = findEntry(s);
        if (j < 0 || slotNames.findNode(i)) continue;
        s.names.erase(j);
        if (j == 0 || s.names.isEmpty()) changed = true;
    }
    for (auto it = slotNames.begin(); it != slotNames.end(); ++it) {
        CAudioVizSlot* s = getSlot(it->key);
        if (!s) continue;
        const int j = findEntry(*s);
        if (j >= 0) {
            if (s->names[j].second != it->value) {
                s->names[j].second = it->value;
                if (j == 0) changed = true;
            }
        } else {
            if (s->names.isEmpty()) changed = true;
            s->names.add(CPair<int, CString>(instance, it->value));
        }
    }
    if (changed) ++namesVersion_;
}

long CAudioVizSlotManager::requestExportSlotNames(COutputStream& out) {
    // Held across both loops, so the count written first matches the entries that follow.
    CSyncKeeper keeper(lock_);
    unsigned count = 0;
    for (CAudioVizSlot const& s : slots)
        if (!s.names.isEmpty()) ++count;
    if (long err = out.write(&count, 4))
        return ZEK_PASS_ERROR(err, "Audio/CAudioVizSlotManager", CString::EmptyString);
    for (unsigned i = 0; i < (unsigned)SlotCount; ++i) {
        CAudioVizSlot const& s = slots[i];
        if (s.names.isEmpty()) continue;
        if (long err = out.write(&i, 4))
            return ZEK_PASS_ERROR(err, "Audio/CAudioVizSlotManager", CString::EmptyString);
        if (long err = out.writeString(s.names[0].second))
            return ZEK_PASS_ERROR(err, "Audio/CAudioVizSlotManager", CString::EmptyString);
    }
    return 0;
}

int CAudioVizSlotManager::getNamesVersion() {
    CSyncKeeper keeper(lock_);
    return namesVersion_;
}

} // namespace zek

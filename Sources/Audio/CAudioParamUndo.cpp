/*
 * Keeps the values of parameter groups from before and after an edit, and writes them back to undo
 * or redo it. A record takes a group's old values first and its new values later, with its own
 * copies of string and raw items, so later parameter edits cannot alter it. The history is a list
 * of records with a position: entries below it are applied, entries from it on are undone. Moving
 * the position down writes old values back in reverse order, moving it up writes new values
 * forward. Apart from the destructor, the code that uses the list holds historySync_.
 */
#include "CAudioParamUndo.h"

#include <cmath>
#include <cstring>

#include "CAudioEvent.h"
#include "CAudioParam.h"
#include "CAudioParamCollector.h"
#include "CErrorCode.h"

namespace zek {

namespace {

using Item = CAudioParamUndoData::CAudioParamUndoDataItem;

// Copies a group's values into buf; items into data with new ids. Returns the count.
int copyGroup(CAudioParamStorage const& storage, int group, bool noData, CBuffer<double, 64>& buf,
              CAudioParamData& data) {
    // A group the storage does not hold counts as 0 elements, so the null pointer from
    // getGroupValues is never read. With noData the group is recorded as empty whatever it holds.
    const int n = noData ? 0 : storage.getElementCount(group);
    const int es = storage.getInfo().elementSize > 0 ? storage.getInfo().elementSize : 1;
    CBuffer<double, 64> fresh;
    // At least one double is allocated, so an empty group still gets a buffer.
    fresh.allocinit(n > 0 ? n * es : 1);
    double const* values = storage.getGroupValues(group);
    const int type = storage.getInfo().dataType;
    // For item types the double is an id in the storage's data. The item is copied and the id it
    // gets in the record's data is stored instead, since the old id means nothing there.
    for (long i = 0; i < (long)n * es; ++i)
        fresh.data[i] =
            type != 0 ? data.copyItem((int)std::lround(values[i]), &storage.getData(), type) : values[i];
    buf.moveFrom(fresh);
    return n;
}

// Drops the items that one side of a record names, before that side is overwritten. Without this
// the replaced copies would pile up in the item's data. Item layouts hold one id per element, so
// the element count is also the id count.
void removeIds(Item& item, CBuffer<double, 64> const& values, int count) {
    if (item.dataType == 0) return;
    for (int i = 0; i < count; ++i)
        item.data.removeItem((int)std::lround(values.data[i]));
}

// Copies one side, before or after, of a record's group into another record. Numbers are copied as
// they are; items are duplicated into the target's data under new ids, so both records can be
// changed or destroyed independently.
void copyValues(Item const& from, CBuffer<double, 64> const& src, int count, Item& to,
                CBuffer<double, 64>& dst) {
    const long n = (long)count * (from.elementSize > 0 ? from.elementSize : 1);
    CBuffer<double, 64> fresh;
    fresh.allocinit(n > 0 ? (int)n : 1);
    for (long i = 0; i < n; ++i)
        fresh.data[i] = from.dataType != 0
                            ? to.data.copyItem((int)std::lround(src.data[i]), &from.data, from.dataType)
                            : src.data[i];
    dst.moveFrom(fresh);
}

// Copies an item's group and layout; values are copied by the caller.
void copyLayout(Item const& from, Item& to) {
    to.group = from.group;
    to.elementSize = from.elementSize;
    to.dataType = from.dataType;
    to.isSingleGroup = from.isSingleGroup;
    to.isSingleElement = from.isSingleElement;
}

// Here capacity is the length of the content. Two empty buffers are equal without memcmp, which
// must not be given null pointers.
bool sameBytes(CAudioParamData::ByteBuffer const& a, CAudioParamData::ByteBuffer const& b) {
    return a.capacity == b.capacity &&
           (a.capacity == 0 || std::memcmp(a.data, b.data, std::size_t(a.capacity)) == 0);
}

// Writes back the runs of the item's elements that the step changed, and the group's count; an
// element the group does not hold now gets the record's value.
void writeBack(CAudioParam& param, CAudioParamSync& sync, CAudioParamDist const& dist, Item const& item,
               bool original, void* source) {
    const int count = original ? item.origCount : item.newCount;
    double const* values = original ? item.origValues.data : item.newValues.data;
    CAudioParamStorage const& now = param.getStorage();
    const bool hasGroup = item.group < now.getGroupCount();
    // With a different layout now in place, nothing the group holds can be kept, so held is 0 and
    // every recorded element is written.
    const int held = now.getInfo() == item.layout() ? now.getElementCount(item.group) : 0;
    const long es = item.elementSize > 0 ? item.elementSize : 1;
    // Sends one run to the parameter. Only a run that ends at the recorded count truncates, so
    // earlier runs leave the elements behind them alone.
    auto write = [&](int first, int n) {
        CAudioParamChangeData c;
        c.group = item.group;
        c.first = first;
        c.count = n;
        c.truncate = first + n == count;
        c.source = source;
        c.layout = item.layout();
        c.values = n > 0 ? values + first * es : nullptr;
        c.data = &item.data;
        param.setElements(c, &sync, dist);
    };
    auto writes = [&](int e) { return e >= held || item.isElementChanged(e); };
    bool counted = false;
    // Neighbouring elements are joined into one change. Example: count 5, held 3, only element 1
    // changed among the first three: the runs are 1 to 1 without truncation, then 3 to 4 with it.
    for (int e = 0; e < count;) {
        if (!writes(e)) {
            ++e;
            continue;
        }
        int end = e + 1;
        while (end < count && writes(end))
            ++end;
        write(e, end - e);
        counted = end == count;
        e = end;
    }
    // When no run reached the end, surplus elements or a missing group still need a change. A run
    // of zero elements at count has truncate set, because count + 0 == count. Going from 4 held
    // elements to 2 unchanged ones sends just this.
    if (!counted && (held > count || !hasGroup)) write(count, 0);
}

} // namespace

// An element that only one side has counts as changed. Numbers are compared exactly, so a NaN
// always counts as changed. Items are compared by content, because the two sides hold separate
// copies whose ids say nothing about equality.
bool CAudioParamUndoData::CAudioParamUndoDataItem::isElementChanged(int e) const {
    if (e >= origCount || e >= newCount) return true;
    const long es = elementSize > 0 ? elementSize : 1;
    // Element e covers the doubles from e * es up to the next element: with size 2, element 3 is
    // doubles 6 and 7.
    for (long i = e * es; i < (e + 1) * es; ++i) {
        const double before = origValues.data[i], after = newValues.data[i];
        if (dataType == 0) {
            if (before != after) return true;
            continue;
        }
        const int a = int(std::lround(before)), b = int(std::lround(after));
        if (dataType == 1 ? data.getString(a) != data.getString(b)
                          : !sameBytes(data.getRawData(a), data.getRawData(b)))
            return true;
    }
    return false;
}

// --- Record ---

void CAudioParamUndoData::storeOriginalData(CString const& paramName, int group,
                                            CAudioParamStorage const& storage, bool noData) {
    CUndoData& entry = entries[paramName];
    // The first call for a group wins, so repeated changes within one edit keep the values from
    // before the edit.
    if (entry.findItem(group)) return;
    // The index is taken before add, so it equals the position the new item gets.
    entry.itemIndex[group] = entry.items.getCount();
    Item& item = entry.items.add();
    item.group = group;
    CAudioParamStorageInfo const& layout = storage.getInfo();
    item.elementSize = layout.elementSize;
    item.dataType = layout.dataType;
    item.isSingleGroup = layout.isSingleGroup;
    item.isSingleElement = layout.isSingleElement;
    item.origCount = copyGroup(storage, group, noData, item.origValues, item.data);
    // The new side stays empty until storeNewData fills it; until then every element counts as
    // changed.
    item.newCount = 0;
}

void CAudioParamUndoData::storeNewData(CString const& paramName, int group, CAudioParamStorage const& storage,
                                       bool noData) {
    auto* node = entries.findNode(paramName);
    Item* item = node ? node->value.findItem(group) : nullptr;
    // Needs an earlier original for this group in the same layout, because one item has a single
    // layout for both sides. Otherwise the record is left as it was.
    if (!item || !(item->layout() == storage.getInfo())) return;
    // This may run many times during an edit; the items of the previous new values are released
    // before the latest ones are copied in.
    removeIds(*item, item->newValues, item->newCount);
    item->newCount = copyGroup(storage, group, noData, item->newValues, item->data);
}

void CAudioParamUndoData::storeOriginalFrom(CAudioParamUndoData& from, CString const& paramName, int group) {
    auto* source = from.entries.findNode(paramName);
    Item const* item = source ? source->value.findItem(group) : nullptr;
    // Returns before touching entries, so a group unknown to the source does not leave an empty
    // entry here.
    if (!item) return;
    CUndoData& entry = entries[paramName];
    if (entry.findItem(group)) return;
    entry.itemIndex[group] = entry.items.getCount();
    Item& to = entry.items.add();
    copyLayout(*item, to);
    to.origCount = item->origCount;
    copyValues(*item, item->origValues, item->origCount, to, to.origValues);
    to.newCount = 0;
}

int CAudioParamUndoData::getItemCount() const {
    int n = 0;
    for (auto& node : entries)
        n += node.value.items.getCount();
    return n;
}

// Merges a following step into this one: the old values stay and the new ones come from other, so
// 1 to 2 followed by 2 to 3 becomes 1 to 3. Both must cover the same parameters and the same
// groups in the same order, with equal layouts and new counts.
bool CAudioParamUndoData::performCombining(CAudioParamUndoData const& other) {
    if (entries.getCount() != other.entries.getCount()) return false;
    for (auto& node : entries) {
        auto* o = other.entries.findNode(node.key);
        if (!o || o->value.items.getCount() != node.value.items.getCount()) return false;
        for (int i = 0; i < node.value.items.getCount(); ++i) {
            Item const& a = node.value.items[i];
            Item const& b = o->value.items[i];
            if (a.group != b.group || a.newCount != b.newCount || !(a.layout() == b.layout())) return false;
        }
    }
    // Values are replaced only after every entry has passed the checks, so a refused merge leaves
    // this record unchanged.
    for (auto& node : entries) {
        auto* o = other.entries.findNode(node.key);
        for (int i = 0; i < node.value.items.getCount(); ++i) {
            Item& a = node.value.items[i];
            Item const& b = o->value.items[i];
            removeIds(a, a.newValues, a.newCount);
            copyValues(b, b.newValues, b.newCount, a, a.newValues);
            a.newCount = b.newCount;
        }
    }
    return true;
}

void CAudioParamUndoData::loadState(CAudioParamCollector* collector, bool original) {
    if (!collector) return;
    // One event list collects the changes of all parameters and is attached once, after the last
    // write.
    CPtrKeeper<CAudioEventList*> events(new CAudioEventList);
    const CAudioParamDist dist{nullptr, events.get(), false};
    for (auto& node : entries) {
        CAudioParam& param = collector->getParam(node.key);
        // Lives for all groups of one parameter and ends before the next parameter is handled.
        CAudioParamSync sync(&param, nullptr);
        for (Item const& item : node.value.items)
            writeBack(param, sync, dist, item, original, this);
    }
    collector->attachEventList(events);
}

void CAudioParamUndoData::loadOriginalState(CAudioParamCollector* collector) {
    loadState(collector, true);
}

void CAudioParamUndoData::loadNewState(CAudioParamCollector* collector) {
    loadState(collector, false);
}

// Appends to out without clearing it. The pointers lead into this record's own entries and must
// not outlive them.
void CAudioParamUndoData::getAllEditItems(CArray<CMap<int, CAudioParam*>*>& out) {
    for (auto& node : entries)
        out.add(&node.value.editItems);
}

// Deep copy that the caller must own. Item ids are assigned anew in the copy, while itemIndex
// stays valid because the items are added in the same order.
CAudioParamUndoData* CAudioParamUndoData::clone() const {
    auto* copy = new CAudioParamUndoData(name, combinable, combineId);
    for (auto& node : entries) {
        CUndoData& entry = copy->entries[node.key];
        entry.editItems = node.value.editItems;
        entry.itemIndex = node.value.itemIndex;
        for (Item const& item : node.value.items) {
            Item& to = entry.items.add();
            copyLayout(item, to);
            to.origCount = item.origCount;
            to.newCount = item.newCount;
            copyValues(item, item.origValues, item.origCount, to, to.origValues);
            copyValues(item, item.newValues, item.newCount, to, to.newValues);
        }
    }
    return copy;
}

// --- History ---

CObject* CAudioParamUndo::create() {
    return new CAudioParamUndo;
}

CAudioParamUndo::~CAudioParamUndo() {
    live_.reset();
}

long CAudioParamUndo::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Audio/CAudioParamUndo", getFullName());
    CSyncKeeper keep(historySync_);
    const int n = getIntAttribute(CString("undo-count-max"));
    maximum_ = n > MinUndoCount ? n : MinUndoCount;
    return 0;
}

void CAudioParamUndo::addUndoData(CAudioParamUndoData* record) {
    // Takes ownership on every path. Being declared before the lock, the keeper is destroyed after
    // it, so a dropped or merged record is deleted once historySync_ is released.
    CPtrKeeper<CAudioParamUndoData*> keeper(record);
    if (!record) return;
    CSyncKeeper keep(historySync_);
    if (record->getItemCount() == 0) return;
    // The edit is already in effect, so it is reported even when the record is then merged into
    // the last step.
    reportStepApplied(*record);
    if (!live_) live_ = new CAudioParamUndoState;
    CAudioParamUndoState& state = *live_;
    if (state.position > 0) {
        CAudioParamUndoData* last = state.entries[state.position - 1].get();
        if (last && last->combinable && record->combinable && last->combineId == record->combineId &&
            last->performCombining(*record))
            return;
    }
    // A new step discards the undone ones: with 5 entries and position 3, the last 2 go and the
    // new one becomes the fourth.
    state.entries.setItemCount(state.position);
    if (state.entries.getCount() >= maximum_) {
        // Drops the oldest steps until there is room for one more, so the list never exceeds
        // maximum_ after the add.
        while (state.entries.getCount() >= maximum_)
            state.entries.erase(0);
    }
    state.entries.add() = keeper.take();
    state.position = state.entries.getCount();
    reportUndoChange();
}

void CAudioParamUndo::reportChanges(CAudioParamUndoData const& changes) {
    CSyncKeeper keep(historySync_);
    if (changes.getItemCount() > 0) reportStepApplied(changes);
}

void CAudioParamUndo::getUndoHistory(CStructArray<CString, 32>& names, int& position) {
    names.clear();
    // The extra first name stands for the state before any step, so position is directly an index
    // into names. A null entry adds an empty name to keep that alignment.
    names.add(CString("Undo history start"));
    CSyncKeeper keep(historySync_);
    position = 0;
    if (!live_) return;
    for (CPtrKeeper<CAudioParamUndoData*> const& entry : live_->entries)
        names.add(entry ? entry->name : CString());
    position = live_->position;
}

// Valid targets run from 0, everything undone, to the entry count, everything applied; others are
// ignored. Steps are replayed one by one because each writes only the elements it changed.
void CAudioParamUndo::setUndoHistoryPos(int target, bool report) {
    CSyncKeeper keep(historySync_);
    if (!live_ || target < 0 || target > live_->entries.getCount()) return;
    CAudioParamUndoState& state = *live_;
    bool moved = false;
    while (state.position < target) {
        if (CAudioParamUndoData* step = state.entries[state.position].get()) {
            step->loadNewState(collector_);
            reportStepApplied(*step);
        }
        ++state.position;
        moved = true;
    }
    // Undo lowers the position first, since the last applied step sits just below it: from 3 to 1
    // it restores entries 2 and then 1.
    while (state.position > target) {
        --state.position;
        if (CAudioParamUndoData* step = state.entries[state.position].get()) {
            step->loadOriginalState(collector_);
            reportStepApplied(*step);
        }
        moved = true;
    }
    if (moved && report) reportUndoChange();
}

// Hands the current history to save and installs the one from load, which is left empty. Either
// may be null; a null history is created again by the next addUndoData.
void CAudioParamUndo::swapUndoData(CPtrKeeper<CAudioParamUndoState*>& save,
                                   CPtrKeeper<CAudioParamUndoState*>& load) {
    CSyncKeeper keep(historySync_);
    save = live_.take();
    live_ = load.take();
    reportUndoChange();
}

void CAudioParamUndo::copyUndoData(CPtrKeeper<CAudioParamUndoState*>& destination) {
    CSyncKeeper keep(historySync_);
    destination.reset();
    if (!live_) return;
    auto* copy = new CAudioParamUndoState;
    // Each step is cloned, undone ones included, so the copy shares no values or items with the
    // live history and can be redone from the same position.
    for (CPtrKeeper<CAudioParamUndoData*> const& entry : live_->entries)
        copy->entries.add() = entry ? entry->clone() : nullptr;
    copy->position = live_->position;
    destination = copy;
}

} // namespace zek

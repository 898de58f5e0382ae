/*
 * Writes parameter values under the parameter's lock and passes each change on to the audio side,
 * the enum registry, the collector's listeners and the filters. Single sets, resets and partial
 * imports go through setElements(), which checks ranges, fills gaps, records undo data, writes
 * main_ and calls distribute(); an import of all groups swaps main_ and distributes group by
 * group. main_ is the copy edited here, audio_ the one subscribers read, and defaults_ the source
 * for resetElement(). CAudioParamSync carries the lock through nested calls and holds back host
 * automation until the lock is free.
 */
#include "CAudioParam.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "CAudioEvent.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioParamRegistry.h"
#include "CAudioParamUndo.h"
#include "CConsole.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"
#include "Filters/CAudioParamFilter.h"

namespace zek {

namespace {

constexpr int Defining = CAudioParamChangeData::DefiningGroup;

void logError(long code) {
    CString text;
    if (isError(code, text, true)) CConsole::writeToLog(text.convertToASCII().getCStr());
}

// The change only borrows values and data, so both must outlive the call it is passed to; a
// CAudioEvent makes its own copies.
CAudioParamChangeData makeChange(int group, int first, int count, bool truncate, void* source,
                                 CAudioParamStorageInfo const& layout, double const* values,
                                 CAudioParamData const* data) {
    CAudioParamChangeData c;
    c.group = group;
    c.first = first;
    c.count = count;
    c.truncate = truncate;
    c.source = source;
    c.layout = layout;
    c.values = values;
    c.data = data;
    return c;
}

// An element size of 0 counts as 1, which keeps divisions such as getDefCount() / es valid.
int esizeOf(CAudioParamStorageInfo const& layout) {
    return layout.elementSize > 0 ? layout.elementSize : 1;
}

// For these types a value is the id of an item in the accompanying CAudioParamData, so it cannot
// simply be copied from one storage to another.
bool isItemType(int dataType) {
    return dataType == 1 || dataType == 2;
}

} // namespace

// --- Sync ---

void CAudioParamSync::assign(CAudioParam* param, CAudioParamSync* sync) {
    // Any earlier hold ends first; otherwise its lock would stay taken once param_ is overwritten.
    release();
    param_ = param;
    // Only a hold on the same parameter can be borrowed.
    if (sync && sync->param_ == param && param) {
        // Points straight at the outermost holder, however deep the nesting. Only that one frees
        // the lock, so it must outlive every sync that borrows from it.
        owner_ = sync->owner_ ? sync->owner_ : sync;
        return;
    }
    owner_ = nullptr;
    if (param_) param_->getLock().acquireInternal();
}

// The fields are cleared before the host is called, so a second release() finds nothing to do. A
// borrowing sync leaves the lock alone.
void CAudioParamSync::release() {
    CArray<CAutomationItem>* items = items_.take();
    if (param_ && !owner_) param_->getLock().releaseInternal();
    param_ = nullptr;
    owner_ = nullptr;
    if (!items) return;
    // The host hears of the change only after the lock is free.
    for (CAutomationItem const& item : *items)
        if (item.bridge) item.bridge->setAutomationValue(item.id, item.value);
    delete items;
}

CAudioParamStorage& CAudioParamSync::getStorage() const {
    return param_->getStorage();
}

// Items are queued at the lock's real owner. Queued at a borrower, they would reach the host while
// the outer call still held the lock.
void CAudioParamSync::addAutomationItem(CAudioAutomationHost* bridge, int id, double value) {
    CAudioParamSync* target = owner_ ? owner_ : this;
    if (!target->items_) target->items_ = new CArray<CAutomationItem>;
    target->items_->add(CAutomationItem{bridge, id, value});
}

// --- Writes ---

bool CAudioParam::isStorable() const {
    return info_ && (info_->isStorable || info_->isPersistent);
}

// Central write path. Changes outside the allowed ranges are dropped silently, and main_ is
// written before distribute() runs, so listeners find the new values in place.
void CAudioParam::setElements(CAudioParamChangeData const& change, CAudioParamSync* sync,
                              CAudioParamDist const& dist) {
    CAudioParamSync s(this, sync);
    const bool defining = change.group == Defining;
    // Sizes and indices from outside never reach an allocation unbounded.
    if (change.group < 0 || (!defining && change.group >= CAudioParamStorage::MaxGroupCount) ||
        change.first < 0 || change.count < 0 ||
        (long)change.first + change.count > CAudioParamStorage::MaxElementCount)
        return;
    // A defining change is exempt from gap filling, so its current element count is not needed.
    const int have = defining ? 0 : main_.getElementCount(change.group);
    if (!defining && change.first > have) {
        // Widening: the gap gets default elements, so no change leaves a hole.
        const int es = esizeOf(change.layout);
        // With 2 elements present and one element set at index 5, gap is 3; the widened change
        // starts at 2 and has 4 elements: defaults for 2, 3 and 4, then the given one.
        const int gap = change.first - have;
        CAudioParamChangeData wide = change;
        wide.first = have;
        wide.count = change.count + gap;
        CBuffer<double, 64> values;
        values.allocinit(wide.count * es);
        CAudioParamData data;
        const bool items = isItemType(change.layout.dataType);
        // Taking over the change's items first keeps the ids in its values valid; the defaults'
        // items are then added beside them under ids of their own.
        if (items && change.data) data.assign(*change.data);
        const int mainEs = esizeOf(main_.getInfo());
        for (int k = 0; k < gap; ++k) {
            double const* def = main_.getDefElement(have + k);
            if (items) {
                values.data[k] = data.copyItem(def ? (int)std::lround(def[0]) : 0, &main_.getData(),
                                               change.layout.dataType);
                continue;
            }
            // The change's layout may have larger elements than main_; the surplus values become 0
            // instead of being read past the default element.
            for (int i = 0; i < es; ++i)
                values.data[(long)k * es + i] = def && i < mainEs ? def[i] : 0.0;
        }
        for (long i = 0; i < (long)change.count * es; ++i)
            values.data[(long)gap * es + i] = change.values ? change.values[i] : 0.0;
        wide.values = values.data;
        wide.data = items ? &data : change.data;
        // Now first equals the present count, so the nested call cannot widen again. It borrows
        // the lock through s and does the undo recording.
        setElements(wide, &s, dist);
        return;
    }
    // The undo data needs the group as it was before and after the write, so the two calls must
    // enclose it.
    if (dist.undo && isStorable()) {
        dist.undo->storeOriginalData(getName(), change.group, main_, false);
        main_.setElements(change);
        dist.undo->storeNewData(getName(), change.group, main_, false);
    } else {
        main_.setElements(change);
    }
    distribute(change, s, dist, true);
}

// Records undo data even for parameters that are not storable, which setElements() leaves out.
// Storable ones are passed straight on, as recording here as well would do it twice.
void CAudioParam::setElementsRecorded(CAudioParamChangeData const& change, CAudioParamSync* sync,
                                      CAudioParamDist const& dist) {
    CAudioParamSync s(this, sync);
    if (!dist.undo || isStorable() || change.group < 0 || change.group == Defining) {
        setElements(change, &s, dist);
        return;
    }
    dist.undo->storeOriginalData(getName(), change.group, main_, false);
    setElements(change, &s, dist);
    dist.undo->storeNewData(getName(), change.group, main_, false);
}

// Must run with the lock held, after main_ has been updated. toRegistry is false when
// importStorage() reports groups that no longer exist.
void CAudioParam::distribute(CAudioParamChangeData const& change, CAudioParamSync& s,
                             CAudioParamDist const& dist, bool toRegistry) {
    // The audio side is reached by one route at most: the caller's event list, else the collector,
    // else directly when immediate is set. With none of them, audio_ keeps its old values.
    if (dist.events)
        dist.events->append(new CAudioEvent(this, change));
    else if (collector_)
        collector_->addEvent(this, change, dist.immediate);
    else if (dist.immediate)
        applyToAudioSide(change);
    if (toRegistry && enumRegistry_) enumRegistry_->updateEnumPresets(change, dist);
    if (collector_) {
        // The update lives on the stack and points at other short-lived objects, so a receiver may
        // use it only while sendUpdate() runs.
        CAudioParamUpdateData update;
        update.sender = change.source;
        update.filter = (long)(std::uintptr_t)this;
        update.change = &change;
        update.sync = &s;
        update.dist = &dist;
        collector_->sendUpdate(&update);
    }
    // A filter may detach itself while it runs; the count is read every time.
    for (int i = 0; i < filters_.getCount(); ++i)
        filters_[i]->filterChange(s, change, dist);
}

// The values are stored before the flags are raised, so a subscriber reacting to its flag reads
// the new ones.
void CAudioParam::applyToAudioSide(CAudioParamChangeData const& change) {
    audio_.setElements(change);
    setSubsUpdateFlags(change);
}

void CAudioParam::setSingleElement(double value, void* source, CAudioParamSync* sync) {
    CAudioParamSync s(this, sync);
    if (!main_.isDefined() || main_.getInfo().dataType != 0) return;
    // The truncating change leaves group 0 with exactly this one element.
    const CAudioParamChangeData c =
        makeChange(0, 0, 1, true, source ? source : this, main_.getInfo(), &value, &main_.getData());
    setElements(c, &s, CAudioParamDist{});
}

// The id is only meaningful together with the local data, and both live until setElements()
// returns. Other elements of the group stay, since the change does not truncate.
void CAudioParam::setStringElement(int group, int element, CString const& text, void* source,
                                   CAudioParamSync* sync, CAudioParamDist const& dist) {
    CAudioParamData data;
    const double id = data.addString(text);
    CAudioParamSync s(this, sync);
    if (!info_ || info_->layout.dataType != 1) return;
    setElements(makeChange(group, element, 1, false, source ? source : this, info_->layout, &id, &data), &s,
                dist);
}

// The bytes are handed over before the type is checked, so a caller should not expect them intact
// even when nothing was set.
void CAudioParam::moveRawDataElement(int group, int element, ByteBuffer& bytes, void* source,
                                     CAudioParamSync* sync, CAudioParamDist const& dist) {
    CAudioParamData data;
    const double id = data.moveRawData(bytes);
    CAudioParamSync s(this, sync);
    if (!info_ || info_->layout.dataType != 2) return;
    setElements(makeChange(group, element, 1, false, source ? source : this, info_->layout, &id, &data), &s,
                dist);
}

// The unnamed argument is not used; it makes the caller show that it has a sync at hand.
// Parameters of another type give an empty string.
CString CAudioParam::getStringElement(int group, int element, CAudioParamSync&) const {
    if (!info_ || info_->layout.dataType != 1) return CString();
    return main_.getData().getString((int)std::lround(main_.getElementValue(group, element, 0.0)));
}

// Only the address of info is kept, so it must live as long as the parameter uses it. A
// declaration with the same name and layout returns early, leaving the values and the old pointer
// in place.
void CAudioParam::assignParamInfo(CAudioParamInfo const& info, CAudioParamSync* sync,
                                  CAudioParamDist const& dist) {
    CAudioParamSync s(this, sync);
    if (info_ && info_->name == info.name && info_->layout == info.layout) return;
    info_ = &info;
    enumRegistry_ = nullptr;
    // Enum presets apply only to parameters with a single plain number per element. An object of
    // another class under that name gives null, the same as no registry.
    if (!info.registryName.isEmpty() && info.layout.elementSize == 1 && info.layout.dataType == 0 &&
        collector_)
        enumRegistry_ = dynamic_cast<CAudioParamRegistry*>(collector_->findObjectInternal(info.registryName));
    // Leaves out the undo target, so that taking on a definition does not become an undoable edit.
    const CAudioParamDist d{nullptr, dist.events, dist.immediate};
    CAudioParamStorage const& defs = info.defaultValues;
    for (int g = 0; g < defs.getGroupCount(); ++g) {
        // Group 0 of the declared defaults is sent as the defining change, and further groups as
        // ordinary ones. The same change then goes to defaults_, the source for later resets.
        const CAudioParamChangeData c =
            makeChange(g == 0 ? Defining : g, 0, defs.getElementCount(g), true, this, info.layout,
                       defs.getGroupValues(g), &defs.getData());
        setElements(c, &s, d);
        defaults_.setElements(c);
    }
}

// Looks for a definition under a renamed path. With the pair "a/" to "b/", the name "a/x" is
// looked up as "b/x"; the first pair that leads to a definition wins, and a pair without one is
// passed over.
bool CAudioParam::forceDefined(RemapList const& remaps, CAudioParamSync& sync, CAudioParamDist const& dist) {
    if (info_) return true;
    CObject* root = CObject::SharedObject.get();
    CString const& name = getName();
    for (CPair<CString, CString> const& pair : remaps) {
        const int n = pair.first.getLength();
        if (n > name.getLength() || name.substr(0, n) != pair.first) continue;
        CString target = pair.second;
        target += name.substr(n, -1);
        auto* def = root ? dynamic_cast<CAudioParamDef*>(root->findObjectInternal(target)) : nullptr;
        if (!def) continue;
        assignParamInfo(def->getInfo(), &sync, dist);
        return true;
    }
    return false;
}

// A new filter is shown the present state, first the defaults and then each group, as if it had
// seen the changes being made. Without a definition there is nothing to show yet;
// assignParamInfo() reaches it later through distribute().
void CAudioParam::attachParamFilter(CAudioParamFilter* filter, CAudioParamSync& sync) {
    filters_.add(cptr<CAudioParamFilter*>(filter));
    if (!info_) return;
    const CAudioParamDist d{nullptr, nullptr, true};
    const int es = esizeOf(main_.getInfo());
    filter->filterChange(sync,
                         makeChange(Defining, 0, main_.getDefCount() / es, true, this, info_->layout,
                                    main_.getDefValues(), &main_.getData()),
                         d);
    for (int g = 0; g < main_.getGroupCount(); ++g) {
        const int n = main_.getElementCount(g);
        filter->filterChange(sync,
                             makeChange(g, 0, n, true, this, info_->layout,
                                        n ? main_.getGroupValues(g) : nullptr, &main_.getData()),
                             d);
    }
}

void CAudioParam::detachParamFilter(CAudioParamFilter* filter) {
    const int i = filters_.find(cptr<CAudioParamFilter*>(filter));
    if (i >= 0) filters_.erase(i);
}

// The registry list has a lock of its own, separate from the parameter's. Adding the same registry
// twice has no effect.
void CAudioParam::addRegistry(CAudioParamRegistry* registry) {
    CSyncKeeper keep(registryLock_);
    registries_.addUnique(registry);
}

void CAudioParam::removeRegistry(CAudioParamRegistry* registry) {
    CSyncKeeper keep(registryLock_);
    registries_.remove(registry);
}

// Marks the preset as edited by setting the registries' name parameters to "User". It takes each
// name parameter's lock while holding registryLock_, so code that holds a name parameter's lock
// must not wait for this parameter's registry lock.
void CAudioParam::touchPresetName(CAudioParamSync& sync, int group, CAudioParamUndoData* undo) {
    CSyncKeeper keep(registryLock_);
    const CAudioParamDist d{undo, nullptr, false};
    for (CAudioParamRegistry* registry : registries_) {
        CAudioParam* nameParam = registry->getPresetNameParam();
        if (!nameParam || !registry->isParamStorable(sync, false)) continue;
        CAudioParamSync ns(nameParam, nullptr);
        CAudioParamInfo const* info = nameParam->getInfo();
        if (!info || info->layout.dataType != 1) continue;
        // Once the name is "User", further edits add no more changes or undo records.
        if (nameParam->getStringElement(group, 0, ns) == "User") continue;
        CAudioParamData data;
        const double id = data.addString(CString("User"));
        // The recorded variant is used because the name parameter need not be storable, yet undo
        // has to bring the old name back.
        nameParam->setElementsRecorded(makeChange(group, 0, 1, false, this, info->layout, &id, &data), &ns,
                                       d);
    }
}

// --- Resets ---

void CAudioParam::resetElement(int group, int element, CAudioParamSync* sync, CAudioParamDist const& dist,
                               bool useFirstValue) {
    // Takes its values from defaults_, unlike resetToDefaults(), which uses the default elements
    // in main_ or the declaration. A negative group resets all groups, and element -1 the whole
    // group.
    CAudioParamSync s(this, sync);
    if (!info_ || group >= main_.getGroupCount()) return;
    auto resetGroup = [&](int g) {
        // A group without stored defaults is emptied, since the change then has 0 elements and
        // truncates.
        const bool has = defaults_.isDefined() && defaults_.getElementCount(g) > 0;
        const int n = has ? defaults_.getElementCount(g) : 0;
        setElements(makeChange(g, 0, n, true, this, defaults_.getInfo(),
                               has ? defaults_.getGroupValues(g) : nullptr, &defaults_.getData()),
                    &s, dist);
    };
    if (group < 0) {
        // The larger count also covers groups that exist only in the defaults, and empties those
        // that exist only in main_.
        const int n = std::max(main_.getGroupCount(), defaults_.getGroupCount());
        for (int g = 0; g < n; ++g)
            resetGroup(g);
        return;
    }
    if (element == -1) {
        resetGroup(group);
        return;
    }
    if (element < 0 || element >= CAudioParamStorage::MaxElementCount) return;
    // Missing elements before the target are added one at a time as defaults. The range check
    // above keeps this loop bounded.
    for (int k = main_.getElementCount(group); k < element; ++k)
        setElements(
            makeChange(group, k, 1, false, this, main_.getInfo(), main_.getDefElement(k), &main_.getData()),
            &s, dist);
    // The flag changes only where the value is read, element 0 of group 0; it is still written to
    // the requested place.
    const int sg = useFirstValue ? 0 : group, se = useFirstValue ? 0 : element;
    if (defaults_.isDefined() && defaults_.isElementExists(sg, se)) {
        const int es = esizeOf(defaults_.getInfo());
        // Elements lie one after another, so element 2 of size 3 begins at value 6.
        setElements(makeChange(group, element, 1, false, this, defaults_.getInfo(),
                               defaults_.getGroupValues(sg) + (long)se * es, &defaults_.getData()),
                    &s, dist);
    } else {
        setElements(makeChange(group, element, 1, false, this, main_.getInfo(), main_.getDefElement(se),
                               &main_.getData()),
                    &s, dist);
    }
}

void CAudioParam::resetToDefaults(int group, int element, bool truncate, CAudioParamSync* sync,
                                  CAudioParamDist const& dist) {
    // Puts back the default elements held in main_. For the defining group it rebuilds that
    // default list itself from the declaration, either whole or one element at a time in ascending
    // order.
    CAudioParamSync s(this, sync);
    if (!info_) return;
    CAudioParamStorageInfo const& layout = main_.getInfo();
    const int es = esizeOf(layout);
    const int n = main_.getDefCount() / es;
    CAudioParamStorage const& infoDefs = info_->defaultValues;
    // Group 0 receives the defaults, while any other group gets an empty truncating change, which
    // clears it.
    auto groupChange = [&](int g) {
        return makeChange(g, 0, g == 0 ? n : 0, true, this, layout, g == 0 ? main_.getDefValues() : nullptr,
                          &main_.getData());
    };
    if (group < 0) {
        // Group 0 is reset even when the storage holds no groups yet.
        const int count = std::max(1, main_.getGroupCount());
        for (int g = 0; g < count; ++g)
            setElements(groupChange(g), &s, dist);
        return;
    }
    if (element == -1) {
        if (group == Defining)
            setElements(makeChange(Defining, 0, infoDefs.getElementCount(0), true, this, info_->layout,
                                   infoDefs.getGroupValues(0), &infoDefs.getData()),
                        &s, dist);
        else
            setElements(groupChange(group), &s, dist);
        return;
    }
    if (group != Defining) {
        if (element < 0) return;
        setElements(makeChange(group, element, 1, truncate, this, layout, main_.getDefElement(element),
                               &main_.getData()),
                    &s, dist);
        return;
    }
    // Element 0 starts the default list afresh, cutting it to the first declared element; the
    // following ones are then appended.
    if (element == 0 || element < -1) {
        setElements(makeChange(Defining, 0, 1, true, this, info_->layout, infoDefs.getGroupValues(0),
                               &infoDefs.getData()),
                    &s, dist);
        return;
    }
    // Only the next free index can be appended. After element 0, n is 1, so element 1 is accepted
    // while 3 is logged and ignored.
    if (element != n) {
        CString text("Unexpected Element ");
        text += CString::itos(element, 0, 10);
        text += " (expected ";
        text += CString::itos(n, 0, 10);
        text += "), param '";
        text += getName();
        text += "'.";
        if (!getName().isEmpty()) {
            text += " // ";
            text += getName();
        }
        CConsole::writeToLog(text.convertToASCII().getCStr());
        return;
    }
    // The n defaults followed by the declared element of that index.
    const int infoN = infoDefs.getElementCount(0);
    // An index beyond the declaration repeats its first element.
    const int src = element < infoN ? element : 0;
    CBuffer<double, 64> values;
    values.allocinit((n + 1) * es);
    CAudioParamData data;
    const bool items = isItemType(layout.dataType);
    // The present defaults keep their ids because their items are taken over whole; the declared
    // element comes from another storage and gets a new id below.
    if (items) data.assign(main_.getData());
    for (long i = 0; i < (long)n * es; ++i)
        values.data[i] = main_.getDefValues()[i];
    double const* decl = infoDefs.getGroupValues(0);
    for (int i = 0; i < es; ++i) {
        const double v = decl && infoN > 0 ? decl[(long)src * es + i] : 0.0;
        values.data[(long)n * es + i] =
            items ? data.copyItem((int)std::lround(v), &infoDefs.getData(), layout.dataType) : v;
    }
    // The complete list is sent again, n + 1 elements from 0, because the change truncates.
    setElements(makeChange(Defining, 0, n + 1, true, this, info_->layout, values.data, &data), &s, dist);
}

// --- Blobs ---

void CAudioParam::exportStorage(ByteBuffer& bytes, CAudioParamSync* sync, int group) {
    // The record is the parameter's name followed by its storage, the order in which readBlob()
    // reads it.
    CAudioParamSync s(this, sync);
    CWriteSeqBuffer out(256);
    if (!info_) {
        logError(ZEK_ERROR(0, "Audio/CAudioParam", getName(),
                           "@zekstr_CAudioParam_exportStorage_Undefined Parameter has no definition."));
    } else if (long err = out.writeString(info_->name)) {
        logError(ZEK_PASS_ERROR(err, "Audio/CAudioParam", getName()));
    } else if (long err2 = main_.store(out, group)) {
        logError(ZEK_PASS_ERROR(err2, "Audio/CAudioParam", getName()));
    }
    // This also runs after a failure, so the caller may get an empty or partial record; only the
    // log tells of the error.
    out.moveToBuffer(bytes);
}

// The name is read just to move past it and is not compared, so a record written under another
// name still loads. Values are clamped to the declaration after a successful load.
long CAudioParam::readBlob(ByteBuffer const& bytes, CAudioParamStorage& into) const {
    if (!info_)
        return ZEK_ERROR(0, "Audio/CAudioParam", getName(),
                         "@zekstr_CAudioParam_importStorage_Undefined Parameter has no definition.");
    CMemoryReader reader(bytes);
    CString blobName;
    if (long err = reader.readString(blobName)) return ZEK_PASS_ERROR(err, "Audio/CAudioParam", getName());
    if (long err = into.load(reader)) return ZEK_PASS_ERROR(err, "Audio/CAudioParam", getName());
    into.clampValues(*info_);
    return 0;
}

// A trial run: the record goes into a scratch storage, so the parameter stays as it was and only
// the error code matters.
long CAudioParam::checkImport(ByteBuffer const& bytes, CAudioParamSync* sync) {
    CAudioParamSync s(this, sync);
    CAudioParamStorage scratch;
    if (info_) scratch.setInfo(info_->layout);
    return readBlob(bytes, scratch);
}

// Builds the record the parameter would have after importing bytes, or after a reset when bytes is
// null, without changing the parameter. A text, if given, then replaces the first element of group
// 0 of a string parameter.
long CAudioParam::exportActivated(ByteBuffer const* bytes, CString const* text, ByteBuffer& out,
                                  CAudioParamSync* sync) {
    CAudioParamSync s(this, sync);
    if (!info_)
        return ZEK_ERROR(0, "Audio/CAudioParam", getName(),
                         "@zekstr_CAudioParam_importStorage_Undefined Parameter has no definition.");
    CAudioParamStorage scratch;
    scratch.setInfo(bytes ? info_->layout : main_.getInfo());
    scratch.setDefElements(main_.getDefValues(), main_.getDefCount(), &main_.getData());
    if (bytes) {
        if (long err = readBlob(*bytes, scratch)) return err;
    } else {
        // As resetToDefaults: group 0 holds the defaults, every other group is emptied.
        scratch.setGroupCount(std::max(1, main_.getGroupCount()));
        scratch.setElements(makeChange(0, 0, main_.getDefCount() / esizeOf(main_.getInfo()), true, this,
                                       main_.getInfo(), main_.getDefValues(), &main_.getData()));
    }
    if (text && info_->layout.dataType == 1) {
        CAudioParamData data;
        const double id = data.addString(*text);
        scratch.setElements(makeChange(0, 0, 1, false, this, info_->layout, &id, &data));
    }
    CWriteSeqBuffer record(256);
    if (long err = record.writeString(info_->name))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParam", getName());
    if (long err = scratch.store(record, -1)) return ZEK_PASS_ERROR(err, "Audio/CAudioParam", getName());
    // out is written only here, so an error on the way leaves it untouched.
    record.moveToBuffer(out);
    return 0;
}

long CAudioParam::importStorage(ByteBuffer const& bytes, CAudioParamSync* sync, bool asDefaults,
                                CAudioParamDist const& dist, int group, int element, bool truncate) {
    CAudioParamSync s(this, sync);
    // Imported defaults are not distributed; they take effect when resetElement() next uses them.
    if (asDefaults) return readBlob(bytes, defaults_);

    // Everything is read into a storage of the declared layout first; the parameter
    // changes only when the whole record was read.
    CAudioParamStorage loaded;
    if (info_) {
        loaded.setInfo(info_->layout);
        // The swap below makes this storage the parameter's main one, so it starts out with the
        // current default elements.
        loaded.setDefElements(main_.getDefValues(), main_.getDefCount(), &main_.getData());
    }
    if (long err = readBlob(bytes, loaded)) return err;

    CString const& name = getName();
    if (group == -1) {
        // The count before the swap decides which groups appear or vanish. Going from 3 groups to
        // 5, groups 3 and 4 get an original record with the last argument true; going from 5 to 3,
        // they get such a new record instead.
        const int before = main_.getGroupCount();
        if (dist.undo)
            for (int g = 0; g < before; ++g)
                dist.undo->storeOriginalData(name, g, main_, false);
        main_.swap(loaded);
        const int now = main_.getGroupCount();
        if (dist.undo) {
            for (int g = before; g < now; ++g)
                dist.undo->storeOriginalData(name, g, main_, true);
            for (int g = 0; g < now; ++g)
                dist.undo->storeNewData(name, g, main_, false);
            for (int g = now; g < before; ++g)
                dist.undo->storeNewData(name, g, main_, true);
        }
        // Every group is sent as a truncating change from 0, so receivers replace their contents
        // rather than mix old and new elements.
        for (int g = 0; g < now; ++g) {
            const int n = main_.getElementCount(g);
            distribute(makeChange(g, 0, n, true, this, main_.getInfo(), n ? main_.getGroupValues(g) : nullptr,
                                  &main_.getData()),
                       s, dist, true);
        }
        // Groups that vanished are announced as empty, or the audio side would keep their old
        // elements.
        for (int g = now; g < before; ++g)
            distribute(makeChange(g, 0, 0, true, this, main_.getInfo(), nullptr, &main_.getData()), s, dist,
                       false);
        return 0;
    }
    if (group < 0) return 0;
    // For a single target group the record's group 0 is the source, whichever group is written. If
    // it is empty, the import becomes a reset of the same target.
    const int count0 = loaded.getElementCount(0);
    if (count0 == 0) {
        resetToDefaults(group, element, truncate, &s, dist);
        return 0;
    }
    CAudioParamStorageInfo const& layout = loaded.getInfo();
    double const* first = loaded.getGroupValues(0);
    if (element == -1) {
        setElements(makeChange(group, 0, count0, true, this, layout, first, &loaded.getData()), &s, dist);
        return 0;
    }
    if (group != Defining) {
        if (element >= 0)
            setElements(makeChange(group, element, 1, truncate, this, layout, first, &loaded.getData()), &s,
                        dist);
        return 0;
    }
    const int es = esizeOf(layout);
    const int n = main_.getDefCount() / esizeOf(main_.getInfo());
    // Loading into the default list follows the order used in resetToDefaults(): 0 starts it
    // afresh, and after that only index n is accepted.
    if (element == 0 || element < -1) {
        setElements(makeChange(Defining, 0, 1, true, this, layout, first, &loaded.getData()), &s, dist);
        return 0;
    }
    if (element != n) {
        CString text("Unexpected LoadElement ");
        text += CString::itos(element, 0, 10);
        text += " (expected ";
        text += CString::itos(n, 0, 10);
        text += ").";
        if (!name.isEmpty()) {
            text += " // ";
            text += name;
        }
        CConsole::writeToLog(text.convertToASCII().getCStr());
        return 0;
    }
    CBuffer<double, 64> values;
    values.allocinit((n + 1) * es);
    const bool items = isItemType(layout.dataType);
    // Here the present defaults are copied into the loaded data, the reverse of resetToDefaults().
    // The new element's ids already belong there, so it can be appended unchanged.
    for (long i = 0; i < (long)n * es; ++i) {
        const double v = main_.getDefValues()[i];
        values.data[i] =
            items ? loaded.getData().copyItem((int)std::lround(v), &main_.getData(), layout.dataType) : v;
    }
    for (int i = 0; i < es; ++i)
        values.data[(long)n * es + i] = first[i];
    setElements(makeChange(Defining, 0, n + 1, true, this, layout, values.data, &loaded.getData()), &s, dist);
    return 0;
}

// --- Subscribers ---

CAudioParamSubscriber* CAudioParam::registerSubscriber(CAudioParamStorage const*& storage, bool* flag,
                                                       int* mask, int group, int element) {
    // Set even when there is no collector, so the caller can read the audio copy although it gets
    // no node and no notifications.
    storage = &audio_;
    if (!collector_) return nullptr;
    CSyncKeeper keep(collector_->getSubscriberLock());
    // The node comes from the collector and has to go back through unregisterSubscriber().
    CAudioParamSubscriber* node = collector_->allocSubscriber();
    node->param = this;
    node->updateFlag = flag;
    node->changeMask = mask;
    node->group = group;
    node->element = element;
    node->next = nullptr;
    node->prev = lastSub_;
    if (lastSub_)
        lastSub_->next = node;
    else
        firstSub_ = node;
    lastSub_ = node;
    if (mask) {
        // The starting mask marks groups that already exist, one bit each: 3 groups give 7, and
        // group 2 alone gives 4. From 32 groups on it is -1, as shifting a 32-bit value by 32 is
        // undefined.
        const int gc = audio_.getGroupCount();
        if (!audio_.isDefined())
            *mask = 0;
        else if (group == -1)
            *mask = gc >= 32 ? -1 : (int)((1u << gc) - 1u);
        else if (group >= 0 && group < gc)
            *mask = (int)(1u << (group % 32));
        else
            *mask = 0;
    }
    return node;
}

// The node must belong to this parameter, because the ends of this list are corrected when it was
// first or last. Null is ignored.
void CAudioParam::unregisterSubscriber(CAudioParamSubscriber* node) {
    if (!node || !collector_) return;
    CSyncKeeper keep(collector_->getSubscriberLock());
    if (node->prev)
        node->prev->next = node->next;
    else
        firstSub_ = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        lastSub_ = node->prev;
    collector_->freeSubscriber(node);
}

// A defining change reaches every subscriber. Any other change must match both the subscriber's
// group and its element, where -1 stands for all.
void CAudioParam::setSubsUpdateFlags(CAudioParamChangeData const& change) const {
    const bool defining = change.group == Defining;
    // Groups 32 apart share a bit: group 33 sets bit 1, as group 1 does. A reader of the mask
    // therefore knows only that one of them changed.
    const int mask = defining ? -1 : (int)(1u << ((unsigned)change.group % 32u));
    for (CAudioParamSubscriber* node = firstSub_; node; node = node->next) {
        bool hit = defining;
        if (!hit) {
            const bool groupHit = node->group == change.group || node->group == -1 ||
                                  (change.layout.isSingleGroup && change.group == 0);
            // A change of 3 elements from 2 concerns elements 2, 3 and 4. If it truncates, it
            // concerns everything from 2 on, since the elements behind it are gone.
            const bool elementHit = node->element == -1 ||
                                    (change.layout.isSingleElement && change.first == 0) ||
                                    (node->element >= change.first &&
                                     (change.truncate || node->element < change.first + change.count));
            hit = groupHit && elementHit;
        }
        if (!hit) continue;
        if (node->updateFlag) *node->updateFlag = true;
        // Bits are added rather than assigned, so changes to several groups add up until the mask
        // is cleared.
        if (node->changeMask) *node->changeMask = mask;
    }
}

} // namespace zek

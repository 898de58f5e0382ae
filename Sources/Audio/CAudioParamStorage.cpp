/*
 * Keeps the values of one parameter as groups of elements of doubles, where text and raw data
 * parameters hold item ids into an item set that the storage owns. Edits arrive as change records
 * through setElements, which can also redefine the layout; default texts go through parseValues
 * and declared defaults through copyParamInfo. Group values, element counts and the item set must
 * agree, so the helpers remove an item before its id is overwritten or dropped. Both kinds of
 * record have a store and a load, and a load builds its result aside and hands it over only when
 * the whole record was read.
 */
#include "CAudioParamStorage.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "CAudioParamDef.h"
#include "CAudioPreset.h"
#include "CErrorCode.h"
#include "CWriteSeqBuffer.h"
#include "Converters/CAudioParamConverter.h"

namespace zek {

namespace {

// Copies item id of from into data; returns the copy's id. A text keeps what fits the room
// left (see MaxTextBytes), which it then takes.
int copyItemWithin(CAudioParamData& data, int id, CAudioParamData const* from, int dataType, long long& room) {
    // Raw data and a null source are copied as they are and leave room unchanged; the byte budget
    // applies to texts alone.
    if (dataType != 1 || !from) return data.copyItem(id, from, dataType);
    const CString kept = clipName(from->getString(id), room);
    room -= encodedLength(kept);
    return data.addString(kept);
}

// Item ids travel as doubles. The negated comparison also catches NaN, so NaN, negative and too
// large values all become id 0 before the rounding could go out of range.
int toId(double value) {
    if (!(value >= 0.0) || value > (double)CAudioParamData::MaxItemId) return 0;
    return (int)std::lround(value);
}

long writeU32(COutputStream& os, long long value) {
    if (long err = os.writeDWord32LE(value)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    return 0;
}

long writeDoubles(COutputStream& os, double const* values, long long n) {
    for (long long i = 0; i < n; ++i)
        if (long err = os.write(&values[i], 8)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    return 0;
}

long readU32(CInputStream& is, long long& value) {
    if (long err = is.readDWord32LE(value)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    return 0;
}

long missingItemError(long long id) {
    return ZEK_ERROR(0, "Audio/CAudioParamStorage", CString::EmptyString,
                     "@zekstr_CAudioParamStorage_load_MissingItem Data item %1 is missing from the record.",
                     CString::itos(id));
}

} // namespace

// --- Change record ---

long CAudioParamChangeData::store(COutputStream& os) const {
    // A negative element size counts as zero here, so the number of doubles to write cannot turn
    // negative through it.
    const int esize = layout.elementSize;
    const long long n = (long long)count * (esize > 0 ? esize : 0);
    // The order of these eight fields is the format: CLoader::load reads them back by index, from
    // f[0] for the group to f[7] for isSingleElement.
    for (long long v :
         {(long long)group, (long long)first, (long long)count, (long long)truncate, (long long)esize,
          (long long)layout.dataType, (long long)layout.isSingleGroup, (long long)layout.isSingleElement})
        if (long err = writeU32(os, v)) return err;
    if (layout.dataType != 1 && layout.dataType != 2) {
        if (n > 0 && values)
            if (long err = writeDoubles(os, values, n)) return err;
        return 0;
    }
    // The items used are copied into a set of their own, so the record carries those alone and the
    // ids written are the ids in that set. The ids go out before the items, the reverse of
    // CAudioParamStorage::store, and load depends on that order.
    CAudioParamData copies;
    for (int i = 0; i < count; ++i) {
        const int id = copies.copyItem(values ? toId(values[i]) : 0, data, layout.dataType);
        if (long err = writeU32(os, id)) return err;
    }
    if (long err = copies.store(os)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    return 0;
}

// On success the change points into this loader's values and data, so it may be used only while
// the loader lives and is not loaded again. On an error both the change and the loader's earlier
// contents stay as they were.
long CAudioParamChangeData::CLoader::load(CInputStream& is, CAudioParamChangeData& change, void* source) {
    long long f[8] = {};
    for (long long& v : f)
        if (long err = readU32(is, v)) return err;
    CAudioParamStorageInfo layout;
    // The fields are unsigned 32-bit numbers. Cutting them to INT_MAX before the cast keeps a
    // large one from turning negative: a data type of 4294967295 becomes 2147483647, which
    // checkLayout refuses because it is above 2.
    layout.elementSize = (int)std::min<long long>(f[4], INT_MAX);
    layout.dataType = (int)std::min<long long>(f[5], INT_MAX);
    layout.isSingleGroup = f[6] != 0;
    layout.isSingleElement = f[7] != 0;
    if (long err = CAudioParamStorage::checkLayout(layout))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    // The defining group is let through beside the ordinary group numbers, because it is the
    // marker that makes setElements take over the record's layout.
    if (f[0] >= CAudioParamStorage::MaxGroupCount && f[0] != DefiningGroup)
        return ZEK_ERROR(0, "Audio/CAudioParamStorage", CString::EmptyString,
                         "@zekstr_CAudioParamChangeData_load_GroupError Invalid change group %1.",
                         CString::itos(f[0]));
    if (f[1] > CAudioParamStorage::MaxElementCount)
        return ZEK_ERROR(0, "Audio/CAudioParamStorage", CString::EmptyString,
                         "@zekstr_CAudioParamChangeData_load_FirstError Invalid first element %1.",
                         CString::itos(f[1]));
    const bool items = layout.dataType != 0;
    const long long count = f[2];
    // Computed in 64 bits, and both counts are checked before the buffer is sized by them. The
    // last argument of the checks is what one entry takes in the stream: 4 bytes for an id, 8 for
    // a double.
    const long long n = count * layout.elementSize;
    if (long err = is.checkReadSize(count, CAudioParamStorage::MaxElementCount, items ? 4 : 8))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    if (long err = is.checkReadSize(n, CAudioParamStorage::MaxValueCount, items ? 4 : 8))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");

    CBuffer<double, 64> read;
    read.increaseCapacity((int)n);
    CAudioParamData readData;
    if (!items) {
        for (long long i = 0; i < n; ++i)
            if (long err = is.readDouble(read.data[i]))
                return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    } else {
        // The ids come before the items they name, so they are only collected here; whether each
        // one exists can be tested after the item set is read.
        for (long long i = 0; i < n; ++i) {
            long long id = 0;
            if (long err = readU32(is, id)) return err;
            read.data[i] = (double)id;
        }
        if (long err = readData.load(is)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
        for (long long i = 0; i < n; ++i) {
            const double id = read.data[i];
            // The upper limit is tested first so that the cast to int is made only for ids within
            // range.
            if (id > CAudioParamData::MaxItemId || !readData.hasItem((int)id))
                return missingItemError((long long)id);
        }
    }

    // Nothing after this point can return an error, which is what makes the load all or nothing.
    values.moveFrom(read);
    data.swap(readData);
    change.group = (int)f[0];
    change.first = (int)f[1];
    change.count = (int)count;
    change.truncate = f[3] != 0;
    change.source = source;
    change.layout = layout;
    // The checked layout has at least one value per element, so n is 0 only when count is 0. A
    // null pointer from here therefore never makes setElements fill elements with zeros.
    change.values = n > 0 ? values.data : nullptr;
    change.data = &data;
    return 0;
}

// --- Storage ---

CAudioParamStorage::~CAudioParamStorage() {
    freeGroups();
}

// Element sizes run from 1 to MaxElementSize and data types from 0 to 2. Types 1 and 2 store one
// item id per element, so a text layout with an element size of 2 is refused; several loops index
// item values by element alone and rely on this.
long CAudioParamStorage::checkLayout(CAudioParamStorageInfo const& layout) {
    const bool sizeOk = layout.elementSize >= 1 && layout.elementSize <= MaxElementSize;
    const bool typeOk = layout.dataType >= 0 && layout.dataType <= 2;
    if (sizeOk && typeOk && (layout.dataType == 0 || layout.elementSize == 1)) return 0;
    return ZEK_ERROR(0, "Audio/CAudioParamStorage", CString::EmptyString,
                     "@zekstr_CAudioParamStorage_checkLayout_InvalidLayout Invalid parameter layout "
                     "(esize=%1, dtype=%2).",
                     CString::itos(layout.elementSize), CString::itos(layout.dataType));
}

// Releases the value arrays but not the items their ids name; the caller clears the item set as
// well, or is being destroyed.
void CAudioParamStorage::freeGroups() {
    for (int g = 0; g < groupCount_; ++g)
        CZekMemAllocator::release(groupValues_.data[g]);
    groupCount_ = 0;
}

// Clearing the item set takes the items of the groups and of the defaults at once, so no id has to
// be removed singly. The layout and the defined state stay.
void CAudioParamStorage::clear() {
    freeGroups();
    data_.clear();
    defCount_ = 0;
}

// The old contents go first, because values and ids can only be read by the layout they were
// written with. The layout is taken unchecked.
void CAudioParamStorage::setInfo(CAudioParamStorageInfo const& layout) {
    clear();
    layout_ = layout;
    defined_ = true;
}

// Room for one element is kept even when n is 0. The element count is left to the caller, who also
// has to fill the added elements, since they hold nothing meaningful yet.
void CAudioParamStorage::resizeGroup(int group, int n) {
    const unsigned long bytes = (unsigned long)(n > 0 ? n : 1) * (unsigned long)esize() * sizeof(double);
    groupValues_.data[group] =
        static_cast<double*>(CZekMemAllocator::reallocate(groupValues_.data[group], bytes));
}

// Frees the items of elements from up to, but not including, to; an empty or reversed range does
// nothing. The ids stay in the array and name nothing afterwards, so the caller must overwrite
// them or cut the count.
void CAudioParamStorage::removeItems(int group, int from, int to) {
    if (!isItemType()) return;
    double const* values = groupValues_.data[group];
    for (int e = from; e < to; ++e)
        data_.removeItem(toId(values[e]));
}

// Adds up the encoded size of the texts in all groups, leaving out elements from up to to of the
// given group. Default elements are not counted.
long long CAudioParamStorage::textBytesBut(int group, int from, int to) const {
    long long bytes = 0;
    const int es = esize();
    for (int g = 0; g < groupCount_; ++g)
        for (int e = 0; e < elementCounts_.data[g]; ++e)
            if (g != group || e < from || e >= to)
                for (int k = 0; k < es; ++k)
                    bytes += encodedLength(data_.getString(toId(groupValues_.data[g][(long)e * es + k])));
    return bytes;
}

// The group's array must already have room for the element.
void CAudioParamStorage::fillDefault(int group, int element) {
    const int es = esize();
    double* dst = groupValues_.data[group] + (long)element * es;
    const int defElements = defCount_ / es;
    if (defElements == 0) {
        // No defaults to copy: zeros, or an empty item of the storage's kind.
        for (int k = 0; k < es; ++k)
            dst[k] = 0.0;
        if (isItemType()) dst[0] = data_.copyItem(0, nullptr, layout_.dataType);
        return;
    }
    // An element past the declared defaults takes the first one: with two default elements,
    // element 1 gets the second and element 5 gets the first.
    double const* src = defElements_.data + (long)(element < defElements ? element : 0) * es;
    if (isItemType()) {
        // Each element gets a copy of the default item rather than its id, so removing the
        // element's item later leaves the default intact.
        dst[0] = data_.copyItem(toId(src[0]), &data_, layout_.dataType);
        return;
    }
    for (int k = 0; k < es; ++k)
        dst[k] = src[k];
}

void CAudioParamStorage::setGroupCount(int n) {
    if (n < 0) n = 0;
    if (n == groupCount_) return;
    if (n > groupCount_) {
        groupValues_.updateCapacity(n);
        elementCounts_.updateCapacity(n);
        // New groups start with a null array and no elements; resizeGroup gives them memory when
        // the first values arrive.
        for (int g = groupCount_; g < n; ++g) {
            groupValues_.data[g] = nullptr;
            elementCounts_.data[g] = 0;
        }
        groupCount_ = n;
        return;
    }
    while (groupCount_ > n) {
        const int g = --groupCount_;
        // Items have to go before the array is released, because their ids are read from it.
        removeItems(g, 0, elementCounts_.data[g]);
        CZekMemAllocator::release(groupValues_.data[g]);
        groupValues_.data[g] = nullptr;
        elementCounts_.data[g] = 0;
    }
}

// n counts single values, not elements. The source data may be this storage's own item set, as in
// parseValues, because the new items are copies.
void CAudioParamStorage::setDefElements(double const* values, int n, CAudioParamData const* data) {
    if (n < 0) n = 0;
    CBuffer<double, 64> fresh;
    fresh.increaseCapacity(n);
    for (int i = 0; i < n; ++i)
        fresh.data[i] = isItemType() ? data_.copyItem(toId(values[i]), data, layout_.dataType) : values[i];
    // The old defaults own their items; they go only after the new ones are copied.
    if (isItemType())
        for (int i = 0; i < defCount_; ++i)
            data_.removeItem(toId(defElements_.data[i]));
    defElements_.moveFrom(fresh);
    defCount_ = n;
}

void CAudioParamStorage::setDefElements(CBuffer<double, 64> const& values, int elementCount,
                                        CAudioParamData const& data) {
    // The buffer may hold more room than values: only elementCount elements count.
    long long n = (long long)(elementCount > 0 ? elementCount : 0) * esize();
    if (n > values.capacity) n = values.capacity;
    setDefElements(values.data, (int)n, &data);
}

void CAudioParamStorage::copyParamInfo(CAudioParamInfo const& info, int group, int lastElement) {
    CAudioParamStorage const& defs = info.defaultValues;
    setInfo(info.layout);
    setDefElements(defs.getGroupValues(0), defs.getElementCount(0) * esize(), &defs.getData());
    // Going from the last group down makes the first setElements call create all the groups
    // needed. If a single group is asked for, the groups below it exist but stay empty.
    for (int g = defs.getGroupCount() - 1; g >= 0; --g) {
        if (group != -1 && g != group) continue;
        int count = defs.getElementCount(g);
        // A negative lastElement means no limit; a lastElement of 3 copies at most four elements.
        if (lastElement >= 0 && count > lastElement + 1) count = lastElement + 1;
        CAudioParamChangeData change;
        change.group = g;
        change.count = count;
        change.truncate = true;
        change.layout = info.layout;
        change.values = defs.getGroupValues(g);
        change.data = &defs.getData();
        setElements(change);
    }
}

void CAudioParamStorage::setElements(CAudioParamChangeData const& change) {
    // A defining change resets the storage, then its values become both the default elements and,
    // further down, the contents of group 0. setInfo comes before setDefElements, since it drops
    // the old defaults and sets the kind of value to copy. It also empties the item set, so the
    // change's data must not be this storage's own.
    if (change.group == CAudioParamChangeData::DefiningGroup) {
        if (isError(checkLayout(change.layout))) return; // never reached by checked records
        setInfo(change.layout);
        setDefElements(change.values, change.count * change.layout.elementSize, change.data);
    } else if (!defined_ || !(change.layout == layout_)) {
        // A change made for another layout, or for a storage without one, is dropped silently.
        return;
    }
    const int group = change.group == CAudioParamChangeData::DefiningGroup ? 0 : change.group;
    if (group < 0 || change.first < 0 || change.count < 0) return;
    if (group >= groupCount_) setGroupCount(group + 1);

    const int es = esize();
    // The reference is taken only after setGroupCount, which may move the buffer of counts.
    int& count = elementCounts_.data[group];
    // A change that starts past the end leaves a gap, which gets defaults: with 2 elements and a
    // first of 5, elements 2, 3 and 4 are filled and the count becomes 5 before the change itself
    // is written.
    if (change.first > count) {
        resizeGroup(group, change.first);
        for (int e = count; e < change.first; ++e)
            fillDefault(group, e);
        count = change.first;
    }
    const int end = change.first + change.count;
    // With 8 elements, a first of 2 and a count of 3, end is 5. A truncating change removes the
    // items of elements 2 to 7 and leaves 5 elements; otherwise only 2 to 4 lose their items and
    // the count stays 8. Old items go before new ones are copied, so the change must not take its
    // items from this storage.
    if (change.truncate)
        removeItems(group, change.first, count);
    else
        removeItems(group, change.first, end < count ? end : count);
    if (end > count) {
        resizeGroup(group, end);
        count = end;
    } else if (change.truncate) {
        // Only the count shrinks; the array keeps its size.
        count = end;
    }
    double* dst = groupValues_.data[group] + (long)change.first * es;
    if (isItemType()) {
        // The written range must be left out of the sum, as its slots hold removed ids or values
        // not yet set. The budget is used up in element order: if the other texts leave 10 bytes,
        // a text of 8 bytes is kept whole and the next is clipped to the remaining 2.
        long long room = layout_.dataType == 1 ? MaxTextBytes - textBytesBut(group, change.first, end) : 0;
        for (int i = 0; i < change.count; ++i)
            dst[i] = copyItemWithin(data_, change.values ? toId(change.values[i]) : 0, change.data,
                                    layout_.dataType, room);
    } else if (change.values) {
        for (long i = 0; i < (long)change.count * es; ++i)
            dst[i] = change.values[i];
    } else {
        for (long i = 0; i < (long)change.count * es; ++i)
            dst[i] = 0.0;
    }
}

// Looks for a stored value, then the default at the same index, then the first default, then the
// fallback. With defaults 5 and 7 and nothing stored, element 1 gives 7 and element 4 gives 5.
double CAudioParamStorage::getElementValue(int group, int element, double fallback) const {
    if (!defined_) return fallback;
    if (group >= 0 && group < groupCount_ && element >= 0 && element < elementCounts_.data[group])
        return groupValues_.data[group][element];
    if (element >= 0 && element < defCount_) return defElements_.data[element];
    return defCount_ > 0 ? defElements_.data[0] : fallback;
}

// Only stored elements count: one that getElementValue would answer from the defaults does not
// exist here.
bool CAudioParamStorage::isElementExists(int group, int element) const {
    return defined_ && group >= 0 && group < groupCount_ && element >= 0 &&
           element < elementCounts_.data[group];
}

// Null when there is not even one whole default element; an index out of range gives the first
// one. The pointer goes into the storage's own buffer and must not be kept across a change of the
// defaults.
double const* CAudioParamStorage::getDefElement(int element) const {
    const int es = esize();
    if (defCount_ < es) return nullptr;
    if (element < 0 || element >= defCount_ / es) element = 0;
    return defElements_.data + (long)element * es;
}

void CAudioParamStorage::clampValues(CAudioParamInfo const& info) {
    const int es = esize();
    for (int g = 0; g < groupCount_; ++g) {
        double* values = groupValues_.data[g];
        for (int e = 0; e < elementCounts_.data[g]; ++e) {
            for (int k = 0; k < es; ++k) {
                double& v = values[(long)e * es + k];
                // A component is limited only when both its minimum and its maximum are declared.
                const bool ranged = k < info.minValues.count && k < info.maxValues.count;
                // NaN passes every comparison below: it becomes the declared default,
                // or the minimum where there is none.
                if (std::isnan(v) && !isItemType()) {
                    // The defaults are read with their own element size, which is why k is checked
                    // against it. The value put in place of NaN still passes through the range
                    // check below.
                    double const* def = info.defaultValues.getDefElement(e);
                    v = def && k < info.defaultValues.getInfo().elementSize
                            ? def[k]
                            : (ranged ? info.minValues[k] : 0.0);
                }
                if (!ranged) continue;
                const double lo = info.minValues[k], hi = info.maxValues[k];
                // A range may be declared reversed, and then the bounds swap roles: with a minimum
                // of 10 and a maximum of -10, 15 becomes 10 and -20 becomes -10.
                if (lo > hi) {
                    if (v < hi) v = hi;
                    if (v > lo) v = lo;
                } else {
                    if (v < lo) v = lo;
                    if (v > hi) v = hi;
                }
            }
        }
    }
}

// Stores one parsed token. Everything that can fail comes before the groups grow, so a refused
// token adds no element.
bool CAudioParamStorage::pushValue(CString const& token, int group, int element, int component,
                                   CAudioParamInfo const& info) {
    const int es = esize();
    if (component < 0 || component >= es) return false;
    double value = 0.0;
    if (layout_.dataType == 1) {
        value = data_.addString(token);
    } else if (layout_.dataType == 2) {
        // Raw data has no text form here: the token only marks that the element exists, and the
        // element gets an empty item.
        value = data_.addEmptyRawData();
    } else {
        if (component >= info.converters.count || !info.converters[component].get()) return false;
        bool ok = false;
        value = info.converters[component]->convertStringToReal(info, component, token, &ok);
        if (!ok) return false;
    }
    if (group >= groupCount_) setGroupCount(group + 1);
    int& count = elementCounts_.data[group];
    if (element >= count) {
        resizeGroup(group, element + 1);
        // Zeroes the whole new element, so components whose tokens have not been read yet hold a
        // defined value.
        for (long i = (long)count * es; i < (long)(element + 1) * es; ++i)
            groupValues_.data[group][i] = 0.0;
        count = element + 1;
    }
    groupValues_.data[group][(long)element * es + component] = value;
    return true;
}

// A semicolon ends a group, a comma an element, and a blank a component when elements have more
// than one. With two components, "1 2,3 4;5 6" gives group 0 the elements (1,2) and (3,4) and
// group 1 the element (5,6). Earlier contents are not cleared, so call it on an empty storage; an
// error leaves the values parsed so far.
long CAudioParamStorage::parseValues(CString const& text, CAudioParamInfo const& info) {
    layout_ = info.layout;
    defined_ = true;
    const int es = esize();
    const int len = text.getLength();
    int group = 0, element = 0, component = 0, start = 0;
    for (int i = 0; i <= len; ++i) {
        // One step past the end acts as a semicolon and closes the last group. Empty text or a
        // trailing separator therefore ends in an empty token, which is an error.
        const int c = i < len ? text[i] : ';';
        // For elements of one component a blank is an ordinary character, so texts may contain
        // blanks.
        const bool blank = c == ' ' && es >= 2;
        if (c != ',' && c != ';' && !blank) continue;
        const CString token = text.substr(start, i - start);
        if (token.isEmpty() || !pushValue(token, group, element, component, info))
            return ZEK_ERROR(0, "Audio/CAudioParamStorage", info.name,
                             "@zekstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
        start = i + 1;
        if (blank) {
            ++component;
            continue;
        }
        if (component + 1 < es)
            return ZEK_ERROR(
                0, "Audio/CAudioParamStorage", info.name,
                "@zekstr_CAudioParamStorage_parseDefValues_NoElements Not enough default elements "
                "at pos %1.",
                CString::itos(i));
        component = 0;
        if (c == ',') {
            ++element;
        } else {
            element = 0;
            ++group;
        }
    }
    // The defaults get items of their own, so group writes never take them away.
    setDefElements(getGroupValues(0), getElementCount(0) * es, &data_);
    return 0;
}

// Writes all groups, or the given one alone. A single group is recorded with a group count of 1,
// so loading it brings it back as group 0. The defaults are not part of the record.
long CAudioParamStorage::store(COutputStream& os, int group) const {
    const int es = esize();
    const int groups = group >= 0 ? 1 : groupCount_;
    for (long long v : {1LL, (long long)layout_.elementSize, (long long)layout_.dataType, (long long)groups})
        if (long err = writeU32(os, v)) return err;
    const int g0 = group >= 0 ? group : 0;
    if (!isItemType()) {
        for (int g = g0; g < g0 + groups; ++g) {
            const int n = getElementCount(g);
            if (long err = writeU32(os, n)) return err;
            if (long err = writeDoubles(os, getGroupValues(g), (long long)n * es)) return err;
        }
        return 0;
    }
    // Items first: ids are renumbered from 1 in visiting order.
    CWriteSeqBuffer ids(256);
    CAudioParamData copies;
    for (int g = g0; g < g0 + groups; ++g) {
        const int n = getElementCount(g);
        ids.writeDWord32LE(n);
        for (int e = 0; e < n; ++e)
            ids.writeDWord32LE(copies.copyItem(toId(groupValues_.data[g][e]), &data_, layout_.dataType));
    }
    // An id is known only once its item is copied, yet the items must come first in the stream so
    // that load can resolve each id as it reads it. That is why the ids wait in a buffer.
    if (long err = copies.store(os)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    if (long err = ids.exportToStream(os)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    return 0;
}

// The layout must be set beforehand: the record has to match it and cannot change it.
long CAudioParamStorage::load(CInputStream& is) {
    long long version = 0, esizeRead = 0, dtypeRead = 0, groups = 0;
    if (long err = readU32(is, version)) return err;
    if (version != 1)
        return ZEK_ERROR(0, "Audio/CAudioParamStorage", CString::EmptyString,
                         "zekstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                         CString::itos(version));
    if (long err = readU32(is, esizeRead)) return err;
    if (long err = readU32(is, dtypeRead)) return err;
    if (esizeRead != layout_.elementSize || dtypeRead != layout_.dataType)
        return ZEK_ERROR(0, "Audio/CAudioParamStorage", CString::EmptyString,
                         "@zekstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, "
                         "dtype=%2; should be: esize=%3, dtype=%4).",
                         CString::itos(esizeRead), CString::itos(dtypeRead),
                         CString::itos(layout_.elementSize), CString::itos(layout_.dataType));
    if (long err = checkLayout(layout_)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    if (long err = readU32(is, groups)) return err;
    // Each group takes at least the 4 bytes of its element count, which ties the number of groups
    // to the size of the stream before memory is given to them.
    if (long err = is.checkReadSize(groups, maxGroups(layout_), 4))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");

    // Everything goes into a storage of the same layout first; this one changes
    // only when the whole record was read.
    CAudioParamStorage loaded;
    loaded.layout_ = layout_;
    loaded.defined_ = defined_;
    loaded.setGroupCount((int)groups);
    const int es = esize();
    CAudioParamData items;
    if (isItemType())
        if (long err = items.load(is)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
    // One text budget serves all groups in reading order, so when a record exceeds it, the later
    // texts are the ones clipped.
    long long room = MaxTextBytes;
    for (int g = 0; g < (int)groups; ++g) {
        long long n = 0;
        if (long err = readU32(is, n)) return err;
        if (long err = is.checkReadSize(n, MaxElementCount, isItemType() ? 4 : 8 * es))
            return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
        loaded.resizeGroup(g, (int)n);
        double* values = loaded.groupValues_.data[g];
        for (long long e = 0; e < n; ++e) {
            if (!isItemType()) {
                for (int k = 0; k < es; ++k)
                    if (long err = is.readDouble(values[e * es + k]))
                        return ZEK_PASS_ERROR(err, "Audio/CAudioParamStorage");
            } else {
                long long id = 0;
                if (long err = readU32(is, id)) return err;
                if (id > CAudioParamData::MaxItemId || !items.hasItem((int)id)) return missingItemError(id);
                values[e] = copyItemWithin(loaded.data_, (int)id, &items, layout_.dataType, room);
            }
            // The count grows element by element, so it never covers a value that has not been
            // read.
            loaded.elementCounts_.data[g] = (int)e + 1;
        }
    }
    // The defaults come from this storage, not from the record, and must be copied before the swap
    // or they would be lost.
    loaded.setDefElements(defElements_.data, defCount_, &data_);
    // After the swap the temporary holds the old contents and releases them on return.
    swap(loaded);
    return 0;
}

// The values hold ids into the item set, so both have to change sides together with the counts,
// layout and defaults. Each buffer moves through a temporary, since moving it straight across
// would overwrite the other side's.
void CAudioParamStorage::swap(CAudioParamStorage& other) {
    if (&other == this) return;
    const CAudioParamStorageInfo layout = layout_;
    layout_ = other.layout_;
    other.layout_ = layout;
    data_.swap(other.data_);
    CBuffer<double*, 64> values;
    values.moveFrom(groupValues_);
    groupValues_.moveFrom(other.groupValues_);
    other.groupValues_.moveFrom(values);
    CBuffer<int, 64> counts;
    counts.moveFrom(elementCounts_);
    elementCounts_.moveFrom(other.elementCounts_);
    other.elementCounts_.moveFrom(counts);
    CBuffer<double, 64> defs;
    defs.moveFrom(defElements_);
    defElements_.moveFrom(other.defElements_);
    other.defElements_.moveFrom(defs);
    std::swap(groupCount_, other.groupCount_);
    std::swap(defined_, other.defined_);
    std::swap(defCount_, other.defCount_);
}

} // namespace zek

#pragma once
#include "CAudioParamData.h"
#include "CBuffer.h"
#include "CInputStream.h"
#include "COutputStream.h"
#include "CString.h"

namespace zek {

class CAudioParamInfo;

// The layout of a parameter's values.
struct CAudioParamStorageInfo {
    int elementSize = 0; // doubles per element; at least 1 once declared
    int dataType = 0;    // 0 numbers, 1 string items, 2 raw items (element size 1)
    bool isSingleGroup = false;
    bool isSingleElement = false;

    bool operator==(CAudioParamStorageInfo const&) const = default;
};

// One change of a storage: a run of elements of one group in a given layout.
// Points to values and items it does not own. Group DefiningGroup defines the
// layout and the defaults of the receiving storage.
struct CAudioParamChangeData {
    static constexpr int DefiningGroup = 9999;

    int group = 0;
    int first = 0;
    int count = 0;
    bool truncate = false;
    void* source = nullptr; // tag of the changer; never dereferenced here
    CAudioParamStorageInfo layout;
    double const* values = nullptr;        // count * element size doubles (ids for items)
    CAudioParamData const* data = nullptr; // the items the ids name

    // Writes the change record (no version, no source).
    long store(COutputStream& os) const;

    // Owns what a change read from a stream points to; the change stays valid while
    // its loader lives.
    class CLoader {
    public:
        long load(CInputStream& is, CAudioParamChangeData& change, void* source);

        CAudioParamData data;
        CBuffer<double, 64> values;
    };
};

// The values of one parameter: groups of elements, each element element-size
// doubles or the id of an item of the storage's own data. Owns its groups, items and
// default elements; its items are never shared with a change or another storage.
// No locks: the owner serialises access (the parameter lock, or the audio thread,
// where setElements allocates only from the pool).
class CAudioParamStorage {
public:
    // Limits against records that would exhaust memory. Groups are channel groups,
    // one bit each in a subscriber's change mask.
    static constexpr int MaxGroupCount = 32;
    static constexpr int MaxElementCount = 1 << 20;
    static constexpr int MaxElementSize = 4096;
    static constexpr int MaxValueCount = 1 << 24;
    // The texts of a string parameter's elements together take at most this many bytes of
    // UTF-8 (one string field's worth), so that the parameter's item stays within the room a
    // state gives each parameter and reads back; each text is kept whole within it, in the
    // order written, and the texts that come when it is spent are cut, to empty at worst.
    static constexpr long long MaxTextBytes = CInputStream::MaxStringLength;

    CAudioParamStorage() = default;
    CAudioParamStorage(CAudioParamStorage const&) = delete;
    CAudioParamStorage& operator=(CAudioParamStorage const&) = delete;
    ~CAudioParamStorage();

    // 0 when the layout is one a storage can hold, else an error naming it.
    static long checkLayout(CAudioParamStorageInfo const& layout);

    void clear();
    void setInfo(CAudioParamStorageInfo const& layout);
    void setElements(CAudioParamChangeData const& change);
    void setGroupCount(int n);
    void setDefElements(double const* values, int n, CAudioParamData const* data);
    // The first elementCount elements of values (at most what the buffer holds).
    void setDefElements(CBuffer<double, 64> const& values, int elementCount, CAudioParamData const& data);
    // Takes the info's layout and defaults (those of its group 0), then writes the
    // info's default group `group` (every group for -1) into the same group, cut
    // after element lastElement when that is 0 or more.
    void copyParamInfo(CAudioParamInfo const& info, int group, int lastElement);

    double getElementValue(int group, int element, double fallback) const;
    bool isElementExists(int group, int element) const;
    double const* getDefElement(int element) const;

    // Limits every component to the info's range; a NaN number becomes the info's
    // default of that element (its minimum where it declares none).
    void clampValues(CAudioParamInfo const& info);
    long parseValues(CString const& text, CAudioParamInfo const& info);
    bool pushValue(CString const& token, int group, int element, int component, CAudioParamInfo const& info);

    // Storage record of all groups (group -1) or of one group.
    long store(COutputStream& os, int group) const;
    // Groups a storage of this layout may hold: one when declared single-group.
    static int maxGroups(CAudioParamStorageInfo const& layout) {
        return layout.isSingleGroup ? 1 : MaxGroupCount;
    }

    // Reads a record of this storage's layout (at most maxGroups groups); on failure
    // the storage is unchanged.
    long load(CInputStream& is);

    // Exchanges the whole contents of two storages.
    void swap(CAudioParamStorage& other);

    CAudioParamStorageInfo const& getInfo() const { return layout_; }
    CAudioParamData const& getData() const { return data_; }
    CAudioParamData& getData() { return data_; }
    bool isDefined() const { return defined_; }
    int getGroupCount() const { return groupCount_; }
    int getElementCount(int group) const {
        return group >= 0 && group < groupCount_ ? elementCounts_.data[group] : 0;
    }
    double const* getGroupValues(int group) const {
        return group >= 0 && group < groupCount_ ? groupValues_.data[group] : nullptr;
    }
    // Number of default doubles (default elements times element size).
    int getDefCount() const { return defCount_; }
    double const* getDefValues() const { return defElements_.data; }

private:
    bool isItemType() const { return layout_.dataType == 1 || layout_.dataType == 2; }
    int esize() const { return layout_.elementSize > 0 ? layout_.elementSize : 1; }
    // Reallocates group g's values to exactly n elements (element count untouched).
    void resizeGroup(int group, int n);
    void removeItems(int group, int from, int to);
    // UTF-8 bytes of the texts of every element but elements from..to-1 of group.
    long long textBytesBut(int group, int from, int to) const;
    // Writes default element k (or a fresh copy of its item) into element e of group.
    void fillDefault(int group, int element);
    void freeGroups();

    CAudioParamStorageInfo layout_;
    CAudioParamData data_;
    CBuffer<double*, 64> groupValues_;
    CBuffer<int, 64> elementCounts_;
    int groupCount_ = 0;
    bool defined_ = false;
    CBuffer<double, 64> defElements_;
    int defCount_ = 0;
};

} // namespace zek

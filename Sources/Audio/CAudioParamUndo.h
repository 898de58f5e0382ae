#pragma once
#include "CArray.h"
#include "CAudioParamData.h"
#include "CAudioParamStorage.h"
#include "CBuffer.h"
#include "CMap.h"
#include "CObject.h"
#include "CPtr.h"
#include "CString.h"
#include "CSyncObject.h"

namespace zek {

class CAudioParam;
class CAudioParamCollector;

// One undo step: per parameter (full name) and group, the values before the step's
// first change and after its last. Owned by its creator until handed to the history.
// Filled under the locks of the parameters being changed; no lock of its own.
class CAudioParamUndoData : public CCheckedObject {
public:
    struct CAudioParamUndoDataItem {
        int group = 0;
        int elementSize = 1;
        int dataType = 0;
        bool isSingleGroup = false;
        bool isSingleElement = false;
        int origCount = 0;
        int newCount = 0;
        CBuffer<double, 64> origValues;
        CBuffer<double, 64> newValues;
        CAudioParamData data;

        CAudioParamStorageInfo layout() const {
            return {elementSize, dataType, isSingleGroup, isSingleElement};
        }
        // Whether element e holds another value after the step than before it (one side
        // lacking it counts). Strings and raw data are compared by content: ids name copies.
        bool isElementChanged(int e) const;
    };
    struct CUndoData {
        CStructArray<CAudioParamUndoDataItem> items;
        CMap<int, CAudioParam*> editItems;
        // Position in items of each group's item, so a lookup is not a scan.
        CMap<int, int> itemIndex;

        CAudioParamUndoDataItem* findItem(int group) {
            auto* node = itemIndex.findNode(group);
            return node ? &items[node->value] : nullptr;
        }
    };

    explicit CAudioParamUndoData(CString const& theName = CString::EmptyString, bool isCombinable = false,
                                 int theCombineId = -1)
        : name(theName), combinable(isCombinable), combineId(theCombineId) {}

    void storeOriginalData(CString const& paramName, int group, CAudioParamStorage const& storage,
                           bool noData);
    void storeNewData(CString const& paramName, int group, CAudioParamStorage const& storage, bool noData);
    // Takes from's original state of the parameter's group where this record has none yet.
    void storeOriginalFrom(CAudioParamUndoData& from, CString const& paramName, int group);
    bool performCombining(CAudioParamUndoData const& other);
    // Undo and redo: write back the elements the step changed and the group's element count;
    // every other element keeps what it holds now (a host's automation may have moved it).
    void loadOriginalState(CAudioParamCollector* collector);
    void loadNewState(CAudioParamCollector* collector);
    void getAllEditItems(CArray<CMap<int, CAudioParam*>*>& out);
    int getItemCount() const;
    // A deep copy (name, flags, entries, items, data items, edit items).
    CAudioParamUndoData* clone() const;

    CString name;
    bool combinable;
    int combineId;
    CMap<CString, CUndoData> entries;

private:
    void loadState(CAudioParamCollector* collector, bool original);
};

// A history: records oldest first, and how many of them are applied.
class CAudioParamUndoState : public CCheckedObject {
public:
    CStructArray<CPtrKeeper<CAudioParamUndoData*>> entries;
    int position = 0;
};

// The bounded, linear undo history of an instance (base of the parameter interface
// base). Owns the live state and its records; every operation runs under the
// history mutex, which parameter locks nest inside. Main thread.
class CAudioParamUndo : public CObject {
public:
    static constexpr int MinUndoCount = 4;

    static CObject* create();
    ~CAudioParamUndo() override;

    long init() override;
    // Empty here; the interface base tells its editors.
    virtual void reportUndoChange() {}
    // A step was added, undone or redone: what it records changed. Called under the history
    // mutex; empty here.
    virtual void reportStepApplied(CAudioParamUndoData const&) {}

    void addUndoData(CAudioParamUndoData* record);
    // Changes made past the history (an A/B swap), reported as an applied step is; the record
    // stays the caller's.
    void reportChanges(CAudioParamUndoData const& changes);
    void getUndoHistory(CStructArray<CString, 32>& names, int& position);
    void setUndoHistoryPos(int target, bool report);
    void swapUndoData(CPtrKeeper<CAudioParamUndoState*>& save, CPtrKeeper<CAudioParamUndoState*>& load);
    void copyUndoData(CPtrKeeper<CAudioParamUndoState*>& destination);

    void setCollector(CAudioParamCollector* collector) { collector_ = collector; }
    int getMaximum() const { return maximum_; }

protected:
    CSyncObject historySync_;
    CAudioParamCollector* collector_ = nullptr;
    int maximum_ = MinUndoCount;
    CPtrKeeper<CAudioParamUndoState*> live_;
};

} // namespace zek

#pragma once
#include "CArray.h"
#include "CAudioVizData.h"
#include "CMap.h"
#include "CPair.h"
#include "CPtr.h"
#include "CString.h"
#include "CSyncObject.h"

namespace zek {

// One numbered export slot of the process-wide table: the channel group of one
// instance (the owner) pushes the records of its attached sources into it, and
// other instances (importers) attach to source names in it and read those records
// on their polls.
//
// Locks: the data lock guards the owner and the data map (written by the owner's
// audio thread, read and trimmed by importers on the main thread); the attachment
// lock guards the pending attachment changes; the owner's manager lock guards the
// names. The applied attachments are touched only by the current owner's audio
// thread and take no lock. Attachments outlive a change of owner.
class CAudioVizSlot : public CCheckedObject {
public:
    // Undelivered records older than this, on the owner's audio clock, expire.
    static constexpr double SlotDataTimeout = 0.75;

    // One exported record and the instances that have read it.
    class CExportData : public CCheckedObject {
    public:
        double time = 0.0; // owner's audio time at submission
        CPtrKeeper<CAudioVizData*> record;
        CArray<int, 32> deliveredTo;
        int expectedReaders = 0;
        CExportData* next = nullptr;
        CExportData* previous = nullptr;
    };

    // The records of one source name, oldest first; owns them.
    class CList : public CCheckedObject {
    public:
        CList() = default;
        CList(CList const&) = delete;
        CList& operator=(CList const&) = delete;
        ~CList() { clear(); }

        void append(CExportData* data);
        // Unlinks and destroys one record of this list.
        void remove(CExportData* data);
        void clear();
        int getCount() const;

        CExportData* first = nullptr; // oldest
        CExportData* last = nullptr;  // newest
    };

    using CountMap = CMap<CString, int>;
    using DataMap = CMap<CString, CList>;

    CAudioVizSlot() = default;
    CAudioVizSlot(CAudioVizSlot const&) = delete;
    CAudioVizSlot& operator=(CAudioVizSlot const&) = delete;

    // Owner's audio thread: appends the record (taken over) to the name's list.
    void submitVizData(CString const& name, CAudioVizData* record, double time, int expectedReaders);
    // Owner's audio thread: destroys the records older than now - SlotDataTimeout.
    void cleanup(double now);
    // Owner's audio thread: removes the name's list with its records.
    void removeData(CString const& name);
    // Destroys every stored record.
    void clearData();
    // Records stored for the name.
    int getDataCount(CString const& name);

    // Importer's attachment: +delta to the name's pending change; a change that
    // returns to 0 is dropped.
    void changePendingAttachment(CString const& name, int delta);
    // Owner's audio thread: hands the pending changes over (the slot keeps none).
    void takePendingAttachments(CPtrKeeper<CountMap*>& changes);
    // Owner's audio thread: adds delta to the name's applied count (removing it at
    // 0) and returns the new count.
    int applyAttachment(CString const& name, int delta);
    CountMap const* getAttachments() const { return attachments.get(); }

    // Importer's poll, main thread: writes each record of the name not yet read by
    // instance, newest first, as a group of one (count 1, name, record item), up
    // to the first one it has already read. A record read by all its expected
    // readers is destroyed. Stops at the first failing write.
    long storeUndelivered(COutputStream& out, CString const& name, int instance);

    int getOwner();

    CSyncObject dataLock;
    CSyncObject attachLock;
    CPtrKeeper<CountMap*> pendingAttachments; // guarded by attachLock
    CPtrKeeper<CountMap*> attachments;        // owner's audio thread only
    CPtrKeeper<DataMap*> dataMap;             // guarded by dataLock
    int owner = -1;                           // guarded by dataLock; -1 free
    // (instance, display text) of every instance wanting the slot, in order of
    // arrival; the first text is the shown name. Guarded by the manager lock.
    CStructArray<CPair<int, CString>, 32> names;
};

// The process-wide table of 48 export slots through which instances show each
// other's visualisation sources. Created by the first exporting instance, lives
// until the library is unloaded; any thread (see CAudioVizSlot for the locks).
// The manager lock guards the names version and every slot's names; no path holds
// it together with a slot lock.
class CAudioVizSlotManager : public CCheckedObject {
public:
    static constexpr int SlotCount = 48;

    CAudioVizSlotManager() = default;
    CAudioVizSlotManager(CAudioVizSlotManager const&) = delete;
    CAudioVizSlotManager& operator=(CAudioVizSlotManager const&) = delete;

    static bool isValidSlot(int slot) { return slot >= 0 && slot < SlotCount; }
    // The slot of that number, null outside 0 ... 47.
    CAudioVizSlot* getSlot(int slot) { return isValidSlot(slot) ? &slots[slot] : nullptr; }

    // Number of a joining instance (1, 2, ...); the caller serialises joins.
    unsigned addInstance() { return ++instanceCounter; }

    // Makes the instance the owner of a free slot and returns it; null when the
    // slot is owned (by anybody, the instance included) or does not exist.
    CAudioVizSlot* acquireExportSlot(int slot, int instance);
    // Frees a slot the instance owns (destroying its records) and drops the
    // instance's name entry there.
    void releaseExportSlot(int slot, int instance);
    // Importers: +1 / -1 to the name's pending change in the slot; numbers
    // outside the table are ignored.
    void attachViz(int slot, CString const& name);
    void detachViz(int slot, CString const& name);
    // Replaces the instance's name entries by the map (slot number to text);
    // numbers outside the table are ignored.
    void updateSlotNames(CMap<int, CString> const& slotNames, int instance);
    // Writes the count of named slots, then per slot its number (u32) and shown
    // name (string field).
    long requestExportSlotNames(COutputStream& out);

    int getNamesVersion();

private:
    CSyncObject lock_;
    int namesVersion_ = 0;
    CAudioVizSlot slots[SlotCount];
    unsigned instanceCounter = 0;
};

} // namespace zek

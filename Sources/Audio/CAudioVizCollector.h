#pragma once
#include "CArray.h"
#include "CAudioVizData.h"
#include "CAudioVizSlotManager.h"
#include "CMap.h"
#include "CObject.h"
#include "COutputStream.h"
#include "CPair.h"
#include "CPtr.h"
#include "CString.h"
#include "CSyncObject.h"
#include "CUpdateNotifier.h"

namespace zek {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioVizCollector;

// One named visualisation source of an instance and its attachment counts. Stored
// by value in its collector's source map; its address is its identity for the
// collector's lifetime. The counts are written only by the instance's audio thread.
class CAudioViz : public CCheckedObject {
public:
    static constexpr int GroupCount = 8;

    CAudioViz() = default;
    CAudioViz(CAudioViz const&) = delete;
    CAudioViz& operator=(CAudioViz const&) = delete;

    CString const& getName() const { return name ? *name : CString::EmptyString; }

    CAudioVizCollector* owner = nullptr;
    unsigned attachCount = 0;              // local and export attachments
    int exportAttachCount = 0;             // through export slots, all groups
    int groupAttachCount[GroupCount] = {}; // through the export slot of each group
    CString const* name = nullptr;         // the source map's key
};

// The audio-side end of an instance's visualisation transport ("audio:viz-collector").
// Counts the attachments of every named source, switches the source's "<name>-enable"
// parameter on while anybody listens, queues the records sources submit (at most 1024
// per source) and hands them to the polling editor. With an "export-slot-param" it is
// also the instance's member of the process-wide export-slot table.
//
// Threads: main thread for look-ups, attachments, polls and slot names; the audio
// thread for acquireLatestAttachments (under the environment's spin lock),
// updateAttachments and submitVizData. Owns its sources, queued records, pending
// changes and listeners; not the slot table, which lives until the library unloads.
class CAudioVizCollector : public CObject, public CUpdateNotifier {
public:
    using CObject::operator new;
    using CObject::operator delete;

    using ChangeList = CArray<CPair<CAudioViz*, int>, 32>;
    using ChangeHolder = CPtrKeeper<ChangeList*>;
    using RecordList = CInitArray<CPtrKeeper<CAudioVizData*>, 32>;
    using Queue = CMap<CAudioViz*, RecordList>;
    using SlotCountList = CArray<CPair<int, int>, 32>;
    using ExportMap = CMap<CString, SlotCountList>;

    static constexpr int GroupCount = CAudioViz::GroupCount;
    static constexpr int MaxQueuedRecords = 1024;

    // Sets the collector's dirty flag (under the spin lock), then renews the slot names.
    class CExportSlotParamListener : public COwnedUpdateListener<CAudioVizCollector> {
    public:
        void onUpdate(CUpdateData const* data) override;
    };
    // Renews the slot names from its parameter's new value.
    class CNameParamListener : public COwnedUpdateListener<CAudioVizCollector> {
    public:
        void onUpdate(CUpdateData const* data) override;
        CAudioParam* param = nullptr;
    };

    // The process-wide export-slot table, created by the first exporting collector.
    static CPtrKeeper<CAudioVizSlotManager*> GlobalVizSlotManager;
    static CSyncObject GlobalVizSlotManagerSync;

    static CObject* create();

    CAudioVizCollector();
    ~CAudioVizCollector() override;

    long init() override;
    void releaseListeners() override;

    // Main thread.
    CAudioViz* getViz(CString const& name);
    void attachViz(CAudioViz* viz);
    void detachViz(CAudioViz* viz);
    long requestVizData(COutputStream& out, double rate);
    long requestExportSlotNames(COutputStream& out);
    // Slots outside 0 ... 47 are ignored.
    void attachExportViz(int slot, CString const& name);
    void detachExportViz(int slot, CString const& name);

    // Audio thread, under the environment's spin lock.
    void acquireLatestAttachments(ChangeHolder& changes, bool& dirty);
    // Audio thread, without the spin lock.
    void updateAttachments(ChangeHolder& changes, bool dirty);
    // Audio thread: routes and queues one record, which the collector owns from now.
    void submitVizData(CAudioViz* viz, CAudioVizData* record);

    // Where processing stops: drops queued and exported records.
    void clear();

    // Any thread that changed a watched parameter (under its lock), and init (null:
    // all of them). Reads only that parameter: the others' values are the copies their
    // own updates left, so no listener takes a second parameter's lock.
    void updateExportSlotNames(CAudioParam* changed);
    // Audio thread.
    void updateExportSlots();

    // Inspection.
    CAudioVizSlotManager* getSlotManager() const { return slotManager_; }
    unsigned getInstanceNumber() const { return instance_; }
    int getGroupSlotNumber(int group) const { return groupSlotNumbers_[group]; }
    CAudioVizSlot* getGroupSlot(int group) const { return groupSlots_[group]; }
    int getOwnedSlotCount() const { return ownedSlotCount_; }
    bool isSlotRetryPending() const { return slotRetryPending_; }
    int getQueuedCount(CAudioViz* viz);
    CAudioEnv* getEnv() const { return env_; }

private:
    void changeVizRefCount(CAudioViz* viz, int delta, int group);
    void changeAttachment(CAudioViz* viz, int delta);
    void changeExportAttachment(int slot, CString const& name, int delta);
    long storeVizDataItems(COutputStream& out, CString const& name, RecordList const& records);
    long storeVizData(COutputStream& out, CString const& name, CPtrKeeper<CAudioVizData*> const& record);
    // Export part of the poll; names changed tells whether the slot names moved on.
    long storeExportedData(COutputStream& out, bool& namesChanged);
    // The 8 wanted slots of the export-slot parameter, -1 for none or out of range.
    void readWantedSlots(int (&wanted)[GroupCount]);
    // A slot some group waits for has been freed (checked without waiting).
    bool isWantedSlotFree();
    double getAudioTime() const;

    CAudioVizSlotManager* slotManager_ = nullptr;
    CSyncObject exportReadLock_;
    int namesVersionSeenByPoll_ = -1;
    int namesVersionSeenByRetry_ = -1;
    CAudioParamDef* enableDef_ = nullptr;
    int groupSlotNumbers_[GroupCount];
    CAudioVizSlot* groupSlots_[GroupCount] = {};
    int ownedSlotCount_ = 0;
    bool exportSlotsDirty_ = true;
    unsigned instance_ = 0;
    bool slotRetryPending_ = false;
    CAudioEnv* env_ = nullptr;
    CAudioParamCollector* paramCollector_ = nullptr;
    ChangeHolder pending_;   // under the environment's spin lock
    CSyncObject attachLock_; // serialises the main thread's edits of pending_
    CSyncObject sourceLock_;
    CMap<CString, CAudioViz> sources_;
    CSyncObject queueLock_;
    CPtrKeeper<Queue*> queue_;
    CSyncObject exportAttachLock_;
    CPtrKeeper<ExportMap*> pendingExport_;
    ExportMap exportAttachments_; // under exportReadLock_
    CExportSlotParamListener exportSlotListener_;
    CAudioParam* exportSlotParam_ = nullptr;
    CAudioParam* groupNamesParam_ = nullptr;
    CAudioParam* instanceNameParam_ = nullptr;
    CAudioParam* exportColorParam_ = nullptr;
    CNameParamListener groupNamesListener_;
    CNameParamListener instanceNameListener_;
    CNameParamListener exportColorListener_;
    // Copies of the watched parameters that the slot names are made of; the mutex is
    // taken inside parameter locks and before the slot table's.
    CSyncObject nameSourcesSync_;
    int wantedCopy_[GroupCount];
    int colorCopy_[GroupCount] = {};
    CString instanceNameCopy_;
    CString groupNameCopies_[GroupCount];
};

// Registers "audio:viz-collector" with the plain object handler table, once.
long registerAudioVizCollectorClass();

} // namespace zek

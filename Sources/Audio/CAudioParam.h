#pragma once
#include "CArray.h"
#include "CAudioParamStorage.h"
#include "CPair.h"
#include "CPtr.h"
#include "CString.h"
#include "CSyncObject.h"
#include "CUpdateNotifier.h"

namespace zek {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamInfo;
class CAudioParamRegistry;
class CAudioParamUndoData;
struct CAudioEventList;

// The host side of automation: told a host parameter's new automation value after
// the parameter lock that gathered it was released. Implemented by the plug-in
// wrapper; not owned by the syncs that refer to it.
class CAudioAutomationHost {
public:
    virtual ~CAudioAutomationHost() = default;
    virtual void setAutomationValue(int id, double value) = 0;
};

// The parameter lock as a scoped object. The first sync on a call path locks; syncs
// made from it only point to the outermost one. The holder delivers gathered
// automation items after it unlocks. One thread; not copyable.
class CAudioParamSync : public CCheckedObject {
public:
    struct CAutomationItem {
        CAudioAutomationHost* bridge;
        int id;
        double value;
    };

    CAudioParamSync() = default;
    CAudioParamSync(CAudioParam* param, CAudioParamSync* sync) { assign(param, sync); }
    CAudioParamSync(CAudioParamSync const&) = delete;
    CAudioParamSync& operator=(CAudioParamSync const&) = delete;
    ~CAudioParamSync() { release(); }

    // Ends a previous hold, then binds to param: borrows sync's lock, or locks.
    void assign(CAudioParam* param, CAudioParamSync* sync);
    // Unlocks (when holding) and delivers the gathered automation items.
    void release();

    CAudioParamStorage& getStorage() const;
    CAudioParam* getParam() const { return param_; }
    CAudioParamSync* getOwner() const { return owner_; }
    bool holdsLock() const { return param_ && !owner_; }
    // Appends to the sync that holds the lock.
    void addAutomationItem(CAudioAutomationHost* bridge, int id, double value);

private:
    CAudioParam* param_ = nullptr;
    CAudioParamSync* owner_ = nullptr;
    CPtrKeeper<CArray<CAutomationItem>*> items_;
};

// Where a change goes besides the main storage.
struct CAudioParamDist {
    CAudioParamUndoData* undo = nullptr;
    CAudioEventList* events = nullptr;
    bool immediate = false; // without an event list: apply to the audio side at once
};

// A process reading a parameter's audio-side storage; a node lent by the collector's
// pool. Flag and mask belong to the process.
struct CAudioParamSubscriber {
    CAudioParam* param = nullptr;
    bool* updateFlag = nullptr;
    int* changeMask = nullptr;
    int group = -1;
    int element = -1;
    CAudioParamSubscriber* prev = nullptr;
    CAudioParamSubscriber* next = nullptr;
};

// What setElements announces through the collector's notifier; the filter is the
// parameter's address.
struct CAudioParamUpdateData : CUpdateData {
    CAudioParamChangeData const* change;
    CAudioParamSync* sync;
    CAudioParamDist const* dist;
};

// One live parameter of an instance: main storage (model side, under the parameter
// lock), default values, and the audio-side copy that only the event hand-off writes.
// Owned by the collector's map; the info belongs to its declaration. Writes run
// under the parameter's recursive lock (CAudioParamSync); the audio-side storage and
// the subscriber walk belong to the audio thread.
class CAudioParam : public CCheckedObject {
public:
    using RemapList = CStructArray<CPair<CString, CString>>;
    using ByteBuffer = CAudioParamData::ByteBuffer;

    CAudioParam() = default;
    CAudioParam(CAudioParam const&) = delete;
    CAudioParam& operator=(CAudioParam const&) = delete;

    // Called once by the collector.
    void initOwner(CString const* name, CAudioParamCollector* collector) {
        name_ = name;
        collector_ = collector;
    }

    void setElements(CAudioParamChangeData const& change, CAudioParamSync* sync, CAudioParamDist const& dist);
    // setElements that records the change in the distribution's undo record also where the
    // parameter is neither storable nor persistent: a registry's preset name, which an undo
    // step must bring back with the preset it names.
    void setElementsRecorded(CAudioParamChangeData const& change, CAudioParamSync* sync,
                             CAudioParamDist const& dist);
    void setSingleElement(double value, void* source, CAudioParamSync* sync);
    void setStringElement(int group, int element, CString const& text, void* source, CAudioParamSync* sync,
                          CAudioParamDist const& dist);
    void moveRawDataElement(int group, int element, ByteBuffer& bytes, void* source, CAudioParamSync* sync,
                            CAudioParamDist const& dist);
    CString getStringElement(int group, int element, CAudioParamSync& sync) const;
    void resetElement(int group, int element, CAudioParamSync* sync, CAudioParamDist const& dist,
                      bool useFirstValue);
    void resetToDefaults(int group, int element, bool truncate, CAudioParamSync* sync,
                         CAudioParamDist const& dist);
    void exportStorage(ByteBuffer& bytes, CAudioParamSync* sync, int group);
    long importStorage(ByteBuffer const& bytes, CAudioParamSync* sync, bool asDefaults,
                       CAudioParamDist const& dist, int group, int element, bool truncate);
    // The error importStorage would meet reading these bytes, without changing
    // anything: lets a caller refuse a whole preset before applying any of it.
    long checkImport(ByteBuffer const& bytes, CAudioParamSync* sync);
    // The record exportStorage would give after importStorage of `bytes` into every group (after
    // resetToDefaults of every group without them), with element 0 of group 0 then set to `text`
    // when given, leaving this parameter as it is.
    long exportActivated(ByteBuffer const* bytes, CString const* text, ByteBuffer& out,
                         CAudioParamSync* sync);
    void assignParamInfo(CAudioParamInfo const& info, CAudioParamSync* sync, CAudioParamDist const& dist);
    bool forceDefined(RemapList const& remaps, CAudioParamSync& sync, CAudioParamDist const& dist);
    void attachParamFilter(CAudioParamFilter* filter, CAudioParamSync& sync);
    // Removes the first entry of filter; the caller holds the lock.
    void detachParamFilter(CAudioParamFilter* filter);
    void touchPresetName(CAudioParamSync& sync, int group, CAudioParamUndoData* undo);

    CAudioParamSubscriber* registerSubscriber(CAudioParamStorage const*& storage, bool* flag, int* mask,
                                              int group, int element);
    void unregisterSubscriber(CAudioParamSubscriber* node);
    void setSubsUpdateFlags(CAudioParamChangeData const& change) const;

    // Registries whose preset name follows this parameter's edits.
    void addRegistry(CAudioParamRegistry* registry);
    void removeRegistry(CAudioParamRegistry* registry);

    // Applies a change to the audio-side storage and raises the subscribers; the
    // audio thread (or an immediate change) only.
    void applyToAudioSide(CAudioParamChangeData const& change);

    CSyncObject& getLock() { return lock_; }
    CAudioParamCollector* getCollector() const { return collector_; }
    CAudioParamInfo const* getInfo() const { return info_; }
    CString const& getName() const { return name_ ? *name_ : CString::EmptyString; }
    CAudioParamStorage& getStorage() { return main_; }
    CAudioParamStorage const& getStorage() const { return main_; }
    CAudioParamStorage const& getDefaultValues() const { return defaults_; }
    CAudioParamStorage const& getAudioStorage() const { return audio_; }
    CAudioParamRegistry* getEnumRegistry() const { return enumRegistry_; }
    int getFilterCount() const { return filters_.getCount(); }

private:
    // Steps 4 to 7 of a write: audio side, registry, listeners, filters.
    void distribute(CAudioParamChangeData const& change, CAudioParamSync& sync, CAudioParamDist const& dist,
                    bool toRegistry);
    // The info is storable or persistent: changes go to undo records.
    bool isStorable() const;
    // Reads a parameter blob (name, storage record) into `into`, which has the
    // info's layout, and clamps it; `into` is unchanged on failure.
    long readBlob(ByteBuffer const& bytes, CAudioParamStorage& into) const;

    CSyncObject lock_;
    CAudioParamCollector* collector_ = nullptr;
    CAudioParamInfo const* info_ = nullptr;
    CString const* name_ = nullptr;
    CAudioParamStorage main_;
    CAudioParamStorage defaults_;
    CInitArray<cptr<CAudioParamFilter*>> filters_;
    CAudioParamSubscriber* firstSub_ = nullptr;
    CAudioParamSubscriber* lastSub_ = nullptr;
    CAudioParamStorage audio_;
    CAudioParamRegistry* enumRegistry_ = nullptr;
    CSyncObject registryLock_;
    CArray<CAudioParamRegistry*> registries_;
};

} // namespace zek

#pragma once
#include "CAppData.h"
#include "CArray.h"
#include "CAudioEvent.h"
#include "CAudioParam.h"
#include "CMap.h"
#include "CObject.h"
#include "CPtr.h"
#include "CUpdateNotifier.h"

namespace zek {

class CAudioEnv;
class CAudioParamRegistry;

// The parameters of one plug-in instance ("audio:param-collector"): owns every
// parameter by full name, resolves name remaps, offers parameters to the program
// registries, mirrors shared parameters into application data, announces every
// parameter change to its listeners (filter: the parameter) and holds the events
// waiting for the audio thread. Main thread, except the event hand-off (audio
// environment's spin lock) and distributeEvents (audio thread, no lock).
//
// Lock order of an instance, outermost first: the registries' mutexes (in the
// registry list's order), the undo history's mutex, a registry's parameter-map
// mutex, this collector's lock, a registry's pending mutex, parameter locks, this
// notifier's mutex (held while listeners run), the wrapper's mutex, the audio
// environment's spin lock. The subscriber lock is taken alone. Listeners run under
// the changed parameter's lock: they take no other parameter's lock, and a registry
// mutex only when the writer holds it already. Known exceptions: a shared parameter
// writes the application data store, whose updates set parameters; a parameter
// filter locks all its sources in list order, whichever of them changed.
class CAudioParamCollector : public CObject, public CUpdateNotifier {
public:
    using CObject::operator new;
    using CObject::operator delete;
    using EventHolder = CPtrKeeper<CAudioEventList*>;

    struct CParamNameRemap {
        CString newName;
        int refCount = 0;
    };

    // Keeps the first value of a parameter equal to an application-data item, both
    // ways. Owned by the collector; listens to the collector and to the store.
    class CSharedParam : public CUpdateListener {
    public:
        class CDataListener : public CAppDataListener<CSharedParam> {
        public:
            void onUpdate(CUpdateData const* data) override;
        };

        ~CSharedParam() override;
        void attach(CAudioParamCollector* collector, CString const& paramName, CAppData* store,
                    CString const& dataName);
        void updateParam();
        void onUpdate(CUpdateData const* data) override;
        void detach();

        CDataListener dataListener;
        CAudioParam* param = nullptr;
        CAppData* store = nullptr;
        CString dataName;
        CString defaultText;

    private:
        // The first value as text (numbers) or its string item; false when undefined.
        bool firstValueText(CString& text) const;
    };

    static CObject* create();

    CAudioParamCollector() = default;
    ~CAudioParamCollector() override;

    long init() override;

    CAudioParam& getParam(CString const& name);
    CAudioParam& getParamRemapped(CString const& name);
    bool isParamRemapped(CString const& name) const;
    // Refuses (error, nothing changed) a remap that would close a cycle.
    long addParamNameRemap(CString const& orig, CString const& newName);
    void removeParamNameRemap(CString const& orig);

    void registerRegistry(CAudioParamRegistry* registry);
    void unregisterRegistry(CAudioParamRegistry* registry);
    CAudioParamRegistry* getRegistry(CString const& name);
    void enableRegistries();
    void attachSharedParam(CString const& paramName, CAppData* store, CString const& dataName);

    // Event hand-off to the audio thread.
    void addEvent(CAudioParam* param, CAudioParamChangeData const& change, bool immediate);
    void attachEventList(EventHolder& list);
    // Audio thread: moves the pending list into out under the spin lock (pointer work only).
    void takeEvents(EventHolder& out);
    // Audio thread: applies every event to its parameter's audio side; no lock.
    static void distributeEvents(EventHolder& list);

    // Subscriber nodes for the parameters (taken under the subscriber lock).
    CAudioParamSubscriber* allocSubscriber();
    void freeSubscriber(CAudioParamSubscriber* node);
    CSyncObject& getSubscriberLock() { return subscriberLock_; }

    void setAudioEnv(CAudioEnv* env) { env_ = env; }
    CAudioEnv* getAudioEnv() const { return env_; }
    CSyncObject& getLock() { return lock_; }
    CInitArray<cptr<CAudioParamRegistry*>> const& getRegistryList() const { return regList_; }
    CAudioEventList* getPendingEvents() const { return pending_.get(); }
    int getParamCount() const { return params_.getCount(); }

private:
    void initParam(CAudioParam& param, CString const& name);
    void offerToRegistries(CString const& name, CAudioParam& param);
    void updateRegLists();
    CString const& followRemaps(CString const& name) const;

    bool registriesEnabled_ = false;
    CAudioEnv* env_ = nullptr;
    EventHolder pending_;
    CSyncObject lock_;
    CMap<CString, CAudioParam> params_;
    CMap<int, CInitArray<cptr<CAudioParamRegistry*>>> regByPrefix_;
    CInitArray<cptr<CAudioParamRegistry*>> regList_;
    CSyncObject subscriberLock_;
    // Pool of subscriber nodes: blocks of 1, 2, 4 ... nodes, chained through next.
    CArray<CAudioParamSubscriber*> subscriberBlocks_;
    CAudioParamSubscriber* freeSubscribers_ = nullptr;
    CMap<CString, CParamNameRemap> remaps_;
    CStructArray<CPtrKeeper<CSharedParam*>> shared_;
};

} // namespace zek

#pragma once
#include "CArray.h"
#include "CAudioParam.h"
#include "CAudioParamUndo.h"
#include "CMap.h"
#include "CMemoryReader.h"
#include "CPtr.h"
#include "CString.h"
#include "CSyncObject.h"
#include "CUpdateNotifier.h"

namespace zek {

class CAudioParamInfo;
class CAudioParamRegistry;
class CInputStream;
class CParamInterfaceBaseConnector;
class CParamInterfaceMessageWriter;

// The model-side end of the parameter interface ("audio:interface-base" through its
// audio subclass): one per instance, and the instance's undo history. Runs the
// editors' messages, keeps their listeners on parameters and registries and sends
// them every change. Owns its listener records and open undo records; connector,
// collector, parameters and registries are not owned.
//
// Threads: handlers run on the delivering thread under the connector mutex and
// the message mutex; listeners run on whichever thread changes a parameter or a
// registry. Lock order of every handler: registry mutexes (collector's list
// order), history mutex, parameter locks, connector queue.
class CParamInterfaceBase : public CAudioParamUndo {
public:
    // Messages from a client the transport cannot name are attributed by id.
    static constexpr int UnknownClient = -2;
    // Groups must fit the low byte of an edit-item key.
    static constexpr int MaxEditGroup = 255;

    // One editor's listener on one parameter; it knows its client so that its
    // messages never go to another editor.
    class CParamListener : public CUpdateListener {
    public:
        void onUpdate(CUpdateData const* data) override;

        CParamInterfaceBase* owner = nullptr;
        CAudioParam* param = nullptr;
        int listenerId = 0;
        int clientId = 0;
    };

    // One editor's listener on a program registry (registry null when none has
    // the requested name).
    class CRegistryListener : public CUpdateListener {
    public:
        void onUpdate(CUpdateData const* data) override;

        CParamInterfaceBase* owner = nullptr;
        CAudioParamRegistry* registry = nullptr;
        int listenerId = 0;
        int clientId = 0;
    };

    // An undo record opened by one editor.
    struct COpenUndo {
        CPtrKeeper<CAudioParamUndoData*> record;
        int clientId = 0;
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    ~CParamInterfaceBase() override;

    long init() override;
    void releaseListeners() override;

    void reportUndoChange() override;
    // The host's edit gesture around the edits of an undo record; empty here.
    virtual void beginParamEdit(CAudioParam* param, int group, int element);
    virtual void endParamEdit(CAudioParam* param, int group, int element);

    virtual long onCreateUndoData();
    virtual long onRemoveUndoData();
    virtual long onSubmitUndoData();
    virtual long onRequestUndoHistory();
    virtual long onSetUndoHistoryPos();
    virtual long onListenParam();
    virtual long onUnlistenParam();
    virtual long onChangeParam();
    virtual long onResetParam();
    virtual long onListenRegistry();
    virtual long onUnlistenRegistry();
    virtual long onSetCurrentProgram();
    virtual long onRenamePreset();
    virtual long onActivateFactoryPreset();
    virtual long onActivatePreset();
    virtual long onRequestPreset();
    virtual long onRequestBank();
    virtual long onSetDefaultPreset();
    virtual long onActivateDefaultPreset();
    virtual long onExchangeShadowPreset();
    virtual long onUpdateShadowPreset();

    void updateUndoHistory(int clientId);
    void sendParamInfoChange(int listenerId, CAudioParamInfo const* info,
                             CAudioParamChangeData const* change);
    void sendParamChange(int listenerId, CAudioParamChangeData const& change);
    void sendRegistryChange(int registryListenerId, bool factory);
    // Sends the client the values of every group of each of its parameter listeners, as the
    // answer to "listen-param" does (the transport lost some of them).
    void resendParamValues(int clientId);
    long getRegistry(int registryListenerId, CAudioParamRegistry*& registry);
    long getRegistry(CInputStream& stream, CAudioParamRegistry*& registry);
    void finishParamEdits(CAudioParamUndoData* record);

    // Sends a built message to one client, or to all for -1.
    void sendMessage(int clientId, CParamInterfaceMessageWriter& message);

    // Transport side.
    CSyncObject& getMessageSync() { return messageSync_; }
    CMemoryReader& getMessageReader() { return reader_; }
    int getSenderId() const { return senderId_; }
    void setSenderId(int clientId) { senderId_ = clientId; }
    CParamInterfaceBaseConnector* getConnector() const { return connector_; }
    CAudioParamCollector* getCollector() const { return collector_; }
    CSyncObject& getHistorySync() { return historySync_; }
    int getOpenUndoCount();

protected:
    // Holds the registry mutexes of the collector's registries, in list order, so
    // that a handler takes them before the history mutex like the registries do.
    class CRegistryLocks {
    public:
        explicit CRegistryLocks(CAudioParamCollector* collector);
        ~CRegistryLocks();
        CRegistryLocks(CRegistryLocks const&) = delete;
        CRegistryLocks& operator=(CRegistryLocks const&) = delete;

    private:
        CArray<CSyncObject*> held_;
    };

    // Whether an id (of a listener or undo record) is the sender's own.
    bool isSenderId(int id) const;
    // The client owning what the sender registers under id.
    int clientOf(int id) const;
    // The sender's own listener or open record under id, or null.
    CParamListener* findParamListener(int id);
    CAudioParamUndoData* findOpenUndo(int id);
    long foreignIdError(int id) const;

    void sendParamInfoChangeTo(int clientId, int listenerId, CAudioParamInfo const* info,
                               CAudioParamChangeData const* change);
    void sendParamChangeTo(int clientId, int listenerId, CAudioParamChangeData const& change);
    // The values of every group of the listener's parameter, each as one change; the caller
    // holds the parameter.
    void sendParamGroups(CParamListener const& listener);
    void sendRegistryChangeTo(CRegistryListener const& listener, bool factory);
    long readError(long err);

    CParamInterfaceBaseConnector* connector_ = nullptr;
    CMap<int, COpenUndo> openUndo_;
    CSyncObject messageSync_;
    CMemoryReader reader_;
    CMap<int, CPtrKeeper<CParamListener*>> paramListeners_;
    CMap<int, CPtrKeeper<CRegistryListener*>> registryListeners_;
    // The sender of the message running now (under the message mutex).
    int senderId_ = UnknownClient;
    // Counts "update-sample-rate" messages (audio interface; under the message mutex).
    unsigned sampleRateCounter_ = 0;
};

} // namespace zek

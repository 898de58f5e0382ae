#pragma once
#include "CArray.h"
#include "CAudioParamStorage.h"
#include "CMap.h"
#include "CMemoryReader.h"
#include "CObject.h"
#include "CString.h"
#include "CSyncObject.h"

namespace zek {

class CAudioPreset;
class CAudioPresetBank;
class CInputStream;
class CParamInterfaceClientConnector;
class CParamInterfaceMessageWriter;

// An editor object that shows one parameter. Not owned by the client.
class CParamInterfaceParamListener : public CCheckedObject {
public:
    virtual ~CParamInterfaceParamListener() = default;
    // "update-param-info": reads exactly the has-info flag and, when set, the info
    // record from the stream.
    virtual long onParamInfoChange(CInputStream& stream) = 0;
    // A change; it and what it points to are valid only during the call.
    virtual long onParamChange(CAudioParamChangeData const& change) = 0;
};

// An editor object that shows a program registry. Not owned by the client.
class CParamInterfaceRegistryListener : public CCheckedObject {
public:
    virtual ~CParamInterfaceRegistryListener() = default;
    virtual void onRegistryAttach() = 0;
    virtual long onRegistryChange(bool factory, CString const& registryId,
                                  CStructArray<CString, 32> const& names, int current);
    virtual long onRegistryPresetData(int requestId, CAudioPreset const& preset);
    virtual long onRegistryBankData(int requestId, CAudioPresetBank const& bank);
};

// The editor-side end of the parameter interface ("audio:interface-client" through
// its audio subclass): turns editor requests into messages to the instance's base
// and the base's messages into listener calls; keeps a copy of the undo history.
// Listener records are held here; the listeners and the connector are not owned.
// Editor's thread only: requests, tables and handlers (the latter in batches under
// the connector's client mutex and the client mutex).
class CParamInterfaceClient : public CObject {
public:
    struct CParamListener {
        CString name;
        CParamInterfaceParamListener* listener = nullptr;
    };
    struct CRegistryListener {
        CString name;
        CParamInterfaceRegistryListener* listener = nullptr;
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    void releaseListeners() override;

    virtual long onUpdateUndoHistory();
    virtual long onUpdateParamInfo();
    virtual long onUpdateParam();
    virtual long onUpdateRegistry();
    virtual long onRegistryData();

    int listenParam(CString const& name, CParamInterfaceParamListener* listener);
    void unlistenParam(int id);
    void listenRegistry(CString const& name, CParamInterfaceRegistryListener* listener, int& id);
    void unlistenRegistry(int id);
    void registerParamListener(CParamListener& record, int id);
    void unregisterParamListener(int id);
    void registerRegistryListener(CRegistryListener& record, int id);
    void unregisterRegistryListener(int id);

    void changeParam(int listenerId, CAudioParamChangeData const& change, int undoId) const;
    void resetParam(int listenerId, int group, int element, int undoId, bool flag) const;
    int createUndoData(CString const& name, bool combinable, int combineId);
    void removeUndoData(int undoId) const;
    void submitUndoData(int undoId, CString const& name) const;
    void setUndoHistoryPos(int position) const;
    void requestUndoHistory() const;
    void setCurrentProgram(int registryListenerId, int index) const;
    void renamePreset(int registryListenerId, int index, CString const& name) const;
    void activateFactoryPreset(int registryListenerId, int index) const;
    bool activatePreset(int registryListenerId, CAudioPreset& preset, int group) const;
    void requestPreset(int registryListenerId, int requestId, bool factory, int index, int group) const;
    void requestBank(int registryListenerId, int requestId, bool factory) const;
    void setDefaultPreset(int registryListenerId, CAudioPreset& preset) const;
    void activateDefaultPreset(int registryListenerId) const;
    void exchangeShadowPreset(int registryListenerId) const;
    void updateShadowPreset(int registryListenerId) const;

    // Hands a built message to the connector; what the base's handler returned.
    bool sendMessage(CParamInterfaceMessageWriter& message) const;

    int getClientId() const { return clientId_; }
    CParamInterfaceClientConnector* getConnector() const { return connector_; }
    CStructArray<CString, 32> const& getUndoHistoryNames() const { return undoNames_; }
    int getUndoHistoryPos() const { return undoPosition_; }
    CSyncObject& getClientSync() { return clientSync_; }
    CMemoryReader& getMessageReader() { return reader_; }

protected:
    // (client id << 16) + counter + 1 on 32 bits; the counter grows.
    int nextId(int& counter) const;

    int clientId_ = 0;
    CParamInterfaceClientConnector* connector_ = nullptr;
    CStructArray<CString, 32> undoNames_;
    int undoPosition_ = 0;
    CSyncObject clientSync_;
    CMemoryReader reader_;
    int undoCounter_ = 0;
    int paramCounter_ = 0;
    CMap<int, CParamListener> paramListeners_;
    int registryCounter_ = 0;
    CMap<int, CRegistryListener> registryListeners_;
    // Last sample-rate change counter accepted (audio interface).
    int sampleRateCounter_ = 0;
};

} // namespace zek

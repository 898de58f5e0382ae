/*
 * Turns an editor's calls into messages for the base and turns the base's messages back into
 * listener calls. Requests build a message under an event name and leave through sendMessage and
 * the connector; answers come in through the registered handlers, which read their fields from
 * reader_. The two directions meet in the listener tables: an id made by nextId goes out with the
 * listen message and comes back in updates to find the listener again. init must have found the
 * connector before a request can get out. The undo names and position change only when the base
 * sends them.
 */
#include "CParamInterfaceClient.h"

#include "CAudioPreset.h"
#include "CErrorCode.h"
#include "CParamInterfaceConnector.h"
#include "CPtr.h"

#define SourcePath "Other/CParamInterfaceClient"

namespace zek {

namespace {

// The handler forwarders name the header as the audio side includes it.
#define HeaderPath "Audio/../Other/CParamInterfaceClient"
// Makes a plain function that the handler table can hold: PICL_HANDLER(onUpdateParam) defines
// _onUpdateParam, which calls the virtual method, so a subclass override is reached. The cast is
// unchecked and relies on registration for this class or its subclasses. An error is passed on a
// second time here, with the header path added to the source path given inside the method.
#define PICL_HANDLER(name)                                                                                   \
    long _##name(CObject* object) {                                                                          \
        if (long err = static_cast<CParamInterfaceClient*>(object)->name())                                  \
            return ZEK_PASS_ERROR(err, HeaderPath);                                                          \
        return 0;                                                                                            \
    }

PICL_HANDLER(onUpdateUndoHistory)
PICL_HANDLER(onUpdateParamInfo)
PICL_HANDLER(onUpdateParam)
PICL_HANDLER(onUpdateRegistry)
PICL_HANDLER(onRegistryData)

} // namespace

// Usable only inside member functions, because it calls getFullName() to name the object in the
// error.
#define PICL_PASS(err) ZEK_PASS_ERROR((err), SourcePath, getFullName())

// The three defaults let a listener override only what it shows. For preset and bank data the 0
// matters, since onRegistryData passes a nonzero result on as its own error.
long CParamInterfaceRegistryListener::onRegistryChange(bool, CString const&, CStructArray<CString, 32> const&,
                                                       int) {
    return 0;
}

long CParamInterfaceRegistryListener::onRegistryPresetData(int, CAudioPreset const&) {
    return 0;
}

long CParamInterfaceRegistryListener::onRegistryBankData(int, CAudioPresetBank const&) {
    return 0;
}

CObject* CParamInterfaceClient::create() {
    return new CParamInterfaceClient;
}

// The event names are the contract with the sender: a changed string here no longer matches the
// messages the base sends.
void CParamInterfaceClient::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("update-undo-history", &_onUpdateUndoHistory);
    handlers.regEvent("update-param-info", &_onUpdateParamInfo);
    handlers.regEvent("update-param", &_onUpdateParam);
    handlers.regEvent("update-registry", &_onUpdateRegistry);
    handlers.regEvent("registry-data", &_onRegistryData);
}

// --- Life and listeners ---

long CParamInterfaceClient::init() {
    if (long err = CObject::init()) return PICL_PASS(err);
    cptr<CParamInterfaceClientConnector*> connector;
    // Without a connector init fails and connector_ stays null, a state that sendMessage and
    // releaseListeners both check for.
    if (long err = findObjectByAttr(connector, CString("client-connector"), true)) return PICL_PASS(err);
    connector_ = connector.get();
    {
        // The client object and id are set under the connector's mutex. Both must be in place
        // before requestUndoHistory, which writes clientId_ into its message and needs connector_
        // to send it.
        CSyncKeeper keep(connector_->getClientSync());
        connector_->setClientObject(this);
        clientId_ = connector_->getClientId();
    }
    requestUndoHistory();
    return 0;
}

void CParamInterfaceClient::releaseListeners() {
    // These loops only send messages and erase nothing, so the maps are not modified while being
    // walked. They run before the client object is cleared, while the connector still knows this
    // client.
    for (auto& node : paramListeners_)
        unregisterParamListener(node.key);
    for (auto& node : registryListeners_)
        unregisterRegistryListener(node.key);
    if (connector_) {
        CSyncKeeper keep(connector_->getClientSync());
        connector_->setClientObject(nullptr);
    }
    CObject::releaseListeners();
}

int CParamInterfaceClient::nextId(int& counter) const {
    ++counter;
    // Puts the client id in the high 16 bits, so that ids of different clients differ: client 3
    // with a counter at 0 gives 196608 + 1 = 196609. The unsigned arithmetic keeps the shift
    // defined for a negative client id. Parameters, registries and undo records count separately,
    // so the same number can occur once in each kind.
    return (int)(((unsigned)clientId_ << 16) + (unsigned)counter);
}

int CParamInterfaceClient::listenParam(CString const& name, CParamInterfaceParamListener* listener) {
    const int id = nextId(paramCounter_);
    // The record is filled in before the message goes out, because the base answers with the
    // current values and onUpdateParam drops an id it can't find.
    CParamListener& record = paramListeners_[id];
    record.name = name;
    record.listener = listener;
    registerParamListener(record, id);
    return id;
}

void CParamInterfaceClient::unlistenParam(int id) {
    // An unknown or already removed id sends nothing. After the erase, updates still under way for
    // this id are ignored by the handlers.
    if (!paramListeners_.findNode(id)) return;
    unregisterParamListener(id);
    paramListeners_.erase(id);
}

void CParamInterfaceClient::listenRegistry(CString const& name, CParamInterfaceRegistryListener* listener,
                                           int& id) {
    const int newId = nextId(registryCounter_);
    CRegistryListener& record = registryListeners_[newId];
    record.name = name;
    record.listener = listener;
    // The id is handed out before registering, so the caller's variable already holds it if the
    // listener is called while the message is being sent.
    id = newId;
    registerRegistryListener(record, newId);
}

void CParamInterfaceClient::unlistenRegistry(int id) {
    if (!registryListeners_.findNode(id)) return;
    unregisterRegistryListener(id);
    registryListeners_.erase(id);
}

// Only sends; the record must already be in the table under this id, or the answers find no
// listener.
void CParamInterfaceClient::registerParamListener(CParamListener& record, int id) {
    CParamInterfaceMessageWriter m(CString("listen-param"));
    m.putString(record.name);
    m.putInt(id);
    sendMessage(m);
}

void CParamInterfaceClient::unregisterParamListener(int id) {
    CParamInterfaceMessageWriter m(CString("unlisten-param"));
    m.putInt(id);
    sendMessage(m);
}

void CParamInterfaceClient::registerRegistryListener(CRegistryListener& record, int id) {
    CParamInterfaceMessageWriter m(CString("listen-registry"));
    m.putString(record.name);
    m.putInt(id);
    sendMessage(m);
}

void CParamInterfaceClient::unregisterRegistryListener(int id) {
    CParamInterfaceMessageWriter m(CString("unlisten-registry"));
    m.putInt(id);
    sendMessage(m);
}

// --- Requests ---

bool CParamInterfaceClient::sendMessage(CParamInterfaceMessageWriter& message) const {
    CParamInterfaceMessage bytes;
    message.finish(bytes);
    // Returns false without a connector. Most requests drop this result, so their callers don't
    // learn of a failed send.
    return connector_ && connector_->sendDataToBase(bytes);
}

// The order of the put calls is the message format, here and in the other requests, and must match
// the order in which the base reads. The undoId is one returned by createUndoData.
void CParamInterfaceClient::changeParam(int listenerId, CAudioParamChangeData const& change,
                                        int undoId) const {
    CParamInterfaceMessageWriter m(CString("change-param"));
    m.putInt(listenerId);
    m.putInt(undoId);
    m.check(change.store(m.stream()));
    sendMessage(m);
}

void CParamInterfaceClient::resetParam(int listenerId, int group, int element, int undoId, bool flag) const {
    CParamInterfaceMessageWriter m(CString("reset-param"));
    m.putInt(listenerId);
    m.putInt(group);
    m.putInt(element);
    m.putInt(undoId);
    m.putBool(flag);
    sendMessage(m);
}

// The id is chosen on this side, so the caller can use it in changeParam or resetParam at once
// without waiting for an answer. It is returned even when the send fails.
int CParamInterfaceClient::createUndoData(CString const& name, bool combinable, int combineId) {
    const int id = nextId(undoCounter_);
    CParamInterfaceMessageWriter m(CString("create-undo-data"));
    m.putInt(id);
    m.putString(name);
    m.putBool(combinable);
    m.putInt(combineId);
    sendMessage(m);
    return id;
}

void CParamInterfaceClient::removeUndoData(int undoId) const {
    CParamInterfaceMessageWriter m(CString("remove-undo-data"));
    m.putInt(undoId);
    sendMessage(m);
}

void CParamInterfaceClient::submitUndoData(int undoId, CString const& name) const {
    CParamInterfaceMessageWriter m(CString("submit-undo-data"));
    m.putInt(undoId);
    m.putString(name);
    sendMessage(m);
}

// undoPosition_ is left alone here; it moves when the next "update-undo-history" arrives.
void CParamInterfaceClient::setUndoHistoryPos(int position) const {
    CParamInterfaceMessageWriter m(CString("set-undo-history-pos"));
    m.putInt(position);
    sendMessage(m);
}

// The answer arrives in onUpdateUndoHistory, which replaces the stored copy.
void CParamInterfaceClient::requestUndoHistory() const {
    CParamInterfaceMessageWriter m(CString("request-undo-history"));
    m.putInt(clientId_);
    sendMessage(m);
}

// Registry requests name the registry by listener id, so listenRegistry must come first. The
// client stores no program state; the listener hears of changes through onUpdateRegistry.
void CParamInterfaceClient::setCurrentProgram(int registryListenerId, int index) const {
    CParamInterfaceMessageWriter m(CString("set-current-program"));
    m.putInt(registryListenerId);
    m.putInt(index);
    sendMessage(m);
}

void CParamInterfaceClient::renamePreset(int registryListenerId, int index, CString const& name) const {
    CParamInterfaceMessageWriter m(CString("rename-preset"));
    m.putInt(registryListenerId);
    m.putInt(index);
    m.putString(name);
    sendMessage(m);
}

void CParamInterfaceClient::activateFactoryPreset(int registryListenerId, int index) const {
    CParamInterfaceMessageWriter m(CString("activate-factory-preset"));
    m.putInt(registryListenerId);
    m.putInt(index);
    sendMessage(m);
}

// Unlike the other requests, it returns the result of the send, so the caller can tell whether the
// preset went through.
bool CParamInterfaceClient::activatePreset(int registryListenerId, CAudioPreset& preset, int group) const {
    CParamInterfaceMessageWriter m(CString("activate-preset"));
    m.putInt(registryListenerId);
    m.putInt(group);
    m.check(preset.exportData(m.stream()));
    return sendMessage(m);
}

// The requestId lets the listener match the answer to its question: onRegistryData hands it to
// onRegistryPresetData, or to onRegistryBankData after requestBank.
void CParamInterfaceClient::requestPreset(int registryListenerId, int requestId, bool factory, int index,
                                          int group) const {
    CParamInterfaceMessageWriter m(CString("request-preset"));
    m.putInt(registryListenerId);
    m.putInt(requestId);
    m.putBool(factory);
    m.putInt(index);
    m.putInt(group);
    sendMessage(m);
}

void CParamInterfaceClient::requestBank(int registryListenerId, int requestId, bool factory) const {
    CParamInterfaceMessageWriter m(CString("request-bank"));
    m.putInt(registryListenerId);
    m.putInt(requestId);
    m.putBool(factory);
    sendMessage(m);
}

void CParamInterfaceClient::setDefaultPreset(int registryListenerId, CAudioPreset& preset) const {
    CParamInterfaceMessageWriter m(CString("set-default-preset"));
    m.putInt(registryListenerId);
    m.check(preset.exportData(m.stream()));
    sendMessage(m);
}

void CParamInterfaceClient::activateDefaultPreset(int registryListenerId) const {
    CParamInterfaceMessageWriter m(CString("activate-default-preset"));
    m.putInt(registryListenerId);
    sendMessage(m);
}

void CParamInterfaceClient::exchangeShadowPreset(int registryListenerId) const {
    CParamInterfaceMessageWriter m(CString("exchange-shadow-preset"));
    m.putInt(registryListenerId);
    sendMessage(m);
}

void CParamInterfaceClient::updateShadowPreset(int registryListenerId) const {
    CParamInterfaceMessageWriter m(CString("update-shadow-preset"));
    m.putInt(registryListenerId);
    sendMessage(m);
}

// --- Handlers ---

long CParamInterfaceClient::onUpdateUndoHistory() {
    undoNames_.clear();
    int position = 0, count = 0;
    long err = reader_.readInt32(position);
    if (err) return PICL_PASS(err);
    undoPosition_ = position;
    if ((err = reader_.readInt32(count))) return PICL_PASS(err);
    for (int i = 0; i < count; ++i) {
        CString name;
        if ((err = reader_.readString(name))) return PICL_PASS(err);
        undoNames_.add(name);
    }
    if ((err = sendEvent(CString("undo-history-changed"), false))) return PICL_PASS(err);
    return 0;
}

long CParamInterfaceClient::onUpdateParamInfo() {
    int id = 0;
    if (long err = reader_.readInt32(id)) return PICL_PASS(err);
    auto* node = paramListeners_.findNode(id);
    // An id without a record or listener is not an error, since an update can cross an unlisten
    // message. The rest of the message stays unread.
    if (!node || !node->value.listener) return 0;
    // The pointer is copied because onParamInfoChange could call unlistenParam and erase the node
    // before the second listener call.
    CParamInterfaceParamListener* listener = node->value.listener;
    // The listener reads from the same reader, so it must consume exactly its own part; otherwise
    // the change flag below is read from the wrong place.
    if (long err = listener->onParamInfoChange(reader_)) return PICL_PASS(err);
    int hasChange = 0;
    if (long err = reader_.readInt32(hasChange)) return PICL_PASS(err);
    if (!hasChange) return 0;
    CAudioParamChangeData change;
    CAudioParamChangeData::CLoader loader;
    if (long err = loader.load(reader_, change, this)) return PICL_PASS(err);
    listener->onParamChange(change);
    return 0;
}

long CParamInterfaceClient::onUpdateParam() {
    int id = 0;
    if (long err = reader_.readInt32(id)) return PICL_PASS(err);
    auto* node = paramListeners_.findNode(id);
    if (!node || !node->value.listener) return 0;
    CAudioParamChangeData change;
    CAudioParamChangeData::CLoader loader;
    // The change and its loader live only in this call, so a listener that wants to keep values
    // must copy them.
    if (long err = loader.load(reader_, change, this)) return PICL_PASS(err);
    node->value.listener->onParamChange(change);
    return 0;
}

long CParamInterfaceClient::onUpdateRegistry() {
    int id = 0;
    if (long err = reader_.readInt32(id)) return PICL_PASS(err);
    auto* node = registryListeners_.findNode(id);
    if (!node || !node->value.listener) return 0;
    int factory = 0, current = 0, count = 0;
    CString registryId;
    long err = reader_.readInt32(factory);
    // Each read runs only if the previous ones succeeded, so the first error is the one reported.
    // The message carries the current index before the names, though the listener receives it
    // last.
    if (!err) err = reader_.readString(registryId);
    if (!err) err = reader_.readInt32(current);
    if (!err) err = reader_.readInt32(count);
    if (err) return PICL_PASS(err);
    CStructArray<CString, 32> names;
    for (int i = 0; i < count; ++i) {
        CString name;
        if ((err = reader_.readString(name))) return PICL_PASS(err);
        names.add(name);
    }
    node->value.listener->onRegistryChange(factory != 0, registryId, names, current);
    return 0;
}

long CParamInterfaceClient::onRegistryData() {
    int id = 0, requestId = 0, kind = 0;
    long err = reader_.readInt32(id);
    if (!err) err = reader_.readInt32(requestId);
    if (!err) err = reader_.readInt32(kind);
    // All three header fields are read before the lookup, so a broken header is an error even when
    // the listener is gone.
    if (err) return PICL_PASS(err);
    auto* node = registryListeners_.findNode(id);
    if (!node || !node->value.listener) return 0;
    // A nonzero kind means one preset follows, zero a whole bank. The listener gets a const
    // reference to an object held here by the keeper, and it is called only after the import
    // succeeded.
    if (kind != 0) {
        CPtrKeeper<CAudioPreset*> preset(new CAudioPreset);
        if ((err = preset->importData(reader_))) return PICL_PASS(err);
        if ((err = node->value.listener->onRegistryPresetData(requestId, *preset))) return PICL_PASS(err);
        return 0;
    }
    CPtrKeeper<CAudioPresetBank*> bank(new CAudioPresetBank);
    if ((err = bank->importData(reader_))) return PICL_PASS(err);
    if ((err = node->value.listener->onRegistryBankData(requestId, *bank))) return PICL_PASS(err);
    return 0;
}

} // namespace zek

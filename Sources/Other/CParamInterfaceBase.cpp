/*
 * Carries out what editors ask of the audio side: undo records, listening to and changing
 * parameters, and work on preset registries. A handler reads its arguments from reader_ and then
 * works on the tables openUndo_, paramListeners_ and registryListeners_, which historySync_
 * guards; the ids in them are tied to the client that sent them. Listeners entered there turn
 * later updates into messages, which leave through connector_, so init has to find the connector
 * first. Where several locks are needed, the registry locks come first, then historySync_, then
 * the sync of the parameter.
 */
#include "CParamInterfaceBase.h"

#include <cmath>

#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioParamRegistry.h"
#include "CErrorCode.h"
#include "CParamInterfaceConnector.h"
#include "CWriteSeqBuffer.h"

#define SourcePath "Other/CParamInterfaceBase"

namespace zek {

namespace {

// An element size of 0 or less counts as 1, so that the divisions and index sums that use the
// result stay valid.
int esizeOf(CAudioParamStorageInfo const& layout) {
    return layout.elementSize > 0 ? layout.elementSize : 1;
}

// Clamps every component of count elements to the info's range; NaN goes to the
// lower end.
void clampToRange(double* values, int count, int es, CAudioParamInfo const& info) {
    // Elements lie back to back: with es = 2, component 1 of element 3 is values[7]. Components
    // for which the info has no minimum or no maximum stay as they were sent.
    for (int e = 0; e < count; ++e) {
        for (int k = 0; k < es && k < info.minValues.count && k < info.maxValues.count; ++k) {
            double& v = values[(long)e * es + k];
            // Accepts a range given upside down: a minimum of 10 and a maximum of 0 still clamp to
            // 0 to 10.
            const double lo = std::fmin(info.minValues[k], info.maxValues[k]);
            const double hi = std::fmax(info.minValues[k], info.maxValues[k]);
            if (std::isnan(v) || v < lo) v = lo;
            if (v > hi) v = hi;
        }
    }
}

// Whether the change gives element e of its group another value than the storage holds (the
// element's default where the group does not hold it yet). Data items are compared by nothing:
// their ids name new items.
bool isElementChanged(CAudioParamStorage const& storage, CAudioParamChangeData const& change, int e) {
    if (change.layout.dataType != 0) return true;
    const int es = esizeOf(change.layout);
    double const* now = e < storage.getElementCount(change.group)
                            ? storage.getGroupValues(change.group) + (long)e * es
                            : storage.getDefElement(e);
    // With nothing to compare against, the element counts as changed, so its edit gesture is
    // opened rather than missed.
    if (!now) return true;
    for (int k = 0; k < es; ++k) {
        // The storage is indexed by absolute element, the change from its own first one: with
        // first = 4 and es = 1, element 6 is compared with change.values[2]. A change without
        // values is compared as zeros.
        const double value = change.values ? change.values[(long)(e - change.first) * es + k] : 0.0;
        if (now[k] != value) return true;
    }
    return false;
}

} // namespace

#define PIB_PASS(err) ZEK_PASS_ERROR((err), SourcePath, getFullName())

// The handler forwarders name the header as the audio side includes it.
#define HeaderPath "Audio/../Other/CParamInterfaceBase"
// Makes a free function that casts the object back and calls the member of the same name, so that
// the event table can hold plain function pointers. The cast is not checked at run time, so these
// functions may be registered only for CParamInterfaceBase and classes derived from it.
#define PIB_HANDLER(name)                                                                                    \
    long _##name(CObject* object) {                                                                          \
        if (long err = static_cast<CParamInterfaceBase*>(object)->name())                                    \
            return ZEK_PASS_ERROR(err, HeaderPath);                                                          \
        return 0;                                                                                            \
    }

namespace {
PIB_HANDLER(onCreateUndoData)
PIB_HANDLER(onRemoveUndoData)
PIB_HANDLER(onSubmitUndoData)
PIB_HANDLER(onRequestUndoHistory)
PIB_HANDLER(onSetUndoHistoryPos)
PIB_HANDLER(onListenParam)
PIB_HANDLER(onUnlistenParam)
PIB_HANDLER(onChangeParam)
PIB_HANDLER(onResetParam)
PIB_HANDLER(onListenRegistry)
PIB_HANDLER(onUnlistenRegistry)
PIB_HANDLER(onSetCurrentProgram)
PIB_HANDLER(onRenamePreset)
PIB_HANDLER(onActivateFactoryPreset)
PIB_HANDLER(onActivatePreset)
PIB_HANDLER(onRequestPreset)
PIB_HANDLER(onRequestBank)
PIB_HANDLER(onSetDefaultPreset)
PIB_HANDLER(onActivateDefaultPreset)
PIB_HANDLER(onExchangeShadowPreset)
PIB_HANDLER(onUpdateShadowPreset)
} // namespace

CObject* CParamInterfaceBase::create() {
    return new CParamInterfaceBase;
}

// A new handler needs two entries: a PIB_HANDLER line above, which makes the function, and a
// regEvent line here, which ties it to its event name.
void CParamInterfaceBase::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("create-undo-data", &_onCreateUndoData);
    handlers.regEvent("remove-undo-data", &_onRemoveUndoData);
    handlers.regEvent("submit-undo-data", &_onSubmitUndoData);
    handlers.regEvent("request-undo-history", &_onRequestUndoHistory);
    handlers.regEvent("set-undo-history-pos", &_onSetUndoHistoryPos);
    handlers.regEvent("listen-param", &_onListenParam);
    handlers.regEvent("unlisten-param", &_onUnlistenParam);
    handlers.regEvent("change-param", &_onChangeParam);
    handlers.regEvent("reset-param", &_onResetParam);
    handlers.regEvent("listen-registry", &_onListenRegistry);
    handlers.regEvent("unlisten-registry", &_onUnlistenRegistry);
    handlers.regEvent("set-current-program", &_onSetCurrentProgram);
    handlers.regEvent("rename-preset", &_onRenamePreset);
    handlers.regEvent("activate-factory-preset", &_onActivateFactoryPreset);
    handlers.regEvent("activate-preset", &_onActivatePreset);
    handlers.regEvent("request-preset", &_onRequestPreset);
    handlers.regEvent("request-bank", &_onRequestBank);
    handlers.regEvent("set-default-preset", &_onSetDefaultPreset);
    handlers.regEvent("activate-default-preset", &_onActivateDefaultPreset);
    handlers.regEvent("exchange-shadow-preset", &_onExchangeShadowPreset);
    handlers.regEvent("update-shadow-preset", &_onUpdateShadowPreset);
}

// Cuts the listeners off from their notifiers while this object is still whole, as a later update
// would call back into it through the owner pointer.
CParamInterfaceBase::~CParamInterfaceBase() {
    for (auto& node : paramListeners_)
        node.value->setUpdateNotifier(nullptr, nullptr);
    for (auto& node : registryListeners_)
        node.value->setUpdateNotifier(nullptr, nullptr);
}

// --- Life ---

long CParamInterfaceBase::init() {
    // Both look-ups come before the first assignment, so a failure in either leaves connector_ and
    // the collector as they were. The connector is given this object last, when the collector is
    // already in place for the requests that need it.
    if (long err = CAudioParamUndo::init()) return PIB_PASS(err);
    cptr<CParamInterfaceBaseConnector*> connector;
    if (long err = findObjectByAttr(connector, CString("base-connector"), true)) return PIB_PASS(err);
    cptr<CAudioParamCollector*> collector;
    if (long err = findObjectByAttr(collector, CString("param-collector"), true)) return PIB_PASS(err);
    connector_ = connector.get();
    setCollector(collector.get());
    connector_->setBaseObject(this);
    return 0;
}

// Detaches the listeners but leaves them in their maps, so their ids stay taken. historySync_ is
// released before the connector and the base class are called, which keeps those calls out of the
// locked section.
void CParamInterfaceBase::releaseListeners() {
    {
        CSyncKeeper keep(historySync_);
        for (auto& node : paramListeners_)
            node.value->setUpdateNotifier(nullptr, nullptr);
        for (auto& node : registryListeners_)
            node.value->setUpdateNotifier(nullptr, nullptr);
    }
    if (connector_) connector_->setBaseObject(nullptr);
    CAudioParamUndo::releaseListeners();
}

void CParamInterfaceBase::reportUndoChange() {
    updateUndoHistory(-1);
}

// Does nothing here. onChangeParam calls it with group and element when a change first moves that
// element under an open undo record, and finishParamEdits makes the matching call of endParamEdit.
void CParamInterfaceBase::beginParamEdit(CAudioParam*, int, int) {}

void CParamInterfaceBase::endParamEdit(CAudioParam*, int, int) {}

int CParamInterfaceBase::getOpenUndoCount() {
    CSyncKeeper keep(historySync_);
    return openUndo_.getCount();
}

// --- Ownership of ids ---

bool CParamInterfaceBase::isSenderId(int id) const {
    // The upper 16 bits of an id are its client: 0x00030007 belongs to client 3. While the sender
    // is unknown, any id passes.
    return senderId_ == UnknownClient || (id >> 16) == senderId_;
}

// A known sender takes precedence over the upper half of the id. Where isSenderId was checked
// before, both give the same client.
int CParamInterfaceBase::clientOf(int id) const {
    return senderId_ == UnknownClient ? (id >> 16) : senderId_;
}

long CParamInterfaceBase::foreignIdError(int id) const {
    return ZEK_ERROR(0, SourcePath, getFullName(),
                     "@zekstr_CParamInterfaceBase_checkClient_ForeignId Identifier %1 does not belong to "
                     "client %2.",
                     CString::itos(id, 0, 10), CString::itos(senderId_, 0, 10));
}

// Treats another client's listener like a missing one, so the handlers that use this ignore a
// foreign id and return success. Callers hold historySync_ for as long as they use the pointer,
// because onUnlistenParam erases the entry under that lock.
CParamInterfaceBase::CParamListener* CParamInterfaceBase::findParamListener(int id) {
    auto* node = paramListeners_.findNode(id);
    if (!node) return nullptr;
    if (senderId_ != UnknownClient && node->value->clientId != senderId_) return nullptr;
    return node->value.get();
}

// Follows the same ownership rule as findParamListener. Null is a normal result for onChangeParam
// and onResetParam: the edit then goes ahead without an undo record. The record stays owned by the
// map, so the pointer ends with its entry.
CAudioParamUndoData* CParamInterfaceBase::findOpenUndo(int id) {
    auto* node = openUndo_.findNode(id);
    if (!node) return nullptr;
    if (senderId_ != UnknownClient && node->value.clientId != senderId_) return nullptr;
    return node->value.record.get();
}

long CParamInterfaceBase::readError(long err) {
    return PIB_PASS(err);
}

// --- Sending ---

void CParamInterfaceBase::sendMessage(int clientId, CParamInterfaceMessageWriter& message) {
    // Without a connector the finished message is dropped; nothing is kept here for sending later.
    CParamInterfaceMessage bytes;
    message.finish(bytes);
    if (connector_) connector_->sendDataToClient(clientId, bytes);
}

// The message holds the position, the number of names and then the names, so a reader has to take
// them in this order.
void CParamInterfaceBase::updateUndoHistory(int clientId) {
    CStructArray<CString, 32> names;
    int position = 0;
    getUndoHistory(names, position);
    CParamInterfaceMessageWriter m(CString("update-undo-history"));
    m.putInt(position);
    m.putInt(names.getCount());
    for (CString const& name : names)
        m.putString(name);
    sendMessage(clientId, m);
}

// Takes the client from the upper half of the listener id: 0x00020005 is sent to client 2. The
// variants ending in "To" take the client separately, since a listener stores the one it was
// registered for.
void CParamInterfaceBase::sendParamInfoChange(int listenerId, CAudioParamInfo const* info,
                                              CAudioParamChangeData const* change) {
    sendParamInfoChangeTo(listenerId >> 16, listenerId, info, change);
}

void CParamInterfaceBase::sendParamChange(int listenerId, CAudioParamChangeData const& change) {
    sendParamChangeTo(listenerId >> 16, listenerId, change);
}

// A flag stands before each optional part, so a reader can tell what follows. With neither part
// the message is just the id and two false flags, which is what onListenParam sends for a
// parameter that has no info yet. A failing store is handed to the writer's check, as this method
// has no result of its own.
void CParamInterfaceBase::sendParamInfoChangeTo(int clientId, int listenerId, CAudioParamInfo const* info,
                                                CAudioParamChangeData const* change) {
    CParamInterfaceMessageWriter m(CString("update-param-info"));
    m.putInt(listenerId);
    m.putBool(info != nullptr);
    if (info) m.check(info->store(m.stream()));
    m.putBool(change != nullptr);
    if (change) m.check(change->store(m.stream()));
    sendMessage(clientId, m);
}

void CParamInterfaceBase::sendParamChangeTo(int clientId, int listenerId,
                                            CAudioParamChangeData const& change) {
    // Tested here as well as in sendMessage, because the short path below calls the connector
    // directly.
    if (!connector_) return;
    // A few numbers that neither define the parameter nor cut a group short, as host automation
    // sends them from the audio thread, go without a message of their own until the editor takes
    // them, and a later value of the same elements replaces them while they wait.
    if (change.layout.dataType == 0 && !change.truncate && change.group != CAudioParamChangeData::DefiningGroup &&
        long(change.count) * change.layout.elementSize <= CParamInterfaceBaseConnector::MaxValueNumbers) {
        // The limit counts single numbers, not elements: 4 elements of 2 components count as 8.
        connector_->sendParamValueToClient(clientId, listenerId, change);
        return;
    }
    CParamInterfaceMessageWriter m(CString("update-param"));
    m.putInt(listenerId);
    m.check(change.store(m.stream()));
    sendMessage(clientId, m);
}

// Copies what the send needs under the lock and sends from the copy after releasing it. The
// registry is then asked for its names without historySync_ held, in keeping with the rule that
// registry locks come first, and the entry may be erased meanwhile. The owner is left out, as
// sendRegistryChangeTo does not use it.
void CParamInterfaceBase::sendRegistryChange(int registryListenerId, bool factory) {
    CRegistryListener record;
    {
        CSyncKeeper keep(historySync_);
        auto* node = registryListeners_.findNode(registryListenerId);
        if (!node || !node->value->registry) return;
        record.registry = node->value->registry;
        record.listenerId = node->value->listenerId;
        record.clientId = node->value->clientId;
    }
    sendRegistryChangeTo(record, factory);
}

void CParamInterfaceBase::sendRegistryChangeTo(CRegistryListener const& listener, bool factory) {
    CAudioParamRegistry* registry = listener.registry;
    // Factory names go out for a master registry only; for another one the call does nothing.
    // onListenRegistry relies on this when it asks for both lists without looking at the kind of
    // registry.
    if (!registry || (factory && !registry->isMaster())) return;
    CStructArray<CString, 32> names;
    int current = -1;
    registry->getPresetNames(factory, names, current);
    // Only a master registry's own list carries the index of the current preset; the other lists
    // are sent with -1.
    if (factory || !registry->isMaster()) current = -1;
    CParamInterfaceMessageWriter m(CString("update-registry"));
    m.putInt(listener.listenerId);
    m.putBool(factory);
    m.putString(registry->getId());
    m.putInt(current);
    m.putInt(names.getCount());
    for (CString const& name : names)
        m.putString(name);
    sendMessage(listener.clientId, m);
}

// --- Listeners ---

void CParamInterfaceBase::CParamListener::onUpdate(CUpdateData const* data) {
    if (!owner || !data) return;
    // The cast holds because this listener is attached to the collector with a parameter as its
    // subject; attaching it to a notifier that sends other data would break it.
    auto const* update = static_cast<CAudioParamUpdateData const*>(data);
    if (!update->change) return;
    // A change of the defining group sends the info along, because the values that follow are to
    // be read by it. For the other groups the change alone is enough.
    if (update->change->group == CAudioParamChangeData::DefiningGroup)
        owner->sendParamInfoChangeTo(clientId, listenerId, param ? param->getInfo() : nullptr,
                                     update->change);
    else
        owner->sendParamChangeTo(clientId, listenerId, *update->change);
}

void CParamInterfaceBase::CRegistryListener::onUpdate(CUpdateData const*) {
    // An update resends only the registry's own preset list. The factory list is sent when
    // listening starts.
    if (owner) owner->sendRegistryChangeTo(*this, false);
}

// --- Registry locks ---

CParamInterfaceBase::CRegistryLocks::CRegistryLocks(CAudioParamCollector* collector) {
    // Takes the locks in the order of the collector's list. Since each user of this class goes
    // through the same list, two threads wait for one another instead of each holding a lock the
    // other needs. Without a collector nothing is locked.
    if (!collector) return;
    for (CAudioParamRegistry* registry : collector->getRegistryList()) {
        if (!registry) continue;
        CSyncObject* sync = &registry->getRegistryLock();
        sync->acquireInternal();
        held_.add(sync);
    }
}

CParamInterfaceBase::CRegistryLocks::~CRegistryLocks() {
    // Releases what held_ recorded rather than walking the registry list again, so exactly the
    // locks that were taken are given back, last one first.
    for (int i = held_.getCount() - 1; i >= 0; --i)
        held_[i]->releaseInternal();
}

// --- Undo handlers ---

void CParamInterfaceBase::finishParamEdits(CAudioParamUndoData* record) {
    // Has to run before a record is erased or handed to the history, since its edit items are the
    // list of gestures still open. A null record has none.
    if (!record) return;
    CArray<CMap<int, CAudioParam*>*> maps;
    record->getAllEditItems(maps);
    // The key packs element and group: 770 is element 3 of group 2, as 770 >> 8 = 3 and 770 & 255
    // = 2.
    for (CMap<int, CAudioParam*>* map : maps)
        for (auto& node : *map)
            endParamEdit(node.value, node.key & 255, node.key >> 8);
}

long CParamInterfaceBase::onCreateUndoData() {
    int id = 0, combinable = 0, combineId = 0;
    CString name;
    // The first failing read skips the others, and nothing is locked or changed until all
    // arguments are in.
    long err = reader_.readInt32(id);
    if (!err) err = reader_.readString(name);
    if (!err) err = reader_.readInt32(combinable);
    if (!err) err = reader_.readInt32(combineId);
    if (err) return readError(err);
    CSyncKeeper keep(historySync_);
    if (!isSenderId(id)) return foreignIdError(id);
    // An id that is still open is started afresh: the old record's gestures are closed and the
    // record is dropped without reaching the history.
    if (auto* node = openUndo_.findNode(id)) {
        if (senderId_ != UnknownClient && node->value.clientId != senderId_) return foreignIdError(id);
        finishParamEdits(node->value.record.get());
        openUndo_.erase(id);
    }
    COpenUndo& open = openUndo_[id];
    open.record = new CAudioParamUndoData(name, combinable != 0, combineId);
    open.clientId = clientOf(id);
    return 0;
}

long CParamInterfaceBase::onRemoveUndoData() {
    int id = 0;
    if (long err = reader_.readInt32(id)) return readError(err);
    CSyncKeeper keep(historySync_);
    CAudioParamUndoData* record = findOpenUndo(id);
    if (!record) return 0;
    // Closes the gestures and drops the record, but does not put back the values changed under it.
    finishParamEdits(record);
    openUndo_.erase(id);
    return 0;
}

long CParamInterfaceBase::onSubmitUndoData() {
    int id = 0;
    CString name;
    long err = reader_.readInt32(id);
    if (!err) err = reader_.readString(name);
    if (err) return readError(err);
    CSyncKeeper keep(historySync_);
    CAudioParamUndoData* record = findOpenUndo(id);
    if (!record) return 0;
    finishParamEdits(record);
    // An empty name keeps the one given when the record was created.
    if (!name.isEmpty()) record->name = name;
    // The record is taken out of its entry first, because erasing the entry would otherwise
    // destroy it before addUndoData gets it.
    CAudioParamUndoData* taken = openUndo_.findNode(id)->value.record.take();
    openUndo_.erase(id);
    addUndoData(taken);
    return 0;
}

long CParamInterfaceBase::onRequestUndoHistory() {
    int clientId = 0;
    if (long err = reader_.readInt32(clientId)) return readError(err);
    updateUndoHistory(clientId);
    return 0;
}

long CParamInterfaceBase::onSetUndoHistoryPos() {
    int position = 0;
    if (long err = reader_.readInt32(position)) return readError(err);
    // Undo steps may rename the program: registries first, as they lock.
    CRegistryLocks registries(collector_);
    setUndoHistoryPos(position, true);
    return 0;
}

// --- Parameter handlers ---

long CParamInterfaceBase::onListenParam() {
    CString name;
    int id = 0;
    long err = reader_.readString(name);
    if (!err) err = reader_.readInt32(id);
    if (err) return readError(err);
    CSyncKeeper keep(historySync_);
    // A repeated request for an id in use is ignored: the first listener stays, even if the name
    // differs, and nothing is sent again.
    if (paramListeners_.findNode(id)) return 0;
    if (!isSenderId(id)) return foreignIdError(id);
    if (!collector_) return 0;
    CAudioParam& param = collector_->getParam(name);
    auto* listener = new CParamListener;
    listener->owner = this;
    listener->param = &param;
    listener->listenerId = id;
    listener->clientId = clientOf(id);
    paramListeners_[id] = listener;
    // The parameter is held from before the listener is attached until its full state has been
    // sent, so a change made under this sync cannot slip in between. The listener's fields are
    // filled in earlier because onUpdate reads them without taking a lock.
    CAudioParamSync sync(&param, nullptr);
    listener->setUpdateNotifier(collector_, &param);
    CAudioParamInfo const* info = param.getInfo();
    // A parameter without info still keeps its listener. The editor gets an empty info message now
    // and the real one through onUpdate once the parameter is defined.
    if (!info) {
        sendParamInfoChangeTo(listener->clientId, id, nullptr, nullptr);
        return 0;
    }
    CAudioParamStorage const& main = param.getStorage();
    const int es = esizeOf(main.getInfo());
    // The change only points into the parameter's storage, so it must be sent while the sync above
    // is held.
    CAudioParamChangeData defining;
    defining.group = CAudioParamChangeData::DefiningGroup;
    defining.first = 0;
    // The default count is in single numbers: 6 of them with es = 2 make 3 elements.
    defining.count = main.getDefCount() / es;
    defining.truncate = true;
    defining.source = this;
    defining.layout = main.getInfo();
    defining.values = main.getDefValues();
    defining.data = &main.getData();
    sendParamInfoChangeTo(listener->clientId, id, info, &defining);
    sendParamGroups(*listener);
    return 0;
}

void CParamInterfaceBase::sendParamGroups(CParamListener const& listener) {
    // Sends each group as a full replacement, from element 0 and with truncate set. An empty group
    // is sent too, with a count of 0, so that the receiver can drop elements it still has. The
    // truncate flag also keeps these changes off the path in sendParamChangeTo where a later value
    // may replace a waiting one. The caller holds the parameter's sync.
    CAudioParamStorage const& main = listener.param->getStorage();
    for (int g = 0; g < main.getGroupCount(); ++g) {
        CAudioParamChangeData change;
        const bool has = main.isDefined() && main.getElementCount(g) > 0;
        change.group = g;
        change.first = 0;
        change.count = has ? main.getElementCount(g) : 0;
        change.values = has ? main.getGroupValues(g) : nullptr;
        change.truncate = true;
        change.source = this;
        change.layout = main.getInfo();
        change.data = &main.getData();
        sendParamChangeTo(listener.clientId, listener.listenerId, change);
    }
}

void CParamInterfaceBase::resendParamValues(int clientId) {
    // Locks in the same order as onListenParam: historySync_ for the whole walk, then one
    // parameter at a time. Parameters without info are skipped, and definitions are not sent
    // again, only values.
    CSyncKeeper keep(historySync_);
    for (auto& node : paramListeners_) {
        CParamListener const& listener = *node.value;
        if (listener.clientId != clientId || !listener.param || !listener.param->getInfo()) continue;
        CAudioParamSync sync(listener.param, nullptr);
        sendParamGroups(listener);
    }
}

long CParamInterfaceBase::onUnlistenParam() {
    int id = 0;
    if (long err = reader_.readInt32(id)) return readError(err);
    CSyncKeeper keep(historySync_);
    CParamListener* listener = findParamListener(id);
    if (!listener) return 0;
    // Detached before the entry is erased, so that no update is sent to a listener that is going
    // away.
    listener->setUpdateNotifier(nullptr, nullptr);
    paramListeners_.erase(id);
    return 0;
}

long CParamInterfaceBase::onChangeParam() {
    int id = 0, undoId = 0;
    long err = reader_.readInt32(id);
    if (!err) err = reader_.readInt32(undoId);
    if (err) return readError(err);
    // The loader has to live as long as the change, whose values are in the loader's array. The
    // clamping below writes to that array and so takes effect in the change.
    CAudioParamChangeData change;
    CAudioParamChangeData::CLoader loader;
    if (long e = loader.load(reader_, change, this)) return readError(e);
    // Checked before anything is locked: a change from an editor never defines a
    // parameter, and its range must fit the storage and the edit-item key.
    if (change.group < 0 || change.group > MaxEditGroup || change.first < 0 || change.count < 0 ||
        (long)change.first + change.count > CAudioParamStorage::MaxElementCount)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CParamInterfaceBase_onChangeParam_BadChange Change refused (group %1, "
                         "elements %2 + %3).",
                         CString::itos(change.group, 0, 10), CString::itos(change.first, 0, 10),
                         CString::itos(change.count, 0, 10));
    // The registries are locked here although the preset name is touched only near the end.
    // Locking them there would reverse the order used by onResetParam and onSetUndoHistoryPos, and
    // two threads could then block each other.
    CRegistryLocks registries(collector_);
    CSyncKeeper keep(historySync_);
    CParamListener* listener = findParamListener(id);
    if (!listener || !listener->param) return 0;
    CAudioParam* param = listener->param;
    CAudioParamSync sync(param, nullptr);
    CAudioParamInfo const* info = param->getInfo();
    // A change in another layout than the parameter has now is dropped with success, as the
    // parameter may have been redefined since the editor last heard of it.
    if (!info || !(change.layout == info->layout)) return 0;
    // Has to follow the layout test, which makes the change's element size fit the ranges of the
    // info. Data items have no numeric range and are left alone.
    if (change.layout.dataType == 0 && change.count > 0 && change.values)
        clampToRange(loader.values.data, change.count, esizeOf(change.layout), *info);
    CAudioParamUndoData* record = findOpenUndo(undoId);
    if (record) {
        CMap<int, CAudioParam*>& items = record->entries[param->getName()].editItems;
        for (int e = change.first; e < change.first + change.count; ++e) {
            // The limits checked above keep the two parts of the key apart: element 5 of group 1
            // gives 5 * 256 + 1 = 1281. finishParamEdits takes the key apart again, so both places
            // must change together.
            const int key = (e << 8) | change.group;
            // The host's gesture opens on what the edit moves: a change also carries elements
            // it leaves as they are (those an editor fills in up to the one it writes).
            if (items.findNode(key) || !isElementChanged(param->getStorage(), change, e)) continue;
            // Runs before setElements, so the gesture is open before the value moves. The
            // comparison above also needs the storage as it was before the change.
            beginParamEdit(param, change.group, e);
            items[key] = param;
        }
    }
    param->touchPresetName(sync, change.group, record);
    param->setElements(change, &sync, CAudioParamDist{record, nullptr, false});
    return 0;
}

long CParamInterfaceBase::onResetParam() {
    int id = 0, group = 0, element = 0, undoId = 0, flag = 0;
    long err = reader_.readInt32(id);
    if (!err) err = reader_.readInt32(group);
    if (!err) err = reader_.readInt32(element);
    if (!err) err = reader_.readInt32(undoId);
    if (!err) err = reader_.readInt32(flag);
    if (err) return readError(err);
    CRegistryLocks registries(collector_);
    CSyncKeeper keep(historySync_);
    CParamListener* listener = findParamListener(id);
    if (!listener || !listener->param) return 0;
    CAudioParamSync sync(listener->param, nullptr);
    if (!listener->param->getInfo()) return 0;
    // An open record is passed on to the reset, but unlike onChangeParam this handler adds no edit
    // item and calls no beginParamEdit itself.
    CAudioParamUndoData* record = findOpenUndo(undoId);
    listener->param->resetElement(group, element, &sync, CAudioParamDist{record, nullptr, false}, flag != 0);
    return 0;
}

// --- Registry handlers ---

long CParamInterfaceBase::onListenRegistry() {
    CString name;
    int id = 0;
    long err = reader_.readString(name);
    if (!err) err = reader_.readInt32(id);
    if (err) return readError(err);
    CRegistryListener* listener = nullptr;
    {
        CSyncKeeper keep(historySync_);
        if (registryListeners_.findNode(id)) return 0;
        if (!isSenderId(id)) return foreignIdError(id);
        listener = new CRegistryListener;
        listener->owner = this;
        listener->registry = collector_ ? collector_->getRegistry(name) : nullptr;
        listener->listenerId = id;
        listener->clientId = clientOf(id);
        registryListeners_[id] = listener;
        // An unknown registry name still leaves its listener in the map: the id is taken, and
        // getRegistry later reports it as NULL rather than as not found.
        if (!listener->registry) return 0;
        listener->setUpdateNotifier(listener->registry, nullptr);
    }
    // Sent after the block above has released historySync_, so that the registry is not asked for
    // its names under that lock.
    sendRegistryChangeTo(*listener, false);
    sendRegistryChangeTo(*listener, true);
    return 0;
}

long CParamInterfaceBase::onUnlistenRegistry() {
    int id = 0;
    if (long err = reader_.readInt32(id)) return readError(err);
    CSyncKeeper keep(historySync_);
    auto* node = registryListeners_.findNode(id);
    if (!node || (senderId_ != UnknownClient && node->value->clientId != senderId_)) return 0;
    node->value->setUpdateNotifier(nullptr, nullptr);
    registryListeners_.erase(id);
    return 0;
}

// Unlike findParamListener, this reports an unknown or foreign id as an error, because its callers
// cannot go on without a registry. The lock ends with the call, so they use the registry without
// holding historySync_. The output is set only on success.
long CParamInterfaceBase::getRegistry(int id, CAudioParamRegistry*& registry) {
    CSyncKeeper keep(historySync_);
    auto* node = registryListeners_.findNode(id);
    if (!node || (senderId_ != UnknownClient && node->value->clientId != senderId_))
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object "
                         "'%1' found.",
                         CString::itos(id, 0, 10));
    if (!node->value->registry)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object "
                         "'%1' is NULL.",
                         CString::itos(id, 0, 10));
    registry = node->value->registry;
    return 0;
}

// Reads the id from the head of a request. The caller's other arguments follow in the same stream,
// so this call has to come before their reads.
long CParamInterfaceBase::getRegistry(CInputStream& stream, CAudioParamRegistry*& registry) {
    int id = 0;
    if (long err = stream.readInt32(id)) return readError(err);
    return getRegistry(id, registry);
}

long CParamInterfaceBase::onSetCurrentProgram() {
    CAudioParamRegistry* registry = nullptr;
    if (long err = getRegistry(reader_, registry)) return PIB_PASS(err);
    int index = 0;
    if (long err = reader_.readInt32(index)) return readError(err);
    registry->setCurrentProgram(index, this);
    return 0;
}

long CParamInterfaceBase::onRenamePreset() {
    CAudioParamRegistry* registry = nullptr;
    if (long err = getRegistry(reader_, registry)) return PIB_PASS(err);
    int index = 0;
    CString name;
    long err = reader_.readInt32(index);
    if (!err) err = reader_.readString(name);
    if (err) return readError(err);
    registry->setPresetName(index, name, this);
    return 0;
}

long CParamInterfaceBase::onActivateFactoryPreset() {
    CAudioParamRegistry* registry = nullptr;
    if (long err = getRegistry(reader_, registry)) return PIB_PASS(err);
    int index = 0;
    if (long err = reader_.readInt32(index)) return readError(err);
    registry->activateFactoryPreset(index);
    return 0;
}

long CParamInterfaceBase::onActivatePreset() {
    CAudioParamRegistry* registry = nullptr;
    if (long err = getRegistry(reader_, registry)) return PIB_PASS(err);
    int group = 0;
    if (long err = reader_.readInt32(group)) return readError(err);
    // The rest of the message is the preset itself, which the registry reads straight from
    // reader_; the group must therefore be read before this call.
    if (long err = registry->activatePreset(reader_, false, group)) return PIB_PASS(err);
    return 0;
}

long CParamInterfaceBase::onRequestPreset() {
    int id = 0, requestId = 0, factory = 0, index = 0, group = 0;
    long err = reader_.readInt32(id);
    if (!err) err = reader_.readInt32(requestId);
    if (!err) err = reader_.readInt32(factory);
    if (!err) err = reader_.readInt32(index);
    if (!err) err = reader_.readInt32(group);
    if (err) return readError(err);
    CAudioParamRegistry* registry = nullptr;
    // The id was read separately instead of through the stream form of getRegistry, because the
    // reply repeats it.
    if (long e = getRegistry(id, registry)) return PIB_PASS(e);
    // A failed acquisition is logged and the message goes out with what was written: the
    // editor's reading of it fails in its turn.
    CParamInterfaceMessageWriter m(CString("registry-data"));
    m.putInt(id);
    m.putInt(requestId);
    // Marks the data as a single preset; onRequestBank writes 0 here. The request id before it
    // goes back unchanged, so the editor can match the reply to its request.
    m.putInt(1);
    if (long e = registry->acquirePreset(factory != 0, index, group, m.stream()))
        logParamInterfaceError(PIB_PASS(e));
    sendMessage(clientOf(id), m);
    return 0;
}

long CParamInterfaceBase::onRequestBank() {
    int id = 0, requestId = 0, factory = 0;
    long err = reader_.readInt32(id);
    if (!err) err = reader_.readInt32(requestId);
    if (!err) err = reader_.readInt32(factory);
    if (err) return readError(err);
    CAudioParamRegistry* registry = nullptr;
    if (long e = getRegistry(id, registry)) return PIB_PASS(e);
    CParamInterfaceMessageWriter m(CString("registry-data"));
    m.putInt(id);
    m.putInt(requestId);
    m.putInt(0);
    // As with a single preset, a failure is logged, the message is still sent and the handler
    // returns success.
    if (long e = registry->acquireBank(factory != 0, m.stream())) logParamInterfaceError(PIB_PASS(e));
    sendMessage(clientOf(id), m);
    return 0;
}

long CParamInterfaceBase::onSetDefaultPreset() {
    CAudioParamRegistry* registry = nullptr;
    if (long err = getRegistry(reader_, registry)) return PIB_PASS(err);
    // The registry reads the preset from what is left in reader_ after the id.
    registry->setDefaultPreset(reader_);
    return 0;
}

long CParamInterfaceBase::onActivateDefaultPreset() {
    CAudioParamRegistry* registry = nullptr;
    if (long err = getRegistry(reader_, registry)) return PIB_PASS(err);
    registry->activateDefaultPreset();
    return 0;
}

// The message carries nothing but the registry id, so only a failing read or an id without a
// registry makes this handler fail. The same holds for onActivateDefaultPreset and
// onUpdateShadowPreset.
long CParamInterfaceBase::onExchangeShadowPreset() {
    CAudioParamRegistry* registry = nullptr;
    if (long err = getRegistry(reader_, registry)) return PIB_PASS(err);
    registry->exchangeShadowPreset();
    return 0;
}

long CParamInterfaceBase::onUpdateShadowPreset() {
    CAudioParamRegistry* registry = nullptr;
    if (long err = getRegistry(reader_, registry)) return PIB_PASS(err);
    registry->updateShadowPreset();
    return 0;
}

} // namespace zek

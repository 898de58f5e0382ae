/*
 * Carries named messages between a parameter model and its editors. An editor's request runs on
 * the base at once, under the connector's lock and the base's message lock. Answers go back
 * through one queue per client: the base side appends under a spin lock, the editor side pops on a
 * timer tick, moves the message to its pending list and runs it on the client object. Parameter
 * values wait as numbers in preallocated slots found by key, so a newer one can replace an older.
 * Queueing for a client needs it registered first.
 */
#include "CParamInterfaceConnector.h"

#include <algorithm>
#include <cstring>

#include "CConsole.h"
#include "CErrorCode.h"
#include "CParamInterfaceBase.h"
#include "CParamInterfaceClient.h"

#define SourcePath "Other/CParamInterfaceConnector"

namespace zek {

namespace {

constexpr int MessageBlockSize = 256;

} // namespace

#define PIC_PASS(err) ZEK_PASS_ERROR((err), SourcePath, getFullName())

void logParamInterfaceError(long code) {
    CString text;
    if (isError(code, text, true)) CConsole::writeToLog(text.convertToASCII().getCStr());
}

// --- Message writer ---

CParamInterfaceMessageWriter::CParamInterfaceMessageWriter(CString const& name) : buffer_(MessageBlockSize) {
    // The name goes first because both receiving sides read one string before they pick the
    // handler by it; the arguments follow in the order they are put.
    check(buffer_.writeString(name));
}

void CParamInterfaceMessageWriter::check(long code) {
    logParamInterfaceError(code);
}

void CParamInterfaceMessageWriter::putInt(int value) {
    check(buffer_.writeDWord32LE(value));
}

void CParamInterfaceMessageWriter::putDouble(double value) {
    check(buffer_.write(&value, 8));
}

void CParamInterfaceMessageWriter::putString(CString const& text) {
    check(buffer_.writeString(text));
}

// --- Base connector ---

namespace {

// The message "update-param" of one change.
void buildParamValue(int listenerId, CAudioParamChangeData const& change, CParamInterfaceMessage& out) {
    CParamInterfaceMessageWriter m(CString("update-param"));
    m.putInt(listenerId);
    m.check(change.store(m.stream()));
    m.finish(out);
}

} // namespace

void CParamInterfaceBaseConnector::sendParamValueToClient(int clientId, int listenerId,
                                                          CAudioParamChangeData const& change) {
    ByteBuffer data;
    buildParamValue(listenerId, change, data);
    sendDataToClient(clientId, data);
}

void CParamInterfaceBaseConnector::resendParamValues(int clientId) {
    CSyncKeeper keep(connectorSync_);
    if (base_) base_->resendParamValues(clientId);
}

void CParamInterfaceBaseConnector::setBaseObject(CParamInterfaceBase* base) {
    // A client message holds this lock while it runs, so a change of base from another thread
    // waits until that message is done.
    CSyncKeeper keep(connectorSync_);
    base_ = base;
}

long CParamInterfaceBaseConnector::processClientData(CMemoryReader& reader) {
    return processClientDataFrom(reader, UnknownClient);
}

// Lends the caller's bytes to the base's own reader, reads the event name from it and runs that
// event, whose handler takes its arguments from the same reader. The connector's lock is taken
// before the base's message lock; code that needs both must keep this order.
long CParamInterfaceBaseConnector::processClientDataFrom(CMemoryReader& reader, int clientId) {
    CSyncKeeper keep(connectorSync_);
    if (!base_)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object "
                         "defined.");
    CParamInterfaceBase* base = base_;
    CSyncKeeper message(base->getMessageSync());
    long long pos = 0;
    // The position is fetched here and set again on the copy, so reading starts where the caller's
    // reader stands.
    if (long err = reader.getPosition(pos)) return PIC_PASS(err);
    CMemoryReader& own = base->getMessageReader();
    // Restored afterwards: the bytes belong to the caller, and a nested message
    // must not move the reader of the one that runs it.
    const CMemoryReader saved = own;
    own = reader;
    CString name;
    long err = own.setPosition(pos);
    if (!err) err = own.readString(name);
    if (err) {
        own = saved;
        return PIC_PASS(err);
    }
    // A handler may lead to a nested message with another sender; putting the old id back lets the
    // outer one go on with its own.
    const int previous = base->getSenderId();
    base->setSenderId(clientId);
    err = base->runEvent(name);
    base->setSenderId(previous);
    own = saved;
    if (err) return PIC_PASS(err);
    return 0;
}

// --- Client connector ---

void CParamInterfaceClientConnector::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("process-base-data", &CParamInterfaceClientConnector::_onProcessBaseData);
}

long CParamInterfaceClientConnector::_onProcessBaseData(CObject* object) {
    // Named as the audio side includes the connectors' header.
    if (long err = static_cast<CParamInterfaceClientConnector*>(object)->onProcessBaseData())
        return ZEK_PASS_ERROR(err, "Audio/../Other/CParamInterface");
    return 0;
}

CParamInterfaceClientConnector::~CParamInterfaceClientConnector() {
    for (ByteBuffer* b : pending_)
        delete b;
}

long CParamInterfaceClientConnector::init() {
    if (long err = CObject::init()) return PIC_PASS(err);
    // The connector listens to its own proxy event: sending it leads to the "process-base-data"
    // handler registered above.
    listenObject(getFullName(), CString("process-base-data-proxy"), CString("process-base-data"));
    return 0;
}

void CParamInterfaceClientConnector::setClientObject(CParamInterfaceClient* client) {
    CSyncKeeper keep(clientSync_);
    client_ = client;
}

// Takes the bytes out of data and queues them. The pending list has a lock of its own, so
// receiving does not wait for clientSync_, which is held while messages run.
void CParamInterfaceClientConnector::processBaseData(ByteBuffer& data) {
    {
        CSyncKeeper keep(pendingSync_);
        auto* message = new ByteBuffer;
        message->moveFrom(data);
        pending_.add(message);
    }
    // Sent after the inner block has released pendingSync_, since the handler takes that lock
    // itself.
    logParamInterfaceError(sendEvent(CString("process-base-data-proxy"), false));
}

long CParamInterfaceClientConnector::onProcessBaseData() {
    CArray<ByteBuffer*> batch;
    {
        CSyncKeeper keep(pendingSync_);
        for (ByteBuffer* b : pending_)
            batch.add(b);
        // The pointers now belong to the batch; emptying the list here lets new messages be
        // received while the batch runs, and they wait for a later event.
        pending_.setItemCount(0);
    }
    if (batch.getCount() == 0) return 0;
    CSyncKeeper keep(clientSync_);
    if (!client_) {
        for (ByteBuffer* b : batch)
            delete b;
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client "
                         "object defined.");
    }
    CParamInterfaceClient* client = client_;
    CSyncKeeper own(client->getClientSync());
    // The first failure ends the batch; the rest is discarded. The drain hands over one
    // message at a time on the editor's thread, so there a batch is that one message.
    long failed = 0;
    for (ByteBuffer* b : batch) {
        // After a failure the loop goes on without running anything, so that the remaining
        // messages are still freed.
        if (!failed) {
            CMemoryReader& reader = client->getMessageReader();
            reader = CMemoryReader(b->data, b->capacity);
            CString name;
            failed = reader.readString(name);
            if (!failed) failed = client->runEvent(name);
            // The client's reader is cleared before the bytes it points to are deleted below.
            reader = CMemoryReader();
        }
        delete b;
    }
    if (failed) return PIC_PASS(failed);
    return 0;
}

// --- In-process base connector ---

namespace {

// Works in unsigned arithmetic, so negative ids and overflow wrap in a defined way. Equal keys
// give equal hashes; callers mask the result down to a slot of the index.
unsigned hashOf(CParamValueKey const& k) {
    unsigned h = unsigned(k.listenerId) * 0x9E3779B1u;
    h ^= unsigned(k.group) * 0x85EBCA77u + (h << 6) + (h >> 2);
    h ^= unsigned(k.first) * 0xC2B2AE3Du + (h << 6) + (h >> 2);
    h ^= unsigned(k.count) * 0x27D4EB2Fu + (h << 6) + (h >> 2);
    return h;
}

} // namespace

// All room is allocated here so that sending a value later needs no allocation. The loop chains
// the slots into the spare list, the last one at its head, and the parentheses after the index
// array set its entries to null, which look-ups take as an empty slot.
CParamInterfaceBaseConnectorUni::CClient::CClient(CParamInterfaceClientConnectorUni* c)
    : connector(c), room(new CWaiting[ValueRoom]), spare(nullptr), index(new CWaiting*[IndexSize]()) {
    for (int i = 0; i < ValueRoom; ++i) {
        room[i].isValue = true;
        room[i].next = spare;
        spare = &room[i];
    }
}

CParamInterfaceBaseConnectorUni::CClient::~CClient() {
    for (CWaiting* w = first; w;) {
        CWaiting* next = w->next;
        // Values lie in the room array and are freed with it; other messages were allocated one by
        // one.
        if (!w->isValue) delete w;
        w = next;
    }
    delete[] room;
    delete[] index;
}

void CParamInterfaceBaseConnectorUni::CClient::append(CWaiting* w) {
    w->prev = last;
    w->next = nullptr;
    (last ? last->next : first) = w;
    last = w;
    ++count;
}

// Expects w to be in this client's queue. The key index is left alone: a value that is merely
// moved to the end stays indexed.
void CParamInterfaceBaseConnectorUni::CClient::unlink(CWaiting* w) {
    (w->prev ? w->prev->next : first) = w->next;
    (w->next ? w->next->prev : last) = w->prev;
    w->prev = w->next = nullptr;
    --count;
}

// Linear probing from the key's home slot, wrapping at the end: after slot 2047 comes 0. It ends
// at an empty slot at the latest, and there is one, as at most 1024 values share 2048 slots.
CParamInterfaceBaseConnectorUni::CWaiting* CParamInterfaceBaseConnectorUni::CClient::findValue(
    CParamValueKey const& key) const {
    for (unsigned i = hashOf(key) & (IndexSize - 1);; i = (i + 1) & (IndexSize - 1)) {
        CWaiting* w = index[i];
        if (!w || w->key == key) return w;
    }
}

void CParamInterfaceBaseConnectorUni::CClient::indexValue(CWaiting* w) {
    unsigned i = hashOf(w->key) & (IndexSize - 1);
    while (index[i])
        i = (i + 1) & (IndexSize - 1);
    index[i] = w;
}

// Needs w indexed and its key unchanged since then, because the search starts at the key's home
// slot.
void CParamInterfaceBaseConnectorUni::CClient::unindexValue(CWaiting* w) {
    unsigned i = hashOf(w->key) & (IndexSize - 1);
    while (index[i] != w)
        i = (i + 1) & (IndexSize - 1);
    // Backward shift: entries after the gap that probed past it move into it, so that every
    // look-up still finds its entry before the first empty slot.
    for (unsigned j = (i + 1) & (IndexSize - 1); index[j]; j = (j + 1) & (IndexSize - 1)) {
        const unsigned home = hashOf(index[j]->key) & (IndexSize - 1);
        // Compares how far the entry sits from its home with how far it sits from the gap. With
        // the gap at 5 and an entry at 6, home 5 gives 1 >= 1 and it moves; home 6 gives 0 >= 1
        // and it stays. The mask keeps this right across the wrap.
        if (((j - home) & (IndexSize - 1)) >= ((j - i) & (IndexSize - 1))) {
            index[i] = index[j];
            i = j;
        }
    }
    index[i] = nullptr;
}

CObject* CParamInterfaceBaseConnectorUni::create() {
    return new CParamInterfaceBaseConnectorUni;
}

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni() {
    for (auto& node : clients_)
        delete node.value;
}

// The caller must hold queueLock_, also for as long as it uses the client returned, since
// unregisterClient may delete it once the lock is free.
CParamInterfaceBaseConnectorUni::CClient* CParamInterfaceBaseConnectorUni::findClient(int clientId) const {
    auto* node = clients_.findNode(clientId);
    return node ? node->value : nullptr;
}

void CParamInterfaceBaseConnectorUni::freeAll(CArray<CWaiting*>& taken) {
    for (CWaiting* w : taken)
        delete w;
    taken.setItemCount(0);
}

void CParamInterfaceBaseConnectorUni::sendDataToClient(int clientId, ByteBuffer& data) {
    if (data.capacity <= 0) return;
    if (clientId != -1) {
        auto* w = new CWaiting;
        w->message.moveFrom(data);
        {
            CSyncKeeperSpin keep(&queueLock_);
            if (CClient* client = findClient(clientId)) {
                client->append(w);
                return;
            }
        }
        delete w;
        return;
    }
    // A copy for every client but the last, made before the lock is taken.
    CArray<int> ids;
    {
        CSyncKeeperSpin keep(&queueLock_);
        for (auto& node : clients_)
            ids.add(node.key);
    }
    CArray<CWaiting*> copies;
    for (int i = 0; i < ids.getCount(); ++i) {
        auto* w = new CWaiting;
        if (i + 1 == ids.getCount())
            w->message.moveFrom(data);
        else
            w->message.copy(data);
        copies.add(w);
    }
    CArray<CWaiting*> unused;
    {
        // The lock was free while the copies were made, so each client is looked up again. One
        // that left meanwhile has its copy freed afterwards; one that registered meanwhile gets
        // nothing.
        CSyncKeeperSpin keep(&queueLock_);
        for (int i = 0; i < ids.getCount(); ++i) {
            if (CClient* client = findClient(ids[i]))
                client->append(copies[i]);
            else
                unused.add(copies[i]);
        }
    }
    freeAll(unused);
}

void CParamInterfaceBaseConnectorUni::sendParamValueToClient(int clientId, int listenerId,
                                                             CAudioParamChangeData const& change) {
    // The slot has room for eight numbers. Two elements of four numbers fit, three would give 12
    // and are turned away before anything is written. The id -1 does not mean all clients here; it
    // finds none.
    const long numbers = long(change.count) * change.layout.elementSize;
    if (numbers < 0 || numbers > MaxValueNumbers) return;
    const CParamValueKey key{listenerId, change.group, change.first, change.count};
    CSyncKeeperSpin keep(&queueLock_);
    CClient* client = findClient(clientId);
    if (!client) return;
    CWaiting* w = client->findValue(key);
    if (w) {
        // The waiting value keeps its slot and its index entry; its place in the queue changes and
        // its numbers are overwritten below.
        client->unlink(w);
    } else if ((w = client->spare)) {
        client->spare = w->next;
        w->key = key;
        client->indexValue(w);
    } else {
        // No slot is free: the value is dropped, and the flag makes the client's next drain ask
        // for all values.
        client->overflowed = true;
        return;
    }
    w->layout = change.layout;
    for (long i = 0; i < numbers; ++i)
        w->values[i] = change.values ? change.values[i] : 0.0;
    client->append(w);
}

int CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* connector) {
    auto* client = new CClient(connector);
    CSyncKeeperSpin keep(&queueLock_);
    const int id = ++clientCounter_;
    clients_[id] = client;
    return id;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(int clientId) {
    CClient* client = nullptr;
    {
        CSyncKeeperSpin keep(&queueLock_);
        if (auto* node = clients_.findNode(clientId)) {
            client = node->value;
            clients_.erase(clientId);
        }
    }
    delete client;
}

// Takes one entry out under the lock and finishes the work outside it: a value is copied to the
// stack and turned into a message, any other entry hands over its bytes.
bool CParamInterfaceBaseConnectorUni::popMessage(int clientId, ByteBuffer& out) {
    CWaiting* taken = nullptr;
    CWaiting value;
    {
        CSyncKeeperSpin keep(&queueLock_);
        CClient* client = findClient(clientId);
        CWaiting* w = client ? client->first : nullptr;
        if (!w) return false;
        client->unlink(w);
        if (w->isValue) {
            // Copied out, so that the value goes back to the room before the lock is left.
            client->unindexValue(w);
            value.key = w->key;
            value.layout = w->layout;
            std::memcpy(value.values, w->values, sizeof value.values);
            w->next = client->spare;
            client->spare = w;
        } else {
            taken = w;
        }
    }
    if (!taken) {
        CAudioParamChangeData change;
        change.group = value.key.group;
        change.first = value.key.first;
        change.count = value.key.count;
        change.layout = value.layout;
        change.values = value.values;
        buildParamValue(value.key.listenerId, change, out);
        return true;
    }
    out.moveFrom(taken->message);
    delete taken;
    return true;
}

int CParamInterfaceBaseConnectorUni::getQueueLength(int clientId) {
    CSyncKeeperSpin keep(&queueLock_);
    CClient* client = findClient(clientId);
    return client ? client->count : 0;
}

bool CParamInterfaceBaseConnectorUni::takeOverflow(int clientId) {
    CSyncKeeperSpin keep(&queueLock_);
    CClient* client = findClient(clientId);
    if (!client || !client->overflowed) return false;
    // Clearing the flag as it is read gives one resend for any number of values dropped before.
    client->overflowed = false;
    return true;
}

// --- In-process client connector ---

CObject* CParamInterfaceClientConnectorUni::create() {
    return new CParamInterfaceClientConnectorUni;
}

void CParamInterfaceClientConnectorUni::registerHandlers(CObjectHandlers& handlers) {
    CParamInterfaceClientConnector::registerHandlers(handlers);
    handlers.regAttr("fps", &CParamInterfaceClientConnectorUni::_attrFPS);
    handlers.regEvent("timer", &CParamInterfaceClientConnectorUni::_onTimer);
}

long CParamInterfaceClientConnectorUni::_attrFPS(CObject* object, CAttribute& attr) {
    if (long err = static_cast<CParamInterfaceClientConnectorUni*>(object)->attrFPS(attr))
        return ZEK_PASS_ERROR(err, "Other/CParamInterfaceUni");
    return 0;
}

long CParamInterfaceClientConnectorUni::_onTimer(CObject* object) {
    if (long err = static_cast<CParamInterfaceClientConnectorUni*>(object)->onTimer())
        return ZEK_PASS_ERROR(err, "Other/CParamInterfaceUni");
    return 0;
}

long CParamInterfaceClientConnectorUni::init() {
    if (long err = CParamInterfaceClientConnector::init()) return PIC_PASS(err);
    CObject* from = getRoot();
    if (CObject* root = getRoot()) {
        // An attribute on the root can hold the address of a pointer to another object to search
        // from, so the base connector may live in another tree. Without it the search starts at
        // this connector's own root, or at the connector itself if there is none.
        if (auto* node = root->getAttributes().findNode(CString("BaseConnectorRootPtr"))) {
            auto* place = static_cast<CObject**>(node->value.getPointer());
            if (place && *place) from = *place;
        }
    }
    if (!from) from = this;
    cptr<CParamInterfaceBaseConnectorUni*> found;
    if (long err = from->findObjectChecked(found, CString(getStringAttribute(CString("base-connector")))))
        return PIC_PASS(err);
    baseConnector_ = found.get();
    const int id = baseConnector_->registerClient(this);
    CSyncKeeper keep(clientSync_);
    clientId_ = id;
    return 0;
}

void CParamInterfaceClientConnectorUni::performRelease() {
    // Leaving the queue comes first, so nothing more is queued for this connector while it is torn
    // down; with the pointer null, later sends and drains do nothing.
    if (baseConnector_) baseConnector_->unregisterClient(clientId_);
    baseConnector_ = nullptr;
    timer_ = nullptr;
    CParamInterfaceClientConnector::performRelease();
}

bool CParamInterfaceClientConnectorUni::sendDataToBase(ByteBuffer& data) {
    if (!baseConnector_) return false;
    CMemoryReader reader(data.data, data.capacity);
    const long err = baseConnector_->processClientDataFrom(reader, clientId_);
    if (err) {
        freeErrorCode(err);
        return false;
    }
    return true;
}

long CParamInterfaceClientConnectorUni::retrieveAndProcessBaseData() {
    if (!baseConnector_) return 0;
    // Until the queue is empty, taking what handlers queue meanwhile; the bound ends a drain
    // that a host sending faster than the editor takes would never let end.
    for (int i = 0; i < MaxMessagesPerDrain; ++i) {
        ByteBuffer message;
        if (!baseConnector_->popMessage(clientId_, message)) break;
        processBaseData(message);
    }
    // Values dropped for want of room come anew, behind everything that waits.
    if (baseConnector_->takeOverflow(clientId_)) baseConnector_->resendParamValues(clientId_);
    return 0;
}

long CParamInterfaceClientConnectorUni::attrFPS(CAttribute& attr) {
    // Taken as it comes: the timer clamps a rate it cannot run at.
    const double fps = attr.getDouble(0.0);
    // The first call creates the timer with the rate as its attribute; later calls pass the new
    // rate on to it.
    if (timer_) {
        if (long err = timer_->setAttribute(CString("fps"), fps, true)) return PIC_PASS(err);
        return 0;
    }
    CAttributeMap attrs;
    attrs[CString("fps")] = fps;
    CObject* timer = nullptr;
    if (long err = createChild(timer, CString(getStringAttribute(CString("timer-tag"))), CString("timer"),
                               false, &attrs, nullptr))
        return PIC_PASS(err);
    timer_ = timer;
    listenObject(timer->getFullName(), CString("tick"), CString("timer"));
    return 0;
}

long CParamInterfaceClientConnectorUni::onTimer() {
    return retrieveAndProcessBaseData();
}

long registerParamInterfaceConnectorClasses() {
    if (CObject::Creators.findNode(CString("other:param-interface-base-connector-uni"))) return 0;
    // Static, because registration is given their addresses and objects are created after this
    // function has returned.
    static CObjectHandlers baseHandlers, clientHandlers;
    CParamInterfaceBaseConnector::registerHandlers(baseHandlers);
    CParamInterfaceClientConnectorUni::registerHandlers(clientHandlers);
    if (long err = CObject::registerCreator(CString("other:param-interface-base-connector-uni"),
                                            &CParamInterfaceBaseConnectorUni::create, &baseHandlers))
        return err;
    if (long err = CObject::registerCreator(CString("other:param-interface-client-connector-uni"),
                                            &CParamInterfaceClientConnectorUni::create, &clientHandlers))
        return err;
    return 0;
}

} // namespace zek

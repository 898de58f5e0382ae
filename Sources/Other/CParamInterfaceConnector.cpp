#include "CParamInterfaceConnector.h"

#include "CConsole.h"
#include "CErrorCode.h"
#include "CParamInterfaceBase.h"
#include "CParamInterfaceClient.h"

#define SourcePath "Other/CParamInterfaceConnector"

namespace zek {

namespace {

constexpr int MessageBlockSize = 256;

// A timer at no rate never ticks: the editor would show no values and say nothing.
bool isUsableFps(CString const& text) {
    bool ok = false;
    const double fps = text.getDouble(0.0, &ok);
    return ok && fps > 0.0; // the parse refuses infinities
}

} // namespace

#define PIC_PASS(err) ZEK_PASS_ERROR((err), SourcePath, getFullName())

void logParamInterfaceError(long code) {
    CString text;
    if (isError(code, text, true)) CConsole::writeToLog(text.convertToASCII().getCStr());
}

// --- Message writer ---

CParamInterfaceMessageWriter::CParamInterfaceMessageWriter(CString const& name) : buffer_(MessageBlockSize) {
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

void CParamInterfaceBaseConnector::setBaseObject(CParamInterfaceBase* base) {
    CSyncKeeper keep(connectorSync_);
    base_ = base;
}

long CParamInterfaceBaseConnector::processClientData(CMemoryReader& reader) {
    return processClientDataFrom(reader, UnknownClient);
}

long CParamInterfaceBaseConnector::processClientDataFrom(CMemoryReader& reader, int clientId) {
    CSyncKeeper keep(connectorSync_);
    if (!base_)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object "
                         "defined.");
    CParamInterfaceBase* base = base_;
    CSyncKeeper message(base->getMessageSync());
    long long pos = 0;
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
    listenObject(getFullName(), CString("process-base-data-proxy"), CString("process-base-data"));
    return 0;
}

void CParamInterfaceClientConnector::setClientObject(CParamInterfaceClient* client) {
    CSyncKeeper keep(clientSync_);
    client_ = client;
}

void CParamInterfaceClientConnector::processBaseData(ByteBuffer& data) {
    {
        CSyncKeeper keep(pendingSync_);
        auto* message = new ByteBuffer;
        message->moveFrom(data);
        pending_.add(message);
    }
    logParamInterfaceError(sendEvent(CString("process-base-data-proxy"), false));
}

long CParamInterfaceClientConnector::onProcessBaseData() {
    CArray<ByteBuffer*> batch;
    {
        CSyncKeeper keep(pendingSync_);
        for (ByteBuffer* b : pending_)
            batch.add(b);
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
    // A message that fails is logged and skipped: later updates of the batch still
    // reach the editor.
    for (ByteBuffer* b : batch) {
        CMemoryReader& reader = client->getMessageReader();
        reader = CMemoryReader(b->data, b->capacity);
        CString name;
        long err = reader.readString(name);
        if (!err) err = client->runEvent(name);
        if (err) logParamInterfaceError(PIC_PASS(err));
        reader = CMemoryReader();
        delete b;
    }
    return 0;
}

// --- In-process base connector ---

CObject* CParamInterfaceBaseConnectorUni::create() {
    return new CParamInterfaceBaseConnectorUni;
}

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni() {
    for (auto& node : queues_)
        freeQueue(node.value);
}

void CParamInterfaceBaseConnectorUni::freeQueue(CArray<ByteBuffer*>& queue) {
    for (ByteBuffer* b : queue)
        delete b;
    queue.setItemCount(0);
}

void CParamInterfaceBaseConnectorUni::sendDataToClient(int clientId, ByteBuffer& data) {
    CSyncKeeper keep(queueSync_);
    if (data.capacity <= 0) return;
    if (clientId != -1) {
        if (!clients_.findNode(clientId)) return;
        auto* message = new ByteBuffer;
        message->moveFrom(data);
        queues_[clientId].add(message);
        return;
    }
    int left = clients_.getCount();
    for (auto& node : clients_) {
        auto* message = new ByteBuffer;
        if (--left == 0)
            message->moveFrom(data);
        else
            message->copy(data);
        queues_[node.key].add(message);
    }
}

int CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* connector) {
    CSyncKeeper keep(queueSync_);
    const int id = ++clientCounter_;
    clients_[id] = connector;
    return id;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(int clientId) {
    CSyncKeeper keep(queueSync_);
    clients_.erase(clientId);
    if (auto* node = queues_.findNode(clientId)) {
        freeQueue(node->value);
        queues_.erase(clientId);
    }
}

bool CParamInterfaceBaseConnectorUni::popMessage(int clientId, ByteBuffer& out) {
    CSyncKeeper keep(queueSync_);
    CArray<ByteBuffer*>& queue = queues_[clientId];
    if (queue.getCount() == 0) return false;
    ByteBuffer* message = queue[0];
    queue.erase(0);
    out.moveFrom(*message);
    delete message;
    return true;
}

int CParamInterfaceBaseConnectorUni::getQueueLength(int clientId) {
    CSyncKeeper keep(queueSync_);
    auto* node = queues_.findNode(clientId);
    return node ? node->value.getCount() : 0;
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
    // Without "fps" there is no timer: the owner drains the queue itself.
    const CString fps("fps");
    if (hasAttribute(fps))
        if (long err = checkFps(getStringAttribute(fps))) return err;
    CObject* from = getRoot();
    if (CObject* root = getRoot()) {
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
    for (;;) {
        ByteBuffer message;
        if (!baseConnector_->popMessage(clientId_, message)) return 0;
        processBaseData(message);
    }
}

long CParamInterfaceClientConnectorUni::checkFps(CString const& text) {
    if (isUsableFps(text)) return 0;
    return ZEK_ERROR(0, SourcePath, getFullName(),
                     "@zekstr_CParamInterfaceClientConnectorUni_checkFps_NotPositive The update rate 'fps' "
                     "must be a positive number, not '%1'.",
                     text);
}

long CParamInterfaceClientConnectorUni::attrFPS(CAttribute& attr) {
    if (long err = checkFps(attr.getString())) return err;
    const double fps = attr.getDouble(0.0);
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

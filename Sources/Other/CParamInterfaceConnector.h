#pragma once
#include "CArray.h"
#include "CAudioParamStorage.h"
#include "CBuffer.h"
#include "CMap.h"
#include "CMemoryReader.h"
#include "CObject.h"
#include "COutputStream.h"
#include "CSyncObject.h"
#include "CWriteSeqBuffer.h"

namespace zek {

class CParamInterfaceBase;
class CParamInterfaceClient;
class CParamInterfaceClientConnectorUni;

// One message of the parameter interface: name and arguments, length = capacity.
using CParamInterfaceMessage = COutputStream::ByteBuffer;

// The parameter elements a value message ("update-param") sets: a later message with the same
// key that reaches a transport before the earlier one was taken replaces it.
struct CParamValueKey {
    int listenerId = 0;
    int group = 0;
    int first = 0;
    int count = 0;
    bool operator==(CParamValueKey const& o) const {
        return listenerId == o.listenerId && group == o.group && first == o.first && count == o.count;
    }
};

// Builds one message: the name first, then the arguments. A failed write is
// logged and building goes on, so the receiver fails in its reader instead.
class CParamInterfaceMessageWriter {
public:
    explicit CParamInterfaceMessageWriter(CString const& name);
    CParamInterfaceMessageWriter(CParamInterfaceMessageWriter const&) = delete;
    CParamInterfaceMessageWriter& operator=(CParamInterfaceMessageWriter const&) = delete;

    void putInt(int value);
    void putBool(bool value) { putInt(value ? 1 : 0); }
    void putDouble(double value);
    void putString(CString const& text);
    // Logs a non-zero code of a record writer and frees it.
    void check(long code);
    COutputStream& stream() { return buffer_; }
    // Moves the written bytes into out.
    void finish(CParamInterfaceMessage& out) { buffer_.moveToBuffer(out); }

private:
    CWriteSeqBuffer buffer_;
};

// Writes the record of code to the log and frees it; nothing for 0.
void logParamInterfaceError(long code);

// The model-side end of the transport. Runs client messages on the base object
// under its connector mutex; delivery to clients is the transport's. The base is
// not owned. Any thread.
class CParamInterfaceBaseConnector : public CObject {
public:
    using ByteBuffer = CParamInterfaceMessage;
    // Sender of a message that a transport cannot attribute to one client.
    static constexpr int UnknownClient = -2;

    // Delivers one message to one client, or to all for -1; may take the bytes.
    virtual void sendDataToClient(int clientId, ByteBuffer& data) = 0;
    // The most numbers a value change may hold to go through sendParamValueToClient.
    static constexpr int MaxValueNumbers = 8;
    // Delivers "update-param" for one listener of one client with a change of at most
    // MaxValueNumbers numbers that neither defines the parameter nor cuts a group short; a
    // transport may let it replace a waiting one of the same elements. Here it is built and
    // delivered as any other message.
    virtual void sendParamValueToClient(int clientId, int listenerId, CAudioParamChangeData const& change);
    // Has the base send the client the current values of all its parameter listeners.
    void resendParamValues(int clientId);
    // Runs one client message whose sender is not known to the transport.
    virtual long processClientData(CMemoryReader& reader);
    // Runs one message of the client clientId: the base acts only on that
    // client's own listeners and undo records.
    long processClientDataFrom(CMemoryReader& reader, int clientId);

    void setBaseObject(CParamInterfaceBase* base);
    CParamInterfaceBase* getBaseObject() const { return base_; }

protected:
    CSyncObject connectorSync_;
    CParamInterfaceBase* base_ = nullptr;
};

// The editor-side end of the transport: received messages wait in a pending list
// and run as one batch on the editor tree's thread. The client is not owned.
class CParamInterfaceClientConnector : public CObject {
public:
    using ByteBuffer = CParamInterfaceMessage;

    static void registerHandlers(CObjectHandlers& handlers);
    ~CParamInterfaceClientConnector() override;

    long init() override;
    // True when the base ran the message without error.
    virtual bool sendDataToBase(ByteBuffer& data) = 0;
    // Fetches and runs what waits for this client; nothing to fetch here.
    virtual long retrieveAndProcessBaseData() { return 0; }
    // Runs the pending messages on the client ("process-base-data"), oldest first; the
    // first failure ends the batch, is returned, and the rest is discarded.
    virtual long onProcessBaseData();
    // Takes over one received message and has it run on the tree's thread.
    void processBaseData(ByteBuffer& data);

    void setClientObject(CParamInterfaceClient* client);
    CParamInterfaceClient* getClientObject() const { return client_; }
    CSyncObject& getClientSync() { return clientSync_; }
    int getClientId() const { return clientId_; }

protected:
    static long _onProcessBaseData(CObject* object);

    int clientId_ = -1;
    CSyncObject clientSync_;
    CParamInterfaceClient* client_ = nullptr;
    CSyncObject pendingSync_;
    CArray<ByteBuffer*> pending_; // owned, oldest first
};

// The in-process base connector ("other:param-interface-base-connector-uni"):
// one queue of messages per registered client connector, drained by that
// connector on its editor's thread. Owns the queues; the connectors are not owned.
//
// Parameter values come from the host's threads, the audio thread included, as fast as the host
// automates: each client has room for ValueRoom of them, made when it registers, so that sending
// one allocates nothing, and a value whose key waits already replaces the waiting one, which moves
// to the end of the queue. A value waits as its numbers; its message is built when it is taken. The queue's lock is a spin lock held only for a constant amount of work
// (a message is never run under it). A value that finds no room is dropped and the client marked:
// its next drain has the base send it every value anew. Any thread.
class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector {
public:
    static constexpr int ValueRoom = 1024;

    static CObject* create();
    ~CParamInterfaceBaseConnectorUni() override;

    void sendDataToClient(int clientId, ByteBuffer& data) override;
    void sendParamValueToClient(int clientId, int listenerId, CAudioParamChangeData const& change) override;

    // Hands out the next client id (0, 1, 2 ... never reused).
    int registerClient(CParamInterfaceClientConnectorUni* connector);
    // Forgets the client and drops its waiting messages.
    void unregisterClient(int clientId);
    // Takes the oldest waiting message of the client; false when there is none. Constant time.
    bool popMessage(int clientId, ByteBuffer& out);
    int getQueueLength(int clientId);
    // Whether values for the client were dropped for want of room since the last call.
    bool takeOverflow(int clientId);

private:
    // One waiting message: a parameter value in the client's room, or any other message.
    struct CWaiting {
        CWaiting* prev = nullptr;
        CWaiting* next = nullptr;
        CParamValueKey key;
        bool isValue = false;
        CAudioParamStorageInfo layout; // a value's
        double values[MaxValueNumbers];
        ByteBuffer message; // other messages' bytes
    };
    struct CClient {
        explicit CClient(CParamInterfaceClientConnectorUni* c);
        ~CClient();
        CClient(CClient const&) = delete;
        CClient& operator=(CClient const&) = delete;

        void append(CWaiting* w);
        void unlink(CWaiting* w);
        // The waiting value of key, or null.
        CWaiting* findValue(CParamValueKey const& key) const;
        void indexValue(CWaiting* w);
        void unindexValue(CWaiting* w);

        CParamInterfaceClientConnectorUni* connector;
        CWaiting* first = nullptr;
        CWaiting* last = nullptr;
        int count = 0;
        CWaiting* room;      // ValueRoom values
        CWaiting* spare;     // unused values of the room
        CWaiting** index;    // open addressing by key, IndexSize entries
        bool overflowed = false;
    };
    static constexpr int IndexSize = 2 * ValueRoom; // a power of two

    CClient* findClient(int clientId) const;
    // Frees messages taken out of the queues (outside the lock).
    static void freeAll(CArray<CWaiting*>& taken);

    platform::SpinLock queueLock_;
    int clientCounter_ = -1;
    CMap<int, CClient*> clients_; // owned
};

// The in-process client connector ("other:param-interface-client-connector-uni"):
// requests run on the base at once on the calling thread; answers are drained from
// the base connector's queue on every tick of its child timer, made at "fps" (clamped by
// the timer); without "fps" the owner drains the queue itself. A drain runs until the queue
// is empty, messages queued meanwhile included, and at most MaxMessagesPerDrain of them, so
// that a host sending faster than the editor takes never holds the editor's thread. The
// base connector is not owned; the timer is a child. Editor's thread.
class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
public:
    static constexpr int MaxMessagesPerDrain = 4096;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    void performRelease() override;
    bool sendDataToBase(ByteBuffer& data) override;
    long retrieveAndProcessBaseData() override;
    virtual long attrFPS(CAttribute& attr);
    virtual long onTimer();

    CParamInterfaceBaseConnectorUni* getBaseConnector() const { return baseConnector_; }
    CObject* getTimer() const { return timer_; }

protected:
    static long _attrFPS(CObject* object, CAttribute& attr);
    static long _onTimer(CObject* object);

private:
    CParamInterfaceBaseConnectorUni* baseConnector_ = nullptr;
    CObject* timer_ = nullptr;
};

// Registers the two in-process connector tags unless the class registry has them.
long registerParamInterfaceConnectorClasses();

} // namespace zek

#pragma once
#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "CArray.h"
#include "CBuffer.h"
#include "CMap.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CObjectHandlers.h"
#include "CPtr.h"
#include "CString.h"
#include "CSyncObject.h"
#include "ZekSpinLock.h"

namespace zek {

// The event server of one instance or editor tree: listeners by event name and
// sender full name, delivery of sent events, and the notify ids of the tree's
// objects (never reused within a tree). Owned by the tree's root and destroyed
// with it; every live server is listed by id in NotifyServers.
//
// Threads: any thread may send, register and unregister. Deliveries of one event
// are serialised across threads by a delivery token that the delivering thread
// may take again (a handler may send the same event). No mutex is held while a
// foreign handler runs, so two events sent in opposite order on two threads
// cannot wait for each other: a thread that is inside a delivery and meets an
// event whose token another thread holds does not wait; it hands that event to
// every listener's bridge instead, to run later on the listener's thread. A
// forced delivery only posts and takes no token.
class CNotifyServer : public CCheckedObject {
public:
    struct CCallListItem {
        CObject* listener = nullptr;
        CEventHandler handler;
    };
    // The direct calls of one delivery in progress.
    struct CCallList : public CCheckedObject {
        int count = 0;
        CBuffer<CCallListItem, 512> items;
        int position = 0;
    };
    struct CListenerData {
        CEventHandler handler;
        CString handlerName;
    };
    struct CNotifierData {
        CMap<cptr<CObject*>, CListenerData> listeners;
    };
    struct CEventData {
        // Guards notifiers and callLists; held for table work only, never while a
        // handler runs.
        CSyncObject eventSync;
        CMap<CString, CNotifierData> notifiers;
        CArray<CCallList*, 4 * sizeof(CCallList*)> callLists;
        // Delivery token: the thread delivering this event and its nesting depth.
        std::mutex tokenSync;
        std::condition_variable tokenFree;
        pthread_t tokenOwner{};
        int tokenDepth = 0;
    };

    static int LastId;
    static CSyncObject IdSync;
    static CMap<int, CNotifyServer*> NotifyServers;

    // Takes the next id and enters the server in NotifyServers.
    CNotifyServer();
    CNotifyServer(CNotifyServer const&) = delete;
    CNotifyServer& operator=(CNotifyServer const&) = delete;
    // Leaves NotifyServers, then frees the event table.
    ~CNotifyServer();

    int getId() const { return id_; }

    // The next notify id of the tree, counted up.
    int drawNotifyId() {
        CSyncKeeperSpin hold(&idLock_);
        return nextNotifyId_++;
    }

    void registerListener(CObject* listener, CEventHandler handler, CString const& handlerName,
                          CString const& senderName, CString const& eventName);
    // Also drops the listener's calls that a delivery in progress has not made yet.
    void unregisterListener(CObject* listener, CString const& senderName, CString const& eventName);
    // Delivers the event: listeners served by the calling thread are called here
    // (unless force), the others through their bridges. Writes "sender",
    // "event-name" and, per posted listener, "listener", "listener-id" and
    // "listener-proc" into args.
    long sendEvent(CString const& senderName, CString const& eventName, CAttributeMap& args, bool force);
    // Whether anything listens to that event of that sender now.
    bool hasListeners(CString const& senderName, CString const& eventName);
    // Sends, forced, to the server of that id if it still exists; 0 when it does not.
    static long sendEventById(int serverId, CString const& senderName, CString const& eventName,
                              CAttributeMap& args);

private:
    CEventData* findEvent(CString const& eventName);
    // False when the token is held by another thread and this thread may not wait.
    bool takeToken(CEventData& event);
    void giveToken(CEventData& event);

    int id_ = 0;
    platform::SpinLock idLock_;
    int nextNotifyId_ = 0;
    CSyncObject serverSync_;
    CMap<CString, CEventData> events_;
};

} // namespace zek

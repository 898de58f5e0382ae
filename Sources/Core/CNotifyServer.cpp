/*
 * Keeps listeners by event and sender and delivers events to them. A send sorts the sender's
 * listeners under the event's lock: those served by the calling thread go into a call list, the
 * others are posted through their bridges. The list is then worked off without that lock, one item
 * at a time, so handlers can change the tables meanwhile. A per-event token, counted for nesting,
 * keeps direct deliveries of one event on one thread at a time. Servers are also listed by id, so
 * a send can name a server that may already be gone.
 */
#include "CNotifyServer.h"

#include "CErrorCode.h"
#include "CObject.h"
#include "CObjectEventBridge.h"

namespace zek {

// IdSync guards both LastId and NotifyServers. The id is raised before use, so the first server
// gets 1.
int CNotifyServer::LastId = 0;
CSyncObject CNotifyServer::IdSync;
CMap<int, CNotifyServer*> CNotifyServer::NotifyServers;

namespace {

constexpr char ArgEventName[] = "event-name";

// Delivery tokens this thread holds; a holder never waits for another token.
thread_local int TokensHeld = 0;

// Grows a call list's buffer to 2n+1 when full.
void appendItem(CNotifyServer::CCallList& list, CObject* listener, CEventHandler const& handler) {
    if (list.count >= list.items.capacity) {
        // The first allocation asks for at least InlineCount items; after that a full buffer of 20
        // asks for 41.
        const int wanted = list.items.capacity * 2 + 1;
        if (!list.items.data)
            list.items.allocinit(wanted < CBuffer<CNotifyServer::CCallListItem, 512>::InlineCount
                                     ? CBuffer<CNotifyServer::CCallListItem, 512>::InlineCount
                                     : wanted);
        else
            list.items.increaseCapacity(wanted);
    }
    CNotifyServer::CCallListItem& item = list.items.data[list.count++];
    item.listener = listener;
    item.handler = handler;
}

} // namespace

CNotifyServer::CNotifyServer() {
    CSyncKeeper hold(IdSync);
    id_ = ++LastId;
    NotifyServers[id_] = this;
}

CNotifyServer::~CNotifyServer() {
    {
        // Taking IdSync here makes destruction wait for a sendEventById that is still using this
        // server, and once the entry is erased no later one can find it.
        CSyncKeeper hold(IdSync);
        auto* node = NotifyServers.findNode(id_);
        if (node && node->value == this) NotifyServers.erase(id_);
    }
    for (auto& event : events_)
        for (CCallList* list : event.value.callLists)
            delete list;
}

// Looks up without creating, so sending or unlistening an event that was never registered leaves
// the table as it is.
CNotifyServer::CEventData* CNotifyServer::findEvent(CString const& eventName) {
    CSyncKeeper hold(serverSync_);
    auto* node = events_.findNode(eventName);
    return node ? &node->value : nullptr;
}

void CNotifyServer::registerListener(CObject* listener, CEventHandler handler, CString const& handlerName,
                                     CString const& senderName, CString const& eventName) {
    CEventData* event;
    {
        CSyncKeeper hold(serverSync_);
        // Entries never move and stay until the server goes, so the pointer
        // outlives the server lock.
        event = &events_[eventName];
    }
    CSyncKeeper hold(event->eventSync);
    // The listener is the key, so registering it again for the same sender and event replaces its
    // handler instead of adding a second call.
    CListenerData& entry = event->notifiers[senderName].listeners[cptr<CObject*>(listener)];
    entry.handler = handler;
    entry.handlerName = handlerName;
}

void CNotifyServer::unregisterListener(CObject* listener, CString const& senderName,
                                       CString const& eventName) {
    CEventData* event = findEvent(eventName);
    if (!event) return;
    CSyncKeeper hold(event->eventSync);
    auto* notifier = event->notifiers.findNode(senderName);
    if (!notifier) return;
    auto* entry = notifier->value.listeners.findNode(cptr<CObject*>(listener));
    if (!entry) return;
    const CEventHandler handler = entry->value.handler;
    // Closes the gaps among the calls not yet made, keeping their order. With position 2, count 5
    // and the listener at index 3, items 2 and 4 end up at 2 and 3 and count becomes 4. Items
    // before position have already been taken and are left alone.
    for (CCallList* list : event->callLists) {
        int to = list->position;
        for (int from = list->position; from < list->count; ++from) {
            CCallListItem const& item = list->items.data[from];
            if (item.listener == listener && item.handler == handler) continue;
            list->items.data[to++] = item;
        }
        list->count = to;
    }
    notifier->value.listeners.erase(cptr<CObject*>(listener));
    // hasListeners only asks whether the sender has an entry, so an entry without listeners must
    // not stay behind.
    if (notifier->value.listeners.isEmpty()) event->notifiers.erase(senderName);
}

bool CNotifyServer::takeToken(CEventData& event) {
    const pthread_t self = pthread_self();
    std::unique_lock<std::mutex> lock(event.tokenSync);
    // A handler that sends its own event again comes through here: depth goes from 1 to 2 and
    // giveToken must be called once for each level. TokensHeld counts events, not nesting, and so
    // stays unchanged.
    if (event.tokenDepth > 0 && pthread_equal(event.tokenOwner, self)) {
        ++event.tokenDepth;
        return true;
    }
    if (event.tokenDepth > 0) {
        // Waiting while holding another token could close a cycle with the
        // holder of this one.
        if (TokensHeld > 0) return false;
        event.tokenFree.wait(lock, [&event] { return event.tokenDepth == 0; });
    }
    event.tokenOwner = self;
    event.tokenDepth = 1;
    ++TokensHeld;
    return true;
}

void CNotifyServer::giveToken(CEventData& event) {
    {
        std::lock_guard<std::mutex> lock(event.tokenSync);
        // An inner level only lowers the depth; the token becomes free, and waiting threads are
        // woken, when the outermost delivery gives it back.
        if (--event.tokenDepth > 0) return;
        --TokensHeld;
    }
    event.tokenFree.notify_all();
}

long CNotifyServer::sendEvent(CString const& senderName, CString const& eventName, CAttributeMap& args,
                              bool force) {
    CEventData* event = findEvent(eventName);
    if (!event) return 0;
    // Made once: every delivery enters these keys, and a timer's tick is a delivery.
    static const CString SenderKey(names::ArgSender), EventNameKey(ArgEventName), ListenerKey(names::ArgListener),
        ListenerIdKey(names::ArgListenerId), ListenerProcKey(names::ArgListenerProc);
    args[SenderKey].assignOptimal(senderName);
    args[EventNameKey].assignOptimal(eventName);

    // A forced delivery only posts, so it needs no token and never waits; without
    // the token nothing may run here either: every listener is posted.
    const bool token = !force && takeToken(*event);
    const bool postAll = !token;
    const pthread_t self = pthread_self();

    CSyncKeeper hold(event->eventSync);
    auto* notifier = event->notifiers.findNode(senderName);
    if (!notifier) {
        hold.unlock();
        if (token) giveToken(*event);
        return 0;
    }
    CCallList* list = nullptr;
    // Entering the list in callLists is what lets unregisterListener reach calls that are still
    // waiting in it.
    if (token) {
        list = new CCallList;
        event->callLists.add(list);
    }
    long err = 0;
    for (auto& entry : notifier->value.listeners) {
        CObject* listener = entry.key.get();
        pthread_t ownerThread{};
        CObjectEventBridge* bridge = nullptr;
        // A listener with no bridge on itself or an ancestor has no known thread, so it is passed
        // over without an error.
        if (!listener->locateEventBridge(ownerThread, bridge)) continue;
        if (!postAll && pthread_equal(ownerThread, self)) {
            appendItem(*list, listener, entry.value.handler);
            continue;
        }
        if (!bridge) continue;
        // These three entries are overwritten for each posted listener, and the direct calls made
        // afterwards see the values of the last one posted.
        args[ListenerKey].assignOptimal(listener->getFullName());
        args[ListenerIdKey] = listener->getNotifyId();
        args[ListenerProcKey].assignOptimal(entry.value.handlerName);
        // The first failed post ends the sorting, and since err is then set, the direct calls
        // already collected are not made either.
        if ((err = bridge->bridgeEvent(args))) {
            err = ZEK_PASS_ERROR(err, "Core/CNotifyServer", senderName);
            break;
        }
    }
    hold.unlock();

    // The event lock is taken per item only, so a handler may listen, unlisten
    // and send freely, and unlistening removes calls not yet made.
    while (!err && list) {
        CCallListItem item;
        {
            CSyncKeeper step(event->eventSync);
            if (list->position >= list->count) break;
            // The item is copied and position moved on before the call, so a handler that
            // unlistens can compact the list without disturbing the call being made.
            item = list->items.data[list->position++];
        }
        if (item.handler.takesArgs) {
            if (item.handler.argHandler) err = item.handler.argHandler(item.listener, args);
        } else if (item.handler.handler) {
            err = item.handler.handler(item.listener);
        }
        if (err) err = ZEK_PASS_ERROR(err, "Core/CNotifyServer", senderName);
    }

    // The list leaves callLists under the lock before it is deleted; otherwise unregisterListener
    // on another thread could walk freed memory.
    if (list) {
        CSyncKeeper step(event->eventSync);
        event->callLists.remove(list);
    }
    delete list;
    if (token) giveToken(*event);
    return err;
}

bool CNotifyServer::hasListeners(CString const& senderName, CString const& eventName) {
    CEventData* event = findEvent(eventName);
    if (!event) return false;
    CSyncKeeper hold(event->eventSync);
    return event->notifiers.findNode(senderName) != nullptr;
}

long CNotifyServer::sendEventById(int serverId, CString const& senderName, CString const& eventName,
                                  CAttributeMap& args) {
    // Held across the send so the server cannot be destroyed meanwhile.
    CSyncKeeper hold(IdSync);
    auto* node = NotifyServers.findNode(serverId);
    if (!node) return 0;
    if (long err = node->value->sendEvent(senderName, eventName, args, true))
        return ZEK_PASS_ERROR(err, "Core/CNotifyServer");
    return 0;
}

} // namespace zek

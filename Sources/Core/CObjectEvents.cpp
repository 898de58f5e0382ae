// Named events of tree objects: listening, sending, running own handlers, and
// posting runs to the thread of the object's bridge owner.
#include <cstdio>

#include "CNotifyServer.h"
#include "CObject.h"
#include "CObjectEventBridge.h"

namespace zek {

namespace {

// The result points into text when text is already narrow, otherwise into holder, so both must
// outlive the use of the pointer.
char const* narrow(CString const& text, CString& holder) {
    if (!text.isWide()) return text.getCStr();
    holder = text.convertToASCII();
    return holder.getCStr();
}

} // namespace

// Binds an event of the named sender to one of this object's own handlers, looked up by
// handlerName in its handler table. An unknown handler is only logged, and nothing is recorded.
void CObject::listenObject(CString const& senderName, CString const& eventName, CString const& handlerName) {
    auto* found = eventHandlers_ ? eventHandlers_->findNode(handlerName) : nullptr;
    if (!found) {
        CString holder;
        char message[1024];
        std::snprintf(message, sizeof message, "Event handler '%s' not found in listenObject().",
                      narrow(handlerName, holder));
        writeToLogNamed(CString(message));
        return;
    }
    CMap<CString, CEventHandler>& events = listenRecords_[senderName];
    // The first binding of a sender and event stays: a second call with another handlerName
    // changes nothing until the pair is removed.
    if (events.findNode(eventName)) return;
    events[eventName] = found->value;
    if (notifyServer_)
        notifyServer_->registerListener(this, found->value, handlerName, senderName, eventName);
}

void CObject::unlistenObject(CString const& senderName, CString const& eventName) {
    auto* sender = listenRecords_.findNode(senderName);
    if (!sender || !sender->value.findNode(eventName)) return;
    sender->value.erase(eventName);
    // A sender whose last event is gone loses its entry too, so listenRecords_ does not collect
    // empty maps here.
    if (sender->value.isEmpty()) listenRecords_.erase(senderName);
    if (notifyServer_) notifyServer_->unregisterListener(this, senderName, eventName);
}

// Sender keys stay behind with empty maps, because erasing them would change the map being walked.
// listenObject can refill such an entry, and unlistenObject finds no event in it and returns.
void CObject::unlistenAll() {
    for (auto& sender : listenRecords_) {
        if (notifyServer_)
            for (auto& event : sender.value)
                notifyServer_->unregisterListener(this, sender.key, event.key);
        sender.value.clear();
    }
}

long CObject::sendEvent(CString const& eventName, CAttributeMap& args, bool force) {
    if (!notifyServer_) return 0;
    // A copy: a handler may change this object's attributes during the delivery.
    const CString sender(getFullName());
    if (long err = notifyServer_->sendEvent(sender, eventName, args, force))
        return ZEK_PASS_ERROR(err, "Core/CObject", sender);
    return 0;
}

long CObject::sendEvent(CString const& eventName, bool force) {
    // Nobody would see the map this send fills: an event nobody listens to
    // costs only the look-up (timers send on every frame).
    if (!isListened(eventName)) return 0;
    CAttributeMap args;
    return sendEvent(eventName, args, force);
}

bool CObject::isListened(CString const& eventName) const {
    return notifyServer_ && notifyServer_->hasListeners(getFullName(), eventName);
}

// Runs this object's own handler directly on the calling thread, without the notify server or a
// bridge. An unknown name is an error, but an entry whose selected function is null does nothing
// and returns 0.
long CObject::runEvent(CString const& eventName, CAttributeMap& args) {
    auto* found = eventHandlers_ ? eventHandlers_->findNode(eventName) : nullptr;
    if (!found)
        return ZEK_ERROR(0, "Core/CObject", getFullName(),
                         "@zekstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", eventName);
    CEventHandler const& h = found->value;
    // A handler may release this object (a timer's tick closing its window): the
    // error line must not read it afterwards.
    const CString name(getFullName());
    long err = 0;
    if (h.takesArgs) {
        if (h.argHandler) err = h.argHandler(this, args);
    } else if (h.handler) {
        err = h.handler(this);
    }
    if (err) return ZEK_PASS_ERROR(err, "Core/CObject", name);
    return 0;
}

long CObject::runEvent(CString const& eventName) {
    CAttributeMap args;
    return runEvent(eventName, args);
}

int CObject::getNotifyServerId() const {
    return notifyServer_ ? notifyServer_->getId() : 0;
}

// Makes this object the top of a served part: locateEventBridge stops here for it and for
// descendants still served from above, even when bridge is null.
void CObject::setEventBridge(CObjectEventBridge* bridge, pthread_t thread) {
    eventBridge_ = bridge;
    ownerThread_ = thread;
    servedFromAbove_ = false;
}

// Walks up to the nearest object that is not served from above. If a window has its own bridge and
// its button is served from above, asking the button gives the window, its thread and its bridge.
// On a null result both outputs are left untouched.
CObject* CObject::locateEventBridge(pthread_t& thread, CObjectEventBridge*& bridge) const {
    for (CObject const* o = this; o; o = o->parent_)
        if (!o->servedFromAbove_) {
            thread = o->ownerThread_;
            bridge = o->eventBridge_;
            return const_cast<CObject*>(o);
        }
    return nullptr;
}

// Writes the four routing entries into the caller's own map, replacing entries of the same names.
// The bridge copies the map, so args may be changed or destroyed once this returns.
void CObject::runEventBridged(CString const& senderName, CString const& eventName, CAttributeMap& args) {
    pthread_t thread{};
    CObjectEventBridge* bridge = nullptr;
    if (!locateEventBridge(thread, bridge) || !bridge) return;
    args[names::ArgSender].assignOptimal(senderName);
    args[names::ArgListener].assignOptimal(getFullName());
    args[names::ArgListenerId] = notifyId_;
    args[names::ArgListenerProc].assignOptimal(eventName);
    // Only a failure to post shows up here, since the handler runs later. This method returns
    // nothing, so the error is printed and freed on the spot.
    if (long err = bridge->bridgeEvent(args)) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

// Posts the release to the parent, with this object's full name as sender. The handler never runs
// inside the post, so the object is not released by it before this returns. Without a parent
// nothing happens.
void CObject::releaseBridged() {
    if (!parent_) return;
    const CString name(getFullName());
    CAttributeMap args;
    parent_->runEventBridged(name, names::EventReleaseChildBridged, args);
}

} // namespace zek

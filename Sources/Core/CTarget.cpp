/*
 * Keeps a reference by path: the owner and a name are stored, and each access looks the object up
 * again. bind and listen subscribe the owner's handlers to events of that path, in either order;
 * resolve compares the object found with the last one and runs the change event when they differ.
 * resolveChecked builds on resolve and turns a miss into an error code. reset and the destructor
 * drop the subscriptions.
 */
#include "CTarget.h"

#include "CConsole.h"
#include "CErrorCode.h"

namespace zek {

namespace {

constexpr char EventViewAreaUpdate[] = "view-area-update";
constexpr char EventRequestViewAreaUpdates[] = "request-view-area-updates";

// Text for the log in 8-bit characters.
CString narrow(CString const& text) {
    return text.isWide() ? text.convertToASCII() : text;
}

// Takes over the error code: it is printed and freed here, as the change handling returns nothing.
void echoAndFree(long err) {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

} // namespace

CTargetBase::~CTargetBase() {
    // Goes through owner_, so the owner must still exist here unless reset() has run.
    if (!listenedName_.isEmpty()) unlistenEvents(listenedName_);
}

void CTargetBase::unlistenEvents(CString const& fullName) {
    if (!owner_) return;
    for (auto& event : events_)
        owner_->unlistenObject(fullName, event.key);
}

CString CTargetBase::getObjectName() const {
    if (owner_ && !attrName_.isEmpty()) return owner_->getStringAttribute(attrName_);
    return objectName_;
}

void CTargetBase::bind(CObject* owner, CString const& objectName, CString const& changeEvent,
                       CObject* receiver, CString const& attrName) {
    attrName_ = attrName;
    changeEvent_ = changeEvent;
    receiver_ = receiver ? receiver : owner;
    objectName_ = objectName;
    owner_ = owner;
    required_ = false;
    // Forgetting the old object makes the next successful resolve() count as a change.
    resolved_ = nullptr;
    const CString path = getObjectName();
    listenedName_ = owner_->buildObjectName(path);
    for (auto& event : events_) {
        if (!boundName_.isEmpty()) owner_->unlistenObject(owner_->buildObjectName(boundName_), event.key);
        if (!path.isEmpty()) owner_->listenObject(listenedName_, event.key, event.value);
    }
    boundName_ = path;
    // The receiver hears of the binding at once, while resolved_ is still null; finding the object
    // later runs the event again.
    handleObjectPtrChange();
}

void CTargetBase::bindByAttr(CObject* owner, CString const& attrName, CString const& changeEvent,
                             CObject* receiver) {
    bind(owner, CString::EmptyString, changeEvent, receiver, attrName);
}

void CTargetBase::bindRequired(CObject* owner, CString const& objectName, CString const& changeEvent,
                               CObject* receiver, CString const& attrName) {
    bind(owner, objectName, changeEvent, receiver, attrName);
    // bind clears the flag, so it is set afterwards.
    required_ = true;
}

void CTargetBase::listen(CString const& eventName, CString const& handlerName) {
    // Kept in the map so that a later bind can subscribe it; a second handler for the same event
    // replaces the first one there.
    events_[eventName] = handlerName;
    if (owner_) {
        const CString path = getObjectName();
        if (!path.isEmpty()) {
            listenedName_ = owner_->buildObjectName(path);
            owner_->listenObject(listenedName_, eventName, handlerName);
        }
    }
    if (eventName == EventViewAreaUpdate) viewArea_ = true;
}

void CTargetBase::logNotFound() {
    CConsole::writeToLogFormat("Target object not found: %s (attr: %s)", narrow(getObjectName()).getCStr(),
            narrow(attrName_).getCStr());
}

CObject* CTargetBase::resolve() {
    if (!owner_) {
        if (required_) logNotFound();
        return nullptr;
    }
    CObject* found = lookup_.find(owner_, getObjectName());
    // An object of the wrong type counts as not found.
    if (found && !test_(found)) found = nullptr;
    if (found != resolved_) {
        // Stored before the event runs, so a handler that resolves again finds no difference and
        // does not start the event anew.
        resolved_ = found;
        handleObjectPtrChange();
    }
    if (required_ && !resolved_) {
        logNotFound();
        CConsole::writeToLogFormat("Owner: %s", narrow(owner_->getFullName()).getCStr());
    }
    return resolved_;
}

long CTargetBase::resolveChecked(CObject*& out) {
    out = resolve();
    if (out) return 0;
    const CString path = getObjectName();
    CConsole::writeToLogFormat("NULL pointer usage detected!");
    if (owner_) CConsole::writeToLogFormat("Owner: %s", narrow(owner_->getFullName()).getCStr());
    CConsole::writeToLogFormat("ObjectName: %s", narrow(path).getCStr());
    return ZEK_ERROR(0, "Core/CTarget", owner_ ? owner_->getFullName() : CString::EmptyString,
                     "@zekstr_CTarget_getChecked_NotFound Target object '%1' not found.", path);
}

void CTargetBase::handleObjectPtrChange() {
    if (!changeEvent_.isEmpty() && receiver_) echoAndFree(receiver_->runEvent(changeEvent_));
    if (viewArea_ && resolved_) echoAndFree(resolved_->runEvent(EventRequestViewAreaUpdates));
}

// Unsubscribes first, because that needs owner_ and events_. The handlers are forgotten too, so
// listen has to be called again; no change event runs.
void CTargetBase::reset() {
    if (!listenedName_.isEmpty()) {
        unlistenEvents(listenedName_);
        listenedName_ = CString::EmptyString;
    }
    attrName_ = CString::EmptyString;
    changeEvent_ = CString::EmptyString;
    objectName_ = CString::EmptyString;
    receiver_ = nullptr;
    owner_ = nullptr;
    resolved_ = nullptr;
    required_ = false;
    viewArea_ = false;
    events_.clear();
}

} // namespace zek

#include "CWindowOpener.h"

#include "CErrorCode.h"
#include "CUpdateTimer.h"
#include "CView.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek {

CObject* CWindowOpener::create() {
    return new CWindowOpener;
}

void CWindowOpener::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventUpdateTimer, &_onUpdateTimer);
}

long CWindowOpener::_onUpdateTimer(CObject* o) {
    if (long err = static_cast<CWindowOpener*>(o)->onUpdateTimer()) return ZEK_PASS_ERROR(err, "UI/CWindowOpener");
    return 0;
}

CWindowOpener::~CWindowOpener() {
    for (CQueueItem* item : queue_)
        delete item;
    queue_.clear();
}

void CWindowOpener::releaseListeners() {
    // The tree releases the timer with the other children.
    intervalTimer_ = nullptr;
    CObject::releaseListeners();
}

long CWindowOpener::openWindowDelayed(CString const& parentName, CString const& tag, CString const& name,
                                      CAttributeMap const& attributes, CString const& waitForName, bool isShowError) {
    CQueueItem* item = nullptr;
    for (CQueueItem* queued : queue_)
        if (queued != opening_ && queued->parentName == parentName && queued->tag == tag) {
            item = queued;
            break;
        }
    if (!item) {
        item = new CQueueItem;
        queue_.add(item);
    }
    item->parentName = parentName;
    item->tag = tag;
    item->name = name;
    item->attributes = attributes;
    item->waitForName = waitForName;
    item->isShowError = isShowError;
    item->queuedTime = CUpdateTimer::getClockSeconds();
    item->waitTimeout = getDoubleAttribute(names::AttrWaitTimeout);
    if (opening_) return 0;
    if (long err = onUpdateTimer()) return ZEK_PASS_ERROR(err, "UI/CWindowOpener", getFullName());
    return 0;
}

long CWindowOpener::onUpdateTimer() {
    if (opening_) return 0;
    long firstErr = 0;
    const double now = CUpdateTimer::getClockSeconds();
    for (int i = 0; i < queue_.getCount();) {
        CQueueItem* item = queue_[i];
        bool isDone = true;
        if (!item->waitForName.isEmpty() && findObjectInternal(item->waitForName)) {
            isDone = now - item->queuedTime > item->waitTimeout;
        } else {
            opening_ = item;
            const long err = doOpenWindow(*item);
            opening_ = nullptr;
            // Retrying a creation that failed would fail again at every check and
            // hold the queue up: the request goes, its error is reported once.
            if (err && !firstErr)
                firstErr = err;
            else if (err)
                freeErrorCode(err);
        }
        if (!isDone) {
            ++i;
            continue;
        }
        // Requests made while it opened were appended: it is still at i.
        queue_.erase(i);
        delete item;
    }
    if (long err = checkTimerObject()) {
        if (!firstErr) firstErr = err;
        else freeErrorCode(err);
    }
    return firstErr ? ZEK_PASS_ERROR(firstErr, "UI/CWindowOpener", getFullName()) : 0;
}

long CWindowOpener::doOpenWindow(CQueueItem const& item) {
    auto* parent = dynamic_cast<CView*>(findObjectInternal(item.parentName));
    if (!parent) return 0;
    CObject* window = nullptr;
    if (long err = parent->createChild(window, item.tag, item.name, true, &item.attributes, nullptr)) {
        if (!item.isShowError) return ZEK_PASS_ERROR(err, "UI/CWindowOpener", getFullName());
        // Shown to the user in the parent's error window; the request is dropped.
        parent->showError(err, CString::EmptyString, true);
        return 0;
    }
    const bool isLocalPopup = window->getBoolAttribute(names::AttrIsLocalPopup);
    const bool isPopupWindow = window->getBoolAttribute(names::AttrIsPopupWindow);
    if (isPopupWindow) {
        CObject* root = parent->getRootView();
        auto* renderer = root ? findObjectInternal(root->getStringAttribute(names::AttrWindow)) : nullptr;
        if (renderer) {
            CAttributeMap args;
            args[names::ArgOpener].assignOptimal(parent->getFullName());
            args[names::ArgPopup].assignOptimal(window->getFullName());
            if (long err = renderer->runEvent(names::EventPopupChanged, args))
                return ZEK_PASS_ERROR(err, "UI/CWindowOpener", getFullName());
        }
    }
    CAttributeMap args;
    args[names::ArgIsLocalPopup] = (isPopupWindow || isLocalPopup) ? 1 : 0;
    args[names::ArgWindow].assignOptimal(window->getStringAttribute(names::AttrWindow));
    args[names::ArgWindowTag].assignOptimal(item.tag);
    if (long err = parent->runEvent(names::EventPopupCreated, args))
        return ZEK_PASS_ERROR(err, "UI/CWindowOpener", getFullName());
    return 0;
}

long CWindowOpener::checkTimerObject() {
    if (!queue_.isEmpty() && !intervalTimer_) {
        CAttributeMap attrs;
        attrs[names::AttrInterval] = getDoubleAttribute(names::AttrUpdateInterval);
        if (long err = createChild(intervalTimer_, getStringAttribute(names::AttrIntervalTimerTag),
                                   names::NameUpdateTimer, false, &attrs, nullptr)) {
            intervalTimer_ = nullptr;
            return ZEK_PASS_ERROR(err, "UI/CWindowOpener", getFullName());
        }
        listenObject(intervalTimer_->getFullName(), names::EventTick, names::EventUpdateTimer);
    } else if (queue_.isEmpty() && intervalTimer_) {
        unlistenObject(intervalTimer_->getFullName(), names::EventTick);
        CObject* timer = intervalTimer_;
        intervalTimer_ = nullptr;
        timer->release();
    }
    return 0;
}

} // namespace zek

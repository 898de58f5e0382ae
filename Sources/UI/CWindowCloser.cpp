/*
 * Collects the answers of several views before a window may close, one queue per vote. A caller
 * starts a queue, adds the views and runs it; the answers come back as events, possibly while
 * runQueue is still asking. Removing the queue is what ends a vote, whether it closed the window
 * or was cancelled. Queues are therefore looked up again by id after an event, and an answer that
 * comes too late finds none and changes nothing.
 */
#include "CWindowCloser.h"

#include "CErrorCode.h"
#include "CView.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek {

CObject* CWindowCloser::create() {
    return new CWindowCloser;
}

void CWindowCloser::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventConfirmCloseWindow, &_onConfirmCloseWindow);
    handlers.regEvent(names::EventDenyCloseWindow, &_onDenyCloseWindow);
}

long CWindowCloser::_onConfirmCloseWindow(CObject* o, CAttributeMap& a) {
    if (long err = static_cast<CWindowCloser*>(o)->onConfirmCloseWindow(a)) return ZEK_PASS_ERROR(err, "UI/CWindowCloser");
    return 0;
}

long CWindowCloser::_onDenyCloseWindow(CObject* o, CAttributeMap& a) {
    if (long err = static_cast<CWindowCloser*>(o)->onDenyCloseWindow(a)) return ZEK_PASS_ERROR(err, "UI/CWindowCloser");
    return 0;
}

CWindowCloser::~CWindowCloser() {
    // The map holds plain pointers, so the queues have to be deleted one by one.
    for (auto const& entry : queues_)
        delete entry.value;
    queues_.clear();
}

CWindowCloser::CQueue* CWindowCloser::findQueue(int queueId) const {
    auto* node = queues_.findNode(queueId);
    return node ? node->value : nullptr;
}

void CWindowCloser::removeQueue(int queueId) {
    delete findQueue(queueId);
    queues_.erase(queueId);
}

int CWindowCloser::startNewQueue(CString const& window) {
    const int id = nextQueueId_++;
    auto* queue = new CQueue;
    queue->window = window;
    queues_[id] = queue;
    return id;
}

void CWindowCloser::addWindow(int queueId, CString const& view) {
    CQueue* queue = findQueue(queueId);
    if (!queue) {
        queue = new CQueue;
        queues_[queueId] = queue;
    }
    // The three arrays share one index per view and must grow together, since the answers are
    // stored by the position found in windows.
    queue->windows.add(view);
    queue->reacted.add(false);
    queue->positive.add(false);
}

long CWindowCloser::runQueue(int queueId) {
    CQueue* queue = findQueue(queueId);
    if (!queue) return 0;
    // Copied: the answers inside a handler may remove the queue.
    const CStructArray<CString> views = queue->windows;
    for (CString const& name : views) {
        cptr<CView*> view;
        if (long err = findObjectChecked(view, name)) return ZEK_PASS_ERROR(err, "UI/CWindowCloser", getFullName());
        CAttributeMap args;
        args[names::ArgQueueId] = queueId;
        args[names::ArgWindowCloser].assignOptimal(getFullName());
        if (long err = view->runEvent(names::EventPreCloseWindow, args)) {
            // A view that fails to answer keeps its window: nothing is closed.
            freeErrorCode(err);
            removeQueue(queueId);
            return 0;
        }
        // An answer given inside the event may already have closed or cancelled the vote; the
        // remaining views are then not asked.
        if (!hasQueue(queueId)) return 0;
    }
    // Settles a queue without views, for which no answer would ever arrive. While an answer is
    // outstanding, this does nothing.
    if (long err = checkAllPositiveReactions(queueId)) return ZEK_PASS_ERROR(err, "UI/CWindowCloser", getFullName());
    return 0;
}

void CWindowCloser::acceptReaction(int queueId, CString const& view, bool isPositive) {
    CQueue* queue = findQueue(queueId);
    if (!queue) return;
    const int index = queue->windows.find(view);
    if (index < 0) return;
    // A repeated answer overwrites the earlier one for as long as the queue exists.
    queue->reacted[index] = true;
    queue->positive[index] = isPositive;
}

bool CWindowCloser::hasNegativeReaction(int queueId) const {
    CQueue const* queue = findQueue(queueId);
    if (!queue) return false;
    for (int i = 0; i < queue->windows.getCount(); ++i) {
        if (!queue->reacted[i]) return false;
        if (!queue->positive[i]) return true;
    }
    return false;
}

long CWindowCloser::checkAllPositiveReactions(int queueId) {
    CQueue const* queue = findQueue(queueId);
    if (!queue) return 0;
    for (int i = 0; i < queue->windows.getCount(); ++i)
        if (!queue->reacted[i] || !queue->positive[i]) return 0;
    cptr<CObject*> window;
    if (long err = findObjectChecked(window, queue->window))
        return ZEK_PASS_ERROR(err, "UI/CWindowCloser", getFullName());
    // The window is looked up first, because its name is stored in the queue. The queue then goes
    // before the event is sent, so that an answer arriving during the close cannot trigger it
    // again.
    removeQueue(queueId);
    if (long err = window->runEvent(names::EventPerformCloseWindow))
        return ZEK_PASS_ERROR(err, "UI/CWindowCloser", getFullName());
    return 0;
}

int CWindowCloser::queueIdOf(CAttributeMap& args) {
    auto* node = args.findNode(CString(names::ArgQueueId));
    // A missing id becomes 0, which startNewQueue does not hand out because it counts up from 1.
    return node ? node->value.getInt(0) : 0;
}

long CWindowCloser::onConfirmCloseWindow(CAttributeMap& args) {
    const int id = queueIdOf(args);
    acceptReaction(id, args[names::ArgWindow].getString(), true);
    if (long err = checkAllPositiveReactions(id)) return ZEK_PASS_ERROR(err, "UI/CWindowCloser", getFullName());
    return 0;
}

long CWindowCloser::onDenyCloseWindow(CAttributeMap& args) {
    const int id = queueIdOf(args);
    acceptReaction(id, args[names::ArgWindow].getString(), false);
    if (hasNegativeReaction(id)) {
        // Dropping the queue is the whole cancellation: no close event is sent, and the window
        // stays as it is.
        removeQueue(id);
        return 0;
    }
    if (long err = checkAllPositiveReactions(id)) return ZEK_PASS_ERROR(err, "UI/CWindowCloser", getFullName());
    return 0;
}

} // namespace zek

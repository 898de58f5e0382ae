#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CObject.h"

namespace zek {

// The closing vote of one user-interface tree ("ui:window-closer", the child
// "window-closer" of the window registry). The registry opens a queue for the
// window to close and adds the root views of every window concerned; running the
// queue sends each of them "pre-close-window" with "queue-id" and "window-closer".
// Each answers, at once or later, with "confirm-close-window" or
// "deny-close-window" ("queue-id", "window": its full name). When all have
// confirmed, the queue goes and the window renderer gets "perform-close-window";
// the first denial that counts (every view asked before it has answered) cancels
// the queue.
//
// Owned by the registry; owns its queues. UI thread only; answers posted through
// the event bridge arrive later on that thread.
class CWindowCloser : public CObject {
public:
    // One vote: the views asked, in asking order, and their answers.
    class CQueue {
    public:
        CStructArray<CString> windows;
        CArray<bool> reacted;
        CArray<bool> positive;
        // Full name of the window renderer to close.
        CString window;
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    CWindowCloser() = default;
    ~CWindowCloser() override;

    // A new queue for the window renderer of that full name; ids are never reused.
    int startNewQueue(CString const& window);
    // Appends a view, unanswered; a queue id not in use gets a queue of its own.
    void addWindow(int queueId, CString const& view);
    // Asks every view of the queue; stops once the answers settled it.
    long runQueue(int queueId);
    // Records the first unanswered-or-not entry equal to view; unknown ids and
    // views change nothing.
    void acceptReaction(int queueId, CString const& view, bool isPositive);
    // A denial counts once every view before it has answered.
    bool hasNegativeReaction(int queueId) const;
    // All confirmed: removes the queue and closes its window.
    long checkAllPositiveReactions(int queueId);

    virtual long onConfirmCloseWindow(CAttributeMap& args);
    virtual long onDenyCloseWindow(CAttributeMap& args);

    bool hasQueue(int queueId) const { return queues_.findNode(queueId) != nullptr; }

private:
    static long _onConfirmCloseWindow(CObject* object, CAttributeMap& args);
    static long _onDenyCloseWindow(CObject* object, CAttributeMap& args);

    CQueue* findQueue(int queueId) const;
    void removeQueue(int queueId);
    static int queueIdOf(CAttributeMap& args);

    int nextQueueId_ = 1;
    CMap<int, CQueue*> queues_;
};

} // namespace zek

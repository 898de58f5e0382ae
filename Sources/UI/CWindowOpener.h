#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CObject.h"

namespace zek {

// The queue that opens the windows of one user-interface tree
// ("ui:window-opener", the child "window-opener" of the window registry). A
// request creates a window object (a popup, a dialog) under a view; it is carried
// out at once when nothing holds it back, else at the checks of an interval
// timer ("interval-timer-tag", every "update-interval" seconds, a child made only
// while requests wait), once the object it waits for (typically the popup being
// closed) is gone. A request held back longer than "wait-timeout" seconds is
// dropped; a newer request for the same parent and tag takes the older one's place.
// A request whose creation fails is dropped and its error reported once; the
// requests behind it go on.
//
// Owned by the registry; owns its queued requests and the interval timer. UI
// thread only.
class CWindowOpener : public CObject {
public:
    // One request.
    class CQueueItem {
    public:
        CString parentName;
        CString tag;
        CString name;
        CAttributeMap attributes;
        // Shown in the parent view instead of returned.
        bool isShowError = false;
        // While this object path resolves, the request waits; empty: never waits.
        CString waitForName;
        double queuedTime = 0.0;
        double waitTimeout = 0.0;
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    CWindowOpener() = default;
    ~CWindowOpener() override;
    void releaseListeners() override;

    long openWindowDelayed(CString const& parentName, CString const& tag, CString const& name,
                           CAttributeMap const& attributes, CString const& waitForName, bool isShowError);
    // Opens what no longer waits, drops what waited too long or failed; the first
    // failure is returned after the whole queue was checked.
    virtual long onUpdateTimer();

    int getQueueCount() const { return queue_.getCount(); }
    CObject* getIntervalTimer() const { return intervalTimer_; }

protected:
    long doOpenWindow(CQueueItem const& item);
    // Makes the interval timer while requests wait, releases it when none do.
    long checkTimerObject();

private:
    static long _onUpdateTimer(CObject* object);

    CArray<CQueueItem*> queue_;
    CObject* intervalTimer_ = nullptr;
    // The request being opened: a request made from inside its opening (a
    // "popup-created" handler) queues anew instead of replacing it, and the check
    // under way picks it up.
    CQueueItem* opening_ = nullptr;
};

} // namespace zek

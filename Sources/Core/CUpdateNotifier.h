#pragma once
#include <atomic>

#include "CMap.h"
#include "CSyncObject.h"

namespace zek {

class CUpdateNotifier;

// The record handed to update listeners. A sender may pass a larger record that
// begins with these two fields (its own change data follows them).
struct CUpdateData {
    // The party that caused the change; the notifier never reads it. Listeners
    // compare it with themselves or their owner to skip their own changes.
    void const* sender;
    // Selects the listeners that receive the update.
    long filter;
};

// Receives the updates of one notifier under one filter. Usually a data member of
// the object that wants to hear about a change, forwarding onUpdate to it. The
// listener does not own its notifier; either may be destroyed first and on any
// thread. onUpdate runs on the sending thread with the notifier's mutex held.
//
// A listener whose onUpdate may run on another thread should be detached
// (setUpdateNotifier(nullptr, nullptr)) before its concrete part is destroyed,
// normally by its owner's releaseListeners: detaching waits for a delivery in
// progress on another thread to end, and no later delivery reaches the listener.
// The base destructor detaches once more in the same way.
class CUpdateListener : public CCheckedObject {
public:
    CUpdateListener() = default;
    virtual ~CUpdateListener();
    CUpdateListener(CUpdateListener const&) = delete;
    CUpdateListener& operator=(CUpdateListener const&) = delete;

    // Does nothing here; each concrete listener implements it. A call that races
    // with the destruction of the concrete part ends here harmlessly.
    virtual void onUpdate(CUpdateData const* data);

    // Detaches from the current notifier, then attaches to notifier under the
    // filter it gives for key. A null notifier only detaches. A notifier that is
    // not registered is stored but not attached to (nothing reaches the listener
    // from it) and the filter keeps its value. Any thread; may be called from
    // inside a delivery.
    void setUpdateNotifier(CUpdateNotifier* notifier, void const* key);
    // Called by a notifier being destroyed: forgets it (the filter stays).
    void detachNotifier();

    CUpdateNotifier* getUpdateNotifier() const;
    long getUpdateFilter() const;
    // Whether the listener is in its notifier's table (not detached or dangling).
    bool isAttached() const;

private:
    // Leaves the current notifier's table, if in one. Called with the listener
    // mutex held once; may release and retake it while waiting.
    void leaveNotifier();

    mutable CSyncObject sync_;
    CUpdateNotifier* notifier_ = nullptr; // only under sync_
    long filter_ = 0;                     // only under sync_
    bool attached_ = false;               // in notifier_'s table; only under sync_
};

// A listener that forwards to an owner object. Concrete listeners derive from it
// and implement onUpdate by calling a member of the owner.
template <class T> class COwnedUpdateListener : public CUpdateListener {
public:
    explicit COwnedUpdateListener(T* theOwner = nullptr) : owner(theOwner) {}

    T* owner; // set by the owner when it builds the listener; not owned
};

// Keeps listeners grouped by filter and calls them synchronously on sendUpdate.
// Registered in the process-wide registry of live notifiers from the end of its
// construction to the start of its destruction; listeners call into a notifier
// only after finding it there. Any thread may send, attach, detach or destroy.
//
// Lock order: listener mutex, bucket mutex, notifier mutex; no listener holds its
// own mutex while it waits for a notifier's, so a listener may be detached from
// inside a delivery while another thread destroys it.
class CUpdateNotifier : public CCheckedObject {
public:
    static constexpr int BucketCount = 64;

    CUpdateNotifier();
    virtual ~CUpdateNotifier();
    CUpdateNotifier(CUpdateNotifier const&) = delete;
    CUpdateNotifier& operator=(CUpdateNotifier const&) = delete;

    // The filter that a listener attaching with key is put under; here the key's
    // address itself.
    virtual long getFilter(void const* key);

    // Calls onUpdate of every listener attached under the record's filter (0 for
    // a null record) in ascending address order, on this thread, with the
    // notifier mutex held. Listeners may attach, detach and send from inside;
    // listeners that join during a delivery are not called by it.
    void sendUpdate(CUpdateData const* data);

    // For the listener side only.
    void attachListener(CUpdateListener* listener, long filter);
    void detachListener(CUpdateListener* listener, long filter);

    // Number of listeners attached under filter; whether the filter has an entry.
    int getListenerCount(long filter) const;
    bool hasFilter(long filter) const;

    // Registry bucket of a notifier's address.
    static int getBucket(void const* notifier);
    // Whether a live notifier has this address.
    static bool isRegistered(CUpdateNotifier const* notifier);

    // The registry of live notifiers: per bucket, the set of notifiers (value
    // always 0), each bucket only under its mutex.
    static CMap<CUpdateNotifier*, int> Notifiers[BucketCount];
    static CSyncObject NotifiersSync[BucketCount];

private:
    friend class CUpdateListener;

    // Entry flags of the listener table; both are cleared when the outermost
    // delivery ends.
    static constexpr int RemovedFlag = 1; // detached during a delivery
    static constexpr int JoinedFlag = 2;  // attached during a delivery

    // Finds notifier in the registry and holds off its destruction until unpin;
    // false when it is not registered.
    static bool pin(CUpdateNotifier const* notifier);
    void unpin() { pins_.fetch_sub(1, std::memory_order_release); }
    // Applies the removals and joins deferred by deliveries; under sync_.
    void sweep();

    mutable CSyncObject sync_;
    CMap<long, CMap<CUpdateListener*, int>> listeners_; // filter -> listeners; only under sync_
    int deliveryDepth_ = 0;                             // nested deliveries; only under sync_
    bool hasDeferred_ = false;                          // entries carry flags; only under sync_
    std::atomic<int> pins_{0};
};

} // namespace zek

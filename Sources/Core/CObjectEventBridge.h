#pragma once
#include <memory>

#include "CMap.h"
#include "CObject.h"
#include "CPathCache.h"
#include "CSyncObject.h"

namespace zek::platform {
class Poster;
}

namespace zek {

// Carries posted calls to the thread that owns a part of an object tree. Each
// accepted call is handed, as a private copy of its argument map, to the
// handler's processBridgeEvent later on the owner thread, in posting order, and
// never inside bridgeEvent. Owned by its bridge owner; bridgeEvent may be called
// on any thread, also inside a delivery, and never waits for the owner thread.
class CObjectEventBridge : public CCheckedObject {
public:
    virtual ~CObjectEventBridge() = default;
    // Takes its own copy of args; 0 when accepted or dropped by a disabled bridge.
    virtual long bridgeEvent(CAttributeMap const& args) = 0;
};

// The bridge owner's side: runs one posted call on the owner thread. The target
// ("listener") is found by full name and must still carry the notify id the
// call was posted for ("listener-id"); then its handler "listener-proc" runs.
// A target that is gone or replaced drops the call.
class CObjectEventBridgeHandler : public CObject {
public:
    virtual long processBridgeEvent(CAttributeMap& args);

private:
    // Timers post to the same listeners on every tick.
    CPathCache listeners_;
};

// The bridge of a thread that runs our run loop (ZekRunLoop.h): posts an index
// to the thread that created the bridge and keeps the argument map in a
// process-wide table of pending calls until that thread runs it. Disabling
// discards what is pending and drops later posts. Created and destroyed on the
// owner thread; bridgeEvent on any thread, also while the owner thread destroys
// the bridge: the poster is taken under ParamsSync while the bridge is still in
// the table, and that reference keeps it alive for the post.
class CRunLoopEventBridge : public CObjectEventBridge {
public:
    // Posts through poster; null means the creating thread's run loop.
    explicit CRunLoopEventBridge(CObjectEventBridgeHandler* handler,
                                 std::shared_ptr<platform::Poster> poster = nullptr);
    // As above; a handler's error is located in errorSource (a source path).
    CRunLoopEventBridge(CObjectEventBridgeHandler* handler, std::shared_ptr<platform::Poster> poster,
                        char const* errorSource);
    ~CRunLoopEventBridge() override;

    long bridgeEvent(CAttributeMap const& args) override;
    void disableBridge();
    // On the owner thread: runs the pending call of that index, if still there.
    static long handleEvent(int index);

    // Pending calls per live bridge: index -> owned copy of the arguments. Indices
    // count from 1 across all bridges and wrap back to 1.
    static CSyncObject ParamsSync;
    static CMap<CRunLoopEventBridge*, CMap<int, CAttributeMap*>> BridgeParams;
    static int NextParamsIndex;

private:
    static void postedEvent(void* data);

    CObjectEventBridgeHandler* handler_;
    const std::shared_ptr<platform::Poster> poster_;
    char const* const errorSource_;
};

// A bridge owner served by its creating thread's run loop: everything below it
// is served by that thread. Owns its bridge.
class CRunLoopBridgeOwner : public CObjectEventBridgeHandler {
public:
    static CObject* create();
    CRunLoopBridgeOwner();
    ~CRunLoopBridgeOwner() override;
    // Disables the bridge first, so nothing pending runs on a dying subtree.
    void releaseListeners() override;
    CRunLoopEventBridge* getBridge() const { return bridge_; }

protected:
    // For an owner whose bridge posts another way: make(this) makes the bridge.
    using MakeBridge = CRunLoopEventBridge* (*)(CObjectEventBridgeHandler* handler);
    explicit CRunLoopBridgeOwner(MakeBridge make);

private:
    CRunLoopEventBridge* bridge_;
};

} // namespace zek

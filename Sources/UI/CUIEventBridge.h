#pragma once
#include <memory>

#include "CObjectEventBridge.h"

namespace zek {

// The editor's event bridge: carries events from any thread to the thread that
// made it (the UI thread) through the window system's poster, which hands only an
// index across; the arguments wait in the run-loop bridge's table. Made and
// destroyed on the UI thread; bridgeEvent on any thread.
class CUIEventBridge : public CRunLoopEventBridge {
public:
    // Posts through the current window system's poster, or through the creating
    // thread's run loop when there is no window system.
    explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
    // Posts through poster.
    CUIEventBridge(CObjectEventBridgeHandler* handler, std::shared_ptr<platform::Poster> poster);

    static CRunLoopEventBridge* make(CObjectEventBridgeHandler* handler);
};

// The object that serves an editor tree with a CUIEventBridge ("ui:ui-event-bridge";
// the tree's root object "ui"): everything below it runs bridged events on the
// thread that made it. Owns its bridge, which it disables when it is released.
class CStdEventBridge : public CRunLoopBridgeOwner {
public:
    static CObject* create();
    CStdEventBridge();
};

} // namespace zek

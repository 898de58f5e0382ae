/*
 * Carries events to listeners through a run loop, so the thread that raises an event need not be
 * the one that handles it. bridgeEvent stores a copy of the arguments in BridgeParams and posts
 * only its index; handleEvent takes the copy out again and has the handler find the listener and
 * run its procedure. ParamsSync guards the table and the index counter, which all bridges share,
 * and is released before the handler runs.
 */
#include "CObjectEventBridge.h"

#include <climits>
#include <cstdint>
#include <utility>

#include "ZekRunLoop.h"

namespace zek {

// --- Handler ---

long CObjectEventBridgeHandler::processBridgeEvent(CAttributeMap& args) {
    CString name;
    if (auto* node = args.findNode(names::ArgListener)) name = node->value.getString();
    CObject* target = listeners_.find(this, name);
    // A listener that is gone is not an error: the event is dropped and 0 returned.
    if (!target) return 0;
    int id = 0;
    if (auto* node = args.findNode(names::ArgListenerId)) id = node->value.getInt(0);
    // Notify ids are never reused in a tree: another id means another object.
    if (target->getNotifyId() != id) return 0;
    CString proc;
    if (auto* node = args.findNode(names::ArgListenerProc)) proc = node->value.getString();
    // The call may release this owner with its tree.
    const CString owner(getFullName());
    if (long err = target->runEvent(proc, args)) return ZEK_PASS_ERROR(err, "Core/CObjectEventBridge", owner);
    return 0;
}

// --- Run-loop bridge ---

CSyncObject CRunLoopEventBridge::ParamsSync;
CMap<CRunLoopEventBridge*, CMap<int, CAttributeMap*>> CRunLoopEventBridge::BridgeParams;
// Runs from 1 to INT_MAX and then back to 1, so 0 is never an index.
int CRunLoopEventBridge::NextParamsIndex = 1;

CRunLoopEventBridge::CRunLoopEventBridge(CObjectEventBridgeHandler* handler,
                                         std::shared_ptr<platform::Poster> poster)
    : CRunLoopEventBridge(handler, std::move(poster), ZEK_SOURCE_PATH("Core/CObjectEventBridge")) {}

// The errorSource pointer is kept, not its text, and handleEvent uses it when the bridge may be
// gone, so the string must outlive the bridge.
CRunLoopEventBridge::CRunLoopEventBridge(CObjectEventBridgeHandler* handler,
                                         std::shared_ptr<platform::Poster> poster, char const* errorSource)
    : handler_(handler), poster_(poster ? std::move(poster) : platform::RunLoop::current()),
      errorSource_(errorSource) {
    CSyncKeeper hold(ParamsSync);
    BridgeParams.insertNode(this);
}

CRunLoopEventBridge::~CRunLoopEventBridge() {
    disableBridge();
}

long CRunLoopEventBridge::bridgeEvent(CAttributeMap const& args) {
    auto* copy = new CAttributeMap(args);
    int index = 0;
    std::shared_ptr<platform::Poster> poster;
    {
        CSyncKeeper hold(ParamsSync);
        if (auto* entry = BridgeParams.findNode(this)) {
            index = NextParamsIndex;
            NextParamsIndex = index == INT_MAX ? 1 : index + 1;
            // Another event may still wait under a wrapped index: it is dropped.
            if (auto* old = entry->value.findNode(index)) delete old->value;
            entry->value[index] = copy;
            copy = nullptr;
            // Taken while the bridge is listed, so while it is alive: the owner
            // thread may destroy it as soon as the lock is free.
            poster = poster_;
        }
    }
    delete copy; // disabled: dropped
    // The message carries a number, not a pointer to the copy, so one that arrives after
    // disableBridge finds no entry and does nothing.
    if (poster) poster->post(&CRunLoopEventBridge::postedEvent, reinterpret_cast<void*>(std::intptr_t(index)));
    return 0;
}

void CRunLoopEventBridge::disableBridge() {
    CSyncKeeper hold(ParamsSync);
    auto* entry = BridgeParams.findNode(this);
    // Already disabled: the destructor comes here again after releaseListeners.
    if (!entry) return;
    for (auto& pending : entry->value)
        delete pending.value;
    BridgeParams.erase(this);
}

long CRunLoopEventBridge::handleEvent(int index) {
    CRunLoopEventBridge* bridge = nullptr;
    CAttributeMap* args = nullptr;
    {
        CSyncKeeper hold(ParamsSync);
        for (auto& entry : BridgeParams)
            if (auto* pending = entry.value.findNode(index)) {
                bridge = entry.key;
                args = pending->value;
                // Taking the entry out makes this call the owner of args, so a disableBridge
                // during the handler cannot delete them.
                entry.value.erase(index);
                break;
            }
    }
    if (!args) return 0;
    // The call may release the handler's tree, and the bridge with it.
    char const* const source = bridge->errorSource_;
    const long err = bridge->handler_->processBridgeEvent(*args);
    delete args;
    if (err) return createErrorCode(err, CString(source), __LINE__);
    return 0;
}

void CRunLoopEventBridge::postedEvent(void* data) {
    const long err = handleEvent(int(reinterpret_cast<std::intptr_t>(data)));
    if (err) {
        // No caller is left to take the error, so it is printed and freed here.
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
}

// --- Bridge owner ---

CObject* CRunLoopBridgeOwner::create() {
    return new CRunLoopBridgeOwner;
}

CRunLoopBridgeOwner::CRunLoopBridgeOwner() : bridge_(new CRunLoopEventBridge(this)) {
    setEventBridge(bridge_, pthread_self());
}

// make receives an owner whose construction is not finished, and must return a bridge made with
// new, as the destructor deletes it.
CRunLoopBridgeOwner::CRunLoopBridgeOwner(MakeBridge make) : bridge_(make(this)) {
    setEventBridge(bridge_, pthread_self());
}

CRunLoopBridgeOwner::~CRunLoopBridgeOwner() {
    delete bridge_;
}

void CRunLoopBridgeOwner::releaseListeners() {
    // Disabling first drops the waiting events and turns away new ones before the listeners go.
    bridge_->disableBridge();
    CObjectEventBridgeHandler::releaseListeners();
}

} // namespace zek

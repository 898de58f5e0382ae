/*
 * Builds event bridges whose poster comes from the current window system, and the object that owns
 * one. CStdEventBridge passes make to its base as the factory, so the base can create the bridge
 * without knowing its class.
 */
#include "CUIEventBridge.h"

#include "ZekWindows.h"

namespace zek {

namespace {

std::shared_ptr<platform::Poster> windowPoster() {
    platform::WindowSystem* system = platform::WindowSystem::current();
    return system ? system->createPoster() : nullptr;
}

} // namespace

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* handler) : CUIEventBridge(handler, windowPoster()) {}

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* handler, std::shared_ptr<platform::Poster> poster)
    : CRunLoopEventBridge(handler, std::move(poster), ZEK_SOURCE_PATH("UI/CUIEventBridge")) {}

CRunLoopEventBridge* CUIEventBridge::make(CObjectEventBridgeHandler* handler) {
    return new CUIEventBridge(handler);
}

CObject* CStdEventBridge::create() {
    return new CStdEventBridge;
}

CStdEventBridge::CStdEventBridge() : CRunLoopBridgeOwner(&CUIEventBridge::make) {}

} // namespace zek

/*
 * Registers event handlers by name, setting every field of the entry so that replacing one kind of
 * handler by the other leaves no stale function.
 */
#include "CObjectHandlers.h"

namespace zek {

void CObjectHandlers::regEvent(CString const& name, CEventHandler::Plain handler) {
    CEventHandler& entry = eventHandlers[name];
    entry.handler = handler;
    entry.argHandler = nullptr;
    entry.takesArgs = false;
}

void CObjectHandlers::regEvent(CString const& name, CEventHandler::WithArgs handler) {
    CEventHandler& entry = eventHandlers[name];
    entry.handler = nullptr;
    entry.argHandler = handler;
    entry.takesArgs = true;
}

} // namespace zek

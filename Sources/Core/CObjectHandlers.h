#pragma once
#include <cstddef>

#include "CAttribute.h"
#include "CMap.h"
#include "CString.h"

namespace zek {

class CObject;

// Attributes by name: an object's attribute map, the attributes given to a new
// child, and the argument map of events and posted calls.
using CAttributeMap = CMap<CString, CAttribute>;

// An event's argument by name; false, 0, 0.0 or empty when the event did not give it.
inline bool boolArg(CAttributeMap& args, char const* name) {
    auto* node = args.findNode(CString(name));
    return node && node->value.getBool();
}
inline double doubleArg(CAttributeMap& args, char const* name) {
    auto* node = args.findNode(CString(name));
    return node ? node->value.getDouble() : 0.0;
}
inline int intArg(CAttributeMap& args, char const* name) {
    auto* node = args.findNode(CString(name));
    return node ? node->value.getInt() : 0;
}
inline CString stringArg(CAttributeMap& args, char const* name) {
    auto* node = args.findNode(CString(name));
    return node ? node->value.getString() : CString();
}

// One entry of a class's event-handler table: a plain handler, or an argument
// handler when takesArgs is set.
struct CEventHandler {
    using Plain = long (*)(CObject*);
    using WithArgs = long (*)(CObject*, CAttributeMap&);

    Plain handler = nullptr;
    WithArgs argHandler = nullptr;
    bool takesArgs = false;

    // The same when the flags agree and so does the function the flag selects.
    bool operator==(CEventHandler const& other) const {
        return takesArgs == other.takesArgs &&
               (takesArgs ? argHandler == other.argHandler : handler == other.handler);
    }
};

// The attribute- and event-handler tables of one object class, shared by all its
// objects (which point to them, see CObject::setHandlers). Filled once at start-up
// by the class's registrar, which calls its base class's registrar first; read
// without locks afterwards. Owned by the start-up code (CObject::DefHandlers is
// static). A later entry under a name replaces the earlier one.
class CObjectHandlers {
public:
    CObjectHandlers() = default;
    CObjectHandlers(CObjectHandlers const&) = delete;
    CObjectHandlers& operator=(CObjectHandlers const&) = delete;

    static void* operator new(std::size_t size) noexcept { return CMemoryBlockPoolAllocator::allocmem(size); }
    static void operator delete(void* p) { freemem(p); }

    void regEvent(CString const& name, CEventHandler::Plain handler);
    void regEvent(CString const& name, CEventHandler::WithArgs handler);
    void regAttr(CString const& name, CAttributeHandler handler) { attrHandlers[name] = handler; }

    CMap<CString, CAttributeHandler> attrHandlers;
    CMap<CString, CEventHandler> eventHandlers;
};

} // namespace zek

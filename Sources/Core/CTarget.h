#pragma once
#include <type_traits>

#include "CMap.h"
#include "CObject.h"
#include "CPathCache.h"
#include "CString.h"

namespace zek {

// The untyped part of CTarget: path, binding, event subscriptions and the
// change handling. Owns its strings and map; owns neither the owner, the
// receiver nor the target. Used on the thread of the owner's tree, no locks.
class CTargetBase : public CCheckedObject {
public:
    using TypeTest = bool (*)(CObject*);

    CTargetBase(CTargetBase const&) = delete;
    CTargetBase& operator=(CTargetBase const&) = delete;
    // Unsubscribes the owner from the target's events.
    virtual ~CTargetBase();

    // Fixed path objectName or, when attrName is not empty, the path held in the
    // owner's attribute of that name; receiver null means the owner.
    void bind(CObject* owner, CString const& objectName, CString const& changeEvent, CObject* receiver,
              CString const& attrName);
    void bindByAttr(CObject* owner, CString const& attrName, CString const& changeEvent, CObject* receiver);
    // As bind; a failed resolution is then written to the log.
    void bindRequired(CObject* owner, CString const& objectName, CString const& changeEvent,
                      CObject* receiver, CString const& attrName);
    // Subscribes the owner's handler to an event of the target, by full name.
    void listen(CString const& eventName, CString const& handlerName);
    // The current path: the owner's attribute when bound by attribute.
    CString getObjectName() const;
    // Runs the change event on the receiver and, when asked for, requests view
    // area updates from the new target.
    void handleObjectPtrChange();
    void reset();

    CObject* getOwner() const { return owner_; }
    CString const& getListenedName() const { return listenedName_; }
    bool isRequired() const { return required_; }

protected:
    explicit CTargetBase(TypeTest test) : test_(test) {}
    // Resolves the path now; null when not found or not of the type.
    CObject* resolve();
    // The same, but an unresolved target is an error code, never a null result.
    long resolveChecked(CObject*& out);

private:
    void unlistenEvents(CString const& fullName);
    void logNotFound();

    TypeTest test_;
    CString attrName_;
    CString changeEvent_;
    CObject* receiver_ = nullptr;
    bool required_ = false;
    CString listenedName_;
    CObject* resolved_ = nullptr;
    // Editors resolve their targets on every frame.
    CPathCache lookup_;
    // Event of the target -> owner's handler.
    CMap<CString, CString> events_;
    bool viewArea_ = false;
    CString objectName_;
    CString boundName_;
    CObject* owner_ = nullptr;
};

// A late-bound reference from an owner object to the object its path names,
// typed as P (a pointer to CObject or a derived class). Never trusts a stored
// pointer: every access resolves the path again, so a target released and
// re-created under the same path is found anew. Held by value by its owner.
template <class P> class CTarget : public CTargetBase {
    static_assert(std::is_pointer_v<P>, "CTarget<T*>");
    using T = std::remove_pointer_t<P>;
    static_assert(std::is_base_of_v<CObject, T>, "targets are tree objects");

public:
    CTarget() : CTargetBase(&isType) {}

    // The typed target or null; for callers that test the result.
    P get() { return static_cast<P>(resolve()); }
    // For callers that use the target at once: an unresolved target gives an
    // error code and leaves out null, so nothing dereferences a null target.
    long getChecked(P& out) {
        CObject* found = nullptr;
        const long err = resolveChecked(found);
        out = static_cast<P>(found);
        return err;
    }

private:
    static bool isType(CObject* object) {
        if constexpr (std::is_same_v<T, CObject>)
            return true;
        else
            return dynamic_cast<T*>(object) != nullptr;
    }
};

} // namespace zek

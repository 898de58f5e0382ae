#pragma once
// Implementation helpers for plug-in objects: a reference-counted base answering a list of
// interfaces, an owning interface pointer, and queryInterface helpers for both directions.
#include <atomic>
#include <utility>

#include "CMemoryBlockPoolAllocator.h"
#include "VstBase.h"

namespace zek::vst3 {

// Answers `interfaceId` from the interfaces of `self` listed in Interfaces (each with its base
// interfaces and FUnknown): stores the matching sub-object, addRefs it and returns kResultOk;
// otherwise stores null and returns kNoInterface. The first listed interface answers for shared
// bases (FUnknown, IPluginBase). A null `obj` or id gives kInvalidArgument.
template <class... Interfaces, class Object>
tresult queryInterfaceOf(Object* self, const int8* interfaceId, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!interfaceId) return kInvalidArgument;
    auto tryOne = [&]<class I>() {
        if (*obj || !interfaceMatches<I>(interfaceId)) return;
        I* found = self;
        found->addRef();
        *obj = found;
    };
    (tryOne.template operator()<Interfaces>(), ...);
    return *obj ? kResultOk : kNoInterface;
}

// Reference-counted base of a plug-in object implementing Interfaces (list each interface once and
// no interface together with one of its bases). All interface bases share one count, which starts at
// 1 for the creator; the last release deletes the object through the pool. Derived classes that
// answer more ids override queryInterface and fall back to this one. addRef/release are safe on any
// thread; hosts drop the last reference on the UI thread, where the destructor then runs.
template <class... Interfaces> class VstObject : public Interfaces..., public CCheckedObject {
public:
    VstObject() = default;
    VstObject(const VstObject&) = delete;
    VstObject& operator=(const VstObject&) = delete;

    tresult queryInterface(const TUID interfaceId, void** obj) override {
        return queryInterfaceOf<Interfaces...>(this, interfaceId, obj);
    }
    uint32 addRef() override { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 release() override {
        const uint32 left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    uint32 refCount() const { return refCount_.load(std::memory_order_relaxed); }

protected:
    // Only release() destroys; the destructor lives outside the interface vtables' slots.
    virtual ~VstObject() = default;

private:
    std::atomic<uint32> refCount_{1};
};

// Holds one reference to an interface object and releases it when reset or destroyed. Used for host
// interfaces a plug-in keeps (handler, frame, run loop) so terminate can drop them all. Not
// synchronised: owned by one thread at a time.
template <class I> class VstPtr {
public:
    VstPtr() = default;
    // Shares `p`: takes a reference of its own.
    explicit VstPtr(I* p) : p_(p) {
        if (p_) p_->addRef();
    }
    // Takes over a reference the caller already owns (a createInstance or queryInterface result).
    static VstPtr adopt(I* p) {
        VstPtr ptr;
        ptr.p_ = p;
        return ptr;
    }
    VstPtr(const VstPtr& other) : VstPtr(other.p_) {}
    VstPtr(VstPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    VstPtr& operator=(VstPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~VstPtr() { reset(); }

    void reset() {
        if (I* p = std::exchange(p_, nullptr)) p->release();
    }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    I* p_ = nullptr;
};

// Asks `object` (any interface pointer, may be null) for interface I; empty if it does not answer.
template <class I, class U> VstPtr<I> queryInterfaceAs(U* object) {
    void* found = nullptr;
    if (!object || object->queryInterface(I::iid.tuid(), &found) != kResultOk || !found) return {};
    return VstPtr<I>::adopt(static_cast<I*>(found));
}

} // namespace zek::vst3

#pragma once
#include <cstdint>
#include <type_traits>

#include "CMemoryBlockPoolAllocator.h"

namespace zek {

// A reference to an object owned elsewhere (P is a pointer type). Owns nothing and
// does nothing on destruction. Compares by address through its pointer.
template <class P> class cptr {
    static_assert(std::is_pointer_v<P>, "cptr wraps a pointer type");

public:
    cptr() = default;
    cptr(P p) : ptr(p) {}
    template <class Q>
    requires std::is_convertible_v<Q, P> cptr(cptr<Q> const& other) : ptr(other.get()) {}

    P get() const { return ptr; }
    operator P() const { return ptr; }
    P operator->() const { return ptr; }
    std::remove_pointer_t<P>& operator*() const { return *ptr; }

    P ptr = nullptr;
};

// Sole owner of an object (P is a pointer type): deletes it when destroyed, reset
// or given another pointer. The object's class decides where its memory goes (the
// pool for framework classes). Not copyable.
template <class P> class CPtrKeeper : public CCheckedObject {
    static_assert(std::is_pointer_v<P>, "CPtrKeeper holds a pointer type");

public:
    CPtrKeeper() = default;
    explicit CPtrKeeper(P p) : ptr(p) {}
    CPtrKeeper(CPtrKeeper const&) = delete;
    CPtrKeeper& operator=(CPtrKeeper const&) = delete;
    CPtrKeeper(CPtrKeeper&& other) noexcept : ptr(other.take()) {}
    CPtrKeeper& operator=(CPtrKeeper&& other) noexcept {
        if (&other != this) *this = other.take();
        return *this;
    }
    ~CPtrKeeper() { delete ptr; }

    // Clears the holder before deleting, so the object's destructor never sees
    // itself still held.
    void reset() {
        P old = ptr;
        ptr = nullptr;
        delete old;
    }
    CPtrKeeper& operator=(P p) {
        if (p != ptr) {
            reset();
            ptr = p;
        }
        return *this;
    }
    // Hands the object over without deleting it.
    P take() {
        P p = ptr;
        ptr = nullptr;
        return p;
    }

    P get() const { return ptr; }
    P operator->() const { return ptr; }
    std::remove_pointer_t<P>& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }

    P ptr = nullptr;
};

// Owner of a tree object (P is a pointer to zek::CObject or a subclass). A tree
// object must end through its release sequence, never a plain delete, so the keeper
// calls release() on the held object when destroyed or given another one. Taking
// the object out (take(), or clearing ptr) releases nothing. Runs on the tree's
// owner thread. Only needs P's class to be complete where a keeper is destroyed or
// reassigned.
template <class P> class CObjectKeeper : public CCheckedObject {
    static_assert(std::is_pointer_v<P>, "CObjectKeeper holds a pointer type");

public:
    CObjectKeeper() = default;
    explicit CObjectKeeper(P p) : ptr(p) {}
    CObjectKeeper(CObjectKeeper const&) = delete;
    CObjectKeeper& operator=(CObjectKeeper const&) = delete;
    ~CObjectKeeper() { reset(); }

    void reset() {
        P old = ptr;
        ptr = nullptr;
        if (old) old->release();
    }
    CObjectKeeper& operator=(P p) {
        if (p != ptr) {
            reset();
            ptr = p;
        }
        return *this;
    }
    P take() {
        P p = ptr;
        ptr = nullptr;
        return p;
    }

    P get() const { return ptr; }
    P operator->() const { return ptr; }
    std::remove_pointer_t<P>& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }

    P ptr = nullptr;
};

} // namespace zek

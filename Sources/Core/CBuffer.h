#pragma once
#include <cstring>
#include <utility>

#include "CMemoryBlockPoolAllocator.h"

namespace zek {

// A typed block of raw storage with room for a few elements inside the object.
// Small contents (up to InlineCount elements) cost no allocation; larger ones live
// in a block of the memory allocator A. Once the buffer has a block it never goes
// back to its inline room. Elements are neither constructed nor destroyed here and
// are moved as bytes on reallocation. Owns its block; not thread-safe.
template <class T, int N, class A = CZekMemAllocator> class CBuffer : public CCheckedObject {
public:
    static constexpr int InlineCount = int(N / sizeof(T)) > 0 ? int(N / sizeof(T)) : 1;

    T* data = nullptr; // null, the inline room, or a block of A
    int capacity = 0;  // elements the storage holds

    CBuffer() = default;
    CBuffer(CBuffer const& other) { copy(other); }
    CBuffer(CBuffer&& other) noexcept { moveFrom(other); }
    CBuffer& operator=(CBuffer const& other) {
        copy(other);
        return *this;
    }
    CBuffer& operator=(CBuffer&& other) noexcept {
        moveFrom(other);
        return *this;
    }
    ~CBuffer() { freeData(); }

    // First storage for n elements. Only for a buffer without storage: an earlier
    // block is not released.
    T* allocinit(int n) {
        data = n <= InlineCount ? inlinePtr() : static_cast<T*>(A::allocate(bytesFor(n)));
        capacity = n;
        return data;
    }

    // Drops the contents and the block, then gives fresh storage for exactly n
    // elements (contents undefined); none at all, data null, for n <= 0.
    void replaceStorage(int n) {
        freeData();
        data = nullptr;
        capacity = 0;
        if (n > 0) allocinit(n);
    }

    // Sets the capacity to exactly n, keeping the contents up to the smaller size.
    void increaseCapacity(int n) {
        if (!data) {
            allocinit(n);
            return;
        }
        if (!isInline()) {
            data = static_cast<T*>(A::reallocate(data, bytesFor(n)));
        } else if (n > InlineCount) {
            T* block = static_cast<T*>(A::allocate(bytesFor(n)));
            std::memcpy(static_cast<void*>(block), static_cast<void const*>(data), bytesFor(capacity));
            data = block;
        }
        capacity = n;
    }

    // Grows by half plus one at a time until at least n elements fit.
    void updateCapacity(int n) {
        if (n <= capacity) return;
        const int c = grownCapacity(capacity, n);
        if (!data)
            allocinit(c);
        else
            increaseCapacity(c);
    }

    // Replaces the storage by a copy of other's whole capacity.
    void copy(CBuffer const& other) {
        if (&other == this) return;
        freeData();
        data = nullptr;
        allocinit(other.capacity);
        if (other.data && other.capacity > 0)
            std::memcpy(static_cast<void*>(data), static_cast<void const*>(other.data),
                        bytesFor(other.capacity));
    }

    // Takes over other's storage (its block, or a copy of its inline bytes) and
    // leaves other without storage.
    void moveFrom(CBuffer& other) {
        if (&other == this) return;
        freeData();
        if (!other.data) {
            data = nullptr;
        } else if (other.isInline()) {
            std::memcpy(static_cast<void*>(inlinePtr()), static_cast<void const*>(other.data),
                        bytesFor(other.capacity));
            data = inlinePtr();
        } else {
            data = other.data;
        }
        capacity = other.capacity;
        other.data = nullptr;
        other.capacity = 0;
    }

    T* getPtr() const { return data; }
    int getCapacity() const { return capacity; }
    T& operator[](int i) const { return data[i]; }
    bool isInline() const { return data == inlinePtr(); }

    // Releases the block, if any; data and capacity are left for the caller.
    void freeData() {
        if (data && !isInline()) A::release(data);
    }

    // One-and-a-half growth from capacity c until needed elements fit.
    static int grownCapacity(int c, int needed) {
        while (c < needed)
            c = c + c / 2 + 1;
        return c;
    }

private:
    static unsigned long bytesFor(int n) { return (unsigned long)(n > 0 ? n : 0) * sizeof(T); }
    T* inlinePtr() const { return reinterpret_cast<T*>(const_cast<unsigned char*>(inline_)); }

    alignas(T) unsigned char inline_[InlineCount * sizeof(T)];
};

// A bare block of elements; the element count is kept by the owner, who allocates
// and accesses it. Owns the block and releases it on destruction.
template <class T, class A = CZekMemAllocator> class CFixedBuffer : public CCheckedObject {
public:
    T* data = nullptr;

    CFixedBuffer() = default;
    CFixedBuffer(CFixedBuffer const&) = delete;
    CFixedBuffer& operator=(CFixedBuffer const&) = delete;
    ~CFixedBuffer() { A::release(data); }

    // Replaces the block by a fresh one of n elements (contents undefined).
    T* allocate(int n) {
        A::release(data);
        data = static_cast<T*>(A::allocate((unsigned long)(n > 0 ? n : 0) * sizeof(T)));
        return data;
    }
    // Resizes the block to n elements, keeping the contents up to the smaller size.
    T* reallocate(int n) {
        data = static_cast<T*>(A::reallocate(data, (unsigned long)(n > 0 ? n : 0) * sizeof(T)));
        return data;
    }
    void freeData() {
        A::release(data);
        data = nullptr;
    }
    T* getPtr() const { return data; }
    T& operator[](int i) const { return data[i]; }
};

} // namespace zek

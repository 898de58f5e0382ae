#pragma once
#include <cstdint>
#include <new>
#include <utility>

#include "CBuffer.h"
#include "CMemoryBlockPoolAllocator.h"

namespace zek {

// A sample buffer: the address of its first sample (64-byte aligned). A header in
// front of it names the pool allocation, the manager, the size class, the size in
// bytes and the reference count. On a free list its first 8 bytes link the next one.
using dspblk = double*;

// Per-instance pool of reference-counted sample buffers: 64 size classes of
// (class + 1) x 512 bytes and one list of large buffers. Buffers go back to the
// lists when their last reference is released and are freed with the manager.
// Not synchronised: one instance's graph uses it on one thread.
class CDSPBlockManager : public CCheckedObject {
public:
    static constexpr int SizeClassCount = 64;
    static constexpr int LargeClass = 64;
    static constexpr int ClassBytes = 512;

    CDSPBlockManager() = default;
    CDSPBlockManager(const CDSPBlockManager&) = delete;
    CDSPBlockManager& operator=(const CDSPBlockManager&) = delete;
    // Frees every buffer on the free lists; buffers still referenced must be gone.
    ~CDSPBlockManager();

    // A buffer of at least `bytes` bytes (at least 1) with one reference; null when
    // memory is exhausted.
    dspblk alloc(int bytes);
    // A new buffer of exactly `bytes` bytes in the given class; null on failure.
    dspblk allocNewBlock(int bytes, int sizeClass);

    // Takes one more reference.
    static void addRef(dspblk block);
    // Gives one reference back; the last one returns the buffer to its manager's list.
    static void release(dspblk block);

    static CDSPBlockManager* managerOf(dspblk block) { return header(block)->manager; }
    static int sizeClassOf(dspblk block) { return header(block)->sizeClass; }
    static int sizeOf(dspblk block) { return header(block)->size; }
    static unsigned refCountOf(dspblk block) { return header(block)->refs; }

private:
    struct Header {
        void* allocation;
        CDSPBlockManager* manager;
        std::int32_t sizeClass;
        std::int32_t size;
        std::uint32_t refs;
    };
    static Header* header(dspblk block) { return reinterpret_cast<Header*>(block) - 1; }
    static dspblk& link(dspblk block) { return *reinterpret_cast<dspblk*>(block); }

    dspblk freeLists_[SizeClassCount + 1] = {};
};

// One reference to a manager's sample buffer; releases it when destroyed or reset.
// Movable, not copyable.
class CDSPBlockRef {
public:
    CDSPBlockRef() = default;
    explicit CDSPBlockRef(dspblk block) : block_(block) {}
    CDSPBlockRef(CDSPBlockRef&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    CDSPBlockRef& operator=(CDSPBlockRef&& other) noexcept {
        if (this != &other) {
            reset(other.block_);
            other.block_ = nullptr;
        }
        return *this;
    }
    CDSPBlockRef(const CDSPBlockRef&) = delete;
    CDSPBlockRef& operator=(const CDSPBlockRef&) = delete;
    ~CDSPBlockRef() { reset(); }

    // Releases the held buffer and takes over `block` (without adding a reference).
    void reset(dspblk block = nullptr) {
        if (block_) CDSPBlockManager::release(block_);
        block_ = block;
    }
    double* get() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }

private:
    dspblk block_ = nullptr;
};

// Owns one T made in a block of a manager: its memory comes from the manager's free
// lists and goes back to them, so that making and dropping one on the audio thread
// allocates nothing once the lists are warm. T must need at most 16-byte alignment.
template <class T> class CDSPBlockObject {
public:
    static_assert(alignof(T) <= 16, "sample blocks start on 16-byte boundaries");

    CDSPBlockObject() = default;
    CDSPBlockObject(CDSPBlockObject const&) = delete;
    CDSPBlockObject& operator=(CDSPBlockObject const&) = delete;
    ~CDSPBlockObject() { reset(); }

    // Destroys the present object and makes a new one; null when memory is exhausted.
    template <class... Args> T* make(CDSPBlockManager* manager, Args&&... args) {
        reset();
        dspblk block = manager ? manager->alloc(int(sizeof(T))) : nullptr;
        if (block) object_ = ::new (static_cast<void*>(block)) T(std::forward<Args>(args)...);
        return object_;
    }
    void reset() {
        if (!object_) return;
        object_->~T();
        CDSPBlockManager::release(reinterpret_cast<dspblk>(object_));
        object_ = nullptr;
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// Temporary doubles for one step of work, such as a kernel design: from a block
// manager's free lists when one is given (the audio thread's way, which allocates
// nothing once the lists are warm), else from the pool allocator. Released when
// destroyed; 16-byte aligned either way.
class CDSPScratch {
public:
    CDSPScratch() = default;
    CDSPScratch(CDSPScratch const&) = delete;
    CDSPScratch& operator=(CDSPScratch const&) = delete;

    // Room for count doubles (contents undefined), replacing any held before; null
    // when memory is exhausted.
    double* allocate(CDSPBlockManager* manager, int count) {
        block_.reset();
        heap_.freeData();
        if (count < 1) count = 1;
        if (!manager) return heap_.allocate(count);
        block_.reset(manager->alloc(int(sizeof(double)) * count));
        return block_.get();
    }

private:
    CDSPBlockRef block_;
    CFixedBuffer<double> heap_;
};

} // namespace zek

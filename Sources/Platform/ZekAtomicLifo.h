#pragma once
#include <atomic>
#include <cstdint>

namespace zek::platform {

// Lock-free LIFO of nodes linked through their first 8 bytes. The head packs a
// 48-bit user-space address with a 16-bit generation, so a node that is popped
// and pushed back between another thread's read and swap does not fool it.
// Nodes must stay readable while the queue lives (pool chunks are never freed).
class AtomicLifo {
public:
    void push(void* node) noexcept {
        std::uint64_t old = head_.load(std::memory_order_relaxed);
        std::uint64_t next;
        do {
            *static_cast<void**>(node) = pointerOf(old);
            next = pack(node, generationOf(old) + 1);
        } while (
            !head_.compare_exchange_weak(old, next, std::memory_order_release, std::memory_order_relaxed));
    }

    void* pop() noexcept {
        std::uint64_t old = head_.load(std::memory_order_acquire);
        for (;;) {
            void* node = pointerOf(old);
            if (!node) return nullptr;
            void* link = linkOf(node);
            if (head_.compare_exchange_weak(old, pack(link, generationOf(old) + 1), std::memory_order_acquire,
                                            std::memory_order_acquire))
                return node;
        }
    }

    bool empty() const noexcept { return pointerOf(head_.load(std::memory_order_acquire)) == nullptr; }
    void reset() noexcept { head_.store(0, std::memory_order_relaxed); }

private:
    // The link of the head node, which another thread may have popped meanwhile and be
    // writing as its own block: that value is thrown away, because the generation
    // makes the swap fail. So the thread sanitizer does not look at this one read.
    __attribute__((no_sanitize("thread"))) static void* linkOf(void* node) noexcept {
        return __atomic_load_n(static_cast<void**>(node), __ATOMIC_RELAXED);
    }

    static constexpr std::uint64_t AddressMask = (std::uint64_t(1) << 48) - 1;
    static void* pointerOf(std::uint64_t v) noexcept { return reinterpret_cast<void*>(v & AddressMask); }
    static std::uint64_t generationOf(std::uint64_t v) noexcept { return v >> 48; }
    static std::uint64_t pack(void* p, std::uint64_t gen) noexcept {
        return (reinterpret_cast<std::uint64_t>(p) & AddressMask) | (gen << 48);
    }

    std::atomic<std::uint64_t> head_{0};
};

} // namespace zek::platform

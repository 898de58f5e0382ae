#pragma once
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "CBuffer.h"

namespace zek {

// Item policies of CArrayBase. Each fixes what a slot holds and how items are made
// and destroyed in it; only CArrayBase calls them.

// Plain values held in the slots: assigned in, never constructed or destroyed.
template <class T> struct CArrayAllocator {
    static_assert(std::is_trivially_destructible_v<T>, "CArray holds plain values only");
    using SlotType = T;
    static constexpr bool ItemsMove = true;
    static T& item(SlotType& slot) { return slot; }
    static T const& item(SlotType const& slot) { return slot; }
    static void allocateItem(void* slot) { ::new (slot) T(); }
    template <class V> static void allocateItem(void* slot, V const& v) { *::new (slot) T = v; }
    static void deallocateItem(void*) {}
    static void deallocateItems(SlotType*, int, int) {}
};

// Each item in a block of its own, so it keeps its address while the slots move.
template <class T, class A = CZekMemAllocator> struct CStructArrayAllocator {
    using SlotType = T*;
    static constexpr bool ItemsMove = false;
    static T& item(SlotType& slot) { return *slot; }
    static T const& item(SlotType const& slot) { return *slot; }
    static void allocateItem(void* slot) { *static_cast<T**>(slot) = ::new (A::allocate(sizeof(T))) T(); }
    template <class V> static void allocateItem(void* slot, V const& v) {
        *static_cast<T**>(slot) = ::new (A::allocate(sizeof(T))) T(v);
    }
    static void deallocateItem(void* slot) {
        T* p = *static_cast<T**>(slot);
        if (!p) return;
        p->~T();
        A::release(p);
        *static_cast<T**>(slot) = nullptr;
    }
    // Items from - 1 down to to.
    static void deallocateItems(SlotType* slots, int from, int to) {
        for (int i = from - 1; i >= to; --i)
            deallocateItem(&slots[i]);
    }
};

// Items constructed in place in the slots; they move as bytes with the slots.
template <class T> struct CInitArrayAllocator {
    struct StorageType {
        alignas(T) unsigned char bytes[sizeof(T)];
        T& item() { return *std::launder(reinterpret_cast<T*>(bytes)); }
        T const& item() const { return *std::launder(reinterpret_cast<T const*>(bytes)); }
    };
    using SlotType = StorageType;
    static constexpr bool ItemsMove = true;
    static T& item(SlotType& slot) { return slot.item(); }
    static T const& item(SlotType const& slot) { return slot.item(); }
    static void allocateItem(void* slot) { ::new (slot) T(); }
    template <class V> static void allocateItem(void* slot, V const& v) { ::new (slot) T(v); }
    static void deallocateItem(void* slot) { std::destroy_at(&static_cast<StorageType*>(slot)->item()); }
    // Items from - 1 down to to.
    static void deallocateItems(SlotType* slots, int from, int to) {
        for (int i = from - 1; i >= to; --i)
            deallocateItem(&slots[i]);
    }
};

// Counted array of items over a slot buffer with N bytes of inline room. IA is the
// item policy (see CArray, CStructArray, CInitArray). Owns its items (except the
// plain values of CArray, which need no ownership). Never checks an index; not
// thread-safe.
template <class T, int N, class IA, class A = CZekMemAllocator> class CArrayBase : public CCheckedObject {
public:
    using Slot = typename IA::SlotType;
    using ItemType = T;

    int count = 0; // number of items

    template <class Item, class SlotPtr> class Iterator {
    public:
        explicit Iterator(SlotPtr p) : p_(p) {}
        Item& operator*() const { return IA::item(*p_); }
        Item* operator->() const { return &IA::item(*p_); }
        Iterator& operator++() {
            ++p_;
            return *this;
        }
        bool operator==(Iterator const& other) const = default;

    private:
        SlotPtr p_;
    };
    using iterator = Iterator<T, Slot*>;
    using const_iterator = Iterator<T const, Slot const*>;

    CArrayBase() = default;
    CArrayBase(CArrayBase const& other) {
        slots_.allocinit(other.count);
        for (int i = 0; i < other.count; ++i) {
            IA::allocateItem(&slots_.data[i], other[i]);
            count = i + 1;
        }
    }
    CArrayBase& operator=(CArrayBase const& other) {
        if (&other == this) return *this;
        IA::deallocateItems(slots_.data, count, 0);
        count = 0;
        if (other.count > slots_.capacity) slots_.updateCapacity(other.count);
        for (int i = 0; i < other.count; ++i) {
            IA::allocateItem(&slots_.data[count], other[i]);
            ++count;
        }
        return *this;
    }
    ~CArrayBase() { IA::deallocateItems(slots_.data, count, 0); }

    T& add() {
        growForOneMore();
        IA::allocateItem(&slots_.data[count]);
        return IA::item(slots_.data[count++]);
    }

    template <class V> T& add(V const& v) {
        if constexpr (IA::ItemsMove && std::is_same_v<V, T>) {
            // v may be one of our own items, which growing would move away.
            if (count == slots_.capacity && holds(&v)) {
                T copy(v);
                return add(copy);
            }
        }
        growForOneMore();
        IA::allocateItem(&slots_.data[count], v);
        return IA::item(slots_.data[count++]);
    }

    T& insert(int i) {
        growForOneMore();
        std::memmove(static_cast<void*>(&slots_.data[i + 1]), static_cast<void const*>(&slots_.data[i]),
                     sizeof(Slot) * (unsigned long)(count - i));
        IA::allocateItem(&slots_.data[i]);
        ++count;
        return IA::item(slots_.data[i]);
    }

    void erase(int i) {
        IA::deallocateItem(&slots_.data[i]);
        --count;
        std::memmove(static_cast<void*>(&slots_.data[i]), static_cast<void const*>(&slots_.data[i + 1]),
                     sizeof(Slot) * (unsigned long)(count - i));
    }

    template <class V> int find(V const& v) const {
        for (int i = 0; i < count; ++i)
            if (IA::item(slots_.data[i]) == v) return i;
        return -1;
    }

    template <class V> void remove(V const& v) {
        const int i = find(v);
        if (i >= 0) erase(i);
    }

    template <class V> T& addUnique(V const& v) {
        const int i = find(v);
        return i >= 0 ? IA::item(slots_.data[i]) : add(v);
    }

    // Destroys the items, last first; the slot storage stays.
    void clear() {
        IA::deallocateItems(slots_.data, count, 0);
        count = 0;
    }

    // CArray: new items are left uninitialised and dropped ones simply forgotten.
    // The other forms destroy dropped items (last first) and default-construct new ones.
    void setItemCount(int n) {
        if constexpr (std::is_same_v<IA, CArrayAllocator<T>>) {
            if (n > slots_.capacity) slots_.updateCapacity(n);
            count = n;
        } else if (n <= count) {
            IA::deallocateItems(slots_.data, count, n);
            count = n;
        } else {
            if (n > slots_.capacity) slots_.updateCapacity(n);
            for (; count < n; ++count)
                IA::allocateItem(&slots_.data[count]);
        }
    }

    T& operator[](int i) { return IA::item(slots_.data[i]); }
    T const& operator[](int i) const { return IA::item(slots_.data[i]); }
    T& last() { return IA::item(slots_.data[count - 1]); }

    int getCount() const { return count; }
    bool isEmpty() const { return count == 0; }
    int getCapacity() const { return slots_.capacity; }
    CBuffer<Slot, N, A> const& getSlots() const { return slots_; }

    iterator begin() { return iterator(slots_.data); }
    iterator end() { return iterator(slots_.data + count); }
    const_iterator begin() const { return const_iterator(slots_.data); }
    const_iterator end() const { return const_iterator(slots_.data + count); }

protected:
    // Appending grows the capacity to 2n + 1: 1, 3, 7, 15 ...
    void growForOneMore() {
        if (count == slots_.capacity) slots_.increaseCapacity(2 * count + 1);
    }
    bool holds(void const* p) const {
        auto const* b = reinterpret_cast<unsigned char const*>(slots_.data);
        auto const* q = static_cast<unsigned char const*>(p);
        return b && q >= b && q < b + sizeof(Slot) * (unsigned long)slots_.capacity;
    }

    CBuffer<Slot, N, A> slots_;
};

// Array of plain values (numbers, plain pointers, plain structures) stored in the
// slots; the items are contiguous.
template <class T, int N = 32, class A = CZekMemAllocator>
class CArray : public CArrayBase<T, N, CArrayAllocator<T>, A> {
public:
    T* getPtr() const { return this->slots_.data; }
};

// Array of individually allocated items: an item keeps its address for its whole
// life, whatever happens to the array. Owns its items.
template <class T, int N = 32, class A = CZekMemAllocator>
class CStructArray : public CArrayBase<T, N, CStructArrayAllocator<T, A>, A> {};

// Array of items constructed in place in the slots (pointer wrappers, holders).
// Items move as bytes when the slots move. Owns its items.
template <class T, int N = 32, class A = CZekMemAllocator>
class CInitArray : public CArrayBase<T, N, CInitArrayAllocator<T>, A> {};

} // namespace zek

#pragma once
#include <concepts>
#include <cstdint>
#include <new>
#include <type_traits>

#include "CMemoryBlockPoolAllocator.h"
#include "CPtr.h"

namespace zek {

class CString;

// Key-independent red-black tree operations over a map's root. Nodes are linked in
// and out by pointer only: a node never moves and is never copied to remove
// another, so entries keep their addresses until they are removed themselves.
class CMapFuncClass : public CCheckedObject {
public:
    struct CNode {
        CNode* left;
        CNode* right;
        CNode* parent;
        int colour; // 1 red, 0 black
    };
    static constexpr int Red = 1;
    static constexpr int Black = 0;

    // Restores the red-black properties after the red node n was linked in.
    void insertFixup(CNode* n);
    // Unlinks z from the tree; the caller destroys and frees it.
    void deleteNode(CNode* z);
    // Restores the red-black properties for the black node n about to be unlinked.
    void deleteFixup(CNode* n);

    static CNode* leftmost(CNode* n);
    static CNode* rightmost(CNode* n);
    // In-order successor and predecessor, null past either end.
    static CNode* next(CNode* n);
    static CNode* prev(CNode* n);

    CNode* getRoot() const { return root; }

protected:
    void rotateLeft(CNode* x);
    void rotateRight(CNode* x);
    void replaceChild(CNode* parent, CNode* oldChild, CNode* newChild);

    CNode* root = nullptr;
};

// Key order of the maps: pointers (raw or cptr) by unsigned address, numbers
// numerically (no key is equal to a NaN), classes with compare() (CString, also
// against char const*) by its sign, others by their == and <.
// Returns <0 when the node key a sorts before b, 0 when equal, >0 after.
namespace mapkey {
template <class T> struct IsCptr : std::false_type {};
template <class P> struct IsCptr<cptr<P>> : std::true_type {};
template <class T>
concept PointerLike = std::is_pointer_v<T> || std::is_null_pointer_v<T> || IsCptr<T>::value;

template <class T> std::uintptr_t address(T const& p) {
    if constexpr (IsCptr<T>::value)
        return reinterpret_cast<std::uintptr_t>(p.get());
    else if constexpr (std::is_null_pointer_v<T>)
        return 0;
    else
        return reinterpret_cast<std::uintptr_t>(p);
}
} // namespace mapkey

template <class A, class B> int compareMapKeys(A const& a, B const& b) {
    if constexpr (mapkey::PointerLike<A> && mapkey::PointerLike<std::decay_t<B>>) {
        const std::uintptr_t x = mapkey::address(a), y = mapkey::address(std::decay_t<B>(b));
        return x == y ? 0 : (x > y ? 1 : -1);
    } else if constexpr (requires {
                             { a.compare(b) } -> std::convertible_to<int>;
                         }) {
        return a.compare(b);
    } else if constexpr (std::is_arithmetic_v<A> && std::is_arithmetic_v<B>) {
        return a == b ? 0 : (a > b ? 1 : -1);
    } else {
        return a == b ? 0 : (b < a ? 1 : -1);
    }
}

// Ordered map from unique keys K to values V: a red-black tree whose nodes are
// single blocks of the allocator A. An entry's key and value stay at one address
// from insertion to removal, so node pointers (iterators) and value references
// remain valid until that entry is erased. S is the framework string type, the
// same for every instance. Owns its nodes; not thread-safe.
template <class K, class V, class A = CZekMemAllocator, class S = CString>
class CMapBase : public CMapFuncClass {
public:
    using CNodeBase = CMapFuncClass::CNode;
    struct CNode : CNodeBase {
        template <class Q> explicit CNode(Q const& k) : key(k), value() {}
        CNode(CNode const& other) : CNodeBase(), key(other.key), value(other.value) {}

        K const key;
        V value;
    };

    // A node pointer; the end iterator is null.
    class iterator {
    public:
        iterator(CNode* n = nullptr) : node_(n) {}
        CNode& operator*() const { return *node_; }
        CNode* operator->() const { return node_; }
        iterator& operator++() {
            node_ = static_cast<CNode*>(CMapFuncClass::next(node_));
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        iterator& operator--() {
            node_ = static_cast<CNode*>(CMapFuncClass::prev(node_));
            return *this;
        }
        bool operator==(iterator const& other) const = default;
        CNode* getNode() const { return node_; }

    private:
        CNode* node_;
    };
    using const_iterator = iterator;

    CMapBase() = default;
    CMapBase(CMapBase const& other) : count(other.count) { root = copyNode(other.rootNode(), nullptr); }
    CMapBase& operator=(CMapBase const& other) {
        if (&other == this) return *this;
        freeAllChilds(rootNode());
        root = copyNode(other.rootNode(), nullptr);
        count = other.count;
        return *this;
    }
    ~CMapBase() { freeAllChilds(rootNode()); }

    // The node of key, inserted first with a default value when missing.
    CNode* insertNode(K const& key) {
        CNodeBase* parent = nullptr;
        int side = 0;
        for (CNodeBase* n = root; n;) {
            side = compareMapKeys(static_cast<CNode*>(n)->key, key);
            if (side == 0) return static_cast<CNode*>(n);
            parent = n;
            n = side > 0 ? n->left : n->right;
        }
        CNode* node = ::new (A::allocate(sizeof(CNode))) CNode(key);
        node->left = node->right = nullptr;
        node->parent = parent;
        node->colour = Red;
        if (!parent)
            root = node;
        else if (side > 0)
            parent->left = node;
        else
            parent->right = node;
        insertFixup(node);
        ++count;
        return node;
    }
    V& operator[](K const& key) { return insertNode(key)->value; }

    template <class Q> CNode* findNode(Q const& key) const {
        for (CNodeBase* n = root; n;) {
            const int c = compareMapKeys(static_cast<CNode*>(n)->key, key);
            if (c == 0) return static_cast<CNode*>(n);
            n = c > 0 ? n->left : n->right;
        }
        return nullptr;
    }
    template <class Q> iterator find(Q const& key) const { return iterator(findNode(key)); }

    // The node of key, else the one with the greatest key below it, else (every key
    // is greater) the one with the smallest key; null for an empty map.
    template <class Q> CNode* findNodeEqualOrSmaller(Q const& key) const {
        if (!root) return nullptr;
        CNodeBase* kept = root;
        for (CNodeBase* n = root; n;) {
            const int c = compareMapKeys(static_cast<CNode*>(n)->key, key);
            if (c == 0) return static_cast<CNode*>(n);
            if (c > 0) {
                n = n->left;
            } else {
                kept = n;
                n = n->right;
            }
        }
        if (compareMapKeys(static_cast<CNode*>(kept)->key, key) <= 0) return static_cast<CNode*>(kept);
        return static_cast<CNode*>(leftmost(root));
    }

    template <class Q> void erase(Q const& key) {
        CNode* node = findNode(key);
        if (!node) return;
        deleteNode(node);
        destroyNode(node);
        --count;
    }
    void erase(iterator it) {
        if (!it.getNode()) return;
        deleteNode(it.getNode());
        destroyNode(it.getNode());
        --count;
    }

    void clear() {
        freeAllChilds(rootNode());
        root = nullptr;
        count = 0;
    }

    iterator begin() const { return iterator(static_cast<CNode*>(leftmost(root))); }
    iterator end() const { return iterator(); }
    iterator back() const { return iterator(static_cast<CNode*>(rightmost(root))); }

    int getCount() const { return count; }
    bool isEmpty() const { return count == 0; }

    // Frees a subtree after its children: value destroyed, then key, then the block.
    static void freeAllChilds(CNode* node) {
        if (!node) return;
        freeAllChilds(static_cast<CNode*>(node->left));
        freeAllChilds(static_cast<CNode*>(node->right));
        destroyNode(node);
    }
    // Deep copy of a subtree with the same shape and colours.
    static CNode* copyNode(CNode const* node, CNode* parent) {
        if (!node) return nullptr;
        CNode* copy = ::new (A::allocate(sizeof(CNode))) CNode(*node);
        copy->colour = node->colour;
        copy->parent = parent;
        copy->left = copyNode(static_cast<CNode const*>(node->left), copy);
        copy->right = copyNode(static_cast<CNode const*>(node->right), copy);
        return copy;
    }

protected:
    CNode* rootNode() const { return static_cast<CNode*>(root); }
    static void destroyNode(CNode* node) {
        node->~CNode();
        A::release(node);
    }

    int count = 0;
};

// The framework's ordered map; see CMapBase.
template <class K, class V, class A = CZekMemAllocator, class S = CString>
class CMap : public CMapBase<K, V, A, S> {};

} // namespace zek

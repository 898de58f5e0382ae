/*
 * Checks CMap, a red-black tree map, for its tree rules, its ordering and the stability of its
 * nodes. checkSubtree and isValidTree inspect the links, colours, key order and count directly,
 * and the tests call them after inserts, erases and copies, so a wrong rotation or recolouring
 * shows up near its cause. Other tests compare the map with std::map, hold on to node and value
 * addresses across removals, and cover copying, destruction order and several key types.
 */
#include "CMap.h"
#include "CString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace zek::map_test {
namespace {

using Node = CMapFuncClass::CNode;

// Checks every tree invariant and returns the black height, or -1 with a message.
template <class Map> int checkSubtree(Node const* n, Node const* parent, std::string& error) {
    // An empty subtree counts as one black node, so a single black leaf has height 2 and a red one
    // height 1.
    if (!n) return 1;
    if (n->parent != parent) error = "parent link disagrees with child link";
    if (n->colour != CMapFuncClass::Red && n->colour != CMapFuncClass::Black) error = "bad colour";
    if (n->colour == CMapFuncClass::Red) {
        if ((n->left && n->left->colour == CMapFuncClass::Red) ||
            (n->right && n->right->colour == CMapFuncClass::Red))
            error = "red node with a red child";
    }
    using TNode = typename Map::CNode;
    // Compares with the direct children only; order across deeper levels is covered by the
    // in-order walk in isValidTree. The links point to the base node, so the cast is needed to
    // reach the key.
    if (n->left &&
        !(compareMapKeys(static_cast<TNode const*>(n->left)->key, static_cast<TNode const*>(n)->key) < 0))
        error = "left child not smaller";
    if (n->right &&
        !(compareMapKeys(static_cast<TNode const*>(n->right)->key, static_cast<TNode const*>(n)->key) > 0))
        error = "right child not greater";
    const int lh = checkSubtree<Map>(n->left, n, error);
    const int rh = checkSubtree<Map>(n->right, n, error);
    // A problem is noted in error and the walk goes on, so a later finding replaces an earlier
    // one. The left height is passed up even when the two sides differ, and the caller has to look
    // at error.
    if (lh != rh) error = "black heights differ";
    return lh + (n->colour == CMapFuncClass::Black ? 1 : 0);
}

template <class Map>::testing::AssertionResult isValidTree(Map const& map) {
    std::string error;
    Node const* root = map.getRoot();
    if (root && root->colour != CMapFuncClass::Black) error = "red root";
    checkSubtree<Map>(root, nullptr, error);
    int walked = 0;
    // Looks one entry ahead with a copy of the iterator. Strictly ascending neighbours rule out
    // both wrong order and duplicate keys.
    for (auto it = map.begin(); it != map.end(); ++it) {
        ++walked;
        auto next = it;
        ++next;
        if (next != map.end() && !(compareMapKeys(it->key, next->key) < 0))
            error = "in-order walk not ascending";
    }
    if (walked != map.getCount()) error = "count differs from the number of nodes";
    if (error.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
}

template <class Map> void expectSameShape(Node const* a, Node const* b) {
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a) return;
    using TNode = typename Map::CNode;
    // Equal content in different nodes is what makes it a deep copy; a shared node would fail
    // here.
    EXPECT_NE(a, b);
    EXPECT_EQ(static_cast<TNode const*>(a)->key, static_cast<TNode const*>(b)->key);
    EXPECT_EQ(static_cast<TNode const*>(a)->value, static_cast<TNode const*>(b)->value);
    EXPECT_EQ(a->colour, b->colour);
    expectSameShape<Map>(a->left, b->left);
    expectSameShape<Map>(a->right, b->right);
}

TEST(CMap, AscendingInsertsGiveValidTreeAndOrderedWalk) {
    CMap<int, int> m;
    // Ascending keys all go to the right, which without rebalancing would make a plain chain.
    for (int k = 1; k <= 7; ++k)
        m[k] = k * 10;
    EXPECT_TRUE(isValidTree(m));
    EXPECT_EQ(m.getCount(), 7);
    auto it = m.begin();
    for (int k = 1; k <= 7; ++k, ++it) {
        ASSERT_NE(it, m.end());
        EXPECT_EQ(it->key, k);
        EXPECT_EQ(it->value, k * 10);
    }
    EXPECT_EQ(it, m.end());
    EXPECT_EQ(m.back()->key, 7);
}

TEST(CMap, SubscriptAndInsertNodeInsertOnlyWhenMissing) {
    CMap<int, CString> m;
    EXPECT_EQ(m.begin(), m.end());
    EXPECT_EQ(m.back(), m.end());
    CString& v = m[3];
    EXPECT_EQ(v.getLength(), 0); // class values start default-constructed
    EXPECT_EQ(m.getCount(), 1);
    v = "three";
    // A second subscript finds the existing entry, so the reference taken earlier still points at
    // the stored value.
    EXPECT_EQ(&m[3], &v);
    EXPECT_EQ(m.getCount(), 1);

    auto* n = m.insertNode(5);
    EXPECT_EQ(m.insertNode(5), n);
    EXPECT_EQ(m.getCount(), 2);
    EXPECT_EQ(m.findNode(3)->value, "three");
    // findNode reports a missing key as null, find as the end iterator; neither inserts it.
    EXPECT_EQ(m.findNode(4), nullptr);
    EXPECT_EQ(m.find(4), m.end());
}

TEST(CMap, EraseKeepsOtherEntriesInPlace) {
    CMap<int, int> m;
    for (int k = 0; k < 15; ++k)
        m[k] = k;
    // Remembers where each value lives, so that a removal which moved other entries would be
    // noticed.
    std::map<int, int*> where;
    for (int k = 0; k < 15; ++k)
        where[k] = &m[k];

    Node const* root = m.getRoot();
    ASSERT_TRUE(root->left && root->right);
    // A root with two children is the hard case: another node has to take its place by relinking,
    // not by copying its key and value over.
    const int rootKey = static_cast<CMap<int, int>::CNode const*>(root)->key;
    m.erase(rootKey);
    where.erase(rootKey);
    EXPECT_TRUE(isValidTree(m));
    for (auto const& [k, p] : where)
        EXPECT_EQ(&m.findNode(k)->value, p);

    m.erase(100); // absent
    EXPECT_EQ(m.getCount(), 14);

    // Walks the remembered keys rather than the map, as the map changes with each erase.
    for (auto const& [k, p] : where)
        m.erase(k);
    EXPECT_EQ(m.getRoot(), nullptr);
    EXPECT_EQ(m.getCount(), 0);
}

TEST(CMap, RandomOperationsMatchStdMapAndNodesNeverMove) {
    // The fixed seed repeats the same run, so a failing step can be reproduced.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> keyDist(0, 599);
    CMap<int, long> m;
    std::map<int, long> oracle;
    std::map<int, CMap<int, long>::CNode*> nodeOf;

    for (int step = 0; step < 20000; ++step) {
        const int k = keyDist(rng);
        // Two of three steps insert, so about 400 of the 600 keys are present once the run has
        // settled, and both new and repeated inserts occur often.
        if (rng() % 3 != 0) {
            auto* node = m.insertNode(k);
            auto known = nodeOf.find(k);
            if (known != nodeOf.end()) {
                ASSERT_EQ(node, known->second) << "node of " << k << " moved";
            }
            nodeOf[k] = node;
            node->value = step;
            oracle[k] = step;
        } else {
            m.erase(k);
            oracle.erase(k);
            // Forgotten together with the entry, because a later insert of the same key may get a
            // different node.
            nodeOf.erase(k);
        }
        // The check visits the whole tree, so it runs on every 500th step, 40 times in all.
        if (step % 500 == 0) {
            ASSERT_TRUE(isValidTree(m)) << "step " << step;
        }
    }
    ASSERT_TRUE(isValidTree(m));
    ASSERT_EQ(m.getCount(), (int)oracle.size());
    auto it = m.begin();
    for (auto const& [k, v] : oracle) {
        ASSERT_NE(it, m.end());
        EXPECT_EQ(it->key, k);
        EXPECT_EQ(it->value, v);
        EXPECT_EQ(it.getNode(), nodeOf[k]);
        ++it;
    }
    EXPECT_EQ(it, m.end());

    // Drain in random order, validating as the tree shrinks.
    std::vector<int> keys;
    for (auto const& [k, v] : oracle)
        keys.push_back(k);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (size_t i = 0; i < keys.size(); ++i) {
        m.erase(keys[i]);
        if (i % 37 == 0) {
            ASSERT_TRUE(isValidTree(m));
        }
    }
    EXPECT_EQ(m.getRoot(), nullptr);
    EXPECT_EQ(m.getCount(), 0);
}

TEST(CMap, EveryInsertAndEraseOrderOfSmallTreesStaysValid) {
    // All 5040 orders of 7 keys cover every small shape, root removals included.
    std::vector<int> order{1, 2, 3, 4, 5, 6, 7};
    // next_permutation stops after the last order in sequence, so the start must be ascending for
    // all 5040 to be visited.
    do {
        CMap<int, int> m;
        for (int k : order) {
            m[k] = k;
            ASSERT_TRUE(isValidTree(m));
        }
        std::vector<int> eraseOrder(order.rbegin(), order.rend());
        // Reverses the insert order and then rotates it by the first key, with 7 counting as 0.
        // For 1 to 7 this erases 6, 5, 4, 3, 2, 1, 7.
        std::rotate(eraseOrder.begin(), eraseOrder.begin() + order[0] % 7, eraseOrder.end());
        for (int k : eraseOrder) {
            m.erase(k);
            ASSERT_TRUE(isValidTree(m));
        }
        ASSERT_EQ(m.getRoot(), nullptr);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(CMap, FindNodeEqualOrSmaller) {
    CMap<double, int> m;
    EXPECT_EQ(m.findNodeEqualOrSmaller(1.0), nullptr);
    for (double k : {1.0, 2.0, 4.0})
        m[k] = 0;
    // An exact hit returns itself, and a gap returns the next smaller key, as 3.0 gives 2.0. Below
    // the smallest key the smallest is returned, so 0.5 gives 1.0; null comes back just for the
    // empty map above.
    struct Case {
        double key, expected;
    } cases[] = {{2.0, 2.0}, {3.0, 2.0}, {10.0, 4.0}, {0.5, 1.0}, {1.0, 1.0}, {4.0, 4.0}, {1.5, 1.0}};
    for (Case const& c : cases)
        EXPECT_EQ(m.findNodeEqualOrSmaller(c.key)->key, c.expected) << c.key;

    EXPECT_EQ(m.findNode(std::nan("")), nullptr); // no key equals NaN
}

TEST(CMap, CopyAndAssignKeepShapeColoursAndCount) {
    CMap<int, int> src;
    // 41 is prime, so the 40 products give 40 different keys in scattered order. The erases below
    // take out 14 of them and leave 26.
    for (int k = 0; k < 40; ++k)
        src[(k * 17) % 41] = k;
    for (int k = 0; k < 40; k += 3)
        src.erase((k * 17) % 41);

    CMap<int, int> copy(src);
    EXPECT_EQ(copy.getCount(), src.getCount());
    expectSameShape<CMap<int, int>>(copy.getRoot(), src.getRoot());
    EXPECT_TRUE(isValidTree(copy));

    // Filled beforehand to show that assignment discards the old entries.
    CMap<int, int> assigned;
    for (int k = 100; k < 110; ++k)
        assigned[k] = k;
    assigned = src;
    EXPECT_EQ(assigned.getCount(), src.getCount());
    expectSameShape<CMap<int, int>>(assigned.getRoot(), src.getRoot());
    EXPECT_EQ(assigned.findNode(100), nullptr);

    // Deep copies: changing one leaves the others alone.
    copy[1] = -1;
    // Keys 1 and 2 both survive the erases in src (they come from k = 29 and k = 17), so the
    // checks below look at entries that really exist.
    copy.erase(2);
    EXPECT_NE(src.findNode(2), nullptr);
    EXPECT_NE(src[1], -1);

    assigned.clear();
    EXPECT_EQ(assigned.getRoot(), nullptr);
    EXPECT_EQ(assigned.getCount(), 0);
    EXPECT_EQ(assigned.begin(), assigned.end());
    assigned[5] = 5;
    EXPECT_TRUE(isValidTree(assigned));

    CMap<int, int> empty;
    src = empty;
    EXPECT_EQ(src.getCount(), 0);
    EXPECT_EQ(src.getRoot(), nullptr);
}

TEST(CMap, NestedMapValuesAreCopiedDeeplyAndFreed) {
    CMap<CString, CMap<int, CString>> m;
    m["a"][1] = "one";
    m["a"][2] = "two";
    m["b"][7] = "seven";
    CMap<CString, CMap<int, CString>> copy(m);
    m["a"][1] = "changed";
    EXPECT_EQ(copy["a"][1], "one");
    EXPECT_EQ(copy.findNode("b")->value.getCount(), 1);
}

// Removal destroys the value, then the key.
struct Noisy {
    static inline std::vector<int> log;
    int v = 0;
    Noisy() = default;
    Noisy(int i) : v(i) {}
    Noisy(Noisy const& o) : v(o.v) {}
    ~Noisy() { log.push_back(v); }
    int compare(Noisy const& o) const { return v < o.v ? -1 : (v > o.v ? 1 : 0); }
};

TEST(CMap, RemovalDestroysValueThenKey) {
    CMap<Noisy, Noisy> m;
    m[Noisy(1)].v = 100;
    // Building the entry destroyed temporaries too, so the log is emptied to record the erase
    // alone.
    Noisy::log.clear();
    m.erase(Noisy(1));
    // The searched temporary is destroyed after the call.
    ASSERT_GE(Noisy::log.size(), 2u);
    // The value was set to 100 and the key is 1, so the first two log entries tell the order of
    // destruction.
    EXPECT_EQ(Noisy::log[0], 100);
    EXPECT_EQ(Noisy::log[1], 1);
}

TEST(CMap, PointerKeysOrderByAddress) {
    int objects[8];
    CMap<cptr<int*>, int> m;
    // Inserted out of order; addresses within one array rise with the index, so the walk has to
    // give the indexes ascending.
    for (int i : {5, 1, 7, 0, 3})
        m[&objects[i]] = i;
    std::vector<int> order;
    for (auto it = m.begin(); it != m.end(); ++it)
        order.push_back(it->value);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 5, 7}));
    EXPECT_EQ(m.findNode(&objects[3])->value, 3);
    EXPECT_EQ(m.findNode(&objects[4]), nullptr);
}

TEST(CMap, StringKeysCompareByCodeAcrossWidths) {
    CMap<CString, int> m;
    m["a"] = 1;
    m["B"] = 2;
    EXPECT_EQ(m.begin()->key, "B"); // code 66 sorts before 97

    CString wide(L"abc");
    ASSERT_TRUE(wide.isWide());
    m["abc"] = 3;
    // A wide and a narrow string with the same characters are the same key: insertNode returns the
    // existing node and the count stays at 3.
    EXPECT_EQ(m.insertNode(wide), m.findNode("abc"));
    EXPECT_EQ(m.getCount(), 3);
    EXPECT_EQ(m.findNode("ab"), nullptr);
}

} // namespace
} // namespace zek::map_test

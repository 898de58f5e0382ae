/*
 * Rebalances a red-black tree and walks it in order, working on links and colours alone; the map
 * template compares the keys and owns the nodes. An insertion links a red leaf and then calls
 * insertFixup. A removal goes through deleteNode, which calls deleteFixup while the node is still
 * linked, and the caller frees the node afterwards. Both repairs rotate through replaceChild,
 * which also keeps root current.
 */
#include "CMap.h"

namespace zek {

namespace {
// A missing child counts as black, so the repairs can test absent uncles and nephews without a
// null check.
inline bool isRed(CMapFuncClass::CNode const* n) {
    return n && n->colour == CMapFuncClass::Red;
}
inline bool isBlack(CMapFuncClass::CNode const* n) {
    return !isRed(n);
}
} // namespace

CMapFuncClass::CNode* CMapFuncClass::leftmost(CNode* n) {
    if (n)
        while (n->left)
            n = n->left;
    return n;
}

CMapFuncClass::CNode* CMapFuncClass::rightmost(CNode* n) {
    if (n)
        while (n->right)
            n = n->right;
    return n;
}

// Without a right subtree the successor is the first ancestor reached from its left side. In a
// tree of 1, 2, 3 rooted at 2, next(1) is 2, and next(3) climbs past the root to null.
CMapFuncClass::CNode* CMapFuncClass::next(CNode* n) {
    if (n->right) return leftmost(n->right);
    CNode* p = n->parent;
    while (p && n == p->right) {
        n = p;
        p = p->parent;
    }
    return p;
}

CMapFuncClass::CNode* CMapFuncClass::prev(CNode* n) {
    if (n->left) return rightmost(n->left);
    CNode* p = n->parent;
    while (p && n == p->left) {
        n = p;
        p = p->parent;
    }
    return p;
}

// Sets only the downward link; the caller must set the parent of newChild itself.
void CMapFuncClass::replaceChild(CNode* parent, CNode* oldChild, CNode* newChild) {
    if (!parent)
        root = newChild;
    else if (parent->left == oldChild)
        parent->left = newChild;
    else
        parent->right = newChild;
}

void CMapFuncClass::rotateLeft(CNode* x) {
    CNode* y = x->right;
    x->right = y->left;
    if (y->left) y->left->parent = x;
    y->parent = x->parent;
    replaceChild(x->parent, x, y);
    y->left = x;
    x->parent = y;
}

void CMapFuncClass::rotateRight(CNode* x) {
    CNode* y = x->left;
    x->left = y->right;
    if (y->right) y->right->parent = x;
    y->parent = x->parent;
    replaceChild(x->parent, x, y);
    y->right = x;
    x->parent = y;
}

void CMapFuncClass::insertFixup(CNode* n) {
    for (;;) {
        CNode* p = n->parent;
        if (!p) {
            n->colour = Black;
            return;
        }
        if (p->colour == Black) return;
        CNode* g = p->parent; // exists: a red node is never the root
        CNode* u = p == g->left ? g->right : g->left;
        // A red uncle allows recolouring alone, but g is now red and may clash with its own
        // parent, so the check moves up two levels.
        if (isRed(u)) {
            p->colour = Black;
            u->colour = Black;
            g->colour = Red;
            n = g;
            continue;
        }
        // An inner grandchild is first turned outward, so that one rotation at g finishes.
        // Inserting 1, 3, 2 rotates 3 below 2, then 1 below 2, leaving 2 black over two red nodes.
        if (p == g->left && n == p->right) {
            rotateLeft(p);
            n = p;
        } else if (p == g->right && n == p->left) {
            rotateRight(p);
            n = p;
        }
        p = n->parent;
        p->colour = Black;
        g->colour = Red;
        if (n == p->left)
            rotateRight(g);
        else
            rotateLeft(g);
        return;
    }
}

void CMapFuncClass::deleteNode(CNode* z) {
    if (z->left && z->right) {
        // Trade places with the in-order successor by relinking, so that no key
        // or value has to move.
        CNode* y = leftmost(z->right);
        // Colours stay with the positions, so the swap itself breaks no balance and only the
        // successor's old place is lost.
        const int colour = z->colour;
        z->colour = y->colour;
        y->colour = colour;

        CNode* zp = z->parent;
        CNode* zl = z->left;
        CNode* zr = z->right;
        CNode* yp = y->parent;
        CNode* yr = y->right;

        y->parent = zp;
        replaceChild(zp, z, y);
        y->left = zl;
        zl->parent = y;
        // When the successor is the direct right child, the general branch would make y its own
        // child.
        if (y == zr) {
            y->right = z;
            z->parent = y;
        } else {
            y->right = zr;
            zr->parent = y;
            yp->left = z;
            z->parent = yp;
        }
        z->left = nullptr;
        z->right = yr;
        if (yr) yr->parent = z;
    }

    CNode* x = z->right ? z->right : z->left;
    // Runs before the unlinking because deleteFixup finds the side and the sibling through z's
    // links. It leaves any parent of z black, so a red x can take the place of z.
    if (z->colour == Black) deleteFixup(z);

    CNode* p = z->parent;
    if (x) x->parent = p;
    replaceChild(p, z, x);
    if (!p && x) x->colour = Black;
}

void CMapFuncClass::deleteFixup(CNode* n) {
    while (CNode* p = n->parent) {
        const bool onLeft = n == p->left;
        CNode* s = onLeft ? p->right : p->left;
        // Rotating a red sibling up gives n a black one, which the cases below require.
        if (isRed(s)) {
            s->colour = Black;
            p->colour = Red;
            if (onLeft)
                rotateLeft(p);
            else
                rotateRight(p);
            s = onLeft ? p->right : p->left;
        }
        CNode* nearChild = onLeft ? s->left : s->right;
        CNode* farChild = onLeft ? s->right : s->left;
        if (isBlack(nearChild) && isBlack(farChild)) {
            // This evens out the two sides under p. A red p turned black makes up for the loss;
            // otherwise the whole subtree is one black short and the loop goes on from p.
            s->colour = Red;
            if (p->colour == Red) {
                p->colour = Black;
                return;
            }
            n = p;
            continue;
        }
        if (isBlack(farChild)) {
            s->colour = Red;
            nearChild->colour = Black;
            if (onLeft)
                rotateRight(s);
            else
                rotateLeft(s);
            s = onLeft ? p->right : p->left;
            farChild = onLeft ? s->right : s->left;
        }
        // With 2 over 1 and 3, all black, and a red 4 under 3, removing 1 raises 3 to the root
        // with 2 and 4 black below it.
        s->colour = p->colour;
        p->colour = Black;
        farChild->colour = Black;
        if (onLeft)
            rotateLeft(p);
        else
            rotateRight(p);
        return;
    }
}

} // namespace zek

/*
 * Resolves textual paths to objects of a tree, or to the full names such objects would have. A
 * lookup takes its start from choosePathStart, scans the path character by character and lets
 * getNamedChild resolve each element. A '.' ends an element, '^' goes to the parent and '/'
 * returns to the root. findObjectInternal follows shortcuts and gives null for a missing object,
 * while buildObjectName follows none and can name objects that do not exist yet.
 */
#include "CObject.h"

namespace zek {

namespace {

// Shortcuts followed in one lookup before it gives up.
constexpr int MaxShortcuts = 10;

// The start of a path: the object and the position where scanning begins; null
// object when the path leads nowhere.
struct PathStart {
    CObject* object;
    int pos;
};

// Reads path[0], so callers reject an empty path first. A plain "a.b" starts at the root; only a
// leading '.' or '^' makes a path relative to self. That character is not skipped, as the scanning
// loops handle it.
PathStart choosePathStart(CObject const* self, CString const& path) {
    const int first = path[0];
    if (first == '.' || first == '^') return {const_cast<CObject*>(self), 0};
    if (path.isBeginningEqual(names::PathShared))
        return {CObject::SharedObject.get(), names::PathSharedLength};
    return {self->getRoot(), 0};
}

// N of a "#+N" / "#-N" / "#N" suffix: an optional '-', an optional hex prefix,
// then digits and nothing else.
bool readIndex(CString const& text, int& value) {
    bool ok = false;
    value = text.getInt(0, &ok);
    return ok;
}

} // namespace

// lasting is only ever set to false here, for a path through the shared object or a shortcut, so
// the caller must set it to true beforehand. Example: ".a.b" meets an empty element at 0, finds a
// at the second '.', and b at the end of the text.
CObject* CObject::findObjectInternal(CString const& path, bool* lasting) const {
    if (path.isEmpty()) return nullptr;
    PathStart start = choosePathStart(this, path);
    if (lasting && start.pos > 0) *lasting = false;
    CObject* current = start.object;
    if (!current) return nullptr;

    CString rewritten; // the path after a shortcut was followed
    CString const* p = &path;
    int len = p->getLength();
    int nameStart = start.pos;
    int shortcuts = 0;
    // There is no end condition because the position just past the text acts as the separator that
    // closes the last element.
    for (int i = start.pos;; ++i) {
        const int c = i < len ? (*p)[i] : 0;
        if (i < len && c == '/') {
            // A name directly before '/' is not looked up: "a/b" finds b under the root whether or
            // not a exists.
            current = root_;
            nameStart = i + 1;
        } else if (i < len && c == '^') {
            current = current->parent_;
            if (!current) return nullptr;
            if (i == len - 1) return current;
            nameStart = i + 1;
        } else if (i >= len || c == '.') {
            if (i > nameStart) {
                current = current->getNamedChild(p->substr(nameStart, i - nameStart));
                if (!current) return nullptr;
                if (current->shortcut_) {
                    if (lasting) *lasting = false;
                    // The eleventh shortcut ends the lookup, so shortcuts that lead to each other
                    // cannot loop for ever.
                    if (shortcuts == MaxShortcuts) return nullptr;
                    ++shortcuts;
                    // Built in next first, because p may already point to rewritten. Target "x.y"
                    // with the rest ".c" gives "x.y.c".
                    CString next(current->getStringAttribute(names::AttrTarget));
                    if (i < len) next += p->substr(i);
                    rewritten = next;
                    p = &rewritten;
                    len = p->getLength();
                    // A shortcut without a target, and with nothing after it, is itself the
                    // result.
                    if (len == 0) return current;
                    // Scanning restarts on the target, relative to the shortcut.
                    nameStart = 0;
                    // The loop's increment brings this to 0. choosePathStart is not asked again,
                    // so a shared prefix in a target has no special meaning.
                    i = -1;
                    continue;
                }
            }
            if (i >= len) return current;
            nameStart = i + 1;
        }
    }
}

// Picks one of several children with the same name. With indices 0, 2 and 5 in map order, "b"
// gives 0, "b#" gives 5, "b#+1" and "b#-1" both give 2, and "b#5" gives exactly 5.
CObject* CObject::getNamedChild(CString const& element) const {
    enum { FromLowest, FromHighest, Exact } mode = FromLowest;
    int n = 0;
    CString base;
    CString const* key = &element;
    const int hash = element.findChar('#');
    if (hash >= 0) {
        base = element.substr(0, hash);
        key = &base;
        const CString suffix = element.substr(hash + 1);
        if (suffix.isEmpty()) {
            mode = FromHighest;
        } else if (suffix[0] == '+' || suffix[0] == '-') {
            mode = suffix[0] == '+' ? FromLowest : FromHighest;
            if (!readIndex(suffix.substr(1), n)) return nullptr;
        } else {
            mode = Exact;
            if (!readIndex(suffix, n)) return nullptr;
        }
    }

    auto* entry = namedChilds_.findNode(*key);
    if (!entry || entry->value.isEmpty()) return nullptr;
    auto const& same = entry->value;
    if (mode == Exact) {
        auto* node = same.findNode(n);
        return node ? node->value.get() : nullptr;
    }
    auto it = mode == FromLowest ? same.begin() : same.back();
    // Counts on a step past either end leaving it equal to end(), which turns a too large N into
    // null.
    for (int k = 0; k < n && it != same.end(); ++k) {
        if (mode == FromLowest)
            ++it;
        else
            --it;
    }
    return it != same.end() ? it->value.get() : nullptr;
}

// If w holds a but a has no b, ".a.b.c" asked of w, with full name "w", gives "w.a.b.c": the first
// missing element and all after it are appended as text.
CString CObject::buildObjectName(CString const& path) const {
    if (path.isEmpty()) return CString();
    PathStart start = choosePathStart(this, path);
    CObject* current = start.object;
    if (!current) return CString();

    const int len = path.getLength();
    int nameStart = start.pos;
    for (int i = start.pos; i < len; ++i) {
        const int c = path[i];
        if (c == '/') {
            current = root_;
            nameStart = i + 1;
        } else if (c == '^') {
            current = current->parent_;
            if (!current) return CString();
            if (i == len - 1) return current->getFullName();
            nameStart = i + 1;
        } else if (c == '.') {
            if (i == nameStart) {
                if (i == len - 1) return current->getFullName();
                nameStart = i + 1;
                continue;
            }
            CObject* child = current->getNamedChild(path.substr(nameStart, i - nameStart));
            if (!child) return current->getFullName() + "." + path.substr(nameStart);
            current = child;
            nameStart = i + 1;
        }
    }
    // No element is left to name, as for the path "/".
    if (nameStart >= len) return CString();
    const CString last = path.substr(nameStart);
    if (CObject* child = current->getNamedChild(last)) return child->getFullName();
    return current->getFullName() + "." + last;
}

// Unlike buildObjectName this follows shortcuts, and it gives an empty name when the object does
// not exist.
void CObject::expandObjectName(CString const& path, CString& name) const {
    CObject* found = findObjectInternal(path);
    name = found ? found->getFullName() : CString::EmptyString;
}

} // namespace zek

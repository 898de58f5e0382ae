#pragma once
#include "CObject.h"

namespace zek {

// The last path looked up from one object, with its answer: asking again costs a
// comparison instead of a walk down the tree, while the tree has not changed
// (CObject::getTreeGeneration). Paths through shortcuts or into the shared tree are
// looked up every time. Not thread-safe: one owner uses it.
class CPathCache {
public:
    // What from->findObjectInternal(path) answers now.
    CObject* find(CObject const* from, CString const& path);

private:
    CObject const* from_ = nullptr;
    unsigned long long generation_ = 0;
    CString path_;
    CObject* found_ = nullptr;
};

} // namespace zek

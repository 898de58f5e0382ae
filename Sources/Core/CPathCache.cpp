#include "CPathCache.h"

namespace zek {

CObject* CPathCache::find(CObject const* from, CString const& path) {
    // Read first: a change made during the walk leaves the answer unremembered.
    const unsigned long long generation = from->getTreeGeneration();
    if (from == from_ && generation == generation_ && path == path_) return found_;
    bool lasting = true;
    CObject* found = from->findObjectInternal(path, &lasting);
    from_ = nullptr;
    if (!lasting) return found;
    from_ = from;
    generation_ = generation;
    path_ = path;
    found_ = found;
    return found;
}

} // namespace zek

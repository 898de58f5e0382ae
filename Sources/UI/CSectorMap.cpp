#include "CSectorMap.h"

namespace zek {

void CSectorMap::moveView(void*, CRectangle const& oldArea, CRectangle const&) {
    markDirty(oldArea);
}

void CSectorMap::deleteView(void*, CRectangle const& area) {
    markDirty(area);
}

void CSectorMap::clearSnapshot(CRectangle const& area, void*) {
    markDirty(area);
}

void CSectorMap::markDirty(CRectangle const& area) {
    if (!area.isDegenerate()) dirtyAreas_.add(area);
}

} // namespace zek

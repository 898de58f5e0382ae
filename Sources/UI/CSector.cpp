/*
 * Places a sector in the window's grid, allocates its two tile bitmaps and looks up its view
 * groups by z-index.
 */
#include "CSector.h"

#include "CErrorCode.h"

namespace zek {

// Coordinates (3, 2) give the pixelRect (384, 256, 128, 128).
long CSector::init(CPointInt const& coords) {
    position = coords;
    pixelRect = CRectangleInt(coords.x * Size, coords.y * Size, Size, Size);
    if (long err = bitmap.resize(Size, Size)) return ZEK_PASS_ERROR(err, "UI/CSector");
    if (long err = snapshot.resize(Size, Size)) return ZEK_PASS_ERROR(err, "UI/CSector");
    return 0;
}

// Unlike group(), this lookup adds no group when the z-index is absent.
CSector::ViewList* CSector::findGroup(int zIndex) const {
    auto* node = viewsByZIndex.findNode(zIndex);
    return node ? &node->value : nullptr;
}

} // namespace zek

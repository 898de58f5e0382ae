#pragma once
#include "CArray.h"
#include "CLinearBitmap.h"
#include "CMap.h"
#include "CRectangle.h"
#include "CString.h"

namespace zek {

class CViewBasePlacement;

// One 128 x 128 pixel tile of a window: its pixels as the window shows them, a
// snapshot of its leading static views, the views that touch it grouped by
// z-index, and the draw context through which views draw into it.
//
// Ownership: owned by its sector map; owns its bitmaps and lists. Views are
// neither owned nor retained: the map drops a view from its sectors when the view
// moves away or is released.
// Thread: lists and membership change on the main thread; a render thread draws
// one sector at a time (its bitmaps, target, colour state and clip).
class CSector : public CCheckedObject {
public:
    static constexpr int Size = 128;
    // Views sharing a z-index, in insertion order.
    using ViewList = CArray<CViewBasePlacement*, 32>;

    CSector() = default;
    CSector(CSector const&) = delete;
    CSector& operator=(CSector const&) = delete;

    // Sizes the bitmap and the snapshot at (column, row); an error when memory runs
    // out.
    long init(CPointInt const& position);

    // The group of a z-index, or null when the sector has none.
    ViewList* findGroup(int zIndex) const;
    ViewList& group(int zIndex) { return viewsByZIndex.insertNode(zIndex)->value; }

    // The sector's pixels, handed to the window on paint.
    CLinearBitmapDC bitmap;
    // Union of the dirty rectangles since the last drawing (window pixels); empty
    // when clean.
    CRectangle updateArea;
    // The pixels of the leading static views, valid while staticViews is not empty.
    CLinearBitmap snapshot;
    CArray<CViewBasePlacement*, 32> staticViews;
    CMap<int, ViewList> viewsByZIndex;
    // The views drawn in this pass, bottom to top.
    CArray<CViewBasePlacement*, 32> drawList;

    // --- Draw context ---
    // Where views draw: the bitmap, or a layer while a view draws with opacity or a
    // transition.
    CLinearBitmap* targetBitmap = nullptr;
    // (column x 128, row x 128, 128, 128): window pixels of the sector.
    CRectangleInt pixelRect;
    // The view state being drawn: the index of its colour state in the view's
    // colour table, and its image-set range.
    int colorState = 0;
    CString imageSetRange;
    // The part of the sector drawn in this pass, in sector pixels.
    CRectangleInt clipRect;
    // (column, row) in the window's grid of sectors.
    CPointInt position;
    CLinearBitmap opacityLayer;
    CLinearBitmap transitionLayers[2];
};

} // namespace zek

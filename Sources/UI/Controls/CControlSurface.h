#pragma once
#include "CControlSurfaceVisual.h"

namespace zek {

// The control surface ("ui:control-surface"): the view on which the points of its
// layers ("ui:control-surface-layer" children) are shown and edited. The product
// uses two, both as rows of sliders: the band gains and the output gain. Owned by
// its parent in the tree; UI thread.
class CControlSurface : public CControlSurfaceVisual {
public:
    static CObject* create();
    ~CControlSurface() override;
};

} // namespace zek

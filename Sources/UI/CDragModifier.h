#pragma once
#include "CObject.h"

namespace zek {

// Shapes drag movement over a normalised range by a two-piece power curve through
// (threshold, threshold): 1/"scale-power1" below the threshold, 1/"scale-power2"
// above, so that one part of the range moves finely and the other coarsely. The
// threshold must lie strictly between 0 and 1 and the powers be above 0; other
// values leave the movement unshaped. Owned by its parent; UI thread only.
class CDragModifier : public CObject {
public:
    static CObject* create();

    long init() override;
    // The curve at value (clamped to 0..1).
    double modifyValue(double value) const;
    // How far the curve moves between value and value + delta; logged.
    double modifyDelta(double value, double delta) const;

private:
    double scalePower1_ = 0.0;
    double scalePower2_ = 0.0;
    double scaleThreshold_ = 0.0;
};

} // namespace zek

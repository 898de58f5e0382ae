#pragma once
#include "CArray.h"
#include "CView.h"

namespace zek {

class CUIParam;

// What a graph view asks of the control surface it accompanies: whether a
// parameter's point may be scaled, the colourised-band flag, where a point lies
// on the spectrum, the selected points and a refresh of the glued positions.
// Implemented by CControlSurfaceBase. UI thread.
class CControlSurfaceExtern : public CView {
public:
    virtual bool canScalePoint(CUIParam* param, int point) = 0;
    virtual bool getIsColorizedBandsEnable() const = 0;
    virtual double getPointSpectrumPos(int point) = 0;
    // Updates current (and previous, when it changed) in place; true on a change.
    virtual bool getSelectedPointIndices(int extraPoint, CArray<int, 32>& current, CArray<int, 32>& previous) = 0;
    virtual long updateGraphs() = 0;
};

} // namespace zek

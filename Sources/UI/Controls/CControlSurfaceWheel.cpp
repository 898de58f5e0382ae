// The mouse wheel and the two extra mouse buttons over the control surface.
#include "CControlSurfaceEvents.h"

#include <algorithm>
#include <cmath>

#include "CErrorCode.h"
#include "CGlobalSettings.h"
#include "CObjectHandlers.h"
#include "CUIParam.h"
#include "CValueList.h"
#include "WindowNames.h"

// Edits points from the wheel and steps a point's filter mode from the extra buttons. The wheel
// delta becomes a step that is added either to the bandwidth of one or more points or to the
// position of a single slider or simple-xy point, with the result kept in 0..1. Changed points are
// marked with updateLayerPoint and passed on by sendLayerUpdates.
#define SourcePath "UI/Controls/CControlSurfaceWheel"

namespace zek {
namespace {

// Far enough that any draw point counts as the nearest in x.
constexpr double AnyDistance = 1e10;

} // namespace

long CControlSurfaceEvents::onMouseWheel(CAttributeMap& args) {
    auto* settings = dynamic_cast<CGlobalSettings*>(globalSettings.get());
    const double fine = boolArg(args, names::ArgIsShift) && settings ? settings->getShiftKeyPrecision() : 1.0;
    // Shift multiplies in a second factor: delta 1, wheel precision 0.05 and shift precision 0.1
    // give 0.005. Without settings the step is 0.
    const double step = doubleArg(args, names::ArgDelta) * fine * (settings ? settings->getMouseWheelPrecision() : 0.0);

    if (!isSliderMode && (!isSimpleXYParamMode || sweep.hasTempPoint())) {
        // The bandwidth of the hovered point, or of every selected point during a drag.
        if (!isPressed) groupUndo.startCombining();
        CInitArray<CCSPointIndex, 32> targets;
        if (isPressed && selection)
            for (int i = 0; i < selection->getSelectedPointCount(false); ++i)
                targets.add(selection->getSelectedPoint(i, false));
        else
            targets.add(hoveredPoint);
        bool activeRequested = false;
        for (CCSPointIndex const& index : targets) {
            // An undefined or outdated index gives no point and is skipped.
            CCSPointStruct* p = getPointStruct(index);
            if (!p) continue;
            p->bw = std::clamp(p->bw + step, 0.0, 1.0);
            updateLayerPoint(index);
            if (long err = sendLayerUpdates()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            // Outside a drag, a hovered point that is not yet active becomes the active one and
            // the old selection is cleared. During a drag the selection must stay as it is.
            if (!isPressed && !activeRequested && selection && index != selection->getActivePoint()) {
                activeRequested = true;
                selection->clearSelectedPoints(false);
                selection->requestActivePoint(index);
            }
        }
        if (!isPressed) groupUndo.submit(CString());
    } else {
        // The position of the hovered slider, or of the simple-xy point nearest in x.
        CCSPointIndex target;
        if (isSimpleXYParamMode) {
            if (isPressed) return 0;
            const int near = getNearestDrawPoint(doubleArg(args, names::ArgX), doubleArg(args, names::ArgY), true, true,
                                                 AnyDistance, false);
            if (near < 0) return 0;
            target = drawPoints[near].index;
        } else {
            if (!hoveredSlider.isDefined() || isPressed) return 0;
            target = hoveredSlider;
        }
        // The index is checked before its layer is looked at, so a stale slider or point ends up
        // as null and nothing changes.
        CCSPointStruct* p = checkPointIndex(target) && isLayerPickable(target.layer) ? getPointStruct(target) : nullptr;
        if (p) {
            groupUndo.startCombining();
            // A slider with a free x moves along x; with a fixed x, and in simple-xy mode, the
            // step goes to y.
            double& value = !p->isFixedX && !isSimpleXYParamMode ? p->posX : p->posY;
            value = std::clamp(value + step, 0.0, 1.0);
            updateLayerPoint(target);
            // The error is held back so that the weak updates run and the undo group is closed
            // before it is returned.
            const long err = sendLayerUpdates();
            calcWeakUpdates();
            groupUndo.submit(CString());
            if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
    }
    if (hoveredPoint.isDefined())
        if (long err = updateExportedReadouts()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlSurfaceEvents::onMouseXButtonRelease(CAttributeMap& args) {
    if (!hoveredPoint.isDefined() || !checkPointIndex(hoveredPoint)) return 0;
    CCSLayerStruct& l = layers[hoveredPoint.layer];
    CUIParam* mode = l.paramFilterMode;
    auto* list = dynamic_cast<CValueList*>(findObjectInternal(l.filterModeValueList));
    if (!mode || !list) return 0;
    const int current = int(std::lround(double(mode->getRealValue(hoveredPoint.point, -1))));
    // Lead entries do not count as modes: 7 values with 2 lead entries give 4 as the last mode.
    const int last = list->getValues(false).getCount() - list->getLeadCount() - 1;
    int next = current;
    switch (intArg(args, names::ArgXButton)) {
    case 1: ++next; break;
    case 2: --next; break;
    default: break;
    }
    // The mode wraps at both ends: with last 4, stepping up from 4 gives 0 and stepping down from
    // 0 gives 4.
    if (next < 0) next = last;
    if (next > last) next = 0;
    groupUndo.startCombining();
    // The parameter joins the undo group before the new value is written.
    groupUndo.registerParamChange(mode);
    mode->setRealValue(hoveredPoint.point, CSubDouble(double(next)), -1);
    groupUndo.submit(CString());
    return 0;
}

} // namespace zek

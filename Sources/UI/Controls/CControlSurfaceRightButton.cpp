// The right button of the control surface, and the bandwidth and dynamics
// changes of the two-button gestures.
#include "CControlSurfaceEvents.h"

#include <algorithm>
#include <cmath>

#include "CClipboard.h"
#include "CErrorCode.h"
#include "CMinMax.h"
#include "CValueConverter.h"
#include "CWindowSharedData.h"
#include "ControlSurfaceNames.h"
#include "CoreNames.h"
#include "ViewNames.h"
#include "WindowNames.h"

// Treats a right press as one of four gestures: copying the frequency, dragging a zoom area,
// opening a popup or drawing freehand. Flags tell the release which of them to end, so press and
// release must test them in step. Bandwidth and dynamics share one implementation chosen by a
// bool, each with its own drag state and start values. It records the selected points' values when
// the mode starts, then adds the drag's offset to those records on every move.
#define SourcePath "UI/Controls/CControlSurfaceRightButton"

namespace zek {
namespace {

// The frequency pick divides by the plot width less one pixel.
constexpr double MinPickWidth = 1.1;
// A value may stray this far past its range before the drag stops accumulating.
constexpr double ValueOverRangeLow = -0.0001;
constexpr double ValueOverRangeHigh = 1.0001;

} // namespace

// Leaves the calling method at once on a non-zero result, so cleanup placed after a use does not
// run when that call fails.
#define ZEK_CS_RETURN_ERR(expr)                                                                               \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

long CControlSurfaceEvents::onMousePressR(CAttributeMap& args) {
    const double x = doubleArg(args, names::ArgX), y = doubleArg(args, names::ArgY);
    const bool alt = boolArg(args, names::ArgIsAlt), ctrl = boolArg(args, names::ArgIsCtrl);
    // Comes before the base class call, so in this mode the press only copies; the release tests
    // the same flag and does nothing.
    if (isCopyFreqToClipboard) return copyFreqToClipboard();
    ZEK_CS_RETURN_ERR(CView::onMousePressR(args));
    if (alt && isZoomingEnabled) {
        ZEK_CS_RETURN_ERR(dragInfo.start(this, nullptr, lastLayerVertical, true, true));
        isZoomAreaDrag = true;
        return 0;
    }
    // The popup branch ends this hold before the menu opens, while freehand drawing keeps it until
    // the release.
    holdEditableLayers();
    if (!isFreehandModeAllowed) {
        if (CWindowSharedData* shared = getWindowSharedData()) shared->setInterceptingView(nullptr);
        ZEK_CS_RETURN_ERR(unholdEditableLayers());
        ZEK_CS_RETURN_ERR(showPopupForPointAt(x, y));
    } else {
        // The travel restarts at zero because the release compares it with a threshold to tell a
        // click from a drawn stroke.
        freehandTravel = 0.0;
        freehandStart = CPoint(x, y);
        hoveredPoints.clear();
        hoveredPoint = noPoint;
        redrawPending = true;
        redrawAll();
        hoveredSlider = noPoint;
        isFreehandRunning = true;
        changedParams.clear();
        // The press position itself is already handled as the first step of the stroke, so drawing
        // does not wait for a move.
        ZEK_CS_RETURN_ERR(handleFreeHandMode(x, y, ctrl));
    }
    listenUpdateTimer(true);
    requestLayoutUpdate();
    return 0;
}

long CControlSurfaceEvents::onMouseReleaseR(CAttributeMap& args) {
    if (isCopyFreqToClipboard) return 0;
    const double x = doubleArg(args, names::ArgX), y = doubleArg(args, names::ArgY);
    // The press returned before holding layers or starting freehand for a zoom drag, so none of
    // the cleanup below applies to it.
    if (isZoomAreaDrag) {
        dragInfo.stop();
        isZoomAreaDrag = false;
        return 0;
    }
    // Pending layer updates go out before the undo group is submitted, and the list of changed
    // parameters is emptied only after both.
    ZEK_CS_RETURN_ERR(sendLayerUpdates());
    groupUndo.submit(CString(names::UndoPointPositionChange));
    changedParams.clear();
    isFreehandRunning = false;
    requestLayoutUpdate();
    listenUpdateTimer(false);
    ZEK_CS_RETURN_ERR(unholdEditableLayers());
    stopBandwidthMode();
    // A right click that drew (almost) nothing selects the current layer's points.
    if (selection && !isSliderMode && !selection->hasSelectedPointsAt(x, y) &&
        (!isFreehandModeAllowed || freehandTravel < freehandRightButtonDelta)) {
        // The old selection is dropped even if the current layer is not editable, in which case
        // nothing is selected in its place.
        selection->clearSelectedPoints(false);
        if (currentLayer >= 0 && currentLayer < layers.getCount() && layers[currentLayer].isEditable)
            for (CCSDrawPoint const& d : drawPoints)
                if (d.index.layer == currentLayer) selection->selectPoint(d.index, true);
    }
    ZEK_CS_RETURN_ERR(CView::onMouseReleaseR(args));
    return 0;
}

// Copies the frequency under the pointer, with two decimals, and shows the
// notification made from "freq-notify-tag" in "freq-notify-parent".
long CControlSurfaceEvents::copyFreqToClipboard() {
    CPoint pointer;
    getCursorCoords(pointer, false);
    // Without a current layer or an X range this stays at 1.0, and 1.00 is what gets copied.
    double value = 1.0;
    if (currentLayer >= 0 && currentLayer < layers.getCount())
        if (CMinMax* range = layers[currentLayer].minMaxX.get())
            value = CValueConverter::convertAutomationToReal(
                (pointer.x - actualArea.x) / (std::max(actualArea.width, MinPickWidth) - 1.0), range->getMinValue(),
                range->getMaxValue(), range->isLog(), range->getScalePower());
    // Rounded to hundredths as an integer first: 440.256 becomes 44026 and is copied as 440.26.
    CClipboard::setText(CString::convertIntToStringDec(std::llround(value * 100.0), 2));

    cptr<CObject*> parent;
    ZEK_CS_RETURN_ERR(findObjectByAttr(parent, CString(names::AttrFreqNotifyParent), true));
    // An earlier notification still on show is released before its successor is created under the
    // same name.
    if (CObject* previous = freqNotify.get()) previous->releaseBridged();
    freqNotify.reset();
    freqNotifyTimer.reset();
    CObject* notify = nullptr;
    ZEK_CS_RETURN_ERR(parent->createChild(notify, getStringAttribute(CString(names::AttrFreqNotifyTag)),
                                          CString(names::NameFreqNotify), true, nullptr, nullptr));
    // Held by path, not by pointer: the notification's parent may go first.
    const CString name = notify->getFullName();
    freqNotify.bind(this, name, CString(), nullptr, CString());
    freqNotifyTimer.bind(this, name + CString(names::PathFreqNotifyTimer), CString(), nullptr, CString());
    freqNotifyTimer.listen(CString(names::EventTick), CString(names::EventFreqNotifyTimer));
    return 0;
}

// Ends the notification at the timer's tick. Both bindings are reset, so the next copy starts from
// empty ones.
long CControlSurfaceEvents::onFreqNotifyTimer() {
    if (CObject* notify = freqNotify.get()) notify->releaseBridged();
    freqNotify.reset();
    freqNotifyTimer.reset();
    return 0;
}

// --- Bandwidth and dynamics: horizontal movement while both buttons are held ---

long CControlSurfaceEvents::startValueMode(bool bw) {
    // Returning early when the mode already runs protects the recorded start values from being
    // overwritten in mid-drag.
    bool& running = bw ? isBandwidthMode : isDynMode;
    if (running) return 0;
    running = true;
    CDragInfo& drag = bw ? bwDragInfo : dynDragInfo;
    ZEK_CS_RETURN_ERR(drag.start(this, nullptr, false, true, false));
    CInitArray<double, 32>& origins = bw ? bwOrigins : dynOrigins;
    origins.clear();
    // Points that cannot be resolved are skipped, so the list is packed. handleValueMode must skip
    // in the same way to pair each point with its own start value.
    for (int i = 0; selection && i < selection->getSelectedPointCount(false); ++i)
        if (CCSPointStruct* p = getPointStruct(selection->getSelectedPoint(i, false))) origins.add(bw ? p->bw : p->dyn);
    return 0;
}

long CControlSurfaceEvents::handleValueMode(bool bw, bool fine) {
    if (!(bw ? isBandwidthMode : isDynMode)) ZEK_CS_RETURN_ERR(startValueMode(bw));
    CDragInfo& drag = bw ? bwDragInfo : dynDragInfo;
    CInitArray<double, 32> const& origins = bw ? bwOrigins : dynOrigins;
    drag.update(fine);
    drag.wrapAroundCursor();
    // At scale 1, dragging across the whole plot width spans the full range: 50 pixels in a width
    // of 400 add 0.125, taking a start value of 0.5 to 0.625.
    const double offset = actualArea.width > 0.0 ? drag.points[0].posX * drag.scale / actualArea.width : 0.0;
    int k = 0;
    for (int i = 0; selection && i < selection->getSelectedPointCount(false); ++i) {
        CCSPointIndex const index = selection->getSelectedPoint(i, false);
        CCSPointStruct* p = getPointStruct(index);
        if (!p) continue;
        const double origin = k < origins.getCount() ? origins[k] : (bw ? p->bw : p->dyn);
        // Advances only for points that were found, unlike i, to stay in step with the recorded
        // list.
        ++k;
        double value = origin + offset;
        // Pulling on past an end accumulates nothing: turning back acts at once.
        if (value < ValueOverRangeLow || value > ValueOverRangeHigh) drag.setMinMaxAuto();
        // Has to follow the limit test, which a clamped value could not trigger. A start of 0.9
        // with an offset of 0.2 gives 1.1, which trips the test and is stored as 1.0.
        value = std::clamp(value, 0.0, 1.0);
        (bw ? p->bw : p->dyn) = value;
        updateLayerPoint(index);
    }
    return 0;
}

void CControlSurfaceEvents::stopValueMode(bool bw) {
    bool& running = bw ? isBandwidthMode : isDynMode;
    // The right button's release asks for a stop whether or not the mode was entered; this return
    // keeps the cursor from being moved in that case.
    if (!running) return;
    running = false;
    (bw ? bwDragInfo : dynDragInfo).stop();
    dragInfo.moveCursorToOrigin();
}

long CControlSurfaceEvents::startBandwidthMode() {
    return startValueMode(true);
}

// The coordinates are ignored because the movement is read from the mode's own drag state.
long CControlSurfaceEvents::handleBandwidthMode(double, double, bool fine) {
    return handleValueMode(true, fine);
}

void CControlSurfaceEvents::stopBandwidthMode() {
    stopValueMode(true);
}

long CControlSurfaceEvents::startDynMode() {
    return startValueMode(false);
}

long CControlSurfaceEvents::handleDynMode(double, double, bool fine) {
    return handleValueMode(false, fine);
}

void CControlSurfaceEvents::stopDynMode() {
    stopValueMode(false);
}

#undef ZEK_CS_RETURN_ERR

} // namespace zek

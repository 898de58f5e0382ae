// The left button and the pointer over the control surface, and point dragging.
#include "CControlSurfaceEvents.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CErrorCode.h"
#include "CUIParam.h"
#include "ControlSurfaceNames.h"
#include "CoreNames.h"
#include "ViewNames.h"
#include "WindowNames.h"
#include "ZekWindows.h"

// Turns pointer events into gestures on the control surface: selecting, dragging points or
// segments, freehand drawing, area selection, zooming and sweeping. The press decides which
// gesture begins and records it in member flags, and each move reads those flags to pick one
// handler. A drag stores the starting positions of the selected points, and handlePointDrag
// derives new positions from them plus the movement held in dragInfo. Release and cancel both end
// through finishGesture, which clears the flags, and then submitGesture, which closes the undo
// group and releases the layers. Whatever the second step needs, such as the selection count, must
// therefore be saved before the first.
#define SourcePath "UI/Controls/CControlSurfaceEventsMouse"

namespace zek {
namespace {

// Movement below this still counts as a click on release, and a pending snap-point press adds its
// band only beyond it.
constexpr double ClickThreshold = 1.0;
// Points stay where they are until the cursor has travelled this far, so a slightly shaky click
// changes no parameter.
constexpr double DragThreshold = 1.0;
// handlePointDrag divides by the plot's width and height, so it gives up below this size.
constexpr double MinPlotSize = 1.0;
// Compared with the width and the height separately, not with their product.
constexpr double MinSelectionArea = 1e-5;
// In normalised X: with end points at 0 and 1, inner points stay within 0.001 to 0.999.
constexpr double SimpleXYMargin = 0.001;
constexpr double NoCandidate = 1e10;
// The zoom rectangle's label shows from this diagonal on, offset from its corner.
constexpr double MinZoomLabelDiagonal = 10.0;
constexpr double ZoomLabelOffsetX = 4.0;
constexpr double ZoomLabelOffsetY = 1.0;

// Keeps pointer positions taken outside the plot on its edge: 1.2 becomes 1 and -0.1 becomes 0.
double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

// Leaves the calling method with the wrapped error when expr is not zero, so it fits only members
// that return long. State changed before the failing call is not rolled back.
#define ZEK_CS_RETURN_ERR(expr)                                                                               \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

// --- Enter and exit ---

long CControlSurfaceEvents::onMouseEnter() {
    ZEK_CS_RETURN_ERR(CView::onMouseEnter());
    isMouseOutside = false;
    ZEK_CS_RETURN_ERR(updateExportedReadouts());
    return 0;
}

// Drops the hover state but does not itself touch isPressed, the selection or dragInfo, so a drag
// that leaves the surface is not ended here.
long CControlSurfaceEvents::onMouseExit() {
    ZEK_CS_RETURN_ERR(CView::onMouseExit());
    hoveredPoints.clear();
    hoveredPoint = noPoint;
    redrawPending = true;
    redrawAll();
    // The origin stands for "no snap point": onMousePress accepts one only if a coordinate differs
    // from zero by more than DBL_EPSILON.
    snapPoint = CPoint(0.0, 0.0);
    hoveredSegment = -1;
    isMouseOutside = true;
    ZEK_CS_RETURN_ERR(updateExportedReadouts());
    calcWeakUpdates();
    return 0;
}

// --- Press ---

long CControlSurfaceEvents::onMousePress(CAttributeMap& args) {
    // Tests the special presses first: zoom out, freehand, reset, delete, toggle and insert. Each
    // of them returns before isPressed is set, so the following moves do not drag points. Only
    // what is left over changes the selection and starts a drag or an area.
    ZEK_CS_RETURN_ERR(CView::onMousePress(args));
    const bool alt = boolArg(args, names::ArgIsAlt), ctrl = boolArg(args, names::ArgIsCtrl),
               shift = boolArg(args, names::ArgIsShift);
    const double x = doubleArg(args, names::ArgX), y = doubleArg(args, names::ArgY);
    // Kept for the whole gesture: moves and release measure the distance from it, and
    // updateDragOrigins derives the pointer's offset to the element from it.
    pressPos = CPoint(x, y);
    isPressDoubleClick = boolArg(args, names::ArgIsDoubleClick);
    // currentLayer can lie outside the list, so this must hold before layers is indexed with it.
    const bool hasLayer = currentLayer >= 0 && currentLayer < layers.getCount();

    if (isPressDoubleClick && alt && isZoomingEnabled) {
        isZoomRectangle = false;
        ZEK_CS_RETURN_ERR(zoomOut());
        return 0;
    }
    // A freehand stroke runs on isFreehandRunning alone and leaves isPressed unset. Holding Ctrl
    // or Shift bypasses it, so selecting and dragging still work on such a layer.
    if (isSimpleXYParamMode && hasLayer && layers[currentLayer].isFreeformDrawing && !ctrl && !shift) {
        freehandTravel = 0.0;
        freehandStart = CPoint(x, y);
        ZEK_CS_RETURN_ERR(clearHoveredPoints());
        hoveredSlider = noPoint;
        isFreehandRunning = true;
        changedParams.clear();
        // Ctrl is known to be up here, hence the fixed false; later moves pass its current state.
        ZEK_CS_RETURN_ERR(handleFreeHandMode(x, y, false));
        listenUpdateTimer(true);
        return 0;
    }
    if (isSliderMode && isPressDoubleClick) {
        resetSliderAt(x, y, ctrl);
        return 0;
    }
    if (!isSliderMode && isPressDoubleClick) {
        if (ctrl) {
            // A single selected point in this mode goes through restoreDefValue; other selections
            // reset the Y parameter point by point below.
            if (isSimpleXYParamMode && selection && selection->getSelectedPointCount(false) == 1) {
                ZEK_CS_RETURN_ERR(restoreDefValue(selection->getSelectedPoint(0, false)));
                return 0;
            }
            // The null test sits in the loop condition, so without a selection the loop simply
            // does not run.
            for (int i = 0; selection && i < selection->getSelectedPointCount(false); ++i) {
                CCSPointIndex const& p = selection->getSelectedPoint(i, false);
                if (checkPointIndex(p) && layers[p.layer].paramY)
                    layers[p.layer].paramY->reset(p.point, true, false, -1, -1);
            }
            // Makes the coming release return at once, since this press started no gesture that
            // would need finishing.
            isResetDone = true;
            return 0;
        }
        // The result is an index into drawPoints, negative when no point is hit.
        const int near = getNearestDrawPoint(x, y, true, false, NoCandidate, false);
        if (near >= 0 && drawPoints[near].index.isDefined()) {
            CCSPointIndex const index = drawPoints[near].index;
            // A double-click on a point deletes it in this mode and toggles its filter type in the
            // others.
            if (isSimpleXYParamMode) {
                ZEK_CS_RETURN_ERR(deletePoint(index, false, -1));
            } else {
                bool yReset = false;
                ZEK_CS_RETURN_ERR(togglePointFilterType(index, false, true, yReset));
            }
            return 0;
        }
        // A double-click on an empty spot adds a point, unless the layer hides its points or is
        // already full.
        if (near < 0 && isDblclickAddPoint && layers.getCount() > 0 && hasLayer) {
            if (layers[currentLayer].isPointsHidden) return 0;
            int count = 0, maxCount = 0;
            ZEK_CS_RETURN_ERR(getPointCount(currentLayer, count, maxCount, -1));
            if (count >= maxCount) return 0;
            // Glued points ignore the pointer's height and are inserted at half the drawing
            // height.
            ZEK_CS_RETURN_ERR(insertPointAt(currentLayer, x, isGluedValid ? getDrawSizeY() * 0.5 : y, false, -1));
            // Success shows in lastInsertedPoint. If it is still noPoint, the press carries on as
            // an ordinary one below.
            if (lastInsertedPoint != noPoint) return 0;
        }
    }

    // Selection
    if (selection) {
        // Pairs with restoreStateBeforeSweep in submitGesture, so it has to run before this press
        // changes the selection.
        selection->rememberStateBeforeSweep();
        // Read before the selection changes. On release it tells a click that merely dropped a
        // selection from one on an already empty surface, and only the latter triggers paramReset.
        hadSelectionAtPress = selection->getSelectedPointCount(false) > 0;
        isSelectingArea = false;
        const bool onPoint = getNearestDrawPoint(x, y, true, false, NoCandidate, false) >= 0;
        if (selection->hasSelectedPointsAt(x, y)) {
            // With several points selected the selection is not cleared first, so a press on one
            // of them can drag the whole group.
            if (!shift && selection->getSelectedPointCount(false) > 1) {
                ZEK_CS_RETURN_ERR(selection->selectPointAt(x, y, false, true));
            } else if (!shift) {
                selection->clearSelectedPoints(!onPoint);
                ZEK_CS_RETURN_ERR(selection->selectPointAt(x, y, false, true));
            } else {
                ZEK_CS_RETURN_ERR(selection->selectPointAt(x, y, true, true));
            }
        } else {
            const int before = selection->getSelectedPointCount(false);
            if (!shift) {
                selection->saveSelectionAtPress();
                // Away from any segment the old selection goes. On a segment, two or more selected
                // points stay selected, while a single one is dropped.
                if (getNearestSegment(x, y, true) == -1)
                    selection->clearSelectedPoints(!onPoint);
                else if (before == 1)
                    selection->clearSelectedPoints(true);
            }
            ZEK_CS_RETURN_ERR(selection->selectPointAt(x, y, shift, true));
            // An unchanged count means the Shift press hit no new point, so it begins an area that
            // extends the selection. With three points selected before and still three after, an
            // area starts; with four, a point was added.
            if (shift && selection->getSelectedPointCount(false) == before) isSelectingArea = true;
        }
    }

    // Released again by unholdEditableLayers in submitGesture, which both release and cancel reach
    // once isPressed is set, unless an earlier step fails.
    holdEditableLayers();
    isPressed = true;
    // Release needs the state at the press, because Shift may be let go in between.
    isShiftAtPress = shift;

    // With nothing selected, a snap point takes precedence over a Ctrl sweep, and a sweep over an
    // area.
    if (!selection || selection->getSelectedPointCount(false) == 0) {
        if (isSnapAddBand && (std::fabs(snapPoint.x) > DBL_EPSILON || std::fabs(snapPoint.y) > DBL_EPSILON)) {
            // Nothing is inserted yet; onMouseMove does that once the pointer has moved beyond
            // ClickThreshold.
            isSnapAddPending = true;
        } else if (ctrl && isSweepingEnabled && !isSliderMode &&
                   (!isSimpleXYParamMode || sweep.getFilterMode() != -1)) {
            isSelectingArea = false;
            ZEK_CS_RETURN_ERR(startSweepingMode(x, y));
        } else {
            isSelectingArea = true;
        }
    }
    // Release tests the size of this rectangle even when no area was drawn, so one left from an
    // earlier gesture would be misread.
    selectionArea = CRectangle(0.0, 0.0, 0.0, 0.0);
    selectionAreaStart = CPoint(x, y);
    clearClipRegion(selectionAreaRegion);
    // The zoom rectangle reuses area selection and is allowed even where selecting by area is
    // turned off. Otherwise the press stops here, without a drag or the timer.
    if (isSelectingArea && !isSelectionAreaEnabled && !(isZoomingEnabled && alt)) {
        isSelectingArea = false;
        return 0;
    }
    // Must follow the selection and isSelectingArea being settled: the drag origins come from the
    // first and dragSelectPending from the second.
    ZEK_CS_RETURN_ERR(startDragSelectedPoints(x, y, nullptr));
    if (isSelectingArea && alt && isZoomingEnabled) {
        isZoomRectangle = true;
        // Stored as a fraction of the plot; an axis with no size gives 0 instead of a division by
        // zero.
        zoomStart = CPoint(actualArea.width > 0.0 ? clamp01(x / actualArea.width) : 0.0,
                           actualArea.height > 0.0 ? clamp01(y / actualArea.height) : 0.0);
    }
    listenUpdateTimer(true);
    ZEK_CS_RETURN_ERR(updateExportedReadouts());
    return 0;
}

// --- Move ---

long CControlSurfaceEvents::onMouseMove(CAttributeMap& args) {
    // Updates the axis locks, ends modes whose buttons or keys no longer match, and then runs at
    // most one gesture handler. Hovering is handled only when nothing else is going on.
    ZEK_CS_RETURN_ERR(CView::onMouseMove(args));
    const int button = intArg(args, names::ArgButton);
    const bool buttonL = boolArg(args, names::ArgIsButtonL), buttonR = boolArg(args, names::ArgIsButtonR);
    const bool alt = boolArg(args, names::ArgIsAlt), ctrl = boolArg(args, names::ArgIsCtrl),
               shift = boolArg(args, names::ArgIsShift);
    const double x = doubleArg(args, names::ArgX), y = doubleArg(args, names::ArgY);
    const bool linked = isSliderMode && ctrl;
    const bool fine = shift || (isSliderMode && button == platform::ButtonLeft && buttonR);
    const bool sweeping = sweep.hasTempPoint();

    // Panning takes over the whole move. The movement is passed as a fraction of the plot, so 50
    // units on a width of 200 give 0.25.
    if (isZoomAreaDrag) {
        dragInfo.update(fine);
        dragInfo.wrapAroundCursor();
        return zoomPan(actualArea.width > 0.0 ? dragInfo.points[0].dx / actualArea.width : 0.0,
                       actualArea.height > 0.0 ? dragInfo.points[0].dy / actualArea.height : 0.0);
    }
    if (!isSliderMode && !sweeping) {
        // Ctrl locks the horizontal movement, Ctrl + Alt the vertical one.
        dragInfo.fixDeltaX(ctrl && !alt, false);
        dragInfo.fixDeltaY(ctrl && alt, false);
    }
    if (dragInfo.isActive) {
        if (dragSegment != -1) {
            // A segment moves only vertically unless Ctrl is held.
            dragInfo.fixDeltaX(!ctrl, true);
        } else if (isSimpleXYParamMode && isDrawSegments && selection && selection->getSelectedPointCount(false) >= 2) {
            // With more than two drawn points on the layer of the first selected point, the group
            // moves only horizontally unless Ctrl is held.
            const int layer = selection->getSelectedPoint(0, false).layer;
            int onLayer = 0;
            for (CCSDrawPoint const& d : drawPoints)
                if (d.index.layer == layer) ++onLayer;
            if (onLayer > 2) dragInfo.fixDeltaY(!ctrl, true);
        }
    }
    // In simple XY mode, bandwidth and dynamics changes are possible only while a sweep is
    // running.
    const bool sweepCondition = !isSimpleXYParamMode || sweeping;
    const bool bandwidth = buttonL && buttonR && button == platform::ButtonLeft && sweepCondition;
    const bool altBandwidth = buttonL && !buttonR && button == platform::ButtonLeft && alt && !ctrl && sweepCondition;
    // Both buttons with Ctrl can match the bandwidth test as well; dynamics is chosen first when
    // the handler is picked below.
    const bool dynamics = buttonL && buttonR && ctrl && sweepCondition;
    // Checked before a handler is picked, so letting go of a button or key ends the mode on this
    // very move.
    if (isBandwidthMode && !bandwidth && !altBandwidth) stopBandwidthMode();
    if (isDynMode && !dynamics) stopDynMode();

    bool freehandStep = false;
    // startDragSelectedPoints fills hoveredPoints with the selection, so during a drag these modes
    // act only if something is selected.
    if (!isSliderMode && !hoveredPoints.isEmpty() && (dynamics || bandwidth || altBandwidth)) {
        ZEK_CS_RETURN_ERR(dynamics ? handleDynMode(x, y, shift) : handleBandwidthMode(x, y, shift));
    } else if (!isBandwidthMode && !isDynMode) {
        // Freehand comes first because it runs without isPressed. A pending snap press that has
        // not moved far enough falls through to the tests after it.
        if (isFreehandRunning) {
            ZEK_CS_RETURN_ERR(handleFreeHandMode(x, y, ctrl));
            freehandStep = true;
        } else if (isSnapAddPending && std::hypot(x - pressPos.x, y - pressPos.y) > ClickThreshold) {
            ZEK_CS_RETURN_ERR(addBandAtSnapPoint(x, y));
        } else if (isSelectingArea) {
            ZEK_CS_RETURN_ERR(handleSelectArea(x, y));
        } else if (isPressed) {
            ZEK_CS_RETURN_ERR(handlePointDrag(x, y, linked, fine, ctrl));
        } else {
            ZEK_CS_RETURN_ERR(hoverAt(x, y));
        }
    }
    // A freehand stroke does not set isPressed, hence the second flag.
    if (isPressed || freehandStep) calcWeakUpdates();
    ZEK_CS_RETURN_ERR(updateExportedReadouts());
    return 0;
}

// Builds the rectangle from the smaller coordinates and absolute sizes, so it can be drawn in any
// direction from the press.
long CControlSurfaceEvents::handleSelectArea(double x, double y) {
    selectionAreaEnd = CPoint(x, y);
    // Towards the right and down the end grows by one: from 10 to 20 the width is 11, while from
    // 10 back to 5 it is 5.
    if (x > selectionAreaStart.x) selectionAreaEnd.x += 1.0;
    if (y > selectionAreaStart.y) selectionAreaEnd.y += 1.0;
    selectionArea = CRectangle(std::min(selectionAreaStart.x, selectionAreaEnd.x),
                               std::min(selectionAreaStart.y, selectionAreaEnd.y),
                               std::fabs(selectionAreaEnd.x - selectionAreaStart.x),
                               std::fabs(selectionAreaEnd.y - selectionAreaStart.y));
    changeClipRegion(selectionAreaRegion, selectionArea);
    // Corners 0 and 1 use the H image, 2 and 3 the V image. Each image is aligned once at (-1, -1)
    // and once at (1, 1), that is, at two opposite corners.
    for (int corner = 0; corner < 4; ++corner) {
        const int align = corner % 2 == 0 ? -1 : 1;
        getAlignedImageCoords(corner < 2 ? SelectionAreaImageH : SelectionAreaImageV, true, align, align,
                              selectionAreaRegion, selectionAreaAnchors[corner]);
    }
    if (isZoomRectangle)
        if (CObject* label = zoomInLabel.get()) {
            const double d = std::sqrt(2.0 * selectionArea.width * selectionArea.width);
            const bool isHidden = d < MinZoomLabelDiagonal;
            ZEK_CS_RETURN_ERR(label->setAttribute(CString(names::AttrIsHidden), isHidden, true));
            if (!isHidden)
                if (auto* view = dynamic_cast<CView*>(label)) {
                    const double scale = getVisualScale();
                    view->getViewArea()->setOuterBorderLeft(selectionArea.x + ZoomLabelOffsetX * scale);
                    view->getViewArea()->setOuterBorderTop(selectionArea.y + ZoomLabelOffsetY * scale);
                }
        }
    return 0;
}

// Turns a pending snap press into a real point and hands it to an ordinary drag within the same
// gesture.
long CControlSurfaceEvents::addBandAtSnapPoint(double x, double y) {
    // Cleared before the checks, so later moves neither insert a second band nor retry on a layer
    // that cannot take one.
    isSnapAddPending = false;
    if (currentLayer < 0 || currentLayer >= layers.getCount() || layers[currentLayer].isPointsHidden) return 0;
    // The press already started a drag without this point; it is ended here and started again
    // below.
    stopDragSelectedPoints();
    // The snap position counts upwards and drawing coordinates downwards, so 0.25 becomes 0.75 of
    // the height. Outside simple XY mode the band starts on the centre line.
    const double snapY = isSimpleXYParamMode ? 1.0 - snapPoint.y : 0.5;
    ZEK_CS_RETURN_ERR(
        insertPointAt(currentLayer, snapPoint.x * getDrawSizeX(), snapY * getDrawSizeY(), false, -1));
    snapPoint = CPoint(0.0, 0.0);
    if (selection) {
        // The new point must be the selection before the drag starts, because the drag origins are
        // read from it.
        selection->clearSelectedPoints(true);
        selection->selectPoint(lastInsertedPoint, true);
    }
    // Naming the point skips the search for the nearest one and leaves the pointer offset at zero.
    ZEK_CS_RETURN_ERR(startDragSelectedPoints(x, y, &lastInsertedPoint));
    return 0;
}

// --- Release and cancel ---

long CControlSurfaceEvents::onMouseRelease(CAttributeMap& args) {
    // Settles the click, area or zoom first, while the gesture's flags are still set, and only
    // then finishes and submits the gesture.
    const double x = doubleArg(args, names::ArgX), y = doubleArg(args, names::ArgY);
    const bool alt = boolArg(args, names::ArgIsAlt), shift = boolArg(args, names::ArgIsShift);
    isFreehandRunning = false;
    if (isResetDone) {
        isResetDone = false;
        return 0;
    }
    // The drag hid the pointer and moved the element instead: the pointer comes
    // back on the element, where the user is looking.
    CPoint returnPos;
    // Has to be read before finishGesture, which stops the drag and forgets the dragged point.
    const bool isReturnDue = dragInfo.isCursorHidden && getDragElementCoords(returnPos);
    // Restores the distance held at the press: a pointer that was 3 units right of the element
    // returns 3 units right of it.
    returnPos = CPoint(returnPos.x + dragOffset.x, returnPos.y + dragOffset.y);
    bool sweepEnded = false;
    if (sweep.hasTempPoint()) {
        ZEK_CS_RETURN_ERR(stopSweepingMode());
        sweepEnded = true;
    }
    // Taken before the click can insert anything; the Shift-click insertion below depends on the
    // spot having been empty.
    const bool onPoint = getNearestDrawPoint(x, y, true, false, NoCandidate, false) >= 0;
    // A plain click: no Shift at the press, hardly any movement, and no bandwidth or dynamics
    // change.
    if (selection && !isShiftAtPress && dragInfo.getCursorDistance() < ClickThreshold && !isBandwidthMode &&
        !isDynMode) {
        const int near = getNearestDrawPoint(x, y, true, false, NoCandidate, false);
        if (!(near >= 0 && selection->isSelected(drawPoints[near].index))) selection->clearSelectedPoints(true);
        // In simple XY mode a point inserted during this gesture is not replaced by whatever lies
        // under the pointer.
        if (!isSimpleXYParamMode || lastInsertedPoint == noPoint)
            ZEK_CS_RETURN_ERR(selection->selectPointAt(x, y, false, true));
        // A click on an empty surface that had no selection, area or pending band writes 0 to the
        // layer's paramReset.
        if (!alt && !isPressDoubleClick && !hadSelectionAtPress &&
            (selectionArea.width < MinSelectionArea || selectionArea.height < MinSelectionArea) &&
            selection->getSelectedPointCount(false) == 0 && layers.getCount() > 0 && !isSnapAddPending &&
            currentLayer >= 0 && currentLayer < layers.getCount() && layers[currentLayer].paramReset)
            layers[currentLayer].paramReset->setRealValue(0, CSubDouble(0.0), -1);
    }
    hadSelectionAtPress = false;
    if (selection) {
        if (!isSelectingArea) {
            selection->clearSelectedSegment();
        } else if (!isZoomRectangle) {
            // Adds the enclosed points of editable layers to the selection, which is why a Shift
            // area can extend an existing one.
            for (CCSDrawPoint const& d : drawPoints)
                if (checkPointIndex(d.index) && layers[d.index.layer].isEditable && isInsideSelectionArea(d.x, d.y))
                    selection->selectPoint(d.index, true);
            // A lone point becomes the active one only if no valid active point exists.
            if (selection->getSelectedPointCount(false) == 1 && !checkPointIndex(selection->getActivePoint()))
                selection->requestActivePoint(selection->getSelectedPoint(0, false));
        } else {
            ZEK_CS_RETURN_ERR(zoomIn(CPoint(actualArea.width > 0.0 ? clamp01(x / actualArea.width) : 0.0,
                                            actualArea.height > 0.0 ? clamp01(y / actualArea.height) : 0.0)));
        }
    }
    // Shift-click on an empty spot inserts a point too, within the same limit on the number of
    // points.
    if (isDblclickAddPoint && !isSliderMode && shift && !onPoint &&
        std::hypot(x - pressPos.x, y - pressPos.y) < ClickThreshold && layers.getCount() > 0) {
        int count = 0, maxCount = 0;
        ZEK_CS_RETURN_ERR(getPointCount(currentLayer, count, maxCount, -1));
        if (count < maxCount) ZEK_CS_RETURN_ERR(insertPointAt(currentLayer, x, y, false, -1));
    }
    // Counted before sliders drop their selection, because submitGesture picks the undo name from
    // it.
    const int count = selection ? selection->getSelectedPointCount(false) : 0;
    // Sliders keep no selection after a gesture.
    if (isSliderMode && selection) selection->clearSelectedPoints(true);
    // Must come before finishGesture, which clears dragSelectPending.
    if (dragSelectPending && isReturnDue) moveCursorInView(returnPos);
    const bool wasZoomRectangle = isZoomRectangle;
    isZoomRectangle = false;
    if (long err = finishGesture()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    ZEK_CS_RETURN_ERR(hideZoomLabel(wasZoomRectangle));
    // The pointer may have been moved by code, so hovering is worked out anew at its new place,
    // after the gesture flags are cleared.
    if (isReturnDue) ZEK_CS_RETURN_ERR(hoverAt(returnPos.x, returnPos.y));
    ZEK_CS_RETURN_ERR(submitGesture(count, sweepEnded));
    // The base class comes last here, unlike on press and move, and is not reached after a reset
    // or an error.
    ZEK_CS_RETURN_ERR(CView::onMouseRelease(args));
    return 0;
}

// Ends the gesture like a release, but without its click selection, area selection, zoom or
// insertion. Points already moved are not put back here.
long CControlSurfaceEvents::onMouseCancel() {
    ZEK_CS_RETURN_ERR(CView::onMouseCancel());
    isFreehandRunning = false;
    isResetDone = false;
    // Without a full press there are no held layers and no open gesture to submit.
    if (!isPressed) return 0;
    bool sweepEnded = false;
    if (sweep.hasTempPoint()) {
        ZEK_CS_RETURN_ERR(stopSweepingMode());
        sweepEnded = true;
    }
    const int count = selection ? selection->getSelectedPointCount(false) : 0;
    if (selection && isSliderMode) selection->clearSelectedPoints(true);
    const bool wasZoomRectangle = isZoomRectangle;
    isZoomRectangle = false;
    hadSelectionAtPress = false;
    if (long err = finishGesture()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    ZEK_CS_RETURN_ERR(hideZoomLabel(wasZoomRectangle));
    ZEK_CS_RETURN_ERR(submitGesture(count, sweepEnded));
    return 0;
}

// Expects finishGesture to have run, and takes the selection count as an argument because sliders
// have cleared theirs by now.
long CControlSurfaceEvents::submitGesture(int count, bool sweepEnded) {
    // A sweep leaves no undo step. Otherwise the name depends on the count: 2 gives the group
    // text, 0 or 1 the single one.
    if (sweepEnded)
        groupUndo.submitCancelled();
    else
        groupUndo.submit(CString(count > 1 ? names::UndoPointsGroupPositionChange : names::UndoPointPositionChange));
    ZEK_CS_RETURN_ERR(unholdEditableLayers());
    ZEK_CS_RETURN_ERR(updateExportedReadouts());
    calcWeakUpdates();
    for (int i = 0; isSimpleXYParamMode && i < layers.getCount(); ++i)
        ZEK_CS_RETURN_ERR(sortSimpleXYPoints(i, true, -1, nullptr));
    // Valid from the insertion to the end of the gesture; release uses it to protect a new point's
    // selection.
    lastInsertedPoint = noPoint;
    // Brings back the selection remembered at the press, replacing what the sweep left selected.
    if (sweepEnded && selection) selection->restoreStateBeforeSweep();
    return 0;
}

long CControlSurfaceEvents::hideZoomLabel(bool wasZoomRectangle) {
    if (wasZoomRectangle)
        if (CObject* label = zoomInLabel.get()) return label->setAttribute(CString(names::AttrIsHidden), true, true);
    return 0;
}

// Common end of release and cancel. It clears the flags that both of them read, so they must act
// on those flags and save what they still need beforehand.
long CControlSurfaceEvents::finishGesture() {
    stopDragSelectedPoints();
    stopBandwidthMode();
    // A dynamics change stops with its gesture too, not at a later hover.
    stopDynMode();
    isPressed = isShiftAtPress = isSelectingArea = isSegmentReversed = isSnapAddPending = false;
    snapPoint = CPoint(0.0, 0.0);
    resetFocus();
    listenUpdateTimer(false);
    // Sent after the drag and both modes have stopped; its error becomes the result.
    return sendLayerUpdates();
}

// Forwards the timer's ticks as update events for the duration of a gesture. Without a timer it
// does nothing.
void CControlSurfaceEvents::listenUpdateTimer(bool on) {
    CObject* timer = updateTimer.get();
    if (!timer) return;
    if (on)
        listenObject(timer->getFullName(), CString(names::EventTick), CString(names::EventUpdateTimer));
    else
        unlistenObject(timer->getFullName(), CString(names::EventTick));
}

// --- Point dragging ---

long CControlSurfaceEvents::startDragSelectedPoints(double x, double y, CCSPointIndex const* forced) {
    // Picks what the pointer holds, in this order: the sweep's temporary point, the forced point,
    // the nearest drawn point, or else a segment. It then records the origins and, for group
    // scaling, the anchor.
    ZEK_CS_RETURN_ERR(dragInfo.start(this, nullptr, lastLayerVertical, true, false));
    isDragStarted = false;
    isSegmentReversed = false;
    if (sweep.hasTempPoint()) {
        dragPoint = sweep.getTempPoint();
        dragSegment = -1;
    } else if (forced) {
        dragPoint = *forced;
        dragSegment = -1;
    } else if (const int near = getNearestDrawPoint(x, y, true, false, NoCandidate, false); near >= 0) {
        dragPoint = drawPoints[near].index;
        dragSegment = -1;
    } else {
        dragPoint = noPoint;
        dragSegment = getNearestSegment(x, y, true);
        // An index outside the list counts as no segment, so later code can rely on -1 or a valid
        // index.
        if (dragSegment < 0 || dragSegment >= segments.getCount()) {
            dragSegment = -1;
            dragSegmentPos = 0.0;
        } else {
            CPoint foot;
            dragSegmentPos = getPositionOnSegment(x, y, segments[dragSegment], foot);
        }
    }
    updateDragOrigins(forced == nullptr);

    scaleAnchor = noPoint;
    const int n = selection ? selection->getSelectedPointCount(false) : 0;
    if (isScaleMultiplePoints && !isSimpleXYParamMode && n >= 2) {
        // A point on the centre itself is never the anchor.
        double farthest = 0.0;
        bool anchorBelow = false;
        for (int i = 0; i < n && i < dragOrigins.getCount(); ++i) {
            // Group scaling stretches around the centre line at 0.5; the selected point farthest
            // from it becomes the anchor.
            const double d = std::fabs(dragOrigins[i].y - 0.5);
            if (d > farthest) {
                farthest = d;
                scaleAnchor = selection->getSelectedPoint(i, false);
                anchorBelow = dragOrigins[i].y < 0.5;
            }
        }
        // The sign of the scaling follows this point, so that it moves with the pointer even when
        // the anchor lies on the other side.
        CCSPointIndex reference = nextActivePoint.isDefined() ? nextActivePoint : selection->getActivePoint();
        bool referenceBelow = false;
        for (int i = 0; i < n && i < dragOrigins.getCount(); ++i)
            if (selection->getSelectedPoint(i, false) == reference) {
                const double oy = dragOrigins[i].y;
                // A point exactly on the centre has no side of its own and is counted as being on
                // the anchor's.
                referenceBelow = std::fabs(oy - 0.5) <= DBL_EPSILON ? anchorBelow : oy < 0.5;
                break;
            }
        // With origins 0.9 and 0.4 the anchor is 0.9. If the reference is 0.4, the sides differ
        // and the direction is -1, so dragging down widens the group and lowers the reference.
        scaleDirection = anchorBelow == referenceBelow ? 1.0 : -1.0;
    }
    hoveredPoints.clear();
    for (int i = 0; i < n; ++i)
        hoveredPoints.add(selection->getSelectedPoint(i, false));
    // Tells stopDragSelectedPoints that there is a dragged point or segment to forget; an area
    // selection has none.
    dragSelectPending = !isSelectingArea;
    return 0;
}

// Records where each selected point starts, gives it its own item in dragInfo, and passes on the
// rectangles that limit the movement.
void CControlSurfaceEvents::updateDragOrigins(bool withElementOffset) {
    CPoint element;
    dragOffset = withElementOffset && getDragElementCoords(element)
                     ? CPoint(pressPos.x - element.x, pressPos.y - element.y)
                     : CPoint(0.0, 0.0);
    // Item 0 is the default for every point, so indexes left from an earlier drag cannot linger.
    for (CCSLayerStruct& l : layers)
        for (CCSPointStruct& p : l.points)
            p.dragItem = 0;
    dragOrigins.clear();
    double minX = 1.0, maxX = 0.0, minY = 1.0, maxY = 0.0;
    const int n = selection ? selection->getSelectedPointCount(false) : 0;
    for (int i = 0; i < n; ++i) {
        // A selected point that cannot be found still gets an entry, which keeps dragOrigins
        // parallel to the selection's indexes.
        CPoint origin(0.0, 0.0);
        if (CCSPointStruct* p = getPointStruct(selection->getSelectedPoint(i, false))) {
            origin = CPoint(clamp01(p->posX), clampVisualPosY(p->posY));
            // The count before the add is the index of the item about to be created.
            p->dragItem = dragInfo.points.getCount();
            dragInfo.points.add();
            minX = std::min(minX, origin.x);
            maxX = std::max(maxX, origin.x);
            // Positions count upwards but the plot's coordinates downwards, so 0.8 is entered as
            // 0.2.
            minY = std::min(minY, 1.0 - origin.y);
            maxY = std::max(maxY, 1.0 - origin.y);
        }
        dragOrigins.add(origin);
    }
    CRectangle const& a = actualArea;
    const CRectangle box(a.x + minX * a.width, a.y + minY * a.height, (maxX - minX) * a.width,
                         (maxY - minY) * a.height);
    CRectangle bounds = a;
    if (isGluedValid && currentLayer >= 0 && currentLayer < layers.getCount()) {
        CCSLayerStruct& l = layers[currentLayer];
        CMinMax* range = l.minMaxY.get();
        // An empty value range would make the division below fail, so the plot's own bounds are
        // kept.
        if (range && l.paramY && range->getMaxValue() != range->getMinValue()) {
            const double lo = range->getMinValue(), span = range->getMaxValue() - lo;
            // Places the parameter's reach within the displayed range. With a range of -10 to 10
            // and display values of -5 and 5, the fractions are 0.25 and 0.75, so a height of 200
            // gives a top of 50 and a height of 100.
            const double f0 = (l.paramY->getDisplayValue(0.0, 0) - lo) / span;
            const double f1 = (l.paramY->getDisplayValue(1.0, 0) - lo) / span;
            bounds.y = f0 * a.height;
            bounds.height = (f1 - f0) * a.height;
        }
    }
    dragInfo.setMinMaxFromRect(bounds, box);
}

// Works from the recorded origins plus the total movement, not from the last position, so a point
// held back by a limit follows the pointer again once it returns.
long CControlSurfaceEvents::handlePointDrag(double, double, bool linked, bool fine, bool) {
    const double w = actualArea.width, h = actualArea.height;
    if (w < MinPlotSize || h < MinPlotSize) return 0;
    const int n = selection ? selection->getSelectedPointCount(false) : 0;
    // The factors are set before the update, so that this step already moves each glued point by
    // its own scale.
    if (isGluedValid)
        for (int i = 0; i < n; ++i)
            if (CCSPointStruct* p = getPointStruct(selection->getSelectedPoint(i, false));
                p && p->dragItem < dragInfo.points.getCount()) {
                dragInfo.points[p->dragItem].factorX = p->gluedScale;
                dragInfo.points[p->dragItem].factorY = 1.0;
            }
    dragInfo.update(fine);
    if (dragInfo.getCursorDistance() < DragThreshold) return 0;
    dragInfo.wrapAroundCursor();

    // Runs once per drag, at the first real movement, so a mere click registers no parameter
    // change.
    if (!isDragStarted && (dragPoint.isDefined() || dragSegment != -1)) {
        isDragStarted = true;
        for (int i = 0; i < n; ++i) {
            CCSPointIndex const index = selection->getSelectedPoint(i, false);
            if (!index.isDefined()) continue;
            bool changed = false;
            ZEK_CS_RETURN_ERR(togglePointFilterType(index, true, i == n - 1, changed));
            CCSPointStruct* p = getPointStruct(index);
            if (changed && p && layers[index.layer].paramY) {
                CUIParam* py = layers[index.layer].paramY;
                // Registered before the value is written, so the change belongs to the undo group.
                groupUndo.registerParamChange(py);
                py->setAutomationValue(index.point, CSubDouble(0.5), -1);
                // A point whose type was toggled starts from the centre, and the origins are read
                // again so the drag continues from there.
                p->posY = p->normY = 0.5;
                updateDragOrigins(true);
                updateLayerPoint(index);
            }
        }
        const int layer = dragSegment >= 0 && dragSegment < segments.getCount() ? segments[dragSegment].from.layer
                                                                                : dragPoint.layer;
        if (layer < 0 || layer >= layers.getCount()) return 0;
        changedParams.clear();
        CCSLayerStruct& l = layers[layer];
        // A layer need not have all five parameters; those present are registered before the drag
        // changes them.
        for (CUIParam* p : {l.paramXY, l.paramX, l.paramY, l.paramBW, l.paramDyn})
            if (p) {
                changedParams.add(p);
                groupUndo.registerParamChange(p);
            }
    }

    CDragInfo::CDragPoint const& master = dragInfo.points[0];
    const double dy = master.posY / h;
    const bool groupScale = isScaleMultiplePoints && !isSimpleXYParamMode && n > 1;
    double factor = 1.0;
    // Without a usable anchor, for example when all points lie on the centre, the factor stays 1
    // and the group keeps its shape.
    if (groupScale && selection->isSelected(scaleAnchor)) {
        const int at = [&] {
            for (int i = 0; i < n; ++i)
                if (selection->getSelectedPoint(i, false) == scaleAnchor) return i;
            return -1;
        }();
        if (at >= 0 && at < dragOrigins.getCount() && getPointStruct(scaleAnchor)) {
            const double a = master.sum2Y / h;
            const double d = dragOrigins[at].y - 0.5;
            // An anchor at 0.9 has d = 0.4. Dragged down by 0.1 in direction 1 it gives (0.4 -
            // 0.1) / 0.4 = 0.75, and a point at 0.3 then moves to 0.35.
            if (std::fabs(d) > DBL_EPSILON) factor = (d - a * scaleDirection) / d;
        }
    }
    bool onDragSegments = false;
    for (int i = 0; i < n; ++i) {
        CCSPointIndex const index = selection->getSelectedPoint(i, false);
        CCSPointStruct* p = getPointStruct(index);
        if (!p) continue;
        CCSLayerStruct& l = layers[index.layer];
        if (l.isDragSegments) onDragSegments = true;
        const bool hasOrigin = i < dragOrigins.getCount();
        bool lockX = p->isFixedX;
        // The first and last points of a simple XY layer never move horizontally, except on the
        // layer being swept.
        if (isSimpleXYParamMode && index.layer != sweep.getLayer() &&
            (index.point == 0 || index.point == l.pointCount - 1))
            lockX = true;
        if (!lockX) {
            double x = p->posX;
            if (hasOrigin) {
                // Glued points use their own scaled movement; all others follow item 0.
                const int k = isGluedValid && p->dragItem < dragInfo.points.getCount() ? p->dragItem : 0;
                x = dragOrigins[i].x + dragInfo.points[k].posX / w;
            }
            if (isSimpleXYParamMode && !sweep.hasTempPoint() && l.pointCount > 0) {
                x = std::max(x, l.getPoint(0).posX + SimpleXYMargin);
                x = std::min(x, l.getPoint(l.pointCount - 1).posX - SimpleXYMargin);
            }
            // Keeps the distance to the neighbours' current positions: between 0.4 and 0.6 with a
            // minimum of 0.05, x stays within 0.45 to 0.55. Vertical layers apply the same rule to
            // Y below.
            if (!l.isVertical && l.minDistance > 0.0) {
                if (index.point > 0) x = std::max(x, l.getPoint(index.point - 1).posX + l.minDistance);
                if (index.point + 1 < l.pointCount) x = std::min(x, l.getPoint(index.point + 1).posX - l.minDistance);
            }
            x = clamp01(x);
            // The visual positions of automation 0 and 1 bound the point, so it cannot leave its
            // parameter's range.
            const double lo = convertAutomationToNormVisualPos(0.0, false, index.layer);
            const double hi = convertAutomationToNormVisualPos(1.0, false, index.layer);
            x = x < lo ? lo : std::min(x, hi);
            p->posX = p->normX = x;
            ZEK_CS_RETURN_ERR(updateGluedY());
            updateLayerPoint(index);
        }
        if (!p->isFixedY) {
            double y = p->posY;
            // dy grows downwards and positions upwards, hence the subtraction. Group scaling
            // instead stretches the distance from the centre by the common factor.
            if (hasOrigin) y = groupScale ? (dragOrigins[i].y - 0.5) * factor + 0.5 : dragOrigins[i].y - dy;
            if (l.isVertical && l.minDistance > 0.0) {
                if (index.point > 0) y = std::max(y, l.getPoint(index.point - 1).posY + l.minDistance);
                if (index.point + 1 < l.pointCount) y = std::min(y, l.getPoint(index.point + 1).posY - l.minDistance);
            }
            // Glued points skip this clamping.
            if (!isGluedValid) {
                y = clampVisualPosY(y);
                const double lo = convertAutomationToNormVisualPos(0.0, true, index.layer);
                const double hi = convertAutomationToNormVisualPos(1.0, true, index.layer);
                y = y < lo ? lo : std::min(y, hi);
            }
            p->posY = p->normY = y;
            updateLayerPoint(index);
        }
        // In slider mode with Ctrl, the movement is also collected for the point of the same index
        // on the linked layer.
        if (linked) {
            const CCSPointIndex target(getLayerByName(l.linkedLayer), index.point);
            CCSLinkedChangeStruct* change = nullptr;
            // One entry per target point: later moves add to it instead of creating another.
            for (CCSLinkedChangeStruct& c : linkedChanges)
                if (c.index == target) change = &c;
            if (!change) {
                CCSLinkedChangeStruct fresh;
                fresh.index = target;
                linkedChanges.add(fresh);
                // Points at the element in the list, because changes to the local copy would be
                // lost.
                change = &linkedChanges[linkedChanges.getCount() - 1];
            }
            // An axis fixed on the source point is not marked as changed for the target.
            if (!p->isFixedX) change->isX = true;
            if (!p->isFixedY) change->isY = true;
            change->dx -= master.dx / w;
            change->dy -= master.dy / h;
        }
    }
    // Reordering waits until the loop is over, because moving points around inside it would change
    // the indexes the selection still refers to.
    for (auto& entry : dirtyLayers)
        reorderLayerPoints(entry.key);
    for (auto& entry : dirtyPoints)
        reorderLayerPoints(entry.key);
    scrollToPointStart();
    // Layers with draggable segments send their updates on each move; other drags leave that to
    // finishGesture or other callers.
    if (isSimpleXYParamMode && onDragSegments) ZEK_CS_RETURN_ERR(sendLayerUpdates());
    return 0;
}

// Can be called with no drag pending: the list and dragInfo are reset either way, while the held
// point and segment are forgotten only after a real drag start.
void CControlSurfaceEvents::stopDragSelectedPoints() {
    changedParams.clear();
    dragInfo.stop();
    if (dragSelectPending) {
        dragSelectPending = false;
        dragPoint = noPoint;
        dragSegment = -1;
    }
}

#undef ZEK_CS_RETURN_ERR

} // namespace zek

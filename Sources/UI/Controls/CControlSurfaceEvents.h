#pragma once
#include "CControlSurfaceBase.h"
#include "CDragInfo.h"

namespace zek {

class CCSVTable;

// The control surface's attribute and event handlers: its flags, the update
// timer of "update-fps" whose ticks send pending point changes during a gesture,
// the unhold timer, range and palette updates, and the commands and mouse
// gestures of the editor. UI thread.
//
// The left button selects and drags points (a slider's value in slider mode),
// resets sliders on a double click and draws selection areas; a drag's changes
// reach the parameters on the update timer's ticks and at release, as one undo
// step. A cancelled press puts the values back. Points are inserted and deleted
// here too. The wheel steps the hovered slider or bandwidth; steps in a row
// combine into one undo entry. The right button draws freehand strokes across
// the sliders.
class CControlSurfaceEvents : public CControlSurfaceBase {
public:
    static void registerHandlers(CObjectHandlers& handlers);

    virtual long attrColorizedBandsEnable(CAttribute& value);
    virtual long attrIsBandHidingEnabled(CAttribute& value);
    virtual long attrIsCrosshairShown(CAttribute& value);
    virtual long attrIsGluedMode(CAttribute& value);
    virtual long attrIsSliderMode(CAttribute& value);
    virtual long attrUIStyleShadowHidden(CAttribute& value);
    virtual long attrUpdateFPS(CAttribute& value);
    // One auto-scroll step; nothing in slider mode or while a two-button or
    // freehand mode runs.
    virtual long onAutoScrollTimer();
    // Copies the editable layers' values into the group "text" (counted from 1).
    virtual long onCopyGroup(CAttributeMap& args);
    // CSV import and export of the current layer (CControlSurfaceCSV.cpp).
    virtual long onCSVLoad();
    virtual long onCSVSave();
    virtual long onDisableFreeformDrawing();
    // Releases the frequency notification of the last right click.
    virtual long onFreqNotifyTimer();
    virtual long onMinMaxUpdate(CAttributeMap& args);
    virtual long onPerformCSVLoad(CAttributeMap& args);
    virtual long onPerformCSVSave(CAttributeMap& args);
    // Resets the editable layers' parameters as one undo step named after
    // "title" and "group" ("Control surface reset" without a title).
    virtual long onReset(CAttributeMap& args);
    virtual long onSelNext();
    virtual long onSelPrev();
    virtual long onToggleFreeformDrawing(CAttributeMap& args);
    // Ends the hold of the edited parameters, replaying what they received.
    virtual long onUnholdTimer();
    // Sends the pending point changes (while a gesture listens to the timer).
    virtual long onUpdateTimer();

    long onDynamicPaletteUpdated() override;
    // Publishes the values under the pointer as "curpos-" attributes and moves the
    // crosshair regions there; only the crosshairs are cleared while no export
    // flag is set.
    long updateExportedReadouts() override;
    // The point pop-up's choice: a point inserted where it opened, else the filter
    // type of each selected point set, or the first one deleted.
    long onPopupResult(CAttributeMap& args) override;

    // --- Wheel and extra buttons ---
    // One step of the hovered point's bandwidth (outside slider mode) or of the
    // hovered slider, as one combined undo entry outside a left-button gesture.
    long onMouseWheel(CAttributeMap& args) override;
    // Steps the hovered point's filter type through its value list, wrapping.
    long onMouseXButtonRelease(CAttributeMap& args) override;

    // --- Left button and hover ---
    long onMouseEnter() override;
    long onMouseExit() override;
    long onMousePress(CAttributeMap& args) override;
    long onMouseMove(CAttributeMap& args) override;
    long onMouseRelease(CAttributeMap& args) override;
    // The release went elsewhere: the gesture ends as a release ends it, keeping what it
    // changed as one undo step.
    long onMouseCancel() override;
    long handleSelectArea(double x, double y);
    // The press found a snap point and the pointer moved: a band is added there
    // and dragged from now on.
    long addBandAtSnapPoint(double x, double y);

    // --- Right button: freehand strokes, the point pop-up, panning or the
    // frequency copy; with the left button, bandwidth and dynamics changes ---
    long onMousePressR(CAttributeMap& args) override;
    long onMouseReleaseR(CAttributeMap& args) override;
    long startBandwidthMode();
    virtual long handleBandwidthMode(double x, double y, bool fine);
    virtual void stopBandwidthMode();
    long startDynMode();
    virtual long handleDynMode(double x, double y, bool fine);
    virtual void stopDynMode();

    // One step of a freehand stroke to (x, y): sets, or with resetToDefault
    // resets, every slider the stroke passes over.
    virtual long handleFreeHandMode(double x, double y, bool resetToDefault);
    virtual long startSweepingMode(double x, double y);
    virtual long stopSweepingMode();

    // --- Point dragging (pointer offsets come from dragInfo) ---
    long startDragSelectedPoints(double x, double y, CCSPointIndex const* forced);
    void updateDragOrigins(bool withElementOffset);
    long handlePointDrag(double x, double y, bool linked, bool fine, bool);
    void stopDragSelectedPoints();

    // --- Zoom, pan and auto-scroll of the base views (fractions of the plot) ---
    // Shows the rectangle from the zoom start to end; nothing under 10 pixels.
    virtual long zoomIn(CPoint const& end);
    virtual long zoomOut();
    virtual long zoomPan(double dx, double dy);
    // Moves the targets so that the point (visual position) lies 20 pixels inside
    // the window; fromCurrent starts from the present offsets.
    void scrollToPoint(double x, double y, bool fromCurrent);
    // Moves each offset 15% of the way to its target; ends the scroll when
    // nothing moved.
    long scrollToPointAdvance();

    // --- Point insertion, deletion and ordering ---
    // Adds a point at (x, y) (view pixels) as one undo step "Control point add"
    // (none when temporary); lastInsertedPoint tells which. Nothing at the maximum
    // count, or in band mode without a count parameter.
    virtual long insertPointAt(int layer, double x, double y, bool temporary, int group);
    // Removes a point (band mode: the last band takes its place) as one undo step
    // "Control point remove"; nothing for a point the layer does not have.
    virtual long deletePoint(CCSPointIndex const& index, bool temporary, int group);
    long sortSimpleXYPoints(int layer, bool doSort, int group, CPoint const* added) override;

protected:
    static long _attrColorizedBandsEnable(CObject* object, CAttribute& value);
    static long _attrIsBandHidingEnabled(CObject* object, CAttribute& value);
    static long _attrIsCrosshairShown(CObject* object, CAttribute& value);
    static long _attrIsGluedMode(CObject* object, CAttribute& value);
    static long _attrIsSliderMode(CObject* object, CAttribute& value);
    static long _attrUIStyleShadowHidden(CObject* object, CAttribute& value);
    static long _attrUpdateFPS(CObject* object, CAttribute& value);
    static long _onAutoScrollTimer(CObject* object);
    static long _onCSVLoad(CObject* object);
    static long _onCSVSave(CObject* object);
    static long _onCopyGroup(CObject* object, CAttributeMap& args);
    static long _onDisableFreeformDrawing(CObject* object);
    static long _onDynamicPaletteUpdated(CObject* object);
    static long _onFreqNotifyTimer(CObject* object);
    static long _onMinMaxUpdate(CObject* object, CAttributeMap& args);
    static long _onPerformCSVLoad(CObject* object, CAttributeMap& args);
    static long _onPerformCSVSave(CObject* object, CAttributeMap& args);
    static long _onReset(CObject* object, CAttributeMap& args);
    static long _onSelNext(CObject* object);
    static long _onSelPrev(CObject* object);
    static long _onToggleFreeformDrawing(CObject* object, CAttributeMap& args);
    static long _onUnholdTimer(CObject* object);
    static long _onUpdateTimer(CObject* object);

    // One imported row (CControlSurfaceCSV.cpp).
    struct CPointData {
        double x = 0.0;
        CString yText;
        double y = 0.0;
        double bandwidth = 0.0;
        double dynamics = 0.0;
        CString filterMode;
    };
    long openCSVDialog(int mode, char const* resultEvent);
    // The points of a table in the layout (layout 1 adds rows for the range's ends).
    void readCSVPoints(CCSVTable& table, int layout, CStructArray<CPointData, 32>& points);
    long writeCSVPoints(int layout, CStructArray<CPointData, 32> const& points);

    // Ends the left-button gesture's drag and timer and sends what it marked.
    long finishGesture();
    // Then submits its undo step (count selected points; a sweep's is cancelled) and
    // ends the hold.
    long submitGesture(int count, bool sweepEnded);
    // A zoom rectangle's label goes with the rectangle.
    long hideZoomLabel(bool wasZoomRectangle);
    void listenUpdateTimer(bool on);

    CDragInfo dragInfo;
    bool isDragStarted = false;
    CArray<CUIParam*, 32> changedParams;
    CCSPointIndex scaleAnchor;
    double scaleDirection = 1.0;
    CPoint pressPos;
    bool isPressDoubleClick = false;
    bool isPressed = false;
    bool isShiftAtPress = false;
    bool hadSelectionAtPress = false;
    bool isResetDone = false;
    bool isSnapAddPending = false;
    CPoint selectionAreaStart;
    CPoint selectionAreaEnd;
    CPoint zoomStart;
    // The selection area's edge images: the horizontal edge, then the vertical one.
    static constexpr int SelectionAreaImageH = 50;
    static constexpr int SelectionAreaImageV = 60;
    // Where they are drawn: image 50 at the top-left and the bottom-right corner, then
    // image 60 at both.
    CPointInt selectionAreaAnchors[4];

    // The two-button value modes: each selected point's value when the mode began.
    CDragInfo bwDragInfo;
    CInitArray<double, 32> bwOrigins;
    CDragInfo dynDragInfo;
    CInitArray<double, 32> dynOrigins;
    // The frequency notification of the last right click, and its timer.
    CTarget<CObject*> freqNotify;
    CTarget<CObject*> freqNotifyTimer;

private:
    long copyFreqToClipboard();
    // The modes share their steps; bw selects the bandwidth or the dynamics members.
    long startValueMode(bool bw);
    long handleValueMode(bool bw, bool fine);
    void stopValueMode(bool bw);

    // A picked segment locks the point drag's horizontal movement.
    friend class CControlSurfaceSelection;
};

} // namespace zek

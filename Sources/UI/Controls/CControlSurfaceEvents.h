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
// step. A cancelled press puts the values back. The insertion, freeform, sweep,
// two-button and zoom modes, copy, reset and selection stepping
// are seams: registered, answering 0, until those modes are built.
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
    virtual long onAutoScrollTimer() { return 0; }
    virtual long onCopyGroup(CAttributeMap&) { return 0; }
    // CSV import and export of the current layer (CControlSurfaceCSV.cpp).
    virtual long onCSVLoad();
    virtual long onCSVSave();
    virtual long onDisableFreeformDrawing() { return 0; }
    virtual long onFreqNotifyTimer() { return 0; }
    virtual long onMinMaxUpdate(CAttributeMap& args);
    virtual long onPerformCSVLoad(CAttributeMap& args);
    virtual long onPerformCSVSave(CAttributeMap& args);
    virtual long onReset(CAttributeMap&) { return 0; }
    virtual long onSelNext() { return 0; }
    virtual long onSelPrev() { return 0; }
    virtual long onToggleFreeformDrawing(CAttributeMap&) { return 0; }
    // Ends the hold of the edited parameters, replaying what they received.
    virtual long onUnholdTimer();
    // Sends the pending point changes (while a gesture listens to the timer).
    virtual long onUpdateTimer();

    long onDynamicPaletteUpdated() override;

    // --- Left button and hover ---
    long onMouseEnter() override;
    long onMouseExit() override;
    long onMousePress(CAttributeMap& args) override;
    long onMouseMove(CAttributeMap& args) override;
    long onMouseRelease(CAttributeMap& args) override;
    // The release went elsewhere: the gesture ends with the values it found.
    long onMouseCancel() override;
    long handleSelectArea(double x, double y);

    // --- Point dragging (pointer offsets come from dragInfo) ---
    long startDragSelectedPoints(double x, double y, CCSPointIndex const* forced);
    void updateDragOrigins(bool withElementOffset);
    long handlePointDrag(double x, double y, bool linked, bool fine, bool);
    void stopDragSelectedPoints();

    // --- Editing modes still to come: seams ---
    virtual long zoomOut() { return 0; }
    virtual long zoomIn(CPoint const&) { return 0; }
    virtual long zoomPan(double, double) { return 0; }
    virtual long handleFreeHandMode(double, double, bool) { return 0; }
    virtual long startSweepingMode(double, double) { return 0; }
    virtual long stopSweepingMode() { return 0; }
    virtual long handleBandwidthMode(double, double, bool) { return 0; }
    virtual long handleDynMode(double, double, bool) { return 0; }
    virtual void stopBandwidthMode() {}
    virtual long insertPointAt(int, double, double, bool, int) { return 0; }
    virtual long deletePoint(CCSPointIndex const&, bool, int) { return 0; }
    virtual long sortSimpleXYPoints(int, bool, int) { return 0; }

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
    // The points of a table in the layout; false when no row fits it.
    bool readCSVPoints(CCSVTable& table, int layout, CStructArray<CPointData, 32>& points);
    long writeCSVPoints(int layout, CStructArray<CPointData, 32> const& points);

    // Ends the left-button gesture's drag, timer and hold.
    long finishGesture();
    void rememberValuesAtPress();
    void restoreValuesAtPress();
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
    // The position parameters' values when the button went down, per element.
    CMap<CUIParam*, CInitArray<CSubDouble, 32>> valuesAtPress;
};

} // namespace zek

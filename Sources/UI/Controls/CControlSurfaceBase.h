#pragma once
#include "CArray.h"
#include "CAudioInterfaceClient.h"
#include "CControlSurfaceSelection.h"
#include "CControlSurfaceStructs.h"
#include "CControlSurfaceSweep.h"
#include "CDynamicPalette.h"
#include "CMap.h"
#include "CPtr.h"
#include "CSubDouble.h"
#include "CUIParamGroupUndo.h"

namespace zek {

// The model of the control surface: its layers and their points, the binding of
// points to UI parameters in both directions (element i of a layer's parameters
// is point i), the hold of the edited parameters during a gesture, the mapping
// between pixels, visual positions and automation values, hit-testing and the
// selection contexts. Input (CControlSurfaceEvents) and drawing
// (CControlSurfaceVisual) build on it.
//
// Ownership: owns its layer records, selection contexts and group undo; the
// parameters belong to the layer objects, the other objects are late-bound
// targets. Thread: the UI thread; no locks.
class CControlSurfaceBase : public CControlSurfaceStructs {
public:
    using CPendingValues = CMap<CUIParam*, CMap<int, CSubDouble>>;

    // One point of a simple-xy layer while it is re-sorted.
    struct CPointSortMapItem {
        int index = -1;
        double x = 0.0;
        double y = 0.0;
    };

    CControlSurfaceBase();
    ~CControlSurfaceBase() override;

    long init() override;
    long initChilds() override;

    // --- CControlSurfaceExtern ---
    bool canScalePoint(CUIParam* param, int point) override;
    bool getIsColorizedBandsEnable() const override { return isColorizedBandsEnable; }
    double getPointSpectrumPos(int point) override;
    bool getSelectedPointIndices(int extraPoint, CArray<int, 32>& current, CArray<int, 32>& previous) override;
    long updateGraphs() override;
    // Aims the auto-scroll at the base views' present offsets and starts it
    // (once the surface is built).
    virtual void scrollToPointStart();
    // Rebuilds the draw list and the slider table (CControlSurfaceVisual).
    virtual long updateControlSurface() { return 0; }

    // --- Layers (set up by the layer objects) ---
    int addLayer(CString const& name);
    int getLayerByName(CString const& name) const;
    // The group of the layer's x, else y, else xy parameter; -1 when none.
    int getAudioGroup(int layer) const;
    int getLayerCount() const { return layers.getCount(); }
    CCSLayerStruct& getLayer(int layer) { return layers[layer]; }

    // --- Parameter binding and layer updates ---
    void activateParam(int layer, CUIParam* param);
    void deactivateParam(int layer, CUIParam* param);
    long updateParamState(int layer, CUIParam* param, int first, int count);
    void updateLayerPointsFromParams(int layer);
    // Marks a whole layer, or one point, to be sent on the next sendLayerUpdates.
    void updateLayer(int layer);
    void updateLayerPoint(CCSPointIndex const& index);
    // Writes the marked points and linked changes to their parameters: one
    // setAutomationValues per parameter and run of consecutive elements.
    long sendLayerUpdates();
    void calcWeakUpdates();
    void holdEditableLayers();
    // Replays what the held parameters received "unhold-time" seconds from now.
    long unholdEditableLayers();
    long doUnholdEditableLayers();
    void reorderLayerPoints(int layer);
    void setLayerColorSwatch(int layer, CColorSwatch* swatch);
    void setLayerFreeformDrawingDistanceThreshold(int layer, double value);
    void setLayerFreeformDrawingPointCount(int layer, int value);
    // Replaces a simple-xy layer's points by an even, dense set along its curve
    // (on) or thins them out again (off), as one undo step.
    long setFreeformDrawingMode(int layer, bool on);
    // The curve through pairs (automation x, y) sampled at count (at least 2) even x.
    static void spreadFreeformPoints(CInitArray<CPoint, 32> const& pairs, int count, CInitArray<CPoint, 32>& out);
    // Drops each middle point nearer than threshold to the line through its
    // neighbours; the ends always stay.
    static void thinFreeformPoints(CInitArray<CPoint, 32>& pairs, double threshold);
    void setLayerIsDragSegments(int layer, bool value);
    void setLayerIsEditable(int layer, bool value);
    void setLayerIsSorted(int layer, bool value);
    void setLayerIsVertical(int layer, bool value);
    void setLayerIsVisible(int layer, bool value);
    long setLayerPointCount(int layer, int count);
    void setLayerPoints(int layer, CInitArray<CCSPointStruct, 32> const& points);
    void addLinkedChange(CCSLinkedChangeStruct const& change) { linkedChanges.add(change); }

    // --- Position mapping ---
    double convertNormVisualPosToAutomation(double position, bool isY, int layer);
    double convertAutomationToNormVisualPos(double value, bool isY, int layer);
    double clampVisualPosY(double y) const;
    CRectangle const& getActualArea() const { return actualArea; }

    // --- Point geometry and hit-testing (view pixels unless stated) ---
    static double getDistancePointToLine(CPoint const& p, CPoint const& a, CPoint const& b);
    // excludeEnds: 1e10 within MinDistToSegmentVertex of an end.
    static double getDistancePointToSegment(CPoint const& p, CPoint const& a, CPoint const& b, CPoint* foot,
                                            bool excludeEnds);
    // Index into the draw points; -1 for none. Later entries win ties.
    int getNearestDrawPoint(double x, double y, bool editableOnly, bool xOnly, double maxDistance,
                            bool ignoreRect);
    int getNearestSegment(double x, double y, bool editableOnly);
    double getPositionOnSegment(double x, double y, CCSSegmentStruct const& segment, CPoint& foot);
    bool getDragElementCoords(CPoint& out);
    long hoverAt(double x, double y);
    long clearHoveredPoints();
    bool isInsideSelectionArea(double x, double y) const;
    long getPointCount(int layer, int& count, int& maxCount, int group);
    CString getPointNumber(CCSPointIndex const& index);
    CCSPointStruct* getPointStruct(CCSPointIndex const& index);
    bool checkPointIndex(CCSPointIndex const& index) const;
    bool getIsDrawPointSelectedOrActive(CCSDrawPoint const& point);

    // --- Selection contexts ---
    long updateSelectionContext();
    CControlSurfaceSelection* getSelection() const { return selection; }
    CCSPointIndex const& getActivePoint() const { return activePoint; }

    // --- Read-outs, glue and snap: refreshed as the model changes ---
    // The "curpos-" read-outs (CControlSurfaceEvents, which knows the drag).
    virtual long updateExportedReadouts() { return 0; }
    // "current-graph-point": the hovered (else active) point when its band is on,
    // or with force; -1 otherwise.
    virtual long updateCurrentGraphPointAttr(bool force);
    // The level difference of two spectra at the pointer; nothing without a
    // spectrum container.
    virtual long updateExportedDBDelta();
    // Places the points on the graph's curve while "is-glued-mode" is set and a
    // graph resolves; nothing otherwise.
    virtual long updateGluedY();
    // The spot on the graph's curve near the pointer where a press adds a band
    // ("is-snap-add-band"); (0, 0) for none.
    virtual long updateSnapPoint();
    // The distance in octaves (0.25 .. 2.5) from normalised x to the nearest band
    // that is switched on; defaultValue when there is none or it lies farther.
    double getSnapBandwidth(int layer, double x, double defaultValue);
    // Re-sorts a simple-xy layer by x, renumbering the references to its points;
    // added (automation x, y) joins as a new point. Nothing in band mode.
    virtual long sortSimpleXYPoints(int, bool, int, CPoint const*) { return 0; }

    // --- Filter types and resets ---
    // Switches a band off (remembering its type) or on again; onlyEnable never
    // switches off. Sends "band-mode-changed".
    long togglePointFilterType(CCSPointIndex const& index, bool onlyEnable, bool submitUndo, bool& yResetNeeded);
    // The type of "add-band-auto-types" for an x automation value; 0 for none.
    double getFilterAutoType(int layer, double x);
    // Resets each bound position parameter of the point to its default.
    void resetLayerPoint(CCSPointIndex const& index);
    // Slider mode: resets the slider under (x, y) and, when asked, the same band
    // of its "linked-layer".
    void resetSliderAt(double x, double y, bool withLinkedLayer);
    // Simple-xy mode: puts the point's y back to its default and writes it out.
    long restoreDefValue(CCSPointIndex const& index);
    // Opens the filter-type pop-up ("popup-list-tag") on the point at (x, y);
    // nothing in slider or simple-xy mode or without a "filter-mode-value-list".
    long showPopupForPointAt(double x, double y);

    bool getIsMouseOutside() const { return isMouseOutside || isZoomAreaDrag; }
    CUIParamGroupUndo& getGroupUndo() { return groupUndo; }

    // The layout and redraw on the next render tick.
    void requestLayoutUpdate();

protected:
    bool isLayerPickable(int layer) const;
    // The axis range and the parameter's display range of one axis; false when the
    // mapping is the identity (no range, no parameter, or simple-xy ignoring ranges).
    bool getAxisMapping(int layer, bool isY, CMinMax*& range, double& lo, double& hi);
    void sendLayerUpdatesSinglePoint(int layer, int point, CPendingValues& pending, CMap<int, bool>& resort);

    friend class CControlSurfaceSelection;
    friend class CControlSurfaceSweep;

    CCSPointIndex activePointBeforeSweep;
    CCSPointIndex activePoint;
    CCSPointIndex nextActivePoint;
    CRectangle actualArea;
    CStructArray<CAddBandAutoTypeStruct, 32> addBandAutoTypes;
    double popupPosX = 0.0;
    double popupPosY = 0.0;
    int popupLayer = 0;
    CArray<int, 32> anchorLineRegions;
    CTarget<CObject*> autoScrollTimer;
    double brushSizeHorizonSegment = 0.0;
    double brushSizeHoveredSegment = 0.0;
    double brushSizeSegment = 0.0;
    int selectionAreaRegion = -1;
    int crosshairRegionX = -1;
    int crosshairRegionY = -1;
    CCSPointIndex dragPoint;
    int dragSegment = -1;
    CPoint dragOffset;
    CInitArray<CPoint, 32> dragOrigins;
    double dragSegmentPos = 0.0;
    CStructArray<CCSDrawPoint, 32> drawPoints;
    CStructArray<CCSDrawPointLast, 32> drawPointsLast;
    CTarget<CDynamicPalette*> palette;
    const CCSPointIndex noPoint;
    CPoint freehandStart;
    double freehandRightButtonDelta = 0.0;
    double freehandTravel = 0.0;
    CTarget<CObject*> globalSettings;
    CTarget<CObject*> graph;
    CCSPointIndex hoveredPoint;
    CInitArray<CCSPointIndex, 32> hoveredPoints;
    int hoveredSegment = -1;
    // The hovered segment is dragged against its order: it keeps its plain brush.
    bool isSegmentReversed = false;
    CCSPointIndex hoveredSlider;
    CTarget<CAudioInterfaceClient*> interfaceClient;

    bool isBandHidingEnabled = false;
    bool isBandwidthMode = false;
    bool isColorizedBandsEnable = false;
    bool isCopyFreqToClipboard = false;
    bool isCrosshairShown = false;
    bool isDblclickAddPoint = false;
    bool isDrawSegments = false;
    bool isDynMode = false;
    bool isExportX = false;
    bool isExportY = false;
    bool isExportBW = false;
    bool isExportDyn = false;
    bool isFreehandModeAllowed = false;
    bool isGainShown = false;
    bool isGluedMode = false;
    bool isGluedValid = false;
    bool isMouseOutside = true;
    bool isReadoutPositionFixed = false;
    bool isScaleMultiplePoints = false;
    bool isSelectingArea = false;
    bool isSelectionAreaEnabled = false;
    bool isShadowHidden = true;
    bool isShowHairlines = false;
    bool isSimpleXYFromBridge = false;
    bool isPopupOpening = false;
    bool isSimpleXYIgnoreMinMax = false;
    bool isSimpleXYParamMode = false;
    bool isSliderMode = false;
    bool isSnapAddBand = false;
    bool isSweepingEnabled = false;
    bool isZoomingEnabled = false;
    bool isZoomAreaDrag = false;
    bool isFreehandRunning = false;
    bool isZoomRectangle = false;
    // initChilds finished: the surface may tell its listeners about changes.
    bool isChildsInitialised = false;

    CCSPointIndex lastInsertedPoint;
    CStructArray<CCSLayerStruct, 32> layers;
    CInitArray<CCSLinkedChangeStruct, 32> linkedChanges;
    CTarget<CColorSwatch*> colorSwatch;
    int currentLayer = 0;
    int maxPointNumberShown = 0;
    int maxPointNumberShownGroups = 0;
    bool scrollPending = false;
    // Targets of the running auto-scroll: offsets as fractions of the content.
    double scrollTargetX = 0.0;
    double scrollTargetY = 0.0;
    bool redrawPending = false;
    bool dragSelectPending = false;
    bool weakUpdatePending = false;
    CUIParamGroupUndo groupUndo;
    CStructArray<CTarget<CView*>, 32> pointNumberViews;

    // The slider table of slider mode, filled by the drawing pass: one entry per
    // slider of the editable layers, grown as needed and never shrunk, so that
    // each entry's clip region is created once. The first sliderCount are in use.
    struct CSliderEntry {
        int image = 0;             // knob image; the bar parts follow it
        CPointInt barEnd;          // window pixels
        int clipRegion = 0;        // the bar body's region; 0 until created
        CPointInt barStart;
        CPointInt pointPixel;
        CRectangle rect;           // view pixels
        CCSPointIndex index;
    };
    CStructArray<CSliderEntry, 32> sliders;
    int sliderCount = 0;

    bool lastLayerVertical = false;
    CStructArray<CTarget<CView*>, 32> rulers;
    CTarget<CView*> scrollerBaseViewX;
    CTarget<CView*> scrollerBaseViewY;
    CTarget<CView*> scrollerBaseViewYAlt;
    CStructArray<CCSSegmentStruct, 32> segments;
    CControlSurfaceSelection* selection = nullptr;
    CRectangle selectionArea;
    CString currentSelectionKey;
    CString selectionKey;
    CMap<CString, CPtrKeeper<CControlSurfaceSelection*>> selections;
    CPoint snapPoint;
    CTarget<CObject*> spectrumContainer;
    CControlSurfaceSweep sweep;
    CMap<int, bool> dirtyLayers;
    CMap<int, CMap<int, bool>> dirtyPoints;
    CTarget<CObject*> unholdTimer;
    CTarget<CObject*> updateTimer;
    CTarget<CObject*> zoomInLabel;
};

} // namespace zek

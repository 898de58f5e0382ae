// Set-up of the control surface's model: construction, init and initChilds, the
// layer bookkeeping, the selection contexts and the mapping between visual
// positions and automation values.
#include "CControlSurfaceBase.h"

#include <cfloat>
#include <cmath>

#include "CErrorCode.h"
#include "CParamBridge.h"
#include "CUIParam.h"
#include "CValueConverter.h"
#include "ControlSurfaceNames.h"

#define SourcePath "UI/Controls/CControlSurfaceBase"

namespace zek {
namespace {

// View colour entries set by init, by index.
constexpr char ColorSelectBG[] = "/CSSelectBG";
constexpr char ColorSelectLine[] = "/CSSelectLine";
constexpr char ColorSegment[] = "/CSSegment";
constexpr char ColorCrosshairLine[] = "/CrosshairLine";
constexpr char ColorGraphCurrentLines[] = "/GraphCurrentLines";

} // namespace

CControlSurfaceBase::CControlSurfaceBase() = default;

CControlSurfaceBase::~CControlSurfaceBase() = default;

// Binds the targets, copies attributes into fields, sets the starting read-out attributes and
// registers the listeners. The selection context is made first, so selection is non-null for
// everything after it. An error from a checked call ends the method at once and leaves the later
// steps undone.
long CControlSurfaceBase::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateSelectionContext()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());

    const CString none;
    globalSettings.bindRequired(this, CString(names::PathGlobalSettings), none, nullptr, none);
    graph.bindByAttr(this, CString(names::AttrGraph), none, nullptr);
    interfaceClient.bindByAttr(this, CString(names::AttrInterfaceClient), none, nullptr);
    colorSwatch.bindRequired(this, none, none, nullptr, CString(names::AttrColorSwatch));
    palette.bind(this, CString(names::PathDynamicPalette), none, nullptr, none);
    palette.listen(CString(names::EventDynamicPaletteUpdated), CString(names::EventDynamicPaletteUpdated));
    // The undo group gets its client only if the path resolves at this point; a client that
    // appears later is not passed on here.
    if (CAudioInterfaceClient* client = interfaceClient.get()) groupUndo.setInterfaceClient(client);

    // The ruler attribute holds several names separated by spaces, and each name gets its own
    // late-bound target in rulers.
    CStringList rulerNames;
    getStringAttribute(CString(names::AttrRuler)).split(rulerNames, ' ', true, true);
    for (CString const& name : rulerNames)
        rulers.add().bind(this, name, none, nullptr, none);

    brushSizeHorizonSegment = getDoubleAttribute(CString(names::AttrBrushSizeHorizonSegment));
    brushSizeHoveredSegment = getDoubleAttribute(CString(names::AttrBrushSizeHoveredSegment));
    brushSizeSegment = getDoubleAttribute(CString(names::AttrBrushSizeSegment));
    freehandRightButtonDelta = getDoubleAttribute(CString(names::AttrFreehandRightButtonDelta));
    isCopyFreqToClipboard = getBoolAttribute(CString(names::AttrCopyFreqToClipboard));
    isDblclickAddPoint = getBoolAttribute(CString(names::AttrIsDblclickAddPoint));
    isDrawSegments = getBoolAttribute(CString(names::AttrIsDrawSegments));
    isExportX = getBoolAttribute(CString(names::AttrIsExportX));
    isExportY = getBoolAttribute(CString(names::AttrIsExportY));
    isExportBW = getBoolAttribute(CString(names::AttrIsExportBW));
    isExportDyn = getBoolAttribute(CString(names::AttrIsExportDyn));
    isFreehandModeAllowed = getBoolAttribute(CString(names::AttrIsFreehandModeAllowed));
    isGainShown = getBoolAttribute(CString(names::AttrIsGainShown));
    isReadoutPositionFixed = getBoolAttribute(CString(names::AttrIsReadoutPositionFixed));
    isScaleMultiplePoints = getBoolAttribute(CString(names::AttrIsScaleMultiplePoints));
    isSelectionAreaEnabled = getBoolAttribute(CString(names::AttrIsSelectionAreaEnabled));
    isSimpleXYIgnoreMinMax = getBoolAttribute(CString(names::AttrIsSimpleXYIgnoreMinMax));
    isSimpleXYParamMode = getBoolAttribute(CString(names::AttrIsSimpleXYParamMode));
    isSnapAddBand = getBoolAttribute(CString(names::AttrIsSnapAddBand));
    isSweepingEnabled = getBoolAttribute(CString(names::AttrIsSweepingEnabled));
    isZoomingEnabled = getBoolAttribute(CString(names::AttrIsZoomingEnabled));
    maxPointNumberShown = getIntAttribute(CString(names::AttrMaxPointNumberShown));
    maxPointNumberShownGroups = getIntAttribute(CString(names::AttrMaxPointNumberShownGroups));
    // Simple-xy mode always allows freehand drawing, whatever the attribute says, so this must
    // stay after the attribute has been read into the field.
    if (isSimpleXYParamMode) isFreehandModeAllowed = true;
    redrawPending = true;

    // The read-outs start hidden until the pointer shows something.
    if (long err = setAttribute(CString(names::AttrCurposActiveColor), CString(names::ValueCurposActiveColor), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setAttribute(CString(names::AttrCurposAlignment), CString(names::PlacementBottom), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // -1 stands for no selected band, as 0 is a valid point index.
    if (long err = setAttribute(CString(names::AttrCurposBandSel), -1, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    for (char const* hidden : {names::AttrCurposHideLabels, names::AttrCurposHideSpectrum,
                               names::AttrCurposHideValues, names::AttrCurposHideTDValues})
        if (long err = setAttribute(CString(hidden), 1, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());

    // A tiny area instead of an empty one, so that its size is not zero before the real area is
    // known.
    actualArea = CRectangle(0.0, 0.0, 0.001, 0.001);
    selectionAreaRegion = addClipRegion();
    crosshairRegionX = addClipRegion();
    crosshairRegionY = addClipRegion();

    isCrosshairShown = false;
    isShowHairlines = getBoolAttribute(CString(names::AttrIsShowHairlines));

    // The slot numbers are a contract with the code that draws by index, so an entry must keep its
    // number. Slots 3 and 6 take their names from attributes, the others from the constants above.
    // Without view colours the whole step is skipped.
    CViewColors* colors = getViewColors();
    if (colors) {
        colors->setColor(0, CString(ColorSelectBG));
        colors->setColor(1, CString(ColorSelectLine));
        colors->setColor(2, CString(ColorSegment));
        colors->setColor(3, getStringAttribute(CString(names::AttrSegmentUnderlayColor)));
        colors->setColor(4, CString(ColorCrosshairLine));
        colors->setColor(5, CString(ColorGraphCurrentLines));
        colors->setColor(6, getStringAttribute(CString(names::AttrColorizedBandsColorModifier)));
    }

    // The attribute is a flat comma-separated list of triples: minimum, maximum, type. An empty
    // attribute leaves the rule list empty.
    CString const& autoTypes = getStringAttribute(CString(names::AttrAddBandAutoTypes));
    if (!autoTypes.isEmpty()) {
        CStringList parts;
        autoTypes.split(parts, ',', true, true);
        // Only complete triples become rules. With seven parts the loop runs for i = 0 and i = 3
        // and stops at 6, because 6 + 2 is not below 7, so the seventh part is ignored.
        if (parts.getCount() > 2)
            for (int i = 0; i + 2 < parts.getCount(); i += 3) {
                CAddBandAutoTypeStruct& rule = addBandAutoTypes.add();
                rule.min = parts[i].trim().getInt(0);
                rule.max = parts[i + 1].trim().getInt(0);
                rule.type = parts[i + 2].trim().getInt(0);
            }
    }

    scrollerBaseViewX.bindByAttr(this, CString(names::AttrScrollerBaseViewX), none, nullptr);
    scrollerBaseViewY.bindByAttr(this, CString(names::AttrScrollerBaseViewY), none, nullptr);
    scrollerBaseViewYAlt.bindByAttr(this, CString(names::AttrScrollerBaseViewYAlt), none, nullptr);
    spectrumContainer.bindByAttr(this, CString(names::AttrSpectrumContainer), none, nullptr);
    autoScrollTimer.bindRequired(this, none, none, nullptr, CString(names::AttrAutoScrollTimer));
    autoScrollTimer.listen(CString(names::EventTick), CString(names::EventAutoScrollTimer));

    // The surface listens to its own full name, so a CSV load or save event sent under that name
    // reaches its own handlers.
    listenObject(getFullName(), CString(names::EventOnCSVLoad), CString(names::EventPerformCSVLoad));
    listenObject(getFullName(), CString(names::EventOnCSVSave), CString(names::EventPerformCSVSave));
    return 0;
}

// Finishes the set-up after the base class has done its own: the sweep gets its surface and the
// read-outs are refreshed before the ready event goes out, so these steps must stay ahead of it.
long CControlSurfaceBase::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = sweep.setControlSurface(this)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateExportedReadouts()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The label is a required binding only when zooming is enabled, so a surface without zooming
    // need not name one.
    if (isZoomingEnabled) zoomInLabel.bindRequired(this, CString(), CString(), nullptr, CString(names::AttrZoomInLabel));
    if (long err = sendEvent(CString(names::EventControlSurfaceReady), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = sendEvent(CString(names::EventColorizedBandsEnableChanged), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Set last, so that an error in any step above leaves the surface marked as not yet built.
    isChildsInitialised = true;
    return 0;
}

// Does nothing without a view area, not even the redraw.
void CControlSurfaceBase::requestLayoutUpdate() {
    CViewArea* area = getViewArea();
    if (!area) return;
    // Forced: the area update comes even when the area did not move, within the layout that
    // precedes the next frame, so that the rulers it fixes are laid out before that frame.
    area->queueForcedUpdate();
    redrawAll();
}

// --- Layers ---

int CControlSurfaceBase::addLayer(CString const& name) {
    // New records go at the end, so the returned index is the count minus one. Names are not
    // checked for duplicates; getLayerByName finds the first match.
    layers.add().name = name;
    return layers.getCount() - 1;
}

int CControlSurfaceBase::getLayerByName(CString const& name) const {
    for (int i = 0; i < layers.getCount(); ++i)
        if (layers[i].name == name) return i;
    return -1;
}

int CControlSurfaceBase::getAudioGroup(int layer) const {
    if (layer < 0 || layer >= layers.getCount()) return -1;
    CCSLayerStruct const& l = layers[layer];
    // The order of preference matters when a layer has several parameters: x wins over y, and xy
    // is used only when both are null.
    CUIParam* p = l.paramX ? l.paramX : (l.paramY ? l.paramY : l.paramXY);
    return p ? p->getCurrentGroup() : -1;
}

bool CControlSurfaceBase::isLayerPickable(int layer) const {
    // The index is not checked here, so the caller must pass an existing layer.
    CCSLayerStruct const& l = layers[layer];
    return l.isEditable && !l.isInactive && !l.isPointsHidden;
}

// --- Selection contexts ---

long CControlSurfaceBase::updateSelectionContext() {
    // Makes the context for selectionKey the current one. Nothing happens if it already is; the
    // null test on selection lets the very first call through even when both keys are equal.
    if (selection && currentSelectionKey == selectionKey) return 0;
    CControlSurfaceSelection* next = nullptr;
    if (auto found = selections.find(selectionKey); found.getNode()) next = found->value.get();
    if (!next) {
        next = new CControlSurfaceSelection;
        // The context stays in the map under its key, so switching back to an earlier key finds
        // its selected points again.
        selections[selectionKey] = next;
        if (long err = next->setControlSurface(this)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    // Both fields change together, and only after a new context has been attached to the surface;
    // an error above therefore leaves the old selection and its key in force.
    CControlSurfaceSelection* old = selection;
    currentSelectionKey = selectionKey;
    selection = next;
    // The first context has no predecessor, so there is nothing to carry over.
    if (old)
        for (int l = 0; l < layers.getCount(); ++l) {
            CUIParam* sel = layers[l].paramSel;
            // Only a layer whose selection parameter is active and has a single-group bridge
            // carries its selection over from the old context. Other layers keep the points the
            // new context already had.
            if (!sel || !sel->isActive() || !sel->getBridge() || !sel->getBridge()->isSingleGroup()) continue;
            // Runs backwards because clearing a point shortens the list being walked; going
            // forwards could skip the entry after a removed one.
            for (int i = next->getSelectedPointCount(false) - 1; i >= 0; --i) {
                const CCSPointIndex index = next->getSelectedPoint(i, false);
                if (index.layer == l) next->clearSelectedPoint(index);
            }
            for (int i = 0; i < old->getSelectedPointCount(true); ++i)
                if (old->getSelectedPoint(i, true).layer == l) next->selectPoint(old->getSelectedPoint(i, true), true);
        }
    // Runs after the carry-over, so that the copied points are validated along with the context's
    // own.
    selection->validateSelectedPoints();
    return 0;
}

bool CControlSurfaceBase::canScalePoint(CUIParam* param, int point) {
    // Without a selection context nothing restricts scaling, so the answer is true.
    return selection ? selection->canScalePoint(param, point) : true;
}

bool CControlSurfaceBase::getSelectedPointIndices(int extraPoint, CArray<int, 32>& current,
                                                  CArray<int, 32>& previous) {
    // Collects the selected points of the current layer in a separate list, so that current still
    // holds the old set for the comparison below. With no context or an invalid layer, the list
    // can hold only extraPoint.
    CArray<int, 32> list;
    if (selection && currentLayer >= 0 && currentLayer < layers.getCount()) {
        CUIParam* mode = layers[currentLayer].paramFilterMode;
        for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
            CCSPointIndex const& index = selection->getSelectedPoint(i, false);
            if (index.layer != currentLayer) continue;
            // A point whose filter mode is zero is left out. A layer without a filter-mode
            // parameter keeps all its selected points.
            if (mode && std::fabs(double(mode->getRealValue(index.point, -1))) <= DBL_EPSILON) continue;
            list.add(index.point);
        }
    }
    // The extra point joins without the filter-mode test, and only once: a selection of 2 and 5
    // with extra point 5 stays 2, 5.
    if (extraPoint >= 0 && list.find(extraPoint) < 0) list.add(extraPoint);
    // The comparison is by position, so the same points in another order count as a change.
    // Different counts settle it at once, which keeps current[i] within bounds.
    bool changed = list.getCount() != current.getCount();
    for (int i = 0; !changed && i < list.getCount(); ++i)
        changed = list[i] != current[i];
    if (!changed) return false;
    // Must come before current is overwritten. If current was 2 and the list is 2, 5, previous
    // becomes 2 and current 2, 5; when nothing changed, both arrays stay as they were.
    previous = current;
    current = list;
    return true;
}

double CControlSurfaceBase::getPointSpectrumPos(int point) {
    if (point < 0 || currentLayer < 0 || currentLayer >= layers.getCount()) return 0.0;
    CCSLayerStruct& l = layers[currentLayer];
    if (point >= l.points.getCount()) return 0.0;
    // A point can lie outside the visible range, so its position is limited to 0..1: -0.2 gives 0
    // and 1.3 gives 1. A missing point or layer gives 0 as well.
    const double x = l.points[point].posX;
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

long CControlSurfaceBase::updateGraphs() {
    // Glue runs before snap, and an error in it leaves the snap point unrefreshed.
    if (long err = updateGluedY()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateSnapPoint()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Position mapping ---

bool CControlSurfaceBase::getAxisMapping(int layer, bool isY, CMinMax*& range, double& lo, double& hi) {
    // On false the outputs must not be used: range may already have been written, while lo and hi
    // have not. Both converters then return their input unchanged.
    if (isSimpleXYParamMode && isSimpleXYIgnoreMinMax) return false;
    if (layer < 0 || layer >= layers.getCount()) return false;
    CCSLayerStruct& l = layers[layer];
    range = isY ? l.minMaxY.get() : l.minMaxX.get();
    CUIParam* param = l.paramXY ? l.paramXY : (isY ? l.paramY : l.paramX);
    if (!range || !param) return false;
    // An xy parameter serves both axes, with x as component 0 and y as component 1. Separate x and
    // y parameters use component 0.
    const int component = l.paramXY && isY ? 1 : 0;
    // The display values at automation 0 and 1 are the ends of the parameter's own range, which
    // may differ from the range shown on the axis.
    lo = param->getDisplayValue(0.0, component);
    hi = param->getDisplayValue(1.0, component);
    return true;
}

double CControlSurfaceBase::convertNormVisualPosToAutomation(double p, bool isY, int layer) {
    CMinMax* range = nullptr;
    double lo = 0.0, hi = 0.0;
    if (!getAxisMapping(layer, isY, range, lo, hi)) return p;
    // Goes through the real value: position to real on the axis range, then real to automation on
    // the parameter's range. With linear scales, an axis of -10 to 10 and a parameter of -20 to
    // 20, position 0.75 is 5 and becomes 0.625.
    const double real = CValueConverter::convertAutomationToReal(p, range->getMinValue(), range->getMaxValue(),
                                                                 range->isLog(), range->getScalePower());
    return CValueConverter::convertRealToAutomation(real, lo, hi, range->isLog(), 1.0);
}

double CControlSurfaceBase::convertAutomationToNormVisualPos(double a, bool isY, int layer) {
    CMinMax* range = nullptr;
    double lo = 0.0, hi = 0.0;
    if (!getAxisMapping(layer, isY, range, lo, hi)) return a;
    // The same two steps in reverse, so the scale power again belongs to the axis side only. In
    // the linear example, 0.625 becomes 5 and then 0.75; a change to one converter needs the
    // matching change in the other.
    const double real = CValueConverter::convertAutomationToReal(a, lo, hi, range->isLog(), 1.0);
    return CValueConverter::convertRealToAutomation(real, range->getMinValue(), range->getMaxValue(),
                                                    range->isLog(), range->getScalePower());
}

double CControlSurfaceBase::clampVisualPosY(double y) const {
    // While glue is on and valid, y passes through unchanged, even outside 0..1; otherwise it is
    // limited to that range.
    if (isGluedMode && isGluedValid) return y;
    return y < 0.0 ? 0.0 : (y > 1.0 ? 1.0 : y);
}

} // namespace zek

/*
 * Draws a filter's response curves, summed, per band and weighted, as polylines, and answers
 * position queries on them. Setters and events do no curve work: they mark curves or area as dirty
 * and ask for a redraw. prepareDraw runs updateArea before updateGraphs, since a new visible span
 * makes the curves stale, then fills drawData_ with a brush, a colour and a fill opacity for each
 * record of graphs_. draw pairs the two by index, so their order must match. A change of band
 * fades from the previous selection to the new one as fadeLevel_ goes from 0 to 1.
 */
#include "CGraph.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CBrush.h"
#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "CParamGroupSelector.h"
#include "CParamInterfaceConnector.h"
#include "CSharedAttribute.h"
#include "CValueConverter.h"
#include "ControlSurfaceNames.h"
#include "CViewColors.h"
#include "GraphNames.h"

#define SourcePath "UI/Controls/CGraph"

namespace zek {

namespace {

// Below this size (pixels) an area counts as empty.
constexpr double MinArea = 1e-05;
// A band change this soon after a group change shows without a fade.
constexpr double GroupChangeQuiet = 0.1;

bool contains(CArray<int, 32> const& list, int value) {
    return list.find(value) >= 0;
}

// The two must be different lists: to is emptied before from is read.
void copyList(CArray<int, 32> const& from, CArray<int, 32>& to) {
    to.clear();
    for (int v : from)
        to.add(v);
}

} // namespace

CObject* CGraph::create() {
    return new CGraph;
}

// Binds names to the static forwards below. The event names must match those that init and
// initChilds pass to listen, or the notifications do not reach their methods.
void CGraph::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(CString(names::AttrCurrentAltFilter), &CGraph::_attrCurrentAltFilter);
    handlers.regAttr(CString(names::AttrCurrentAltGroup), &CGraph::_attrCurrentAltGroup);
    handlers.regAttr(CString(names::AttrCurrentGraph), &CGraph::_attrCurrentGraph);
    handlers.regAttr(CString(names::AttrIsGluedMode), &CGraph::_attrIsGluedMode);
    handlers.regAttr(CString(names::AttrIsShowAllGraphs), &CGraph::_attrIsShowAllGraphs);
    handlers.regAttr(CString(names::AttrSummaryAltGroup), &CGraph::_attrSummaryAltGroup);
    handlers.regEvent(CString(names::EventBandModeChanged), &CGraph::_onBandModeChanged);
    handlers.regEvent(CString(names::EventColorizedBandsEnableChanged), &CGraph::_onColorizedBandsEnableChanged);
    handlers.regEvent(CString(names::HandlerFadeTimer), &CGraph::_onFadeTimer);
    handlers.regEvent(CString(names::HandlerFilterResponseChange), &CGraph::_onFilterResponseChange);
    handlers.regEvent(CString(names::EventGroupChange), &CGraph::_onGroupChange);
    handlers.regEvent(CString(names::HandlerMinMaxFreqUpdate), &CGraph::_onMinMaxFreqUpdate);
    handlers.regEvent(CString(names::HandlerMinMaxGainUpdate), &CGraph::_onMinMaxGainUpdate);
}

#define GRAPH_ATTR(name)                                                                                     \
    long CGraph::_##name(CObject* object, CAttribute& value) {                                               \
        return ZEK_FORWARD(static_cast<CGraph*>(object)->name(value), SourcePath);                           \
    }
GRAPH_ATTR(attrCurrentAltFilter)
GRAPH_ATTR(attrCurrentAltGroup)
GRAPH_ATTR(attrCurrentGraph)
GRAPH_ATTR(attrIsGluedMode)
GRAPH_ATTR(attrIsShowAllGraphs)
GRAPH_ATTR(attrSummaryAltGroup)
#undef GRAPH_ATTR
#define GRAPH_EVENT(name)                                                                                    \
    long CGraph::_##name(CObject* object) {                                                                  \
        return ZEK_FORWARD(static_cast<CGraph*>(object)->name(), SourcePath);                                \
    }
GRAPH_EVENT(onColorizedBandsEnableChanged)
GRAPH_EVENT(onFadeTimer)
GRAPH_EVENT(onFilterResponseChange)
GRAPH_EVENT(onGroupChange)
GRAPH_EVENT(onMinMaxFreqUpdate)
GRAPH_EVENT(onMinMaxGainUpdate)
#undef GRAPH_EVENT

long CGraph::_onBandModeChanged(CObject* object, CAttributeMap& params) {
    return ZEK_FORWARD(static_cast<CGraph*>(object)->onBandModeChanged(params), SourcePath);
}

// --- Set-up ---

long CGraph::init() {
    if (long err = CView::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const double now = getTime();
    // Bound without being required: the surface may be absent, so later uses test
    // controlSurface_.get() first.
    controlSurface_.bind(this, CString::EmptyString, CString::EmptyString, nullptr,
                         CString(names::AttrControlSurface));
    controlSurface_.listen(CString(names::EventBandModeChanged), CString(names::EventBandModeChanged));
    controlSurface_.listen(CString(names::EventColorizedBandsEnableChanged),
                           CString(names::EventColorizedBandsEnableChanged));
    brushSizeCurrent_ = getDoubleAttribute(CString(names::AttrBrushSizeCurrent));
    brushSizeSummary_ = getDoubleAttribute(CString(names::AttrBrushSizeSummary));
    brushSizeWeighted_ = getDoubleAttribute(CString(names::AttrBrushSizeWeighted));
    colorizedBandsOpacity_ = getDoubleAttribute(CString(names::AttrColorizedBandsOpacity));
    colorizedBandsOpacityDamping_ = getDoubleAttribute(CString(names::AttrColorizedBandsOpacityDamping));
    CString const& modifier = getStringAttribute(CString(names::AttrColorizedBandsColorModifier));
    colorModifier_ = !modifier.isEmpty() && getViewColors() ? getViewColors()->findColor(modifier) : nullptr;
    fadeStartTime_ = now;
    fadeTime_ = getDoubleAttribute(CString(names::AttrFadeTime));
    // Counts as a group change, so a band set within GroupChangeQuiet of init shows without a
    // fade.
    groupChangeTime_ = now;
    isUseWeights_ = getBoolAttribute(CString(names::AttrIsUseWeights));

    cptr<CParamGroupSelector*> selector;
    if (long err = findObjectByAttr(selector, CString(names::AttrGroupSelector), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    groupSelector_ = selector;
    listenObject(groupSelector_->getFullName(), CString(names::EventGroupChange), CString(names::EventGroupChange));

    filterResponse_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                                 CString(names::AttrFilterResponse));
    filterResponseAltCurrent_.bindByAttr(this, CString(names::AttrFilterResponseAltCurrent), CString::EmptyString,
                                         nullptr);
    filterResponseAltSummary_.bindByAttr(this, CString(names::AttrFilterResponseAltSummary), CString::EmptyString,
                                         nullptr);
    zeroLevelRuler_.bind(this, CString::EmptyString, CString::EmptyString, nullptr, CString(names::AttrZeroLevelRuler));
    isEmptyFilterResponseShown_ = getBoolAttribute(CString(names::AttrIsEmptyFilterResponseShown));
    if (CViewColors* colors = getViewColors()) {
        // The order must follow the slot constants, because the position in this table is the slot
        // that a record's colorSlot later looks up.
        static char const* const SlotAttrs[SlotCount] = {names::AttrCurrentColor,    names::AttrCurrentAltColor,
                                                         names::AttrSummaryColor,    names::AttrSummaryAltColor,
                                                         names::AttrWeightedColor,   names::AttrLineColor};
        for (int slot = 0; slot < SlotCount; ++slot)
            colors->setColor(slot, getStringAttribute(CString(SlotAttrs[slot])));
    }
    return 0;
}

long CGraph::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    fadeTimer_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, CString(names::AttrFadeTimer));
    fadeTimer_.listen(CString(names::EventTick), CString(names::HandlerFadeTimer));
    minMaxFreq_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                             CString(names::AttrMinMaxFreq));
    minMaxFreq_.listen(CString(names::EventMinMaxUpdate), CString(names::HandlerMinMaxFreqUpdate));
    minMaxGain_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                             CString(names::AttrMinMaxGain));
    minMaxGain_.listen(CString(names::EventMinMaxUpdate), CString(names::HandlerMinMaxGainUpdate));
    for (CTarget<CFilterResponse*>* response : {&filterResponse_, &filterResponseAltCurrent_, &filterResponseAltSummary_})
        response->listen(CString(names::EventUpdate), CString(names::HandlerFilterResponseChange));
    return 0;
}

// --- Attributes and events ---

template <class T> void CGraph::setGraphsField(T& field, T value) {
    if (field == value) return;
    field = value;
    isGraphsDirty_ = true;
    redrawAll();
}

long CGraph::attrCurrentAltFilter(CAttribute& value) {
    setGraphsField(currentAltFilter_, value.getInt());
    return 0;
}

long CGraph::attrCurrentAltGroup(CAttribute& value) {
    setGraphsField(currentAltGroup_, value.getInt());
    return 0;
}

long CGraph::attrCurrentGraph(CAttribute& value) {
    handleAttrCurrentGraph(value.getInt());
    return 0;
}

long CGraph::attrIsGluedMode(CAttribute& value) {
    setGraphsField(isGluedMode_, value.getBool());
    return 0;
}

long CGraph::attrIsShowAllGraphs(CAttribute& value) {
    setGraphsField(isShowAllGraphs_, value.getBool());
    return 0;
}

long CGraph::attrSummaryAltGroup(CAttribute& value) {
    setGraphsField(summaryAltGroup_, value.getInt());
    return 0;
}

long CGraph::onBandModeChanged(CAttributeMap& params) {
    auto index = params.find(CString(names::ArgIndex));
    const int band = index != params.end() ? index->value.getInt() : 0;
    // Without the response there is no band to reset.
    CFilterResponse* response = filterResponse_.get();
    if (!response || band < 0 || band >= response->getPlotCount()) return 0;
    CFilterResponse::CFilterPlot* plot = response->getPlotData(band);
    // The time is advanced, not set from the clock, so repeated events add up: with a timeout of 2
    // each one adds 2.2.
    plot->lastBandTime += 1.1 * response->getInactiveTimeout();
    plot->weight = 1.0;
    return 0;
}

long CGraph::onColorizedBandsEnableChanged() {
    // The band is the same but the selection rule has changed, so the selected bands are worked
    // out again.
    handleAttrCurrentGraph(getIntAttribute(CString(names::AttrCurrentGraph)));
    return 0;
}

long CGraph::onFadeTimer() {
    if (!isFading_) return 0;
    const double elapsed = getTime() - fadeStartTime_;
    // A fade time of 0 would divide by zero, so it counts as finished. Otherwise 0.1 into a fade
    // of 0.4 gives 0.25.
    fadeLevel_ = std::fabs(fadeTime_) <= DBL_EPSILON ? 1.0 : std::clamp(elapsed / fadeTime_, 0.0, 1.0);
    redrawAll();
    if (elapsed > fadeTime_) {
        fadeLevel_ = 1.0;
        isFading_ = false;
        // This needs no rebuild: records of the previous bands may stay in graphs_, because at
        // level 1 draw uses only their opacityTo.
        previousGraph_ = -1;
        previousSelectedBands_.clear();
    }
    return 0;
}

long CGraph::onFilterResponseChange() {
    isGraphsDirty_ = true;
    redrawAll();
    return 0;
}

long CGraph::onGroupChange() {
    // Forgetting both selections lets handleAttrCurrentGraph treat the same band number as new and
    // leaves no band of the old group to fade out. groupChangeTime_ must be set before that call,
    // so that the change shows at once.
    currentGraph_ = -1;
    selectedBands_.clear();
    previousGraph_ = -1;
    previousSelectedBands_.clear();
    groupChangeTime_ = getTime();
    handleAttrCurrentGraph(getIntAttribute(CString(names::AttrCurrentGraph)));
    return 0;
}

long CGraph::onMinMaxFreqUpdate() {
    // The frequency axis decides which span the responses compute, so this goes through
    // updateArea; the gain axis only moves y values and needs just updateGraphs.
    isAreaDirty_ = true;
    redrawAll();
    return 0;
}

long CGraph::onMinMaxGainUpdate() {
    isGraphsDirty_ = true;
    redrawAll();
    return 0;
}

long CGraph::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    if (long err = CView::handleViewAreaUpdate(totalArea, clipArea))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isAreaDirty_ = true;
    return 0;
}

// Updates both band lists and starts a fade, unless the surface returns false or the single band
// is unchanged. With coloured bands the surface fills the lists; otherwise the selection is the
// current band alone, and a -1 in the list matches no curve.
void CGraph::handleAttrCurrentGraph(int band) {
    if (band != currentGraph_) {
        previousGraph_ = currentGraph_;
        currentGraph_ = band;
    }
    CControlSurfaceExtern* surface = controlSurface_.get();
    if (surface && surface->getIsColorizedBandsEnable()) {
        if (!surface->getSelectedPointIndices(currentGraph_, selectedBands_, previousSelectedBands_)) return;
    } else {
        if (selectedBands_.getCount() == 1 && selectedBands_[0] == currentGraph_) return;
        copyList(selectedBands_, previousSelectedBands_);
        selectedBands_.clear();
        selectedBands_.add(currentGraph_);
    }
    isGraphsDirty_ = true;
    redrawAll();
    const double now = getTime();
    fadeStartTime_ = now;
    // A change 0.05 after a group change jumps straight to level 1; a later one starts at 0 and
    // leaves the rest to onFadeTimer.
    const bool quiet = now - groupChangeTime_ < GroupChangeQuiet;
    fadeLevel_ = quiet ? 1.0 : 0.0;
    isFading_ = !quiet;
}

// --- Curves ---

void CGraph::updateArea() {
    CRectangle const& full = getLastTotalArea();
    CRectangle const& visible = getLastClipArea();
    // Each early return in this method leaves isGraphsDirty_ alone, so it does not by itself cause
    // a rebuild.
    if (full.width < MinArea || full.height < MinArea) return;
    origin_ = CPoint(visible.x, visible.y);
    // The visible part as fractions of the full width: 0 to 1000 with 250 to 750 visible gives t0
    // = 0.25, t1 = 0.75 and a count of 500, one per pixel column.
    const double start = (visible.x - full.x) / full.width;
    const double t0 = std::clamp(start, 0.0, 1.0);
    const double t1 = std::clamp(start + visible.width / full.width, 0.0, 1.0);
    const int count = (int)std::lround(visible.width);
    // Without the frequency axis there is no span to show.
    CMinMax* freq = minMaxFreq_.get();
    if (!freq) return;
    const double fmin = CValueConverter::convertAutomationToReal(t0, freq->getMinValue(), freq->getMaxValue(),
                                                                 freq->isLog(), freq->getScalePower());
    const double fmax = CValueConverter::convertAutomationToReal(t1, freq->getMinValue(), freq->getMaxValue(),
                                                                 freq->isLog(), freq->getScalePower());
    // Written as a negation so that NaN is turned away along with zero and negative frequencies.
    if (!(fmin > 0.0) || fmin >= fmax) return;
    CFilterResponse* main = filterResponse_.get();
    if (!main) return;
    main->updateVisibleArea(fmin, fmax, count);
    if (CFilterResponse* alt = filterResponseAltCurrent_.get()) alt->updateVisibleArea(fmin, fmax, count);
    if (CFilterResponse* alt = filterResponseAltSummary_.get()) alt->updateVisibleArea(fmin, fmax, count);
    isGraphsDirty_ = true;
}

long CGraph::updateGraphs() {
    // Plot 0 is the sum and plot k is band k - 1, hence currentAltFilter_ + 1 below. The order of
    // the records matters: draw paints in it and the queries take the first match.
    graphs_.clear();
    CFilterResponse* altCurrent = filterResponseAltCurrent_.get();
    if (altCurrent && currentAltGroup_ >= 0 && currentAltFilter_ >= 0)
        updateSingleGraph(altCurrent, currentAltFilter_ + 1, false, -1);
    CFilterResponse* altSummary = filterResponseAltSummary_.get();
    if (altSummary && summaryAltGroup_ >= 0) updateSingleGraph(altSummary, 0, false, -1);
    if (CFilterResponse* main = filterResponse_.get()) {
        const int count = main->getPlotCount();
        for (int k = 0; k <= count; ++k) {
            updateSingleGraph(main, k, false, k - 1);
            // The weighted curve gets bandIndex -1, so it takes the weighted slot's colour rather
            // than a band hue, and a query by band finds the plain curve.
            if (isUseWeights_ && k >= 1 && (k - 1 == currentGraph_ || k - 1 == previousGraph_))
                updateSingleGraph(main, k, true, -1);
        }
    }
    if (CControlSurfaceExtern* surface = controlSurface_.get())
        if (long err = surface->updateGraphs()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// r is 0 at the view's bottom and 1 at its top. As long as origin_.y equals visible.y, this is
// full.y + (1 - r) * full.height: with full.y = 100, height 200 and r = 0.25, y = 250.
double CGraph::levelToY(double r) const {
    CRectangle const& full = getLastTotalArea();
    CRectangle const& visible = getLastClipArea();
    return origin_.y + (1.0 - r - (visible.y - full.y) / full.height) * full.height;
}

// Adds at most one record: p = 0 is the sum and p >= 1 is band p - 1 of source. bandIndex is what
// colouring and queries know the curve by, -1 for none.
void CGraph::updateSingleGraph(CFilterResponse* source, int p, bool weighted, int bandIndex) {
    CMinMax* gain = minMaxGain_.get();
    if (!gain) return;
    const double gmin = gain->getMinValue(), gmax = gain->getMaxValue();
    if (std::fabs(gmax - gmin) <= DBL_EPSILON) return;
    const bool isMain = source == filterResponse_.get();
    const int b = p - 1;
    // Without show-all, only bands selected now or before the last change get a record; the
    // previous ones are needed for the fade-out. The alternative responses are exempt.
    if (p >= 1 && !isShowAllGraphs_ && isMain) {
        if (!contains(selectedBands_, b) && !contains(previousSelectedBands_, b)) return;
        if (weighted && !contains(selectedBands_, b) && !isFading_) return;
    }
    CFilterResponse::CValues const* plot = nullptr;
    CFilterResponse::CValues const* glue = nullptr;
    if (p == 0)
        plot = source->getSumPlot();
    else if (weighted)
        plot = source->getWeightedPlot(b);
    else {
        plot = source->getPlot(b);
        // In glued mode the curve shows the sum without this band, and the sum itself is kept as
        // the second edge of the fill.
        if (isGluedMode_) glue = source->getSumPlot();
    }

    // From here on the record exists even if it gets no points. g refers into graphs_, so nothing
    // more may be added there while it is in use.
    CGraphStruct& g = graphs_.add();
    g.bandIndex = bandIndex;
    if (p == 0) {
        g.brushSize = brushSizeSummary_;
        g.isVisible = true;
        g.colorSlot = isMain ? SlotSummary : SlotSummaryAlt;
        g.isAlternative = !isMain;
    } else if (weighted) {
        g.colorSlot = SlotWeighted;
        g.brushSize = brushSizeWeighted_;
    } else {
        g.brushSize = brushSizeCurrent_;
        g.colorSlot = isMain ? SlotCurrent : SlotCurrentAlt;
        g.isAlternative = !isMain;
    }
    if (p >= 1 && isMain) {
        const bool wasCurrent = contains(previousSelectedBands_, b);
        const bool isCurrent = weighted ? b == currentGraph_ : contains(selectedBands_, b);
        // Moving from band 2 to band 5 takes band 2 from 1 to 0 and band 5 from 0 to 1. With
        // show-all the resting value is 0.5, so band 2 fades only to 0.5.
        const double base = isShowAllGraphs_ && !weighted ? 0.5 : 0.0;
        g.opacityFrom = wasCurrent ? 1.0 : base;
        g.opacityTo = isCurrent ? 1.0 : base;
        g.isHighlighted = (isCurrent || wasCurrent) && bandIndex >= 0;
    }

    CRectangle const& full = getLastTotalArea();
    int n = plot ? plot->capacity : 0;
    // A shorter summed plot glues only the columns both plots have.
    if (glue && n >= 2) n = std::min(n, glue->capacity);
    if (n >= 2) {
        double const* v = plot->data;
        g.points.replaceStorage(n);
        if (glue) g.sumPoints.replaceStorage(n);
        g.isFlat = true;
        for (int i = 0; i < n; ++i) {
            // Judged by the band's own values, so in glued mode a band that changes nothing is
            // flat even where the sum is not.
            if (std::fabs(v[i]) > DBL_EPSILON) g.isFlat = false;
            // A sum of 5 and a band of 2 give u = 3; on a gain axis from -12 to 12 that is level
            // 15 / 24 = 0.625.
            const double u = glue ? glue->data[i] - v[i] : v[i];
            g.points.data[i] = CPoint(origin_.x + i, levelToY((u - gmin) / (gmax - gmin)));
            if (glue) g.sumPoints.data[i] = CPoint(origin_.x + i, levelToY((glue->data[i] - gmin) / (gmax - gmin)));
        }
        g.isPerColumn = true;
    } else if (isEmptyFilterResponseShown_) {
        // Without data a straight line at half height is shown: two points for the full width
        // instead of one per column, so isPerColumn is false.
        g.points.replaceStorage(2);
        const double y = levelToY(0.5);
        g.points.data[0] = CPoint(origin_.x, y);
        g.points.data[1] = CPoint(origin_.x + full.width, y);
        g.isPerColumn = false;
        g.isFlat = false;
    } else {
        // The return keeps a record without points flat even for the sum, which the last line of
        // the method would otherwise mark as not flat.
        g.isFlat = true;
        return;
    }
    // draw skips flat curves in show-all mode; this keeps a level sum on screen.
    if (p == 0) g.isFlat = false;
}

// --- Frames ---

bool CGraph::prepareDraw() {
    if (isAreaDirty_) {
        isAreaDirty_ = false;
        updateArea();
    }
    if (isGraphsDirty_) {
        isGraphsDirty_ = false;
        // prepareDraw returns no error code, so a failure is logged and the frame goes on with the
        // records there are.
        logParamInterfaceError(updateGraphs());
    }
    if (CRuler* ruler = zeroLevelRuler_.get()) {
        const double height = getLastTotalArea().height;
        // Zero gain as a fraction of the height, the level drawRecord fills to. Without a height
        // the last value stays.
        if (height > 0.0) zeroLevel_ = ruler->getCalc().convertValueToCoord(0.0, false, false) / height;
    }
    bool anyPoints = false;
    for (CGraphStruct const& g : graphs_)
        anyPoints |= g.points.capacity > 0;
    if (!anyPoints) return false;

    drawData_.brushes.clear();
    drawData_.colors.clear();
    drawData_.fillOpacities.clear();
    CControlSurfaceExtern* surface = controlSurface_.get();
    const bool colorized = surface && surface->getIsColorizedBandsEnable();
    CViewColors* colors = getViewColors();
    // Resized before the loop, because drawData_.colors keeps pointers into bandColors_ and a
    // later resize could move the entries.
    if (colorized && bandColors_.getCount() != graphs_.getCount()) bandColors_.setItemCount(graphs_.getCount());
    for (int i = 0; i < graphs_.getCount(); ++i) {
        CGraphStruct const& g = graphs_[i];
        if (colorized && g.bandIndex >= 0) {
            // Each band in the hue of its point's place on the spectrum, as the curve editor
            // draws the point.
            CColor::CColorRGB rgb;
            CColor::getSpectrumColor(surface->getPointSpectrumPos(g.bandIndex), rgb);
            bandColors_[i].assign(rgb, colorModifier_, true);
            drawData_.colors.add(&bandColors_[i].getColor());
            drawData_.fillOpacities.add(g.isHighlighted ? colorizedBandsOpacity_ : 0.0);
        } else {
            drawData_.colors.add(colors ? colors->getColor(g.colorSlot) : nullptr);
            drawData_.fillOpacities.add(0.0);
        }
        drawData_.brushes.add(getBrushSet() ? getBrushSet()->findBrush(g.brushSize) : nullptr);
    }
    return true;
}

void CGraph::drawRecord(CSector const& sector, int i, double a, bool filled) const {
    CGraphStruct const& g = graphs_[i];
    CColor const* color = drawData_.colors[i];
    if (filled) {
        const double f = drawData_.fillOpacities[i];
        // Glued bands fill the gap between their curve and the sum, others the gap between their
        // curve and the zero level. The line follows, on top of its own fill.
        if (isGluedMode_)
            drawPolyLineFast2(sector, g.points, g.sumPoints, f * a, color, 255, g.isPerColumn, 1.0,
                              colorizedBandsOpacityDamping_, true);
        else
            drawPolyLineFast(sector, g.points, f * a, color, 255, g.isPerColumn, true, 1.0,
                             colorizedBandsOpacityDamping_, true, zeroLevel_);
    }
    drawPolyLine(sector, g.points, drawData_.brushes[i], a, color, 255, g.isPerColumn);
}

void CGraph::draw(CSector const& sector) const {
    const int count = std::min(graphs_.getCount(), drawData_.colors.getCount());
    // Pass 0 paints the filled bands and pass 1 the plain lines, so that no fill covers a line
    // drawn without one.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count; ++i) {
            CGraphStruct const& g = graphs_[i];
            if (isShowAllGraphs_ && g.isFlat) continue;
            // A band going from 1 to 0 has opacity 0.75 at fade level 0.25.
            const double a = (1.0 - fadeLevel_) * g.opacityFrom + fadeLevel_ * g.opacityTo;
            if (std::fabs(a) <= DBL_EPSILON) continue;
            const bool filled = std::fabs(drawData_.fillOpacities[i]) > DBL_EPSILON;
            if (filled == (pass == 0)) drawRecord(sector, i, a, filled);
        }
}

// --- Queries of the curve editor ---

void CGraph::findNearestPoint(CPoint const& position, CPoint& result, double radius) {
    // (0, 0) stands for nothing found within radius. position and result count from the view's
    // corner, so the stored points have full.x and full.y taken off before they are compared.
    result = CPoint(0.0, 0.0);
    CRectangle const& full = getLastTotalArea();
    CRectangle const& visible = getLastClipArea();
    if (visible.width < MinArea || visible.height < MinArea) return;
    CGraphStruct const* g = nullptr;
    for (CGraphStruct const& candidate : graphs_)
        if (candidate.isVisible && !candidate.isAlternative) {
            g = &candidate;
            break;
        }
    if (!g) return;
    const double r = radius * getVisualScale();
    double d2max = r * r;
    if (g->points.capacity > 2) {
        for (int i = 0; i < g->points.capacity; ++i) {
            const CPoint q(g->points.data[i].x - full.x, g->points.data[i].y - full.y);
            const double d2 = (q.x - position.x) * (q.x - position.x) + (q.y - position.y) * (q.y - position.y);
            if (d2 < d2max) {
                result = q;
                d2max = d2;
            }
        }
        return;
    }
    // With two points or fewer the curve counts as the line at half height, and only the vertical
    // distance to it is tested.
    result = CPoint(origin_.x + position.x - full.x, 0.5 * full.height + origin_.y - full.y);
    if ((result.y - position.y) * (result.y - position.y) > d2max) result = CPoint(0.0, 0.0);
}

double CGraph::getValueAtPosition(double x, double defaultValue, int graphIndex, bool* ok) {
    // x is a fraction of the full width, and the result is a level as levelToY takes it. Wherever
    // defaultValue is returned *ok stays false, so a caller can tell it from a real value.
    if (ok) *ok = false;
    CRectangle const& full = getLastTotalArea();
    CRectangle const& visible = getLastClipArea();
    if (visible.width < MinArea || visible.height < MinArea) return defaultValue;
    CGraphStruct const* g = nullptr;
    for (CGraphStruct const& candidate : graphs_)
        if (graphIndex == -1 ? candidate.isVisible : candidate.bandIndex == graphIndex) {
            g = &candidate;
            break;
        }
    if (!g || g->points.capacity == 0) return defaultValue;
    const int n = g->points.capacity;
    // With the view wholly visible, 400 pixels wide and 400 points, x = 0.5 gives t = 0.5 and s =
    // 199.5, halfway between points 199 and 200.
    const double t = (full.x - visible.x + x * full.width) / visible.width * full.width / n;
    if (t > 1.0 && std::fabs(t - 1.0) > DBL_EPSILON) return defaultValue;
    const double s = std::max(t, 0.0) * (n - 1);
    const int i = (int)std::floor(s);
    const double f = s - i;
    CPoint const* p = g->points.data;
    // A Catmull-Rom cubic through p1 (f = 0) and p2 (f = 1), with p0 and p3 shaping the slopes.
    // Indices are clamped at both ends, so an end point serves as its own neighbour.
    const double p0 = p[std::max(i - 1, 0)].y, p1 = p[std::min(i, n - 1)].y;
    const double p2 = p[std::min(i + 1, n - 1)].y, p3 = p[std::min(i + 2, n - 1)].y;
    const double c1 = 0.5 * (p2 - p0);
    const double c2 = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
    const double c3 = 1.5 * (p1 - p2) + 0.5 * (p3 - p0);
    const double y = p1 + f * (c1 + f * (c2 + f * c3));
    if (ok) *ok = true;
    // Undoes levelToY: y = 250 with full.y = 100 and height 200 gives 0.25 again.
    return 1.0 - (y - full.y) / full.height;
}

} // namespace zek

#pragma once
#include "CArray.h"
#include "CBuffer.h"
#include "CColorizedBandColor.h"
#include "CControlSurfaceExtern.h"
#include "CFilterResponse.h"
#include "CMinMax.h"
#include "CRectangle.h"
#include "CRuler.h"
#include "CTarget.h"
#include "CView.h"

namespace zek {

class CBrush;
class CColor;
class CParamGroupSelector;

// The frequency-response graph: draws what a filter response computes (the summed
// curve, the current bands' curves, optionally their weighted curves) and, from two
// further responses, one alternative band curve and an alternative summed curve.
// A change of the current band cross-fades the old and new band curves over
// "fade-time" seconds, driven by the ticks of "fade-timer". In glued mode a band's
// line is the summed curve without the band, filled up to the summed curve. The
// curve editor ("control-surface") glues its points to the curves through
// getValueAtPosition and snaps to them through findNearestPoint.
//
// A framework view the product's editor does not construct. Owns its curve records
// and draw lists; borrows every referenced object. Handlers, init and prepareDraw on
// the UI thread; draw on render threads, only reading what prepareDraw left.
class CGraph : public CView {
public:
    using Points = CBuffer<CPoint, 48, CZekMemAllocator>;

    // One curve, in window coordinates.
    struct CGraphStruct {
        double opacityFrom = 1.0; // at fade level 0
        double opacityTo = 1.0;   // at fade level 1
        double brushSize = 1.5;
        int colorSlot = 5; // the kind of curve and its view colour slot
        bool isAlternative = false;
        bool isFlat = false;
        bool isHighlighted = false;
        bool isPerColumn = false;
        bool isVisible = true;
        int bandIndex = -1;
        Points points;
        Points sumPoints; // glued mode: the summed curve, point for point
    };

    // The draw lists of the current frame, by record.
    struct CDrawData {
        CArray<CBrush const*, 32> brushes;
        CArray<CColor const*, 32> colors;
        CArray<double, 32> fillOpacities; // 0: no fill
    };

    // Colour slots, also the kinds of curve.
    enum { SlotCurrent = 0, SlotCurrentAlt, SlotSummary, SlotSummaryAlt, SlotWeighted, SlotLine, SlotCount };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    long handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) override;
    bool prepareDraw() override;
    void draw(CSector const& sector) const override;

    virtual long attrCurrentAltFilter(CAttribute& value);
    virtual long attrCurrentAltGroup(CAttribute& value);
    virtual long attrCurrentGraph(CAttribute& value);
    virtual long attrIsGluedMode(CAttribute& value);
    virtual long attrIsShowAllGraphs(CAttribute& value);
    virtual long attrSummaryAltGroup(CAttribute& value);
    virtual long onBandModeChanged(CAttributeMap& params);
    virtual long onColorizedBandsEnableChanged();
    virtual long onFadeTimer();
    virtual long onFilterResponseChange();
    virtual long onGroupChange();
    virtual long onMinMaxFreqUpdate();
    virtual long onMinMaxGainUpdate();

    // The point of the first non-alternative curve nearest to position (relative to
    // the full area's top-left) strictly within radius x the visual scale; (0, 0)
    // when there is none.
    void findNearestPoint(CPoint const& position, CPoint& result, double radius);
    // The height (0 bottom ... 1 top of the full area) of a curve at x (a fraction
    // of the full width): band graphIndex, or the first curve for -1. defaultValue,
    // with ok false, when there is none.
    double getValueAtPosition(double x, double defaultValue, int graphIndex, bool* ok);

    void handleAttrCurrentGraph(int band);
    void updateArea();
    long updateGraphs();
    void updateSingleGraph(CFilterResponse* source, int plotIndex, bool weighted, int bandIndex);

    // --- State (tests) ---
    int getGraphCount() const { return graphs_.getCount(); }
    CGraphStruct const& getGraph(int i) const { return graphs_[i]; }
    CDrawData const& getDrawData() const { return drawData_; }
    double getFadeLevel() const { return fadeLevel_; }
    double getZeroLevel() const { return zeroLevel_; }
    bool getIsFading() const { return isFading_; }
    int getCurrentGraph() const { return currentGraph_; }
    int getPreviousGraph() const { return previousGraph_; }
    CColor const* getColorModifier() const { return colorModifier_; }
    CArray<int, 32> const& getSelectedBands() const { return selectedBands_; }
    CArray<int, 32> const& getPreviousSelectedBands() const { return previousSelectedBands_; }

protected:
    static long _attrCurrentAltFilter(CObject* object, CAttribute& value);
    static long _attrCurrentAltGroup(CObject* object, CAttribute& value);
    static long _attrCurrentGraph(CObject* object, CAttribute& value);
    static long _attrIsGluedMode(CObject* object, CAttribute& value);
    static long _attrIsShowAllGraphs(CObject* object, CAttribute& value);
    static long _attrSummaryAltGroup(CObject* object, CAttribute& value);
    static long _onBandModeChanged(CObject* object, CAttributeMap& params);
    static long _onColorizedBandsEnableChanged(CObject* object);
    static long _onFadeTimer(CObject* object);
    static long _onFilterResponseChange(CObject* object);
    static long _onGroupChange(CObject* object);
    static long _onMinMaxFreqUpdate(CObject* object);
    static long _onMinMaxGainUpdate(CObject* object);

private:
    // Stores value into field; on a change marks the curves stale and redraws.
    template <class T> void setGraphsField(T& field, T value);
    // The y of gain level r (0 bottom ... 1 top) for the current span.
    double levelToY(double r) const;
    void drawRecord(CSector const& sector, int i, double opacity, bool filled) const;

    double brushSizeCurrent_ = 0.0;
    double brushSizeSummary_ = 0.0;
    double brushSizeWeighted_ = 0.0;
    // With colourised bands, each record's band colour, by record.
    CStructArray<CColorizedBandColor, 32> bandColors_;
    double colorizedBandsOpacity_ = 0.0;
    double colorizedBandsOpacityDamping_ = 0.0;
    // The theme colour that turns the bands' spectrum hues ("colorized-bands-color-modifier").
    CColor const* colorModifier_ = nullptr;
    int currentAltFilter_ = 0;
    int currentAltGroup_ = 0;
    int currentGraph_ = -1;
    CArray<int, 32> selectedBands_;
    CTarget<CControlSurfaceExtern*> controlSurface_;
    CDrawData drawData_;
    double fadeLevel_ = 1.0;
    double fadeTime_ = 0.0;
    CTarget<CObject*> fadeTimer_;
    double fadeStartTime_ = 0.0;
    CStructArray<CGraphStruct, 32> graphs_;
    CPoint origin_;
    double groupChangeTime_ = 0.0;
    bool isEmptyFilterResponseShown_ = false;
    bool isFading_ = false;
    bool isGluedMode_ = false;
    bool isShowAllGraphs_ = false;
    bool isUseWeights_ = false;
    CTarget<CMinMax*> minMaxFreq_;
    CTarget<CMinMax*> minMaxGain_;
    bool isAreaDirty_ = true;
    bool isGraphsDirty_ = true;
    CParamGroupSelector* groupSelector_ = nullptr;
    int previousGraph_ = -1;
    CArray<int, 32> previousSelectedBands_;
    CTarget<CFilterResponse*> filterResponse_;
    CTarget<CFilterResponse*> filterResponseAltCurrent_;
    CTarget<CFilterResponse*> filterResponseAltSummary_;
    int summaryAltGroup_ = 0;
    double zeroLevel_ = 0.0; // the ruler's 0 as a fraction of the full height, from the top
    CTarget<CRuler*> zeroLevelRuler_;
};

} // namespace zek

#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CMinMax.h"
#include "CPtr.h"
#include "CRectangle.h"
#include "CRulerCalc.h"
#include "CString.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"
#include "CValueList.h"
#include "CView.h"

namespace zek {

class CColor;

// The axis ruler ("ui:ruler"): a thin view along one edge of another view (the
// ruled view) showing ticks and value labels for a range object (CMinMax). Its
// CRulerCalc computes the positions; the ruler draws the ticks and shows each
// label as a child view made from the run-time template "label-tag", plus two
// optional end read-outs over the extreme labels while hovered or edited. Every
// change (range, ruled view's area, titles list, attributes, UI parameters, hover)
// requests a forced view-area update; the recomputation runs in
// handleViewAreaUpdate. A host view (the control surface) may fix the axis
// coordinates with fixRange.
//
// Ownership: label views are children in the tree (the array only refers to them);
// references, lists and strings are owned; the hairline colour is borrowed from the
// palette. Thread: the UI thread; draw only reads the ticks, lengths and colour.
class CRuler : public CView, public CUIParamUpdateHandler {
public:
    using CView::operator new;
    using CView::operator delete;
    using TickPoints = CMap<int, CInitArray<CPointInt, 32>>;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    long onMouseEnter() override;
    long onMouseExit() override;
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    void draw(CSector const& sector) const override;
    bool prepareDraw() override;

    virtual long attrLabelFormat(CAttribute& value);
    virtual long attrLabelShift(CAttribute& value);
    virtual long attrLabelSize(CAttribute& value);
    virtual long attrMinMax(CAttribute& value);
    virtual long attrRulerStepping(CAttribute& value);
    virtual long onReadoutEditboxShown();
    virtual long onReadoutEditboxHidden();
    virtual long onTitlesUpdate();
    virtual long onUpdateHint();
    virtual long onUpdateRuler();
    long handleUIParam(CUIParamChangeData const& change) override;

    // The grid-line ticks as fractions of the axis (empty for an axis under a pixel).
    void getLineCoords(CArray<double, 32>& out);
    // A host view sets the axis coordinates (pixels of the ruled view); view-area
    // updates then leave them alone.
    void fixRange(double start, double end);

    static bool parseRulerStepping(CString const& text, CArray<CRulerCalc::CRulerSteppingItem, 32>& items) {
        return CRulerCalc::parseRulerStepping(text, items);
    }
    static double convertStringToPercents(CString const& text) { return CRulerCalc::convertStringToPercents(text); }

    // --- Read access (tests, the host view) ---
    CRulerCalc& getCalc() { return calc; }
    TickPoints const& getTickPoints() const { return tickPoints; }
    CArray<int, 32> const& getHairlineLengths() const { return hairlineLengths; }
    int getLabelViewCount() const { return labelViews.getCount(); }
    CView* getLabelView(int index) const { return labelViews[index].get(); }
    CColor const* getHairlineColor() const { return hairlineColor; }
    bool getIsVertical() const { return isVertical; }

protected:
    static long _attrLabelFormat(CObject* object, CAttribute& value);
    static long _attrLabelShift(CObject* object, CAttribute& value);
    static long _attrLabelSize(CObject* object, CAttribute& value);
    static long _attrMinMax(CObject* object, CAttribute& value);
    static long _attrRulerStepping(CObject* object, CAttribute& value);
    static long _onReadoutEditboxShown(CObject* object);
    static long _onReadoutEditboxHidden(CObject* object);
    static long _onTitlesUpdate(CObject* object);
    static long _onUpdateHint(CObject* object);
    static long _onUpdateRuler(CObject* object);

private:
    void requestUpdate();
    long badStepping();
    // Creates, places, titles and hides the label views and the end read-outs.
    long updateLabels(CRectangle const& T, CRectangle const& K);
    double snapToTick(double at);
    // Ticks and labels from the ruled view's rectangles; the ruler is redrawn when isRedrawn or
    // when its ticks moved.
    long recompute(bool isRedrawn);
    static bool isSameTicks(TickPoints const& a, TickPoints const& b);

    CTarget<CValueList*> channelLabels;
    CColor const* hairlineColor = nullptr;
    TickPoints tickPoints;
    TickPoints gridLinePoints;
    CArray<int, 32> hairlineLengths;
    CString hintTemplate;
    bool isRangeFixed = false;
    bool isExportChannelsToHint = false;
    bool isShowHairlines = false;
    bool isEditBoxShown = false;
    // The ruler had its first layout: its ruled view's rectangles are known.
    bool isLaidOut = false;
    bool isHovered = false;
    bool isShowLabels = false;
    bool isVertical = false;
    double labelFontHeight = 0.0;
    CInitArray<cptr<CView*>, 32> labelViews;
    double labelShift = 0.0;
    CString labelTemplate;
    CStructArray<CString, 32> labelTitles;
    CTarget<CMinMax*> range;
    CTarget<CView*> readoutMax;
    CTarget<CView*> readoutMaxTitle;
    CTarget<CView*> readoutMin;
    CTarget<CView*> readoutMinTitle;
    CTarget<CView*> ruledView;
    CRulerCalc calc;
    double rulerSize = 0.0;
    int scaleHandle = 0;
    int steppingHandle = 0;
};

} // namespace zek

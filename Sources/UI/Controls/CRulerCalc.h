#pragma once
#include "CArray.h"
#include "CMap.h"
#include "CPair.h"
#include "CString.h"
#include "CTarget.h"
#include "CValueList.h"

namespace zek {

class CUIParam;

// The calculating half of an axis ruler: from a value range, a pixel extent, a
// label format and stepping rules it computes label positions with texts and tick
// positions by level (0 minor, 1 medium, 2 major, 3 main). Draws nothing. The
// ruler fills the input fields and calls updatePositions, then reads hairlines and
// labels. Holds the parameters and the titles list without owning them. Editor's
// main thread only.
class CRulerCalc {
public:
    struct CHairlineItem {
        double coord = 0.0;
        bool minor = false;
    };
    // Minor step, label step, major step; a part written as a percentage keeps its
    // fraction and gets its step from the range at every update.
    struct CRulerSteppingItem {
        bool isPercent[3] = {false, false, false};
        double step[3] = {0.0, 0.0, 0.0};
        double fraction[3] = {0.0, 0.0, 0.0};
    };
    using Hairlines = CStructArray<CHairlineItem, 32>;
    using Label = CPair<double, CString>;

    // Deeper line-count levels stop here, or once lines come closer than this (px).
    static constexpr int MaxLineCountDepth = 24;
    static constexpr double MinLineCountSpacing = 0.25;

    double startCoord = 0.0;
    double endCoord = 0.0;
    CMap<int, Hairlines> hairlines;
    bool isLabelsLinear = false;
    bool isLog = false;
    bool isWaveform = false;
    CString labelFormat;
    double labelSize = 0.0;
    CStructArray<Label, 32> labels;
    int lineCount = 0;
    CUIParam* lineCountParam = nullptr;
    CUIParam* scaleParam = nullptr;
    CArray<CRulerSteppingItem, 32> steppingItems;
    double minStepDistance = 0.0;
    double scalePower = 1.0;
    CTarget<CValueList*> titles;
    double minValue = 0.0;
    double maxValue = 1.0;
    double visibleFrom = 0.0;
    double visibleTo = 0.0;
    double origin = 0.0;
    CArray<double, 32> labelValues;
    double span = 0.0;

    // Rebuilds hairlines, labels and label values; vertical: the ruler stands
    // beside the ruled view.
    void updatePositions(bool vertical);
    double convertValueToCoord(double value, bool invert, bool addOrigin) const;
    CString convertValueToTitle(double value);

    void addMainLabels();
    void addOtherLabels(bool majorPass, double minorSwitch, bool vertical, int itemIndex);
    void processIntegerLabels(int firstOther);
    void updateLineCountMode(double first, double step, bool topLevel, int depth = 0);
    void updateLinearPositions();

    // The "ruler-stepping" text: blank-separated items of two or three '/'-parts
    // (a/b reads as a/a/b), each a number or a percentage. False, with no items,
    // when an item has another number of parts.
    static bool parseRulerStepping(CString const& text, CArray<CRulerSteppingItem, 32>& items);
    // A text ending in '%' as a fraction ("50%" gives 0.5; 0 when no number).
    static double convertStringToPercents(CString const& text);

private:
    double coord(double value) const { return convertValueToCoord(value, false, false); }
    bool zeroInRange() const;
    void addTick(int level, double at, bool minor);
    void addLabel(double at, double value);
    CStringList const* titleList();
};

} // namespace zek

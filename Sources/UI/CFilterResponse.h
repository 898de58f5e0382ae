#pragma once
#include "CArray.h"
#include "CBuffer.h"
#include "CLevelMeterListenerOwner.h"
#include "CMap.h"
#include "CObject.h"
#include "CPtr.h"
#include "CSampleRateMonitor.h"
#include "CString.h"
#include "CTarget.h"
#include "CUIParamUpdateHandler.h"
#include "CWorkerThreadPool.h"
#include "Filters/CAudioFilterGenArray.h"

namespace zek {

class CAudioFilterGen;
class CAudioFilterStack;
class CAudioFilterStackItem;
class CUIParam;

// The frequency-response curves of an equaliser's filters for a graph view. One plot
// per filter on a logarithmic grid between the lowest and highest frequency shown, at
// the graph's point count: spline filters first (named by "spline-filters", each made
// by generator 0 of "gen-array-points" from the points of one UI parameter), then
// typed filters (element i of every generator parameter, made by the generator of
// "gen-array" that element i of "filter-type-param" selects). Besides the plain
// plots: the summed plot (the cascade) and per filter a plot weighted by how active
// its band is, read from its level-meter listener children. Changes only mark plots stale and send "update"; the getters compute
// what is stale. Owns its plots, names and caches; the UI parameters are children
// that register here, the monitor and generator arrays are not owned. Main thread
// only; FIR responses are spread over two worker jobs during one call.
class CFilterResponse : public CObject, public CUIParamUpdateHandler, public CLevelMeterListenerOwner {
public:
    // Doubles with their count (the capacity); 6 live inside, more in one pool block.
    using CValues = CBuffer<double, 48, CZekMemAllocator>;

    class CFilterPlot {
    public:
        bool needsUpdate = true;
        bool weightedNeedsUpdate = false;
        double lastBandTime = 0.0;
        double weight = 1.0; // share of the filter shown in the weighted plot
        CValues power;       // |H|^2 of the filter chain per grid point
        CValues decibels;    // 10 log10 power
        CValues weighted;    // 20 log10(w |H| + 1 - w), or empty
    };

    // One range of FIR work. Points to the caller's taps and arrays.
    struct CCalcParams {
        double const* taps = nullptr;
        int tapCount = 0;
        double* power = nullptr;
        double* decibels = nullptr;
        double startAngle = 0.0; // radians per sample of grid point 0
        double ratio = 1.0;      // between neighbouring grid points
        int pointCount = 0;
        int firstPoint = 0;
        bool overwrite = true;
    };

    // A worker-pool job computing one range; the pool owns and deletes it.
    class CFIRThread : public CWorkerThread {
    public:
        explicit CFIRThread(CCalcParams const& p) : params(p) {}
        long performWork() override;
        static void calcResponse(CCalcParams const& params);

        CCalcParams params;
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    // Connects the level-meter listener children once they are initialised.
    long initChilds() override;
    // Forgets a released UI parameter; its slot stays so that value indexes hold.
    void removeChild(CObject* child) override;
    virtual long onSampleRateChange();
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int first, int count) override;
    // Level-meter listeners of this object keep their values linear.
    bool getIsRawData() const override { return true; }
    // Band `band` of listener `listenerId` has a new value (band -1: cleared).
    void handleNewBandValue(int listenerId, int band, double time) override;

    void updateVisibleArea(double lowest, double highest, int pointCount);
    void updateFilterCount();
    void forceFullUpdate();
    void sendUpdateNotification();

    int getPlotCount() const { return plots_.getCount(); }
    // The curves in dB, read until the next change; null when there is none.
    CValues const* getPlot(int index);
    CValues const* getWeightedPlot(int index);
    CValues const* getSumPlot();
    void updatePlot(int index);
    void updateWeightedPlot(int index);
    CFilterPlot* getPlotData(int index) { return index >= 0 && index < plots_.getCount() ? &plots_[index] : nullptr; }

    // Evaluates one filter at grid points 0 ... count - 1 and writes (overwrite) or
    // accumulates (cascade) |H|^2 and its dB value.
    void calcResponse(CAudioFilterStackItem const& item, double* power, double* decibels, double startAngle,
                      double ratio, int count, bool overwrite);

    double getInactiveTimeout() const { return inactiveTimeout_; }
    // Times the trigonometric cache was filled (tests).
    int getTrigFillCount() const { return trigFills_; }

protected:
    static long _onSampleRateChange(CObject* object);

private:
    void markAllStale();
    void markStale(int first, int last);
    int typedFilterCount();
    bool anyGeneratorInactive();
    // Fills values (and names, points, generator) for plot i; false empties the plot.
    // keep: leave the plot as it is (its generator array is missing).
    bool prepareSpline(int i, CValues& values, double const*& points, CAudioFilterGen const*& gen, bool& keep);
    // Each generator parameter's value at element of its current group; false when one is gone.
    bool readGeneratorValues(CValues& values, int element);
    bool prepareTyped(int i, CValues& values, CAudioFilterGen const*& gen, bool& keep);
    void evaluateStack(CAudioFilterStack& stack, double* power, double* decibels, double startAngle,
                       double ratio, int count);
    void fillTrigCache(double startAngle, double ratio, int count);

    int filterCount_ = 1;
    bool sumStale_ = true;
    CUIParam* filterCountParam_ = nullptr;
    CMap<CString, int> genValueNames_;
    CStructArray<CFilterPlot, 32> plots_;
    CUIParam* filterTypeParam_ = nullptr;
    CTarget<CAudioFilterGenArray*> genArray_;
    CTarget<CAudioFilterGenArray*> genArrayPoints_;
    double inactiveTimeout_ = 0.0;
    CArray<bool, 32> splineFlags_;
    double highest_ = 1.0;
    double lowest_ = 0.1;
    CInitArray<cptr<CUIParam*>, 32> genParams_;
    int pointCount_ = 0;
    CStructArray<CString, 32> splineNames_;
    CTarget<CSampleRateMonitor*> monitor_;
    CValues sum_;

    // cos w, sin w, cos 2w, sin 2w per grid point, for the grid they were filled for.
    CValues cos1_, sin1_, cos2_, sin2_;
    int trigCount_ = 0;
    double trigStartAngle_ = 0.0;
    double trigRatio_ = 0.0;
    int trigFills_ = 0;
};

// The response at angle w of FIR taps h: sum of h[k] e^(-jkw), by the Chebyshev
// recurrence (no trigonometric call per tap).
void calcFIRFilterResponse(double const* taps, int count, double w, double& re, double& im);

} // namespace zek

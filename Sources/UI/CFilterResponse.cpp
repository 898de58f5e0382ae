/*
 * Turns the current filter parameters into response curves, in power and decibels, on a
 * logarithmic frequency grid. Parameter, grid and sample rate changes only mark plots stale and
 * send an update event; the curves are computed later, when a getter asks for them. A stale plot
 * gathers its parameter values, has a generator build a stack of filter sections from them and
 * multiplies the sections' responses point by point. Plots stand in a fixed order, spline filters
 * first and typed filters after them, and much of the index arithmetic rests on it. The sum and
 * the band-weighted curves are derived from the plain ones, so these are refreshed first.
 */
#include "CFilterResponse.h"

#include <cmath>
#include <numbers>

#include "AudioModuleNames.h"
#include "CErrorCode.h"
#include "CLevelMeterListener.h"
#include "CParamBridge.h"
#include "CParamInterfaceConnector.h"
#include "CSampleRateMonitor.h"
#include "CSharedAttribute.h"
#include "CUIParam.h"
#include "Filters/CAudioFilterGen.h"
#include "Filters/CAudioFilterGenArray.h"
#include "UIParamNames.h"
#include "VizNames.h"

#define SourcePath "UI/CFilterResponse"

namespace zek {

namespace {

constexpr double DecibelsPerLnPower = 4.342944819032518;     // 10 / ln 10
constexpr double DecibelsPerLnMagnitude = 8.685889638065037; // 20 / ln 10
constexpr double DefaultSampleRate = 44100.0;
// Floor for the power of a recursive section: a zero on the unit circle then gives -2000 dB
// instead of minus infinity, and the sums stay finite.
constexpr double MinRecursivePower = 1e-200;

// Sections in series multiply their powers, so their decibels add: two sections of power 0.5 each
// leave 0.25 and about -3.01 - 3.01 = -6.02 dB. With overwrite set, the first section starts the
// product and the buffer's old contents don't matter.
void writePoint(double* power, double* decibels, int k, double h2, bool overwrite) {
    const double d = std::log(h2) * DecibelsPerLnPower;
    if (overwrite) {
        power[k] = h2;
        decibels[k] = d;
    } else {
        power[k] *= h2;
        decibels[k] += d;
    }
}

// The capacity doubles as the length of a curve throughout this code, so storage is replaced on
// any difference, a smaller size included.
void resize(CFilterResponse::CValues& values, int n) {
    if (values.capacity != n) values.replaceStorage(n);
}

// Band values are linear activities; anything outside 0 ... 1 (or NaN) would make
// the weighted curve the log of a negative number.
double clampWeight(double w) {
    // The negated test is deliberate in effect: a comparison with NaN is false, so NaN takes this
    // branch and becomes 0, which w <= 0.0 would let through.
    if (!(w > 0.0)) return 0.0;
    return w > 1.0 ? 1.0 : w;
}

} // namespace

// Sums taps[k] times cos(kw) and sin(kw) without a trigonometric call per tap, by the recurrence
// cos((k+1)w) = 2 cos(w) cos(kw) - cos((k-1)w), and the same for the sine. It is seeded with k =
// -1 and k = 0. Taps {1, 1} at w = pi/2 give re = 1 and im = 1, so a power of 2. The sine is added
// rather than subtracted, which mirrors the phase but leaves the power as it is.
void calcFIRFilterResponse(double const* taps, int count, double w, double& re, double& im) {
    const double c = 2.0 * std::cos(w);
    double prevC = std::cos(-w), prevS = std::sin(-w);
    double curC = 1.0, curS = 0.0;
    re = 0.0;
    im = 0.0;
    for (int k = 0; k < count; ++k) {
        re += taps[k] * curC;
        im += taps[k] * curS;
        const double nextC = c * curC - prevC;
        const double nextS = c * curS - prevS;
        prevC = curC;
        prevS = curS;
        curC = nextC;
        curS = nextS;
    }
}

// --- FIR jobs ---

void CFilterResponse::CFIRThread::calcResponse(CCalcParams const& p) {
    if (p.pointCount <= 0) return;
    // The range finds its own first angle from the grid's start, so it depends on no other range.
    // The index k stays absolute, so ranges that don't overlap can write to the same buffers at
    // the same time.
    double w = p.startAngle * std::pow(p.ratio, p.firstPoint);
    for (int k = p.firstPoint; k < p.firstPoint + p.pointCount; ++k, w *= p.ratio) {
        double re, im;
        calcFIRFilterResponse(p.taps, p.tapCount, w, re, im);
        writePoint(p.power, p.decibels, k, re * re + im * im, p.overwrite);
    }
}

long CFilterResponse::CFIRThread::performWork() {
    calcResponse(params);
    return 0;
}

// --- Object ---

CObject* CFilterResponse::create() {
    return new CFilterResponse;
}

void CFilterResponse::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventSampleRateChange, &CFilterResponse::_onSampleRateChange);
}

long CFilterResponse::_onSampleRateChange(CObject* object) {
    auto* self = static_cast<CFilterResponse*>(object);
    if (long err = self->onSampleRateChange()) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

long CFilterResponse::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    monitor_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                          CString(names::AttrSampleRateMonitor));
    // The monitor's update is received under the event name that registerHandlers tied to
    // _onSampleRateChange, so a new rate ends in forceFullUpdate.
    monitor_.listen(CString(names::EventUpdate), CString(names::EventSampleRateChange));
    genArray_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, CString(names::AttrGenArray));
    genArrayPoints_.bind(this, CString::EmptyString, CString::EmptyString, nullptr,
                         CString(names::AttrGenArrayPoints));
    inactiveTimeout_ = getDoubleAttribute(CString(names::AttrInactiveTimeout));
    filterCount_ = getIntAttribute(CString(names::AttrFilterCount));
    // This count applies while no active filter count parameter supplies one, and is at least 1.
    if (filterCount_ < 1) filterCount_ = 1;
    lowest_ = 0.1;
    highest_ = 1.0;
    sumStale_ = true;
    // With no points there is no grid yet: updatePlot leaves plots empty until updateVisibleArea
    // brings a usable range.
    pointCount_ = 0;
    getStringAttribute(CString(names::AttrSplineFilters)).split(splineNames_, ' ', true, true);
    // With spline filters the plots are created now; without them the first updateFilterCount
    // comes from a parameter.
    if (!splineNames_.isEmpty()) updateFilterCount();
    return 0;
}

void CFilterResponse::removeChild(CObject* child) {
    bool known = false;
    if (child == filterCountParam_) filterCountParam_ = nullptr, known = true;
    if (child == filterTypeParam_) filterTypeParam_ = nullptr, known = true;
    // The slot is set to null, not erased: genValueNames_ and splineFlags_ refer to parameters by
    // position, so closing the gap would shift the later ones. While a slot is null,
    // readGeneratorValues fails and an updated plot comes out empty.
    for (cptr<CUIParam*>& p : genParams_)
        if (p.get() == child) p = nullptr, known = true;
    // No event: this object may be going away with its children.
    if (known) markAllStale();
    CObject::removeChild(child);
}

long CFilterResponse::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = initListenerOwner(this)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

void CFilterResponse::sendUpdateNotification() {
    logParamInterfaceError(sendEvent(CString(names::EventUpdate), false));
}

// Marks an inclusive range, clipped to the existing plots; an empty range, or no plots at all,
// does nothing. The sum has its own flag, which callers must set themselves.
void CFilterResponse::markStale(int first, int last) {
    if (first < 0) first = 0;
    if (last >= plots_.getCount()) last = plots_.getCount() - 1;
    for (int i = first; i <= last; ++i)
        plots_[i].needsUpdate = true;
}

void CFilterResponse::markAllStale() {
    sumStale_ = true;
    markStale(0, plots_.getCount() - 1);
}

// --- UI parameters ---

void CFilterResponse::registerParam(CUIParam* param) {
    CString const name = param->getName();
    if (name == names::NameFilterCountParam) {
        filterCountParam_ = param;
    } else if (name == names::NameFilterTypeParam) {
        filterTypeParam_ = param;
    } else {
        CString const& genName = param->getStringAttribute(CString(names::AttrGenName));
        if (!genName.isEmpty()) {
            // The position j ties three things together: the parameter, its spline flag and the
            // slot where its value is put for the generator. All three must be added in step. If a
            // name comes twice, it leads to the later slot.
            const int j = genParams_.getCount();
            const bool isSpline = param->getBoolAttribute(CString(names::AttrIsSpline));
            genParams_.add(cptr<CUIParam*>(param));
            splineFlags_.add(isSpline);
            genValueNames_[genName] = j;
            // Spline parameters come first, one per spline filter.
            const int S = splineNames_.getCount();
            // With two spline filters, slots 0 and 1 must be spline parameters and later ones must
            // not. The order matters because updateParamState takes a spline parameter's slot
            // number as its plot number. A mismatch is logged, and the parameter stays registered.
            if (isSpline != (j < S)) {
                CString text("Invalid filter '");
                text += genName;
                text += "' precedence.";
                writeToLogNamed(text);
            }
        }
    }
    updateFilterCount();
}

void CFilterResponse::activateParam(CUIParam*) {
    updateFilterCount();
}

void CFilterResponse::deactivateParam(CUIParam*) {
    updateFilterCount();
}

// Refreshing a handle's state may report its activation here again; the nested
// update then finds the state it would find itself.
bool CFilterResponse::anyGeneratorInactive() {
    for (cptr<CUIParam*>& p : genParams_)
        if (p && !p->checkActiveState()) return true;
    return false;
}

int CFilterResponse::typedFilterCount() {
    // The parameter decides only while it is active and has a group selected; otherwise the
    // attribute's count holds. Its value is rounded, so 2.9999 counts as 3 filters.
    if (filterCountParam_ && filterCountParam_->checkActiveState() && filterCountParam_->getCurrentGroup() >= 0)
        return (int)std::lround(double(filterCountParam_->getRealValue(0, -1)));
    return filterCount_;
}

void CFilterResponse::updateFilterCount() {
    int total = splineNames_.getCount() + typedFilterCount();
    // A single inactive generator parameter removes all plots, since no filter could be given its
    // full set of values. Slots whose parameter is gone are not counted as inactive.
    if (total < 0 || anyGeneratorInactive()) total = 0;
    // Callers may call this freely: an unchanged count costs no recomputation and sends no event.
    if (total == plots_.getCount()) return;
    // Plots are taken from and added at the end, so the remaining ones keep their index. Two
    // spline filters and three typed ones give plots 0 and 1 for the splines and 2 to 4 for the
    // typed filters.
    while (plots_.getCount() > total)
        plots_.erase(plots_.getCount() - 1);
    while (plots_.getCount() < total)
        plots_.add();
    sumStale_ = true;
    sendUpdateNotification();
}

long CFilterResponse::updateParamState(CUIParam* param, int first, int count) {
    if (param == filterCountParam_) {
        updateFilterCount();
        return 0;
    }
    int j = -1;
    for (int k = 0; k < genParams_.getCount(); ++k)
        if (genParams_[k].get() == param) j = k;
    const int S = splineNames_.getCount();
    if (param == filterTypeParam_ || (j >= 0 && !splineFlags_[j])) {
        // Element e of a typed parameter belongs to plot S + e, and a count of 0 stands for all
        // elements. With S = 2, first = 1 and count = 2, plots 3 and 4 become stale.
        if (count == 0)
            markStale(S, plots_.getCount() - 1);
        else
            markStale(S + first, S + first + count - 1);
    } else if (j >= 0) {
        // The elements of a spline parameter together shape one filter, so a change to any of them
        // makes just that plot stale.
        markStale(j, j);
    } else {
        return 0;
    }
    sumStale_ = true;
    sendUpdateNotification();
    return 0;
}

// --- Grid and sample rate ---

void CFilterResponse::updateVisibleArea(double lowest, double highest, int pointCount) {
    // An unchanged area is skipped. Any other makes all curves stale, since their points then
    // stand for other frequencies.
    if (lowest == lowest_ && highest == highest_ && pointCount == pointCount_) return;
    lowest_ = lowest;
    highest_ = highest;
    pointCount_ = pointCount;
    forceFullUpdate();
}

void CFilterResponse::forceFullUpdate() {
    // Marking comes before the event, so that a listener asking for a curve in response gets a new
    // one.
    markAllStale();
    sendUpdateNotification();
}

long CFilterResponse::onSampleRateChange() {
    forceFullUpdate();
    return 0;
}

// --- Plots ---

bool CFilterResponse::readGeneratorValues(CValues& values, int element) {
    // Slot k receives the value of parameter k, which is what the indices in genValueNames_
    // expect. The caller must have sized the storage for all parameters first.
    for (int k = 0; k < genParams_.getCount(); ++k) {
        if (!genParams_[k]) return false;
        values.data[k] = double(genParams_[k]->getRealValue(element, -1));
    }
    return true;
}

// Gathers the input for a spline plot. A false result makes updatePlot empty the curve, unless
// keep is set, in which case the old curve stays.
bool CFilterResponse::prepareSpline(int i, CValues& values, double const*& points, CAudioFilterGen const*& gen,
                                    bool& keep) {
    auto node = genValueNames_.findNode(splineNames_[i]);
    if (!node || node->value < 0 || node->value >= genParams_.getCount()) return false;
    CUIParam* spline = genParams_[node->value].get();
    CParamBridge* bridge = spline ? spline->getBridge() : nullptr;
    if (!bridge || spline->getCurrentGroup() < 0) return false;
    const int g = bridge->isSingleGroup() ? 0 : spline->getCurrentGroup();

    const int n = genParams_.getCount();
    // Two slots past the parameters carry the spline's element size and element count. With 5
    // parameters these are slots 5 and 6; their names are entered again on each call because the
    // positions move as parameters are registered.
    resize(values, n + 2);
    if (!readGeneratorValues(values, 0)) return false;
    values.data[n] = spline->getElementSize();
    values.data[n + 1] = bridge->getElementCount(g);
    genValueNames_[CString(names::GenElementSize)] = n;
    genValueNames_[CString(names::GenElementCount)] = n + 1;
    points = bridge->getStorage().getGroupValues(g);

    CAudioFilterGenArray* array = genArrayPoints_.get();
    if (!array) {
        writeToLogNamed(CString("CFilterResponse :: GenArrayPoints is NULL"));
        keep = true;
        return false;
    }
    gen = array->getFilterGenerator(0);
    return true;
}

bool CFilterResponse::prepareTyped(int i, CValues& values, CAudioFilterGen const*& gen, bool& keep) {
    // Typed filter e reads element e of each parameter: with two spline filters, plot 4 uses
    // element 2.
    const int e = i - splineNames_.getCount();
    if (!filterTypeParam_ || !filterTypeParam_->checkActiveState()) return false;
    resize(values, genParams_.getCount());
    if (!readGeneratorValues(values, e)) return false;
    CAudioFilterGenArray* array = genArray_.get();
    if (!array) {
        writeToLogNamed(CString("CFilterResponse :: GenArray is NULL"));
        keep = true;
        return false;
    }
    // The type value is rounded to a generator index. An index out of range leaves gen null while
    // the result is still true; updatePlot then empties the plot because of the missing generator.
    const long index = std::lround(double(filterTypeParam_->getRealValue(e, -1)));
    gen = index >= 0 && index <= CAudioFilterGenArrayItem::MaxIndex ? array->getFilterGenerator((int)index)
                                                                      : nullptr;
    return true;
}

// The first section overwrites and the rest multiply into it. An empty stack writes nothing, which
// is why updatePlot handles that case before calling.
void CFilterResponse::evaluateStack(CAudioFilterStack& stack, double* power, double* decibels, double startAngle,
                                    double ratio, int count) {
    for (int k = 0; k < stack.getCount(); ++k)
        calcResponse(stack.getItem(k), power, decibels, startAngle, ratio, count, k == 0);
}

void CFilterResponse::updatePlot(int index) {
    if (index < 0 || index >= plots_.getCount()) return;
    CFilterPlot& plot = plots_[index];
    auto empty = [&plot] {
        plot.power.replaceStorage(0);
        plot.decibels.replaceStorage(0);
    };
    const int N = pointCount_;
    // One point has no grid ratio; a span that is not positive has no logarithm.
    if (N < 2 || !(lowest_ > 0.0) || !(lowest_ < highest_)) {
        empty();
        return;
    }

    CValues values;
    double const* points = nullptr;
    CAudioFilterGen const* gen = nullptr;
    bool keep = false;
    const bool ready = index < splineNames_.getCount() ? prepareSpline(index, values, points, gen, keep)
                                                       : prepareTyped(index, values, gen, keep);
    // getPlot has already cleared the flag, so the kept curve stands until the plot is marked
    // stale again.
    if (keep) return;
    CSampleRateMonitor* monitor = monitor_.get();
    double fs = monitor ? monitor->getSampleRate() : -1.0;
    if (fs < 0.0) fs = DefaultSampleRate;
    // A grid that starts above half the sample rate has nothing to show. A rate of 0 also ends
    // here, before it is used as a divisor.
    if (!ready || !gen || 2.0 * lowest_ > fs) {
        empty();
        return;
    }

    CAudioFilterGen::CParams params;
    params.names = &genValueNames_;
    params.values = &values;
    params.elements = points;
    CAudioFilterStack stack;
    gen->generate(stack, fs, params, nullptr);

    const double startAngle = 2.0 * std::numbers::pi * lowest_ / fs;
    const double logSpan = std::log(highest_ / lowest_);
    // Point k lies at lowest * ratio^k, and point N - 1 at highest. From 20 to 20000 Hz with N = 4
    // the ratio is 10, giving 20, 200, 2000 and 20000 Hz.
    const double ratio = std::exp(logSpan / (N - 1));
    // Keeps only the points below half the sample rate. For the grid of 20 to 20000 Hz in 4 points
    // at a rate of 8000, log10(4000 / 20) is about 2.3, so n = 3 and the curve ends at 2000 Hz.
    int n = (int)std::ceil(std::log(std::numbers::pi / startAngle) / std::log(ratio));
    if (n > N) n = N;
    if (n < 0) n = 0;
    resize(plot.power, n);
    resize(plot.decibels, n);
    // No sections means the signal passes unchanged: power 1, 0 dB.
    if (stack.getCount() == 0) {
        for (int k = 0; k < n; ++k) {
            plot.power.data[k] = 1.0;
            plot.decibels.data[k] = 0.0;
        }
        return;
    }
    evaluateStack(stack, plot.power.data, plot.decibels.data, startAngle, ratio, n);

    // The filter's own frequency shows its exact value, not the nearest grid point's.
    double f = 0.0;
    if (params.getValue(names::GenFreq, f) && f > 0.0) {
        // Inverts the grid formula to find the nearest point. On the grid of 20, 200, 2000 and
        // 20000 Hz, f = 250 gives about 1.1, so point 1 takes the value computed at 250 Hz.
        const double k = std::round((N - 1) * std::log(f / lowest_) / logSpan);
        if (k >= 0.0 && k < n) {
            double power = 1.0, decibels = 0.0;
            evaluateStack(stack, &power, &decibels, 2.0 * std::numbers::pi * f / fs, 1.0, 1);
            plot.power.data[(int)k] = power;
            plot.decibels.data[(int)k] = decibels;
        }
    }
}

void CFilterResponse::updateWeightedPlot(int index) {
    if (index < 0 || index >= plots_.getCount()) return;
    CFilterPlot& plot = plots_[index];
    const double w = plot.weight;
    // From a weight of 0.99 up the weighted curve is left empty, and getWeightedPlot returns the
    // plain one instead.
    if (!(w < 0.99) || plot.power.capacity == 0) {
        plot.weighted.replaceStorage(0);
        return;
    }
    const int n = plot.power.capacity;
    // Each point blends the filter's magnitude with unity gain. A power of 4 is a magnitude of 2;
    // with w = 0.5 that gives 1.5, or about 3.5 dB. At w = 0 the curve is flat at 0 dB.
    resize(plot.weighted, n);
    for (int k = 0; k < n; ++k)
        plot.weighted.data[k] = std::log(w * std::sqrt(plot.power.data[k]) + (1.0 - w)) * DecibelsPerLnMagnitude;
}

CFilterResponse::CValues const* CFilterResponse::getPlot(int index) {
    if (index < 0 || index >= plots_.getCount()) return nullptr;
    CFilterPlot& plot = plots_[index];
    if (plot.needsUpdate) {
        // Cleared before the work, so that a mark set while parameters are being read is not lost.
        plot.needsUpdate = false;
        plot.weightedNeedsUpdate = true;
        updatePlot(index);
    }
    return plot.decibels.capacity > 0 ? &plot.decibels : nullptr;
}

CFilterResponse::CValues const* CFilterResponse::getWeightedPlot(int index) {
    // Must run first: a recomputed plain curve sets weightedNeedsUpdate, which is tested below.
    CValues const* plain = getPlot(index);
    if (index < 0 || index >= plots_.getCount()) return nullptr;
    CFilterPlot& plot = plots_[index];
    if (plot.weightedNeedsUpdate) {
        plot.weightedNeedsUpdate = false;
        updateWeightedPlot(index);
    }
    return plot.weighted.capacity > 0 ? &plot.weighted : plain;
}

CFilterResponse::CValues const* CFilterResponse::getSumPlot() {
    const int count = plots_.getCount();
    if (count == 0) return nullptr;
    // Brings all plots up to date before their lengths and values are read. Band weights play no
    // part in the sum.
    for (int i = 0; i < count; ++i)
        getPlot(i);
    if (sumStale_) {
        sumStale_ = false;
        // The sum is cut to the shortest curve, so no plot is read past its end; empty plots after
        // the first are passed over. Adding decibels amounts to running the filters in series.
        int L = plots_[0].decibels.capacity;
        for (int i = 1; i < count; ++i) {
            const int c = plots_[i].decibels.capacity;
            if (c > 0 && c < L) L = c;
        }
        resize(sum_, L);
        for (int k = 0; k < L; ++k)
            sum_.data[k] = plots_[0].decibels.data[k];
        for (int i = 1; i < count; ++i)
            if (plots_[i].decibels.capacity > 0)
                for (int k = 0; k < L; ++k)
                    sum_.data[k] += plots_[i].decibels.data[k];
    }
    return &sum_;
}

// --- Band weights ---

void CFilterResponse::handleNewBandValue(int listenerId, int band, double time) {
    const int S = splineNames_.getCount();
    const int count = plots_.getCount();
    // Band -1 resets the typed plots to full weight. Spline plots have no band and are left alone.
    if (band == -1) {
        for (int p = S; p < count; ++p) {
            plots_[p].weight = 1.0;
            plots_[p].weightedNeedsUpdate = true;
        }
        sendUpdateNotification();
        return;
    }
    const int p0 = S + band;
    const bool isPlot = p0 >= 0 && p0 < count;
    if (isPlot) {
        // Values can arrive out of order; one older than the last accepted for this plot is
        // dropped, while an equal time passes.
        if (time < plots_[p0].lastBandTime) return;
        plots_[p0].lastBandTime = time;
    }
    CLevelMeterListener const* listener =
        listenerId >= 0 && listenerId < listeners_.getCount() ? listeners_[listenerId] : nullptr;
    const int B = listener ? listener->getBandCount() : 0;
    if (B <= 0) return;
    CLevelMeterListener::CActivityMap const& channels = listener->getChannelActivity();
    for (int p = S; p < count; ++p) {
        const int b = p - S;
        // A typed plot without an available band gets weight 1 and so shows its plain curve.
        const bool available = b < B && listener->getBandActivity().isAvailable(b, &channels, -1);
        plots_[p].weight = available ? clampWeight(listener->getBandValue(b)) : 1.0;
    }
    if (isPlot) plots_[p0].weightedNeedsUpdate = true;
    sendUpdateNotification();
}

// --- Response computation ---

void CFilterResponse::fillTrigCache(double startAngle, double ratio, int count) {
    // The tables depend only on the grid, so recursive sections of different plots share them as
    // long as start, ratio and count are exactly equal. The storage length always matches
    // trigCount_.
    if (count == trigCount_ && startAngle == trigStartAngle_ && ratio == trigRatio_) return;
    if (count != trigCount_) {
        for (CValues* v : {&cos1_, &sin1_, &cos2_, &sin2_})
            resize(*v, count);
        trigCount_ = count;
    }
    trigStartAngle_ = startAngle;
    trigRatio_ = ratio;
    ++trigFills_;
    double w = startAngle;
    for (int k = 0; k < count; ++k, w *= ratio) {
        cos1_.data[k] = std::cos(w);
        sin1_.data[k] = std::sin(w);
        cos2_.data[k] = std::cos(2.0 * w);
        sin2_.data[k] = std::sin(2.0 * w);
    }
}

void CFilterResponse::calcResponse(CAudioFilterStackItem const& item, double* power, double* decibels,
                                   double startAngle, double ratio, int count, bool overwrite) {
    const int den = item.secondCoeffs.getCount();
    const int num = item.taps.getCount();
    double const* b = item.taps.getPtr();
    double const* a = item.secondCoeffs.getPtr();

    if (den == 0) {
        CCalcParams own;
        own.taps = b;
        own.tapCount = num;
        own.power = power;
        own.decibels = decibels;
        own.startAngle = startAngle;
        own.ratio = ratio;
        own.overwrite = overwrite;
        // The points are split into three adjoining ranges by integer division, with no gap or
        // overlap. For 100 points they are 0 to 32, 33 to 65 and 66 to 99; for a single point the
        // first two are empty and the last has it.
        own.pointCount = count / 3;
        // Two thirds go to worker jobs; one that finds no thread is done here
        // afterwards, so no point is ever left with old values.
        CCalcParams unplaced[2];
        int unplacedCount = 0;
        CWorkerThreadPool pool;
        for (int j = 1; j <= 2; ++j) {
            CCalcParams range = own;
            range.firstPoint = j * count / 3;
            range.pointCount = (j + 1) * count / 3 - range.firstPoint;
            auto* job = new CFIRThread(range);
            if (long err = pool.add(job)) {
                logParamInterfaceError(ZEK_PASS_ERROR(err, SourcePath, getFullName()));
                delete job;
                unplaced[unplacedCount++] = range;
            }
        }
        pool.start();
        CFIRThread::calcResponse(own);
        for (int j = 0; j < unplacedCount; ++j)
            CFIRThread::calcResponse(unplaced[j]);
        // The jobs read the item's taps and write the caller's buffers, so they must end before
        // this returns; the next section multiplies into the same points.
        logParamInterfaceError(pool.wait());
        return;
    }

    const bool isBiquad = den == 2 && num == 3;
    if (!isBiquad && !(den == 1 && num == 2)) return;
    if (count <= 0) return;
    double const* c1;
    double const* s1;
    double const* c2;
    double const* s2;
    double direct[4];
    // A single point is computed directly, so that the exact-frequency point in updatePlot doesn't
    // displace the tables of the whole grid.
    if (count == 1) {
        direct[0] = std::cos(startAngle);
        direct[1] = std::sin(startAngle);
        direct[2] = std::cos(2.0 * startAngle);
        direct[3] = std::sin(2.0 * startAngle);
        c1 = &direct[0];
        s1 = &direct[1];
        c2 = &direct[2];
        s2 = &direct[3];
    } else {
        fillTrigCache(startAngle, ratio, count);
        c1 = cos1_.data;
        s1 = sin1_.data;
        c2 = cos2_.data;
        s2 = sin2_.data;
    }
    for (int k = 0; k < count; ++k) {
        double nr, ni, dr, di;
        if (isBiquad) {
            // The denominator's leading 1 is not stored, so a[0] belongs to the first delay. For
            // the first-order case b = {0.5, 0.5}, a = {0} at w = pi/2, the parts are nr = ni =
            // 0.5 and dr = 1, di = 0: power 0.5, about -3 dB.
            nr = b[0] + b[1] * c1[k] + b[2] * c2[k];
            ni = b[1] * s1[k] + b[2] * s2[k];
            dr = 1.0 + a[0] * c1[k] + a[1] * c2[k];
            di = a[0] * s1[k] + a[1] * s2[k];
        } else {
            nr = b[0] + b[1] * c1[k];
            ni = b[1] * s1[k];
            dr = 1.0 + a[0] * c1[k];
            di = a[0] * s1[k];
        }
        double h2 = (nr * nr + ni * ni) / (dr * dr + di * di);
        if (h2 < MinRecursivePower) h2 = MinRecursivePower;
        writePoint(power, decibels, k, h2, overwrite);
    }
}

} // namespace zek

/*
 * Turns named values and an array of gain points into one FIR kernel on a filter stack. The values
 * are checked and rounded first; then each of up to three point groups is splined in decibels and
 * the curves are summed. The sum goes back to linear factors and on to the FIR designer, which
 * writes the taps. The caller gets no error, so the order matters: the stack is touched only after
 * the other checks have passed, and a failed kernel build takes its item back.
 */
#include "Filters/CAudioFilterFIRSplineGen.h"

#include <cmath>

#include "AudioModuleNames.h"
#include "CAudioSpline.h"
#include "CDCDAWContext.h"
#include "CDSPFIREQ.h"

namespace zek {

namespace {

constexpr double DbPerNeper = 8.685889638065037;   // 20 / ln 10
constexpr double NeperPerDb = 0.11512925464970228; // ln 10 / 20

// The conversion to int cuts towards zero, so the half is added on the side of the sign: 2.5 gives
// 3 and -2.5 gives -3.
int roundHalfAway(double x) {
    return x >= 0.0 ? int(x + 0.5) : int(x - 0.5);
}

// Clamps before the conversion so that no value overflows an int.
int roundCount(double x, int limit) {
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // -1.
    if (!(x > -1e9)) return -1;
    // One above the limit marks a value as too large, so callers can refuse it: an element size of
    // 7 with limit 2 becomes 3.
    if (x > double(limit)) return limit + 1;
    return roundHalfAway(x);
}

} // namespace

CObject* CAudioFilterFIRSplineGen::create() {
    return new CAudioFilterFIRSplineGen;
}

void CAudioFilterFIRSplineGen::generate(CAudioFilterStack& stack, double sampleRate, CParams const& params,
                                        CDCDAWContext* context) const {
    double length = 0.0, minPhase = 0.0, minFreq = 0.0, maxFreq = 0.0, precision = 0.0,
           elementSizeValue = 0.0, elementCountValue = 0.0;
    if (!params.getValue(names::GenLength, length) || !params.getValue(names::GenMinPhase, minPhase) ||
        !params.getValue(names::GenMinFreq, minFreq) || !params.getValue(names::GenMaxFreq, maxFreq) ||
        !params.getValue(names::GenPrecision, precision) ||
        !params.getValue(names::GenElementSize, elementSizeValue) ||
        !params.getValue(names::GenElementCount, elementCountValue))
        return;
    // The point count is optional: if the name is missing, -1 stays and the element count decides
    // the size of the first group.
    double pointCountValue = -1.0;
    params.getValue(names::GenPointCount, pointCountValue);

    const int elementSize = roundCount(elementSizeValue, 2);
    if (elementSize != 1 && elementSize != 2) return;
    const int P = roundCount(precision, MaxPrecision);
    // No grid for fewer than one point, no logarithmic axis without positive bounds.
    if (P < 1 || P > MaxPrecision || !(minFreq > 0.0) || !(maxFreq > 0.0) || !(sampleRate > 0.0)) return;
    const int elementCount = roundCount(elementCountValue, MaxGroupPoints);
    const int pointCount = roundCount(pointCountValue, MaxGroupPoints);

    // Group sizes and how many of each group's points have elements of their own.
    int groupSizes[3] = {0, 0, 0};
    int groupAvailable[3] = {0, 0, 0};
    int groupCount = 1;
    // A point count above the element count pads the group: 3 elements and 5 points leave the last
    // two points at gain 1.
    groupSizes[0] = elementSize == 1 && pointCount >= 2 ? pointCount : elementCount;
    groupAvailable[0] = elementCount;
    double extra = 0.0;
    if (params.getValue(names::GenElementCount2, extra)) {
        groupSizes[groupCount] = groupAvailable[groupCount] = roundCount(extra, MaxGroupPoints);
        ++groupCount;
    }
    // Groups are packed: if the second count is missing, the third takes slot 1.
    if (params.getValue(names::GenElementCount3, extra)) {
        groupSizes[groupCount] = groupAvailable[groupCount] = roundCount(extra, MaxGroupPoints);
        ++groupCount;
    }
    // Starts at 1 so that the working memory has room even when all groups are empty.
    int largest = 1;
    for (int g = 0; g < groupCount; ++g) {
        if (groupSizes[g] < 0) groupSizes[g] = 0;
        if (groupAvailable[g] < 0) groupAvailable[g] = 0;
        if (groupSizes[g] > MaxGroupPoints) return;
        if (groupSizes[g] > largest) largest = groupSizes[g];
    }
    // Frequency pairs cannot be made up: every point needs its element.
    if (elementSize == 2 && !params.elements) {
        for (int g = 0; g < groupCount; ++g)
            if (groupSizes[g] > 0) return;
    }

    // On the audio thread the instance's block manager lends the working memory.
    CDSPBlockManager* scratch = context ? context->getBlockManager(0) : nullptr;
    CAudioSpline spline;
    if (long err = spline.init(P, 0.5, false, scratch)) {
        freeErrorCode(err);
        return;
    }
    // The spline gets more room than the P results read later: P = 100 gives 496 entries.
    const int gridSize = 5 * P - 4;
    CDSPScratch resultStore, workStore;
    double* const resultData = resultStore.allocate(scratch, gridSize);
    // One block cut into three: xs and ys with room for the largest group, then the grid for the
    // later groups.
    double* const xs = workStore.allocate(scratch, 2 * largest + gridSize);
    if (!resultData || !xs) return;
    double* ys = xs + largest;
    double* grid2 = ys + largest;

    const double logSpan = std::log(maxFreq / minFreq);
    int offset = 0;
    for (int g = 0; g < groupCount; ++g) {
        const int c = groupSizes[g];
        for (int i = 0; i < c; ++i) {
            if (elementSize == 1) {
                // Without frequencies the points are spread evenly over the axis: five points lie
                // at 0, 0.25, 0.5, 0.75 and 1. A single point sits at 0, which avoids dividing by
                // zero.
                xs[i] = c > 1 ? double(i) / double(c - 1) : 0.0;
                const double v = i < groupAvailable[g] && params.elements ? params.elements[offset + i] : 1.0;
                ys[i] = std::log(v) * DbPerNeper;
            } else {
                const double f = params.elements[2 * (offset + i)];
                const double gain = params.elements[2 * (offset + i) + 1];
                // Position on the logarithmic axis: from 20 to 20000, a frequency of 200 lies at
                // ln 10 / ln 1000 = 1/3.
                xs[i] = std::log(f / minFreq) / logSpan;
                ys[i] = std::log(gain) * DbPerNeper;
            }
        }
        if (g == 0) {
            spline.buildSpline(xs, ys, c, resultData, gridSize, 0.0, 5);
        } else {
            // Later groups are added in decibels, which multiplies their gains: +6 dB and -6 dB
            // cancel to factor 1.
            spline.buildSpline(xs, ys, c, grid2, gridSize, 0.0, 5);
            for (int j = 0; j < P; ++j)
                resultData[j] += grid2[j];
        }
        // Advances by the elements present, not by the group size, because padded points take no
        // place in the array.
        offset += groupAvailable[g];
    }

    CDSPFIREQ* designer = CDSPFIREQ::getObject(sampleRate, length * sampleRate, P, minFreq, maxFreq, true);
    if (!designer) return;
    // Back from decibels to factors: 6.02 * 0.1151 = 0.693, and exp gives 2.
    for (int j = 0; j < P; ++j)
        resultData[j] = std::exp(resultData[j] * NeperPerDb);

    CAudioFilterStackItem& item = stack.addItem();
    // Sized first, because buildKernel writes the taps straight through the pointer.
    item.taps.setItemCount(designer->fullLength - 1);
    const bool isMinPhase = minPhase >= 0.5;
    if (long err = designer->buildKernel(resultData, item.taps.getPtr(), isMinPhase, 0, scratch)) {
        // A half-built kernel is no filter: withdraw the item.
        freeErrorCode(err);
        stack.removeLast();
        return;
    }
    if (!isMinPhase) stack.latency += designer->halfLength - 1;
}

} // namespace zek

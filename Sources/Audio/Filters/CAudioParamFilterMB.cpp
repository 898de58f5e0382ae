/*
 * A source value and two frequency bounds become a list of band frequencies, either on a grid
 * around 1000 or evenly spaced by ratio between the bounds. onChange reads and orders the bounds,
 * fills a local buffer, gets two coefficients from computeCoefs and writes the destinations that
 * exist. Later destinations are optional, so their number decides how much is written. Unusable
 * bounds end the run before the first write.
 */
#include "CAudioParamFilterMB.h"

#include <cmath>

#include "CConsole.h"

namespace zek {

double const CAudioParamFilterMB::IsoWidths[8] = {1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 1.0, 1.5, 2.0, 2.5};

CObject* CAudioParamFilterMBDef::create() {
    return new CAudioParamFilterMBDef;
}

// Evaluates fitted formulas in two ranges of r that meet at 1.19377664. The return for at most one
// band has to come before the logarithm, because onChange passes r = 0 for its single-band layout.
// ISO ratios start at about 1.26 (a third of an octave) and so use the first range.
void CAudioParamFilterMB::computeCoefs(double r, int bandCount, double& q1, double& q2) {
    if (bandCount <= 1) {
        q1 = q2 = 1.0;
        return;
    }
    const double L = std::log(r);
    const double r2 = r * r, r3 = r2 * r, r4 = r3 * r, r5 = r4 * r;
    if (r >= 1.19377664) {
        const double c = std::cos(r + 0.0936392);
        q1 = 1.46652 * L + 13.5476 * L / (13.643 + r2 - 0.627139 * r / (c * r - 0.676112));
        q2 = (0.287591 - 3.02098e-06 * r5) * r +
             (0.190897 - 0.0979994 * r2 + 0.0230334 * r3 - 0.00292178 * r4 + 0.000167729 * r5);
    } else {
        const double c = std::cos(r + 0.154419573948718);
        q1 = 1.46644322627053 * L +
             (13.6217425609302 * (c * r) - 8.17785634113693) * L /
                 (r * ((13.7986682898125 + r2) * c - 0.606408685673069 - 0.600353171010045 * r) -
                  8.28407426350466);
        q2 = (0.306569854069164 - 3.58901557336234e-06 * r5) * r +
             (0.180147752837076 - 0.110190045761 * r2 + 0.0266511784385581 * r3 - 0.00343096565800587 * r4 +
              0.000198542201276762 * r5);
    }
}

void CAudioParamFilterMB::onChange(CAudioParamAcquirer* src, CAudioParamAcquirer* dst,
                                   CAudioParamChangeData const& change, CAudioParamDist const& dist) {
    const int g = change.group == CAudioParamChangeData::DefiningGroup ? 0 : change.group;
    const int ns = getSrcCount(), nd = getDstCount();
    const double lower = ns >= 2 ? src[1].storage->getElementValue(g, 0, 1.0) : 20.0;
    double upper = ns >= 3 ? src[2].storage->getElementValue(g, 0, 1.0) : 20000.0;
    // Bounds of 0 or less (or not finite) have no layout: the destinations stay.
    if (!(lower > 0.0) || !(upper > 0.0) || !std::isfinite(lower) || !std::isfinite(upper)) {
        CConsole::writeToLog(
            "CAudioParamFilterMB: frequency bounds must be greater than 0; layout not changed.");
        return;
    }
    // Equal bounds would give a ratio of 1 and put the bands on one frequency, so 1000 and 1000
    // become 1000 and 1100. Bounds given in reverse order are swapped just after.
    if (lower == upper) upper = upper * 1.1;
    const double fmin = lower < upper ? lower : upper, fmax = lower < upper ? upper : lower;
    const bool iso = def_ && def_->getBoolAttribute(CString("is-iso"));
    const double v = src[0].storage->getElementValue(g, 0, 1.0);

    CBuffer<double, 64> freqs;
    freqs.allocinit(64);
    int count = 0;
    auto push = [&](double f) {
        if (count == freqs.capacity) freqs.increaseCapacity(freqs.capacity * 2);
        freqs.data[count++] = f;
    };
    double r = 0.0;
    if (iso) {
        // Width indices outside the table take the nearest end.
        double k = std::round(std::isnan(v) ? 0.0 : v);
        k = k < 0.0 ? 0.0 : (k > 7.0 ? 7.0 : k);
        r = std::exp(std::log(2.0) * IsoWidths[(int)k]);
        // Frequencies below 1000 are found in falling order and then reversed, so the whole list
        // ends up ascending; 1000 itself comes from the second loop only. With width index 4 the
        // ratio is about 2: bounds 20 and 20000 give 31.25 to 500 from the first loop and 1000 to
        // 16000 from the second, ten bands in all.
        for (double f = 1000.0 / r; f >= fmin && count < MaxBandCount; f /= r)
            push(f);
        for (int i = 0, j = count - 1; i < j; ++i, --j)
            std::swap(freqs.data[i], freqs.data[j]);
        for (double f = 1000.0; f <= fmax && count < MaxBandCount; f *= r)
            push(f);
    } else {
        double rn = std::round(std::isnan(v) ? 1.0 : v);
        rn = rn > MaxBandCount ? MaxBandCount : rn;
        const int n = (int)rn;
        // Counts below 3 give one band at the lower bound, and r = 0 marks that there is no ratio.
        if (n < 3) {
            push(fmin);
            r = 0.0;
        } else {
            // The ratio is the (n - 1)th root of fmax / fmin, so the first band lies on fmin and
            // the last on fmax up to rounding. For 20 to 20000 and n = 4 it is 10, giving 20, 200,
            // 2000 and 20000.
            r = std::exp(std::log(fmin) + std::log(fmax / fmin) / (n - 1)) / fmin;
            double f = fmin;
            push(f);
            for (int i = 0; i < n - 1; ++i) {
                f = f * r;
                push(f);
            }
        }
    }
    double q1 = 1.0, q2 = 1.0;
    computeCoefs(r, count, q1, q2);
    writeDst(dst[0], change.group, count, freqs.data, change.source, dist);
    if (nd > 1) writeDst(dst[1], change.group, 1, &q1, change.source, dist);
    if (nd > 2) writeDst(dst[2], change.group, 1, &q2, change.source, dist);
    if (nd > 3) {
        const double n = count;
        writeDst(dst[3], change.group, 1, &n, change.source, dist);
    }
}

} // namespace zek

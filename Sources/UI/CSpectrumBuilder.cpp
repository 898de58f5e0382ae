/*
 * Builds the plot curve in stages, each using what the one before left in the object.
 * buildSpectrum first merges the channels into sum, then refreshes the tilt table, then samples
 * sum into a curve, either bin by bin or through a smoothing window on a logarithmic grid. Both
 * samplers also set a start position, a step and an end, so one loop can walk columns over either
 * curve. getLevelAt reverses the view mapping and needs the same levelMin, levelMax, top and
 * bottom as the build.
 */
#include "CSpectrumBuilder.h"

#include <algorithm>
#include <limits>
#include <numbers>

#include "CLevelMeterListener.h"

namespace zek {

namespace {

constexpr double LinPerDecibel = 0.11512925464970228; // ln(10) / 20

double toDecibels(double x) {
    // The added 1e-20 keeps the logarithm finite: a magnitude of 0 gives -400 dB, the same as
    // NoLevel.
    return 20.0 * std::log(std::fabs(x) + 1e-20) / std::numbers::ln10;
}

double toLinear(double decibels) {
    return std::exp(decibels * LinPerDecibel);
}

// Rows 1 ... 13 of the smoothing table: grid steps per octave and window width in octaves.
constexpr int StepsPerOctave[CSpectrumBuilder::MaxSmoothing] = {24, 24, 24, 12, 12, 12, 12, 6, 6, 6, 6, 24, 24};
constexpr double WidthOctaves[CSpectrumBuilder::MaxSmoothing] = {1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2,
                                                                 2.0 / 3, 3.0 / 4, 1.0,     1.5,     2.0,
                                                                 2.5,     1.0 / 9, 1.0 / 12};

// calcInterp3p4Spec at t past index k of n values given by value(i); indices below
// 0 or past n - 1 repeat the nearest that exists.
template <class F> double interpolateAt(double t, int k, int n, F const& value) {
    auto at = [&](int i) { return value(std::clamp(i, 0, n - 1)); };
    return calcInterp3p4Spec(t, at(k - 1), at(k), at(k + 1), at(k + 2));
}

void resize(CSpectrumBuilder::DoubleBuffer& buffer, int n) {
    // Old contents need not survive, because each caller writes all n elements afterwards.
    if (buffer.capacity != n) buffer.replaceStorage(n);
}

} // namespace

void CSpectrumBuilder::setPointCount(int n) {
    if (points.capacity != n) points.replaceStorage(n);
}

void CSpectrumBuilder::updateSpectrumSum() {
    const int n = std::min(spectra.getCount(), channelEnabled.getCount());
    if (!sum) sum = new CAudioVizDataSpectrum;
    sampleRate = 0.0;
    binCount = 0;
    bool isMaxMode = false;
    // The first enabled channel sets the format that the others must match to be summed.
    for (int i = 0; i < n; ++i) {
        if (!channelEnabled[i]) continue;
        CAudioVizDataSpectrum const& first = spectra[i];
        sum->sampleRate = first.sampleRate;
        sum->fftSize = first.fftSize;
        sum->mode = first.mode;
        sum->duration = first.duration;
        sampleRate = first.sampleRate;
        binCount = first.getLevelCount();
        isMaxMode = first.mode == 1 || first.mode == 3;
        break;
    }
    if (binCount == 0) {
        sum->setLevelCount(0);
        return;
    }
    sum->setLevelCount(binCount);
    double* out = sum->levels.data;
    int taken = 0;
    for (int i = 0; i < n; ++i) {
        CAudioVizDataSpectrum const& s = spectra[i];
        // Bins of another count or rate would not line up. Such a channel is also not counted in
        // taken, so the average stays right.
        if (!channelEnabled[i] || s.getLevelCount() != binCount || s.sampleRate != sampleRate) continue;
        double const* in = s.levels.data;
        // The first channel is copied rather than combined, so whatever the storage held cannot
        // affect the result, such as a 0 beating negative decibels in the maximum.
        if (taken++ == 0)
            std::copy(in, in + binCount, out);
        else if (isMaxMode)
            for (int k = 0; k < binCount; ++k)
                out[k] = std::max(out[k], in[k]);
        else
            for (int k = 0; k < binCount; ++k)
                out[k] += in[k];
    }
    // The mean is taken over the values as stored, so decibel records average their decibels.
    // Maximum modes must not be scaled.
    if (!isMaxMode && taken >= 2) {
        const double scale = 1.0 / taken;
        for (int k = 0; k < binCount; ++k)
            out[k] *= scale;
    }
}

void CSpectrumBuilder::updateTilt(double ratio) {
    // An unset transform length has no normalisation: the term would be log(0) or NaN.
    const int fftSize = (int)sum->fftSize;
    // The step ratio is not a key, as it follows from the two frequencies and the point count. The
    // slope is not one either: setSlope sets the cached low frequency to -1, which cannot match
    // because buildSpectrum refuses frequencies of 0 or less.
    if (tilt.capacity == pointCount && cachedLowFrequency == lowFrequency &&
        cachedHighFrequency == highFrequency && cachedFftSize == fftSize)
        return;
    resize(tilt, pointCount);
    cachedLowFrequency = lowFrequency;
    cachedHighFrequency = highFrequency;
    cachedFftSize = fftSize;
    // A transform of 2048 gives 0 dB, one of 4096 about +3 dB.
    const double normalisation = fftSize > 0 ? 10.0 * std::log10(fftSize / 2048.0) : 0.0;
    // The tilt is slope times the octaves from 1 kHz: with a slope of 3, the column at 4000 Hz
    // gets +6 dB before normalisation.
    double f = lowFrequency;
    for (int i = 0; i < pointCount; ++i, f *= ratio)
        tilt.data[i] = std::log(f / 1000.0) * slope / std::numbers::ln2 + normalisation;
}

void CSpectrumBuilder::sampleDirect(CCurve& curve, bool decibels, double binsPerHz, double ratio) const {
    double const* levels = sum->levels.data;
    curve.count = binCount;
    resize(curve.y, binCount);
    resize(curve.a, binCount);
    for (int k = 0; k < binCount; ++k) {
        // Holds decibels when the records do; buildSpectrum reads this array only for linear
        // records.
        curve.a.data[k] = levels[k];
        curve.y.data[k] = decibels ? levels[k] : toDecibels(levels[k]);
    }
    // Positions are fractional bin indices. Columns are spaced by a constant frequency ratio, so
    // the walk multiplies, and the left edge lies half a column below the centre, hence the square
    // root.
    curve.pos = lowFrequency * binsPerHz;
    curve.edge = curve.pos / std::sqrt(ratio);
    curve.mul = ratio;
    curve.add = 0.0;
    curve.upper = binCount;
}

void CSpectrumBuilder::sampleSmoothed(CCurve& curve, bool decibels, double binsPerHz) const {
    double const* levels = sum->levels.data;
    // Decibel records are windowed as magnitudes like linear ones.
    auto levelDB = [&](int k) { return decibels ? levels[k] : toDecibels(levels[k]); };
    auto levelLin = [&](int k) { return decibels ? toLinear(levels[k]) : levels[k]; };

    // The grid has spo points per octave with index L exactly at 1000 Hz. For 20 Hz to 20 kHz at
    // 24 steps, L = 136 + 1 and H = 104 + 2, so M = 244. The extra points leave neighbours for the
    // interpolation at both ends.
    const int spo = StepsPerOctave[smoothing - 1];
    const double g = std::numbers::ln2 / spo;
    const double R = std::exp(g);
    const double W = std::pow(2.0, 1.5 * WidthOctaves[smoothing - 1]);
    const int L = (int)std::ceil(std::log(1000.0 / lowFrequency) / g) + 1;
    const int H = (int)std::ceil(std::log(highFrequency / 1000.0) / g) + 2;
    const int M = L + H + 1;
    curve.count = M;
    resize(curve.y, M);
    resize(curve.a, M);

    double fc = 1000.0 / std::exp(g * L);
    for (int j = 0; j < M; ++j, fc *= R) {
        // The window is symmetric in bins around q, not in octaves. For a width of 1/3, W is 2^0.5
        // = 1.414, so q = 100 gives about 70.7 to 129.3.
        const double lower = fc / W * binsPerHz;
        const double first = std::ceil(lower);
        // The window starts past the last bin, so there is nothing to average; both arrays get the
        // same floor, as 1e-10 is -200 dB.
        if (first >= binCount) {
            curve.y.data[j] = -200.0;
            curve.a.data[j] = 1e-10;
            continue;
        }
        const double q = fc * binsPerHz;
        const double upper = 2.0 * q - lower;
        const double width = upper - lower;
        const double last = std::min(std::max(std::floor(upper), first), double(binCount - 1));
        double weightSum = 0.0, total = 0.0;
        CSineGen gen;
        if (last - first < 12) {
            // Few bins: sample the interpolated spectrum at 12 points of the window.
            gen.init(2.0 * std::numbers::pi / 12.0, 1.0, -std::numbers::pi / 2.0);
            for (int n = 0;; ++n) {
                const double x = lower + n * width / 12.0;
                if (!(x < upper)) break;
                const int k = (int)std::floor(x);
                // The window may reach past the last bin; the samples gathered so far then decide.
                // The first sample has weight 0, so stopping right after it needs the fallback to
                // avoid dividing by zero.
                if (k >= binCount) {
                    if (weightSum == 0.0) {
                        weightSum = 1.0;
                        total = 1e-10;
                    }
                    break;
                }
                // Interpolates in decibels but averages magnitudes, like the branch for wide
                // windows.
                const double value = toLinear(interpolateAt(x - k, k, binCount, levelDB));
                weightSum += gen.weight();
                total += gen.weight() * value;
                gen.step();
            }
        } else {
            // The first whole bin usually lies a little above the lower edge, so the phase starts
            // at that offset. The weight then still peaks at q.
            gen.init(2.0 * std::numbers::pi / width, 1.0,
                     std::numbers::pi * (2.0 * (first - lower) / width - 0.5));
            for (int k = (int)first; k <= (int)last; ++k) {
                weightSum += gen.weight();
                total += gen.weight() * levelLin(k);
                gen.step();
            }
        }
        // Dividing by the weights keeps a flat spectrum at its own level whatever the window
        // width.
        const double a = weightSum > 0.0 ? total / weightSum : 1e-10;
        curve.a.data[j] = a;
        curve.y.data[j] = toDecibels(a);
    }

    // The grid is already logarithmic, so equal frequency ratios are equal index steps: this walk
    // adds where the direct one multiplies.
    auto gridPos = [&](double f) { return L + std::log(f / 1000.0) / g; };
    curve.pos = gridPos(lowFrequency);
    curve.add = (gridPos(highFrequency) - curve.pos) / (pointCount - 1);
    curve.edge = curve.pos - curve.add / 2.0;
    curve.mul = 1.0;
    curve.upper = gridPos(sampleRate / 2.0) + curve.add;
}

void CSpectrumBuilder::buildSpectrum(bool decibels, bool mapToView) {
    // Must run first, since the checks below use the sampleRate and binCount it sets. They also
    // protect the logarithm and the division by pointCount - 1 that follow.
    updateSpectrumSum();
    if (2.0 * lowFrequency > sampleRate || lowFrequency <= 0.0 || lowFrequency >= highFrequency ||
        pointCount < 2 || binCount < 2) {
        setPointCount(0);
        return;
    }
    // Four points from 20 Hz to 20 kHz give a ratio of 10: 20, 200, 2000, 20000.
    const double ratio = std::exp(std::log(highFrequency / lowFrequency) / (pointCount - 1));
    updateTilt(ratio);
    // The last bin stands for half the sample rate: with 1025 bins at 48000, 24000 Hz falls on
    // index 1024.
    const double binsPerHz = (binCount - 1) * 2.0 / sampleRate;

    CCurve curve;
    // A smoothing row outside the table smooths nothing.
    if (smoothing >= 1 && smoothing <= MaxSmoothing)
        sampleSmoothed(curve, decibels, binsPerHz);
    else
        sampleDirect(curve, decibels, binsPerHz, ratio);

    if (mapToView && std::fabs(levelMax - levelMin) <= std::numeric_limits<double>::epsilon()) {
        setPointCount(0);
        return;
    }

    const int count = curve.count;
    double const* Y = curve.y.data;
    double const* A = curve.a.data;
    auto yAt = [&](int k) { return Y[k]; };
    // Restores the full size, as an earlier build may have cut points short.
    setPointCount(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        if (curve.pos >= curve.upper) {
            // Columns past half the sample rate are left out.
            PointBuffer kept;
            kept.allocinit(i);
            std::copy(points.data, points.data + i, kept.data);
            points = std::move(kept);
            return;
        }
        const double centre = curve.pos;
        curve.pos = curve.pos * curve.mul + curve.add;
        const double nextEdge = curve.edge * curve.mul + curve.add;
        // w is the number of curve samples under this column. Below 1 the curve is only
        // interpolated, from 4 up only the aggregate counts, and between them the two are blended
        // to avoid a visible jump: w = 2.5 takes half of each.
        const double w = nextEdge - curve.edge;
        const double leftEdge = curve.edge;
        curve.edge = nextEdge;

        double aggregate = 0.0;
        if (w >= 1.0) {
            // The sample at lo is taken even when the range is empty, so a column has at least one
            // and taken cannot be 0. hi is exclusive.
            const int lo = std::clamp((int)std::floor(leftEdge), 0, count - 1);
            const int hi = std::min((int)std::floor(nextEdge), count);
            // Decibel records show the loudest sample of the column, linear ones the mean
            // magnitude.
            if (decibels) {
                aggregate = Y[lo];
                for (int k = lo + 1; k < hi; ++k)
                    aggregate = std::max(aggregate, Y[k]);
            } else {
                double total = A[lo];
                int taken = 1;
                for (int k = lo + 1; k < hi; ++k, ++taken)
                    total += A[k];
                aggregate = toDecibels(total / taken);
            }
        }
        double v;
        if (w < 4.0) {
            const int k = std::clamp((int)std::floor(centre), 0, count - 1);
            v = interpolateAt(centre - std::floor(centre), k, count, yAt);
            if (w >= 1.0) {
                const double t = (w - 1.0) / 3.0;
                v = aggregate * t + v * (1.0 - t);
            }
        } else {
            v = aggregate;
        }
        const double level = v + tilt.data[i] + levelOffset;
        CPoint& p = points.data[i];
        p.x = i + originX;
        // With top 0, bottom 200 and a range of -80 to 0, a level of -20 gives y = 200 * (1 - 60 /
        // 80) = 50.
        p.y = mapToView ? top + (bottom - top) * (1.0 - (level - levelMin) / (levelMax - levelMin)) : level;
    }
}

void CSpectrumBuilder::getLevelAt(int i, CLevelDB& level) const {
    if (i < 0 || i >= points.capacity || bottom == top) {
        level.level = NoLevel;
        return;
    }
    // Inverse of the mapping in buildSpectrum: y = 50 in a view from 0 to 200 over -80 to 0 dB
    // gives -20 again.
    level.level = levelMin + (bottom - points.data[i].y) / (bottom - top) * (levelMax - levelMin);
}

} // namespace zek

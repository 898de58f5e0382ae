#pragma once
#include <cmath>

#include "CArray.h"
#include "CAudioVizData.h"
#include "CBuffer.h"
#include "CPtr.h"
#include "CRectangle.h"

namespace zek {

struct CLevelDB;

// Steffen's slope at a point from the differences to its left (a) and right (b)
// neighbours at unit spacing: 0 where the data turns, so curves through it never
// overshoot monotone data.
inline double calcInterpDerivSteffen(double a, double b) {
    const double sa = a < 0.0 ? -1.0 : 1.0;
    const double sb = b < 0.0 ? -1.0 : 1.0;
    double m = std::fabs(a);
    if (std::fabs(b) < m) m = std::fabs(b);
    const double half = std::fabs((a + b) * 0.25);
    if (half < m) m = half;
    return (sa + sb) * m;
}

// Value at t (0 ... 1) between y1 and y2 of four equally spaced values: the mean of
// the monotone (Steffen) Hermite segment and a smoother cubic one.
template <class T, class V> inline V calcInterp3p4Spec(T t, V y0, V y1, V y2, V y3) {
    const V d = y2 - y1;
    const V m1 = calcInterpDerivSteffen(y1 - y0, d);
    const V m2 = calcInterpDerivSteffen(d, y3 - y2);
    const V t1 = V(0.3) * (y2 - y0) + V(0.2) * d;
    const V t2 = V(0.3) * (y3 - y1) + V(0.2) * d;
    const V h = y1 + t * (m1 + t * ((3 * d - 2 * m1 - m2) + t * (m1 + m2 - 2 * d)));
    const V q = y1 + t * (t1 + t * ((3 * d - 2 * t1 - t2) + t * (t1 + t2 - 2 * d)));
    return (h + q) * V(0.5);
}

// A sine by a two-multiplication recurrence: after init(w, A, p), step n gives the
// weight (A / 2)(1 + sin(p + n w)) without trigonometric calls.
class CSineGen {
public:
    void init(double w, double amplitude, double phase) {
        halfAmplitude = amplitude * 0.5;
        current = std::sin(phase) * halfAmplitude;
        previous = std::sin(phase - w) * halfAmplitude;
        twoCos = 2.0 * std::cos(w);
    }
    double weight() const { return current + halfAmplitude; }
    void step() {
        const double next = twoCos * current - previous;
        previous = current;
        current = next;
    }

    double current = 0.0;
    double previous = 0.0;
    double halfAmplitude = 0.0;
    double twoCos = 0.0;
};

// Turns the spectrum records of one channel group into the curve a spectrum plot
// draws: one point per column over a logarithmic frequency span, the enabled
// channels summed (average or maximum), optionally smoothed over a fraction of an
// octave, with a spectral tilt around 1 kHz and a transform-length normalisation.
// The client fills the public inputs, calls buildSpectrum and reads points and sum.
// Owns the records in spectra and the sum. One thread at a time (the UI thread).
class CSpectrumBuilder {
public:
    using PointBuffer = CBuffer<CPoint, 48, CZekMemAllocator>;
    using DoubleBuffer = CBuffer<double, 48, CZekMemAllocator>;

    // Level given for points outside the curve.
    static constexpr double NoLevel = -400.0;
    static constexpr int MaxSmoothing = 13;

    CSpectrumBuilder() = default;
    CSpectrumBuilder(CSpectrumBuilder const&) = delete;
    CSpectrumBuilder& operator=(CSpectrumBuilder const&) = delete;

    // Rebuilds points. decibels: the records hold decibels, not linear magnitudes.
    // mapToView: y is the view coordinate of the level, else the level in dB.
    void buildSpectrum(bool decibels, bool mapToView);
    // Rebuilds sum, sampleRate and binCount from the enabled channels.
    void updateSpectrumSum();
    // The level in dB of point i of a view-mapped curve; NoLevel outside it.
    void getLevelAt(int i, CLevelDB& level) const;
    // Changes the tilt and makes the next build recompute the tilt table.
    void setSlope(double dbPerOctave) {
        slope = dbPerOctave;
        cachedLowFrequency = -1.0;
    }

    CStructArray<CAudioVizDataSpectrum, 32> spectra; // one per channel of the group
    CArray<bool, 32> channelEnabled;                 // parallel to spectra
    PointBuffer points;                              // capacity is the point count
    double slope = 0.0;                              // dB per octave, 0 at 1 kHz
    int smoothing = 0;                               // 0 none, 1 ... 13 a table row
    double lowFrequency = 0.0;
    double highFrequency = 0.0;
    int pointCount = 0;
    double levelMin = 0.0;
    double levelMax = 0.0;
    double levelOffset = 0.0;
    double originX = 0.0;
    double top = 0.0;    // y of levelMax
    double bottom = 0.0; // y of levelMin

    // Per column: tilt and normalisation in dB, kept while its keys stay.
    DoubleBuffer tilt;
    int cachedFftSize = 0;
    double cachedLowFrequency = 0.0;
    double cachedHighFrequency = 0.0;

    double sampleRate = 0.0;
    int binCount = 0;
    CPtrKeeper<CAudioVizDataSpectrum*> sum;

private:
    // The sampled curve in dB (y) and linear (a), and how columns walk over it.
    struct CCurve {
        DoubleBuffer y, a;
        int count = 0;
        double pos = 0.0, edge = 0.0, mul = 1.0, add = 0.0, upper = 0.0;
    };

    void updateTilt(double ratio);
    void sampleDirect(CCurve& curve, bool decibels, double binsPerHz, double ratio) const;
    void sampleSmoothed(CCurve& curve, bool decibels, double binsPerHz) const;
    void setPointCount(int n);
};

} // namespace zek

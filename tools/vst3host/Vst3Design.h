#pragma once
// The product equaliser's design, repeated outside the plug-in so that a host can set what the
// bundle does against what it was designed to do. The kernel is built by the framework's own spline
// filter generator from the band gains, with the design values of "modFilterFIRSpline" in
// Resources/SharedData.xml; if those change, the measured-against-designed check says so.
// Runs on the calling thread (the kernel designer borrows one worker thread).
#include <cstddef>
#include <vector>

namespace zek::vst3host {

struct EqDesign {
    static constexpr double KernelSeconds = 0.012; // "length"
    static constexpr double MinFreq = 20.0;        // "min-freq": the first band's centre
    static constexpr double MaxFreq = 20000.0;     // "max-freq": the last band's centre
    static constexpr int Precision = 64;           // "precision": design points of the curve
};

// Band centres of an n-band equaliser, evenly spaced on a log-frequency axis from MinFreq to
// MaxFreq: "paramFilterMB" lays the bands out over that range, and the spline places its points
// evenly between the same two frequencies.
std::vector<double> bandCentres(size_t n);

// The linear-phase kernel the plug-in designs for these band gains (dB) at this sample rate; empty
// when no design exists (fewer than one band, a rate not above zero).
std::vector<double> designKernel(const std::vector<double>& bandGainsDb, double sampleRate);

// Gain in dB of a kernel at a frequency.
double kernelGainDb(const std::vector<double>& taps, double frequency, double sampleRate);

} // namespace zek::vst3host

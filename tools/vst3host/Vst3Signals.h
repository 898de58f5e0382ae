#pragma once
// Test signals shared by the response measurement and the test-signal tool. Levels are linear peak
// amplitudes (1.0 = full scale); every generator is deterministic.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace zek::vst3host {

// Raised-cosine fade-in and fade-out of `fadeLength` samples (at most half the signal) over the
// first `length` samples of `x`; keeps a test signal's spectrum compact.
void fadeEnds(std::vector<double>& x, size_t length, size_t fadeLength);
// The factor fadeEnds gives sample n of `length` samples (1 between the fades).
double fadeGain(size_t n, size_t length, size_t fadeLength);

// Exponential sine sweep of `length` samples whose frequency rises from `low` to `high` Hz.
std::vector<double> exponentialSweep(size_t length, double sampleRate, double low, double high,
                                     double amplitude);
// Its sample n, made on its own.
class ExponentialSweep {
public:
    ExponentialSweep(size_t length, double sampleRate, double low, double high, double amplitude);
    double at(size_t n) const;

private:
    double sampleRate_, low_, amplitude_, rise_;
};

// Pink (1/f) noise, -3 dB per octave from about 10 Hz up, scaled to the peak `amplitude`. The same
// seed gives the same noise.
std::vector<double> pinkNoise(size_t length, double sampleRate, double amplitude, std::uint32_t seed);
// The same noise one sample after the other, held nowhere: it is made twice, first to find its
// scale, in the same memory whatever the length.
class PinkNoise {
public:
    PinkNoise(size_t length, double sampleRate, double amplitude, std::uint32_t seed);
    double next();

private:
    // The noise before it is scaled.
    class Source {
    public:
        Source(double sampleRate, std::uint32_t seed);
        double next();

    private:
        std::mt19937 random_;
        std::uniform_real_distribution<double> uniform_{-1.0, 1.0};
        std::vector<double> row_;
        double sum_ = 0.0;
        unsigned long long n_ = 0;
    };
    Source source_;
    double mean_ = 0.0, peak_ = 0.0, amplitude_;
};

// Spectrum of `x` at `frequency` (the transform of the finite sequence, not an FFT bin).
std::complex<double> spectrumAt(const std::vector<double>& x, double frequency, double sampleRate);

} // namespace zek::vst3host

#pragma once
// Test signals shared by the response measurement and the test-signal tool. Levels are linear peak
// amplitudes (1.0 = full scale); every generator is deterministic.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zek::vst3host {

// Raised-cosine fade-in and fade-out of `fadeLength` samples (at most half the signal) over the
// first `length` samples of `x`; keeps a test signal's spectrum compact.
void fadeEnds(std::vector<double>& x, size_t length, size_t fadeLength);

// Exponential sine sweep of `length` samples whose frequency rises from `low` to `high` Hz.
std::vector<double> exponentialSweep(size_t length, double sampleRate, double low, double high,
                                     double amplitude);

// Pink (1/f) noise, -3 dB per octave from about 10 Hz up, scaled to the peak `amplitude`. The same
// seed gives the same noise.
std::vector<double> pinkNoise(size_t length, double sampleRate, double amplitude, std::uint32_t seed);

// Spectrum of `x` at `frequency` (the transform of the finite sequence, not an FFT bin).
std::complex<double> spectrumAt(const std::vector<double>& x, double frequency, double sampleRate);

} // namespace zek::vst3host

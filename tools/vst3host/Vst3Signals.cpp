/*
 * Generates sweeps and pink noise, fades the ends of a signal and evaluates the spectrum of a
 * finite signal at one frequency. The functions returning a vector fill it through the
 * sample-by-sample classes, so both forms give the same values. Sweep samples can be asked for in
 * any order, while noise is running state and has to be drawn from the first sample on. Neither
 * generator fades its signal; that is a separate step.
 */
#include "Vst3Signals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>

namespace zek::vst3host {

std::complex<double> spectrumAt(const std::vector<double>& x, double frequency, double sampleRate) {
    const double cyclesPerSample = frequency / sampleRate;
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < x.size(); ++n) {
        // Zero samples add nothing, so padding costs no sine or cosine.
        if (x[n] == 0.0) continue;
        // Reduce the phase first so long signals keep full precision.
        const double turns = std::fmod(cyclesPerSample * static_cast<double>(n), 1.0);
        const double phase = -2.0 * std::numbers::pi * turns;
        sum += x[n] * std::complex<double>(std::cos(phase), std::sin(phase));
    }
    return sum;
}

// The half-sample offset keeps both ends above zero: for 8 samples with fades of 4, samples 0 and
// 7 get about 0.038, samples 3 and 4 about 0.962. A length of 0 or 1 returns 1 before any division
// by a zero fade.
double fadeGain(size_t n, size_t length, size_t fadeLength) {
    if (n >= length) return 1.0;
    fadeLength = std::min(fadeLength, length / 2);
    const size_t fromEdge = std::min(n, length - 1 - n);
    if (fromEdge >= fadeLength) return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(fromEdge) + 0.5) /
                                static_cast<double>(fadeLength));
}

void fadeEnds(std::vector<double>& x, size_t length, size_t fadeLength) {
    length = std::min(length, x.size());
    for (size_t i = 0; i < std::min(fadeLength, length / 2); ++i) {
        const double g = fadeGain(i, length, fadeLength);
        x[i] *= g;
        x[length - 1 - i] *= g;
    }
}

// rise_ is the time in which the frequency grows by a factor of e: 20 to 20000 Hz in 1 s gives 1 /
// ln(1000), about 0.145 s. Needs 0 < low < high.
ExponentialSweep::ExponentialSweep(size_t length, double sampleRate, double low, double high,
                                   double amplitude)
    : sampleRate_(sampleRate), low_(low), amplitude_(amplitude),
      rise_(static_cast<double>(length) / sampleRate / std::log(high / low)) {}

double ExponentialSweep::at(size_t n) const {
    const double t = static_cast<double>(n) / sampleRate_;
    return amplitude_ * std::sin(2.0 * std::numbers::pi * low_ * rise_ * (std::exp(t / rise_) - 1.0));
}

std::vector<double> exponentialSweep(size_t length, double sampleRate, double low, double high,
                                     double amplitude) {
    const ExponentialSweep sweep(length, sampleRate, low, high, amplitude);
    std::vector<double> x(length);
    for (size_t n = 0; n < length; ++n)
        x[n] = sweep.at(n);
    return x;
}

PinkNoise::Source::Source(double sampleRate, std::uint32_t seed) : random_(seed) {
    // Voss-McCartney: row r takes a new random value every 2^r samples, so each row adds one octave
    // band of the 1/f slope; enough rows reach down to about 10 Hz.
    int rows = 1;
    // At 48000 Hz this ends with 13 rows, as 48000 / 2^12 is 11.7 and 48000 / 2^13 is 5.9.
    while (rows < 24 && sampleRate / std::ldexp(1.0, rows) > 10.0)
        ++rows;
    row_.resize(static_cast<size_t>(rows));
    for (double& r : row_) {
        r = uniform_(random_);
        sum_ += r;
    }
}

double PinkNoise::Source::next() {
    if (n_ > 0) {
        // The trailing zero bits choose the row: samples 1, 2, 3, 4 renew rows 0, 1, 0, 2. At most
        // one row changes per sample, so the sum is adjusted instead of added up again.
        const size_t r = static_cast<size_t>(std::countr_zero(n_));
        if (r < row_.size()) {
            sum_ -= row_[r];
            row_[r] = uniform_(random_);
            sum_ += row_[r];
        }
    }
    ++n_;
    return sum_ + uniform_(random_);
}

PinkNoise::PinkNoise(size_t length, double sampleRate, double amplitude, std::uint32_t seed)
    : source_(sampleRate, seed), amplitude_(amplitude) {
    if (length == 0) return;
    // The mean first; the largest distance from it lies at the smallest or the largest sample, as
    // rounding keeps the order of the differences.
    Source first(sampleRate, seed);
    double sum = 0.0, lowest = 0.0, highest = 0.0;
    for (size_t n = 0; n < length; ++n) {
        const double v = first.next();
        sum += v;
        lowest = n == 0 ? v : std::min(lowest, v);
        highest = n == 0 ? v : std::max(highest, v);
    }
    mean_ = sum / static_cast<double>(length);
    peak_ = std::max({0.0, highest - mean_, mean_ - lowest});
}

double PinkNoise::next() {
    const double v = source_.next() - mean_;
    // With a mean of 0.2 and a peak of 4, a raw 4.2 becomes exactly the amplitude. A zero peak, as
    // with a single sample, skips the division.
    return peak_ > 0.0 ? v * (amplitude_ / peak_) : v;
}

std::vector<double> pinkNoise(size_t length, double sampleRate, double amplitude, std::uint32_t seed) {
    PinkNoise noise(length, sampleRate, amplitude, seed);
    std::vector<double> x(length);
    for (double& v : x)
        v = noise.next();
    return x;
}

} // namespace zek::vst3host

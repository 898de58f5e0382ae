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
        if (x[n] == 0.0) continue;
        // Reduce the phase first so long signals keep full precision.
        const double turns = std::fmod(cyclesPerSample * static_cast<double>(n), 1.0);
        const double phase = -2.0 * std::numbers::pi * turns;
        sum += x[n] * std::complex<double>(std::cos(phase), std::sin(phase));
    }
    return sum;
}

void fadeEnds(std::vector<double>& x, size_t length, size_t fadeLength) {
    length = std::min(length, x.size());
    fadeLength = std::min(fadeLength, length / 2);
    for (size_t i = 0; i < fadeLength; ++i) {
        const double g = 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(i) + 0.5) /
                                              static_cast<double>(fadeLength));
        x[i] *= g;
        x[length - 1 - i] *= g;
    }
}

std::vector<double> exponentialSweep(size_t length, double sampleRate, double low, double high,
                                     double amplitude) {
    std::vector<double> x(length);
    const double T = static_cast<double>(length) / sampleRate;
    const double L = T / std::log(high / low);
    for (size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / sampleRate;
        x[n] = amplitude * std::sin(2.0 * std::numbers::pi * low * L * (std::exp(t / L) - 1.0));
    }
    return x;
}

std::vector<double> pinkNoise(size_t length, double sampleRate, double amplitude, std::uint32_t seed) {
    // Voss-McCartney: row r takes a new random value every 2^r samples, so each row adds one octave
    // band of the 1/f slope; enough rows reach down to about 10 Hz.
    int rows = 1;
    while (rows < 24 && sampleRate / std::ldexp(1.0, rows) > 10.0)
        ++rows;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> row(static_cast<size_t>(rows));
    double sum = 0.0;
    for (double& r : row) {
        r = uniform(random);
        sum += r;
    }
    std::vector<double> x(length);
    for (size_t n = 0; n < length; ++n) {
        if (n > 0) {
            const size_t r = static_cast<size_t>(std::countr_zero(static_cast<unsigned long long>(n)));
            if (r < row.size()) {
                sum -= row[r];
                row[r] = uniform(random);
                sum += row[r];
            }
        }
        x[n] = sum + uniform(random);
    }
    if (length == 0) return x;
    double mean = 0.0;
    for (double v : x)
        mean += v;
    mean /= static_cast<double>(length);
    double peak = 0.0;
    for (double& v : x) {
        v -= mean;
        peak = std::max(peak, std::fabs(v));
    }
    if (peak > 0.0)
        for (double& v : x)
            v *= amplitude / peak;
    return x;
}

} // namespace zek::vst3host

/*
 * Rebuilds the equaliser's filter kernel from band gains and reads its gain at a frequency.
 * designKernel passes named design values and linear gains to the framework's generator and
 * returns the taps, which kernelGainDb evaluates through their spectrum.
 */
#include "Vst3Design.h"

#include <cmath>
#include <complex>
#include <limits>

#include "AudioModuleNames.h"
#include "Filters/CAudioFilterFIRSplineGen.h"
#include "Vst3Signals.h"

namespace zek::vst3host {

std::vector<double> bandCentres(size_t n) {
    std::vector<double> f(n);
    // A single band sits at MinFreq, which also avoids dividing by n - 1 = 0. Four bands give 20,
    // 200, 2000 and 20000 Hz.
    for (size_t i = 0; i < n; ++i)
        f[i] = n < 2 ? EqDesign::MinFreq
                     : EqDesign::MinFreq * std::pow(EqDesign::MaxFreq / EqDesign::MinFreq,
                                                    static_cast<double>(i) / static_cast<double>(n - 1));
    return f;
}

std::vector<double> designKernel(const std::vector<double>& bandGainsDb, double sampleRate) {
    // Written as a negation so that a NaN rate is refused too.
    if (bandGainsDb.empty() || !(sampleRate > 0)) return {};
    const double bands = static_cast<double>(bandGainsDb.size());
    const std::pair<const char*, double> entries[] = {
        {names::GenLength, EqDesign::KernelSeconds},
        {names::GenMinPhase, 0.0},
        {names::GenMinFreq, EqDesign::MinFreq},
        {names::GenMaxFreq, EqDesign::MaxFreq},
        {names::GenPrecision, EqDesign::Precision},
        {names::GenElementSize, 1.0},
        {names::GenElementCount, bands},
        {names::GenPointCount, bands},
    };
    CAudioFilterGen::NameMap nameMap;
    CAudioFilterGen::ValueArray values;
    values.allocinit(static_cast<int>(std::size(entries)));
    for (int i = 0; i < static_cast<int>(std::size(entries)); ++i) {
        // The map gives each name its index in values, so both must be filled with the same i.
        nameMap[CString(entries[i].first)] = i;
        values.data[i] = entries[i].second;
    }
    std::vector<double> gains;
    // The generator gets linear factors: 20 dB becomes 10.
    for (double db : bandGainsDb)
        gains.push_back(std::pow(10.0, db / 20.0));
    CAudioFilterGen::CParams params;
    // params only points at these locals, which must live until generate returns.
    params.names = &nameMap;
    params.values = &values;
    params.elements = gains.data();

    CAudioFilterStack stack;
    CAudioFilterFIRSplineGen().generate(stack, sampleRate, params, nullptr);
    if (stack.items.getCount() < 1) return {};
    const auto& taps = stack.items[0].taps;
    // Copies the taps, since the stack ends with this function.
    return std::vector<double>(taps.getPtr(), taps.getPtr() + taps.getCount());
}

double kernelGainDb(const std::vector<double>& taps, double frequency, double sampleRate) {
    const double magnitude = std::abs(spectrumAt(taps, frequency, sampleRate));
    return magnitude > 0 ? 20.0 * std::log10(magnitude) : -std::numeric_limits<double>::infinity();
}

} // namespace zek::vst3host

/*
 * Measures the gain of a hosted plug-in at chosen frequencies by playing a known signal through it
 * and comparing spectra. Control runs in a fixed order: the options are checked, the plug-in is
 * stopped, set up and started, its latency and tail are read, silence is played, then the signals.
 * Each playback goes through one block loop, built for float or double samples, which collects
 * every output channel as doubles as long as the input. The plug-in keeps its state from one
 * playback to the next, so the silence after each signal also separates it from the following one.
 */
#include "Vst3Measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <numbers>

#include "Vst3Signals.h"

namespace zek::vst3host {

namespace {

// T must match the sample size the plug-in was set up with. One mono input is spread over the main
// input channels by weight; on failure output is only partly filled.
template <class T>
bool run(Vst3Plugin& plugin, const std::vector<double>& input, const std::vector<double>& weights,
         std::vector<std::vector<double>>& output, int32 blockSize, std::string& error) {
    const int32 ins = plugin.mainInputChannels();
    const int32 outs = plugin.mainOutputChannels();
    std::vector<std::vector<T>> inBuf(static_cast<size_t>(ins),
                                      std::vector<T>(static_cast<size_t>(blockSize)));
    std::vector<std::vector<T>> outBuf(static_cast<size_t>(outs),
                                       std::vector<T>(static_cast<size_t>(blockSize)));
    std::vector<const T*> inPtr;
    std::vector<T*> outPtr;
    for (auto& c : inBuf)
        inPtr.push_back(c.data());
    for (auto& c : outBuf)
        outPtr.push_back(c.data());
    output.assign(static_cast<size_t>(outs), std::vector<double>(input.size()));
    // The last block may be shorter: 1200 samples at a block size of 512 go through as 512, 512
    // and 176.
    for (size_t pos = 0; pos < input.size(); pos += static_cast<size_t>(blockSize)) {
        const size_t n = std::min(input.size() - pos, static_cast<size_t>(blockSize));
        for (size_t c = 0; c < inBuf.size(); ++c) {
            // No weights at all means 1.0 for each input, but a list that is too short leaves the
            // remaining inputs silent: 1, -1 on three inputs gives 1, -1, 0.
            const double weight = c < weights.size() ? weights[c] : weights.empty() ? 1.0 : 0.0;
            for (size_t i = 0; i < n; ++i)
                inBuf[c][i] = static_cast<T>(weight * input[pos + i]);
        }
        if (!plugin.process(static_cast<int32>(n), inPtr.data(), outPtr.data())) {
            error = plugin.error();
            return false;
        }
        // The block buffers are reused, so the output has to be copied out before the next process
        // call overwrites it.
        for (size_t c = 0; c < outBuf.size(); ++c)
            for (size_t i = 0; i < n; ++i)
                output[c][pos + i] = static_cast<double>(outBuf[c][i]);
    }
    return true;
}

// Half the input's magnitude gives about -6.02 dB. A ratio of zero, or one that is not a number,
// gives minus infinity instead of reaching the logarithm.
double gainDb(std::complex<double> out, std::complex<double> in) {
    const double ratio = std::abs(out) / std::abs(in);
    return ratio > 0 ? 20.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity();
}

} // namespace

// measureGain refuses the whole list if one entry reaches half the sample rate: at 32 kHz the
// 16000 Hz entry already fails.
std::vector<double> thirdOctaveFrequencies() {
    return {20,  25,   31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
            800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
}

bool measureGain(Vst3Plugin& plugin, const std::vector<double>& frequencies,
                 const GainMeasureOptions& options, std::vector<GainPoint>& result, std::string& error) {
    result.clear();
    const double fs = options.sampleRate;
    // The comparisons are negated so that a NaN option is refused too; the 600 second limits bound
    // the buffers allocated below.
    if (!(fs > 0) || options.blockSize <= 0 || !(options.seconds > 0) || options.seconds > 600 ||
        !(options.warmUpSeconds >= 0) || options.warmUpSeconds > 600) {
        error = "bad sample rate, block size, signal length or warm-up";
        return false;
    }
    if (plugin.mainInputChannels() <= 0 || plugin.mainOutputChannels() <= 0) {
        error = "plug-in has no main input or output channels";
        return false;
    }
    // The ratio of the spectra is the response wherever the input has energy: a sweep up to half the
    // rate measures every frequency that a sine measures, from its start on.
    const double sweepHigh = options.sweepHigh > 0 ? options.sweepHigh : fs / 2;
    for (double f : frequencies) {
        const bool beyondRate = !(f > 0) || f >= fs / 2;
        if (beyondRate ||
            (options.signal == GainMeasureOptions::Sweep && (f < options.sweepLow || f > sweepHigh))) {
            char text[200];
            if (!beyondRate)
                std::snprintf(text, sizeof text, "frequency %g Hz is outside the measured range, %g Hz to %g Hz (the sweep's)",
                              f, options.sweepLow, sweepHigh);
            else
                std::snprintf(text, sizeof text,
                              "frequency %g Hz is outside the measured range, above 0 Hz and below %g Hz (half the "
                              "sample rate)",
                              f, fs / 2);
            error = text;
            return false;
        }
    }
    // Still needed after the frequency checks: an empty frequency list skips them, and a low end
    // of 0 Hz, from which an exponential sweep cannot start, passes them.
    if (options.signal == GainMeasureOptions::Sweep &&
        !(options.sweepLow > 0 && options.sweepLow < sweepHigh)) {
        error = "bad sweep range";
        return false;
    }

    // The steps stop at the first failure, whose message is handed on. Latency and tail are read
    // only after this, when the new rate is in effect.
    if (!plugin.stop() || !plugin.setupProcessing(fs, options.blockSize, options.sampleSize) ||
        !plugin.start()) {
        error = plugin.error();
        return false;
    }
    const uint32 tail = plugin.tailSamples();
    const double maxTail = options.maxTailSeconds * fs;
    // Silence after each signal, in samples: latency, the capped tail and a tenth of a second to
    // spare. At 48 kHz with 64 samples of latency, an infinite tail and the default cap this is 64
    // + 96000 + 4800 = 100864.
    const size_t settle =
        static_cast<size_t>(plugin.latencySamples()) +
        static_cast<size_t>(tail == kInfiniteTail ? maxTail : std::min<double>(tail, maxTail)) +
        static_cast<size_t>(0.1 * fs);
    const size_t length = static_cast<size_t>(options.seconds * fs);
    const size_t fadeLength = static_cast<size_t>(0.01 * fs);
    // Decibels to linear peak: the default -12 dB gives about 0.251.
    const double amplitude = std::pow(10.0, options.levelDb / 20.0);

    auto play = [&](const std::vector<double>& input, std::vector<std::vector<double>>& output) {
        return options.sampleSize == kSample64
                   ? run<double>(plugin, input, options.inputWeights, output, options.blockSize, error)
                   : run<float>(plugin, input, options.inputWeights, output, options.blockSize, error);
    };
    // Plays the input once and evaluates each frequency over the whole buffer, silence included,
    // so a delayed output is still caught in full and latency changes only the phase. The
    // reference is the unweighted input: a weight of 0.5 therefore shows up as about -6 dB of
    // gain.
    auto measure = [&](const std::vector<double>& input, const std::vector<double>& at) {
        std::vector<std::vector<double>> output;
        if (!play(input, output)) return false;
        for (double f : at) {
            GainPoint point;
            point.frequency = f;
            const std::complex<double> x = spectrumAt(input, f, fs);
            for (const auto& channel : output)
                point.gainDb.push_back(gainDb(spectrumAt(channel, f, fs), x));
            result.push_back(std::move(point));
        }
        return true;
    };

    // Silence first: pending parameter changes arrive and their crossfades play out unmeasured.
    std::vector<std::vector<double>> ignored;
    if (!play(std::vector<double>(static_cast<size_t>(options.warmUpSeconds * fs)), ignored)) return false;

    // The signal takes the first length samples and the rest stays zero, so the sines below can
    // reuse the buffer without clearing it.
    std::vector<double> input(length + settle, 0.0);
    if (options.signal == GainMeasureOptions::Sweep) {
        const std::vector<double> sweep =
            exponentialSweep(length, fs, options.sweepLow, sweepHigh, amplitude);
        std::copy(sweep.begin(), sweep.end(), input.begin());
        // A signal cut off abruptly spreads energy over the spectrum, hence the 10 ms fades.
        fadeEnds(input, length, fadeLength);
        return measure(input, frequencies);
    }
    for (double f : frequencies) {
        // The phase is counted in cycles and whole cycles are dropped, which keeps the sine's
        // argument small: 1000 Hz at sample 100 and 48 kHz is 2.083 cycles, used as 0.083.
        for (size_t n = 0; n < length; ++n)
            input[n] = amplitude *
                       std::sin(2.0 * std::numbers::pi * std::fmod(f * static_cast<double>(n) / fs, 1.0));
        fadeEnds(input, length, fadeLength);
        // Each sine is a playback of its own, so a failure leaves the points of the earlier
        // frequencies in result.
        if (!measure(input, {f})) return false;
    }
    return true;
}

} // namespace zek::vst3host

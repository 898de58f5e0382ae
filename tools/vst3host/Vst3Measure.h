#pragma once
// Frequency-response measurement through a hosted plug-in: feeds a generated test signal (one sine
// per frequency, or one exponential sine sweep) into the main input channels and compares the
// spectra of input and output at each asked frequency. Both signals are followed by enough silence
// for the plug-in's latency and tail to play out, so for a linear plug-in the ratio of the two
// spectra is its response, independent of latency. Runs on the calling thread.
#include <string>
#include <vector>

#include "Vst3Host.h"

namespace zek::vst3host {

struct GainMeasureOptions {
    enum Signal { Sines, Sweep };
    Signal signal = Sines;
    double sampleRate = 48000.0;
    int32 blockSize = 512;
    int32 sampleSize = kSample32;
    double seconds = 0.5;   // length of each sine, or of the sweep
    double levelDb = -12.0; // peak level in dBFS
    double sweepLow = 10.0; // sweep range in Hz; sweepHigh 0 = half the sample rate
    double sweepHigh = 0.0;
    double maxTailSeconds = 2.0; // cap on the silence after each signal for long or infinite tails
    double warmUpSeconds = 0.2;  // silence before the first signal, for parameter changes to settle
    // The signal times these weights into each main input (such as 1, -1 for a side signal); empty:
    // the signal into every input.
    std::vector<double> inputWeights;
};

struct GainPoint {
    double frequency = 0;
    std::vector<double> gainDb; // per main output channel; -inf for silence
};

// The 31 third-octave centre frequencies from 20 Hz to 20 kHz.
std::vector<double> thirdOctaveFrequencies();

// Sets the plug-in up as the options ask (stopping it first if running), starts it and measures.
// Pending parameter changes reach the plug-in in the first block of the warm-up. Leaves the plug-in
// running, so its latency and tail are those in effect at the measured rate.
bool measureGain(Vst3Plugin& plugin, const std::vector<double>& frequencies,
                 const GainMeasureOptions& options, std::vector<GainPoint>& result, std::string& error);

} // namespace zek::vst3host

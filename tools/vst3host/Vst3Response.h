#pragma once
// The equaliser's response band by band, three ways: the target (the band gains the parameters
// ask for), the designed gain (the kernel the plug-in designs for them, evaluated at the band
// centre) and the measured gain through the plug-in. Measured against designed is the check: the
// plug-in promises that its output matches the kernel it designed. The targets are the wish the
// kernel approximates; a kernel of finite length cannot follow band steps closer than about one
// over its length, so the low bands differ from their targets by design.
// Runs on the calling thread.
#include <cstdio>
#include <string>
#include <vector>

#include "Vst3Host.h"
#include "Vst3Measure.h"

namespace zek::vst3host {

struct BandRow {
    std::string title;
    double frequency = 0;
    double targetDb = 0;
    double designedDb = 0;
    std::vector<double> measuredDb; // per output channel in BandResponse::channels
    // False for a band centre at or above half the sample rate, which no sine can measure: it has
    // a target and nothing else.
    bool measured = true;
};

struct BandResponse {
    static constexpr double Tolerance = 0.05; // dB, measured against designed

    std::string program; // text of the program parameter; empty without one
    double sampleRate = 0;
    double levelDb = 0;   // peak level of the measuring signal
    std::string signal;   // how it measured: "one sine per band centre", "one 0.5 s sweep"
    double outputGainDb = 0;
    uint32 latency = 0;   // in effect at sampleRate
    uint32 tail = 0;
    std::vector<BandRow> bands;
    std::vector<double> kernel; // the designed kernel at sampleRate
    // The group's own paths: the weights of the signal into the main inputs (empty: the same
    // signal into every input), their description ("" for that), and the output channels the
    // group alone feeds, which are the ones measured.
    std::vector<double> inputWeights;
    std::string inputs;
    std::vector<int> channels;
    // The plug-in's bypass was on: what is measured is its input, whatever the bands say.
    bool bypassed = false;

    // Largest |measured - designed| over the measured bands and channels; +inf for a silent channel.
    double measuredError() const;
    // The measured band where |target - designed| is largest.
    size_t targetWorstBand() const;
    size_t measuredBands() const;
    bool passed() const { return measuredError() <= Tolerance; }
    // The designed gain (output gain included) at any frequency.
    double designedDb(double frequency) const;
};

// The values in dB of the gain parameters titled <prefix>0, <prefix>1, ... (at least three), and
// their titles. False with `error` set when there are fewer or one does not show a gain in dB.
bool readBandGains(const Vst3Plugin& plugin, const std::string& prefix, std::vector<std::string>& titles,
                   std::vector<double>& gainsDb, std::string& error);

// Finds the gain parameters titled <prefix>0, <prefix>1, ... (at least three) and the output gain
// beside them (<group>"OGain" for the prefix <group>"EQ"), designs the kernel for their values and
// measures the plug-in at each band centre below half the sample rate (the bands above it are
// listed unmeasured), with one sine per band centre or one sweep as the options ask. The group is
// measured through its own paths, found by moving its output gain: the same signal into every
// input, else a side signal into a pair of inputs (for a mid/side side group), else a single input;
// on the outputs that follow the output gain exactly. Without an output gain every output is
// measured with the same signal into every input. False with `error` set when the parameters are
// not there, no input reaches the group or the measurement fails.
bool measureBandResponse(Vst3Plugin& plugin, const std::string& prefix, const GainMeasureOptions& options,
                         BandResponse& response, std::string& error);

// The table, the line on target against designed and the PASS/FAIL line.
void printBandResponse(const BandResponse& response, std::FILE* out);

// Writes the response as an SVG chart to `path`: the targets as points, the designed curve, and the
// curve measured through the plug-in (channel 0) with one exponential sweep at the response's rate
// and level. `name` heads the chart. False with `error` set on failure.
bool plotBandResponse(Vst3Plugin& plugin, const BandResponse& response, const GainMeasureOptions& options,
                      const std::string& name, const std::string& path, std::string& error);

} // namespace zek::vst3host

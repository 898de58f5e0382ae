/*
 * Compares an equaliser's band gains three ways: as its parameters ask for them, as the designed
 * kernel gives them and as they measure through the plug-in. measureBandResponse reads the
 * parameters, finds the inputs and outputs of the band group, designs the kernel and measures at
 * the band centres. The BandResponse it fills is what printBandResponse and plotBandResponse read
 * afterwards. Finding the paths moves parameters of the plug-in and then puts them back, so
 * nothing else may change them meanwhile. plotBandResponse measures again, so the plug-in must
 * still have the settings the response was taken with.
 */
#include "Vst3Response.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Vst3Design.h"
#include "Vst3Plot.h"
#include "Vst3TemporaryOutput.h"

namespace zek::vst3host {

namespace {

// The whole text has to be a number: "-3.5" passes, "-3.5 dB" does not, as parsing stops before
// the terminator. strtod accepts "inf" and "nan" too, hence the isfinite test, and it reports a
// range error only through errno, which has to be cleared first. `out` is overwritten even on
// failure.
bool parseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && errno == 0 && std::isfinite(out);
}

// The title has to match exactly; with duplicate titles the first one wins. Null when there is
// none, which readBandGains takes as the end of the bands.
const ParamDesc* findByTitle(const Vst3Plugin& plugin, const std::string& title) {
    for (const ParamDesc& p : plugin.parameters())
        if (p.title == title) return &p;
    return nullptr;
}

// The value of a gain parameter in dB. Its converter is linear in dB between the texts of its ends;
// the text has one decimal only, so the value comes from the normalised value and the text of the
// current value is a cross-check that the mapping holds.
bool parameterDb(const Vst3Plugin& plugin, const ParamDesc& p, double& db, std::string& error) {
    const double value = plugin.parameter(p.id);
    double low = 0, high = 0, shown = 0;
    if (!parseNumber(plugin.parameterText(p.id, 0.0), low) || !parseNumber(plugin.parameterText(p.id, 1.0), high) ||
        !parseNumber(plugin.parameterText(p.id, value), shown)) {
        error = "\"" + p.title + "\" does not show a number in dB";
        return false;
    }
    // With ends of -12 and 12 dB, a normalised 0.75 gives -12 + 24 * 0.75 = 6 dB.
    db = low + (high - low) * value;
    // Half a step of the one decimal shown, so 1.25 dB may read as 1.2 or 1.3; the 1e-9 absorbs
    // floating-point rounding right at that limit.
    if (std::fabs(db - shown) > 0.05 + 1e-9) {
        error = "\"" + p.title + "\" shows " + std::to_string(shown) + " dB, expected " + std::to_string(db);
        return false;
    }
    return true;
}

// "0.0123 dB", or "less than 0.0001 dB" where four decimals would read as no difference at all.
std::string differenceText(double db) {
    char text[64];
    if (db < 0.00005) return "less than 0.0001 dB";
    std::snprintf(text, sizeof text, "%.4f dB", db);
    return text;
}

// The bypass parameter while it is on; null otherwise.
const ParamDesc* activeBypass(const Vst3Plugin& plugin) {
    for (const ParamDesc& p : plugin.parameters())
        if ((p.flags & ParameterInfo::kIsBypass) && plugin.parameter(p.id) >= 0.5) return &p;
    return nullptr;
}

// The text of the program parameter's current value, from the first parameter flagged as one;
// empty without one, and the heading and chart title then leave the program out.
std::string programText(const Vst3Plugin& plugin) {
    for (const ParamDesc& p : plugin.parameters())
        if (p.flags & ParameterInfo::kIsProgramChange) return plugin.parameterText(p.id, plugin.parameter(p.id));
    return {};
}

// The group's own paths (see measureBandResponse), found at one frequency by moving the group's
// output gain a little and back; into response.inputWeights, inputs and channels.
bool findGroupPaths(Vst3Plugin& plugin, const std::string& prefix, const ParamDesc& outputGain,
                    const GainMeasureOptions& options, BandResponse& response, std::string& error) {
    // One way of feeding the plug-in: a weight for each main input, or no weights for the same
    // signal into all of them, and the words the report adds for it.
    struct Paths {
        std::vector<double> weights;
        std::string text;
    };
    const size_t inputs = static_cast<size_t>(std::max(plugin.mainInputChannels(), 0));
    // The order is the preference, as the first candidate that reaches the group wins: the common
    // signal, then opposite-phase pairs, then single inputs.
    std::vector<Paths> candidates{{{}, ""}};
    // Pairs are (0, 1), (2, 3) and so on. With three inputs the last has no partner and is tried
    // only on its own below.
    for (size_t i = 0; i + 1 < inputs; i += 2) {
        std::vector<double> side(inputs, 0.0);
        side[i] = 1.0;
        side[i + 1] = -1.0;
        candidates.push_back({side, " into inputs " + std::to_string(i) + " and " + std::to_string(i + 1) +
                                        " in opposite phase (a side signal)"});
    }
    // A lone input needs no candidate of its own: the common signal already is that one.
    for (size_t i = 0; inputs > 1 && i < inputs; ++i) {
        std::vector<double> single(inputs, 0.0);
        single[i] = 1.0;
        candidates.push_back({single, " into input " + std::to_string(i) + " only"});
    }

    GainMeasureOptions probe = options;
    probe.signal = GainMeasureOptions::Sines;
    probe.seconds = 0.05;
    // 1 kHz, or an eighth of the rate where that is lower: 500 Hz at a rate of 4000 Hz. This stays
    // well below half the rate.
    const double frequency = std::min(1000.0, options.sampleRate / 8);
    const double before = plugin.parameter(outputGain.id);
    // Steps towards the middle, so the moved value stays within 0 to 1: 0.95 becomes 0.85 and 0.5
    // becomes 0.6.
    const double moved = before > 0.5 ? before - 0.1 : before + 0.1;
    // The paths are the routing's; a bypass would hide them, so it is lifted for the probe.
    const ParamDesc* bypass = activeBypass(plugin);
    // Kept as it was rather than as 1.0, since any value from 0.5 up counts as on.
    const double bypassBefore = bypass ? plugin.parameter(bypass->id) : 0.0;

    auto set = [&](ParamID id, double value) {
        if (plugin.setParameter(id, value)) return true;
        error = plugin.error();
        return false;
    };
    auto measure = [&](double value, std::vector<double>& gains) {
        std::vector<GainPoint> points;
        if (!set(outputGain.id, value) || !measureGain(plugin, {frequency}, probe, points, error)) return false;
        gains = points.at(0).gainDb;
        return true;
    };
    bool found = false;
    // A lambda, so that a failure can return early and still pass through the restoring step
    // below. True means that the probing ran, not that it found a path; `found` tells that.
    const bool probed = [&] {
        double beforeDb = 0, movedDb = 0;
        // Reads the output gain in dB at both settings; their difference is the change an output
        // of the group has to show. Bypass comes off first, and the gain ends at its original
        // value.
        if ((bypass && !set(bypass->id, 0.0)) || !set(outputGain.id, moved) ||
            !parameterDb(plugin, outputGain, movedDb, error) || !set(outputGain.id, before) ||
            !parameterDb(plugin, outputGain, beforeDb, error))
            return false;
        for (const Paths& c : candidates) {
            probe.inputWeights = c.weights;
            std::vector<double> at, off;
            if (!measure(before, at) || !measure(moved, off)) return false;
            std::vector<int> channels;
            // An output counts when it carries signal and follows the gain by the same number of
            // dB. If the gain goes from 0 to 2.4 dB, an output going from -6 to -3.6 dB is taken;
            // one that also carries another group's signal moves by a different amount and is left
            // out.
            for (size_t o = 0; o < at.size() && o < off.size(); ++o)
                if (at[o] > -100.0 && std::fabs(off[o] - at[o] - (movedDb - beforeDb)) < 0.01)
                    channels.push_back(static_cast<int>(o));
            if (!channels.empty()) {
                response.inputWeights = c.weights;
                response.inputs = c.text;
                response.channels = channels;
                found = true;
                return true;
            }
        }
        return true;
    }();
    // The parameters go back whatever happened.
    const bool restored = set(outputGain.id, before) && (!bypass || set(bypass->id, bypassBefore));
    // `found` is not tested here, because a probe that ran without a match gets its own message
    // below.
    if (!probed || !restored) return false;
    if (!found)
        error = "no input reaches the group of " + prefix + "0, " + prefix + "1, ...: its output gain \"" +
                outputGain.title + "\" moves no output" + (bypass ? " (the plug-in is bypassed)" : "");
    return found;
}

} // namespace

// Bands beyond the rate have no measured values and add nothing. A non-finite difference is turned
// into infinity explicitly: std::max(worst, NaN) would return `worst` and drop it.
double BandResponse::measuredError() const {
    double worst = 0;
    for (const BandRow& b : bands)
        for (double m : b.measuredDb) {
            const double diff = std::fabs(m - b.designedDb);
            worst = std::isfinite(diff) ? std::max(worst, diff) : std::numeric_limits<double>::infinity();
        }
    return worst;
}

// Equal differences keep the lower band. The result is 0 for an empty list too, so the caller has
// to check for bands before using it as an index.
size_t BandResponse::targetWorstBand() const {
    size_t worst = 0;
    for (size_t i = 1; i < bands.size(); ++i)
        if (bands[i].measured && std::fabs(bands[i].targetDb - bands[i].designedDb) >
                                     std::fabs(bands[worst].targetDb - bands[worst].designedDb))
            worst = i;
    return worst;
}

size_t BandResponse::measuredBands() const {
    return static_cast<size_t>(std::count_if(bands.begin(), bands.end(), [](const BandRow& b) { return b.measured; }));
}

// The kernel is designed from the band gains alone, so the output gain is added here to compare
// with what leaves the plug-in.
double BandResponse::designedDb(double frequency) const {
    return kernelGainDb(kernel, frequency, sampleRate) + outputGainDb;
}

bool readBandGains(const Vst3Plugin& plugin, const std::string& prefix, std::vector<std::string>& titles,
                   std::vector<double>& gainsDb, std::string& error) {
    titles.clear();
    gainsDb.clear();
    // The number of titles found so far is the next index, so the search ends at the first gap:
    // with 0, 1, 2 and 4 present, only the first three are read.
    for (const ParamDesc* p; (p = findByTitle(plugin, prefix + std::to_string(titles.size())));) {
        double db = 0;
        if (!parameterDb(plugin, *p, db, error)) return false;
        titles.push_back(p->title);
        gainsDb.push_back(db);
    }
    if (titles.size() < 3) {
        error = "found " + std::to_string(titles.size()) + " band parameters titled " + prefix + "0, " + prefix +
                "1, ..., need at least 3";
        return false;
    }
    return true;
}

bool measureBandResponse(Vst3Plugin& plugin, const std::string& prefix, const GainMeasureOptions& options,
                         BandResponse& response, std::string& error) {
    // Starts from an empty response, so nothing of an earlier measurement survives. A failure
    // further down leaves it partly filled.
    response = BandResponse{};
    std::vector<std::string> titles;
    std::vector<double> gainsDb;
    if (!readBandGains(plugin, prefix, titles, gainsDb, error)) return false;
    // The target is the band gain alone for now; frequency, designed gain and the output gain's
    // share follow once the measurement has succeeded.
    for (size_t i = 0; i < titles.size(); ++i)
        response.bands.push_back(BandRow{titles[i], 0, gainsDb[i], 0, {}});
    const ParamDesc* out = nullptr;
    // "MidEQ" leads to "MidOGain". A prefix of just "EQ" has no group name before it and is
    // handled as having no output gain.
    if (prefix.size() > 2 && prefix.ends_with("EQ")) {
        out = findByTitle(plugin, prefix.substr(0, prefix.size() - 2) + "OGain");
        if (out && !parameterDb(plugin, *out, response.outputGainDb, error)) return false;
    }
    if (out) {
        if (!findGroupPaths(plugin, prefix, *out, options, response, error)) return false;
    } else {
        for (int c = 0; c < plugin.mainOutputChannels(); ++c)
            response.channels.push_back(c);
    }

    response.program = programText(plugin);
    // Read after findGroupPaths, which lifts the bypass and puts it back, so this is the state the
    // measurement below runs in.
    response.bypassed = activeBypass(plugin) != nullptr;
    response.sampleRate = options.sampleRate;
    response.levelDb = options.levelDb;
    char signal[64];
    std::snprintf(signal, sizeof signal, "one %g s sweep", options.seconds);
    response.signal = options.signal == GainMeasureOptions::Sweep ? signal : "one sine per band centre";
    // Takes the band gains without the output gain, which designedDb adds.
    response.kernel = designKernel(gainsDb, options.sampleRate);
    if (response.kernel.empty()) {
        error = "no kernel design for these bands at " + std::to_string(options.sampleRate) + " Hz";
        return false;
    }
    const std::vector<double> centres = bandCentres(response.bands.size());
    // A sine or a sweep measures below half the rate only.
    std::vector<double> freqs;
    // points[i] is matched with centres[i] further down, which relies on rising centres: the ones
    // left out are then all at the end.
    for (double f : centres)
        if (f < options.sampleRate / 2) freqs.push_back(f);
    GainMeasureOptions own = options;
    own.inputWeights = response.inputWeights;
    std::vector<GainPoint> points;
    if (!measureGain(plugin, freqs, own, points, error)) return false;
    // The loop below indexes the points by band, so a short result has to stop here.
    if (points.size() != freqs.size()) {
        error = "measured " + std::to_string(points.size()) + " of " + std::to_string(freqs.size()) + " bands";
        return false;
    }
    response.latency = plugin.latencySamples();
    response.tail = plugin.tailSamples();
    for (size_t i = 0; i < centres.size(); ++i) {
        BandRow& row = response.bands[i];
        row.frequency = centres[i];
        // Done for unmeasured bands too, so each target includes the output gain: a band at 3 dB
        // with an output gain of -2 dB has a target of 1 dB.
        row.targetDb += response.outputGainDb;
        row.measured = i < freqs.size();
        // Such a row keeps a designed gain of 0 and no measured values, so readers have to check
        // `measured` before using either.
        if (!row.measured) continue;
        row.designedDb = response.designedDb(centres[i]);
        // Stored in the order of response.channels: measuredDb[0] belongs to channels[0], not
        // necessarily to output 0. The table's column headings follow the same order.
        for (int c : response.channels)
            row.measuredDb.push_back(points[i].gainDb.at(static_cast<size_t>(c)));
    }
    return true;
}

void printBandResponse(const BandResponse& r, std::FILE* out) {
    const size_t channels = r.channels.size();
    std::fprintf(out,
                 "Response%s%s%s at %g Hz: %s at %g dBFS peak%s; latency %u samples, tail %u samples at this "
                 "rate\n",
                 r.program.empty() ? "" : " of program \"", r.program.c_str(), r.program.empty() ? "" : "\"",
                 r.sampleRate, r.signal.c_str(), r.levelDb, r.inputs.c_str(), r.latency, r.tail);
    std::fprintf(out, "%-4s %-8s %12s %10s %12s", "band", "title", "frequency_hz", "target_db", "designed_db");
    for (int c : r.channels)
        std::fprintf(out, "  measured_db_ch%d", c);
    std::fprintf(out, "  measured-designed_db\n");
    // No "-0.0000" in the table.
    auto clean = [](double v) { return std::fabs(v) < 5e-5 ? 0.0 : v; };
    for (size_t i = 0; i < r.bands.size(); ++i) {
        const BandRow& b = r.bands[i];
        if (!b.measured) {
            std::fprintf(out, "%-4zu %-8s %12.3f %10.4f  beyond the rate: at or above %g Hz, half of it; unmeasured\n",
                         i + 1, b.title.c_str(), b.frequency, clean(b.targetDb), r.sampleRate / 2);
            continue;
        }
        std::fprintf(out, "%-4zu %-8s %12.3f %10.4f %12.4f", i + 1, b.title.c_str(), b.frequency, clean(b.targetDb),
                     clean(b.designedDb));
        double worst = 0;
        for (double m : b.measuredDb) {
            std::fprintf(out, "  %15.4f", clean(m));
            // Compares magnitudes but keeps the sign: differences of -0.03 and 0.02 dB are printed
            // as -0.03.
            if (!(std::fabs(m - b.designedDb) <= std::fabs(worst))) worst = m - b.designedDb;
        }
        std::fprintf(out, "  %20.4f\n", clean(worst));
    }
    if (!r.bands.empty()) {
        const BandRow& t = r.bands[r.targetWorstBand()];
        // One over the kernel's length in seconds: a length of 50 ms, for instance, would give 20
        // Hz.
        const double resolution = 1.0 / EqDesign::KernelSeconds;
        std::fprintf(out,
                     "Target against designed (information): up to %.2f dB at %s (%.0f Hz). The %g ms kernel "
                     "resolves about %.0f Hz, so it cannot follow band steps closer than that: the low bands "
                     "are smoothed together.\n",
                     std::fabs(t.targetDb - t.designedDb), t.title.c_str(), t.frequency,
                     EqDesign::KernelSeconds * 1000.0, resolution);
    }
    if (r.bypassed)
        std::fprintf(out, "The plug-in is bypassed: its output is its input, not the designed response.\n");
    // "at most" goes only before a number; below 0.00005 dB differenceText already says "less
    // than".
    std::fprintf(out, "%s: measured against designed differs by %s%s (tolerance %.2f dB) over %zu bands and %zu "
                      "channels\n",
                 r.passed() ? "PASS" : "FAIL", r.measuredError() < 0.00005 ? "" : "at most ",
                 differenceText(r.measuredError()).c_str(), BandResponse::Tolerance, r.measuredBands(), channels);
    if (const size_t beyond = r.bands.size() - r.measuredBands())
        std::fprintf(out, "%zu band%s beyond the rate (at or above %g Hz, half of it) unmeasured\n", beyond,
                     beyond == 1 ? "" : "s", r.sampleRate / 2);
}

bool plotBandResponse(Vst3Plugin& plugin, const BandResponse& response, const GainMeasureOptions& options,
                      const std::string& name, const std::string& path, std::string& error) {
    if (response.bands.empty() || response.kernel.empty()) {
        error = "no response to plot";
        return false;
    }
    ResponsePlot plot;
    plot.lowHz = EqDesign::MinFreq;
    // Ends below half the rate and below the sweep's own end at 0.49 of it: at 44100 Hz, no higher
    // than 20727 Hz against 21609 Hz.
    plot.highHz = std::min(EqDesign::MaxFreq, 0.47 * response.sampleRate);

    // The sweep runs a little past the plotted range, so its fades stay outside it.
    GainMeasureOptions sweep = options;
    sweep.inputWeights = response.inputWeights;
    sweep.signal = GainMeasureOptions::Sweep;
    // Rate and level come from the response, not the options, since its kernel holds for that rate
    // only.
    sweep.sampleRate = response.sampleRate;
    sweep.levelDb = response.levelDb;
    sweep.seconds = 2.0;
    sweep.sweepLow = plot.lowHz / 2;
    sweep.sweepHigh = 0.49 * response.sampleRate;
    std::vector<double> freqs;
    // Twelve points per octave. The 1.0001 still admits a last step that rounding has pushed just
    // past the end, and the min brings it back to highHz.
    for (double f = plot.lowHz; f <= plot.highHz * 1.0001; f *= std::pow(2.0, 1.0 / 12))
        freqs.push_back(std::min(f, plot.highHz));
    std::vector<GainPoint> measured;
    if (!measureGain(plugin, freqs, sweep, measured, error)) return false;

    PlotSeries designed{"designed (kernel)", "#9ecae1", PlotSeries::Line, {}};
    // Four times as dense as the measured curve, as this one is only calculated.
    for (double f = plot.lowHz; f <= plot.highHz * 1.0001; f *= std::pow(2.0, 1.0 / 48))
        designed.points.emplace_back(f, response.designedDb(std::min(f, plot.highHz)));
    // The first output of the group, the same one the legend names.
    const size_t channel = response.channels.empty() ? 0 : static_cast<size_t>(response.channels[0]);
    PlotSeries through{"measured through the plug-in (channel " + std::to_string(channel) + ")", "#d62728",
                       PlotSeries::Dashed, {}};
    // A missing channel becomes -INFINITY, which the chart leaves out of its gain axis.
    for (const GainPoint& p : measured)
        through.points.emplace_back(p.frequency, channel < p.gainDb.size() ? p.gainDb[channel] : -INFINITY);
    PlotSeries targets{"target (band gains)", "#08306b", PlotSeries::Points, {}};
    for (const BandRow& b : response.bands)
        if (b.frequency <= plot.highHz) targets.points.emplace_back(b.frequency, b.targetDb);
    plot.series = {designed, through, targets};

    char subtitle[256];
    // The difference quoted is the one from the band-centre measurement, not from the sweep
    // plotted here.
    std::snprintf(subtitle, sizeof subtitle,
                  "%g Hz; sines and a %g s sweep at %g dBFS peak; measured differs from designed by %s%s at the band "
                  "centres",
                  response.sampleRate, sweep.seconds, response.levelDb, response.measuredError() < 0.00005 ? "" : "at most ",
                  differenceText(response.measuredError()).c_str());
    plot.title = name + (response.program.empty() ? "" : ": \"" + response.program + "\"");
    plot.subtitle = subtitle;
    // As --out is written: a failed write leaves the chart that stood there.
    const std::string svg = responsePlotSvg(plot);
    return writeOutput(path, svg.data(), svg.size(), error);
}

} // namespace zek::vst3host

// zek-vst3-host: loads a VST3 bundle, lists what it offers and measures its frequency response.
//   zek-vst3-host <bundle.vst3> [--list] [--class <index|CID>] [--set <id>=<value>]...
//                 [--gain <f1,f2,...|third-octave>] [--signal sines|sweep] [--rate <Hz>]
//                 [--block <n>] [--precision 32|64] [--seconds <s>] [--level <dBFS>]
//                 [--bands <title prefix>]
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Vst3Host.h"
#include "Vst3Measure.h"

using namespace zek::vst3host;

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: zek-vst3-host <bundle.vst3> [options]\n"
                 "  --list                     factory, classes, buses, parameters and the latency at --rate\n"
                 "  --class <index|CID>        class to instantiate (default: first audio effect)\n"
                 "  --set <id>=<value>         set parameter <id> to a normalised value (repeatable)\n"
                 "  --gain <f1,f2,...>         print the gain in dB at these frequencies\n"
                 "  --gain third-octave        ... at the 31 third-octave centres 20 Hz - 20 kHz\n"
                 "  --signal sines|sweep       one sine per frequency (default) or one sweep\n"
                 "  --rate <Hz>                sample rate (48000)\n"
                 "  --block <n>                block size (512)\n"
                 "  --precision 32|64          sample size (32)\n"
                 "  --seconds <s>              length of each sine or of the sweep (0.5)\n"
                 "  --level <dBFS>             signal peak level (-12)\n"
                 "  --bands <title prefix>     designed against measured gain at the band centres of the\n"
                 "                             gain parameters titled <prefix>0, <prefix>1, ...\n");
}

bool parseDouble(const char* text, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(out);
}

bool parseLong(const char* text, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && errno == 0;
}

std::string hexId(const zek::vst3::Fuid& id) {
    char text[33];
    id.toString(text);
    return text;
}

void printFactory(const Vst3Module& module) {
    const FactoryInfo& f = module.factoryInfo();
    std::printf("Factory: vendor \"%s\", url \"%s\", email \"%s\", flags 0x%x, IPluginFactory%s\n",
                f.vendor.c_str(), f.url.c_str(), f.email.c_str(), static_cast<unsigned>(f.flags),
                f.factoryLevel == 1 ? "" : std::to_string(f.factoryLevel).c_str());
    int index = 0;
    for (const ClassInfo& c : module.classes()) {
        std::printf("Class %d: %s \"%s\" category \"%s\"", index++, hexId(c.cid).c_str(), c.name.c_str(),
                    c.category.c_str());
        if (c.infoLevel > 1)
            std::printf(" sub \"%s\" vendor \"%s\" version \"%s\" sdk \"%s\" flags 0x%x",
                        c.subCategories.c_str(), c.vendor.c_str(), c.version.c_str(), c.sdkVersion.c_str(),
                        c.classFlags);
        std::printf(" cardinality %d\n", c.cardinality);
    }
}

// The latency printed is the one in effect after setupProcessing at sampleRate.
void printPlugin(Vst3Plugin& plugin, double sampleRate) {
    std::printf("Controller: %s\n", !plugin.controller()          ? "none"
                                    : plugin.separateController() ? "separate class"
                                                                  : "same object");
    for (int dir = 0; dir < 2; ++dir) {
        const auto& buses = dir == 0 ? plugin.audioInputs() : plugin.audioOutputs();
        for (size_t i = 0; i < buses.size(); ++i) {
            const BusDesc& b = buses[i];
            std::printf("Audio %s %zu: \"%s\" %s, %d channels, arrangement 0x%llx%s\n",
                        dir == 0 ? "input" : "output", i, b.name.c_str(),
                        b.busType == zek::vst3::kMain ? "main" : "aux", b.channelCount,
                        static_cast<unsigned long long>(b.arrangement),
                        (b.flags & zek::vst3::BusInfo::kDefaultActive) ? ", default active" : "");
        }
    }
    std::printf("Event inputs: %d\n", plugin.eventInputCount());
    std::printf("Latency: %u samples, tail: %u samples at %g Hz\n", plugin.latencySamples(), plugin.tailSamples(),
                sampleRate);
    std::printf("Parameters: %zu\n", plugin.parameters().size());
    for (const ParamDesc& p : plugin.parameters()) {
        const double value = plugin.parameter(p.id);
        std::printf("  %u \"%s\" (\"%s\") units \"%s\" steps %d default %.6g value %.6g = \"%s\" unit %d "
                    "flags 0x%x\n",
                    p.id, p.title.c_str(), p.shortTitle.c_str(), p.units.c_str(), p.stepCount, p.defaultValue,
                    value, plugin.parameterText(p.id, value).c_str(), p.unitId,
                    static_cast<unsigned>(p.flags));
    }
}

// Band centres of an n-band equaliser, evenly spaced on a log-frequency axis from 20 Hz to 20 kHz.
// The plug-in does not publish them: in SharedData.xml "paramFilterMB" has the band count as its only
// source, so CAudioParamFilterMB lays the "freqs" out over its default 20 Hz - 20 kHz, and
// "modFilterFIRSpline" places the spline's points evenly between its "min-freq" 20 and "max-freq" 20000.
std::vector<double> bandCentres(size_t n) {
    constexpr double lowest = 20.0, highest = 20000.0;
    std::vector<double> f(n);
    for (size_t i = 0; i < n; ++i)
        f[i] = lowest * std::pow(highest / lowest, static_cast<double>(i) / static_cast<double>(n - 1));
    return f;
}

// Designed against measured gain at every band centre of the parameters titled <prefix>0, <prefix>1, ...
// The designed gain is the band gain itself (the curve is a spline through the band gains).
int printBandTable(Vst3Plugin& plugin, const std::string& prefix, const GainMeasureOptions& options) {
    std::vector<const ParamDesc*> bands;
    for (;;) {
        const std::string title = prefix + std::to_string(bands.size());
        const auto& params = plugin.parameters();
        const auto it =
            std::find_if(params.begin(), params.end(), [&](const ParamDesc& p) { return p.title == title; });
        if (it == params.end()) break;
        bands.push_back(&*it);
    }
    if (bands.size() < 3) {
        std::fprintf(stderr, "zek-vst3-host: --bands %s: found %zu band parameters, need at least 3\n",
                     prefix.c_str(), bands.size());
        return 1;
    }
    // The gain converter is logarithmic in the linear factor, i.e. linear in dB between the texts
    // of its ends. The parameter text has one decimal only, so the dB value comes from the normalised
    // value; the text is a cross-check that the mapping holds.
    std::vector<double> designed;
    for (const ParamDesc* p : bands) {
        double low = 0, high = 0, shown = 0;
        if (!parseDouble(plugin.parameterText(p->id, 0.0).c_str(), low) ||
            !parseDouble(plugin.parameterText(p->id, 1.0).c_str(), high) ||
            !parseDouble(plugin.parameterText(p->id, plugin.parameter(p->id)).c_str(), shown)) {
            std::fprintf(stderr, "zek-vst3-host: --bands: \"%s\" does not show a number in dB\n",
                         p->title.c_str());
            return 1;
        }
        const double db = low + (high - low) * plugin.parameter(p->id);
        if (std::fabs(db - shown) > 0.05 + 1e-9) {
            std::fprintf(stderr, "zek-vst3-host: --bands: \"%s\" shows %g dB, expected %.4f dB\n",
                         p->title.c_str(), shown, db);
            return 1;
        }
        designed.push_back(db);
    }

    const std::vector<double> freqs = bandCentres(bands.size());
    std::vector<GainPoint> points;
    std::string error;
    if (!measureGain(plugin, freqs, options, points, error) || points.size() != freqs.size()) {
        std::fprintf(stderr, "zek-vst3-host: %s\n", error.c_str());
        return 1;
    }
    constexpr double tolerance = 0.1;
    double worst = 0;
    std::printf("%-4s %-8s %12s %11s", "band", "title", "frequency_hz", "designed_db");
    for (int c = 0; c < plugin.mainOutputChannels(); ++c)
        std::printf("  measured_db_ch%d  diff_db_ch%d", c, c);
    std::printf("\n");
    for (size_t i = 0; i < bands.size(); ++i) {
        std::printf("%-4zu %-8s %12.3f %11.4f", i + 1, bands[i]->title.c_str(), freqs[i], designed[i]);
        for (double g : points[i].gainDb) {
            const double diff = g - designed[i];
            worst = std::isfinite(diff) ? std::max(worst, std::fabs(diff)) : INFINITY;
            std::printf("  %15.4f  %11.4f", g, std::fabs(diff) < 5e-5 ? 0.0 : diff);
        }
        std::printf("\n");
    }
    std::printf("%s: largest difference %.4f dB %s %.1f dB over all %zu bands and channels\n",
                worst <= tolerance ? "PASS" : "FAIL", worst, worst <= tolerance ? "within" : "exceeds",
                tolerance, bands.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        usage();
        return 2;
    }
    const std::string bundle = argv[1];
    bool list = false;
    std::string classArg;
    std::string bandsPrefix;
    std::vector<std::pair<long, double>> sets;
    std::vector<double> freqs;
    GainMeasureOptions options;

    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto bad = [&]() {
            std::fprintf(stderr, "zek-vst3-host: bad or missing value for %s\n", opt.c_str());
            return 2;
        };
        if (opt == "--list") {
            list = true;
            continue;
        }
        if (!value) return bad();
        ++i;
        double d = 0;
        long n = 0;
        if (opt == "--class") {
            classArg = value;
        } else if (opt == "--set") {
            const char* eq = std::strchr(value, '=');
            if (!eq) return bad();
            const std::string id(value, eq);
            if (!parseLong(id.c_str(), n) || n < 0 || n > 0xFFFFFFFFl || !parseDouble(eq + 1, d))
                return bad();
            sets.emplace_back(n, d);
        } else if (opt == "--gain") {
            if (std::strcmp(value, "third-octave") == 0) {
                freqs = thirdOctaveFrequencies();
                continue;
            }
            std::string text = value;
            size_t start = 0;
            while (start <= text.size()) {
                const size_t comma = std::min(text.find(',', start), text.size());
                if (!parseDouble(text.substr(start, comma - start).c_str(), d)) return bad();
                freqs.push_back(d);
                start = comma + 1;
            }
        } else if (opt == "--bands") {
            if (!*value) return bad();
            bandsPrefix = value;
        } else if (opt == "--signal") {
            if (std::strcmp(value, "sines") == 0) {
                options.signal = GainMeasureOptions::Sines;
            } else if (std::strcmp(value, "sweep") == 0) {
                options.signal = GainMeasureOptions::Sweep;
            } else {
                return bad();
            }
        } else if (opt == "--rate") {
            if (!parseDouble(value, d) || d < 1000 || d > 1536000) return bad();
            options.sampleRate = d;
        } else if (opt == "--block") {
            if (!parseLong(value, n) || n < 1 || n > 65536) return bad();
            options.blockSize = static_cast<zek::vst3::int32>(n);
        } else if (opt == "--precision") {
            if (!parseLong(value, n) || (n != 32 && n != 64)) return bad();
            options.sampleSize = n == 64 ? zek::vst3::kSample64 : zek::vst3::kSample32;
        } else if (opt == "--seconds") {
            if (!parseDouble(value, d) || d <= 0 || d > 600) return bad();
            options.seconds = d;
        } else if (opt == "--level") {
            if (!parseDouble(value, d) || d > 0 || d < -120) return bad();
            options.levelDb = d;
        } else {
            std::fprintf(stderr, "zek-vst3-host: unknown option %s\n", opt.c_str());
            usage();
            return 2;
        }
    }

    std::string error;
    auto module = Vst3Module::load(bundle, error);
    if (!module) {
        std::fprintf(stderr, "zek-vst3-host: %s\n", error.c_str());
        return 1;
    }
    if (list) printFactory(*module);

    const ClassInfo* cls = nullptr;
    if (classArg.empty()) {
        cls = module->firstAudioEffect();
    } else if (zek::vst3::Fuid cid; zek::vst3::Fuid::fromString(classArg.c_str(), cid)) {
        cls = module->findClass(cid);
    } else if (long index = 0; parseLong(classArg.c_str(), index) && index >= 0 &&
                               index < static_cast<long>(module->classes().size())) {
        cls = &module->classes()[static_cast<size_t>(index)];
    }
    if (!cls) {
        std::fprintf(stderr, "zek-vst3-host: no such audio effect class%s%s\n", classArg.empty() ? "" : ": ",
                     classArg.c_str());
        return 1;
    }
    if (cls->category != zek::vst3::kVstAudioEffectClass) {
        std::fprintf(stderr, "zek-vst3-host: class \"%s\" is not an audio effect\n", cls->name.c_str());
        return 1;
    }
    if (!list && sets.empty() && freqs.empty() && bandsPrefix.empty()) return 0;

    auto plugin = Vst3Plugin::create(module, cls->cid, error);
    if (!plugin) {
        std::fprintf(stderr, "zek-vst3-host: %s\n", error.c_str());
        return 1;
    }
    for (const auto& [id, value] : sets) {
        if (!plugin->setParameter(static_cast<zek::vst3::ParamID>(id), value)) {
            std::fprintf(stderr, "zek-vst3-host: --set %ld: %s\n", id, plugin->error().c_str());
            return 1;
        }
    }
    if (list) {
        if (!plugin->setupProcessing(options.sampleRate, options.blockSize, options.sampleSize)) {
            std::fprintf(stderr, "zek-vst3-host: %s\n", plugin->error().c_str());
            return 1;
        }
        printPlugin(*plugin, options.sampleRate);
    }
    if (!bandsPrefix.empty()) {
        if (const int status = printBandTable(*plugin, bandsPrefix, options)) return status;
    }
    if (freqs.empty()) return 0;

    std::vector<GainPoint> points;
    if (!measureGain(*plugin, freqs, options, points, error)) {
        std::fprintf(stderr, "zek-vst3-host: %s\n", error.c_str());
        return 1;
    }
    std::printf("%12s", "frequency_hz");
    for (int c = 0; c < plugin->mainOutputChannels(); ++c)
        std::printf("  gain_db_ch%d", c);
    std::printf("\n");
    for (const GainPoint& p : points) {
        std::printf("%12.3f", p.frequency);
        for (double g : p.gainDb)
            std::printf("  %11.4f", std::fabs(g) < 5e-5 ? 0.0 : g); // no "-0.0000"
        std::printf("\n");
    }
    return 0;
}

// The whole plug-in, loaded from its bundle as a host loads it, on stereo 48 kHz
// audio: CPU seconds per minute of audio, and the time of the block in which a band
// gain change rebuilds the filter; and its editor on the X display, idle and with one
// band automated, as the process's share of a core.
//
//   bench_bundle [--bundle=PATH ...] [--audio-minutes=M] [benchmark options]
//
// Each processing benchmark runs M minutes of audio (default 1), a fixed amount of
// work, so that whole-process timings of two runs compare too. Without --bundle it
// measures the bundle of this build. With several, every figure
// is measured for each bundle (the benchmark names carry the bundle's index), so that
// two builds compare in one run; --benchmark_enable_random_interleaving=true with
// --benchmark_repetitions=N takes them turn about.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Vst3Editor.h"
#include "Vst3Host.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

namespace {

using namespace zek::vst3host;

constexpr double SampleRate = 48000.0;
constexpr int Channels = 2;

std::vector<std::string> Bundles;
double AudioMinutes = 1.0;
std::vector<std::shared_ptr<Vst3Module>> Modules;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// One running stereo instance with its buffers.
template <class T> struct Instance {
    std::unique_ptr<Vst3Plugin> plugin;
    std::vector<std::vector<T>> in, out;
    std::vector<T const*> inPtr;
    std::vector<T*> outPtr;
    int block = 0;

    bool open(int bundle, int blockSize, T level, std::string& error) {
        std::shared_ptr<Vst3Module>& module = Modules[bundle];
        if (!module && !(module = Vst3Module::load(Bundles[bundle], error))) return false;
        const ClassInfo* effect = module->firstAudioEffect();
        if (!effect) {
            error = "no audio effect";
            return false;
        }
        plugin = Vst3Plugin::create(module, effect->cid, error);
        if (!plugin) return false;
        block = blockSize;
        plugin->setMainChannels(Channels, Channels);
        const int32_t size = sizeof(T) == 8 ? zek::vst3::kSample64 : zek::vst3::kSample32;
        if (!plugin->setupProcessing(SampleRate, blockSize, size) || !plugin->start()) {
            error = plugin->error();
            return false;
        }
        in.assign(Channels, std::vector<T>(blockSize));
        out.assign(Channels, std::vector<T>(blockSize));
        for (int c = 0; c < Channels; ++c) {
            for (int s = 0; s < blockSize; ++s)
                in[c][s] = level == T(0) ? T(0.25 * std::sin(0.031 * (s + 1) * (c + 1))) : level;
            inPtr.push_back(in[c].data());
            outPtr.push_back(out[c].data());
        }
        return true;
    }
    bool process() { return plugin->process(block, inPtr.data(), outPtr.data()); }
    // Past the first designs and with warm block lists.
    bool warmUp(double seconds) {
        for (long s = 0; s < long(seconds * SampleRate); s += block)
            if (!process()) return false;
        return true;
    }
};

// Steady processing: CPU seconds (all threads of the process) per minute of audio.
// Input: 0 a sine, 1 denormal values (1e-310 in 64 bits, 1e-40 in 32).
template <class T> void processing(benchmark::State& state, int bundle) {
    const int block = int(state.range(0));
    const T level = state.range(1) ? (sizeof(T) == 8 ? T(1e-310) : T(1e-40f)) : T(0);
    Instance<T> instance;
    std::string error;
    if (!instance.open(bundle, block, level, error) || !instance.warmUp(2.0)) {
        state.SkipWithError(error.empty() ? "processing failed" : error.c_str());
        return;
    }
    const double cpu0 = processCpuSeconds();
    for (auto _ : state)
        if (!instance.process()) state.SkipWithError("process failed");
    const double cpu = processCpuSeconds() - cpu0;
    const double audioSeconds = double(state.iterations()) * block / SampleRate;
    state.counters["cpu_s_per_min"] = audioSeconds > 0.0 ? cpu / audioSeconds * 60.0 : 0.0;
}

// The block that carries a band gain change, which rebuilds the filter on the audio
// thread (kernel design on it and one worker thread, new convolvers), timed alone;
// enough steady blocks follow each one for the crossfade to end. With "pinned" the
// audio thread and the workers it starts share one processor, as on a loaded
// machine. Reports the median, the 99th percentile and the largest time.
void rebuildBlock(benchmark::State& state, int bundle) {
    const int block = int(state.range(0));
    const bool pinned = state.range(1) != 0;
    cpu_set_t before;
    CPU_ZERO(&before);
    pthread_getaffinity_np(pthread_self(), sizeof(before), &before);
    if (pinned) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
    }
    std::vector<double> times;
    {
        // Made after the pin, so that the worker threads it starts inherit it.
        Instance<float> instance;
        std::string error;
        if (!instance.open(bundle, block, 0.0f, error) || !instance.warmUp(1.0)) {
            state.SkipWithError(error.empty() ? "processing failed" : error.c_str());
        } else {
            const ParamDesc* band = nullptr;
            for (const ParamDesc& p : instance.plugin->parameters())
                if (p.title == "1EQ3") band = &p;
            if (!band) state.SkipWithError("no band gain parameter");
            const int settle = int(0.05 * SampleRate) / block + 2;
            long n = 0;
            for (auto _ : state) {
                if (!band) break;
                instance.plugin->setParameter(band->id, (n++ & 1) ? 0.45 : 0.55);
                const auto t0 = std::chrono::steady_clock::now();
                instance.process();
                const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
                state.SetIterationTime(t.count());
                times.push_back(t.count());
                for (int b = 0; b < settle; ++b)
                    instance.process();
            }
        }
    }
    pthread_setaffinity_np(pthread_self(), sizeof(before), &before);
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    auto at = [&times](double q) { return times[std::min(times.size() - 1, std::size_t(q * times.size()))] * 1e6; };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = times.back() * 1e6;
}

// The instance's editor in a 640 x 400 window of the host on the X display, while the host
// automates one band "rate" times a second (0: the idle editor), setting the controller's value as
// hosts do beside the audio's automation. Each iteration is one second of real time;
// "core_pct" is the process's CPU time (every thread: the editor's render workers and its X
// client side; not the X server's) in percent of one core. Skipped without a display.
void editorAutomation(benchmark::State& state, int bundle) {
    const int rate = int(state.range(0));
    // Held for the whole run, as a host holds it: a server that resets once its last client
    // leaves would refuse the next benchmark's connection for a moment.
    static Display* const display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    std::string error;
    std::shared_ptr<Vst3Module>& module = Modules[bundle];
    std::unique_ptr<Vst3Plugin> plugin;
    if (module || (module = Vst3Module::load(Bundles[bundle], error)))
        plugin = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
    auto view = zek::vst3::VstPtr<zek::vst3::IPlugView>::adopt(
        plugin ? plugin->controller()->createView(zek::vst3::kEditorViewType) : nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 400, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    auto frame = zek::vst3::VstPtr<HostPlugFrame>::adopt(new HostPlugFrame);
    if (!view || view->setFrame(frame.get()) != zek::vst3::kResultOk ||
        view->attached(reinterpret_cast<void*>(window), zek::vst3::kPlatformTypeX11EmbedWindowID) !=
            zek::vst3::kResultOk) {
        state.SkipWithError(error.empty() ? "no editor" : error.c_str());
    } else {
        using Clock = std::chrono::steady_clock;
        auto runFor = [&](Clock::duration length, int changes) {
            const Clock::time_point start = Clock::now(), end = start + length;
            Clock::time_point next = start;
            for (int n = 0; Clock::now() < end;) {
                if (changes > 0 && Clock::now() >= next) {
                    plugin->controller()->setParamNormalized(4, 0.2 + 0.6 * double(n++ % 50) / 49.0);
                    next += std::chrono::microseconds(1000000 / changes);
                }
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    (changes > 0 ? std::min(next, end) : end) - Clock::now());
                frame->runOnce(std::max(0, int(wait.count())));
                XFlush(display);
            }
        };
        // The first frames: layout, images and the theme's colours settle.
        runFor(std::chrono::seconds(1), 0);
        double cpu = 0.0;
        for (auto _ : state) {
            const double cpu0 = processCpuSeconds();
            runFor(std::chrono::seconds(1), rate);
            cpu += processCpuSeconds() - cpu0;
        }
        state.counters["core_pct"] = state.iterations() ? 100.0 * cpu / double(state.iterations()) : 0.0;
        view->removed();
    }
    if (view) view->setFrame(nullptr);
    view = zek::vst3::VstPtr<zek::vst3::IPlugView>();
    plugin.reset();
    XDestroyWindow(display, window);
    XSync(display, False);
}

void registerAll() {
    // One benchmark per block size, each running the same length of audio.
    auto add = [](std::string const& name, void (*run)(benchmark::State&, int), int bundle, int block,
                  int denormal) {
        benchmark::RegisterBenchmark(name.c_str(), run, bundle)
            ->ArgNames({"block", "denormal"})
            ->Args({block, denormal})
            ->Iterations(std::max(1L, long(AudioMinutes * 60.0 * SampleRate / block)))
            ->Unit(benchmark::kMicrosecond);
    };
    for (int b = 0; b < int(Bundles.size()); ++b) {
        const std::string tag = "/bundle:" + std::to_string(b);
        for (int block : {64, 128, 512, 1024})
            add("processing32" + tag, processing<float>, b, block, 0);
        add("processing64" + tag, processing<double>, b, 128, 0);
        add("processing64" + tag, processing<double>, b, 128, 1);
        benchmark::RegisterBenchmark(("rebuildBlock" + tag).c_str(), rebuildBlock, b)
            ->ArgNames({"block", "pinned"})
            ->Args({128, 0})
            ->Args({128, 1})
            ->Iterations(200)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("editorAutomation" + tag).c_str(), editorAutomation, b)
            ->ArgNames({"rate"})
            ->Args({0})
            ->Args({50})
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bundle=", 9) == 0)
            Bundles.emplace_back(argv[i] + 9);
        else if (std::strncmp(argv[i], "--audio-minutes=", 16) == 0)
            AudioMinutes = std::atof(argv[i] + 16);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (Bundles.empty()) Bundles.emplace_back(ZEK_BENCH_BUNDLE);
    Modules.resize(Bundles.size());
    for (std::size_t b = 0; b < Bundles.size(); ++b)
        std::printf("bundle:%zu = %s\n", b, Bundles[b].c_str());
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

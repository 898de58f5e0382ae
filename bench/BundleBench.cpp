// The whole plug-in, loaded from its bundle as a host loads it, on stereo 48 kHz
// audio: CPU seconds per minute of audio, the time of the block in which a band gain
// change rebuilds the filter with the calls in it that can wait for another thread,
// and the CPU time of the whole process with the editor open, idle and with one band
// automated.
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
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CallCounter.h"
#include "Vst3Editor.h"
#include "Vst3Host.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

// Only marks for callgrind; nothing outside it.
#include <valgrind/callgrind.h>

namespace {

using namespace zek::vst3host;
using namespace zek::vst3;

constexpr double SampleRate = 48000.0;
constexpr int Channels = 2;

std::vector<std::string> Bundles;
double AudioMinutes = 1.0;
long SessionCycles = 1500;
std::vector<std::shared_ptr<Vst3Module>> Modules;

// The median of the figures of the iterations (0 without any).
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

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

    bool open(int bundle, int blockSize, T level, std::string& error, int32_t mode = zek::vst3::kRealtime) {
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
        if (!plugin->setupProcessing(SampleRate, blockSize, size, mode) || !plugin->start()) {
            error = plugin->error();
            return false;
        }
        in.assign(Channels, std::vector<T>(blockSize));
        out.assign(Channels, std::vector<T>(blockSize));
        for (int c = 0; c < Channels; ++c) {
            for (int s = 0; s < blockSize; ++s)
                in[c][s] = level * T(std::sin(0.031 * (s + 1) * (c + 1)));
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
// Input: 0 a sine of amplitude 0.25, 1 the same sine scaled into the denormal range
// (amplitude 4e-310 in 64 bits, 4e-39 in 32), every sample a different denormal value,
// so that the transforms and sums meet denormals all the time (a constant would not).
template <class T> void processing(benchmark::State& state, int bundle) {
    const int block = int(state.range(0));
    const T level = state.range(1) ? (sizeof(T) == 8 ? T(4e-310) : T(4e-39f)) : T(0.25);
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

// Threads that keep processors busy at normal priority, as other programs do on a
// loaded machine; they share the processors the audio thread is pinned to.
class BusyThreads {
public:
    BusyThreads(int count, cpu_set_t const& cpus) {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this, cpus] {
                pthread_setaffinity_np(pthread_self(), sizeof(cpus), &cpus);
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyThreads() {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The block that carries a band gain change, which rebuilds the filter on the audio
// thread (kernel design on it and one worker thread, new convolvers), timed alone;
// enough steady blocks follow each one for the crossfade to end. Every change sets a
// gain not among the last hundred, so the designer's kernel cache never answers and
// each block times a real design. The audio thread, the worker threads the instance
// starts and `busy` threads that only spin share `cores` processors, as on a loaded
// machine or an audio thread without real-time priority, where a worker may not be
// scheduled for a whole time slice. Reports the median, 99th percentile and largest
// time of that block and, per rebuild, the calls on the audio thread through which it
// can wait for another thread: yields, mutex locks, condition signals.
void rebuildBlock(benchmark::State& state, int bundle) {
    const int block = int(state.range(0));
    const int cores = int(state.range(1));
    const int busy = int(state.range(2));
    cpu_set_t before, pinned;
    CPU_ZERO(&before);
    CPU_ZERO(&pinned);
    pthread_getaffinity_np(pthread_self(), sizeof(before), &before);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &pinned);
            ++taken;
        }
    if (CPU_COUNT(&pinned) < cores) {
        state.SkipWithError("fewer processors than asked for");
        return;
    }
    pthread_setaffinity_np(pthread_self(), sizeof(pinned), &pinned);
    std::vector<double> times;
    callcount::Counts calls;
    {
        // Made after the pin, so that the worker threads it starts inherit it.
        Instance<float> instance;
        std::string error;
        if (!instance.open(bundle, block, 0.25f, error) || !instance.warmUp(1.0)) {
            state.SkipWithError(error.empty() ? "processing failed" : error.c_str());
        } else {
            const ParamDesc* band = nullptr;
            for (const ParamDesc& p : instance.plugin->parameters())
                if (p.title == "1EQ3") band = &p;
            if (!band) state.SkipWithError("no band gain parameter");
            const int settle = int(0.05 * SampleRate) / block + 2;
            BusyThreads load(band ? busy : 0, pinned);
            const callcount::Counts before = callcount::read();
            long n = 0;
            for (auto _ : state) {
                if (!band) break;
                // 101 values at least a hundredth apart, in an order that repeats a value
                // only after all the others.
                instance.plugin->setParameter(band->id, 0.2 + 0.6 * double((n++ * 37) % 101) / 100.0);
                callcount::enable(true);
                const auto t0 = std::chrono::steady_clock::now();
                instance.process();
                const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
                callcount::enable(false);
                state.SetIterationTime(t.count());
                times.push_back(t.count());
                for (int b = 0; b < settle; ++b)
                    instance.process();
            }
            const callcount::Counts after = callcount::read();
            calls = {after.mutexLocks - before.mutexLocks, after.condSignals - before.condSignals,
                     after.yields - before.yields};
        }
    }
    pthread_setaffinity_np(pthread_self(), sizeof(before), &before);
    if (times.empty()) return;
    const double rebuilds = double(times.size());
    std::sort(times.begin(), times.end());
    auto at = [&times](double q) {
        return times[std::min(times.size() - 1, std::size_t(q * times.size()))] * 1e6;
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = times.back() * 1e6;
    state.counters["yields"] = double(calls.yields) / rebuilds;
    state.counters["locks"] = double(calls.mutexLocks) / rebuilds;
    state.counters["signals"] = double(calls.condSignals) / rebuilds;
}

// The resident memory of this process (VmRSS), in megabytes (2^20 bytes).
double residentMegabytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0.0;
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1) break;
    std::fclose(status);
    return kilobytes / 1024.0;
}

// The editor open and idle in a host window (the host's run loop included, as a host
// sees it): the CPU time of the whole process, every thread, in percent of one core over
// `seconds` of wall time after one second for the first frames. Needs an X display.
void idleEditor(benchmark::State& state, int bundle) {
    const double seconds = double(state.range(0));
    Instance<float> instance;
    std::string error;
    if (!instance.open(bundle, 128, 0.25f, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    zek::vst3::IEditController* controller = instance.plugin->controller();
    auto view = controller ? zek::vst3::VstPtr<zek::vst3::IPlugView>::adopt(
                                 controller->createView(zek::vst3::kEditorViewType))
                           : zek::vst3::VstPtr<zek::vst3::IPlugView>();
    if (!view) {
        state.SkipWithError("no editor view");
        return;
    }
    for (auto _ : state) {
        // A timer thread marks the start and the end of the measured span through a pipe
        // that the session's run loop watches.
        int marks[2];
        if (pipe(marks) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        std::thread timer([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            (void)!write(marks[1], "s", 1);
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            (void)!write(marks[1], "e", 1);
        });
        double cpu0 = 0.0, cpu1 = 0.0;
        std::chrono::steady_clock::time_point wall0, wall1;
        EditorOptions options;
        options.title = "bench_bundle";
        options.commandFd = marks[0];
        options.onCommandInput = [&](auto const&) {
            char mark = 0;
            pollfd ready{marks[0], POLLIN, 0};
            if (poll(&ready, 1, 0) != 1 || read(marks[0], &mark, 1) != 1) return false;
            if (mark == 's') {
                cpu0 = processCpuSeconds();
                wall0 = std::chrono::steady_clock::now();
                return false;
            }
            cpu1 = processCpuSeconds();
            wall1 = std::chrono::steady_clock::now();
            return true;
        };
        std::string warning;
        const bool ok = runEditor(view.get(), options, error, warning);
        timer.join();
        close(marks[0]);
        close(marks[1]);
        if (!ok || cpu1 == 0.0) {
            state.SkipWithError(error.empty() ? "editor session" : error.c_str());
            break;
        }
        const double wall = std::chrono::duration<double>(wall1 - wall0).count();
        state.SetIterationTime(wall);
        state.counters["core_pct"] = 100.0 * (cpu1 - cpu0) / wall;
    }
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

// A host renders offline at full speed, 16 parameters (the first group's bands) automated in every
// block of 128, with the instance's editor in a 640 x 400 window on the X display (run under
// xvfb-run; skipped without a display), opened before the render (`opened:0`) or when a third of
// it is done (`opened:1`). Each iteration renders `seconds` of audio twice, with the editor closed
// and with it open, and the figures compare the last two thirds of the two renders (medians over
// the iterations):
//   attach_ms      how long attached() took;
//   ui_turn_max_ms the longest turn of the host's run loop on the UI thread (its timer and
//                  descriptor calls) while the editor was open during the render;
//   rss_growth_mb  how much the process's resident memory grew over the last two thirds (from the
//                  editor's opening, when it opened then);
//   slowdown_pct   how much more CPU time the rendering thread took for them with the editor
//                  open (on a shared machine the other processes hardly change it);
//   slowdown_wall_pct the same in wall time, which the machine's load moves by as much.
// Goals: turns under 50 ms, attached() under 100 ms, memory flat, the render no more than 5 % slower.
void renderWithEditor(benchmark::State& state, int bundle) {
    constexpr int Block = 128, Automated = 16;
    const long blocks = long(double(state.range(0)) * SampleRate / Block), third = blocks / 3;
    const bool openLate = state.range(1) != 0;
    static Display* const display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    using Clock = std::chrono::steady_clock;
    // Renders on a thread of its own; the wall and CPU time (of the rendering thread) of its last
    // two thirds.
    struct Times {
        double wall = -1.0, cpu = -1.0;
    };
    auto threadCpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    };
    auto render = [&](Instance<float>& instance, std::atomic<long>& done) {
        Clock::time_point from;
        double cpuFrom = 0.0;
        for (long b = 0; b < blocks; ++b) {
            if (b == third) {
                from = Clock::now();
                cpuFrom = threadCpuSeconds();
            }
            for (int p = 1; p <= Automated; ++p)
                instance.plugin->nextChanges().addChange(zek::vst3::ParamID(p), 0,
                                                         0.25 + 0.5 * double((b * 3 + p * 7) % 64) / 63.0);
            if (!instance.process()) return Times{};
            done = b + 1;
        }
        return Times{std::chrono::duration<double>(Clock::now() - from).count(),
                     threadCpuSeconds() - cpuFrom};
    };
    std::vector<double> attach, turns, growth, slowdown, slowdownWall;
    std::string error;
    for (auto _ : state) {
        Times closed, opened;
        {
            Instance<float> instance;
            std::atomic<long> done{0};
            if (!instance.open(bundle, Block, 0.25f, error, zek::vst3::kOffline)) break;
            closed = render(instance, done);
        }
        Instance<float> instance;
        if (!instance.open(bundle, Block, 0.25f, error, zek::vst3::kOffline)) break;
        auto view = zek::vst3::VstPtr<zek::vst3::IPlugView>::adopt(
            instance.plugin->controller()->createView(zek::vst3::kEditorViewType));
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 400, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        auto frame = zek::vst3::VstPtr<HostPlugFrame>::adopt(new HostPlugFrame);
        bool attached = false;
        double attachMs = 0.0, rss0 = 0.0, rssMost = 0.0, turnMost = 0.0;
        auto open = [&] {
            const Clock::time_point t0 = Clock::now();
            attached = view && view->setFrame(frame.get()) == zek::vst3::kResultOk &&
                       view->attached(reinterpret_cast<void*>(window),
                                      zek::vst3::kPlatformTypeX11EmbedWindowID) == zek::vst3::kResultOk;
            attachMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        };
        if (!openLate) open();
        std::atomic<long> done{0};
        std::thread audio([&] { opened = render(instance, done); });
        Clock::time_point sampled;
        while (done < blocks) {
            if (!attached) {
                if (openLate && done >= third) {
                    open();
                    if (!attached) break;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                continue;
            }
            const Clock::time_point t0 = Clock::now();
            const int calls = frame->runOnce(0);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            XFlush(display);
            if (calls > 0)
                turnMost = std::max(turnMost, ms);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (done >= third && Clock::now() - sampled > std::chrono::milliseconds(20)) {
                sampled = Clock::now();
                const double rss = residentMegabytes();
                if (rss0 == 0.0) rss0 = rss;
                rssMost = std::max(rssMost, rss);
            }
        }
        audio.join();
        if (attached) {
            const double rss = residentMegabytes();
            if (rss0 == 0.0) rss0 = rss;
            rssMost = std::max(rssMost, rss);
        }
        if (view) {
            if (attached) view->removed();
            view->setFrame(nullptr);
        }
        XDestroyWindow(display, window);
        XSync(display, False);
        if (!attached || closed.wall <= 0.0 || opened.wall <= 0.0) {
            error = attached ? "the render failed" : "no editor";
            break;
        }
        state.SetIterationTime(opened.wall);
        attach.push_back(attachMs);
        turns.push_back(turnMost);
        growth.push_back(rssMost - rss0);
        slowdown.push_back(100.0 * (opened.cpu / closed.cpu - 1.0));
        slowdownWall.push_back(100.0 * (opened.wall / closed.wall - 1.0));
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["attach_ms"] = median(attach);
    state.counters["ui_turn_max_ms"] = median(turns);
    state.counters["rss_growth_mb"] = median(growth);
    state.counters["slowdown_pct"] = median(slowdown);
    state.counters["slowdown_wall_pct"] = median(slowdownWall);
}

// The first instance of a process, in a child process of its own (this program run
// with --first-load-child=BUNDLE). Prints the
// milliseconds from the start of dlopen to: the factory ready (load), the instance made
// and initialised (create), the first block processed (first_block); then the resident
// memory the first instance added to the process, from before the load to its first
// block, and what a second processing instance added.
int firstLoadChild(std::string const& bundle) {
    const double rss0 = residentMegabytes();
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const Clock::time_point t0 = Clock::now();
    std::string error;
    std::shared_ptr<Vst3Module> module = Vst3Module::load(bundle, error);
    const ClassInfo* effect = module ? module->firstAudioEffect() : nullptr;
    if (!effect) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const Clock::time_point t1 = Clock::now();
    std::unique_ptr<Vst3Plugin> plugin = Vst3Plugin::create(module, effect->cid, error);
    if (!plugin) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const Clock::time_point t2 = Clock::now();
    std::vector<float> in(128, 0.1f), out(128);
    float const* ins[Channels] = {in.data(), in.data()};
    float* outs[Channels] = {out.data(), out.data()};
    plugin->setMainChannels(Channels, Channels);
    if (!plugin->setupProcessing(SampleRate, 128, kSample32) || !plugin->start() ||
        !plugin->process(128, ins, outs)) {
        std::fprintf(stderr, "%s\n", plugin->error().c_str());
        return 1;
    }
    const Clock::time_point t3 = Clock::now();
    const double rss1 = residentMegabytes();
    // A second instance, processing too.
    std::unique_ptr<Vst3Plugin> second = Vst3Plugin::create(module, effect->cid, error);
    if (second) second->setMainChannels(Channels, Channels);
    if (!second || !second->setupProcessing(SampleRate, 128, kSample32) || !second->start() ||
        !second->process(128, ins, outs)) {
        std::fprintf(stderr, "second instance: %s\n", error.c_str());
        return 1;
    }
    const double rss2 = residentMegabytes();
    std::printf("%.3f %.3f %.3f %.3f %.3f\n", ms(t0, t1), ms(t1, t2), ms(t0, t3), rss1 - rss0, rss2 - rss1);
    std::fflush(stdout);
    return 0;
}

std::string SelfPath;

// Runs this program as a first-load child; false when it failed. `times` gets its figures.
bool runFirstLoadChild(int bundle, double times[5]) {
    std::string bundleArg = "--first-load-child=" + Bundles[bundle];
    char* args[] = {SelfPath.data(), bundleArg.data(), nullptr};
    int output[2];
    if (pipe(output) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, SelfPath.c_str(), &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; started && (n = read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(output[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf", &times[0], &times[1], &times[2], &times[3],
                       &times[4]) == 5;
}

// The first instance of a new process. Medians over the iterations, each a new process.
void firstLoad(benchmark::State& state, int bundle) {
    std::vector<double> load, create, firstBlock, firstMemory, extraMemory;
    for (auto _ : state) {
        double times[5];
        if (!runFirstLoadChild(bundle, times)) {
            state.SkipWithError("the child process failed");
            break;
        }
        state.SetIterationTime(times[2] / 1000.0);
        load.push_back(times[0]);
        create.push_back(times[1]);
        firstBlock.push_back(times[2]);
        firstMemory.push_back(times[3]);
        extraMemory.push_back(times[4]);
    }
    state.counters["load_ms"] = median(load);
    state.counters["create_ms"] = median(create);
    state.counters["first_block_ms"] = median(firstBlock);
    state.counters["first_mb"] = median(firstMemory);
    state.counters["extra_mb"] = median(extraMemory);
}

// A full session: `instances` stereo instances on one thread, 64-sample blocks at 48 kHz, with 16
// band gains of each automated every block. Lanes: 0 none, 1 flat (one point a band a block, the
// same value, so nothing changes and the points alone cost), 2 moving (two points a band a block,
// new values), 3 a point at every sample. Time per cycle (one block of every instance);
// `kb_per_instance` is the resident memory each instance added, made, started and warmed up. Under
// callgrind the cycles alone are counted (the instrumentation is zeroed before the first and
// dumped after the last), so that instructions per cycle compare between builds on a loaded
// machine. --session-cycles=N sets the cycles (default 1,500, two seconds of audio; a tenth with a
// point at every sample, a fiftieth for the long block).
std::vector<ParamID> bandGains(Vst3Plugin const& plugin) {
    std::vector<ParamID> ids;
    for (const ParamDesc& p : plugin.parameters())
        if (p.title.rfind("1EQ", 0) == 0 && ids.size() < 16) ids.push_back(p.id);
    return ids;
}

void addLanePoints(Vst3Plugin& plugin, std::vector<ParamID> const& bands, int lanes, long cycle, int block) {
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const double moving = 0.25 + 0.5 * double((cycle * 3 + long(b) * 7) % 64) / 63.0;
        if (lanes == 1) {
            plugin.nextChanges().addChange(bands[b], 0, 0.5);
        } else if (lanes == 2) {
            plugin.nextChanges().addChange(bands[b], 0, moving);
            plugin.nextChanges().addChange(bands[b], block / 2, 1.0 - moving);
        } else if (lanes == 3) {
            for (int s = 0; s < block; ++s)
                plugin.nextChanges().addChange(
                    bands[b], s, 0.25 + 0.5 * double((cycle * block + s + long(b) * 7) % 997) / 996.0);
        }
    }
}

void session(benchmark::State& state, int bundle) {
    const int count = int(state.range(0)), lanes = int(state.range(1)), block = int(state.range(2));
    std::vector<std::unique_ptr<Instance<float>>> instances;
    std::string error;
    // Resident memory: meaningful when this case runs first in its process (freed pages are reused).
    const double rss0 = residentMegabytes();
    for (int i = 0; i < count; ++i) {
        instances.push_back(std::make_unique<Instance<float>>());
        if (!instances.back()->open(bundle, block, 0.25f, error) || !instances.back()->process()) {
            state.SkipWithError(error.empty() ? "processing failed" : error.c_str());
            return;
        }
    }
    const std::vector<ParamID> bands = bandGains(*instances[0]->plugin);
    if (bands.size() != 16) {
        state.SkipWithError("no 16 band gains");
        return;
    }
    // Past the first designs, with the records as the lanes fill them: half a second of the same
    // lanes (20 cycles of a point at every sample).
    long cycle = 0;
    for (const long warm = lanes == 3 ? 20 : long(0.5 * SampleRate / block); cycle < warm; ++cycle)
        for (auto& instance : instances) {
            addLanePoints(*instance->plugin, bands, lanes, cycle, block);
            if (!instance->process()) state.SkipWithError("process failed");
        }
    const double rss1 = residentMegabytes();
    CALLGRIND_ZERO_STATS;
    for (auto _ : state) {
        for (auto& instance : instances) {
            addLanePoints(*instance->plugin, bands, lanes, cycle, block);
            if (!instance->process()) state.SkipWithError("process failed");
        }
        ++cycle;
    }
    CALLGRIND_DUMP_STATS_AT("session");
    state.counters["kb_per_instance"] = 1024.0 * (rss1 - rss0) / count;
}

// The host's program change at the controller while the audio runs in blocks of 64 samples:
// the time of the call alone, alternating two programs with a band edited between, as a host
// waits on it. Reports the median and the range of the calls.
void programChange(benchmark::State& state, int bundle) {
    Instance<float> instance;
    std::string error;
    if (!instance.open(bundle, 64, 0.25f, error) || !instance.warmUp(0.5)) {
        state.SkipWithError(error.empty() ? "processing failed" : error.c_str());
        return;
    }
    const ParamDesc* program = nullptr;
    for (const ParamDesc& p : instance.plugin->parameters())
        if (p.title == "Program") program = &p;
    const std::vector<ParamID> bands = bandGains(*instance.plugin);
    if (!program || program->stepCount < 4 || bands.size() < 4) {
        state.SkipWithError("no program list or bands");
        return;
    }
    std::vector<double> times;
    long turn = 0;
    for (auto _ : state) {
        instance.plugin->setParameter(bands[3], 0.2 + 0.6 * double(turn % 7) / 6.0);
        if (!instance.process()) state.SkipWithError("process failed");
        const double value = double(turn % 2 ? 2 : 4) / program->stepCount;
        const auto t0 = std::chrono::steady_clock::now();
        instance.plugin->controller()->setParamNormalized(program->id, value);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1e3);
        if (!instance.process()) state.SkipWithError("process failed");
        ++turn;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = median(times);
    state.counters["min_ms"] = times.empty() ? 0.0 : times.front();
    state.counters["max_ms"] = times.empty() ? 0.0 : times.back();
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
        auto* rebuild = benchmark::RegisterBenchmark(("rebuildBlock" + tag).c_str(), rebuildBlock, b)
                            ->ArgNames({"block", "cores", "busy"})
                            ->Iterations(200)
                            ->UseManualTime()
                            ->Unit(benchmark::kMicrosecond);
        for (int cores : {1, 2})
            for (int busy : {0, 1, 2, 8})
                rebuild->Args({128, cores, busy});
        // A point at every sample costs a hundred times more: fewer cycles. The last case is a point at
        // every sample of one long block, 5,000 points a band.
        for (const auto& [count, lanes, block, cycles] : {std::array<long, 4>{40, 0, 64, SessionCycles},
                                                          {40, 1, 64, SessionCycles},
                                                          {40, 2, 64, SessionCycles},
                                                          {40, 3, 64, SessionCycles / 10},
                                                          {1, 3, 5000, SessionCycles / 50}})
            benchmark::RegisterBenchmark(("session" + tag).c_str(), session, b)
                ->ArgNames({"instances", "lanes", "block"})
                ->Args({count, lanes, block})
                ->Iterations(std::max(1L, cycles))
                ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("programChange" + tag).c_str(), programChange, b)
            ->Iterations(200)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("firstLoad" + tag).c_str(), firstLoad, b)
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("idleEditor" + tag).c_str(), idleEditor, b)
            ->ArgNames({"seconds"})
            ->Arg(5)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("editorAutomation" + tag).c_str(), editorAutomation, b)
            ->ArgNames({"rate"})
            ->Arg(50)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("renderWithEditor" + tag).c_str(), renderWithEditor, b)
            ->ArgNames({"seconds", "opened"})
            ->Args({30, 0})
            ->Args({30, 1})
            ->Args({300, 0})
            ->Args({300, 1})
            ->Iterations(15)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strncmp(argv[1], "--first-load-child=", 19) == 0)
        return firstLoadChild(argv[1] + 19);
    char self[4096];
    const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof(self) - 1);
    SelfPath.assign(self, selfLength > 0 ? std::size_t(selfLength) : 0);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bundle=", 9) == 0)
            Bundles.emplace_back(argv[i] + 9);
        else if (std::strncmp(argv[i], "--session-cycles=", 17) == 0)
            SessionCycles = std::max(1L, std::atol(argv[i] + 17));
        else if (std::strncmp(argv[i], "--audio-minutes=", 16) == 0)
            AudioMinutes = std::atof(argv[i] + 16);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // ZEK_BENCH_BUNDLE in the environment stands for --bundle, so that one binary measures another build.
    if (Bundles.empty()) {
        const char* fromEnvironment = std::getenv("ZEK_BENCH_BUNDLE");
        Bundles.emplace_back(fromEnvironment && *fromEnvironment ? fromEnvironment : ZEK_BENCH_BUNDLE);
    }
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

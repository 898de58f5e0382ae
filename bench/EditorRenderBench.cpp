// The product's editor, opened in-process on the headless window system at scale 1,
// as a host shows it: the time of one full frame of the main window, of a frame in
// which one sector is dirty, and the share of a core an idle editor takes.
//
//   bench_editor [benchmark options]
//
// Frames report wall time and the process's CPU time (every thread, so the render
// workers count too; under `taskset -c 0` both are the time on one core). The idle
// editor runs its main loop for one simulated second per iteration (render timer at
// the declared frame rate, parameter and visualisation timers) with nothing to
// draw; "core_pct" is the CPU time of that second in percent.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CApplication.h"
#include "CAudioWrapperVST3Editor.h"
#include "CAudioWrapperVST3Factory.h"
#include "CAudioWrapperVST3RunLoop.h"
#include "CConsole.h"
#include "CRectangle.h"
#include "CViewBasePlacement.h"
#include "CWindowRenderer.h"
#include "Vst3Host.h"
#include "ZekHeadlessWindows.h"
#include "ZekRunLoop.h"

namespace {

using namespace zek;
using namespace zek::vst3;

constexpr std::uint64_t Ms = 1000000;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Keeps the log quiet: the editor's start-up lines would drown the table.
class QuietConsole : public CConsole {
public:
    void echo(char const*) override {}
};

// One instance with its editor attached to a 640 x 400 host window.
struct Editor {
    QuietConsole console;
    std::shared_ptr<platform::RunLoop> loop;
    std::unique_ptr<platform::HeadlessWindowSystem> headless;
    std::shared_ptr<vst3host::Vst3Module> module;
    std::unique_ptr<vst3host::Vst3Plugin> plugin;
    VstPtr<IPlugView> view;
    CWindowRenderer* renderer = nullptr;
    CViewBasePlacement* root = nullptr;

    bool open(std::string& error) {
        CConsole::Console = &console;
        if (AppInit() != 0) {
            error = "start-up failed";
            return false;
        }
        loop = platform::RunLoop::current();
        platform::RunLoop::setMain(loop);
        headless = std::make_unique<platform::HeadlessWindowSystem>();
        platform::WindowSystem::setCurrent(headless.get());
        const std::uintptr_t host = headless->addHostWindow({100, 100, 640, 400});
        module = vst3host::Vst3Module::fromFactory(CAudioWrapperVST3Factory::acquire(), error);
        if (!module) return false;
        plugin = vst3host::Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        if (!plugin) return false;
        view = VstPtr<IPlugView>::adopt(plugin->controller()->createView(kEditorViewType));
        if (!view || view->attached(reinterpret_cast<void*>(host), kPlatformTypeX11EmbedWindowID) != kResultOk) {
            error = "no editor";
            return false;
        }
        // The first frames: layout, images and the theme's colours settle.
        for (int i = 0; i < 20; ++i)
            tick();
        renderer = static_cast<CAudioWrapperVST3Editor*>(view.get())->getWindowRenderer();
        root = renderer ? dynamic_cast<CViewBasePlacement*>(renderer->getRootView()) : nullptr;
        if (!root) error = "no main window";
        return root != nullptr;
    }
    // One tick of the host's loop at 40 frames per second.
    void tick() {
        headless->advanceTime(25 * Ms);
        loop->pump();
        headless->display();
    }
    // One render pass and the host's paint of what it drew.
    void frame() {
        renderer->render();
        headless->display();
    }
    ~Editor() {
        if (view) view->removed();
        view = VstPtr<IPlugView>();
        plugin.reset();
        module.reset();
        CAudioWrapperVST3RunLoop::detachAll();
        if (loop) loop->pump();
        platform::WindowSystem::setCurrent(nullptr);
        headless.reset();
        platform::RunLoop::setMain(nullptr);
        AppDeinit();
        CConsole::Console = nullptr;
    }
};

Editor* TheEditor = nullptr;

void BM_FullFrame(benchmark::State& state) {
    Editor& e = *TheEditor;
    for (auto _ : state) {
        e.root->redrawAllChilds();
        e.root->redrawAll();
        e.frame();
    }
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A frame in which one 16 x 16 square of the curve area, inside one sector, asks
// for a redraw.
void BM_OneDirtySector(benchmark::State& state) {
    Editor& e = *TheEditor;
    for (auto _ : state) {
        e.root->redrawArea(CRectangle(136, 136, 16, 16));
        e.frame();
    }
}
BENCHMARK(BM_OneDirtySector)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_IdleEditorSecond(benchmark::State& state) {
    Editor& e = *TheEditor;
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        for (int i = 0; i < 40; ++i)
            e.tick();
        cpu += processCpuSeconds() - start;
    }
    state.counters["core_pct"] = state.iterations() ? 100.0 * cpu / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_IdleEditorSecond)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// One simulated second of the editor while the host automates one band 50 times, setting the
// controller's value as hosts do beside the audio's automation; the render timer runs at 40
// frames per second. "core_pct" as above; "px_per_frame" is the pixels of the squares the host
// paints again, per frame.
void BM_AutomatedBandSecond(benchmark::State& state) {
    Editor& e = *TheEditor;
    platform::HeadlessWindow* window = e.headless->getWindows()[0];
    double cpu = 0.0;
    long pixels = 0, frames = 0;
    int change = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        const int painted = window->getPaintCount();
        // 5 ms steps: a change every 20 ms; the render timer draws every 25 ms.
        for (int ms = 0; ms < 1000; ms += 5) {
            if (ms % 20 == 0)
                e.plugin->controller()->setParamNormalized(4, 0.2 + 0.6 * double(change++ % 50) / 49.0);
            e.headless->advanceTime(5 * Ms);
            e.loop->pump();
        }
        e.headless->display();
        cpu += processCpuSeconds() - start;
        pixels += long(window->getPaintCount() - painted) * platform::SquareSize * platform::SquareSize;
        frames += 40;
    }
    state.counters["core_pct"] = state.iterations() ? 100.0 * cpu / double(state.iterations()) : 0.0;
    state.counters["px_per_frame"] = frames ? double(pixels) / double(frames) : 0.0;
}
BENCHMARK(BM_AutomatedBandSecond)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int result = 0;
    {
        Editor editor;
        std::string error;
        if (!editor.open(error)) {
            std::fprintf(stderr, "bench_editor: %s\n", error.c_str());
            result = 1;
        } else {
            TheEditor = &editor;
            benchmark::RunSpecifiedBenchmarks();
            TheEditor = nullptr;
        }
    }
    benchmark::Shutdown();
    return result;
}

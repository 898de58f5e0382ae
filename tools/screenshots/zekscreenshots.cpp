// zekscreenshots <list.txt> <out folder>: the first stage of the product's screenshots. Runs the
// product (linked in, with the placeholder screenshots) on the headless window system and writes
// a PNG of each window the list names, as the editor draws it at the list's interface scale.
// The list has one line a picture: "<range> <window template, or main-window> <scale>"; the
// pictures are <out folder>/<range>.png. Settings go to $XDG_CONFIG_HOME: give it a folder of
// the build's own.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CApplication.h"
#include "CAudioWrapperVST3Factory.h"
#include "Vst3Host.h"
#include "ZekHeadlessWindows.h"
#include "ZekRunLoop.h"
#include "vst3/VstView.h"
#include "vst3/VstWindowOpener.h"

namespace {

using namespace zek;
using namespace zek::vst3;

constexpr char MainWindow[] = "main-window";
constexpr std::uint64_t Ms = 1000000;

struct Shot {
    std::string range, window;
    double scale = 1.0;
};

[[noreturn]] void fail(std::string const& message) {
    std::fprintf(stderr, "zekscreenshots: %s\n", message.c_str());
    std::exit(1);
}

class Renderer {
public:
    Renderer() {
        if (AppInit() != 0) fail("the product did not start");
        loop_ = platform::RunLoop::current();
        platform::RunLoop::setMain(loop_);
        headless_ = std::make_unique<platform::HeadlessWindowSystem>();
        platform::WindowSystem::setCurrent(headless_.get());
        hostWindow_ = headless_->addHostWindow({0, 0, 1920, 1080});
        std::string error;
        module_ = vst3host::Vst3Module::fromFactory(CAudioWrapperVST3Factory::acquire(), error);
        if (module_) plugin_ = vst3host::Vst3Plugin::create(module_, module_->firstAudioEffect()->cid, error);
        if (!plugin_) fail(error);
    }
    ~Renderer() {
        view_.reset();
        plugin_.reset();
        module_.reset();
        loop_->pump();
        platform::WindowSystem::setCurrent(nullptr);
        headless_.reset();
        platform::RunLoop::setMain(nullptr);
        AppDeinit();
    }

    // Opens a new editor at the scale: the stored scale applies to editors opened after it.
    void openEditor(double scale) {
        closeEditor();
        attach();
        if (opener_->getInterfaceScale() == scale) return;
        if (opener_->setInterfaceScale(scale) != kResultOk) fail("cannot store the interface scale");
        closeEditor();
        attach();
    }

    void take(Shot const& shot, std::string const& path) {
        platform::HeadlessWindow* window = headless_->getWindows().front();
        if (shot.window != MainWindow) {
            const std::size_t before = headless_->getWindows().size();
            if (opener_->openWindow(shot.window.c_str()) != kResultOk) fail("no window template " + shot.window);
            for (int i = 0; i < 50 && headless_->getWindows().size() == before; ++i)
                step(20);
            if (headless_->getWindows().size() == before) fail("the window " + shot.window + " did not open");
            window = headless_->getWindows().back();
        }
        step(300);
        if (!window->writePng(path)) fail("cannot write " + path);
        if (shot.window != MainWindow) {
            opener_->closeWindow(shot.window.c_str());
            step(100);
        }
    }

    void closeEditor() {
        if (!view_) return;
        view_->removed();
        opener_.reset();
        view_.reset();
        step(20);
    }

private:
    void attach() {
        view_ = VstPtr<IPlugView>::adopt(plugin_->controller()->createView(kEditorViewType));
        opener_ = queryInterfaceAs<IZekWindowOpener>(view_.get());
        if (!view_ || !opener_ ||
            view_->attached(reinterpret_cast<void*>(hostWindow_), kPlatformTypeX11EmbedWindowID) != kResultOk)
            fail("the editor did not open");
        step(300);
    }
    // Lets that much time pass in steps of the frame rate, drawing as the editor does.
    void step(int ms) {
        for (int done = 0; done < ms; done += 20) {
            headless_->advanceTime(20 * Ms);
            loop_->pump();
            loop_->pump();
            headless_->display();
        }
    }

    std::shared_ptr<platform::RunLoop> loop_;
    std::unique_ptr<platform::HeadlessWindowSystem> headless_;
    std::uintptr_t hostWindow_ = 0;
    std::shared_ptr<vst3host::Vst3Module> module_;
    std::unique_ptr<vst3host::Vst3Plugin> plugin_;
    VstPtr<IPlugView> view_;
    VstPtr<IZekWindowOpener> opener_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zekscreenshots <list.txt> <out folder>\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) fail(std::string("cannot read ") + argv[1]);
    std::vector<Shot> shots;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        Shot shot;
        if (line.empty() || line[0] == '#') continue;
        if (!(fields >> shot.range >> shot.window >> shot.scale) || !(shot.scale > 0.0)) fail("bad line: " + line);
        shots.push_back(shot);
    }
    {
        Renderer renderer;
        double scale = 0.0;
        for (Shot const& shot : shots) {
            if (shot.scale != scale) renderer.openEditor(scale = shot.scale);
            renderer.take(shot, std::string(argv[2]) + "/" + shot.range + ".png");
        }
        renderer.closeEditor();
    }
    std::printf("zekscreenshots: %zu pictures written to %s\n", shots.size(), argv[2]);
    return 0;
}

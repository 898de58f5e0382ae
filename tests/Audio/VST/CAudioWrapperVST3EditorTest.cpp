// The product's editor view, linked in with its component: the tree it builds from
// "UserInterface.xml" on a headless window system, its views, its release, and the views it
// declines without a window system.
#include "CAudioWrapperVST3Editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CApplication.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CClipboard.h"
#include "CDynList.h"
#include "CSharedAttribute.h"
#include "CReadOut.h"
#include "CTextView.h"
#include "CAudioWrapperVST3.h"
#include "CAudioWrapperVST3Display.h"
#include "CAudioWrapperVST3Factory.h"
#include "CAudioWrapperVST3HostCalls.h"
#include "CAudioWrapperVST3RunLoop.h"
#include "CButtonOK.h"
#include "CViewBasePlacement.h"
#include "CWindowRenderer.h"
#include "Controls/CRuler.h"
#include "Controls/CScrollerBar.h"
#include "Controls/CSelectorGroup.h"
#include "Controls/CWinDrag.h"
#include "Converters/CAudioParamConverter.h"
#include "CWorkerThreadPool.h"
#include "Audio/VST/GestureRule.h"
#include "Core/LogCapture.h"
#include "Vst3Host.h"
#include "Vst3HostObjects.h"
#include "ZekHeadlessWindows.h"
#include "ZekRunLoop.h"
#include "ZekTestStores.h"
#include "ZekX11Windows.h"
#include "Platform/ZekTestWindowClient.h"

// Last: its macros clash with names of the framework's headers.
#include <X11/Xlib.h>

namespace zek::audio_wrapper_vst3_editor_test {
namespace {

using namespace vst3;
using vst3host::Vst3Module;
using vst3host::Vst3Plugin;

constexpr std::uint64_t Ms = 1000000;

int idleWorkerCount() {
    CSyncKeeper keeper(CWorkerThreadPool::PersistentThreadsSync);
    int n = 0;
    for (CPersistentThread* t = CWorkerThreadPool::PersistentThreads.get(); t; t = t->next)
        ++n;
    return n;
}

// Threads of the process: the shared workers stay between editors, nothing else may.
int threadCount() {
    int n = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

class EditorViewTest : public testing::Test {
protected:
    void SetUp() override {
        CConsole::Console = &console;
        ASSERT_EQ(AppInit(), 0);
        loop = platform::RunLoop::current();
        platform::RunLoop::setMain(loop);
        headless = std::make_unique<platform::HeadlessWindowSystem>();
        platform::WindowSystem::setCurrent(headless.get());
        hostWindow = headless->addHostWindow({100, 100, 640, 400});
        std::string error;
        module = Vst3Module::fromFactory(CAudioWrapperVST3Factory::acquire(), error);
        ASSERT_TRUE(module) << error;
        plugin = createInstance(error);
        ASSERT_TRUE(plugin) << error;
    }
    void TearDown() override {
        if (HasFailure())
            for (auto const& line : console.texts())
                std::printf("log: %s\n", line.c_str());
        plugin.reset();
        module.reset();
        CAudioWrapperVST3RunLoop::detachAll();
        CAudioWrapperVST3RunLoop::setClock(nullptr);
        loop->pump();
        platform::WindowSystem::setCurrent(nullptr);
        headless.reset();
        platform::RunLoop::setMain(nullptr);
        AppDeinit();
        CConsole::Console = nullptr;
    }

    std::unique_ptr<Vst3Plugin> createInstance(std::string& error) {
        return Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
    }
    VstPtr<IPlugView> createEditor() {
        return VstPtr<IPlugView>::adopt(plugin->controller()->createView(kEditorViewType));
    }
    // A new editor attached to the host's window, after its first frames; null (and a failure)
    // when it does not open.
    VstPtr<IPlugView> openEditor() {
        auto view = createEditor();
        if (!view || attach(view.get()) != kResultOk) {
            ADD_FAILURE() << "the editor did not open";
            return {};
        }
        step(100);
        return view;
    }
    // Runs the render timers that came due and paints what they drew.
    void step(int ms) {
        headless->advanceTime(std::uint64_t(ms) * Ms);
        pumpMainLoop();
        pumpMainLoop();
        headless->display();
    }
    // How the host has the main loop's due work run: here, on its UI thread outside its calls.
    std::function<void()> pumpMainLoop = [this] { loop->pump(); };
    static CAudioWrapperVST3Editor* editorOf(IPlugView* view) { return static_cast<CAudioWrapperVST3Editor*>(view); }
    std::string viewList(IPlugView* view) {
        auto list = queryInterfaceAs<IZekViewList>(view);
        if (!list) return "no list";
        std::string text(std::size_t(list->getViewList(nullptr, 0)), '\0');
        if (text.empty()) return "";
        list->getViewList(text.data(), int32(text.size()));
        text.pop_back();
        return text;
    }

    // Attaches the view to the host's window, as a host opening the editor does.
    tresult attach(IPlugView* view) {
        return view->attached(reinterpret_cast<void*>(hostWindow), kPlatformTypeX11EmbedWindowID);
    }

    // Attaches the editor and has its main view report the message: the error window it
    // opened, or null.
    CWinErrorMessage* openErrorWindow(IPlugView* view, zek::CString const& message) {
        EXPECT_EQ(attach(view), kResultOk);
        step(100);
        auto* main = dynamic_cast<CView*>(editorOf(view)->getWindowRenderer()->getParent());
        if (!main) return nullptr;
        main->showError(message, zek::CString(), true);
        step(100);
        for (CObject* child : main->getChilds())
            if (auto* found = dynamic_cast<CWinErrorMessage*>(child)) return found;
        return nullptr;
    }

    // Lines logged from mark on that tell of a fault: error locations and failed look-ups.
    std::vector<std::string> faultLines(std::size_t mark = 0) {
        std::vector<std::string> faults;
        const std::vector<std::string> lines = console.texts();
        for (std::size_t i = mark; i < lines.size(); ++i)
            for (char const* sign : {"/derize/", "not found", "Unable", "WRONG", "rror"})
                if (lines[i].find(sign) != std::string::npos) {
                    faults.push_back(lines[i]);
                    break;
                }
        return faults;
    }

    // The editors' settings (the stored interface scale) stay out of the user's and the other
    // cases'.
    test::ScopedStores preferences;
    test::CaptureConsole console;
    std::shared_ptr<platform::RunLoop> loop;
    std::unique_ptr<platform::HeadlessWindowSystem> headless;
    std::uintptr_t hostWindow = 0;
    std::shared_ptr<Vst3Module> module;
    std::unique_ptr<Vst3Plugin> plugin;
};

TEST_F(EditorViewTest, OffersTheEditorForX11Only) {
    EXPECT_EQ(VstPtr<IPlugView>::adopt(plugin->controller()->createView("other")).get(), nullptr);
    auto view = createEditor();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(hostWindow), "HWND"), kResultFalse);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 640);
    EXPECT_EQ(size.getHeight(), 400);
    EXPECT_EQ(view->canResize(), kResultFalse);
}

// Sizes from the host are measured in 64 bits: extreme rectangles neither overflow nor pass as
// small ones, and an empty or inverted one is refused with the editor's size kept. A view of fixed
// size (the product's) takes no size but its own; a resizable one takes any.
TEST_F(EditorViewTest, HostSizesAreMeasuredWithoutOverflow) {
    constexpr int32 Min = std::numeric_limits<int32>::min(), Max = std::numeric_limits<int32>::max();
    auto* wrapper = dynamic_cast<CAudioWrapperVST3*>(plugin->component());
    ASSERT_NE(wrapper, nullptr);
    auto fixed = createEditor();
    ASSERT_TRUE(fixed);
    ASSERT_EQ(fixed->canResize(), kResultFalse);
    ViewRect own{};
    ASSERT_EQ(fixed->getSize(&own), kResultOk);
    const int32 w = own.getWidth(), h = own.getHeight();
    auto resizable = VstPtr<IPlugView>::adopt(CAudioWrapperVST3Editor::create(wrapper, w, h, true));
    ASSERT_TRUE(resizable);
    struct SizeCase {
        ViewRect rect;
        tresult fixedAnswer, resizableAnswer;
    };
    const SizeCase sizes[] = {
        {{0, 0, w, h}, kResultOk, kResultOk},
        {{10, 20, 10 + w, 20 + h}, kResultOk, kResultOk},
        {{0, 0, 800, 500}, kResultFalse, kResultOk},
        {{0, 0, 1, 1}, kResultFalse, kResultOk},
        {{0, 0, 100000, 100000}, kResultFalse, kResultOk},
        {{0, 0, 0, 0}, kInvalidArgument, kInvalidArgument},
        {{10, 10, 10, 300}, kInvalidArgument, kInvalidArgument},
        {{0, 0, 100, -1}, kInvalidArgument, kInvalidArgument},
        {{Max, 0, Min, 10}, kInvalidArgument, kInvalidArgument},
        {{Min, Min, Max, Max}, kResultFalse, kResultOk},
        {{0, Max, 10, Min}, kInvalidArgument, kInvalidArgument},
        // In 32 bits this width would wrap round to the view's own.
        {{Max, 0, int32(std::int64_t(Max) + w - (std::int64_t(1) << 32)), h}, kInvalidArgument, kInvalidArgument},
    };
    for (bool isFixed : {true, false}) {
        IPlugView* view = isFixed ? fixed.get() : resizable.get();
        ViewRect shown{};
        ASSERT_EQ(view->getSize(&shown), kResultOk);
        for (SizeCase const& c : sizes) {
            ViewRect rect = c.rect;
            const tresult answer = isFixed ? c.fixedAnswer : c.resizableAnswer;
            EXPECT_EQ(view->onSize(&rect), answer) << isFixed << ": " << c.rect.left << " " << c.rect.right;
            if (answer == kResultOk) shown = c.rect;
            ViewRect now{};
            ASSERT_EQ(view->getSize(&now), kResultOk);
            EXPECT_TRUE(now.left == shown.left && now.top == shown.top && now.right == shown.right &&
                        now.bottom == shown.bottom)
                << isFixed << ": " << c.rect.left << " " << c.rect.right;
        }
    }

    // With a minimum size, rectangles below it grow to it, also where the edge would overflow.
    IPlugView* view = fixed.get();
    CObject* project = wrapper->getRootObject()->findObject("shared::project");
    ASSERT_NE(project, nullptr);
    // The minimum is read on the UI thread only, and nothing processes here.
    project->markReadOnly(false);
    ASSERT_EQ(project->setAttribute("min-window-width", 400, true), 0);
    ASSERT_EQ(project->setAttribute("min-window-height", 300, true), 0);
    project->markReadOnly(true);
    struct ConstraintCase {
        ViewRect rect, expected;
    };
    const ConstraintCase constraints[] = {
        {{Min, Min, Max, Max}, {Min, Min, Max, Max}},
        {{0, 0, 100, 100}, {0, 0, 400, 300}},
        {{Max, 0, Min, 10}, {Max - 400, 0, Max, 300}},
        {{0, Max - 10, 1000, Max}, {0, Max - 300, 1000, Max}},
    };
    for (ConstraintCase const& c : constraints) {
        ViewRect rect = c.rect;
        EXPECT_EQ(view->checkSizeConstraint(&rect), kResultTrue);
        EXPECT_TRUE(rect.left == c.expected.left && rect.top == c.expected.top && rect.right == c.expected.right &&
                    rect.bottom == c.expected.bottom)
            << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
    }
}

TEST_F(EditorViewTest, AttachingShowsTheMainWindowInTheHostsWindow) {
    const std::size_t mark = console.texts().size();
    auto view = createEditor();
    ASSERT_TRUE(view);
    ASSERT_EQ(attach(view.get()), kResultOk);
    // A second attachment is refused and leaves the first tree alone.
    CObject* root = editorOf(view.get())->getEditorRoot();
    EXPECT_EQ(attach(view.get()), kResultFalse);
    EXPECT_EQ(editorOf(view.get())->getEditorRoot(), root);
    ASSERT_NE(editorOf(view.get())->getWindowRenderer(), nullptr);
    // The credit line the version history shows.
    EXPECT_EQ(std::string(root->getStringAttribute(zek::CString("plugin-tech")).getCStr()),
              "VST3 PlugIn Technology by Steinberg");
    step(100);

    ASSERT_EQ(headless->getWindows().size(), 1u);
    platform::HeadlessWindow const* window = headless->getWindows()[0];
    EXPECT_EQ(window->getParent(), hostWindow);
    EXPECT_EQ(window->getWidth(), 640);
    EXPECT_EQ(window->getHeight(), 400);
    // The theme's colours as drawn: the raised top bar (flat, as panels are by default; beside
    // the history), the panel and the status line in the hint colour, each a few levels
    // lighter for the default spotlight and panel texture.
    EXPECT_EQ(window->getPixel(388, 16) & 0xFFFFFF, 0x24282Eu) << std::hex << window->getPixel(388, 16);
    EXPECT_EQ(window->getPixel(20, 200) & 0xFFFFFF, 0x1E2125u) << std::hex << window->getPixel(20, 200);
    EXPECT_EQ(window->getPixel(300, 392) & 0xFFFFFF, 0x272C34u) << std::hex << window->getPixel(300, 392);
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

TEST_F(EditorViewTest, ListsTheNamedViewsInWindowPixels) {
    auto view = createEditor();
    ASSERT_TRUE(view);
    EXPECT_EQ(viewList(view.get()), "");
    ASSERT_EQ(attach(view.get()), kResultOk);
    step(100);
    const std::string list = viewList(view.get());
    for (char const* line : {"ui.main-window 0 0 640 400\n", "ui.main-window.top-bar 0 0 640 60\n",
                             "ui.main-window.window-status.status-line 0 380 640 20\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line << "in:\n" << list;
    EXPECT_NE(list.find("ui.main-window.top-bar.title.wordmark "), std::string::npos) << list;
    EXPECT_NE(list.find("ui.main-window.curve-editor "), std::string::npos) << list;
    EXPECT_EQ(list.find("\nwindow "), std::string::npos) << list;

    // Open windows follow the main window's views, each after a line naming its template, its
    // root view first, at the origin of its own window: the settings and, opened from its
    // button, the colour editor.
    auto opener = queryInterfaceAs<IZekWindowOpener>(view.get());
    ASSERT_TRUE(opener);
    ASSERT_EQ(opener->openWindow("ui:win-settings"), kResultOk);
    for (int i = 0; i < 10 && headless->getWindows().size() < 2; ++i)
        step(100);
    auto* main = editorOf(view.get())->getWindowRenderer()->getParent();
    auto* settings = main->getChilds()[main->getChilds().getCount() - 1].get();
    auto* colours = dynamic_cast<CView*>(settings->findObject(zek::CString(".global-row.colours-button")));
    ASSERT_NE(colours, nullptr);
    ASSERT_EQ(colours->runCommand(zek::CString("mouse-release"), nullptr), 0);
    for (int i = 0; i < 10 && headless->getWindows().size() < 3; ++i)
        step(100);
    ASSERT_EQ(headless->getWindows().size(), 3u);
    const std::string open = viewList(view.get());
    std::size_t after = open.find("ui.main-window.curve-editor ");
    for (auto [tag, shown] : {std::pair{"ui:win-settings", headless->getWindows()[1]},
                              std::pair{"ui:uicolor-editor", headless->getWindows()[2]}}) {
        SCOPED_TRACE(tag);
        const std::size_t at = open.find(std::string("\nwindow ") + tag + "\n") + 1;
        ASSERT_NE(at, 0u) << open;
        EXPECT_GT(at, after) << "listed before the views of the window it opened from";
        std::istringstream lines(open.substr(at));
        std::string line, rootName;
        int x = -1, y = -1, width = 0, height = 0;
        std::getline(lines, line);
        ASSERT_TRUE(lines >> rootName >> x >> y >> width >> height);
        EXPECT_EQ(std::vector<int>({x, y, width, height}),
                  std::vector<int>({0, 0, int(shown->getWidth()), int(shown->getHeight())}));
        // Its views follow its root's line, none before.
        const std::size_t views = open.find('\n', at + line.size() + 1) + 1;
        EXPECT_EQ(open.find(rootName + "."), views) << open;
        after = at;
    }
}

// The hovered control's hint shows in the main window's status line and nowhere else: the
// window keeps its title. When the pointer enters the status line it jumps to the top, over
// the other views, and nothing else moves.
TEST_F(EditorViewTest, HintsShowInTheStatusLineWhichJumpsWithoutMovingTheOtherViews) {
    const std::size_t mark = console.texts().size();
    auto view = openEditor();
    ASSERT_TRUE(view);
    auto* window = headless->getWindows()[0];
    CObject* main = editorOf(view.get())->getWindowRenderer()->getParent();
    CObject* hint = main->findObject(zek::CString(".window-status.status-line.hint"));
    ASSERT_NE(hint, nullptr);
    const zek::CString title = main->getStringAttribute(zek::CString("title"));
    // Text pixels: far from the panel's colour (its texture varies it by a few levels).
    auto inkIn = [&](int top) {
        const std::uint32_t panel = window->getPixel(4, top + 10);
        int ink = 0;
        for (int y = top + 4; y < top + 16; ++y)
            for (int x = 8; x < 300; ++x) {
                const std::uint32_t p = window->getPixel(x, y);
                int far = 0;
                for (int shift : {0, 8, 16})
                    far = std::max(far, std::abs(int((p >> shift) & 255) - int((panel >> shift) & 255)));
                ink += far > 48;
            }
        return ink;
    };
    EXPECT_EQ(inkIn(380), 0);

    window->moveTo(620, 18); // the bypass button
    step(100);
    EXPECT_EQ(std::string(hint->getStringAttribute(zek::CString("title")).getCStr()),
              "Switch the equaliser on or off (lit while it works).");
    EXPECT_GT(inkIn(380), 50) << "no hint drawn in the status line";
    window->moveTo(300, 347); // over the band read-outs
    step(100);
    EXPECT_EQ(std::string(hint->getStringAttribute(zek::CString("title")).getCStr()),
              "Band gain in dB: drag, turn the wheel or double-click to type.");
    EXPECT_EQ(main->getStringAttribute(zek::CString("title")), title);

    auto others = [&] {
        std::string kept;
        std::string const list = viewList(view.get());
        for (std::size_t at = 0, end; at < list.size(); at = end + 1) {
            end = list.find('\n', at);
            if (end == std::string::npos) end = list.size();
            const std::string line = list.substr(at, end - at);
            if (line.find("ui.main-window.window-status") != 0) kept += line + "\n";
        }
        return kept;
    };
    const std::string before = others();
    window->moveTo(300, 390); // into the status line
    step(100);
    EXPECT_NE(viewList(view.get()).find("ui.main-window.window-status.status-line 0 0 640 20\n"), std::string::npos);
    EXPECT_EQ(others(), before);
    window->moveTo(300, 347);
    step(100);
    EXPECT_GT(inkIn(0), 50) << "the status line with its hint is not drawn over the top bar";
    EXPECT_EQ(inkIn(380), 0);
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

// The status line, visited, lies over the top bar's upper 20 pixels. A user who moves up to the
// bypass button quickly and clicks as soon as the pointer is there switches the equaliser: the
// panel leaves at the pointer's entry, before the click, rather than at the next frame, and a
// click on the panel itself would pass through it.
TEST_F(EditorViewTest, AQuickClickOnTheTopBarUnderTheVisitedStatusLineReachesItsButton) {
    const std::size_t mark = console.texts().size();
    auto view = openEditor();
    ASSERT_TRUE(view);
    auto* window = headless->getWindows()[0];
    CObject* main = editorOf(view.get())->getWindowRenderer()->getParent();
    CObject* line = main->findObject(zek::CString(".window-status.status-line"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->getBoolAttribute(zek::CString("is-click-through")));
    for (double const expected : {1.0, 0.0}) {
        for (int y = 300; y <= 390; y += 15) {
            window->moveTo(300, y);
            step(10);
        }
        step(100);
        ASSERT_NE(viewList(view.get()).find("ui.main-window.window-status.status-line 0 0 640 20\n"), std::string::npos)
            << "the status line did not jump to the top";
        // Up to the bypass button, a motion every 5 ms, and the click at once.
        for (int y = 375; y >= 18; y -= 15) {
            window->moveTo(620 - (y - 18) / 2, y);
            step(5);
        }
        window->moveTo(620, 18);
        window->press(platform::ButtonLeft);
        window->release(platform::ButtonLeft);
        step(100);
        EXPECT_EQ(plugin->parameter(0), expected) << "the click was lost";
        window->moveTo(300, 200);
        step(100);
    }
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

// A click on the top bar's bypass button switches the equaliser off and back on, through the
// parameter the host sees; the button is lit while the equaliser works.
TEST_F(EditorViewTest, ClickingTheBypassButtonSwitchesTheBypassParameter) {
    const std::size_t mark = console.texts().size();
    auto view = openEditor();
    ASSERT_TRUE(view);
    auto* window = headless->getWindows()[0];
    const std::uint32_t lit = window->getPixel(620, 8);
    for (double const expected : {1.0, 0.0}) {
        window->moveTo(620, 18);
        window->press(platform::ButtonLeft);
        window->release(platform::ButtonLeft);
        step(100);
        EXPECT_EQ(plugin->parameter(0), expected);
        window->moveTo(300, 200);
        step(100);
        EXPECT_EQ(window->getPixel(620, 8) == lit, expected == 0.0) << std::hex << window->getPixel(620, 8);
    }
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

// The group label names the inputs of the edited group. With the shipped mid/side routing, the
// mid channel of L and R is group 1 and the side channel group 2, and each group's label names
// both inputs as that channel's pair.
TEST_F(EditorViewTest, WithTheMidSideRoutingEachGroupLabelNamesItsChannels) {
    const std::size_t mark = console.texts().size();
    auto view = openEditor();
    ASSERT_TRUE(view);
    CObject* root = editorOf(view.get())->getEditorRoot();
    auto* label = dynamic_cast<CView*>(root->findObject("ui.main-window.top-bar.group-label"));
    auto* row = dynamic_cast<CSelectorGroup*>(root->findObject("ui.main-window.top-bar.groups.edit-group"));
    auto* routing = dynamic_cast<CView*>(root->findObject("ui.main-window.top-bar.routing-button"));
    ASSERT_TRUE(label && row && routing);
    auto title = [&] { return std::string(label->getStringAttribute("title").getCStr()); };
    EXPECT_EQ(title(), "L[SUP]C[/SUP], R[SUP]D[/SUP]");

    // The routing window's Presets button chooses the second shipped preset, "Mid/Side".
    const int before = routing->getChilds().getCount();
    ASSERT_EQ(routing->runCommand("mouse-release", nullptr), 0);
    step(100);
    ASSERT_EQ(routing->getChilds().getCount(), before + 1);
    auto* presets =
        dynamic_cast<CView*>(routing->getChilds()[before]->findObject(".c.preset-row.presets-button"));
    ASSERT_NE(presets, nullptr);
    CAttributeMap choice;
    choice["list-id"] = 0;
    choice["index"] = 1;
    ASSERT_EQ(presets->runCommand("popup-result", &choice), 0);
    auto buttonTitle = [&](int i) {
        return i < row->getButtonCount()
                   ? std::string(row->getButton(i)->getStringAttribute("title").getCStr())
                   : std::string();
    };
    for (int i = 0; i < 50 && buttonTitle(1) != "Side"; ++i)
        step(100);
    ASSERT_EQ(buttonTitle(0), "Mid");
    ASSERT_EQ(buttonTitle(1), "Side");

    const std::pair<int, char const*> groups[] = {{0, "m(L & R)[SUP]C[/SUP]"}, {1, "s(L & R)[SUP]D[/SUP]"}};
    for (auto [button, names] : groups) {
        SCOPED_TRACE(buttonTitle(button));
        ASSERT_EQ(dynamic_cast<CView*>(row->getButton(button))->runCommand("mouse-release", nullptr), 0);
        step(100);
        EXPECT_EQ(row->getActiveButton(), button);
        EXPECT_EQ(title(), names);
    }
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

TEST_F(EditorViewTest, OpeningAndClosingAHundredTimesLeavesOnlyTheSharedWorkers) {
    auto view = createEditor();
    ASSERT_TRUE(view);
    int workers = -1;
    int threads = -1;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(attach(view.get()), kResultOk);
        step(60);
        ASSERT_EQ(headless->getWindows().size(), 1u);
        ASSERT_EQ(view->removed(), kResultOk);
        loop->pump();
        EXPECT_TRUE(headless->getWindows().empty());
        EXPECT_EQ(editorOf(view.get())->getEditorRoot(), nullptr);
        EXPECT_EQ(loop->pendingCount(), 0);
        // The render workers go back to the shared pool and are reused, never added to.
        if (workers < 0) workers = idleWorkerCount();
        EXPECT_EQ(idleWorkerCount(), workers);
        if (threads < 0) threads = threadCount();
        EXPECT_EQ(threadCount(), threads);
    }
    // Nothing of the editors is left on the main loop: its timers went with their trees.
    headless->advanceTime(1000 * Ms);
    EXPECT_EQ(loop->pump(), 1) << "only the window system's backstop timer";
    view.reset();
    EXPECT_FALSE(CAudioWrapperVST3Display::isHeld());
    headless->advanceTime(1000 * Ms);
    EXPECT_EQ(loop->pump(), 0);
}

// Two instances with an editor each, both open at once, then closed in turn.
TEST_F(EditorViewTest, TwoEditorsOfTwoInstancesOpenAtOnceLeaveNothingBehind) {
    std::string error;
    auto second = createInstance(error);
    ASSERT_TRUE(second) << error;
    const std::size_t mark = console.texts().size();
    const std::uintptr_t secondWindow = headless->addHostWindow({800, 100, 640, 400});
    int threads = -1;
    for (int round = 0; round < 3; ++round) {
        auto a = createEditor();
        auto b = VstPtr<IPlugView>::adopt(second->controller()->createView(kEditorViewType));
        ASSERT_TRUE(a && b);
        ASSERT_EQ(attach(a.get()), kResultOk);
        ASSERT_EQ(b->attached(reinterpret_cast<void*>(secondWindow), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        step(60);
        ASSERT_EQ(headless->getWindows().size(), 2u);
        EXPECT_NE(editorOf(a.get())->getEditorRoot(), editorOf(b.get())->getEditorRoot());
        // Both draw while the other is open.
        step(60);
        ASSERT_EQ(a->removed(), kResultOk);
        loop->pump();
        EXPECT_EQ(headless->getWindows().size(), 1u);
        step(60);
        ASSERT_EQ(b->removed(), kResultOk);
        loop->pump();
        EXPECT_TRUE(headless->getWindows().empty());
        EXPECT_EQ(loop->pendingCount(), 0);
        if (threads < 0) threads = threadCount();
        EXPECT_EQ(threadCount(), threads);
    }
    // Nothing of either editor is left on the main loop.
    headless->advanceTime(1000 * Ms);
    EXPECT_EQ(loop->pump(), 0);
    EXPECT_FALSE(CAudioWrapperVST3Display::isHeld());
    EXPECT_TRUE(faultLines(mark).empty());
}

TEST_F(EditorViewTest, AnErrorOpensTheErrorWindowWhoseButtonsCopyTheMessageAndClose) {
    const std::size_t mark = console.texts().size();
    auto view = createEditor();
    ASSERT_TRUE(view);
    const zek::CString message("Unable to read the preset.\nThe file is damaged.");
    CWinErrorMessage* error = openErrorWindow(view.get(), message);
    ASSERT_NE(error, nullptr);
    ASSERT_EQ(headless->getWindows().size(), 2u);
    EXPECT_EQ(error->getStringAttribute("title"), zek::CString("Error occurred"));
    EXPECT_TRUE(error->getIsWindowDraggable());
    platform::HeadlessWindow* window = headless->getWindows()[1];
    // The message keeps its line break: one paragraph laid out as two lines, one under the other.
    auto* text = dynamic_cast<CTextView*>(error->findObject(zek::CString(".message")));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->getEditor()->getParagraphCount(), 1);
    auto const& lines = text->getEditor()->getParagraph(0)->lines;
    ASSERT_EQ(lines.getCount(), 2);
    EXPECT_GT(lines[1].y, lines[0].y);
    auto clickOn = [&](char const* path) {
        auto* button = dynamic_cast<CView*>(error->findObject(zek::CString(path)));
        ASSERT_NE(button, nullptr) << path;
        CRectangle const& area = button->getLastTotalArea();
        window->moveTo(area.x + area.width / 2, area.y + area.height / 2);
        window->press(platform::ButtonLeft);
        window->release(platform::ButtonLeft);
        step(50);
    };
    CClipboard::setText(zek::CString("before"));
    clickOn(".button-row.copy-button");
    zek::CString copied;
    CClipboard::getText(copied);
    EXPECT_EQ(copied, message);
    // A long message wraps at the window's width and scrolls instead of running off.
    std::string longMessage;
    for (int i = 0; i < 30; ++i) longMessage += "The file is damaged. ";
    ASSERT_EQ(error->setAttribute(zek::CString("title-message"), zek::CString(longMessage.c_str()), true), 0);
    step(50);
    EXPECT_GT(text->getEditor()->getParagraph(0)->lines.getCount(), 5);
    EXPECT_LT(text->getDoubleAttribute(zek::CString("ratio-y")), 1.0);
    clickOn(".button-row.close-button");
    step(100);
    EXPECT_EQ(headless->getWindows().size(), 1u);
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

// The error window's long message scrolls with its vertical scroll bar: holding the
// arrow button down moves the text at once and then continuously until the release.
TEST_F(EditorViewTest, ALongErrorMessageScrollsWithItsScrollBar) {
    const std::size_t mark = console.texts().size();
    auto view = createEditor();
    ASSERT_TRUE(view);
    std::string message;
    for (int i = 0; i < 60; ++i) message += "The file is damaged. ";
    CWinErrorMessage* error = openErrorWindow(view.get(), zek::CString(message.c_str()));
    ASSERT_NE(error, nullptr);
    ASSERT_EQ(headless->getWindows().size(), 2u);
    auto* text = dynamic_cast<CTextView*>(error->findObject(zek::CString(".message")));
    auto* bar = dynamic_cast<CScrollerBar*>(error->findObject(zek::CString(".message.scroller-v.bar")));
    auto* vertical = dynamic_cast<CView*>(error->findObject(zek::CString(".message.scroller-v")));
    auto* horizontal = dynamic_cast<CView*>(error->findObject(zek::CString(".message.scroller-h")));
    auto* next = dynamic_cast<CView*>(error->findObject(zek::CString(".message.scroller-v.button-next")));
    ASSERT_TRUE(text && bar && vertical && horizontal && next);
    const double ratio = text->getDoubleAttribute(zek::CString("ratio-y"));
    ASSERT_LT(ratio, 1.0);
    EXPECT_NEAR(bar->getRatio(), ratio, 1e-6);
    // The wrapped text needs no horizontal bar.
    EXPECT_TRUE(vertical->isStateActive(zek::CString("shown")));
    EXPECT_FALSE(horizontal->isStateActive(zek::CString("shown")));
    EXPECT_EQ(text->getDoubleAttribute(zek::CString("offset-y")), 0.0);

    platform::HeadlessWindow* window = headless->getWindows()[1];
    CRectangle const& area = next->getLastTotalArea();
    window->moveTo(area.x + area.width / 2, area.y + area.height / 2);
    window->press(platform::ButtonLeft);
    step(50);
    const double first = text->getDoubleAttribute(zek::CString("offset-y"));
    EXPECT_NEAR(first, 0.1 * ratio, 1e-6);
    step(400);
    const double held = text->getDoubleAttribute(zek::CString("offset-y"));
    EXPECT_GT(held, first);
    window->release(platform::ButtonLeft);
    step(50);
    const double released = text->getDoubleAttribute(zek::CString("offset-y"));
    step(300);
    EXPECT_EQ(text->getDoubleAttribute(zek::CString("offset-y")), released);
    EXPECT_NEAR(bar->getOffset(), released, 1e-6);
    EXPECT_LE(released, 1.0 - ratio + 1e-9);
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

// The group's reset and copy buttons as declared: each shows "OK" at its own width for
// the declared 0.8 s, through the product's interval-timer template, then its own title
// and width again. They wait, disabled, for the group controller.
TEST_F(EditorViewTest, GroupButtonsShowOKForTheirTimeoutThenTheirTitle) {
    const std::size_t mark = console.texts().size();
    auto view = openEditor();
    ASSERT_TRUE(view);
    CObject* root = editorOf(view.get())->getEditorRoot();
    ASSERT_NE(root, nullptr);
    struct Case {
        char const* name;
        char const* title;
        char const* width;
    } const cases[] = {{"param-reset-button", "Reset", "45"}, {"param-copy-button", "Copy", "58"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = dynamic_cast<CButtonOK*>(root->findObject(zek::CString((std::string("ui.main-window.frequency-row.") + c.name).c_str())));
        ASSERT_NE(button, nullptr);
        // Enabled: the group controller they run on is declared.
        EXPECT_FALSE(button->getBoolAttribute("is-disabled"));
        const double shownWidth = button->getLastTotalArea().width;
        ASSERT_GT(shownWidth, 20.0);
        ASSERT_EQ(button->runEvent(zek::CString("show-ok-title")), 0);
        EXPECT_STREQ(button->getStringAttribute("title").getCStr(), "OK");
        EXPECT_DOUBLE_EQ(button->getDoubleAttribute("width"), shownWidth);
        step(600);
        EXPECT_STREQ(button->getStringAttribute("title").getCStr(), "OK");
        step(400);
        EXPECT_STREQ(button->getStringAttribute("title").getCStr(), c.title);
        EXPECT_STREQ(button->getStringAttribute("width").getCStr(), c.width);
        step(20); // the timer is released through a bridged event
        EXPECT_EQ(button->findObject(".ok-wait-timer"), nullptr);
        EXPECT_DOUBLE_EQ(button->getLastTotalArea().width, shownWidth);
    }
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

// A ruler's shown labels, top to bottom or left to right: title, hint and rectangle.
struct ShownLabel {
    std::string title;
    std::string hint;
    CRectangle area;
    double centreX() const { return area.x + area.width / 2; }
    double centreY() const { return area.y + area.height / 2; }
};
std::vector<ShownLabel> shownLabels(CObject* root, char const* rulerPath) {
    std::vector<ShownLabel> shown;
    auto* ruler = dynamic_cast<CRuler*>(root->findObject(zek::CString(rulerPath)));
    if (!ruler) return shown;
    for (int i = 0; i < ruler->getLabelViewCount(); ++i) {
        CView* label = ruler->getLabelView(i);
        if (label && label->getOpacity() > 0.0)
            shown.push_back({label->getStringAttribute("title").getCStr(), label->getStringAttribute("hint").getCStr(),
                             label->getLastTotalArea()});
    }
    std::sort(shown.begin(), shown.end(), [&](ShownLabel const& a, ShownLabel const& b) {
        return ruler->getIsVertical() ? a.area.y < b.area.y : a.area.x < b.area.x;
    });
    return shown;
}

// The rulers as a user reads them: the gain scale beside the curve and the output gain, each
// label level with the value it names; under each band slider its gain read-out, and its
// frequency in the frequency row; nothing outside its column or row.
TEST_F(EditorViewTest, RulersLabelTheGainScaleAndEachBandUnderItsSlider) {
    const std::size_t mark = console.texts().size();
    auto view = openEditor();
    ASSERT_TRUE(view);
    step(100);
    CObject* root = editorOf(view.get())->getEditorRoot();
    ASSERT_NE(root, nullptr);
    const std::string curve = "ui.main-window.curve-editor.curve-surface.", output = "ui.main-window.output-gain.";
    auto area = [&](std::string const& path) {
        auto* found = dynamic_cast<CView*>(root->findObject(zek::CString(path.c_str())));
        return found ? found->getLastTotalArea() : CRectangle();
    };
    auto texts = [](std::vector<ShownLabel> const& labels) {
        std::vector<std::string> out;
        for (ShownLabel const& l : labels)
            out.push_back(l.title);
        return out;
    };

    // The gain scales: every 3 dB in tenths, evenly spaced, 0 dB and +-6 dB level with the curve's
    // lines.
    const std::vector<ShownLabel> gain = shownLabels(root, (curve + "ruler-gain").c_str());
    const std::vector<ShownLabel> outGain = shownLabels(root, (output + "ruler-gain").c_str());
    EXPECT_EQ(texts(gain), (std::vector<std::string>{"12.0", "9.0", "6.0", "3.0", "0.0", "-3.0", "-6.0", "-9.0", "-12.0"}));
    EXPECT_EQ(texts(outGain), texts(gain)) << "the output gain's scale reads as the bands' does";
    ASSERT_EQ(gain.size(), 9u);
    ASSERT_EQ(outGain.size(), 9u);
    const CRectangle bands = area(curve + "band-surface");
    for (auto [line, label] : {std::pair{"plus-6-db-line", 2}, std::pair{"zero-db-line", 4}, std::pair{"minus-6-db-line", 6}})
        EXPECT_NEAR(gain[size_t(label)].centreY(), area(curve + line).y + 0.5, 1.0) << line;
    const double spacing = (gain[8].centreY() - gain[0].centreY()) / 8;
    EXPECT_GT(spacing, gain[0].area.height);
    for (std::size_t i = 0; i < gain.size(); ++i) {
        SCOPED_TRACE(gain[i].title);
        EXPECT_NEAR(gain[i].centreY(), gain[0].centreY() + double(i) * spacing, 1.0);
        EXPECT_NEAR(outGain[i].centreY(), gain[i].centreY(), 1.0);
        EXPECT_GE(gain[i].area.x, 0.0);
        EXPECT_LE(gain[i].area.x + gain[i].area.width, bands.x);
    }

    // Per band, under its slider (the centre of its hairline overlay): the gain read-out in the
    // curve frame below the sliders, the frequency in the frequency row.
    const std::vector<ShownLabel> values = shownLabels(root, (curve + "ruler-values").c_str());
    const std::vector<ShownLabel> freqs = shownLabels(root, (curve + "ruler-freqs").c_str());
    EXPECT_EQ(texts(values), std::vector<std::string>(16, "0.0"));
    EXPECT_EQ(texts(freqs), (std::vector<std::string>{"20", "32", "50", "80", "126", "200", "317", "502", "796", "1.3k",
                                                      "2.0k", "3.2k", "5.0k", "8.0k", "13k", "20k"}));
    ASSERT_EQ(values.size(), 16u);
    ASSERT_EQ(freqs.size(), 16u);
    const CRectangle row = area("ui.main-window.frequency-row"), frame = area(curve.substr(0, curve.size() - 1));
    for (int band = 0; band < 16; ++band) {
        SCOPED_TRACE(band);
        const CRectangle slider = area(curve + "band-surface.hairlines#+" + std::to_string(band));
        ASSERT_GT(slider.height, 0.0);
        const double x = slider.x + slider.width / 2;
        EXPECT_NEAR(values[band].centreX(), x, 1.0);
        EXPECT_EQ(values[band].hint, "Band gain in dB: drag, turn the wheel or double-click to type.");
        EXPECT_NEAR(freqs[band].centreX(), x, 1.0);
        EXPECT_GE(values[band].area.y, bands.y + bands.height);
        EXPECT_LE(values[band].area.y + values[band].area.height, frame.y + frame.height);
        EXPECT_GE(freqs[band].area.y, row.y);
        EXPECT_LE(freqs[band].area.y + freqs[band].area.height, row.y + row.height);
    }
    const std::vector<ShownLabel> outValue = shownLabels(root, (output + "ruler-values").c_str());
    ASSERT_EQ(texts(outValue), std::vector<std::string>{"0.0"});
    const CRectangle outSlider = area(output + "output-surface.hairlines");
    EXPECT_NEAR(outValue[0].centreX(), outSlider.x + outSlider.width / 2, 1.0);
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

// A host that keeps the X keyboard focus hands keys to the view only through onKeyDown and
// onKeyUp: characters as themselves, the keys without one as virtual key codes. Typed that way
// into a band's edit box ("55", Backspace, Left, "-", Return), they change the band.
TEST_F(EditorViewTest, KeysTheHostHandsToTheViewReachTheEditBox) {
    auto view = openEditor();
    ASSERT_TRUE(view);
    step(100);
    constexpr int Band = 3;
    const std::vector<ShownLabel> values =
        shownLabels(editorOf(view.get())->getEditorRoot(), "ui.main-window.curve-editor.curve-surface.ruler-values");
    ASSERT_EQ(values.size(), 16u);
    auto* window = headless->getWindows()[0];
    window->moveTo(int(values[Band].centreX()), int(values[Band].centreY()));
    step(20);
    for (int click = 1; click <= 2; ++click) {
        window->press(platform::ButtonLeft, click);
        window->release(platform::ButtonLeft, click);
        step(20);
    }
    step(100);
    struct Key {
        char16 character;
        int16 virtualKey;
    };
    for (Key const key : {Key{'5', 0}, Key{'5', 0}, Key{0, KEY_BACK}, Key{0, KEY_LEFT}, Key{'-', 0}, Key{0, KEY_RETURN}}) {
        SCOPED_TRACE(key.virtualKey);
        EXPECT_EQ(view->onKeyDown(key.character, key.virtualKey, 0), kResultTrue);
        // Return closes the box: its release finds no window that takes keys.
        view->onKeyUp(key.character, key.virtualKey, 0);
        step(20);
    }
    step(100);
    // Band gain "1EQ<n>" is the host's parameter n + 1.
    EXPECT_EQ(plugin->parameterText(Band + 1, plugin->parameter(Band + 1)), "-5.0");
}

// A band the host automates lays the band surface out again: every square of the window that
// the editor paints again lies in the curve editor that holds the surface and its rulers, and
// the idle editor around it paints nothing.
TEST_F(EditorViewTest, ABandChangeFromTheHostRepaintsOnlyTheCurveEditor) {
    auto view = createEditor();
    ASSERT_TRUE(view);
    ASSERT_EQ(attach(view.get()), kResultOk);
    ASSERT_TRUE(plugin->setupProcessing(48000, 512, kSample32));
    ASSERT_TRUE(plugin->start());
    std::vector<float> in(512), out(512);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    auto* window = headless->getWindows()[0];
    // Host ticks with a block of audio each; the squares they paint, by (column, row).
    auto paintedSquares = [&](int ticks) {
        std::set<std::pair<int, int>> squares;
        for (int i = 0; i < ticks; ++i) {
            EXPECT_TRUE(plugin->process(512, ins, outs)) << plugin->error();
            headless->advanceTime(25 * Ms);
            loop->pump();
            loop->pump();
            squares.insert(window->getInvalidSquares().begin(), window->getInvalidSquares().end());
            headless->display();
        }
        return squares;
    };
    paintedSquares(40);
    ASSERT_EQ(paintedSquares(10), (std::set<std::pair<int, int>>{})) << "the idle editor paints";

    constexpr int Band = 3;
    CObject* root = editorOf(view.get())->getEditorRoot();
    const std::string curve = "ui.main-window.curve-editor.curve-surface.";
    auto* editor = dynamic_cast<CView*>(root->findObject(zek::CString("ui.main-window.curve-editor")));
    ASSERT_NE(editor, nullptr);
    const CRectangle area = editor->getLastTotalArea();
    const int firstColumn = int(area.x) / platform::SquareSize;
    const int lastColumn = int(std::ceil(area.x + area.width) - 1) / platform::SquareSize;
    const int firstRow = int(area.y) / platform::SquareSize;
    const int lastRow = int(std::ceil(area.y + area.height) - 1) / platform::SquareSize;

    // As a host plays automation back: the controller's value and the point in the next block.
    // The first change after the editor opened lays the surface out once.
    ASSERT_TRUE(plugin->setParameter(Band + 1, 0.8));
    paintedSquares(10);
    ASSERT_TRUE(plugin->setParameter(Band + 1, 0.9));
    const std::set<std::pair<int, int>> squares = paintedSquares(10);
    long pixels = 0;
    for (auto const& [column, row] : squares) {
        EXPECT_GE(column, firstColumn) << "row " << row;
        EXPECT_LE(column, lastColumn) << "row " << row;
        EXPECT_GE(row, firstRow) << "column " << column;
        EXPECT_LE(row, lastRow) << "column " << column;
        pixels += long(std::min(platform::SquareSize, window->getWidth() - column * platform::SquareSize)) *
                  std::min(platform::SquareSize, window->getHeight() - row * platform::SquareSize);
    }
    EXPECT_GT(pixels, 0);
    EXPECT_EQ(shownLabels(root, (curve + "ruler-values").c_str())[Band].title,
              plugin->parameterText(Band + 1, 0.9));
    // What was spared would have been drawn with the same pixels: after changes to the ends of
    // the range and back, the window is what a redraw of every view gives.
    for (double const value : {0.0, 1.0, 0.3, 0.9}) {
        ASSERT_TRUE(plugin->setParameter(Band + 1, value));
        paintedSquares(2);
    }
    const std::vector<std::uint8_t> partly = window->getPixels();
    auto* main = dynamic_cast<CViewBasePlacement*>(editorOf(view.get())->getWindowRenderer()->getRootView());
    ASSERT_NE(main, nullptr);
    main->redrawAllChilds();
    main->redrawAll();
    paintedSquares(2);
    EXPECT_TRUE(window->getPixels() == partly);
}

// A host renders faster than real time with 16 bands automated in every block, and the editor
// opens in the middle of it: once the render is over, the editor shows every band's last value.
TEST_F(EditorViewTest, AnEditorOpenedInTheMiddleOfARenderShowsEveryBandsLastValue) {
    constexpr int Bands = 16, Blocks = 480, OpenAt = Blocks / 3;
    auto valueOf = [](int block, int band) { return 0.1 + 0.8 * ((block * 7 + band * 13) % 101) / 100.0; };
    ASSERT_TRUE(plugin->setupProcessing(48000, 128, kSample32, kOffline));
    ASSERT_TRUE(plugin->start());
    std::atomic<int> rendered{0};
    std::thread render([&] {
        std::vector<float> in(128, 0.1f), out(128);
        const float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out.data(), out.data()};
        for (int block = 0; block < Blocks; ++block) {
            // Band gain "1EQ<n>" is the host's parameter n + 1.
            for (int band = 0; band < Bands; ++band)
                EXPECT_TRUE(plugin->nextChanges().addChange(ParamID(band + 1), 0, valueOf(block, band)));
            EXPECT_TRUE(plugin->process(128, ins, outs)) << plugin->error();
            ++rendered;
        }
    });
    while (rendered < OpenAt)
        std::this_thread::yield();
    auto view = createEditor();
    ASSERT_TRUE(view);
    EXPECT_EQ(attach(view.get()), kResultOk);
    while (rendered < Blocks)
        step(25);
    render.join();
    CObject* root = editorOf(view.get())->getEditorRoot();
    const std::string values = "ui.main-window.curve-editor.curve-surface.ruler-values";
    auto shown = [&] {
        std::vector<std::string> texts;
        for (ShownLabel const& label : shownLabels(root, values.c_str()))
            texts.push_back(label.title);
        return texts;
    };
    std::vector<std::string> last;
    for (int band = 0; band < Bands; ++band)
        last.push_back(plugin->parameterText(ParamID(band + 1), valueOf(Blocks - 1, band)));
    for (int turn = 0; turn < 40 && shown() != last; ++turn)
        step(25);
    EXPECT_EQ(shown(), last);
}

// A host frame whose run loop keeps what the view registers.
class RecordingFrame : public VstObject<IPlugFrame, IRunLoop> {
public:
    tresult resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
    tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) override {
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult unregisterEventHandler(IEventHandler* handler) override {
        for (auto it = handlers.begin(); it != handlers.end(); ++it)
            if (it->first == handler) {
                handlers.erase(it);
                return kResultOk;
            }
        return kResultFalse;
    }
    tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) override {
        timers.push_back(handler);
        interval = milliseconds;
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler* handler) override {
        std::erase(timers, handler);
        return kResultOk;
    }
    // Calls every timer once, as a host does when they are due; a timer may register itself
    // again from its call.
    void fireTimers() {
        for (ITimerHandler* timer : std::vector<ITimerHandler*>(timers))
            timer->onTimer();
    }
    std::vector<std::pair<IEventHandler*, FileDescriptor>> handlers;
    std::vector<ITimerHandler*> timers;
    TimerInterval interval = 0;
};

// Driven by the host's timer alone: while the editor is open the timer comes at the interval of
// the editor's frame timer (40 frames a second by default), and a band the host sets is on
// screen after the next tick.
TEST_F(EditorViewTest, TheHostTimerComesAtTheFrameRateAndEachTickDrawsWhatCameDue) {
    auto frame = VstPtr<RecordingFrame>::adopt(new RecordingFrame);
    auto view = createEditor();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
    ASSERT_EQ(attach(view.get()), kResultOk);
    auto* window = headless->getWindows()[0];
    auto tick = [&] {
        headless->advanceTime(25 * Ms);
        frame->fireTimers();
        headless->display();
    };
    for (int i = 0; i < 40; ++i)
        tick();
    ASSERT_EQ(frame->timers.size(), 1u);
    EXPECT_EQ(frame->interval, 25u);

    constexpr int Band = 3;
    // The first change after the editor opened lays the surface out once.
    ASSERT_TRUE(plugin->setParameter(Band + 1, 0.8));
    for (int i = 0; i < 10; ++i)
        tick();
    const std::vector<std::uint8_t> before = window->getPixels();
    ASSERT_TRUE(plugin->setParameter(Band + 1, 0.3));
    tick();
    EXPECT_FALSE(window->getPixels() == before) << "the change waits for a later tick";

    ASSERT_EQ(view->removed(), kResultOk);
    ASSERT_EQ(view->setFrame(nullptr), kResultOk);
    EXPECT_TRUE(frame->timers.empty());
}

// Our tools open the editor's windows by template name: only templates of windows of their own
// are listed and opened, a second opening leaves the one window, and closing takes it down.
TEST_F(EditorViewTest, OpensAndClosesAnyWindowByItsTemplateName) {
    auto view = createEditor();
    ASSERT_TRUE(view);
    auto opener = queryInterfaceAs<IZekWindowOpener>(view.get());
    ASSERT_TRUE(opener);
    EXPECT_EQ(opener->openWindow("ui:win-settings"), kResultFalse);
    EXPECT_EQ(opener->getWindowTemplates(nullptr, 0), 1);
    ASSERT_EQ(attach(view.get()), kResultOk);
    step(100);

    std::string list(std::size_t(opener->getWindowTemplates(nullptr, 0)), '\0');
    opener->getWindowTemplates(list.data(), int32(list.size()));
    for (char const* name : {"ui:win-settings\n", "ui:win-global-settings\n", "ui:win-error-message\n"})
        EXPECT_NE(list.find(name), std::string::npos) << name << "in:\n" << list;
    // Popups that hang on a control, and templates of views.
    for (char const* name : {"ui:window-app-popup-list\n", "ui:virtual-keyboard\n", "ui:button\n"})
        EXPECT_EQ(list.find(name), std::string::npos) << name << "in:\n" << list;
    char cut[5];
    EXPECT_EQ(opener->getWindowTemplates(cut, sizeof cut), int32(list.size()));
    EXPECT_EQ(std::string(cut), list.substr(0, 4));

    for (FIDString wrong : {"ui:button", "ui:window-app-popup-list", "ui:no-such-template", ""})
        EXPECT_EQ(opener->openWindow(wrong), kInvalidArgument) << wrong;
    EXPECT_EQ(opener->openWindow(nullptr), kInvalidArgument);
    EXPECT_EQ(opener->closeWindow("ui:win-settings"), kResultFalse);
    ASSERT_EQ(headless->getWindows().size(), 1u);

    ASSERT_EQ(opener->openWindow("ui:win-settings"), kResultOk);
    for (int i = 0; i < 10 && headless->getWindows().size() < 2; ++i)
        step(100);
    ASSERT_EQ(headless->getWindows().size(), 2u);
    EXPECT_EQ(headless->getWindows()[1]->getWidth(), 344);
    // The headless system has no X windows.
    EXPECT_EQ(opener->getWindowId("ui:win-settings"), 0u);
    EXPECT_EQ(opener->openWindow("ui:win-settings"), kResultOk);
    step(100);
    EXPECT_EQ(headless->getWindows().size(), 2u);

    EXPECT_EQ(opener->closeWindow("ui:win-settings"), kResultOk);
    for (int i = 0; i < 10 && headless->getWindows().size() > 1; ++i)
        step(100);
    EXPECT_EQ(headless->getWindows().size(), 1u);
}

// The scale chosen for the editor applies from the next opening of an editor on: the stored
// scale 1.5 makes the next view 960 by 600. A scale the editor cannot open at is not stored.
TEST_F(EditorViewTest, ANewEditorOpensAtTheStoredInterfaceScale) {
    auto view = createEditor();
    ASSERT_TRUE(view);
    auto opener = queryInterfaceAs<IZekWindowOpener>(view.get());
    ASSERT_TRUE(opener);
    EXPECT_EQ(opener->setInterfaceScale(1.5), kResultFalse);
    EXPECT_EQ(opener->getInterfaceScale(), 0.0);
    ASSERT_EQ(attach(view.get()), kResultOk);
    step(100);
    const double before = opener->getInterfaceScale();
    EXPECT_GT(before, 0.0);
    for (double wrong : {0.0, -1.5, std::nan(""), HUGE_VAL})
        EXPECT_EQ(opener->setInterfaceScale(wrong), kInvalidArgument) << wrong;
    EXPECT_EQ(opener->getInterfaceScale(), before);
    ASSERT_EQ(opener->setInterfaceScale(1.5), kResultOk);
    EXPECT_EQ(opener->getInterfaceScale(), 1.5);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 640) << "the open editor keeps its scale";
    EXPECT_EQ(view->removed(), kResultOk);
    view.reset();

    auto next = createEditor();
    ASSERT_TRUE(next);
    ASSERT_EQ(next->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 960);
    EXPECT_EQ(size.getHeight(), 600);
    ASSERT_EQ(attach(next.get()), kResultOk);
    step(100);
    ASSERT_FALSE(headless->getWindows().empty());
    EXPECT_EQ(headless->getWindows()[0]->getWidth(), 960);
}

TEST_F(EditorViewTest, OnX11TheHostsRunLoopWatchesTheConnectionWhileAttached) {
    auto hostSystem = platform::X11WindowSystem::open();
    if (!hostSystem) GTEST_SKIP() << "no X display (set DISPLAY, or run under xvfb-run)";
    platform::WindowSystem::setCurrent(nullptr);
    platform::RecordingClient hostClient;
    auto hostWindow = hostSystem->createOwnWindow({{0, 0, 640, 400}}, hostClient);
    ASSERT_TRUE(hostWindow);
    auto parent = reinterpret_cast<void*>(platform::X11WindowSystem::getWindowId(*hostWindow));
    auto frame = VstPtr<RecordingFrame>::adopt(new RecordingFrame);

    auto view = createEditor();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
    ASSERT_EQ(frame->timers.size(), 1u) << "the main loop's driver";
    EXPECT_TRUE(frame->handlers.empty());
    ASSERT_EQ(view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_EQ(frame->handlers.size(), 1u);
    EXPECT_GE(frame->handlers[0].second, 0);
    // The host calls in when the connection is readable, and the timer when due: neither waits.
    frame->handlers[0].first->onFDIsSet(frame->handlers[0].second);
    frame->fireTimers();

    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(frame->handlers.empty());
    ASSERT_EQ(view->setFrame(nullptr), kResultOk);
    EXPECT_TRUE(frame->timers.empty());
    view.reset();
    EXPECT_FALSE(CAudioWrapperVST3Display::isHeld());
    EXPECT_EQ(platform::WindowSystem::current(), nullptr);
}

// The editor in a real X server's window, opened and closed a hundred times, then two
// at once: afterwards the host's window has no child, the host's run loop holds
// neither timer nor watched connection, and no thread was added.
TEST_F(EditorViewTest, OnX11AHundredEditorsAndTwoAtOnceLeaveNoWindowTimerOrThread) {
    auto hostSystem = platform::X11WindowSystem::open();
    if (!hostSystem) GTEST_SKIP() << "no X display (set DISPLAY, or run under xvfb-run)";
    platform::WindowSystem::setCurrent(nullptr);
    Display* query = XOpenDisplay(nullptr);
    ASSERT_NE(query, nullptr);
    platform::RecordingClient hostClient;
    auto windowA = hostSystem->createOwnWindow({{0, 0, 640, 400}}, hostClient);
    auto windowB = hostSystem->createOwnWindow({{700, 0, 640, 400}}, hostClient);
    ASSERT_TRUE(windowA && windowB);
    const unsigned long parentA = platform::X11WindowSystem::getWindowId(*windowA);
    const unsigned long parentB = platform::X11WindowSystem::getWindowId(*windowB);
    auto children = [&](unsigned long window) {
        XSync(query, False);
        ::Window rootWindow = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        XQueryTree(query, window, &rootWindow, &parent, &list, &count);
        if (list) XFree(list);
        return int(count);
    };
    // Runs what the host's loop would: every watched connection and every timer.
    auto serve = [](RecordingFrame& frame) {
        for (int i = 0; i < 5; ++i) {
            for (auto const& [handler, fd] : frame.handlers)
                handler->onFDIsSet(fd);
            frame.fireTimers();
        }
    };
    std::string error;
    auto second = createInstance(error);
    ASSERT_TRUE(second) << error;
    const std::size_t mark = console.texts().size();

    int threads = -1;
    auto frame = VstPtr<RecordingFrame>::adopt(new RecordingFrame);
    for (int i = 0; i < 100; ++i) {
        auto view = createEditor();
        ASSERT_TRUE(view);
        ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parentA), kPlatformTypeX11EmbedWindowID), kResultOk);
        serve(*frame.get());
        ASSERT_EQ(children(parentA), 1);
        ASSERT_EQ(view->removed(), kResultOk);
        ASSERT_EQ(view->setFrame(nullptr), kResultOk);
        view.reset();
        EXPECT_EQ(children(parentA), 0);
        EXPECT_TRUE(frame->handlers.empty());
        EXPECT_TRUE(frame->timers.empty());
        EXPECT_EQ(loop->pendingCount(), 0);
        if (threads < 0) threads = threadCount();
        EXPECT_EQ(threadCount(), threads);
    }

    auto frameB = VstPtr<RecordingFrame>::adopt(new RecordingFrame);
    auto a = createEditor();
    auto b = VstPtr<IPlugView>::adopt(second->controller()->createView(kEditorViewType));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->setFrame(frame.get()), kResultOk);
    ASSERT_EQ(b->setFrame(frameB.get()), kResultOk);
    ASSERT_EQ(a->attached(reinterpret_cast<void*>(parentA), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_EQ(b->attached(reinterpret_cast<void*>(parentB), kPlatformTypeX11EmbedWindowID), kResultOk);
    serve(*frame.get());
    serve(*frameB.get());
    EXPECT_EQ(children(parentA), 1);
    EXPECT_EQ(children(parentB), 1);
    for (auto* view : {a.get(), b.get()}) {
        ASSERT_EQ(view->removed(), kResultOk);
        ASSERT_EQ(view->setFrame(nullptr), kResultOk);
    }
    a.reset();
    b.reset();
    EXPECT_EQ(children(parentA), 0);
    EXPECT_EQ(children(parentB), 0);
    EXPECT_TRUE(frame->timers.empty() && frameB->timers.empty());
    EXPECT_TRUE(frame->handlers.empty() && frameB->handlers.empty());
    EXPECT_EQ(threadCount(), threads);
    EXPECT_FALSE(CAudioWrapperVST3Display::isHeld());
    second.reset();
    XCloseDisplay(query);
    EXPECT_TRUE(faultLines(mark).empty());
}

TEST_F(EditorViewTest, WithoutADisplayThereIsNoEditorAndTheLogSaysWhy) {
    platform::WindowSystem::setCurrent(nullptr);
    const std::size_t mark = console.texts().size();
    char const* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    auto view = createEditor();
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_FALSE(view);
    EXPECT_FALSE(CAudioWrapperVST3Display::isHeld());
    ASSERT_EQ(console.texts().size(), mark + 1);
    EXPECT_EQ(console.texts()[mark], "Tamsel ZIZ: no editor: DISPLAY is not set");
    // The instance goes on processing.
    EXPECT_TRUE(plugin->setupProcessing(48000, 512, kSample32));
}


// A patch of a window's pixels: the sum of its colour channels and how many colours it holds.
struct Patch {
    int x, y, width, height;
};
struct PatchLook {
    long long sum = 0;
    std::size_t colours = 0;
};
PatchLook lookAt(platform::HeadlessWindow const* window, Patch const& patch) {
    PatchLook look;
    std::set<std::uint32_t> colours;
    for (int y = patch.y; y < patch.y + patch.height; ++y)
        for (int x = patch.x; x < patch.x + patch.width; ++x) {
            const std::uint32_t pixel = window->getPixel(x, y) & 0xFFFFFF;
            look.sum += (pixel >> 16) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
            colours.insert(pixel);
        }
    look.colours = colours.size();
    return look;
}

// The settings window's four style switches each change what the open windows show, at
// once: the spotlight lights the upper left, textures put noise on the panels, panels that
// are not flat take their gradient and shadows lie under the band knobs, but not between the
// group buttons, which touch. With every decoration off the plain patches are one colour
// each, and switching one back off gives the plain window again.
TEST_F(EditorViewTest, StyleSwitchesVisiblyChangeEveryOpenWindow) {
    const std::size_t mark = console.texts().size();
    auto view = openEditor();
    ASSERT_TRUE(view);
    auto opener = queryInterfaceAs<IZekWindowOpener>(view.get());
    ASSERT_TRUE(opener);
    ASSERT_EQ(opener->openWindow("ui:win-settings"), kResultOk);
    for (int i = 0; i < 10 && headless->getWindows().size() < 2; ++i)
        step(100);
    ASSERT_EQ(headless->getWindows().size(), 2u);
    platform::HeadlessWindow const* main = headless->getWindows()[0];
    platform::HeadlessWindow const* settings = headless->getWindows()[1];
    CObject* root = editorOf(view.get())->getEditorRoot();
    auto set = [&](char const* name, bool on) {
        cptr<CSharedAttribute*> shared;
        ASSERT_EQ(root->findObjectChecked(shared, zek::CString((std::string("ui.global-data.") + name).c_str())), 0);
        ASSERT_EQ(shared->setValue(zek::CString(on ? "true" : "false")), 0);
        ASSERT_EQ(shared->onUpdate(), 0);
        step(100);
    };
    set("ui-flat-panels", true);
    for (char const* name : {"ui-shadows", "ui-spotlight", "ui-textures"})
        set(name, false);

    // Plain patches: the top bar right of the channel list, the curve between two bands,
    // the status line, the settings window's title bar and its foot; under the first band
    // knob.
    const Patch topBar{437, 2, 6, 28}, curve{138, 88, 14, 40}, status{500, 384, 128, 12}, title{100, 4, 120, 20},
                body{12, 258, 320, 8}, knob{56, 204, 16, 6}, groupRows{560, 42, 78, 6};
    struct Case {
        char const* name;
        bool decoratedWhenOn;
        platform::HeadlessWindow const* window;
        Patch patch;
        bool isShadow; // darkens a patch that is not plain; the others lighten a plain one
    } const cases[] = {
        {"ui-spotlight", true, main, curve, false},      {"ui-spotlight", true, settings, body, false},
        {"ui-textures", true, main, status, false},
        {"ui-textures", true, settings, body, false},    {"ui-flat-panels", false, main, topBar, false},
        {"ui-flat-panels", false, settings, title, false}, {"ui-shadows", true, main, knob, true},
    };
    for (Case const& c : cases) {
        const PatchLook plain = lookAt(c.window, c.patch);
        set(c.name, c.decoratedWhenOn);
        const PatchLook decorated = lookAt(c.window, c.patch);
        if (c.isShadow) {
            EXPECT_LT(decorated.sum, plain.sum) << c.name;
        } else {
            EXPECT_EQ(plain.colours, 1u) << c.name << " leaves a decoration";
            EXPECT_GT(decorated.sum, plain.sum) << c.name;
            EXPECT_GT(decorated.colours, 1u) << c.name;
        }
        set(c.name, !c.decoratedWhenOn);
        const PatchLook again = lookAt(c.window, c.patch);
        EXPECT_EQ(again.sum, plain.sum) << c.name;
        EXPECT_EQ(again.colours, plain.colours) << c.name;
    }
    // The group buttons cast no shadow: it would mark their neighbours' corners.
    const PatchLook rows = lookAt(main, groupRows);
    set("ui-shadows", true);
    EXPECT_EQ(lookAt(main, groupRows).sum, rows.sum) << "shadows mark where the group buttons meet";
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

// While the modal error window is open, a veil in the theme's blocker colour dims the main
// window it blocks; closing the error window lifts it.
TEST_F(EditorViewTest, AModalWindowDimsTheWindowItBlocks) {
    const std::size_t mark = console.texts().size();
    auto view = openEditor();
    ASSERT_TRUE(view);
    platform::HeadlessWindow const* main = headless->getWindows()[0];
    const Patch topBar{200, 2, 240, 28}, curve{140, 60, 300, 200};
    const PatchLook bar = lookAt(main, topBar), plain = lookAt(main, curve);
    auto* mainView = dynamic_cast<CView*>(editorOf(view.get())->getWindowRenderer()->getParent());
    ASSERT_NE(mainView, nullptr);
    mainView->showError(zek::CString("The file is damaged."), zek::CString(), true);
    step(100);
    CWinErrorMessage* error = nullptr;
    for (CObject* child : mainView->getChilds())
        if (auto* found = dynamic_cast<CWinErrorMessage*>(child)) error = found;
    ASSERT_NE(error, nullptr);
    EXPECT_LT(lookAt(main, topBar).sum, bar.sum * 3 / 4);
    EXPECT_LT(lookAt(main, curve).sum, plain.sum * 3 / 4);
    ASSERT_EQ(error->runEvent(zek::CString("close-window")), 0);
    step(100);
    EXPECT_EQ(headless->getWindows().size(), 1u);
    EXPECT_EQ(lookAt(main, topBar).sum, bar.sum);
    EXPECT_EQ(lookAt(main, curve).sum, plain.sum);
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}


// The first view named name below o, or null.
CObject* findNamed(CObject* o, char const* name) {
    if (o->getName() == zek::CString(name)) return o;
    for (auto const& child : o->getChilds())
        if (CObject* found = findNamed(child.get(), name)) return found;
    return nullptr;
}

// Settings, UI colors, Light; a band value typed; undone twice and redone twice: after each
// step the selector names the scheme the editor draws, and a new editor opens with that scheme,
// its selector naming it too.
TEST_F(EditorViewTest, UndoAndRedoOfASchemeKeepItsNameWithItsColours) {
    auto view = openEditor();
    ASSERT_TRUE(view);
    // The status line's middle: dark in the dark scheme, light in the light one.
    const Patch status{200, 384, 240, 12};
    auto isLight = [&] { return lookAt(headless->getWindows()[0], status).sum > 3LL * 170 * 240 * 12; };
    auto openSettings = [&](IPlugView* editor) -> CObject* {
        auto opener = queryInterfaceAs<IZekWindowOpener>(editor);
        if (!opener || opener->openWindow("ui:win-settings") != kResultOk) return nullptr;
        step(100);
        return findNamed(editorOf(editor)->getEditorRoot(), "uicolor-selector");
    };
    auto named = [](CObject* selector) { return std::string(selector->getStringAttribute(zek::CString("title")).getCStr()); };
    CObject* selector = openSettings(view.get());
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(named(selector), "Dark");
    ASSERT_FALSE(isLight());

    CAttributeMap choice;
    choice[zek::CString("selected-list")].assignOptimal(zek::CString("preset-list"));
    choice[zek::CString("selected-index")].assignOptimal(zek::CString("1"));
    ASSERT_EQ(selector->runEvent(zek::CString("popup-result"), choice), 0);
    step(100);
    step(100);
    EXPECT_EQ(named(selector), "Light");
    EXPECT_TRUE(isLight());

    // A band value typed into its read-out.
    CObject* root = editorOf(view.get())->getEditorRoot();
    CObject* values = root->findObject(zek::CString("ui.main-window.curve-editor.curve-surface.ruler-values"));
    ASSERT_NE(values, nullptr);
    CReadOut* band = nullptr;
    for (auto const& child : values->getChilds())
        if ((band = dynamic_cast<CReadOut*>(child.get()))) break;
    ASSERT_NE(band, nullptr);
    ASSERT_EQ(band->setAttribute(zek::CString("title"), zek::CString("3.5"), true), 0);
    ASSERT_EQ(band->handleTextChange(), 0);
    step(100);

    auto press = [&](char const* button) {
        auto* b = dynamic_cast<CView*>(root->findObject(zek::CString("ui.main-window.top-bar.history.") + button));
        ASSERT_NE(b, nullptr) << button;
        ASSERT_EQ(b->runCommand(zek::CString("mouse-release"), nullptr), 0) << button;
        step(100);
        step(100);
    };
    struct Step {
        char const* button;
        char const* scheme;
    } const steps[] = {{"button-undo", "Light"}, {"button-undo", "Dark"}, {"button-redo", "Light"}};
    for (Step const& s : steps) {
        SCOPED_TRACE(std::string(s.button) + " to " + s.scheme);
        ASSERT_NO_FATAL_FAILURE(press(s.button));
        EXPECT_EQ(named(selector), s.scheme);
        EXPECT_EQ(isLight(), std::string(s.scheme) == "Light");
    }
    ASSERT_NO_FATAL_FAILURE(press("button-undo"));
    EXPECT_EQ(named(selector), "Dark");
    EXPECT_FALSE(isLight());

    // A new editor opens dark, and its selector says so.
    EXPECT_EQ(view->removed(), kResultOk);
    view.reset();
    step(100);
    view = openEditor();
    ASSERT_TRUE(view);
    EXPECT_FALSE(isLight());
    selector = openSettings(view.get());
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(named(selector), "Dark");
}

// The routing window's Outputs column as the audio hears it. The inputs hold steady levels, the
// left 0.25 and the right -0.5, so that each output's settled level names the input it plays.
class OutputRoutingTest : public EditorViewTest {
protected:
    using Levels = std::vector<double>;
    static constexpr double Left = 0.25, Right = -0.5;

    // A stereo instance with the declared routing, its editor and the routing window.
    void SetUp() override {
        EditorViewTest::SetUp();
        ASSERT_TRUE(plugin->setMainChannels(2, 2)) << plugin->error();
        view = openEditor();
        ASSERT_TRUE(view);
        routing = openFromMainWindow("routing-button");
        ASSERT_NE(routing, nullptr);
    }
    void TearDown() override {
        view.reset();
        EditorViewTest::TearDown();
    }
    CObject* mainWindow() { return editorOf(view.get())->getEditorRoot()->findObject("ui.main-window"); }
    CView* openFromMainWindow(char const* button) {
        return openFrom(dynamic_cast<CView*>(mainWindow()->findObject(zek::CString(".top-bar.") + button)));
    }
    // The window a click on the button opened, or null.
    CView* openFrom(CView* button) {
        if (!button) return nullptr;
        const int before = button->getChilds().getCount();
        if (button->runCommand("mouse-release", nullptr) != 0) return nullptr;
        step(100);
        return button->getChilds().getCount() > before ? dynamic_cast<CView*>(button->getChilds()[before].get())
                                                       : nullptr;
    }
    // The choice of item (0 "off", 1 "C", 2 "D" ...) from the popup of the output's button.
    void choose(int output, int item) {
        CObject* button = routing->findObject(zek::CString(".c.outputs.routing.object") + zek::CString::itos(output) +
                                              ".button");
        ASSERT_NE(button, nullptr);
        CAttributeMap result;
        result["index"] = item;
        ASSERT_EQ(button->runEvent("popup-result", result), 0);
        step(100);
    }
    // Types name into the first field of the naming window that the routing window's button
    // opens.
    void typeName(char const* button, char const* name) {
        CView* window =
            openFrom(dynamic_cast<CView*>(routing->findObject(zek::CString(".c.preset-row.") + button)));
        ASSERT_NE(window, nullptr);
        std::function<CReadOut*(CObject*)> field = [&](CObject* o) -> CReadOut* {
            if (auto* readOut = dynamic_cast<CReadOut*>(o)) return readOut;
            for (auto const& child : o->getChilds())
                if (CReadOut* found = field(child.get())) return found;
            return nullptr;
        };
        CReadOut* first = field(window);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->setAttribute(zek::CString("title"), zek::CString(name), true), 0);
        ASSERT_EQ(first->handleTextChange(), 0);
        step(100);
    }
    // The title of the output's button.
    std::string shown(int output) {
        CObject* button = routing->findObject(zek::CString(".c.outputs.routing.object") + zek::CString::itos(output) +
                                              ".button");
        return button ? std::string(button->getStringAttribute("title").getCStr()) : "(none)";
    }
    // Runs the command of the view at path below from (a click by default) and lets it act.
    void press(CObject* from, char const* path, CAttributeMap* args = nullptr, char const* command = "mouse-release") {
        auto* target = dynamic_cast<CView*>(from->findObject(zek::CString(path)));
        ASSERT_NE(target, nullptr) << path;
        ASSERT_EQ(target->runCommand(zek::CString(command), args), 0) << path;
        step(100);
        step(100);
    }
    // Each output's level once the instance has settled, to 0.0001.
    static Levels played(Vst3Plugin& p) {
        if (!p.running()) {
            EXPECT_TRUE(p.setupProcessing(48000, 512, kSample32)) << p.error();
            EXPECT_TRUE(p.start()) << p.error();
        }
        std::vector<float> in0(512, float(Left)), in1(512, float(Right)), out0(512), out1(512);
        const float* in[2] = {in0.data(), in1.data()};
        float* out[2] = {out0.data(), out1.data()};
        for (int b = 0; b < 16; ++b)
            EXPECT_TRUE(p.process(512, in, out)) << p.error();
        return {std::round(out0.back() * 1e4) / 1e4, std::round(out1.back() * 1e4) / 1e4};
    }
    // The instance's output routing, element by element.
    static std::vector<double> outRouting(Vst3Plugin& p) {
        auto* wrapper = dynamic_cast<CAudioWrapperVST3*>(p.component());
        CObject* collector = wrapper ? wrapper->getRootObject()->findObject("plugin.param-collector") : nullptr;
        std::vector<double> values;
        if (auto* params = dynamic_cast<CAudioParamCollector*>(collector)) {
            CAudioParam& param = params->getParam("plugin.modMain.io-params.out-routing");
            CSyncKeeper keep(param.getLock());
            for (int e = 0; e < 8; ++e)
                values.push_back(param.getStorage().getElementValue(0, e, -1.0));
        }
        return values;
    }

    VstPtr<IPlugView> view;
    CView* routing = nullptr;
};

// The right input's channel chosen for the first output puts the right input on both outputs;
// "off" silences the first output; undo, one step a choice, brings the routing back.
TEST_F(OutputRoutingTest, TheChannelChosenForAnOutputIsWhatItPlays) {
    const std::size_t mark = console.texts().size();
    EXPECT_EQ(played(*plugin), (Levels{Left, Right}));
    EXPECT_EQ(shown(0), "C");
    struct Step {
        char const* what;
        std::function<void()> act;
        Levels levels;
        char const* title; // of the first output's button
    } const steps[] = {
        {"D for OUT1", [&] { choose(0, 2); }, {Right, Right}, "D"},
        {"off for OUT1", [&] { choose(0, 0); }, {0.0, Right}, "off"},
        {"undo", [&] { press(mainWindow(), ".top-bar.history.button-undo"); }, {Right, Right}, "D"},
        {"undo again", [&] { press(mainWindow(), ".top-bar.history.button-undo"); }, {Left, Right}, "C"},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_NO_FATAL_FAILURE(s.act());
        EXPECT_EQ(played(*plugin), s.levels);
        EXPECT_EQ(shown(0), s.title);
    }
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

// A hand-shaped output routing (the right input on both outputs) travels with the state into
// another instance, comes back with a routing preset of the user's, and outlasts the host's
// layout changes, which re-derive only a routing the instance derived itself. The open
// editor shows each routing the instance takes.
TEST_F(OutputRoutingTest, AHandShapedOutputRoutingSurvivesStatesRoutingPresetsAndLayoutChanges) {
    const std::size_t mark = console.texts().size();
    const Levels both{Right, Right}, declared{Left, Right};
    ASSERT_NO_FATAL_FAILURE(choose(0, 2));
    ASSERT_EQ(played(*plugin), both);

    // The state, into a new instance and back into this one over a fresh instance's state.
    std::vector<std::uint8_t> shaped, fresh;
    ASSERT_TRUE(plugin->getState(shaped)) << plugin->error();
    std::string error;
    auto other = createInstance(error);
    ASSERT_TRUE(other) << error;
    ASSERT_TRUE(other->setMainChannels(2, 2)) << other->error();
    ASSERT_TRUE(other->getState(fresh)) << other->error();
    ASSERT_TRUE(other->setState(shaped)) << other->error();
    EXPECT_EQ(played(*other), both);
    other.reset();
    ASSERT_TRUE(plugin->stop());
    for (auto const* state : {&fresh, &shaped}) {
        ASSERT_TRUE(plugin->setState(*state)) << plugin->error();
        step(100);
        step(100);
        const bool isShaped = state == &shaped;
        EXPECT_EQ(shown(0), isShaped ? "D" : "C");
        EXPECT_EQ(played(*plugin), isShaped ? both : declared);
        ASSERT_TRUE(plugin->stop());
    }

    // Kept as a routing preset of the user's, then the shipped "Stereo", then the user's preset.
    CView* manager = openFrom(dynamic_cast<CView*>(routing->findObject(".c.preset-row.manage-button")));
    ASSERT_NE(manager, nullptr);
    ASSERT_NO_FATAL_FAILURE(press(manager, ".c.presets.buttons.add"));
    // The Presets list: the shipped ones, "Stereo" first, then the user's, named "Preset".
    auto* list = dynamic_cast<CDynList*>(routing->findObject(".preset-list"));
    ASSERT_NE(list, nullptr);
    CStringList items;
    list->getListItems(0, items, false);
    const int mine = items.getCount() - 1;
    ASSERT_EQ(std::string(items[mine].getCStr()), "Preset");
    for (int const preset : {0, mine}) {
        CAttributeMap result;
        result["list-id"] = 0;
        result["index"] = preset;
        ASSERT_NO_FATAL_FAILURE(press(routing, ".c.preset-row.presets-button", &result, "popup-result"));
        EXPECT_EQ(shown(0), preset == 0 ? "C" : "D") << "preset " << preset;
        EXPECT_EQ(played(*plugin), preset == 0 ? declared : both) << "preset " << preset;
        ASSERT_TRUE(plugin->stop());
    }

    // Mono and back to stereo: the declared routing follows the layout, the shaped one stays.
    struct Layout {
        std::vector<std::uint8_t> const* state;
        std::vector<double> mono, stereo;
    } const layouts[] = {{&fresh, {1, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}},
                         {&shaped, {2, 2, 0, 0, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 0, 0, 0}}};
    for (Layout const& l : layouts) {
        SCOPED_TRACE(l.state == &fresh ? "declared" : "shaped");
        ASSERT_TRUE(plugin->setState(*l.state)) << plugin->error();
        ASSERT_TRUE(plugin->setMainChannels(1, 1)) << plugin->error();
        EXPECT_EQ(outRouting(*plugin), l.mono);
        ASSERT_TRUE(plugin->setMainChannels(2, 2)) << plugin->error();
        EXPECT_EQ(outRouting(*plugin), l.stereo);
    }
    step(100);
    step(100);
    EXPECT_EQ(played(*plugin), both);
    EXPECT_EQ(shown(0), "D");
    EXPECT_EQ(faultLines(mark), std::vector<std::string>());
}

// The host's handler, with IComponentHandler2: the calls it is made, in order ("dirty",
// "restart 4", "perform 3"), and how many were made inside a call of the host into the plug-in.
// It holds the VST3 rule that an edit comes between beginEdit and endEdit of its parameter, and
// notes each break of it, and each edit of a value it holds already (once it was given the values).
class DirtyHandler : public VstObject<IComponentHandler, IComponentHandler2> {
public:
    tresult beginEdit(ParamID id) override {
        std::lock_guard<std::mutex> lock(sync);
        rule.begin(id);
        return note("begin " + std::to_string(id), lock);
    }
    // The program parameter's edit comes at every program change of the editor, also of the
    // program held.
    tresult performEdit(ParamID id, ParamValue value) override {
        std::lock_guard<std::mutex> lock(sync);
        rule.perform(id);
        auto it = held.find(id);
        if (it != held.end() && it->second == value && id != ParamID(CAudioWrapperVST3::ProgramListId))
            rule.faults.push_back("an edit of " + std::to_string(id) + " to the value held, " +
                             std::to_string(value));
        if (it != held.end()) it->second = value;
        return note("perform " + std::to_string(id), lock);
    }
    tresult endEdit(ParamID id) override {
        std::lock_guard<std::mutex> lock(sync);
        rule.end(id);
        return note("end " + std::to_string(id), lock);
    }
    tresult restartComponent(int32 flags) override {
        std::lock_guard<std::mutex> lock(sync);
        return note("restart " + std::to_string(flags), lock);
    }
    tresult setDirty(TBool state) override {
        std::lock_guard<std::mutex> lock(sync);
        return note(state ? "dirty" : "clean", lock);
    }
    tresult requestOpenEditor(FIDString) override { return kResultFalse; }
    tresult startGroupEdit() override { return kResultOk; }
    tresult finishGroupEdit() override { return kResultOk; }

    // The calls made since the last take.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(sync);
        return std::exchange(calls, {});
    }
    int madeInside() {
        std::lock_guard<std::mutex> lock(sync);
        return inside;
    }
    // The breaks of the rule since the last take.
    std::vector<std::string> takeFaults() {
        std::lock_guard<std::mutex> lock(sync);
        return std::exchange(rule.faults, {});
    }
    // The host reads every value, as it does once it loaded the plug-in, and holds them.
    void read(IEditController& controller) {
        std::lock_guard<std::mutex> lock(sync);
        for (int32 i = 0; i < controller.getParameterCount(); ++i) {
            ParameterInfo info{};
            if (controller.getParameterInfo(i, info) == kResultOk)
                held[info.id] = controller.getParamNormalized(info.id);
        }
    }
    std::map<ParamID, ParamValue> values() {
        std::lock_guard<std::mutex> lock(sync);
        return held;
    }
    // Whether a gesture is open.
    bool anyOpen() {
        std::lock_guard<std::mutex> lock(sync);
        return !rule.open.empty();
    }

private:
    tresult note(std::string call, std::lock_guard<std::mutex> const&) {
        calls.push_back(std::move(call));
        if (CAudioWrapperVST3HostCalls::isInHostCall()) ++inside;
        return kResultOk;
    }
    std::mutex sync;
    std::vector<std::string> calls;
    test::GestureRule rule;
    std::map<ParamID, ParamValue> held;
    int inside = 0;
};

// Routing and names are no parameters of the host's: each routing choice, its undo, a routing
// preset, a channel's and a group's name tell the host that the state changed (setDirty), each
// once, outside the host's calls, so that the host saves it. What the host does itself (a
// program, a layout, a state it loads) tells it nothing of the kind: its restart comes alone,
// and a notice asked for before it would have come first.
TEST_F(OutputRoutingTest, EveryRoutingOrNameChangeInTheEditorTellsTheHostTheStateChanged) {
    std::vector<std::uint8_t> declared;
    ASSERT_TRUE(plugin->getState(declared)) << plugin->error();
    auto handler = VstPtr<DirtyHandler>::adopt(new DirtyHandler);
    ASSERT_EQ(plugin->controller()->setComponentHandler(handler.get()), kResultOk);
    auto preset = [&](int index) {
        CAttributeMap result;
        result["list-id"] = 0;
        result["index"] = index;
        press(routing, ".c.preset-row.presets-button", &result, "popup-result");
    };
    struct Case {
        char const* what;
        std::function<void()> act;
        std::vector<std::string> calls;
    } const cases[] = {
        {"D for OUT1", [&] { choose(0, 2); }, {"dirty"}},
        {"its undo", [&] { press(mainWindow(), ".top-bar.history.button-undo"); }, {"dirty"}},
        {"the Mid/Side preset", [&] { preset(1); }, {"dirty"}},
        {"a channel's name", [&] { ASSERT_NO_FATAL_FAILURE(typeName("channel-labels-button", "KICK")); }, {"dirty"}},
        {"a group's name", [&] { ASSERT_NO_FATAL_FAILURE(typeName("group-names-button", "DRUMS")); }, {"dirty"}},
        {"a program the host chooses",
         [&] {
             ASSERT_EQ(plugin->controller()->setParamNormalized(CAudioWrapperVST3::ProgramListId, 0.5), kResultOk);
         },
         {"restart " + std::to_string(kParamValuesChanged)}},
        {"a layout and a state from the host",
         [&] {
             ASSERT_TRUE(plugin->setMainChannels(1, 1)) << plugin->error();
             ASSERT_TRUE(plugin->setMainChannels(2, 2)) << plugin->error();
             // Not handed to the controller as well, so that its restart comes.
             auto stream = VstPtr<vst3host::MemoryStream>::adopt(new vst3host::MemoryStream(declared));
             ASSERT_EQ(plugin->component()->setState(stream.get()), kResultOk);
         },
         {"restart " + std::to_string(kParamValuesChanged)}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.act());
        // A call asked for inside one of the host's is made once the host's calls have ended.
        std::vector<std::string> calls = handler->take();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (calls.size() < c.calls.size() && std::chrono::steady_clock::now() < end) {
            step(10);
            for (std::string& call : handler->take())
                calls.push_back(std::move(call));
        }
        EXPECT_EQ(calls, c.calls);
    }
    EXPECT_EQ(handler->madeInside(), 0);
    EXPECT_EQ(outRouting(*plugin), (std::vector<double>{1, 2, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(plugin->controller()->setComponentHandler(&plugin->handler()), kResultOk);
}

// A stereo editor whose edits the test makes as a user does, with the host's handler recording
// what the host hears. The routing window is open.
class StateNoticeTest : public OutputRoutingTest {
protected:
    // The curve's bands; the host has parameters of the first two groups' (1EQ0 ... 2OGain).
    static constexpr int Bands = 16;

    void SetUp() override {
        OutputRoutingTest::SetUp();
        if (HasFatalFailure()) return;
        window = headless->getWindows()[0];
        handler = VstPtr<DirtyHandler>::adopt(new DirtyHandler);
        ASSERT_EQ(plugin->controller()->setComponentHandler(handler.get()), kResultOk);
    }
    void TearDown() override {
        pumpMainLoop = [this] { loop->pump(); };
        if (handler) plugin->controller()->setComponentHandler(&plugin->handler());
        OutputRoutingTest::TearDown();
    }

    CView* mainView(char const* path) {
        return dynamic_cast<CView*>(mainWindow()->findObject(zek::CString(path)));
    }
    CRectangle areaOf(char const* path) {
        CView* v = mainView(path);
        EXPECT_NE(v, nullptr) << path;
        return v ? v->getLastTotalArea() : CRectangle();
    }
    CAudioParam& param(char const* name) {
        auto* wrapper = dynamic_cast<CAudioWrapperVST3*>(plugin->component());
        return dynamic_cast<CAudioParamCollector*>(
                   wrapper->getRootObject()->findObject("plugin.param-collector"))
            ->getParam(zek::CString(name));
    }
    // The group's band gains (linear) and its output gain.
    std::vector<double> groupValues(int group) {
        std::vector<double> values;
        for (auto [name, count] : {std::pair{"plugin.modMain.modTamselZIZ.gains", Bands},
                                   std::pair{"plugin.modMain.modOutGain.gain", 1}}) {
            CAudioParam& p = param(name);
            CSyncKeeper keep(p.getLock());
            for (int e = 0; e < count; ++e)
                values.push_back(p.getStorage().getElementValue(group, e, 0.0));
        }
        return values;
    }

    // The pointer as a hand moves it over the main window.
    void click(double x, double y, int button = platform::ButtonLeft, int clicks = 1) {
        window->moveTo(x, y);
        step(20);
        for (int n = 1; n <= clicks; ++n) {
            window->press(button, n);
            window->release(button, n);
            step(20);
        }
        step(100);
    }
    void stroke(double x, double y, double dx, double dy, int button = platform::ButtonLeft) {
        window->moveTo(x, y);
        step(20);
        window->press(button);
        step(20);
        for (int i = 1; i <= 8; ++i) {
            window->moveTo(x + dx * i / 8, y + dy * i / 8);
            step(20);
        }
        window->release(button);
        step(100);
    }
    void clickView(char const* path) {
        const CRectangle a = areaOf(path);
        click(a.x + a.width / 2, a.y + a.height / 2);
    }
    // Where the band's knob stands in the edited group.
    CPoint knob(int band) {
        const CRectangle s = areaOf(".curve-editor.curve-surface.band-surface");
        const double db = 20.0 * std::log10(groupValues(group)[std::size_t(band)]);
        return CPoint(s.x + (s.width - 1) * band / (Bands - 1) + 1,
                      s.y + s.height / 2 - db / 12.0 * (s.height / 2 - 4));
    }
    CPoint readOut(int band) {
        const std::vector<ShownLabel> labels =
            shownLabels(mainWindow(), "ui.main-window.curve-editor.curve-surface.ruler-values");
        EXPECT_EQ(labels.size(), std::size_t(Bands));
        return labels.size() > std::size_t(band) ? CPoint(labels[band].centreX(), labels[band].centreY())
                                                 : CPoint();
    }
    // The wheel turned one step up over the band's read-out.
    void wheelOnReadOut(int band) {
        window->moveTo(readOut(band).x, readOut(band).y);
        step(20);
        window->wheel(1.0);
        step(100);
    }
    // -4 typed into the band's read-out, opened by a double click, and Return.
    void typeGain(int band) {
        click(readOut(band).x, readOut(band).y, platform::ButtonLeft, 2);
        for (int16 const key : {int16('-'), int16('4'), int16(-KEY_RETURN)}) {
            const char16 character = key > 0 ? char16(key) : 0;
            const int16 virtualKey = key > 0 ? 0 : int16(-key);
            EXPECT_EQ(view->onKeyDown(character, virtualKey, 0), kResultTrue);
            view->onKeyUp(character, virtualKey, 0);
            step(20);
        }
        step(100);
    }
    // Chooses the group to edit with its button in the top bar's upper row.
    void chooseGroup(int index) {
        auto* row = dynamic_cast<CSelectorGroup*>(mainView(".top-bar.groups.edit-group"));
        ASSERT_NE(row, nullptr);
        ASSERT_GT(row->getButtonCount(), index);
        ASSERT_EQ(dynamic_cast<CView*>(row->getButton(index))->runCommand("mouse-release", nullptr), 0);
        step(100);
        ASSERT_EQ(row->getActiveButton(), index);
        group = index;
    }
    // A click on the A/B switch, as the switch hears it, in a turn of the host's run loop.
    void switchAB() {
        CAttributeMap click;
        {
            const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
            ASSERT_EQ(mainView(".top-bar.ab")->runEvent("mouse-release", click), 0);
        }
        step(100);
    }

    // What the host heard since the last call, once it heard anything of the instance's values:
    // "edit" (of a host parameter other than the program), "state changed", both or "nothing". The
    // calls are kept in heardCalls.
    std::string heard() {
        bool edit = false, state = false;
        heardCalls.clear();
        auto take = [&] {
            for (std::string const& call : handler->take()) {
                state = state || call == "dirty";
                edit = edit || (call.starts_with("perform ") &&
                                call != "perform " + std::to_string(CAudioWrapperVST3::ProgramListId));
                heardCalls.push_back(call);
            }
        };
        take();
        for (int i = 0; i < 100 && !edit && !state; ++i) {
            step(20);
            take();
        }
        // What a gesture's end or a waiting notice still brings; a one-off's end waits a while.
        for (int i = 0; i < 10; ++i) {
            step(20);
            take();
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (handler->anyOpen() && std::chrono::steady_clock::now() < end) {
            step(20);
            take();
        }
        // An end made after the last take closed the last gesture.
        take();
        return edit && state ? "edit and state changed" : edit ? "edit" : state ? "state changed" : "nothing";
    }

    // The routing parameters as the instance holds them and the group rows and label as the top
    // bar shows them, a line each.
    std::string routingShown() {
        std::string text;
        for (char const* name : {"in-channel-names", "group-names"}) {
            CAudioParam& p = param((std::string("plugin.modMain.io-params.") + name).c_str());
            CAudioParamSync sync(&p, nullptr);
            text += name;
            for (int e = 0; e < p.getStorage().getElementCount(0); ++e)
                text += std::string(" ") + p.getStringElement(0, e, sync).getCStr();
            text += "\n";
        }
        for (char const* name : {"in-routing", "out-routing", "grouping", "ms-pairs"}) {
            CAudioParam& p = param((std::string("plugin.modMain.io-params.") + name).c_str());
            CSyncKeeper keep(p.getLock());
            text += name;
            for (int e = 0; e < p.getStorage().getElementCount(0); ++e) {
                text += ' ';
                text += std::to_string(int(p.getStorage().getElementValue(0, e, -1.0)));
            }
            text += "\n";
        }
        auto* row = dynamic_cast<CSelectorGroup*>(mainView(".top-bar.groups.edit-group"));
        text += "groups";
        for (int i = 0; row && i < row->getButtonCount(); ++i)
            text += std::string(" ") + row->getButton(i)->getStringAttribute("title").getCStr();
        return text + "\nlabel " + mainView(".top-bar.group-label")->getStringAttribute("title").getCStr() +
               "\n";
    }
    // routingShown once it shows expected, or after a while.
    std::string routingShownAs(std::string const& expected) {
        for (int i = 0; i < 50 && routingShown() != expected; ++i)
            step(20);
        return routingShown();
    }

    // The calls heard() took but those of the program parameter's edit.
    std::vector<std::string> heardBesideTheProgram() const {
        const std::string program = " " + std::to_string(CAudioWrapperVST3::ProgramListId);
        std::vector<std::string> calls;
        for (std::string const& call : heardCalls)
            if (!call.ends_with(program)) calls.push_back(call);
        return calls;
    }

    platform::HeadlessWindow* window = nullptr;
    VstPtr<DirtyHandler> handler;
    std::vector<std::string> heardCalls;
    int group = 0;
};

// Every edit of the band gains and the output gain, of the first group and of the third, reaches
// the host: as edits of its parameters, which are the first two groups', or, for the third group,
// which has none, as a notice that the state changed (setDirty). Each is made once the host's call
// into the plug-in has ended.
TEST_F(StateNoticeTest, EveryEditOfAnyGroupReachesTheHostAsAParameterEditOrAStateChange) {
    // "Left only": groups Left, Right, 3, 4 and 5 in the top bar.
    CAttributeMap preset;
    preset["list-id"] = 0;
    preset["index"] = 2;
    ASSERT_NO_FATAL_FAILURE(press(routing, ".c.preset-row.presets-button", &preset, "popup-result"));
    // The pointer works on the main window alone.
    ASSERT_NO_FATAL_FAILURE(press(routing, ".title-bar.close-button"));
    routing = nullptr;
    ASSERT_EQ(headless->getWindows().size(), 1u);

    struct Edit {
        char const* what;
        std::function<void()> make;
    } const edits[] = {
        {"a band dragged", [&] { stroke(knob(3).x, knob(3).y, 0, -40); }},
        {"a double click on a band", [&] { click(knob(3).x, knob(3).y, platform::ButtonLeft, 2); }},
        {"the wheel on a band's read-out",
[&] { wheelOnReadOut(5); }},
        {"a gain typed into a read-out",
[&] { typeGain(7); }},
        {"a stroke of the right button over bands",
         [&] { stroke(knob(2).x, knob(2).y - 30, knob(6).x - knob(2).x, 20, platform::ButtonRight); }},
        {"the scale button dragged",
         [&] {
             const CRectangle a = areaOf(".gain-ruler.scale-controller.scale");
             stroke(a.x + a.width / 2, a.y + a.height / 2, 0, -30);
         }},
        {"the invert button", [&] { clickView(".gain-ruler.scale-controller.invert"); }},
        {"Reset", [&] { clickView(".frequency-row.param-reset-button"); }},
        {"the output gain dragged",
         [&] {
             const CRectangle a = areaOf(".output-gain.output-surface");
             stroke(a.x + a.width / 2, a.y + a.height / 2, 0, -30);
         }},
        {"undo", [&] { press(mainWindow(), ".top-bar.history.button-undo"); }},
        {"redo", [&] { press(mainWindow(), ".top-bar.history.button-redo"); }},
        {"a switch to B", [&] { switchAB(); }},
        {"a band dragged in B", [&] { stroke(knob(9).x, knob(9).y, 0, 40); }},
        {"a switch back to A", [&] { switchAB(); }},
    };
    // What the host hears of each edit in the group.
    for (auto const& [index, expected] : {std::pair{0, "edit"}, std::pair{2, "state changed"}}) {
        SCOPED_TRACE("group " + std::to_string(index + 1));
        ASSERT_NO_FATAL_FAILURE(chooseGroup(index));
        // B holds the values from before the edits.
        ASSERT_NO_FATAL_FAILURE(press(mainWindow(), ".top-bar.ab-copy"));
        heard(); // what came before
        for (Edit const& e : edits) {
            SCOPED_TRACE(e.what);
            const std::vector<double> before = groupValues(group);
            ASSERT_NO_FATAL_FAILURE(e.make());
            EXPECT_EQ(heard(), expected);
            EXPECT_NE(groupValues(group), before) << "the edit changed nothing";
        }
    }
    EXPECT_EQ(handler->madeInside(), 0);
    EXPECT_EQ(handler->takeFaults(), std::vector<std::string>{});
}

// Every kind of edit the editor makes reaches the host with each performEdit between a beginEdit
// and an endEdit of its parameter, as hosts take it (Ardour records automation in Touch mode only
// so): the one-off edits (a double click, Reset, undo, redo, a jump in the change log, the values an
// A/B switch restores) as gestures of their own. A step that leaves every value as it was tells the
// host nothing of them, and no edit carries a value the host holds already; an A/B switch, which
// changes the program of the editor's, makes the program parameter's edit, also where the program
// stays.
TEST_F(StateNoticeTest, EveryEditReachesTheHostInsideAGestureAndAValueThatStaysSendsNone) {
    // As in Ardour, the editor's frame offers the host's run loop, which turns on the UI thread
    // between the test's steps: every call is made there, what a step asks for at the end of its
    // turn. Without one, the plug-in's own thread would make the calls whenever it looks, in the
    // middle of a step.
    auto frame = VstPtr<RecordingFrame>::adopt(new RecordingFrame);
    ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
    ASSERT_FALSE(frame->timers.empty());
    pumpMainLoop = [this, host = frame.get()] {
        loop->pump();
        host->fireTimers();
    };
    ASSERT_NO_FATAL_FAILURE(press(routing, ".title-bar.close-button"));
    routing = nullptr;
    ASSERT_NO_FATAL_FAILURE(chooseGroup(0));
    // B holds the values from before the edits.
    ASSERT_NO_FATAL_FAILURE(press(mainWindow(), ".top-bar.ab-copy"));
    heard();
    handler->read(*plugin->controller());
    auto doubleClick = [&](int band, unsigned modifiers) {
        headless->setModifiers(modifiers);
        click(knob(band).x, knob(band).y, platform::ButtonLeft, 2);
        headless->setModifiers(0);
    };
    // A jump in the change log by steps from where it stands, as its list's choice: one click in
    // the list, which a host with a run loop (Ardour) hands over in one turn of it.
    auto jump = [&](int steps) {
        const int from = mainView(".top-bar.history.button-select")->getIntAttribute("selected-item");
        CAttributeMap choice;
        choice["index"] = from + steps;
        {
            const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
            ASSERT_EQ(mainView(".top-bar.history")->runEvent("popup-result", choice), 0);
        }
        step(100);
        ASSERT_EQ(mainView(".top-bar.history.button-select")->getIntAttribute("selected-item"), from + steps);
    };
    struct Edit {
        char const* what;
        std::function<void()> make;
        char const* expected;
        bool program = false; // the program parameter's edit comes too
    } const edits[] = {
        {"a band dragged", [&] { stroke(knob(3).x, knob(3).y, 0, -40); }, "edit"},
        {"a double click on a band", [&] { doubleClick(3, 0); }, "edit"},
        {"a double click on a band at its default", [&] { doubleClick(3, 0); }, "nothing"},
        {"the wheel on a band's read-out",
[&] { wheelOnReadOut(5); },
         "edit"},
        {"Ctrl and a double click on a band", [&] { doubleClick(5, platform::ModCtrl); }, "edit"},
        {"Ctrl and a double click on a band at its default", [&] { doubleClick(5, platform::ModCtrl); },
         "nothing"},
        {"a gain typed into a read-out",
[&] { typeGain(7); },
         "edit"},
        {"a stroke of the right button over bands",
         [&] { stroke(knob(2).x, knob(2).y - 30, knob(6).x - knob(2).x, 20, platform::ButtonRight); },
         "edit"},
        {"the scale button dragged",
         [&] {
             const CRectangle a = areaOf(".gain-ruler.scale-controller.scale");
             stroke(a.x + a.width / 2, a.y + a.height / 2, 0, -30);
         },
         "edit"},
        {"the invert button", [&] { clickView(".gain-ruler.scale-controller.invert"); }, "edit"},
        {"Reset", [&] { clickView(".frequency-row.param-reset-button"); }, "edit"},
        {"Reset of a reset group", [&] { clickView(".frequency-row.param-reset-button"); }, "nothing"},
        {"the output gain dragged",
         [&] {
             const CRectangle a = areaOf(".output-gain.output-surface");
             stroke(a.x + a.width / 2, a.y + a.height / 2, 0, -30);
         },
         "edit"},
        {"undo", [&] { press(mainWindow(), ".top-bar.history.button-undo"); }, "edit"},
        {"redo", [&] { press(mainWindow(), ".top-bar.history.button-redo"); }, "edit"},
        {"bypass on", [&] { clickView(".top-bar.bypass-button"); }, "edit"},
        {"bypass off", [&] { clickView(".top-bar.bypass-button"); }, "edit"},
        {"a jump in the change log over bypass on and off", [&] { jump(-2); }, "nothing"},
        {"a jump in the change log back over the output gain", [&] { jump(-1); }, "edit"},
        {"a jump in the change log forward to the last step", [&] { jump(3); }, "edit"},
        {"a switch to B", [&] { switchAB(); }, "edit", true},
        {"a band dragged in B", [&] { stroke(knob(9).x, knob(9).y, 0, 40); }, "edit"},
        {"a switch back to A", [&] { switchAB(); }, "edit", true},
        {"the copy of A to B", [&] { press(mainWindow(), ".top-bar.ab-copy"); }, "nothing"},
        {"a switch to B, a copy of A", [&] { switchAB(); }, "nothing", true},
        {"a switch back to A, the same", [&] { switchAB(); }, "nothing", true},
    };
    const std::string program = std::to_string(CAudioWrapperVST3::ProgramListId);
    for (Edit const& e : edits) {
        SCOPED_TRACE(e.what);
        const std::map<ParamID, ParamValue> before = handler->values();
        ASSERT_NO_FATAL_FAILURE(e.make());
        EXPECT_EQ(heard(), e.expected);
        if (std::string(e.expected) == "nothing") {
            EXPECT_EQ(heardBesideTheProgram(), std::vector<std::string>{}) << "calls made";
        }
        const std::vector<std::string> programEdit = {"begin " + program, "perform " + program, "end " + program};
        std::vector<std::string> ofProgram;
        for (std::string const& call : heardCalls)
            if (call.ends_with(" " + program)) ofProgram.push_back(call);
        std::string calls;
        for (std::string const& call : heardCalls)
            calls += call + "; ";
        EXPECT_EQ(ofProgram, e.program ? programEdit : std::vector<std::string>{}) << calls;
        EXPECT_EQ(handler->takeFaults(), std::vector<std::string>{}) << calls;
        // What the host holds after the edit is what the instance holds.
        for (auto const& [id, value] : handler->values())
            if (id != ParamID(CAudioWrapperVST3::ProgramListId)) {
                EXPECT_EQ(value, plugin->controller()->getParamNormalized(id)) << "parameter " << id;
            }
        EXPECT_EQ(handler->values() == before, std::string(e.expected) == "nothing");
    }
    EXPECT_EQ(handler->madeInside(), 0);
    pumpMainLoop = [this] { loop->pump(); };
    ASSERT_EQ(view->setFrame(nullptr), kResultOk);
}

// A host that turns its run loop when the test says so, on the test's thread (its UI thread), and
// notes where each call of its handler came: "turn N" in its Nth turn, "outside a turn" elsewhere
// on that thread, "message thread" on any other. It may be an editor's frame too, as Ardour's
// handler is; it offers its run loop always, never, or, as Ardour's handler, once told (when its
// first editor was made). It keeps the rule of the handler's brackets.
class TurningHost : public VstObject<IComponentHandler, IComponentHandler2, IPlugFrame, IRunLoop> {
public:
    enum class Offers { FromTheStart, Never, OnceTold };
    explicit TurningHost(Offers offers) : offers_(offers) {}
    void tell() { told_ = true; }

    tresult queryInterface(const TUID iid, void** obj) override {
        const bool offering = offers_ == Offers::FromTheStart || (offers_ == Offers::OnceTold && told_);
        if (!offering && interfaceMatches<IRunLoop>(iid)) {
            if (obj) *obj = nullptr;
            return kNoInterface;
        }
        return VstObject::queryInterface(iid, obj);
    }
    tresult beginEdit(ParamID id) override {
        std::lock_guard<std::mutex> lock(sync_);
        rule_.begin(id);
        return note("begin", lock);
    }
    tresult performEdit(ParamID id, ParamValue) override {
        std::lock_guard<std::mutex> lock(sync_);
        rule_.perform(id);
        return note("perform", lock);
    }
    tresult endEdit(ParamID id) override {
        std::lock_guard<std::mutex> lock(sync_);
        rule_.end(id);
        return note("end", lock);
    }
    tresult restartComponent(int32) override {
        std::lock_guard<std::mutex> lock(sync_);
        return note("restart", lock);
    }
    tresult setDirty(TBool) override {
        std::lock_guard<std::mutex> lock(sync_);
        return note("dirty", lock);
    }
    tresult requestOpenEditor(FIDString) override { return kResultFalse; }
    tresult startGroupEdit() override { return kResultOk; }
    tresult finishGroupEdit() override { return kResultOk; }
    tresult resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
    tresult registerEventHandler(IEventHandler*, FileDescriptor) override { return kResultOk; }
    tresult unregisterEventHandler(IEventHandler*) override { return kResultOk; }
    tresult registerTimer(ITimerHandler* handler, TimerInterval) override {
        timers.push_back(handler);
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler* handler) override {
        std::erase(timers, handler);
        return kResultOk;
    }

    // One turn of the run loop: each timer once.
    void turn() {
        ++turns_;
        inTurn_ = true;
        for (ITimerHandler* timer : std::vector<ITimerHandler*>(timers))
            timer->onTimer();
        inTurn_ = false;
    }
    int turns() const { return turns_; }
    // The calls made since the last take, each as "what, where".
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(sync_);
        return std::exchange(calls_, {});
    }
    std::vector<std::string> faults() {
        std::lock_guard<std::mutex> lock(sync_);
        return rule_.faults;
    }
    bool anyOpen() {
        std::lock_guard<std::mutex> lock(sync_);
        return !rule_.open.empty();
    }
    std::vector<ITimerHandler*> timers;

private:
    tresult note(char const* what, std::lock_guard<std::mutex> const&) {
        const bool ui = std::this_thread::get_id() == ui_;
        calls_.push_back(std::string(what) + ", " +
                         (!ui ? "message thread" : inTurn_ ? "turn " + std::to_string(turns_) : "outside a turn"));
        return kResultOk;
    }
    const Offers offers_;
    std::atomic<bool> told_{false}, inTurn_{false};
    std::atomic<int> turns_{0};
    const std::thread::id ui_ = std::this_thread::get_id();
    std::mutex sync_;
    std::vector<std::string> calls_;
    test::GestureRule rule_;
};

std::atomic<std::uint64_t> FakeNow{0};
std::uint64_t fakeNow() {
    return FakeNow.load();
}

// Waits until the message thread has looked twice more at what waits, the second look begun
// after the first ended: whatever it may make of what waits now, it made by then.
void awaitMessageThreadLooks() {
    const std::uint64_t looks = CAudioWrapperVST3HostCalls::messageThreadLooks();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CAudioWrapperVST3HostCalls::messageThreadLooks() < looks + 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(CAudioWrapperVST3HostCalls::messageThreadLooks(), looks + 2) << "the message thread did not look";
}

// The calls in `calls` that are not all of the kinds and at the place given.
std::vector<std::string> elsewhere(std::vector<std::string> const& calls, std::string const& where) {
    std::vector<std::string> out;
    for (std::string const& call : calls)
        if (!call.ends_with(", " + where)) out.push_back(call);
    return out;
}

bool madeAny(std::vector<std::string> const& calls, char const* what) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](std::string const& c) { return c.starts_with(std::string(what) + ","); });
}

// A turn of the wheel the host hands to the view turns where the pointer stands, as one over the
// window does: a negative distance down, zero or more up.
TEST_F(StateNoticeTest, TheHostsWheelTurnsTurnTheViewUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(press(routing, ".title-bar.close-button"));
    routing = nullptr;
    window->moveTo(readOut(5).x, readOut(5).y);
    step(20);
    auto band = [&] { return groupValues(group)[5]; };
    const double start = band();
    EXPECT_EQ(view->onWheel(-1.0f), kResultTrue);
    step(100);
    const double down = band();
    EXPECT_LT(down, start);
    EXPECT_EQ(view->onWheel(1.0f), kResultTrue);
    step(100);
    EXPECT_NEAR(band(), start, 1e-9);
    EXPECT_EQ(view->onWheel(0.0f), kResultTrue);
    step(100);
    const double up = band();
    EXPECT_GT(up, start);
    // The window's own turn down steps as far back.
    window->wheel(-1.0);
    step(100);
    EXPECT_NEAR(band(), start, 1e-9);
}

// Ardour's UI thread busy, or the machine loaded: its run loop stays silent for a second while its
// calls into the plug-in run the editor's work. What the editor's one-off edit, drag and A/B switch
// (of values and the routing) and the host's program choice ask for reaches the host on its UI
// thread at the next turn of its run loop, none before: the message thread looked at it and left
// it. The one-offs' ends come at a later turn, once the host's gesture has lasted.
TEST_F(StateNoticeTest, WhileAnEditorIsOpenEveryCallWaitsForTheHostsNextTurnHoweverLongItsLoopIsSilent) {
    FakeNow = 1000 * Ms;
    CAudioWrapperVST3RunLoop::setClock(&fakeNow);
    auto host = VstPtr<TurningHost>::adopt(new TurningHost(TurningHost::Offers::OnceTold));
    ASSERT_EQ(plugin->controller()->setComponentHandler(host.get()), kResultOk);
    // Ardour's editor window hands its handler the run loop; the handler is the frame.
    host->tell();
    ASSERT_EQ(view->setFrame(host.get()), kResultOk);
    ASSERT_EQ(host->timers.size(), 1u);
    pumpMainLoop = [&] { host->turn(); };
    ASSERT_NO_FATAL_FAILURE(chooseGroup(0));
    // B holds the routing and the values from before a routing choice and two drags.
    ASSERT_NO_FATAL_FAILURE(press(mainWindow(), ".top-bar.ab-copy"));
    const std::vector<double> before = groupValues(0);
    const std::vector<double> routed = outRouting(*plugin);
    ASSERT_NO_FATAL_FAILURE(choose(0, 2));
    ASSERT_NE(outRouting(*plugin), routed) << "the editor did nothing";
    ASSERT_NO_FATAL_FAILURE(press(routing, ".title-bar.close-button"));
    routing = nullptr;
    stroke(knob(3).x, knob(3).y, 0, -40);
    stroke(knob(7).x, knob(7).y, 0, 40);
    ASSERT_NE(groupValues(0), before) << "the editor did nothing";
    host->take();

    // The test's events reach the editor at once; such a host's reach it inside its calls.
    FakeNow += 1000 * Ms;
    pumpMainLoop = [&] {
        std::vector<std::uint8_t> state;
        EXPECT_TRUE(plugin->getState(state));
    };
    {
        const CAudioWrapperVST3HostCalls::CInHostCall inCall;
        // A one-off edit of a band, a drag of another, and an A/B switch that takes back the
        // third and the routing.
        click(knob(3).x, knob(3).y, platform::ButtonLeft, 2);
        stroke(knob(5).x, knob(5).y, 0, -40);
        ASSERT_NO_FATAL_FAILURE(switchAB());
        ASSERT_EQ(groupValues(0), before);
        ASSERT_EQ(outRouting(*plugin), routed);
    }
    ASSERT_EQ(plugin->controller()->setParamNormalized(CAudioWrapperVST3::ProgramListId, 0.5), kResultOk);
    awaitMessageThreadLooks();
    EXPECT_EQ(host->take(), std::vector<std::string>{}) << "made before the host's turn";

    const std::string next = "turn " + std::to_string(host->turns() + 1);
    host->turn();
    const std::vector<std::string> calls = host->take();
    EXPECT_EQ(elsewhere(calls, next), std::vector<std::string>{});
    for (char const* what : {"dirty", "begin", "perform", "end", "restart"})
        EXPECT_TRUE(madeAny(calls, what)) << what;
    // The one-offs' ends, once their gestures lasted 100 ms with no blocks.
    EXPECT_TRUE(host->anyOpen());
    FakeNow += std::uint64_t(std::chrono::nanoseconds(CAudioWrapperVST3HostCalls::HeldEndLongest).count());
    const std::string after = "turn " + std::to_string(host->turns() + 1);
    host->turn();
    const std::vector<std::string> ends = host->take();
    EXPECT_TRUE(madeAny(ends, "end"));
    EXPECT_EQ(elsewhere(ends, after), std::vector<std::string>{});
    EXPECT_FALSE(host->anyOpen());
    EXPECT_EQ(host->faults(), std::vector<std::string>{});
    ASSERT_EQ(view->removed(), kResultOk);
    ASSERT_EQ(view->setFrame(nullptr), kResultOk);
}

// The end of a one-off still held as the editor closes, and that of a drag the closing editor
// ends, are made on the host's UI thread at the next turn of the run loop the host leaves the
// plug-in, however long it stays silent: Ardour's handler's, which offers it only once an editor
// was made, or JUCE's host context's, the frame's run loop going with the editor's window. Where
// the host leaves none (the SDK's editor host), the message thread makes them once the editor
// is gone.
TEST_F(StateNoticeTest, AGesturesEndLeftAsTheEditorClosesIsMadeOnTheRunLoopTheHostLeaves) {
    FakeNow = 1000 * Ms;
    CAudioWrapperVST3RunLoop::setClock(&fakeNow);
    ASSERT_NO_FATAL_FAILURE(press(routing, ".title-bar.close-button"));
    routing = nullptr;
    using Offers = TurningHost::Offers;
    struct Host {
        char const* what;
        Offers handlerOffers;
        bool ownFrame; // else the handler is the frame
        char const* ends;
    } const hosts[] = {
        {"Ardour", Offers::OnceTold, false, "turn"},
        {"JUCE", Offers::FromTheStart, true, "turn"},
        {"a frame's run loop alone", Offers::Never, true, "message thread"},
    };
    for (Host const& h : hosts) {
        SCOPED_TRACE(h.what);
        if (!editorOf(view.get())->getEditorRoot()) {
            ASSERT_EQ(attach(view.get()), kResultOk);
            step(100);
            window = headless->getWindows().back();
        }
        auto handler = VstPtr<TurningHost>::adopt(new TurningHost(h.handlerOffers));
        auto frame = h.ownFrame ? VstPtr<TurningHost>::adopt(new TurningHost(Offers::FromTheStart)) : handler;
        ASSERT_EQ(plugin->controller()->setComponentHandler(handler.get()), kResultOk);
        handler->tell();
        ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
        ASSERT_EQ(frame->timers.size(), 1u);
        pumpMainLoop = [&] { frame->turn(); };
        stroke(knob(3).x, knob(3).y, 0, -40);
        handler->take();
        // A one-off, whose end waits, and a drag the editor holds open.
        click(knob(3).x, knob(3).y, platform::ButtonLeft, 2);
        window->moveTo(knob(6).x, knob(6).y);
        step(20);
        window->press(platform::ButtonLeft);
        step(20);
        window->moveTo(knob(6).x, knob(6).y - 30);
        step(100);
        const std::vector<std::string> begun = handler->take();
        ASSERT_TRUE(madeAny(begun, "begin"));
        ASSERT_FALSE(madeAny(begun, "end"));

        // As Ardour and JUCE close an editor; the host then stays silent a second.
        ASSERT_EQ(view->removed(), kResultOk);
        ASSERT_EQ(view->setFrame(nullptr), kResultOk);
        if (h.ownFrame) {
            EXPECT_EQ(frame->timers.size(), 0u) << "the frame's run loop still holds the timer";
        }
        FakeNow += 1000 * Ms;
        std::vector<std::string> ends;
        if (std::string(h.ends) == "turn") {
            ASSERT_EQ(handler->timers.size(), 1u);
            awaitMessageThreadLooks();
            EXPECT_EQ(handler->take(), std::vector<std::string>{});
            const std::string next = "turn " + std::to_string(handler->turns() + 1);
            handler->turn();
            ends = handler->take();
            EXPECT_EQ(elsewhere(ends, next), std::vector<std::string>{});
        } else {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (handler->anyOpen() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ends = handler->take();
            EXPECT_EQ(elsewhere(ends, h.ends), std::vector<std::string>{});
        }
        EXPECT_EQ(ends, (std::vector<std::string>(2, "end, " + (std::string(h.ends) == "turn"
                                                                     ? "turn " + std::to_string(handler->turns())
                                                                     : std::string(h.ends)))));
        EXPECT_FALSE(handler->anyOpen());
        EXPECT_EQ(handler->faults(), std::vector<std::string>{});
        pumpMainLoop = [this] { loop->pump(); };
        ASSERT_EQ(plugin->controller()->setComponentHandler(&plugin->handler()), kResultOk);
    }
}

// A and B each keep their own names and routing: two switches in a row return to the state
// before them, after an edit of a channel label, a group name, a routing or a mid/side pair, and
// a switch shows the other state as it was copied.
TEST_F(StateNoticeTest, TwoSwitchesBetweenAAndBReturnEveryNameAndRoutingEdit) {
    std::vector<std::uint8_t> declared;
    ASSERT_TRUE(plugin->getState(declared)) << plugin->error();
    auto pair = [&](int channel, int item) {
        CObject* button = routing->findObject(zek::CString(".c.channels.pairs.object") +
                                              zek::CString::itos(channel) + ".button");
        ASSERT_NE(button, nullptr);
        CAttributeMap result;
        result["index"] = item;
        ASSERT_EQ(button->runEvent("popup-result", result), 0);
        step(100);
    };
    struct Edit {
        char const* what;
        std::function<void()> make;
    } const edits[] = {
        {"a channel label", [&] { typeName("channel-labels-button", "Kick"); }},
        {"a group name", [&] { typeName("group-names-button", "Drums"); }},
        {"a routing", [&] { choose(0, 2); }},
        {"a mid/side pair",
         [&] {
             pair(0, 1);
             pair(1, 1);
         }},
    };
    for (Edit const& e : edits) {
        SCOPED_TRACE(e.what);
        ASSERT_TRUE(plugin->setState(declared)) << plugin->error();
        step(100);
        ASSERT_NO_FATAL_FAILURE(press(mainWindow(), ".top-bar.ab-copy"));
        const std::string copied = routingShown();
        ASSERT_NO_FATAL_FAILURE(e.make());
        const std::string edited = routingShown();
        ASSERT_NE(edited, copied);
        for (char const* turn : {"A to B", "B to A", "A to B again", "B to A again"}) {
            SCOPED_TRACE(turn);
            ASSERT_NO_FATAL_FAILURE(switchAB());
            const std::string& expected = turn[0] == 'A' ? copied : edited;
            EXPECT_EQ(routingShownAs(expected), expected);
        }
    }
}

// A host that plays a lane of automation as Ardour's does, rolling: the lane's value in every block
// and, from its UI thread, on the controller every 40 ms, unless the plug-in's gesture of the
// parameter is open (Touch mode writes then, and plays the lane again after the end). Its handler
// is the editor's frame and offers its run loop, in whose turns the editor's events come. It keeps
// the rule of the handler's brackets, holds what it sets and what it is told in single precision,
// as Ardour does, and counts as a fault an edit of a parameter to the value it holds: in Latch mode
// Ardour writes the lane from any edit on until the transport stops.
class LaneHost : public VstObject<IComponentHandler, IComponentHandler2, IPlugFrame, IRunLoop> {
public:
    tresult beginEdit(ParamID id) override {
        std::lock_guard<std::mutex> lock(sync_);
        rule_.begin(id);
        calls_.push_back("begin " + std::to_string(id));
        return kResultOk;
    }
    tresult performEdit(ParamID id, ParamValue value) override {
        std::lock_guard<std::mutex> lock(sync_);
        rule_.perform(id);
        auto it = held_.find(id);
        if (it != held_.end() && it->second == float(value) && id != ParamID(CAudioWrapperVST3::ProgramListId))
            rule_.faults.push_back("an edit of " + std::to_string(id) + " to the value it holds");
        held_[id] = float(value);
        calls_.push_back("perform " + std::to_string(id));
        return kResultOk;
    }
    tresult endEdit(ParamID id) override {
        std::lock_guard<std::mutex> lock(sync_);
        rule_.end(id);
        calls_.push_back("end " + std::to_string(id));
        return kResultOk;
    }
    tresult restartComponent(int32) override { return kResultOk; }
    tresult setDirty(TBool) override { return kResultOk; }
    tresult requestOpenEditor(FIDString) override { return kResultFalse; }
    tresult startGroupEdit() override { return kResultOk; }
    tresult finishGroupEdit() override { return kResultOk; }
    tresult resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
    tresult registerEventHandler(IEventHandler*, FileDescriptor) override { return kResultOk; }
    tresult unregisterEventHandler(IEventHandler*) override { return kResultOk; }
    tresult registerTimer(ITimerHandler* handler, TimerInterval) override {
        timers_.push_back(handler);
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler* handler) override {
        std::erase(timers_, handler);
        return kResultOk;
    }

    // The lane's value of the parameter, as the host plays it: the controller's copy.
    void set(IEditController& controller, ParamID id, ParamValue value) {
        {
            std::lock_guard<std::mutex> lock(sync_);
            held_[id] = float(value);
        }
        controller.setParamNormalized(id, value);
    }
    bool touched(ParamID id) {
        std::lock_guard<std::mutex> lock(sync_);
        return rule_.open.contains(id);
    }
    void turn() {
        for (ITimerHandler* timer : std::vector<ITimerHandler*>(timers_))
            timer->onTimer();
    }
    // The calls of the parameter made since the last take.
    std::vector<std::string> take(ParamID id) {
        std::lock_guard<std::mutex> lock(sync_);
        std::vector<std::string> of, others;
        const std::string ending = std::string(" ").append(std::to_string(id));
        for (std::string& call : calls_)
            (call.ends_with(ending) ? of : others).push_back(std::move(call));
        calls_ = std::move(others);
        return of;
    }
    std::vector<std::string> takeFaults() {
        std::lock_guard<std::mutex> lock(sync_);
        return std::exchange(rule_.faults, {});
    }
    bool anyOpen() {
        std::lock_guard<std::mutex> lock(sync_);
        return !rule_.open.empty();
    }

private:
    std::mutex sync_;
    std::vector<ITimerHandler*> timers_;
    std::vector<std::string> calls_;
    test::GestureRule rule_;
    std::map<ParamID, float> held_;
};

// A lane of 1EQ8 plays, rolling, in a host that sets the lane's value as Ardour does, at a value
// whose gain converts back to a normalised value a hair off it. A step that leaves the band where
// the lane holds it (an undo of a drag the lane took back, a jump in the change log back over it,
// a switch to B, which was copied at the lane's value, and back to A) sends no edit of the band:
// in Ardour's Latch mode one would overwrite the lane until the transport stops. Steps that move
// the band (the drag, its redo) send theirs, and each A/B switch the program parameter's edit.
TEST_F(StateNoticeTest, AStepThatLeavesABandWhereItsLanePlaysSendsNoEditOfIt) {
    ASSERT_NO_FATAL_FAILURE(press(routing, ".title-bar.close-button"));
    routing = nullptr;
    ASSERT_NO_FATAL_FAILURE(chooseGroup(0));
    constexpr ParamID Band = 9; // 1EQ8, the group's band 8
    const ParamID program = ParamID(CAudioWrapperVST3::ProgramListId);
    CAudioParam& gains = param("plugin.modMain.modTamselZIZ.gains");
    CAudioParamInfo const* info = gains.getInfo();
    ASSERT_TRUE(info && info->converters.getCount() > 0);
    CAudioParamConverter const& converter = *info->converters[0];
    double lane = -1;
    for (int k = 1; k < 100 && lane < 0; ++k) {
        // A lane's value reaches a plug-in in single precision.
        const double x = double(float(k / 100.0));
        if (converter.convertRealToAutomation(*info, 0, converter.convertAutomationToReal(*info, 0, x)) != x)
            lane = x;
    }
    ASSERT_GT(lane, 0.0) << "every value converts back to itself";

    FakeNow = headless->getTime();
    CAudioWrapperVST3RunLoop::setClock(&fakeNow);
    auto host = VstPtr<LaneHost>::adopt(new LaneHost);
    ASSERT_EQ(plugin->controller()->setComponentHandler(host.get()), kResultOk);
    ASSERT_EQ(view->setFrame(host.get()), kResultOk);
    constexpr int32 BlockSamples = 1024;
    ASSERT_TRUE(plugin->setupProcessing(48000, BlockSamples, kSample32)) << plugin->error();
    ASSERT_TRUE(plugin->start()) << plugin->error();
    std::vector<float> in0(BlockSamples), in1(BlockSamples), out0(BlockSamples), out1(BlockSamples);
    const float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    std::uint64_t nextBlock = FakeNow, nextSet = FakeNow;
    // The host rolls: its blocks, the lane's copy to the controller and a turn of its run loop
    // whenever the editor's work is due.
    pumpMainLoop = [&] {
        const std::uint64_t now = headless->getTime();
        FakeNow = now;
        while (nextBlock <= now) {
            if (!host->touched(Band)) {
                EXPECT_TRUE(plugin->nextChanges().addChange(Band, 0, lane));
            }
            EXPECT_TRUE(plugin->process(BlockSamples, ins, outs)) << plugin->error();
            nextBlock += BlockSamples * 1000 * Ms / 48000;
        }
        if (nextSet <= now && !host->touched(Band)) {
            host->set(*plugin->controller(), Band, lane);
            nextSet = now + 40 * Ms;
        }
        host->turn();
    };
    auto roll = [&] {
        for (int i = 0; i < 20; ++i)
            step(10);
        for (int i = 0; i < 100 && host->anyOpen(); ++i)
            step(10);
    };
    roll();
    ASSERT_EQ(plugin->controller()->getParamNormalized(Band), lane);
    ASSERT_NO_FATAL_FAILURE(press(mainWindow(), ".top-bar.ab-copy"));
    roll();
    host->take(Band);
    host->take(program);
    auto inTurn = [&](std::function<void()> const& act) {
        {
            const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
            act();
        }
        step(10);
    };
    auto jump = [&](int steps) {
        const int from = mainView(".top-bar.history.button-select")->getIntAttribute("selected-item");
        CAttributeMap choice;
        choice["index"] = from + steps;
        inTurn([&] { ASSERT_EQ(mainView(".top-bar.history")->runEvent("popup-result", choice), 0); });
        ASSERT_EQ(mainView(".top-bar.history.button-select")->getIntAttribute("selected-item"), from + steps);
    };
    auto click = [&](char const* path) {
        auto* target = mainView(path);
        ASSERT_NE(target, nullptr) << path;
        inTurn([&] { ASSERT_EQ(target->runCommand(zek::CString("mouse-release"), nullptr), 0) << path; });
    };
    struct Step {
        char const* what;
        std::function<void()> act;
        bool moves;   // the band's edit comes, else no call of it
        bool program; // the program parameter's edit comes
    } const steps[] = {
        {"a drag of the band, which the lane takes back after it", [&] { stroke(knob(8).x, knob(8).y, 0, 40); },
         true, false},
        {"its undo", [&] { click(".top-bar.history.button-undo"); }, false, false},
        {"its redo", [&] { click(".top-bar.history.button-redo"); }, true, false},
        {"a jump in the change log back over it", [&] { jump(-1); }, false, false},
        {"a switch to B", [&] { switchAB(); }, false, true},
        {"a switch back to A", [&] { switchAB(); }, false, true},
    };
    const std::string p = std::to_string(program);
    for (Step const& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_NO_FATAL_FAILURE(s.act());
        roll();
        const std::vector<std::string> band = host->take(Band);
        if (s.moves) {
            ASSERT_GE(band.size(), 3u);
            EXPECT_EQ(band.front(), "begin 9");
            EXPECT_EQ(band[1], "perform 9");
            EXPECT_EQ(band.back(), "end 9");
        } else {
            EXPECT_EQ(band, std::vector<std::string>{});
        }
        const std::vector<std::string> programEdit = {"begin " + p, "perform " + p, "end " + p};
        EXPECT_EQ(host->take(program), s.program ? programEdit : std::vector<std::string>{});
        EXPECT_EQ(host->takeFaults(), std::vector<std::string>{});
        // The lane holds the band again.
        EXPECT_EQ(plugin->controller()->getParamNormalized(Band), lane);
    }
    pumpMainLoop = [this] { loop->pump(); };
    ASSERT_EQ(view->removed(), kResultOk);
    ASSERT_EQ(view->setFrame(nullptr), kResultOk);
}

} // namespace
} // namespace zek::audio_wrapper_vst3_editor_test

#include "Vst3Editor.h"
#include "Vst3Host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <csignal>
#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ZekTestWindowClient.h"
#include "ZekTestEnv.h"
#include "ZekHeadlessWindows.h"
#include "ZekX11Windows.h"

// Xlib last: its macros (None, Bool, Status ...) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/wait.h>

namespace zek::vst3host {
namespace {

// Counts its calls; can unregister itself from inside one.
class CountingHandler : public VstObject<IEventHandler, ITimerHandler> {
public:
    void onFDIsSet(FileDescriptor fd) override {
        ++fdCalls;
        char byte;
        if (read(fd, &byte, 1) != 1) ++readFailures;
        if (unregisterFrom) unregisterFrom->unregisterEventHandler(this);
    }
    void onTimer() override {
        ++timerCalls;
        if (unregisterFrom) unregisterFrom->unregisterTimer(this);
    }
    int fdCalls = 0, timerCalls = 0, readFailures = 0;
    IRunLoop* unregisterFrom = nullptr;
};

class HostPlugFrameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe(fds), 0); }
    void TearDown() override {
        frame.reset();
        close(fds[0]);
        close(fds[1]);
    }
    void poke() { ASSERT_EQ(write(fds[1], "x", 1), 1); }

    int fds[2] = {-1, -1};
    VstPtr<HostPlugFrame> frame = VstPtr<HostPlugFrame>::adopt(new HostPlugFrame);
    VstPtr<CountingHandler> handler = VstPtr<CountingHandler>::adopt(new CountingHandler);
};

TEST_F(HostPlugFrameTest, AnswersTheRunLoopAndRejectsBadRegistrations) {
    auto loop = queryInterfaceAs<IRunLoop>(static_cast<IPlugFrame*>(frame.get()));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->registerEventHandler(nullptr, fds[0]), kInvalidArgument);
    EXPECT_EQ(loop->registerEventHandler(handler.get(), -1), kInvalidArgument);
    EXPECT_EQ(loop->registerTimer(nullptr, 10), kInvalidArgument);
    EXPECT_EQ(loop->unregisterEventHandler(handler.get()), kResultFalse);
    EXPECT_EQ(loop->unregisterTimer(handler.get()), kResultFalse);

    // Registrations hold a reference until they end.
    EXPECT_EQ(loop->registerEventHandler(handler.get(), fds[0]), kResultTrue);
    EXPECT_EQ(loop->registerEventHandler(handler.get(), fds[0]), kResultTrue);
    EXPECT_EQ(loop->registerTimer(handler.get(), 1000), kResultTrue);
    EXPECT_EQ(handler->refCount(), 3u);
    EXPECT_EQ(frame->eventHandlerCount(), 1);
    EXPECT_EQ(loop->unregisterEventHandler(handler.get()), kResultTrue);
    EXPECT_EQ(loop->unregisterTimer(handler.get()), kResultTrue);
    EXPECT_EQ(handler->refCount(), 1u);
}

TEST_F(HostPlugFrameTest, CallsHandlersOfReadableDescriptorsOnly) {
    frame->registerEventHandler(handler.get(), fds[0]);
    EXPECT_EQ(frame->runOnce(0), 0);
    poke();
    EXPECT_EQ(frame->runOnce(1000), 1);
    EXPECT_EQ(handler->fdCalls, 1);
    EXPECT_EQ(handler->readFailures, 0);

    // A handler that unregisters itself inside its call is neither called again nor destroyed early.
    handler->unregisterFrom = frame.get();
    poke();
    poke();
    EXPECT_EQ(frame->runOnce(1000), 1);
    EXPECT_EQ(frame->runOnce(0), 0);
    EXPECT_EQ(handler->fdCalls, 2);
    EXPECT_EQ(handler->refCount(), 1u);
}

TEST_F(HostPlugFrameTest, TimersRepeatUntilUnregistered) {
    frame->registerTimer(handler.get(), 1);
    // runOnce waits for the timer, so each round fires it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame->runOnce(1000), 1);
    EXPECT_EQ(handler->timerCalls, 3);
    handler->unregisterFrom = frame.get();
    EXPECT_EQ(frame->runOnce(1000), 1);
    EXPECT_EQ(frame->timerCount(), 0);
    EXPECT_EQ(frame->runOnce(5), 0);
    EXPECT_EQ(handler->timerCalls, 4);
}

TEST_F(HostPlugFrameTest, ResizeAsksTheHostBeforeTheView) {
    class SizedView : public VstObject<IPlugView> {
    public:
        tresult isPlatformTypeSupported(FIDString) override { return kResultTrue; }
        tresult attached(void*, FIDString) override { return kResultOk; }
        tresult removed() override { return kResultOk; }
        tresult onWheel(float) override { return kResultFalse; }
        tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
        tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
        tresult getSize(ViewRect*) override { return kResultOk; }
        tresult onSize(ViewRect* r) override {
            width = r->getWidth();
            return kResultOk;
        }
        tresult onFocus(TBool) override { return kResultOk; }
        tresult setFrame(IPlugFrame*) override { return kResultOk; }
        tresult canResize() override { return kResultTrue; }
        tresult checkSizeConstraint(ViewRect*) override { return kResultOk; }
        int width = 0;
    };
    auto view = VstPtr<SizedView>::adopt(new SizedView);
    ViewRect rect{0, 0, 300, 200};
    bool allow = false;
    frame->onResize = [&](int w, int h) { return allow && w == 300 && h == 200; };
    EXPECT_EQ(frame->resizeView(view.get(), &rect), kResultFalse);
    EXPECT_EQ(view->width, 0);
    allow = true;
    EXPECT_EQ(frame->resizeView(view.get(), &rect), kResultOk);
    EXPECT_EQ(view->width, 300);
    ViewRect empty{0, 0, 0, 10};
    EXPECT_EQ(frame->resizeView(view.get(), &empty), kInvalidArgument);
}

// An editor view as the plug-in makes it: an embedded window of the X11 window system, painted in
// one colour, its X connection watched through the frame's run loop.
class X11View : public VstObject<IPlugView, IEventHandler> {
public:
    tresult isPlatformTypeSupported(FIDString type) override {
        return std::string(type) == kPlatformTypeX11EmbedWindowID ? kResultTrue : kResultFalse;
    }
    tresult attached(void* parent, FIDString) override {
        system = platform::X11WindowSystem::open();
        if (!system || !frame) return kResultFalse;
        window = system->createEmbeddedWindow(reinterpret_cast<std::uintptr_t>(parent), 200, 100, client);
        if (!window) return kResultFalse;
        client.window = window.get();
        loop = queryInterfaceAs<IRunLoop>(frame);
        if (!loop || loop->registerEventHandler(this, system->getFileDescriptor()) != kResultTrue) return kResultFalse;
        ViewRect bigger{0, 0, 256, 128};
        return frame->resizeView(this, &bigger);
    }
    tresult removed() override {
        if (loop && !leaveHandler) loop->unregisterEventHandler(this);
        loop.reset();
        window.reset();
        system.reset();
        return kResultOk;
    }
    void onFDIsSet(FileDescriptor) override { system->dispatchEvents(100, false); }
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult getSize(ViewRect* size) override {
        *size = {0, 0, 200, 100};
        return kResultOk;
    }
    tresult onSize(ViewRect* size) override {
        window->setFrame({0, 0, double(size->getWidth()), double(size->getHeight())});
        return kResultOk;
    }
    tresult onFocus(TBool) override { return kResultOk; }
    tresult setFrame(IPlugFrame* f) override {
        frame = f;
        return kResultOk;
    }
    tresult canResize() override { return kResultFalse; }
    tresult checkSizeConstraint(ViewRect*) override { return kResultOk; }

    std::unique_ptr<platform::X11WindowSystem> system;
    std::unique_ptr<platform::NativeWindow> window;
    platform::RecordingClient client;
    IPlugFrame* frame = nullptr;
    VstPtr<IRunLoop> loop;
    bool leaveHandler = false;
};

// A temporary picture file of this process.
std::string picturePath(std::string const& name) {
    return ::testing::TempDir() + name + "-" + std::to_string(getpid()) + ".png";
}

// How long a test waits for the editor to show something: ample on a loaded two-core machine,
// where a sanitized host may take seconds to answer. Tests wait for conditions, never for a time.
constexpr std::chrono::seconds Patience(60);

// Polls until holds() is true or the time passed; whether it holds.
bool waitUntil(std::function<bool()> const& holds, std::chrono::milliseconds time = Patience) {
    auto const end = std::chrono::steady_clock::now() + time;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        usleep(20'000);
    }
    return true;
}

// Whether the picture at path matches the golden one: the same size, and at most 0.2 % of the
// pixels (a few glyph edges) differ by more than a small rounding in any channel.
::testing::AssertionResult matchesGolden(std::string const& path, std::string const& goldenPath) {
    int width = 0, height = 0, goldenWidth = 0, goldenHeight = 0;
    std::vector<std::uint8_t> pixels, golden;
    if (!platform::readPng(path, width, height, pixels)) return ::testing::AssertionFailure() << "cannot read " << path;
    if (!platform::readPng(goldenPath, goldenWidth, goldenHeight, golden))
        return ::testing::AssertionFailure() << "cannot read " << goldenPath;
    if (width != goldenWidth || height != goldenHeight)
        return ::testing::AssertionFailure() << width << " x " << height << " against the golden " << goldenWidth
                                             << " x " << goldenHeight << " of " << goldenPath;
    constexpr int ChannelTolerance = 8;
    int differing = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(pixels[i + c] - golden[i + c]) > ChannelTolerance) {
                ++differing;
                break;
            }
    if (differing > width * height / 500)
        return ::testing::AssertionFailure() << differing << " pixels differ from " << goldenPath;
    return ::testing::AssertionSuccess();
}

class EditorSessionTest : public ::testing::Test {
protected:
    // The probe stays connected: a server left without clients resets and refuses connections
    // for a moment.
    void SetUp() override {
        probe = platform::X11WindowSystem::open();
        if (!probe) GTEST_SKIP() << "no X display (set DISPLAY, or run under xvfb-run)";
    }
    void TearDown() override { std::remove(path.c_str()); }
    // A session that saves its picture to path after that many seconds.
    EditorOptions session(std::string const& title, double afterSeconds) const {
        EditorOptions options;
        options.title = title;
        options.screenshotPath = path;
        options.afterSeconds = afterSeconds;
        return options;
    }

    // The editors' settings (the stored interface scale) stay out of the user's, and out of
    // other tests' running beside.
    test::ScopedPreferences preferences;
    std::unique_ptr<platform::X11WindowSystem> probe;

    // Of this process: test programs of other build folders may run beside.
    std::string path = picturePath("zek-editor-session");
    VstPtr<X11View> view = VstPtr<X11View>::adopt(new X11View);
};

TEST_F(EditorSessionTest, ShowsTheViewInTheHostsWindowAndSavesItsPixels) {
    std::string error, warning;
    ASSERT_TRUE(runEditor(view.get(), session("test", 0.3), error, warning)) << error;
    EXPECT_EQ(warning, "");
    EXPECT_EQ(view->frame, nullptr);

    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(platform::readPng(path, width, height, pixels));
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 128);
    for (int const x : {0, 127, 255}) {
        std::uint8_t const* p = &pixels[std::size_t(127 * width + x) * 4];
        EXPECT_EQ(p[0] << 16 | p[1] << 8 | p[2], 0x204080) << "x " << x;
    }
}

TEST_F(EditorSessionTest, TellsOfHandlersTheViewLeftRegistered) {
    view->leaveHandler = true;
    std::string error, warning;
    ASSERT_TRUE(runEditor(view.get(), session("test", 0.1), error, warning)) << error;
    EXPECT_EQ(warning, "the editor view left 1 handler(s) registered with the run loop");
}

TEST_F(EditorSessionTest, FailsClearlyWhenTheViewRefusesX11) {
    class NoX11 : public X11View {
        tresult isPlatformTypeSupported(FIDString) override { return kResultFalse; }
    };
    auto refusing = VstPtr<NoX11>::adopt(new NoX11);
    std::string error, warning;
    EXPECT_FALSE(runEditor(refusing.get(), session("test", 0.1), error, warning));
    EXPECT_EQ(error, "the editor view does not support X11 windows");
}

// The product's editor, ready for the host's session.
class ProductEditorSessionTest : public EditorSessionTest {
protected:
    void SetUp() override {
        EditorSessionTest::SetUp();
        if (IsSkipped()) return;
        std::string error;
        module = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
        ASSERT_TRUE(module) << error;
        plugin = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        ASSERT_TRUE(plugin) << error;
        editor = VstPtr<IPlugView>::adopt(plugin->controller()->createView(kEditorViewType));
        ASSERT_TRUE(editor);
    }

    std::shared_ptr<Vst3Module> module;
    std::unique_ptr<Vst3Plugin> plugin;
    VstPtr<IPlugView> editor;
};

// The product's editor, shown by the host's session as a user would see it, against the committed
// golden picture. Fonts and images are the product's own, so the pictures match closely; small
// differences of rounding are tolerated. A failing case leaves its picture in the build folder.
TEST_F(ProductEditorSessionTest, ProductEditorMatchesTheGoldenPicture) {
    std::string error, views, warning;
    EditorOptions options = session("golden", 1.5);
    options.onViews = [&](std::string const& list) { views = list; };
    ASSERT_TRUE(runEditor(editor.get(), options, error, warning)) << error;
    EXPECT_EQ(warning, "");
    EXPECT_NE(views.find("ui.main-window 0 0 640 400\n"), std::string::npos) << views;

    // The picture stays in test-pictures, where a deliberate change of the look is copied from.
    const std::string goldenPath = std::string(ZEK_GOLDEN_DIR) + "/editor-main-window.png";
    const std::string actual = std::string(ZEK_TEST_PICTURES_DIR) + "/editor-main-window.png";
    std::filesystem::create_directories(ZEK_TEST_PICTURES_DIR);
    std::filesystem::copy_file(path, actual, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(matchesGolden(path, goldenPath)) << "the editor's picture is " << actual;
}

// Reads what the descriptor gives into output until done() holds, the writer ends or the time
// passes; whether done() holds.
bool readUntil(int fd, std::string& output, std::function<bool()> const& done,
               std::chrono::milliseconds time = Patience) {
    auto const end = std::chrono::steady_clock::now() + time;
    while (!done() && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[4096];
        ssize_t const n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, std::size_t(n));
    }
    return done();
}

// A band row the host prints with "--bands": the target and designed gains and the gain measured
// on each output channel, in dB.
struct BandRow {
    double target = 0.0, designed = 0.0;
    std::vector<double> measured;
};

// The band rows of the host's output, of the bands whose name is prefix followed by their number,
// by number.
std::map<int, BandRow> bandRows(std::string const& output, std::string const& prefix) {
    std::map<int, BandRow> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, name;
        double frequency = 0.0;
        BandRow row;
        if (!(fields >> index >> name >> frequency >> row.target >> row.designed) || !name.starts_with(prefix))
            continue;
        for (double value = 0.0; fields >> value;)
            row.measured.push_back(value);
        if (!row.measured.empty()) row.measured.pop_back(); // the last column: measured - designed
        rows[std::atoi(name.c_str() + prefix.size())] = row;
    }
    return rows;
}

// The target gain (dB) of each band of the host's "--bands" rows, by number.
std::map<int, double> bandTargets(std::string const& output, std::string const& prefix) {
    std::map<int, double> targets;
    for (auto const& [band, row] : bandRows(output, prefix))
        targets[band] = row.target;
    return targets;
}

// The top-level window whose title ends with the host's name; 0 when there is none.
Window findHostWindow(Display* display) {
    Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name && std::string(name).ends_with(" - zek-vst3-host"))
            found = children[i];
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
}

// The smallest and largest size a window asks of the window manager; 0 where it asks none.
struct SizeLimits {
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    bool operator==(SizeLimits const&) const = default;
};
std::ostream& operator<<(std::ostream& out, SizeLimits const& l) {
    return out << "min " << l.minWidth << " x " << l.minHeight << ", max " << l.maxWidth << " x " << l.maxHeight;
}
SizeLimits sizeLimits(Display* display, Window window) {
    SizeLimits limits;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied)) return limits;
    if (hints.flags & PMinSize) limits.minWidth = hints.min_width, limits.minHeight = hints.min_height;
    if (hints.flags & PMaxSize) limits.maxWidth = hints.max_width, limits.maxHeight = hints.max_height;
    return limits;
}

// The viewable top-level windows of the screen with their rectangles.
struct TopLevel {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};
std::vector<TopLevel> viewableTopLevels(Display* display) {
    std::vector<TopLevel> out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
            out.push_back({children[i], a.x, a.y, a.width, a.height});
    }
    if (children) XFree(children);
    return out;
}

// Waits for a viewable top-level window of that size, other than `other`; false when none came.
bool waitForTopLevel(Display* display, int width, int height, TopLevel& found, Window other = 0) {
    return waitUntil([&] {
        for (TopLevel const& t : viewableTopLevels(display))
            if (t.width == width && t.height == height && t.id != other) {
                found = t;
                return true;
            }
        return false;
    });
}

// Waits for a top-level window to stop being viewable; false when it stayed.
bool waitForTopLevelGone(Display* display, Window id) {
    return waitUntil([&] {
        const std::vector<TopLevel> shown = viewableTopLevels(display);
        return std::none_of(shown.begin(), shown.end(), [id](TopLevel const& t) { return t.id == id; });
    });
}

// The host's window asks the window manager for the view's size as its smallest and largest: a
// window larger than the editor would show black around it, a smaller one would cut it. A view that
// can resize asks only for its smallest size, and the sizes the window is given reach it, within
// what the view takes.
TEST_F(EditorSessionTest, TheWindowKeepsTheSizeOfTheViewOrFollowsAViewThatResizes) {
    class ResizableView : public X11View {
    public:
        tresult canResize() override { return kResultTrue; }
        tresult checkSizeConstraint(ViewRect* rect) override {
            rect->right = rect->left + std::max(rect->getWidth(), 150);
            rect->bottom = rect->top + std::max(rect->getHeight(), 80);
            return kResultTrue;
        }
        tresult attached(void* parent, FIDString type) override {
            hostWindow = reinterpret_cast<std::uintptr_t>(parent);
            return X11View::attached(parent, type);
        }
        tresult onSize(ViewRect* size) override {
            width = size->getWidth();
            height = size->getHeight();
            return X11View::onSize(size);
        }
        std::atomic<Window> hostWindow{0};
        std::atomic<int> width{0}, height{0};
    };
    auto resizable = VstPtr<ResizableView>::adopt(new ResizableView);
    struct Case {
        IPlugView* view;
        SizeLimits limits;
    };
    // Both views ask for 256 x 128 as they are attached.
    for (Case const& c : {Case{view.get(), {256, 128, 256, 128}}, Case{resizable.get(), {150, 80, 0, 0}}}) {
        SCOPED_TRACE(c.view == view.get() ? "fixed" : "resizable");
        // What the session's window shows, seen from a connection of our own while the session runs.
        SizeLimits limits;
        std::vector<std::pair<int, int>> followed;
        // A byte on the pipe ends the session.
        int ending[2];
        ASSERT_EQ(pipe2(ending, O_NONBLOCK | O_CLOEXEC), 0);
        std::thread user([&] {
            Display* peer = XOpenDisplay(nullptr);
            Window window = 0;
            waitUntil([&] {
                return peer && (window = findHostWindow(peer)) != 0 && sizeLimits(peer, window) == c.limits;
            });
            if (window) limits = sizeLimits(peer, window);
            if (window && c.view == resizable.get()) {
                // Too small for the view, then larger: the view takes its smallest size, then the new one.
                for (auto [w, h] : {std::pair{100, 50}, std::pair{300, 200}}) {
                    XResizeWindow(peer, window, unsigned(w), unsigned(h));
                    XSync(peer, False);
                    auto const wanted = std::pair{std::max(w, 150), std::max(h, 80)};
                    waitUntil([&] {
                        XWindowAttributes a{};
                        return resizable->width == wanted.first && resizable->height == wanted.second &&
                               XGetWindowAttributes(peer, window, &a) && a.width == wanted.first &&
                               a.height == wanted.second;
                    });
                    followed.emplace_back(resizable->width, resizable->height);
                }
            }
            if (peer) XCloseDisplay(peer);
            EXPECT_EQ(write(ending[1], "x", 1), 1);
        });
        std::string error, warning;
        EditorOptions options;
        options.title = "size - zek-vst3-host";
        options.commandFd = ending[0];
        options.onCommandInput = [&](SessionAccess const&) {
            char byte = 0;
            return read(ending[0], &byte, 1) == 1;
        };
        EXPECT_TRUE(runEditor(c.view, options, error, warning)) << error;
        user.join();
        close(ending[0]);
        close(ending[1]);
        EXPECT_EQ(limits, c.limits);
        if (c.view == resizable.get()) {
            EXPECT_EQ(followed, (std::vector<std::pair<int, int>>{{150, 80}, {300, 200}}));
        }
    }
}

// The pixels of a window as the screen shows it (RGBX rows); empty when it cannot be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t const* at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};
Picture pictureOf(Display* display, Window window) {
    Picture picture;
    XWindowAttributes a{};
    XSync(display, False);
    if (!XGetWindowAttributes(display, window, &a) ||
        !readWindow(display, window, a.width, a.height, picture.pixels))
        return {};
    picture.width = a.width;
    picture.height = a.height;
    return picture;
}

// Saves a picture to the build folder's test-pictures, for a look at a failing case.
void keepPicture(Picture const& picture, std::string const& name) {
    std::filesystem::create_directories(ZEK_TEST_PICTURES_DIR);
    platform::writePng(std::string(ZEK_TEST_PICTURES_DIR) + "/" + name, picture.width, picture.height,
                       picture.pixels.data(), picture.width * 4);
}

// Counts the pixels of a rectangle that differ clearly between two pictures of one size.
int differingPixels(Picture const& a, Picture const& b, int x0, int y0, int width, int height) {
    int differing = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) {
            std::uint8_t const *p = a.at(x, y), *q = b.at(x, y);
            differing += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
        }
    return differing;
}

// The command-line host as a process of its own with the product's editor open, driven through a
// second connection to the X server as a user would drive it.
struct XTestHost {
    Display* peer = nullptr;
    pid_t pid = -1;
    int out = -1;
    int in = -1;         // the host's standard input (its --commands)
    std::string output;  // what the host printed so far
    std::size_t viewsFrom = 0; // findView reads the view lists printed from here on
    Window window = 0;   // the host's top-level window, once a view was found
    int left = 0, top = 0;  // its origin on the screen
    std::string display; // not empty: the host's DISPLAY, in place of ours

    ~XTestHost() {
        finish();
        if (peer) XCloseDisplay(peer);
    }
    // Connects; false when the server has no XTEST.
    bool open() {
        // The editor's windows come and go while the test lists and measures them: a window gone
        // between the listing and the query is no error of the test.
        XSetErrorHandler([](Display*, XErrorEvent* error) {
            if (error->error_code != BadWindow && error->error_code != BadDrawable)
                ADD_FAILURE() << "X error " << int(error->error_code) << " of request " << int(error->request_code);
            return 0;
        });
        peer = XOpenDisplay(nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!peer || !XTestQueryExtension(peer, &eventBase, &errorBase, &major, &minor)) return false;
        // The pointer rests in a corner of the screen, away from the views a test compares. Keys
        // and activation follow the pointer, as on a desktop without a focused window.
        XTestFakeMotionEvent(peer, -1, DisplayWidth(peer, DefaultScreen(peer)) - 1,
                             DisplayHeight(peer, DefaultScreen(peer)) - 1, CurrentTime);
        XSetInputFocus(peer, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(peer, False);
        return true;
    }
    // Starts the host on the product's bundle with these options, its output piped to us.
    bool start(std::vector<char const*> options) {
        int pipeEnds[2], inEnds[2];
        if (pipe(pipeEnds) != 0) return false;
        if (pipe2(inEnds, O_CLOEXEC) != 0) return false;
        // A host that ended early fails the test by its output, not by a signal of ours.
        std::signal(SIGPIPE, SIG_IGN);
        pid = fork();
        if (pid == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            dup2(inEnds[0], STDIN_FILENO);
            if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
            std::vector<char const*> argv{ZEK_VST3_HOST, ZEK_PRODUCT_BUNDLE};
            argv.insert(argv.end(), options.begin(), options.end());
            argv.push_back(nullptr);
            execv(ZEK_VST3_HOST, const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(pipeEnds[1]);
        close(inEnds[0]);
        out = pipeEnds[0];
        in = inEnds[1];
        return pid > 0;
    }
    // Sends a command of --commands and reads until the host answers it; what the host printed
    // for it in `answer`. A command that opens a new editor (reopen, new-instance) makes findView
    // read the new editor's views.
    ::testing::AssertionResult command(std::string const& name, std::string* answer = nullptr) {
        std::size_t const from = output.size();
        std::string const line = name + "\n", done = "Command " + name + " done\n",
                          failed = "Command " + name + " failed\n";
        if (write(in, line.data(), line.size()) != ssize_t(line.size()))
            return ::testing::AssertionFailure() << "the host took no command \"" << name << "\"";
        if (!readUntil(out, output, [&] {
                return output.find(done, from) != std::string::npos || output.find(failed, from) != std::string::npos;
            }))
            return ::testing::AssertionFailure() << "the host did not answer \"" << name << "\" within "
                                                 << Patience.count() << " s";
        if (output.find(failed, from) != std::string::npos)
            return ::testing::AssertionFailure() << "the host answered \"" << name << "\" as failed";
        std::size_t const end = output.find(done, from);
        if (answer) *answer = output.substr(from, end - from);
        viewsFrom = name == "views" ? from : name == "reopen" || name == "new-instance" ? end : viewsFrom;
        return ::testing::AssertionSuccess();
    }
    // Reads the host's view list until it names a view whose path ends with suffix, and waits for
    // the host's window to be shown; the view's area in the window.
    ::testing::AssertionResult findView(char const* suffix, int& x, int& y, int& width, int& height) {
        auto found = [&] {
            std::istringstream lines(output.substr(std::min(viewsFrom, output.size())));
            for (std::string line; std::getline(lines, line);) {
                std::istringstream fields(line);
                std::string word, name;
                if (fields >> word >> name >> x >> y >> width >> height && name.ends_with(suffix)) return true;
            }
            return false;
        };
        if (!readUntil(out, output, found))
            return ::testing::AssertionFailure() << "the host listed no view " << suffix << " within "
                                                 << Patience.count() << " s";
        auto const shown = [&] {
            XWindowAttributes a{};
            return (window = findHostWindow(peer)) && XGetWindowAttributes(peer, window, &a) &&
                   a.map_state == IsViewable;
        };
        if (!waitUntil(shown))
            return ::testing::AssertionFailure() << "the host's window was not shown within " << Patience.count()
                                                 << " s";
        Window child = 0;
        XTranslateCoordinates(peer, window, DefaultRootWindow(peer), 0, 0, &left, &top, &child);
        return ::testing::AssertionSuccess();
    }
    // Clicks the middle of the view whose path ends with suffix, as a user would.
    ::testing::AssertionResult clickView(char const* suffix) {
        int x = 0, y = 0, width = 0, height = 0;
        if (auto found = findView(suffix, x, y, width, height); !found) return found;
        // A view that shows the pointer over it has heard of the pointer before the click; one
        // without such a look is clicked a moment later.
        Picture const before = picture();
        XTestFakeMotionEvent(peer, -1, left + x + width / 2, top + y + height / 2, CurrentTime);
        XSync(peer, False);
        waitUntil([&] {
            Picture const now = picture();
            return now.width == before.width && differingPixels(now, before, x, y, width, height) > 0;
        }, std::chrono::seconds(2));
        clickAt(left + x + width / 2, top + y + height / 2);
        return ::testing::AssertionSuccess();
    }
    // Clicks the view until it looks different, as a user clicks again when a click did not take
    // (a switch that shows its state).
    ::testing::AssertionResult clickViewUntilChanged(char const* suffix) {
        int x = 0, y = 0, width = 0, height = 0;
        if (auto found = findView(suffix, x, y, width, height); !found) return found;
        Picture const before = picture();
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (auto clicked = clickView(suffix); !clicked) return clicked;
            if (waitUntil([&] {
                    Picture const now = picture();
                    return now.width == before.width && differingPixels(now, before, x, y, width, height) > 0;
                }, std::chrono::seconds(10)))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the view " << suffix << " did not change on three clicks";
    }
    // The host's window as the screen shows it now.
    Picture picture() const { return pictureOf(peer, window); }
    // A left click at a point of the screen.
    void clickAt(int x, int y) const {
        XTestFakeMotionEvent(peer, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(peer, 1, True, CurrentTime);
        XTestFakeButtonEvent(peer, 1, False, CurrentTime);
        XSync(peer, False);
    }
    // Waits until the editor has handled the input sent so far: a key that no view takes (F12)
    // comes back to the host's window after it. Whether it came.
    bool awaitInputHandled() {
        unsigned const f12 = XKeysymToKeycode(peer, XK_F12);
        XSelectInput(peer, window, KeyPressMask);
        XTestFakeKeyEvent(peer, f12, True, CurrentTime);
        XTestFakeKeyEvent(peer, f12, False, CurrentTime);
        XSync(peer, False);
        XEvent passed{};
        return waitUntil([&] {
            while (XCheckTypedWindowEvent(peer, window, KeyPress, &passed))
                if (passed.xkey.send_event && passed.xkey.keycode == f12) return true;
            return false;
        });
    }
    // Moves the pointer with a button held from one point of the screen to another in that many
    // steps, each handled by the editor before the next, as a user's hand gives the editor time.
    ::testing::AssertionResult stroke(unsigned button, int fromX, int fromY, int toX, int toY, int steps) {
        XTestFakeMotionEvent(peer, -1, fromX, fromY, CurrentTime);
        XTestFakeButtonEvent(peer, button, True, CurrentTime);
        for (int step = 1; step <= steps; ++step) {
            if (!awaitInputHandled())
                return ::testing::AssertionFailure() << "the editor did not handle step " << step - 1 << " of a stroke";
            XTestFakeMotionEvent(peer, -1, fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps,
                                 CurrentTime);
        }
        if (!awaitInputHandled()) return ::testing::AssertionFailure() << "the editor did not handle a stroke's end";
        XTestFakeButtonEvent(peer, button, False, CurrentTime);
        XSync(peer, False);
        return ::testing::AssertionSuccess();
    }
    // Reads the rest of the output (for that long at most) and waits for the host; its exit status.
    int finish(std::chrono::milliseconds time = Patience) {
        if (pid <= 0) return -1;
        // The end of its commands ends the session of a host that reads them.
        close(in);
        in = -1;
        readUntil(out, output, [] { return false; }, time);
        int status = -1;
        waitpid(pid, &status, 0);
        close(out);
        pid = -1;
        return status;
    }
};

// Measures through the host of --commands until the band rows of "1EQ" satisfy holds or the time
// passed: the editor's changes reach the instance a moment after the input. The last rows.
std::map<int, BandRow> measureUntil(XTestHost& host, std::function<bool(std::map<int, BandRow> const&)> const& holds,
                                    std::chrono::milliseconds time = Patience) {
    std::map<int, BandRow> rows;
    auto const end = std::chrono::steady_clock::now() + time;
    for (std::string answer; std::chrono::steady_clock::now() < end && host.command("measure", &answer);) {
        rows = bandRows(answer, "1EQ");
        if (rows.size() == 16 && holds(rows)) break;
        usleep(200'000);
    }
    return rows;
}

// Whether every band's target is within 0.01 dB of the gain given.
auto targetsAre(std::function<double(int band)> const& gain) {
    return [gain](std::map<int, BandRow> const& rows) {
        return rows.size() == 16 && std::all_of(rows.begin(), rows.end(),
                           [&](auto const& r) { return std::fabs(r.second.target - gain(r.first)) < 0.01; });
    };
}

// Whether group 1 is measured on that many output channels, each within 0.05 dB of the designed
// gain: the host measures a group on the outputs that it alone feeds.
auto channelsFollow(std::size_t channels) {
    return [channels](std::map<int, BandRow> const& rows) {
        return std::all_of(rows.begin(), rows.end(), [&](auto const& r) {
            BandRow const& row = r.second;
            return row.measured.size() == channels &&
                   std::all_of(row.measured.begin(), row.measured.end(),
                               [&](double m) { return std::fabs(m - row.designed) <= 0.05; });
        });
    };
}

// The host's options of a session driven through the X server that measures the audio on request
// (measureUntil) and once more when the session ends.
std::vector<char const*> const MeasuringSession{"--editor", "--list-views", "--commands", "--bands", "1EQ",
                                                "--seconds", "0.2"};

// The golden picture of a fresh editor's main window.
Picture goldenEditor() {
    Picture golden;
    platform::readPng(std::string(ZEK_GOLDEN_DIR) + "/editor-main-window.png", golden.width, golden.height,
                      golden.pixels);
    return golden;
}

// Waits until the host's window shows the view's area (x, y, width and height in the window) as
// the golden picture of a fresh editor does, to a few pixels: the editor has painted its first
// state.
::testing::AssertionResult awaitFreshView(XTestHost& host, int x, int y, int width, int height) {
    Picture const golden = goldenEditor();
    if (golden.pixels.empty()) return ::testing::AssertionFailure() << "cannot read the golden picture";
    Picture shown;
    if (waitUntil([&] {
            shown = host.picture();
            return shown.width == golden.width && shown.height == golden.height &&
                   differingPixels(shown, golden, x, y, width, height) <= std::max(4, width * height / 100);
        }))
        return ::testing::AssertionSuccess();
    keepPicture(shown, "editor-not-fresh.png");
    return ::testing::AssertionFailure() << "the editor did not show its first state at " << x << "," << y << " "
                                         << width << " x " << height << " within " << Patience.count()
                                         << " s (test-pictures/editor-not-fresh.png)";
}

// Finds the named view, its rectangle in x, y, width and height, and waits until it shows the
// editor's first state.
::testing::AssertionResult awaitFreshView(XTestHost& host, char const* view, int& x, int& y, int& width, int& height) {
    if (auto found = host.findView(view, x, y, width, height); !found) return found << "\n" << host.output;
    return awaitFreshView(host, x, y, width, height);
}

// The album of the editor's windows, written by the command-line host in one process: each
// window's picture at 100 % against its golden picture, and each at 150 % one and a half times
// as large. The pictures stay in test-pictures/album; the target album-goldens makes the goldens
// from a fresh album.
TEST_F(EditorSessionTest, AlbumOfTheEditorsWindowsMatchesTheGoldenPictures) {
    const std::filesystem::path album = std::filesystem::path(ZEK_TEST_PICTURES_DIR) / "album";
    const std::filesystem::path golden = std::filesystem::path(ZEK_GOLDEN_DIR) / "album";
    std::filesystem::remove_all(album);
    XTestHost host;
    ASSERT_TRUE(host.start({"--album", album.c_str()}));
    ASSERT_EQ(host.finish(std::chrono::seconds(120)), 0) << host.output;

    // name -> width and height, by scale
    std::map<std::string, std::pair<int, int>> at100, at150;
    std::istringstream lines(host.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string album_, picture, file, by;
        int width = 0, height = 0;
        if (!(fields >> album_ >> picture >> file >> width >> by >> height) || album_ != "Album") continue;
        const std::string name = std::filesystem::path(file).stem().string();
        (name.ends_with("-100") ? at100 : at150)[name.substr(0, name.size() - 4)] = {width, height};
    }
    EXPECT_TRUE(at100.contains("main-window")) << host.output;
    EXPECT_TRUE(at100.contains("win-settings")) << host.output;
    for (auto const& [name, size] : at100) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(at150.contains(name));
        EXPECT_NEAR(at150[name].first, size.first * 1.5, 1.0);
        EXPECT_NEAR(at150[name].second, size.second * 1.5, 1.0);
        const std::filesystem::path goldenPath = golden / (name + "-100.png");
        EXPECT_TRUE(std::filesystem::exists(goldenPath))
            << "no golden picture " << goldenPath << " (make it with the target album-goldens)";
        if (std::filesystem::exists(goldenPath)) {
            EXPECT_TRUE(matchesGolden((album / (name + "-100.png")).string(), goldenPath.string()))
                << "the picture is " << album / (name + "-100.png");
        }
    }
    // A golden picture of a window the album no longer shows.
    for (auto const& entry : std::filesystem::directory_iterator(golden)) {
        const std::string stem = entry.path().stem().string();
        EXPECT_TRUE(at100.contains(stem.substr(0, stem.size() - 4))) << "no picture for " << entry.path();
    }
}

// An X server of the test's own, started as xvfb-run starts it (without -noreset): it resets
// whenever its last client leaves.
class ResettingServer {
public:
    ~ResettingServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // False when there is no Xvfb; the server is ready once this returns true.
    bool start() {
        int ends[2];
        if (pipe(ends) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(ends[0]);
            std::string const fd = std::to_string(ends[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        readUntil(ends[0], number, [&] { return number.find('\n') != std::string::npos; });
        close(ends[0]);
        if (number.find('\n') == std::string::npos) return false;
        name_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    std::string const& name() const { return name_; }

    // A property on the root window, set by a client that leaves at once. It lasts until the server
    // resets.
    bool mark() const { return markProperty(true); }
    bool isMarked() const { return markProperty(false); }

private:
    bool markProperty(bool isSet) const {
        Display* display = XOpenDisplay(name_.c_str());
        if (!display) return false;
        Atom const mark = XInternAtom(display, "ZEK_TEST_MARK", False);
        bool found = isSet;
        if (isSet) {
            unsigned char const value[] = "1";
            XChangeProperty(display, DefaultRootWindow(display), mark, XA_STRING, 8, PropModeReplace, value, 1);
            XSync(display, False);
        } else {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, DefaultRootWindow(display), mark, 0, 1, False, XA_STRING, &type, &format, &items,
                               &after, &data);
            found = items == 1;
            if (data) XFree(data);
        }
        XCloseDisplay(display);
        return found;
    }

    pid_t pid_ = -1;
    std::string name_;
};

// Whether a picture shows something: not every pixel the same.
bool isBlank(std::string const& path) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    if (!platform::readPng(path, width, height, pixels) || pixels.size() < 4) return true;
    for (std::size_t i = 4; i < pixels.size(); i += 4)
        if (!std::equal(&pixels[i], &pixels[i + 3], &pixels[0])) return false;
    return true;
}

// Closing and opening the editor, and replacing the instance, many times over on a server that
// resets when its last client leaves: the host keeps its connection for the whole run, so the
// server never resets under the editor, and every editor shows. ZEK_EDITOR_CYCLES sets the
// number of reopens (the new instances are a tenth of it); the default keeps the case short.
TEST(EditorReopenTest, TheEditorReopensOnAServerThatResetsWhenItsLastClientLeaves) {
    char const* asked = std::getenv("ZEK_EDITOR_CYCLES");
    int const reopens = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 20;
    int const instances = std::max(1, reopens / 10);
    ResettingServer server;
    if (!server.start()) GTEST_SKIP() << "no Xvfb";
    test::ScopedPreferences preferences;
    XTestHost host;
    host.display = server.name();
    ASSERT_TRUE(host.start({"--editor", "--commands"}));
    std::string const path = picturePath("zek-editor-reopen");
    // Pictures until the editor has drawn itself.
    auto shows = [&](std::string const& step) {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (!host.command("picture " + path)) return ::testing::AssertionFailure() << step << ": " << host.output;
            if (!isBlank(path)) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << step << ": the editor's picture stays blank";
    };
    ASSERT_TRUE(shows("first editor"));
    ASSERT_TRUE(server.mark());
    for (int i = 0; i < reopens; ++i)
        ASSERT_TRUE(host.command("reopen") && shows("reopen " + std::to_string(i))) << host.output;
    for (int i = 0; i < instances; ++i)
        ASSERT_TRUE(host.command("new-instance") && shows("new instance " + std::to_string(i))) << host.output;
    EXPECT_TRUE(server.isMarked()) << "the server reset while the host ran";
    EXPECT_EQ(host.finish(), 0) << host.output;
    std::remove(path.c_str());
}

// An instance of the bundle with its editor attached to a 640 x 400 window of the host at (x, 0),
// on a display of the test.
// A connection to the X server with its test extension; null, with nothing left open, without one.
Display* openTestDisplay() {
    Display* display = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (display && XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) return display;
    if (display) XCloseDisplay(display);
    return nullptr;
}

struct ShownEditor {
    Display* display = nullptr;
    std::unique_ptr<Vst3Plugin> plugin;
    VstPtr<IPlugView> view;
    VstPtr<HostPlugFrame> frame = VstPtr<HostPlugFrame>::adopt(new HostPlugFrame);
    Window window = 0;

    // The editor of a new instance, given the state first when there is one.
    ::testing::AssertionResult open(std::shared_ptr<Vst3Module> const& module, Display* on, int x,
                                    std::vector<std::uint8_t> const* state = nullptr) {
        display = on;
        std::string error;
        plugin = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        if (!plugin) return ::testing::AssertionFailure() << error;
        if (state && !plugin->setState(*state)) return ::testing::AssertionFailure() << plugin->error();
        view = VstPtr<IPlugView>::adopt(plugin->controller()->createView(kEditorViewType));
        if (!view) return ::testing::AssertionFailure() << "no editor view";
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, 0, 640, 400, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        if (view->setFrame(frame.get()) != kResultOk ||
            view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return ::testing::AssertionFailure() << "the view refused the window";
        return ::testing::AssertionSuccess();
    }
    // Removes the view; the handlers and timers it left registered.
    int close() {
        if (!view) return 0;
        view->removed();
        view->setFrame(nullptr);
        view = VstPtr<IPlugView>();
        XDestroyWindow(display, window);
        return frame->eventHandlerCount() + frame->timerCount();
    }
    ~ShownEditor() { close(); }
    // The named view's area in the window: x, y, width, height; false while the editor lists none.
    bool findView(std::string const& suffix, int (&area)[4]) const {
        auto list = queryInterfaceAs<IZekViewList>(view.get());
        if (!list) return false;
        std::string text(std::size_t(list->getViewList(nullptr, 0)), '\0');
        list->getViewList(text.data(), int32(text.size()));
        std::istringstream lines(text);
        for (std::string name; lines >> name >> area[0] >> area[1] >> area[2] >> area[3];)
            if (name.ends_with(suffix)) return true;
        return false;
    }
    // The pixels of an area of the window.
    std::vector<unsigned long> pixels(int const (&area)[4]) const {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(display, window, area[0], area[1], unsigned(area[2]), unsigned(area[3]), AllPlanes,
                                  ZPixmap);
        if (!image) return out;
        for (int y = 0; y < area[3]; ++y)
            for (int x = 0; x < area[2]; ++x)
                out.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return out;
    }
    // A key as the host hands it to the view (a character, or a virtual key code without one);
    // whether the view took it. The editor's loop turns once after it.
    bool type(char16 character, int16 virtualKey = 0) {
        const bool taken = view->onKeyDown(character, virtualKey, 0) == kResultTrue;
        view->onKeyUp(character, virtualKey, 0);
        frame->runOnce(10);
        return taken;
    }
    // Not every pixel of the window the same.
    bool shows() const {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
        XImage* image = XGetImage(display, window, 0, 0, 640, 400, AllPlanes, ZPixmap);
        if (!image) return false;
        bool differs = false;
        unsigned long const first = XGetPixel(image, 0, 0);
        for (int y = 0; y < 400 && !differs; y += 4)
            for (int x = 0; x < 640 && !differs; x += 4)
                differs = XGetPixel(image, x, y) != first;
        XDestroyImage(image);
        return differs;
    }
};

// Turns the run loops of the editors until done holds, for 20 seconds at most.
bool turnUntil(std::initializer_list<ShownEditor*> editors, std::function<bool()> const& done) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end)
        for (ShownEditor* e : editors)
            e->frame->runOnce(10);
    return done();
}

// Two instances of the bundle, each with its editor open in a window of the host at once: both
// editors show, each in its own window.
TEST_F(EditorSessionTest, EditorsOfTwoInstancesShowAtOnce) {
    std::string error;
    auto module = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    Display* const display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    {
        ShownEditor first, second;
        ASSERT_TRUE(first.open(module, display, 0));
        ASSERT_TRUE(second.open(module, display, 700));
        EXPECT_TRUE(turnUntil({&first, &second}, [&] { return first.shows() && second.shows(); }))
            << "first " << first.shows() << ", second " << second.shows();
        EXPECT_EQ(first.close(), 0);
        EXPECT_EQ(second.close(), 0);
    }
    XCloseDisplay(display);
}

// A host that keeps the X keyboard focus hands keys to the bundle's view only through
// IPlugView::onKeyDown and onKeyUp, the keys without a character as virtual key codes: a gain
// typed so into a band's edit box (Backspace over the shown value, "-5", Return) changes the band.
TEST_F(EditorSessionTest, KeysTheHostHandsToTheViewReachTheEditBox) {
    std::string error;
    auto module = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    Display* const display = openTestDisplay();
    if (!display) GTEST_SKIP() << "no XTEST";
    {
        ShownEditor editor;
        ASSERT_TRUE(editor.open(module, display, 0));
        auto views = [&] {
            auto list = queryInterfaceAs<IZekViewList>(editor.view.get());
            std::string text(std::size_t(list->getViewList(nullptr, 0)), '\0');
            list->getViewList(text.data(), int32(text.size()));
            return text;
        };
        std::string list;
        ASSERT_TRUE(turnUntil({&editor}, [&] {
            list = views();
            return editor.shows() && list.find("curve-surface.ruler-values ") != std::string::npos;
        }));
        int x = 0, y = 0, width = 0, height = 0;
        std::istringstream lines(list.substr(list.find("curve-surface.ruler-values ")));
        std::string name;
        ASSERT_TRUE(lines >> name >> x >> y >> width >> height);
        // Band k's read-out sits under its slider, at (width - 1) * k / 15 (see dragBandUp).
        constexpr int Band = 5;
        XTestFakeMotionEvent(display, -1, x + (width - 1) * Band / 15 + 1, y + height / 2, CurrentTime);
        XSync(display, False);
        for (int i = 0; i < 5; ++i)
            editor.frame->runOnce(10);
        for (int click = 0; click < 2; ++click) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XSync(display, False);
            editor.frame->runOnce(10);
        }
        ASSERT_TRUE(turnUntil({&editor}, [&] { return views().find(".temp-editbox.") != std::string::npos; }))
            << views();
        struct Key {
            char16 character;
            int16 virtualKey;
        };
        for (Key const key : {Key{0, KEY_BACK}, Key{'-', 0}, Key{'5', 0}, Key{0, KEY_RETURN}})
            EXPECT_TRUE(editor.type(key.character, key.virtualKey)) << key.virtualKey;
        // Band gain "1EQ<n>" is the host's parameter n + 1.
        EXPECT_TRUE(turnUntil({&editor}, [&] {
            return editor.plugin->parameterText(Band + 1, editor.plugin->parameter(Band + 1)) == "-5.0";
        })) << editor.plugin->parameterText(Band + 1, editor.plugin->parameter(Band + 1));
    }
    XCloseDisplay(display);
}

// A user names the instance in the top bar of its editor: a click opens the field's edit box and
// the name typed there stays with the instance. The host saves the instance's state and gives it
// to a new instance, whose editor shows the name as the first one did.
TEST_F(EditorSessionTest, TheInstanceNameComesBackWithTheInstancesState) {
    std::string error;
    auto module = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    Display* const display = openTestDisplay();
    if (!display) GTEST_SKIP() << "no XTEST";
    int field[4] = {};
    std::vector<unsigned long> named;
    std::vector<std::uint8_t> state;
    {
        ShownEditor editor;
        ASSERT_TRUE(editor.open(module, display, 0));
        ASSERT_TRUE(turnUntil({&editor}, [&] { return editor.shows() && editor.findView(".instance-name", field); }));
        const std::vector<unsigned long> empty = editor.pixels(field);
        XTestFakeMotionEvent(display, -1, field[0] + field[2] / 2, field[1] + field[3] / 2, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        int box[4] = {};
        ASSERT_TRUE(turnUntil({&editor}, [&] { return editor.findView(".instance-name.temp-editbox.readout", box); }))
            << "no edit box opened";
        for (char16 const key : std::u16string(u"Kick bus"))
            EXPECT_TRUE(editor.type(key)) << char(key);
        EXPECT_TRUE(editor.type(0, KEY_RETURN));
        // The pointer leaves the field, so that neither picture shows it hovered.
        XTestFakeMotionEvent(display, -1, 600, 200, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(turnUntil({&editor}, [&] {
            int still[4] = {};
            return !editor.findView(".temp-editbox", still) && editor.pixels(field) != empty;
        })) << "the field does not show the name";
        // What the field shows once it has settled: the same in a few frames' time.
        ASSERT_TRUE(turnUntil({&editor}, [&] {
            const std::vector<unsigned long> now = editor.pixels(field);
            for (int i = 0; i < 10; ++i)
                editor.frame->runOnce(10);
            return editor.pixels(field) == now;
        }));
        named = editor.pixels(field);
        ASSERT_TRUE(editor.plugin->getState(state)) << editor.plugin->error();
    }
    {
        ShownEditor reloaded;
        ASSERT_TRUE(reloaded.open(module, display, 0, &state));
        EXPECT_TRUE(turnUntil({&reloaded}, [&] { return reloaded.shows() && reloaded.pixels(field) == named; }))
            << "the new instance's editor does not show the name";
    }
    XCloseDisplay(display);
}

// The command-line host's editor mode, used as a user would through the X server's test
// extension: a click on the bypass button switches the equaliser off, and a key that no view of
// the editor takes is passed on to the host's window. The host reports the change; the button
// shows unlit.
TEST_F(ProductEditorSessionTest, HostEditorModeTakesAClickAndKeysFromTheXServer) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    // Keys go to the window under the pointer, as on a desktop without a focused window.
    XSetInputFocus(peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(host.findView(".bypass-button", x, y, width, height)) << host.output;
    Window const window = host.window;
    XSelectInput(peer, window, KeyPressMask);
    int const left = host.left, top = host.top;
    // The button lit, as the golden picture shows it, before the click.
    ASSERT_TRUE(awaitFreshView(host, x, y, width, height));

    XTestFakeMotionEvent(peer, -1, left + x + width / 2, top + y + height / 2, CurrentTime);
    XTestFakeButtonEvent(peer, 1, True, CurrentTime);
    XTestFakeButtonEvent(peer, 1, False, CurrentTime);
    unsigned const a = XKeysymToKeycode(peer, XK_a);
    XTestFakeKeyEvent(peer, a, True, CurrentTime);
    XTestFakeKeyEvent(peer, a, False, CurrentTime);
    XSync(peer, False);
    XEvent passed{};
    EXPECT_TRUE(waitUntil([&] {
        return XCheckTypedWindowEvent(peer, window, KeyPress, &passed) && passed.xkey.send_event &&
               passed.xkey.keycode == a;
    })) << "the key did not come back to the host's window";
    // The button is unlit now: its pixels differ from the golden picture's lit ones.
    Picture shown;
    Picture const golden = goldenEditor();
    EXPECT_TRUE(waitUntil([&] {
        shown = host.picture();
        return shown.width == golden.width && differingPixels(shown, golden, x, y, width, height) > width * height / 4;
    })) << "the bypass button did not go unlit; the picture is in test-pictures/editor-input.png";

    EXPECT_EQ(host.finish(), 0) << host.output;
    std::string const& output = host.output;
    EXPECT_NE(output.find("The editor changed parameter 0 \"Bypass\" from 0 = \"Off\" to 1 = \"On\"\n"),
              std::string::npos)
        << output;
    if (HasFailure()) keepPicture(shown, "editor-input.png");
}

// Host automation of one band reaches the editor: the next picture differs from the first only
// in that band's slider column of the band surface, and the slider rose.
TEST_F(ProductEditorSessionTest, HostAutomationOfABandMovesItsSlider) {
    std::string error;
    constexpr int Band = 2, BandCount = 16;
    ParamDesc const* band = nullptr;
    for (ParamDesc const& p : plugin->parameters())
        if (p.title == "1EQ" + std::to_string(Band)) band = &p;
    ASSERT_NE(band, nullptr);
    const std::string nextPath = picturePath("zek-editor-session-next");
    std::string views, warning;
    EditorOptions options = session("automation", 1.5);
    options.onViews = [&](std::string const& list) { views = list; };
    options.afterScreenshot = [&] { EXPECT_TRUE(plugin->setParameter(band->id, 1.0)) << plugin->error(); };
    options.nextScreenshotPath = nextPath;
    ASSERT_TRUE(runEditor(editor.get(), options, error, warning)) << error;

    int x0 = 0, y0 = 0, w = 0, h = 0;
    const std::string surfaceName = "ui.main-window.curve-editor.curve-surface.band-surface ";
    const std::size_t at = views.find(surfaceName);
    ASSERT_NE(at, std::string::npos) << views;
    ASSERT_EQ(std::sscanf(views.c_str() + at + surfaceName.size(), "%d %d %d %d", &x0, &y0, &w, &h), 4);
    int width = 0, height = 0, nextWidth = 0, nextHeight = 0;
    std::vector<std::uint8_t> first, next;
    ASSERT_TRUE(platform::readPng(path, width, height, first));
    ASSERT_TRUE(platform::readPng(nextPath, nextWidth, nextHeight, next));
    std::remove(nextPath.c_str());
    ASSERT_EQ(width, nextWidth);
    ASSERT_EQ(height, nextHeight);

    int left = width, right = -1, top = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t const* a = &first[std::size_t(y * width + x) * 4];
            std::uint8_t const* b = &next[std::size_t(y * width + x) * 4];
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
            // The status line's hints may change on their own; everything else stays.
            if (y >= y0 + h) continue;
            EXPECT_TRUE(x >= x0 && x < x0 + w && y >= y0) << x << "," << y << " outside the band surface";
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
        }
    ASSERT_GE(right, left) << "the picture did not change";
    const double column = double(w) / BandCount;
    EXPECT_LT(right - left, 2 * column);
    const double centre = (left + right + 1) / 2.0;
    EXPECT_NEAR(centre, x0 + (Band + 0.5) * column, column) << left << ".." << right;
    // +12 dB: the knob rises near the top of the surface.
    EXPECT_LT(top, y0 + h / 4);
}

// The band the session tests drag: the middle one of 16.
constexpr int DraggedBand = 7;

// Drags the band's knob of the band surface at (x, y) in the host's window, width x height, up by
// 40 pixels with the X server's pointer. Its knob sits at (width - 1) * 7 / 15 whatever the knob's
// size (the margins move it by a fifteenth of half a knob), at mid height for a flat band and
// 4 pixels inside an end of the surface at +-12 dB; gain is the band's gain before.
::testing::AssertionResult dragBandUp(XTestHost& host, int x, int y, int width, int height, double gain = 0.0) {
    const int knobX = host.left + x + (width - 1) * DraggedBand / 15 + 1;
    const int knobY = host.top + y + height / 2 - int(std::lround(gain / 12.0 * (height / 2 - 4)));
    return host.stroke(1, knobX, knobY, knobX, knobY - 40, 8);
}

// Whether the dragged band's target rose from flat.
bool isRaised(std::map<int, BandRow> const& rows) {
    return rows.contains(DraggedBand) && rows.at(DraggedBand).target > 1.0;
}

// Drags the band up from gain (dragBandUp) until the instance measures it raised, as a user drags
// again when the editor missed a drag (one that comes while the editor is busy with a click before
// it, or before it shows the band's gain, grabs nothing); the last rows measured.
std::map<int, BandRow> dragUntilRaised(XTestHost& host, int x, int y, int width, int height,
                                       std::function<bool(std::map<int, BandRow> const&)> const& raised,
                                       double gain = 0.0) {
    std::map<int, BandRow> rows;
    for (int attempt = 0; attempt < 3 && !raised(rows); ++attempt) {
        EXPECT_TRUE(dragBandUp(host, x, y, width, height, gain));
        rows = measureUntil(host, raised, std::chrono::seconds(10));
    }
    return rows;
}

// A user drags a band's slider up with the X server's pointer: the host hears the band's gain
// change, and the response it measures after the session follows the new gain.
TEST_F(ProductEditorSessionTest, DraggingABandSliderChangesItsGainAndTheResponse) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));

    ASSERT_TRUE(dragBandUp(host, x, y, width, height));
    EXPECT_TRUE(isRaised(measureUntil(host, isRaised))) << "the dragged band did not rise\n" << host.output;

    // Exit 0: the measured response is within 0.05 dB of the designed one.
    EXPECT_EQ(host.finish(), 0) << host.output;
    std::string const& output = host.output;
    const std::string title = "\"1EQ" + std::to_string(DraggedBand) + "\"";
    EXPECT_NE(output.find("The editor changed parameter"), std::string::npos) << output;
    EXPECT_NE(output.find(title + " from"), std::string::npos) << output;
    // The band's row of the response: its target gain rose, the other bands stayed flat.
    int raisedBands = 0, flat = 0;
    for (auto [band, target] : bandTargets(output, "1EQ")) {
        if (band == DraggedBand)
            raisedBands += target > 1.0;
        else
            flat += std::fabs(target) < 1e-3;
    }
    EXPECT_EQ(raisedBands, 1) << output;
    EXPECT_GE(flat, 15) << output;
}

// The mapped override-redirect top-level window stacked highest (a popup of the editor), other
// than except; 0 when there is none.
Window findTopPopup(Display* display, Window except) {
    Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (children[i] != except && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.override_redirect)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// Whether the window is a mapped child of the root window (a top-level or popup still shown).
bool isShownOnRoot(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    bool shown = false;
    for (unsigned i = 0; i < count && !shown; ++i) {
        XWindowAttributes attributes;
        shown = children[i] == window && XGetWindowAttributes(display, window, &attributes) &&
                attributes.map_state == IsViewable;
    }
    if (children) XFree(children);
    return shown;
}

// Clicks at x, y in the window through the server's test extension.
void clickIn(Display* display, Window window, int x, int y) {
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    XTestFakeMotionEvent(display, -1, left + x, top + y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// Waits for the highest editor popup other than except; 0 when none came.
Window waitForPopup(Display* display, Window except) {
    Window popup = 0;
    waitUntil([&] { return (popup = findTopPopup(display, except)) != 0; });
    return popup;
}

// Waits for a window to keep its place and size for a tenth of a second (a list may be placed
// again once it knows its items); false when it went or kept moving.
bool awaitSettledPlace(Display* display, Window popup, XWindowAttributes& place) {
    if (!XGetWindowAttributes(display, popup, &place)) return false;
    auto since = std::chrono::steady_clock::now();
    bool isGone = false;
    waitUntil([&] {
        XWindowAttributes now{};
        if (!XGetWindowAttributes(display, popup, &now)) return isGone = true;
        if (now.x != place.x || now.y != place.y || now.width != place.width || now.height != place.height) {
            place = now;
            since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(100);
    });
    return !isGone && std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(100);
}

// Clicks at x, y in the window (a selector's button), then item (from 0) of the list of that many
// items that opens; false when no list opened.
bool chooseFromList(Display* display, Window window, int x, int y, int item, int items) {
    clickIn(display, window, x, y);
    Window const list = waitForPopup(display, window);
    XWindowAttributes attributes;
    if (!list || !awaitSettledPlace(display, list, attributes)) return false;
    clickIn(display, list, attributes.width / 2, attributes.height * (2 * item + 1) / (2 * items));
    return true;
}

// The screen position of a top-level window.
bool screenPlace(Display* display, Window window, int& x, int& y) {
    Window child = 0;
    return window && XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

// The viewable top-level window whose name is title; 0 when there is none.
Window findTopLevelNamed(Display* display, std::string const& title) {
    for (TopLevel const& t : viewableTopLevels(display)) {
        char* name = nullptr;
        const bool match = XFetchName(display, t.id, &name) && name && title == name;
        if (name) XFree(name);
        if (match) return t.id;
    }
    return 0;
}

// A user moves the preset manager and closes the editor: the next editor's preset manager
// opens where it was left. With the editor's window moved to the screen's
// corner, the stored place lies off the screen: the window opens clamped to the screen.
TEST_F(ProductEditorSessionTest, AMovedPresetManagerReopensWhereItWasLeft) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    auto opener = queryInterfaceAs<IZekWindowOpener>(editor.get());
    ASSERT_TRUE(opener);
    constexpr char Manager[] = "ui:win-preset-manager";
    struct Place {
        int x = -1, y = -1, width = 0, height = 0;
    };
    // Where the manager is while the session runs.
    auto placeOf = [&](IZekWindowOpener* windows, Place& place) {
        const Window window = Window(windows->getWindowId(Manager));
        XWindowAttributes a{};
        if (!window || !XGetWindowAttributes(peer, window, &a)) return false;
        place.width = a.width;
        place.height = a.height;
        return screenPlace(peer, window, place.x, place.y);
    };

    // The first session: the user moves the window 60 right and 40 down. The session goes on for
    // its next picture, and the editor hears of the move meanwhile.
    Place opened, moved;
    EditorOptions options = session("winpos", 1.5);
    options.windowName = Manager;
    options.nextScreenshotPath = picturePath("zek-winpos-moved");
    options.afterScreenshot = [&] {
        if (!placeOf(opener.get(), opened)) return;
        const Window window = Window(opener->getWindowId(Manager));
        // The pointer passes over the window; then the window goes 60 right and 40 down, as a
        // drag of its title bar takes it (the drag itself is tested with the window-drag control).
        // Without a window manager the server moves it at once.
        XTestFakeMotionEvent(peer, -1, opened.x + opened.width / 2, opened.y + 8, CurrentTime);
        XTestFakeMotionEvent(peer, -1, opened.x + opened.width / 2 + 4, opened.y + 10, CurrentTime);
        XMoveWindow(peer, window, opened.x + 60, opened.y + 40);
        XSync(peer, False);
        screenPlace(peer, window, moved.x, moved.y);
    };
    std::string error, warning;
    ASSERT_TRUE(runEditor(editor.get(), options, error, warning)) << error;
    std::remove(options.nextScreenshotPath.c_str());
    ASSERT_GE(opened.x, 0) << "the preset manager did not open";
    ASSERT_EQ(moved.x, opened.x + 60) << "the window did not move";
    ASSERT_EQ(moved.y, opened.y + 40);

    // The second editor: the manager opens where the user left it, not where it first opened.
    auto again = VstPtr<IPlugView>::adopt(plugin->controller()->createView(kEditorViewType));
    ASSERT_TRUE(again);
    auto againOpener = queryInterfaceAs<IZekWindowOpener>(again.get());
    ASSERT_TRUE(againOpener);
    Place reopened;
    EditorOptions second = session("winpos", 1.0);
    second.windowName = Manager;
    second.afterScreenshot = [&] { placeOf(againOpener.get(), reopened); };
    ASSERT_TRUE(runEditor(again.get(), second, error, warning)) << error;
    EXPECT_EQ(reopened.x, opened.x + 60);
    EXPECT_EQ(reopened.y, opened.y + 40);

    // The third editor, moved by the user to the screen's bottom right corner before the
    // manager opens.
    auto third = VstPtr<IPlugView>::adopt(plugin->controller()->createView(kEditorViewType));
    ASSERT_TRUE(third);
    auto thirdOpener = queryInterfaceAs<IZekWindowOpener>(third.get());
    ASSERT_TRUE(thirdOpener);
    const int screenWidth = DisplayWidth(peer, DefaultScreen(peer));
    const int screenHeight = DisplayHeight(peer, DefaultScreen(peer));
    Place clamped;
    EditorOptions corner = session("winpos-corner", 1.0);
    corner.windowName = Manager;
    corner.onViews = [&](std::string const&) {
        if (const Window top = findTopLevelNamed(peer, "winpos-corner")) {
            XMoveWindow(peer, top, screenWidth - 100, screenHeight - 100);
            XSync(peer, False);
        }
    };
    corner.afterScreenshot = [&] { placeOf(thirdOpener.get(), clamped); };
    ASSERT_TRUE(runEditor(third.get(), corner, error, warning)) << error;
    ASSERT_GT(clamped.width, 0);
    EXPECT_EQ(clamped.x, screenWidth - clamped.width);
    EXPECT_EQ(clamped.y, screenHeight - clamped.height);
}

// A host that renders offline: the status line tells of it in the warning colour; in real
// time the line shows no such text.
TEST_F(ProductEditorSessionTest, TheStatusLineTellsOfOfflineRendering) {
    // Warning-coloured pixels (orange: strong red, medium green, little blue) at the right
    // end of the status line, the window's bottom 20 rows.
    auto warningPixels = [&] {
        int width = 0, height = 0, count = 0;
        std::vector<std::uint8_t> pixels;
        if (!platform::readPng(path, width, height, pixels)) return -1;
        for (int y = height - 20; y < height; ++y)
            for (int x = width / 2; x < width; ++x) {
                std::uint8_t const* p = &pixels[(std::size_t(y) * width + x) * 4];
                count += p[0] > 180 && p[1] > 110 && p[1] < 200 && p[2] < 90;
            }
        return count;
    };
    for (int32 mode : {kOffline, kRealtime}) {
        SCOPED_TRACE(mode == kOffline ? "offline" : "real time");
        ASSERT_TRUE(plugin->setupProcessing(48000.0, 512, kSample32, mode));
        auto view = VstPtr<IPlugView>::adopt(plugin->controller()->createView(kEditorViewType));
        ASSERT_TRUE(view);
        std::string error, warning;
        ASSERT_TRUE(runEditor(view.get(), session("offline", 1.0), error, warning)) << error;
        if (mode == kOffline)
            EXPECT_GT(warningPixels(), 20);
        else
            EXPECT_EQ(warningPixels(), 0);
    }
}

// Opens the settings window, picks 150 % from the scale selector's list and opens the editor
// again, as a host does when the user opens it the next time; the new editor's band surface is in
// x, y, width, height.
::testing::AssertionResult reopenAtOneHundredFiftyPercent(XTestHost& host, int& x, int& y, int& width, int& height) {
    if (auto fresh = awaitFreshView(host, ".settings-button", x, y, width, height); !fresh) return fresh;
    if (!host.clickView(".settings-button")) return ::testing::AssertionFailure() << "no settings button";
    TopLevel settings;
    if (!waitForTopLevel(host.peer, 344, 268, settings))
        return ::testing::AssertionFailure() << "the settings window did not open";
    if (!host.command("views") || !host.findView(".scale-selector.button", x, y, width, height))
        return ::testing::AssertionFailure() << "no scale selector";
    // The button opens the list of the six scales; 150 % is the last. The list closes on the choice.
    if (!chooseFromList(host.peer, settings.id, x + width / 2, y + height / 2, 5, 6))
        return ::testing::AssertionFailure() << "the scale list did not open";
    if (!waitUntil([&] { return !findTopPopup(host.peer, 0); }))
        return ::testing::AssertionFailure() << "the scale list did not close";
    if (!host.command("reopen") || !host.findView(".band-surface", x, y, width, height))
        return ::testing::AssertionFailure() << "the editor did not reopen";
    return ::testing::AssertionSuccess();
}

// A user opens the settings window, picks 150 % from the scale selector's list and opens the
// editor again: the new editor is one and a half times as large.
TEST_F(ProductEditorSessionTest, ChoosingOneHundredFiftyPercentReopensTheEditorLarger) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".settings-button", x, y, width, height));
    EXPECT_EQ(sizeLimits(host.peer, host.window), (SizeLimits{640, 400, 640, 400}));
    ASSERT_TRUE(reopenAtOneHundredFiftyPercent(host, x, y, width, height)) << host.output;
    XWindowAttributes main{};
    ASSERT_TRUE(XGetWindowAttributes(host.peer, host.window, &main));
    EXPECT_EQ(main.width, 960);
    EXPECT_EQ(main.height, 600);
    // The host's window keeps the editor's new size.
    EXPECT_EQ(sizeLimits(host.peer, host.window), (SizeLimits{960, 600, 960, 600}));
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// With "wheel on lists" off, as it ships, the wheel over the settings window's scale button
// changes nothing; with it switched on in the global settings, one step up chooses the next scale:
// the editor opened again is 110 % as large.
TEST_F(ProductEditorSessionTest, TheWheelStepsTheScaleButtonOnlyWithWheelOnLists) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".settings-button", x, y, width, height));
    ASSERT_TRUE(host.clickView(".settings-button")) << host.output;
    TopLevel settings, global;
    ASSERT_TRUE(waitForTopLevel(host.peer, 344, 268, settings)) << "the settings window did not open";
    ASSERT_TRUE(host.command("views")) << host.output;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    ASSERT_TRUE(host.findView(".scale-selector.button", sx, sy, sw, sh)) << host.output;
    auto wheelUpOverScale = [&] {
        XTestFakeMotionEvent(host.peer, -1, settings.x + sx + sw / 2, settings.y + sy + sh / 2, CurrentTime);
        XTestFakeButtonEvent(host.peer, 4, True, CurrentTime);
        XTestFakeButtonEvent(host.peer, 4, False, CurrentTime);
        XSync(host.peer, False);
    };
    wheelUpOverScale();

    ASSERT_TRUE(host.findView(".global-row.global-settings-button", x, y, width, height)) << host.output;
    clickIn(host.peer, settings.id, x + width / 2, y + height / 2);
    ASSERT_TRUE(waitForTopLevel(host.peer, 424, 266, global)) << "the global settings window did not open";
    ASSERT_TRUE(host.command("views")) << host.output;
    ASSERT_TRUE(host.findView(".input-row.wheel-on-lists", x, y, width, height)) << host.output;
    Picture const off = pictureOf(host.peer, global.id);
    clickIn(host.peer, global.id, x + width / 2, y + height / 2);
    ASSERT_TRUE(waitUntil([&] {
        Picture const now = pictureOf(host.peer, global.id);
        return now.width == off.width && differingPixels(now, off, x, y, width, height) > 0;
    })) << "the switch did not light";
    // The global settings window lies over the settings window: its close button, 4 units
    // inside the top right corner of the 424-unit window, closes it again.
    clickIn(host.peer, global.id, 424 - 4 - 12, 2 + 12);
    ASSERT_TRUE(waitForTopLevelGone(host.peer, global.id)) << "the global settings window did not close";

    Picture const before = pictureOf(host.peer, settings.id);
    wheelUpOverScale();
    ASSERT_TRUE(waitUntil([&] {
        Picture const now = pictureOf(host.peer, settings.id);
        return now.width == before.width && differingPixels(now, before, sx, sy, sw, sh) > 0;
    })) << "the scale button did not change";
    // The wheel step with the setting off chose nothing: one step on from 100 % gives 110 %.
    ASSERT_TRUE(host.command("reopen")) << host.output;
    ASSERT_TRUE(host.findView(".band-surface", x, y, width, height)) << host.output;
    XWindowAttributes main{};
    ASSERT_TRUE(XGetWindowAttributes(host.peer, host.window, &main));
    EXPECT_EQ(main.width, 704);
    EXPECT_EQ(main.height, 440);
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// The band targets of "1EQ" the host prints, by band, once all 16 are there and hold.
std::map<int, double> targetsUntil(XTestHost& host, std::function<bool(std::map<int, double> const&)> const& holds,
                                   std::chrono::milliseconds time = Patience) {
    std::map<int, double> targets;
    measureUntil(
        host,
        [&](std::map<int, BandRow> const& rows) {
            targets.clear();
            for (auto const& [band, row] : rows)
                targets[band] = row.target;
            return holds(targets);
        },
        time);
    return targets;
}

// Waits until the host has heard edits end and none is left open since the last host-calls, as
// after a drag's release (the edits the controller made before reach the instance's next block);
// whether it did.
bool awaitEditsEnded(XTestHost& host) {
    std::map<std::string, int> open;
    bool hasEnded = false;
    return waitUntil([&] {
        std::string answer;
        if (!host.command("host-calls", &answer)) return false;
        std::istringstream lines(answer);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string who, call, kind, id;
            if (!(words >> who >> call >> kind >> id) || who != "Host" || call != "call") continue;
            if (kind == "beginEdit") ++open[id];
            if (kind == "endEdit" && --open[id] == 0) hasEnded = true;
        }
        return hasEnded && std::all_of(open.begin(), open.end(), [](auto const& o) { return o.second == 0; });
    });
}

// A user scales the curve of "Brighter and Bassy" with the scale button of the equaliser panel
// (dragging it up makes every band of the edited group larger by one factor, about 0 dB), inverts
// it with the invert button (every band mirrored about the middle of the curve's range), and
// undoes each in one click: the processed audio follows every step.
TEST_F(ProductEditorSessionTest, ScalingAndInvertingTheCurveAreOneUndoStepEach) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    std::vector<char const*> options = MeasuringSession;
    options.insert(options.end(), {"--program", "1"});
    ASSERT_TRUE(host.start(options));
    int x = 0, y = 0, width = 0, height = 0, ix = 0, iy = 0, iw = 0, ih = 0, ux = 0, uy = 0, uw = 0, uh = 0;
    ASSERT_TRUE(host.findView(".scale-controller.scale", x, y, width, height)) << host.output;
    ASSERT_TRUE(host.findView(".scale-controller.invert", ix, iy, iw, ih)) << host.output;
    ASSERT_TRUE(host.findView(".history.button-undo", ux, uy, uw, uh)) << host.output;
    const int left = host.left, top = host.top;

    auto const program = [](std::map<int, double> const& t) {
        return t.size() == 16 && std::fabs(t.at(0) - 4.62) < 0.01 && std::fabs(t.at(15) - 7.60) < 0.01;
    };
    const std::map<int, double> original = targetsUntil(host, program);
    ASSERT_TRUE(program(original)) << host.output;
    // The bands times one factor, the same for every band.
    double factor = 0.0;
    auto const scaled = [&](std::map<int, double> const& t) {
        if (t.size() != 16) return false;
        factor = t.at(15) / original.at(15);
        return factor > 1.02 && std::all_of(t.begin(), t.end(), [&](auto const& b) {
                   return std::fabs(b.second - factor * original.at(b.first)) < 0.02;
               });
    };
    const int cx = left + x + width / 2, cy = top + y + height / 2;
    ASSERT_TRUE(host.command("host-calls")) << host.output;
    ASSERT_TRUE(host.stroke(1, cx, cy, cx, cy - 40, 8));
    // Every step of the drag scales the bands: the curve to invert is the one the release left,
    // whose edits the host has heard end.
    ASSERT_TRUE(awaitEditsEnded(host)) << "the drag's edits did not end\n" << host.output;
    const std::map<int, double> bigger = targetsUntil(host, scaled);
    ASSERT_TRUE(scaled(bigger)) << "the drag did not scale every band by one factor\n" << host.output;

    double low = 12.0, high = -12.0;
    for (auto const& b : bigger) {
        low = std::min(low, b.second);
        high = std::max(high, b.second);
    }
    auto const inverted = [&](std::map<int, double> const& t) {
        return t.size() == 16 && std::all_of(t.begin(), t.end(), [&](auto const& b) {
                   return std::fabs(b.second - (low + high - bigger.at(b.first))) < 0.02;
               });
    };
    host.clickAt(left + ix + iw / 2, top + iy + ih / 2);
    EXPECT_TRUE(inverted(targetsUntil(host, inverted))) << "invert did not mirror the bands\n" << host.output;

    // Undo: the button is enabled a moment after the change; a click before that does nothing.
    auto const undoUntil = [&](std::function<bool(std::map<int, double> const&)> const& holds) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            host.clickAt(left + ux + uw / 2, top + uy + uh / 2);
            if (holds(targetsUntil(host, holds, std::chrono::seconds(10)))) return true;
        }
        return false;
    };
    auto const same = [](std::map<int, double> const& expected) {
        return [expected](std::map<int, double> const& t) {
            return t.size() == 16 && std::all_of(t.begin(), t.end(), [&](auto const& b) {
                       return std::fabs(b.second - expected.at(b.first)) < 0.01;
                   });
        };
    };
    EXPECT_TRUE(undoUntil(same(bigger))) << "one undo did not bring back the scaled curve\n" << host.output;
    EXPECT_TRUE(undoUntil(same(original))) << "a second undo did not bring back the program\n" << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A user drags a band up and then clicks undo: the processed audio the host measures after the
// session is flat again, within 0.05 dB of the flat design.
TEST_F(ProductEditorSessionTest, UndoInTheEditorRevertsABandChangeInTheAudio) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0, ux = 0, uy = 0, uw = 0, uh = 0;
    ASSERT_TRUE(host.findView(".band-surface", x, y, width, height)) << host.output;
    ASSERT_TRUE(host.findView(".history.button-undo", ux, uy, uw, uh)) << host.output;
    ASSERT_TRUE(awaitFreshView(host, x, y, width, height));
    int const left = host.left, top = host.top;

    ASSERT_TRUE(isRaised(dragUntilRaised(host, x, y, width, height, isRaised)))
        << "the dragged band did not rise\n" << host.output;
    // The undo button is enabled once the instance announced the new history entry, a moment after
    // the change: a click before that does nothing, and the user clicks again (a second undo has
    // nothing left to undo).
    auto const flat = targetsAre([](int) { return 0.0; });
    EXPECT_TRUE(waitUntil([&] {
        host.clickAt(left + ux + uw / 2, top + uy + uh / 2);
        return flat(measureUntil(host, flat, std::chrono::seconds(5)));
    })) << "undo did not make the bands flat again\n" << host.output;

    EXPECT_EQ(host.finish(), 0) << host.output;
    int flatBands = 0;
    for (auto [band, target] : bandTargets(host.output, "1EQ"))
        flatBands += std::fabs(target) < 1e-3;
    EXPECT_EQ(flatBands, 16) << host.output;
}

// A user draws across five band sliders with the right button held: each band the stroke passes
// takes the stroke's height, the bands beside them stay, and the response the host measures after
// the session follows the new gains.
TEST_F(ProductEditorSessionTest, RightButtonStrokeAcrossTheBandSlidersReshapesTheCurve) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    int const left = host.left, top = host.top;

    // Band k's knob sits at (width - 1) * k / 15 (see the drag above). The stroke runs a quarter of a
    // band inside the outer two of bands 5 to 9, a quarter of the surface below its top (+6 dB).
    constexpr int First = 5, Last = 9;
    auto column = [&](double band) { return left + x + int(std::lround((width - 1) * band / 15.0)) + 1; };
    const int fromX = column(First - 0.25), toX = column(Last + 0.25), strokeY = top + y + height / 4;
    ASSERT_TRUE(host.stroke(3, fromX, strokeY, toX, strokeY, 6));
    auto const reshaped = [](std::map<int, BandRow> const& rows) {
        return rows.size() == 16 && std::all_of(rows.begin(), rows.end(), [](auto const& r) {
                   bool const isStroked = r.first >= First && r.first <= Last;
                   return std::fabs(r.second.target - (isStroked ? 6.0 : 0.0)) < (isStroked ? 0.5 : 1e-3);
               });
    };
    EXPECT_TRUE(reshaped(measureUntil(host, reshaped))) << "the stroke did not reach the audio\n" << host.output;

    // Exit 0: the measured response is within 0.05 dB of the designed one.
    EXPECT_EQ(host.finish(), 0) << host.output;
    std::string const& output = host.output;
    EXPECT_NE(output.find("The editor changed parameter"), std::string::npos) << output;
    int raised = 0, flat = 0;
    for (auto [band, target] : bandTargets(output, "1EQ")) {
        if (band >= First && band <= Last)
            raised += std::fabs(target - 6.0) < 0.5;
        else
            flat += std::fabs(target) < 1e-3;
    }
    EXPECT_EQ(raised, Last - First + 1) << output;
    EXPECT_EQ(flat, 16 - (Last - First + 1)) << output;
}

// A user opens the colour editor from the settings window and picks a red in its square for the
// selected theme colour (the panel): the editor's panels turn red. The scheme is shared through the
// user's settings: the host gets a settings folder of its own.
TEST_F(ProductEditorSessionTest, AColourChangedInTheColourEditorShowsInTheNextPicture) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    zek::test::ScopedPreferences prefs;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".settings-button", x, y, width, height));
    host.clickAt(host.left + x + width / 2, host.top + y + height / 2);
    // The settings window (344 x 268): its "Edit UI colors" button. The colour editor (580 x 348)
    // opens on the panel colour: the top of its hue strip (red), then the top right of its
    // square (full saturation and value); the square's corner is at 264, 42 and the strip's
    // at 528, 42 of the window.
    TopLevel settings, colours;
    XWindowAttributes place{};
    ASSERT_TRUE(waitForTopLevel(peer, 344, 268, settings)) << "the settings window did not open";
    ASSERT_TRUE(awaitSettledPlace(peer, settings.id, place)) << "the settings window did not settle";
    clickIn(peer, settings.id, 245, 208);
    ASSERT_TRUE(waitForTopLevel(peer, 580, 348, colours)) << "the colour editor did not open";
    ASSERT_TRUE(awaitSettledPlace(peer, colours.id, place)) << "the colour editor did not settle";
    // It opens below its button, so the main window's curves stay in view while it is used.
    ASSERT_TRUE(host.findView(".curve-editor", x, y, width, height)) << host.output;
    const int curveTop = host.top + y, curveBottom = host.top + y + height;
    EXPECT_GE(colours.y, settings.y + 200);
    EXPECT_GE(std::max(0, std::min(colours.y, curveBottom) - curveTop), height / 2)
        << "curve " << curveTop << ".." << curveBottom << ", colour editor from " << colours.y;
    // The colour editor takes clicks once it has laid out its views: a click before that is lost,
    // and the user clicks again (each click sets a colour, whatever it was).
    auto const clickUntil = [&](int x, int y, std::function<bool()> const& done) {
        return waitUntil([&] {
            clickIn(peer, colours.id, x, y);
            return waitUntil(done, std::chrono::seconds(2));
        });
    };
    auto const isRedAt = [](Picture const& picture, int x, int y) {
        if (x >= picture.width || y >= picture.height) return false;
        std::uint8_t const* p = picture.at(x, y);
        return p[0] > 160 && p[1] < 90 && p[2] < 90;
    };
    // The square's top right corner turns red with the hue.
    EXPECT_TRUE(clickUntil(544, 44, [&] { return isRedAt(pictureOf(peer, colours.id), 264 + 250, 42 + 6); }))
        << "the colour editor's square did not turn red";

    // The panel left of the curve editor, clear of both windows (the colour editor, centred,
    // begins 30 pixels in).
    Picture shown;
    auto const isRed = [&] {
        shown = host.picture();
        int red = 0;
        for (int j = 150; j < 250; ++j)
            for (int i = 5; i < 25; ++i)
                red += isRedAt(shown, i, j);
        return red > 20 * 100 * 3 / 4;
    };
    EXPECT_TRUE(clickUntil(264 + 250, 42 + 6, isRed))
        << "the panels did not turn red (test-pictures/editor-colour-changed.png)";
    keepPicture(shown, "editor-colour-changed.png");
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// Opens the editor in a host that takes commands and empties its record of calls, so that the
// record starts with what the user does next.
::testing::AssertionResult startRecordingHostCalls(XTestHost& host) {
    if (!host.start({"--editor", "--list-views", "--commands"})) return ::testing::AssertionFailure() << "no host";
    int x = 0, y = 0, width = 0, height = 0;
    if (!awaitFreshView(host, ".presets-button", x, y, width, height))
        return ::testing::AssertionFailure() << "the editor did not show its preset button";
    if (!host.command("host-calls")) return ::testing::AssertionFailure() << "the host did not list its calls";
    return ::testing::AssertionSuccess();
}

// The calls the plug-in made to the host, as "host-calls" lists them, gathered until the last
// is a program-list notice (or the host stops answering).
std::vector<std::string> hostCallsUntilAProgramListNotice(XTestHost& host) {
    std::vector<std::string> calls;
    waitUntil([&] {
        std::string answer;
        if (!host.command("host-calls", &answer)) return true;
        std::istringstream lines(answer);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Host call ", 0) == 0) calls.push_back(line.substr(10));
        return !calls.empty() && calls.back().rfind("notifyProgramListChange", 0) == 0;
    });
    return calls;
}

// Opens the preset list in the top bar, goes to the Factory ROM and picks its second preset,
// "Brighter and Bassy", as a user does.
::testing::AssertionResult chooseAFactoryPresetInTheTopBar(XTestHost& host) {
    if (!host.clickView(".presets-button")) return ::testing::AssertionFailure() << "no preset button";
    // The banks: "Session Bank" over "Factory ROM"; the Factory ROM's presets open beside it.
    Window const banks = waitForPopup(host.peer, 0);
    XWindowAttributes b{};
    if (!banks || !awaitSettledPlace(host.peer, banks, b))
        return ::testing::AssertionFailure() << "the preset list did not open";
    host.clickAt(b.x + b.width / 2, b.y + b.height * 3 / 4);
    Window const presets = waitForPopup(host.peer, banks);
    XWindowAttributes p{};
    if (!presets || !awaitSettledPlace(host.peer, presets, p))
        return ::testing::AssertionFailure() << "the Factory ROM's presets did not open";
    // Seven presets, the second of them "Brighter and Bassy".
    host.clickAt(p.x + p.width / 2, p.y + p.height * 3 / 14);
    if (!waitUntil([&] { return !findTopPopup(host.peer, 0); }))
        return ::testing::AssertionFailure() << "the preset lists did not close on the choice";
    return ::testing::AssertionSuccess();
}

// Whether the band targets are those of "Brighter and Bassy": its first bands as the factory
// bank gives them.
::testing::AssertionResult isTheChosenFactoryPreset(std::map<int, double> const& targets) {
    if (targets.size() != 16) return ::testing::AssertionFailure() << targets.size() << " bands";
    if (std::fabs(targets.at(0) - 4.62) > 0.01 || std::fabs(targets.at(3) - 4.33) > 0.01)
        return ::testing::AssertionFailure() << "bands 0 and 3 at " << targets.at(0) << " and " << targets.at(3);
    return ::testing::AssertionSuccess();
}

// A user opens the preset list in the top bar, goes to the Factory ROM and picks "Brighter and
// Bassy": the instance loads it, the preset button shows its name and the measured audio follows
// the preset's band gains.
TEST_F(ProductEditorSessionTest, APresetChosenFromTheTopBarLoadsIntoTheAudio) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences; // no shared banks of the machine's user
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".presets-button", x, y, width, height));
    ASSERT_TRUE(chooseAFactoryPresetInTheTopBar(host)) << host.output;
    auto const isChosen = [](std::map<int, BandRow> const& rows) {
        std::map<int, double> targets;
        for (auto const& [band, row] : rows)
            targets[band] = row.target;
        return bool(isTheChosenFactoryPreset(targets));
    };
    EXPECT_TRUE(isChosen(measureUntil(host, isChosen))) << "the preset did not reach the audio\n" << host.output;

    // The name is longer than the button: with the pointer at the button's left end it rests,
    // at the right end it scrolls its end into view.
    auto const pointAt = [&](int px) {
        XTestFakeMotionEvent(host.peer, -1, host.left + px, host.top + y + height / 2, CurrentTime);
        XSync(host.peer, False);
    };
    auto const settled = [&] {
        Picture last = host.picture();
        waitUntil([&] {
            usleep(200'000);
            Picture const now = host.picture();
            const bool still = now.width == last.width && differingPixels(now, last, x, y, width, height) == 0;
            last = now;
            return still;
        }, std::chrono::seconds(5));
        return last;
    };
    pointAt(x + 3);
    Picture const resting = settled();
    pointAt(x + width - 3);
    EXPECT_TRUE(waitUntil([&] {
        Picture const now = host.picture();
        return now.width == resting.width && differingPixels(now, resting, x, y, width, height) > 20;
    }, std::chrono::seconds(5))) << "the name does not scroll under the pointer";
    keepPicture(settled(), "editor-preset-name-scrolled.png");

    EXPECT_EQ(host.finish(), 0) << host.output;
    EXPECT_TRUE(isTheChosenFactoryPreset(bandTargets(host.output, "1EQ"))) << host.output;
}

// A user opens the preset list in the top bar and picks program 3 of the session's programs: the
// host hears of the values it changed as edits, then of the choice as one edit of the program
// parameter (999) with program 3's normalised value, and then that the program list changed, when
// the program parameter names program 3.
TEST_F(ProductEditorSessionTest, AProgramChosenInTheTopBarIsAnEditOfTheProgramParameter) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences; // no shared banks of the machine's user
    ASSERT_TRUE(startRecordingHostCalls(host)) << host.output;
    ASSERT_TRUE(host.clickView(".presets-button")) << host.output;
    // The banks: "Session Bank" over "Factory ROM"; the session's programs open beside it.
    Window const banks = waitForPopup(host.peer, 0);
    XWindowAttributes b{};
    ASSERT_TRUE(banks && awaitSettledPlace(host.peer, banks, b)) << "the preset list did not open";
    host.clickAt(b.x + b.width / 2, b.y + b.height / 4);
    Window const programs = waitForPopup(host.peer, banks);
    XWindowAttributes p{};
    ASSERT_TRUE(programs && awaitSettledPlace(host.peer, programs, p)) << "the session's programs did not open";
    // Seven programs; the fourth is program 3.
    host.clickAt(p.x + p.width / 2, p.y + p.height * 7 / 14);
    ASSERT_TRUE(waitUntil([&] { return !findTopPopup(host.peer, 0); })) << "the lists did not close on the choice";
    const std::vector<std::string> calls = hostCallsUntilAProgramListNotice(host);
    ASSERT_GE(calls.size(), 4u) << host.output;
    // The notice names the program chosen: a host reads the program parameter as it arrives.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"beginEdit 999", "performEdit 999 0.5", "endEdit 999",
                                        "notifyProgramListChange 999 -1 program 0.5 \"Side Bass Removal\""}))
        << host.output;
    for (auto call = calls.begin(); call != calls.end() - 4; ++call)
        EXPECT_TRUE(call->rfind("performEdit ", 0) == 0 && call->rfind("performEdit 999", 0) != 0) << *call;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A user picks "Brighter and Bassy" of the Factory ROM in the top bar: it becomes the current
// program's contents, so when the host hears that the program list changed, the program parameter
// still holds program 0 and names it "Brighter and Bassy", the program that plays.
TEST_F(ProductEditorSessionTest, AFactoryPresetChosenInTheTopBarIsNamedByTheProgramParameter) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    test::ScopedPreferences preferences; // no shared banks of the machine's user
    ASSERT_TRUE(startRecordingHostCalls(host)) << host.output;
    ASSERT_TRUE(chooseAFactoryPresetInTheTopBar(host)) << host.output;
    const std::vector<std::string> calls = hostCallsUntilAProgramListNotice(host);
    ASSERT_FALSE(calls.empty()) << host.output;
    EXPECT_EQ(calls.back(), "notifyProgramListChange 999 -1 program 0 \"Brighter and Bassy\"") << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A user copies the flat setting to B, raises a band and switches A/B: the instance makes the
// copied setting live again, and the processed audio the host measures after the session is flat.
TEST_F(ProductEditorSessionTest, ABSwitchInTheTopBarSwapsTheSettingsInTheAudio) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));

    ASSERT_TRUE(host.clickView(".top-bar.ab-copy")) << host.output;
    // The host answers a command before the editor takes its events in a turn of its loop: the
    // turn of the first measurement gives the editor the click, and the copy it sends reaches the
    // instance with the processing of the second, before the drag.
    ASSERT_TRUE(host.command("measure") && host.command("measure")) << host.output;
    ASSERT_TRUE(isRaised(dragUntilRaised(host, x, y, width, height, isRaised)))
        << "the dragged band did not rise\n" << host.output;
    ASSERT_TRUE(host.clickViewUntilChanged(".top-bar.ab")) << host.output;
    auto const isFlat = targetsAre([](int) { return 0.0; });
    EXPECT_TRUE(isFlat(measureUntil(host, isFlat))) << "the switch did not bring the flat copy back\n" << host.output;
    if (HasFailure()) keepPicture(host.picture(), "editor-ab.png");

    EXPECT_EQ(host.finish(), 0) << host.output;
    std::string const& output = host.output;
    // The host reports net changes only: the raised band came back, so none is listed. The same
    // drag without the switch raises the band (the drag test above).
    EXPECT_EQ(output.find("The editor changed parameter"), std::string::npos) << output;
    int flat = 0;
    for (auto [band, target] : bandTargets(output, "1EQ"))
        flat += std::fabs(target) < 1e-3;
    EXPECT_EQ(flat, 16) << output;
}


// A stand-in for the desktop's file dialog program, first on the PATH the host inherits: a save
// dialog chooses savePath, an open dialog openPath. No real dialog ever opens. Each call's
// arguments are kept, a line a call.
class DialogStandIn {
public:
    DialogStandIn(std::string const& openPath, std::string const& savePath)
        : folder(std::filesystem::path(::testing::TempDir()) / ("zek-dialog-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder);
        setOpenPath(openPath);
        const std::filesystem::path program = folder / "zenity";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s ' \"$@\" >> '" << (folder / "calls").string()
                               << "'\necho >> '" << (folder / "calls").string()
                               << "'\nfor a in \"$@\"; do\n  if [ \"$a\" = --save ]; then printf '%s\\n' '" << savePath
                               << "'; exit 0; fi\ndone\ncat '" << (folder / "open-path").string() << "'\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        char const* path = std::getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);
    }
    ~DialogStandIn() {
        setenv("PATH", oldPath.c_str(), 1);
        std::filesystem::remove_all(folder);
    }
    // The file the next open dialogs choose.
    void setOpenPath(std::string const& openPath) { std::ofstream(folder / "open-path") << openPath << "\n"; }
    // The arguments of the calls so far, a line a call.
    std::vector<std::string> calls() const {
        std::ifstream in(folder / "calls");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path folder;
    std::string oldPath;
};

// Waits for a file to hold text; the text.
std::string awaitFile(std::string const& file) {
    std::string text;
    waitUntil([&] {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        return !text.empty();
    });
    return text;
}

// Opens the curve's CSV menu beside Copy and, once the menu keeps its place, picks an item:
// 0 "Import curve...", 1 "Export curve...", its upper and lower half. Whether the menu opened and
// closed again.
bool pickFromTheCSVMenu(XTestHost& host, int item) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!host.findView(".csv-button", x, y, width, height)) return false;
    // A click the editor missed (one right after a window of its own closed) opens nothing, and
    // the user clicks again.
    Window menu = 0;
    for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
        host.clickAt(host.left + x + width / 2, host.top + y + height / 2);
        waitUntil([&] { return (menu = findTopPopup(host.peer, 0)) != 0; }, std::chrono::seconds(20));
    }
    XWindowAttributes m{};
    if (!menu || !awaitSettledPlace(host.peer, menu, m)) return false;
    host.clickAt(m.x + m.width / 2, m.y + m.height * (2 * item + 1) / 4);
    // The menu closes; a window the choice opens (a load error) may take its place on top.
    return waitUntil([&] { return !isShownOnRoot(host.peer, menu); });
}

// A user imports a prepared CSV curve of the 16 band frequencies through the file dialog and
// exports it again: the processed audio the host measures follows the imported gains, and the
// exported file lists each band's frequency with its imported gain.
TEST_F(ProductEditorSessionTest, ImportingACSVCurveReshapesTheAudioAndExportWritesItBack) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    const std::string in = ::testing::TempDir() + "zek-curve-in.csv", out = ::testing::TempDir() + "zek-curve-out.csv";
    std::remove(out.c_str());
    constexpr int Bands = 16;
    auto gainOf = [](int band) { return double(band % 5) * 2.0 - 4.0; }; // -4 .. +4 dB
    {
        std::ofstream file(in, std::ios::binary);
        file << "# frequency,gain\r\n";
        for (int band = 0; band < Bands; ++band) {
            char row[64];
            std::snprintf(row, sizeof row, "%.4f,%.2f\r\n", 20.0 * std::pow(1000.0, band / 15.0), gainOf(band));
            file << row;
        }
    }
    DialogStandIn dialog(in, out);
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".csv-button", x, y, width, height));
    ASSERT_TRUE(pickFromTheCSVMenu(host, 0)) << "the curve menu did not open or close";
    // The curve is exported once the instance has sent the imported gains back.
    auto const imported = targetsAre(gainOf);
    EXPECT_TRUE(imported(measureUntil(host, imported))) << "the imported curve did not reach the audio\n"
                                                        << host.output;
    ASSERT_TRUE(pickFromTheCSVMenu(host, 1)) << "the curve menu did not open or close";
    const std::string written = awaitFile(out);
    std::remove(in.c_str());
    std::remove(out.c_str());

    // Exit 0: the measured response is within 0.05 dB of the designed one.
    EXPECT_EQ(host.finish(), 0) << host.output;
    // Each band's row: its frequency and its imported gain, in order.
    std::istringstream rows(written);
    int band = 0;
    for (std::string row; std::getline(rows, row); ++band) {
        double frequency = 0.0, gain = 99.0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf", &frequency, &gain), 2) << written;
        EXPECT_NEAR(frequency, 20.0 * std::pow(1000.0, band / 15.0), 0.01) << row;
        EXPECT_NEAR(gain, gainOf(band), 0.005) << row;
        EXPECT_EQ(row.back(), '\r');
    }
    EXPECT_EQ(band, Bands) << written;
    int followed = 0;
    for (auto [band, target] : bandTargets(host.output, "1EQ"))
        followed += std::fabs(target - gainOf(band)) < 0.01;
    EXPECT_EQ(followed, Bands) << host.output;
}

// A host that closes the editor and unloads the bundle while a file dialog is open: the dialog
// program ends with the module, before the module is gone, so the thread that waited for it runs
// no code of the unloaded module when the user would have answered. The stand-in for the
// desktop's dialog program, first on the PATH, waits for a go that comes only after the unload.
TEST_F(EditorSessionTest, AFileDialogOpenWhenTheBundleIsUnloadedEndsWithIt) {
    Display* const display = openTestDisplay();
    if (!display) GTEST_SKIP() << "no XTEST";
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("zek-waiting-dialog-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "zenity") << "#!/bin/sh\necho $$ > '" << (folder / "pid").string() << "'\nwhile [ ! -e '"
                                     << (folder / "go").string() << "' ]; do sleep 0.05; done\nprintf '%s\\n' '"
                                     << (folder / "curve.csv").string() << "'\n";
    std::filesystem::permissions(folder / "zenity", std::filesystem::perms::owner_all);
    char const* path = std::getenv("PATH");
    const std::string oldPath = path ? path : "";
    setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);
    auto pidOf = [&] {
        int pid = 0;
        std::ifstream(folder / "pid") >> pid;
        return pid;
    };
    {
        std::string error;
        auto module = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
        ASSERT_TRUE(module) << error;
        ShownEditor editor;
        ASSERT_TRUE(editor.open(module, display, 0));
        module.reset(); // the instance holds the module now
        int button[4] = {};
        ASSERT_TRUE(turnUntil({&editor}, [&] { return editor.shows() && editor.findView(".csv-button", button); }));
        // The curve menu, then its "Import curve..." in the upper half; a click the editor missed
        // is clicked again.
        Window menu = 0;
        for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
            clickIn(display, editor.window, button[0] + button[2] / 2, button[1] + button[3] / 2);
            turnUntil({&editor}, [&] { return (menu = findTopPopup(display, 0)) != 0; });
        }
        ASSERT_NE(menu, 0u) << "the curve menu did not open";
        XWindowAttributes place{};
        ASSERT_TRUE(turnUntil({&editor}, [&] {
            XWindowAttributes now{};
            const bool same = XGetWindowAttributes(display, menu, &now) && now.x == place.x && now.y == place.y &&
                              now.width == place.width && now.height == place.height && now.width > 0;
            place = now;
            return same;
        }));
        clickIn(display, menu, place.width / 2, place.height / 4);
        ASSERT_TRUE(turnUntil({&editor}, [&] { return pidOf() > 0; })) << "no dialog program started";
        EXPECT_EQ(kill(pidOf(), 0), 0);
        // The host closes the editor, releases the instance and unloads the bundle.
        EXPECT_EQ(editor.close(), 0);
        editor.plugin.reset();
    }
    EXPECT_NE(kill(pidOf(), 0), 0) << "the dialog program outlived the module";
    // Were it still waiting, this would be its answer.
    std::ofstream(folder / "go") << "\n";
    EXPECT_TRUE(waitUntil([&] { return kill(pidOf(), 0) != 0; }));
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(folder);
    XCloseDisplay(display);
}

// Double-clicks the gain read-out under the dragged band's slider and types the keys into the edit
// box that opens, as a user does. Keys go to the window under the pointer: the desktop's focus
// must follow the pointer (PointerRoot).
// A key as the user presses it, with Ctrl or Shift held.
struct Key {
    Key(KeySym sym, bool ctrl = false, bool shift = false) : sym(sym), ctrl(ctrl), shift(shift) {}
    KeySym sym;
    bool ctrl, shift;
};
Key ctrl(KeySym sym, bool shift = false) {
    return Key(sym, true, shift);
}

// Presses and releases the keys one after the other, through the X server. The editor takes them
// in order; the callers wait for what the keys do.
void pressKeys(Display* peer, std::initializer_list<Key> keys) {
    for (Key const& key : keys) {
        unsigned const code = XKeysymToKeycode(peer, key.sym);
        unsigned const held[] = {key.ctrl ? XKeysymToKeycode(peer, XK_Control_L) : 0u,
                                 key.shift ? XKeysymToKeycode(peer, XK_Shift_L) : 0u};
        for (unsigned modifier : held)
            if (modifier) XTestFakeKeyEvent(peer, modifier, True, CurrentTime);
        XTestFakeKeyEvent(peer, code, True, CurrentTime);
        XTestFakeKeyEvent(peer, code, False, CurrentTime);
        for (unsigned modifier : held)
            if (modifier) XTestFakeKeyEvent(peer, modifier, False, CurrentTime);
    }
    XSync(peer, False);
}

// The screen point of the band's gain read-out under its slider; false when the host lists none.
bool findBandsReadOut(XTestHost& host, int band, int& labelX, int& labelY) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!host.findView("curve-surface.ruler-values", x, y, width, height)) return false;
    // Band k's read-out sits under its slider, at (width - 1) * k / 15 (see dragBandUp).
    labelX = host.left + x + (width - 1) * band / 15 + 1;
    labelY = host.top + y + height / 2;
    return true;
}

bool typeIntoTheBandsReadOut(XTestHost& host, std::initializer_list<Key> keys, int band = DraggedBand) {
    int labelX = 0, labelY = 0;
    if (!findBandsReadOut(host, band, labelX, labelY)) return false;
    Display* const peer = host.peer;
    XTestFakeMotionEvent(peer, -1, labelX, labelY, CurrentTime);
    // The edit box opens with the shown value selected, and its virtual keyboard (a popup) above
    // it: the typed text replaces the value. A double-click the editor took for two clicks opens
    // nothing, and the user double-clicks again.
    bool isOpen = false;
    for (int attempt = 0; attempt < 3 && !isOpen; ++attempt) {
        for (int click = 0; click < 2; ++click) {
            XTestFakeButtonEvent(peer, 1, True, CurrentTime);
            XTestFakeButtonEvent(peer, 1, False, CurrentTime);
        }
        XSync(peer, False);
        isOpen = waitUntil([&] { return findTopPopup(peer, 0) != 0; }, std::chrono::seconds(10));
    }
    if (!isOpen) {
        keepPicture(host.picture(), "editor-no-edit-box.png");
        return false;
    }
    pressKeys(peer, keys);
    return true;
}

// A user double-clicks a band's gain read-out under its slider and types a gain into the edit
// box that opens, through the X server: the band's gain changes, and the response the host
// measures after the session follows it.
TEST_F(ProductEditorSessionTest, TypingAGainIntoABandsEditBoxChangesThatBand) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    // Keys go to the window under the pointer, as on a desktop without a focused window.
    XSetInputFocus(peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".curve-surface.ruler-values", x, y, width, height));
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_minus, XK_5, XK_Return})) << "no edit box opened";
    auto const typed = [](std::map<int, BandRow> const& rows) {
        return rows.contains(DraggedBand) && std::fabs(rows.at(DraggedBand).target + 5.0) < 0.01;
    };
    EXPECT_TRUE(typed(measureUntil(host, typed))) << "the typed gain did not reach the audio\n" << host.output;

    // Exit 0: the measured response is within 0.05 dB of the designed one.
    EXPECT_EQ(host.finish(), 0) << host.output;
    int typedBands = 0, flat = 0;
    for (auto [band, target] : bandTargets(host.output, "1EQ")) {
        if (band == DraggedBand)
            typedBands += std::fabs(target + 5.0) < 0.01;
        else
            flat += std::fabs(target) < 1e-3;
    }
    EXPECT_EQ(typedBands, 1) << host.output;
    EXPECT_EQ(flat, 15) << host.output;
}

// A window's pixels as RGBA rows, and its size; false when the server gives none.
bool readWindowPixels(Display* display, Window window, int& width, int& height,
                      std::vector<std::uint8_t>& rgba) {
    Picture picture = pictureOf(display, window);
    if (picture.pixels.empty()) return false;
    width = picture.width;
    height = picture.height;
    rgba = std::move(picture.pixels);
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return true;
}

// Saves a window's pixels as a picture. A grab of one window holds only its own pixels: where a
// popup of the editor (a window of its own, such as the on-screen keyboard) lies over it, the grab
// is black. The windows in `above` are laid over it where the screen shows them.
bool saveWindowPicture(Display* display, Window window, std::string const& path,
                       std::vector<Window> const& above = {}) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    if (!readWindowPixels(display, window, width, height, rgba)) return false;
    for (Window popup : above) {
        int popupWidth = 0, popupHeight = 0, left = 0, top = 0;
        std::vector<std::uint8_t> pixels;
        Window child = 0;
        if (!readWindowPixels(display, popup, popupWidth, popupHeight, pixels) ||
            !XTranslateCoordinates(display, popup, window, 0, 0, &left, &top, &child))
            return false;
        for (int y = std::max(0, -top); y < popupHeight && top + y < height; ++y)
            for (int x = std::max(0, -left); x < popupWidth && left + x < width; ++x)
                std::copy_n(&pixels[(std::size_t(y) * popupWidth + x) * 4], 4,
                            &rgba[(std::size_t(top + y) * width + left + x) * 4]);
    }
    return platform::writePng(path, width, height, rgba.data(), width * 4);
}

// Waits until the window shows more colours than its background and a few edges (its glyphs are
// drawn); whether it did.
bool awaitDrawnText(Display* display, Window window) {
    return waitUntil([&] {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
        std::set<std::uint32_t> colours;
        if (readWindowPixels(display, window, width, height, rgba))
            for (std::size_t p = 0; p < rgba.size(); p += 4)
                colours.insert(rgba[p] << 16 | rgba[p + 1] << 8 | rgba[p + 2]);
        return colours.size() > 8;
    });
}

// The window that a view of the editor opened (below, with the other window helpers).
bool awaitPopupWindow(XTestHost& host, std::string const& fragment, TopLevel& found);

// Waits until the views listed hold one whose name ends with suffix or, with listed false, until
// they hold none; whether that came.
bool awaitViewListed(XTestHost& host, std::string const& suffix, bool listed = true) {
    return waitUntil([&] {
        std::string views;
        return host.command("views", &views) && (views.find(suffix + " ") != std::string::npos) == listed;
    });
}

// Starts the host's editor with its commands and band rows for a session that types into it: keys
// go to the window under the pointer, as on a desktop without a focused window. Whether the band
// surface came and shows its first state.
::testing::AssertionResult startTypingSession(XTestHost& host) {
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    int x = 0, y = 0, width = 0, height = 0;
    if (!host.start({"--editor", "--list-views", "--commands", "--bands", "1EQ", "--seconds", "0.2"}))
        return ::testing::AssertionFailure() << "the host did not start";
    return awaitFreshView(host, ".band-surface", x, y, width, height);
}

// The keys of an edit box, typed through the X server into a band's read-out: Esc closes it with
// the typed text unused; Ctrl+Z takes back the typing since the last snapshot (a Backspace takes
// one; typing alone takes none, so then it takes nothing back), Ctrl+Y and Ctrl+Shift+Z bring it
// again, and Return keeps the text. The gain the instance
// plays follows each, and no key closes the window.
TEST_F(ProductEditorSessionTest, EditBoxKeysCancelUndoAndRedoTheTyping) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(startTypingSession(host)) << host.output;
    auto const typed = [](double gain) {
        return targetsAre([gain](int band) { return band == DraggedBand ? gain : 0.0; });
    };

    // Esc: the edit box, open with "4" typed, closes; the band keeps its gain.
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_4})) << host.output;
    ASSERT_TRUE(awaitViewListed(host, ".temp-editbox")) << host.output;
    // The edit box comes with its on-screen keyboard, a window of its own that draws its keys.
    TopLevel keyboard;
    ASSERT_TRUE(awaitPopupWindow(host, ".temp-editbox.readout.popup-", keyboard)) << host.output;
    EXPECT_TRUE(awaitDrawnText(host.peer, keyboard.id));
    std::filesystem::create_directories(ZEK_TEST_PICTURES_DIR);
    EXPECT_TRUE(saveWindowPicture(host.peer, host.window,
                                  std::string(ZEK_TEST_PICTURES_DIR) + "/band-edit-box.png", {keyboard.id}));
    pressKeys(host.peer, {XK_Escape});
    ASSERT_TRUE(awaitViewListed(host, ".temp-editbox", false)) << host.output;
    EXPECT_TRUE(typed(0.0)(measureUntil(host, typed(0.0)))) << host.output;

    struct Step {
        char const* what;
        std::initializer_list<Key> keys;
        double gain;
    };
    const Step steps[] = {
        {"Ctrl+Z after typing alone", {XK_minus, XK_4, ctrl(XK_z), XK_Return}, -4.0},
        {"Ctrl+Z", {XK_minus, XK_5, XK_BackSpace, XK_7, ctrl(XK_z), XK_Return}, -5.0},
        {"Ctrl+Y", {XK_minus, XK_5, XK_BackSpace, XK_7, ctrl(XK_z), ctrl(XK_y), XK_Return}, -7.0},
        {"Ctrl+Shift+Z", {XK_minus, XK_3, XK_BackSpace, XK_9, ctrl(XK_z), ctrl(XK_z, true), XK_Return}, -9.0},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(typeIntoTheBandsReadOut(host, step.keys)) << host.output;
        EXPECT_TRUE(typed(step.gain)(measureUntil(host, typed(step.gain)))) << host.output;
    }
    // The window is still open: the host's session ends by its command.
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// Clicks a view of one of the editor's windows (below, with the other window helpers).
::testing::AssertionResult clickInWindow(XTestHost& host, TopLevel const& window, char const* suffix);

// Opens the band's edit box with a double click on its gain read-out and waits for the box and
// its on-screen keypad, found in `keypad`.
::testing::AssertionResult openBandsKeypad(XTestHost& host, int band, TopLevel& keypad) {
    const std::string box = ".ruler-values.label#" + std::to_string(band) + ".temp-editbox";
    if (!typeIntoTheBandsReadOut(host, {}, band)) return ::testing::AssertionFailure() << "no edit box opened";
    if (!awaitViewListed(host, box)) return ::testing::AssertionFailure() << "no edit box on band " << band;
    if (!awaitPopupWindow(host, box + ".readout.popup-", keypad))
        return ::testing::AssertionFailure() << "no keypad under the edit box of band " << band;
    return ::testing::AssertionSuccess();
}

// Clicks the keys of the keypad one after the other, as a user's finger does. Typing into the
// editor's own window, each key is handled before the next; a box of another window has no such
// sign, and a key that closed it leaves the next key unfound.
::testing::AssertionResult clickKeys(XTestHost& host, TopLevel const& keypad, std::initializer_list<char const*> keys,
                                     bool isEditorsWindow = true) {
    for (char const* key : keys) {
        const std::string suffix = std::string(".key-") + key;
        if (auto clicked = clickInWindow(host, keypad, suffix.c_str()); !clicked) return clicked;
        if (isEditorsWindow && !host.awaitInputHandled())
            return ::testing::AssertionFailure() << "the key " << key << " was not handled";
    }
    return ::testing::AssertionSuccess();
}

// The on-screen keypad of a band's edit box types as the keyboard would, through the X server:
// its keys act on their release on the edit box, which keeps the keys of the real keyboard all
// the while; OK keeps the typed gain, Cancel the old one, and Tab moves to the next band's box.
TEST_F(ProductEditorSessionTest, TheOnScreenKeypadTypesIntoABandsEditBox) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(startTypingSession(host)) << host.output;
    auto const gains = [](double first, double next) {
        return targetsAre([=](int band) { return band == DraggedBand ? first : band == DraggedBand + 1 ? next : 0.0; });
    };
    const std::string box = ".label#" + std::to_string(DraggedBand) + ".temp-editbox";

    TopLevel keypad;
    ASSERT_TRUE(openBandsKeypad(host, DraggedBand, keypad)) << host.output;
    ASSERT_TRUE(clickKeys(host, keypad, {"minus", "5", "point", "5"})) << host.output;
    ASSERT_TRUE(awaitViewListed(host, box)) << "a key closed the edit box\n" << host.output;
    ASSERT_TRUE(clickKeys(host, keypad, {"ok"})) << host.output;
    EXPECT_TRUE(awaitViewListed(host, box, false)) << host.output;
    EXPECT_TRUE(gains(-5.5, 0.0)(measureUntil(host, gains(-5.5, 0.0)))) << host.output;

    // A key of the keypad and one of the keyboard go to the same box; Cancel drops both.
    ASSERT_TRUE(waitForTopLevelGone(host.peer, keypad.id));
    ASSERT_TRUE(openBandsKeypad(host, DraggedBand, keypad)) << host.output;
    ASSERT_TRUE(clickKeys(host, keypad, {"1"})) << host.output;
    pressKeys(host.peer, {XK_2});
    ASSERT_TRUE(clickKeys(host, keypad, {"cancel"})) << host.output;
    EXPECT_TRUE(awaitViewListed(host, box, false)) << host.output;

    // Tab: the next band's box opens with its own keypad, which types into it.
    ASSERT_TRUE(waitForTopLevelGone(host.peer, keypad.id));
    ASSERT_TRUE(openBandsKeypad(host, DraggedBand, keypad)) << host.output;
    ASSERT_TRUE(clickKeys(host, keypad, {"tab"})) << host.output;
    const std::string next = ".label#" + std::to_string(DraggedBand + 1) + ".temp-editbox";
    ASSERT_TRUE(awaitViewListed(host, next)) << host.output;
    EXPECT_TRUE(awaitViewListed(host, box, false)) << host.output;
    TopLevel nextKeypad;
    ASSERT_TRUE(awaitPopupWindow(host, next + ".readout.popup-", nextKeypad)) << host.output;
    ASSERT_TRUE(clickKeys(host, nextKeypad, {"3", "ok"})) << host.output;
    EXPECT_TRUE(gains(-5.5, 3.0)(measureUntil(host, gains(-5.5, 3.0)))) << host.output;
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A band typed to -9 dB through its edit box stays there when the user then clicks its gain
// read-out once without moving, and when they double-click it, type a digit and leave with Esc
// (the press that opens an edit box begins a drag whose release the box takes). The instance hears
// the editor a moment after the input, so each step ends by typing a gain into the next band's
// read-out and waiting for it: the click came before it.
TEST_F(ProductEditorSessionTest, AClickOnABandsReadOutLeavesItsGain) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    ASSERT_TRUE(startTypingSession(host)) << host.output;
    int labelX = 0, labelY = 0;
    ASSERT_TRUE(findBandsReadOut(host, DraggedBand, labelX, labelY)) << host.output;
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_minus, XK_9, XK_Return})) << host.output;
    auto const set = targetsAre([](int band) { return band == DraggedBand ? -9.0 : 0.0; });
    ASSERT_TRUE(set(measureUntil(host, set))) << host.output;

    struct Step {
        char const* what;
        std::function<void()> act;
        KeySym next; // a digit: its negative is then typed into the next band
    };
    const Step steps[] = {
        // A few pixels beside the double click that typed -9, so that it is no third click of it.
        // The release puts the pointer back where the press was: the next band's clicks wait.
        {"one click",
         [&] {
             host.clickAt(labelX + 6, labelY);
             ASSERT_TRUE(host.awaitInputHandled());
         },
         XK_3},
        {"double click, a digit and Esc",
         [&] {
             ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_4})) << host.output;
             ASSERT_TRUE(awaitViewListed(host, ".temp-editbox")) << host.output;
             pressKeys(host.peer, {XK_Escape});
             ASSERT_TRUE(awaitViewListed(host, ".temp-editbox", false)) << host.output;
         },
         XK_5},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_minus, step.next, XK_Return}, DraggedBand + 1))
            << host.output;
        const double next = -double(step.next - XK_0);
        auto const rows = measureUntil(
            host, [next](auto const& r) { return std::fabs(r.at(DraggedBand + 1).target - next) < 0.01; });
        ASSERT_EQ(rows.size(), 16u) << host.output;
        EXPECT_NEAR(rows.at(DraggedBand + 1).target, next, 0.01) << host.output;
        EXPECT_NEAR(rows.at(DraggedBand).target, -9.0, 0.01) << host.output;
    }
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// The rectangle, in its own window, of the view whose path ends with suffix, from a fresh list of
// the views of the editor and its windows.
bool findOpenView(XTestHost& host, char const* suffix, int& x, int& y, int& width, int& height) {
    return host.command("views") && host.findView(suffix, x, y, width, height);
}

// Clicks the middle of the view whose path ends with suffix in the editor's window of that size.
::testing::AssertionResult clickInWindow(XTestHost& host, TopLevel const& window, char const* suffix) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!findOpenView(host, suffix, x, y, width, height))
        return ::testing::AssertionFailure() << "no view " << suffix;
    clickIn(host.peer, window.id, x + width / 2, y + height / 2);
    return ::testing::AssertionSuccess();
}

// Waits for a window that a view of the editor opened, named by the fragment of its root view's
// name (such as ".preset-manager-button.popup-"), and finds it on the screen.
bool awaitPopupWindow(XTestHost& host, std::string const& fragment, TopLevel& found) {
    int width = 0, height = 0;
    auto const listed = [&] {
        std::string views;
        if (!host.command("views", &views)) return false;
        std::istringstream lines(views);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string word, name;
            int x = 0, y = 0;
            if (line.find(fragment) == std::string::npos || !(fields >> word >> name >> x >> y >> width >> height))
                continue;
            // The root of the window: no further part after the fragment's own.
            if (name.find('.', name.find(fragment) + fragment.size()) == std::string::npos) return true;
        }
        return false;
    };
    // Not the host's own window, which a window as large as the editor matches too.
    return waitUntil(listed) && waitForTopLevel(host.peer, width, height, found, host.window);
}

// The band frequencies of the product's 16 bands, and the gains of a test curve over them.
double bandHz(int band) {
    return 20.0 * std::pow(1000.0, band / 15.0);
}
double curveGain(int band) {
    return double(band % 5) * 2.0 - 4.0; // -4 .. +4 dB
}

// A curve file: a heading, then one row a band with its frequency and the band's cell of gain.
void writeCurve(std::string const& file, std::function<std::string(int band)> const& gainCell) {
    std::ofstream out(file, std::ios::binary);
    out << "freq_hz,gain_db\r\n";
    for (int band = 0; band < 16; ++band) {
        char frequency[32];
        std::snprintf(frequency, sizeof frequency, "%.2f", bandHz(band));
        out << frequency << ',' << gainCell(band) << "\r\n";
    }
}

// A user exports the band curve, changes a band and imports the file back: the band table plays
// the file again. A file off the band grid and one with a gain that is no number are refused with
// the load error; after both, no parameter of any group differs from what the file set.
TEST_F(ProductEditorSessionTest, ACSVCurveComesBackAndFilesThatAreNotItChangeNothing) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences;
    const std::string folder = preferences.folder() / "curves", in = folder + "/in.csv", out = folder + "/out.csv",
                      bad = folder + "/bad.csv";
    std::filesystem::create_directories(folder);
    writeCurve(in, [](int band) { return std::to_string(curveGain(band)); });
    DialogStandIn dialog(in, out);
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands", "--bands", "1EQ", "--seconds", "0.2"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    ASSERT_TRUE(pickFromTheCSVMenu(host, 0)) << host.output;
    EXPECT_TRUE(targetsAre(curveGain)(measureUntil(host, targetsAre(curveGain)))) << host.output;

    // Export: one row a band, its frequency and its gain.
    ASSERT_TRUE(pickFromTheCSVMenu(host, 1)) << host.output;
    std::istringstream rows(awaitFile(out));
    int band = 0;
    for (std::string row; std::getline(rows, row); ++band) {
        double frequency = 0.0, gain = 99.0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf", &frequency, &gain), 2) << row;
        EXPECT_NEAR(frequency, bandHz(band), 0.01) << row;
        EXPECT_NEAR(gain, curveGain(band), 0.005) << row;
    }
    EXPECT_EQ(band, 16);

    // A band typed to -8 dB, then the exported file imported back.
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_minus, XK_8, XK_Return})) << host.output;
    auto const changed = [](int band) { return band == DraggedBand ? -8.0 : curveGain(band); };
    ASSERT_TRUE(targetsAre(changed)(measureUntil(host, targetsAre(changed)))) << host.output;
    dialog.setOpenPath(out);
    ASSERT_TRUE(pickFromTheCSVMenu(host, 0)) << host.output;
    EXPECT_TRUE(targetsAre(curveGain)(measureUntil(host, targetsAre(curveGain)))) << host.output;

    // Refused files: the load error opens, and the band table stays the file's. The error is a
    // window of the band surface's own; the user closes it.
    const std::pair<char const*, std::function<void()>> refused[] = {
        {"off the band grid", [&] {
             std::ofstream(bad, std::ios::binary) << "freq_hz,gain_db\r\n25,6\r\n100,3\r\n1000,-2\r\n5000,1\r\n16000,5\r\n";
         }},
        {"a gain that is no number",
         [&] { writeCurve(bad, [](int band) { return band == 3 ? std::string("12dB") : std::string("1"); }); }},
        {"too few rows", [&] { std::ofstream(bad, std::ios::binary) << "20,1\r\n31.7,2\r\n"; }},
    };
    dialog.setOpenPath(bad);
    for (auto const& [what, write] : refused) {
        SCOPED_TRACE(what);
        write();
        ASSERT_TRUE(pickFromTheCSVMenu(host, 0)) << host.output;
        TopLevel error;
        ASSERT_TRUE(awaitPopupWindow(host, ".band-surface.popup-", error)) << host.output;
        EXPECT_TRUE(targetsAre(curveGain)(measureUntil(host, targetsAre(curveGain)))) << host.output;
        ASSERT_TRUE(clickInWindow(host, error, ".button-row.close-button")) << host.output;
        ASSERT_TRUE(waitForTopLevelGone(host.peer, error.id)) << "the load error stayed";
    }
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
    // What the session changed: the gains the file set in group 1, and nothing else.
    std::istringstream lines(host.output);
    int changedGains = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("The editor changed parameter")) continue;
        EXPECT_NE(line.find(" \"1EQ"), std::string::npos) << line;
        ++changedGains;
    }
    EXPECT_EQ(changedGains, 13) << host.output; // the bands whose curve gain is not 0 dB
}

// Clicks the view of the window whose name holds the window's root fragment and ends with
// suffix, from a fresh list of the views.
::testing::AssertionResult clickViewOf(XTestHost& host, TopLevel const& window, std::string const& fragment,
                                       std::string const& suffix) {
    std::string views;
    if (!host.command("views", &views)) return ::testing::AssertionFailure() << "no views listed";
    std::istringstream lines(views);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word, name;
        int x = 0, y = 0, width = 0, height = 0;
        if (!(fields >> word >> name >> x >> y >> width >> height) || name.find(fragment) == std::string::npos ||
            !name.ends_with(suffix))
            continue;
        clickIn(host.peer, window.id, x + width / 2, y + height / 2);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no view " << fragment << "..." << suffix;
}

// Opens the window that the button opens and waits until the screen shows it with its text. The
// button is a view of the editor's own window, or of `from` whose root name holds `fragment`.
::testing::AssertionResult openWindowFrom(XTestHost& host, TopLevel const* from, std::string const& fragment,
                                          char const* button, TopLevel& window) {
    if (auto clicked = from ? clickViewOf(host, *from, fragment, button) : host.clickView(button); !clicked)
        return clicked;
    if (!awaitPopupWindow(host, std::string(button) + ".popup-", window))
        return ::testing::AssertionFailure() << "no window opened from " << button;
    if (!awaitDrawnText(host.peer, window.id)) return ::testing::AssertionFailure() << "the window shows no text";
    return ::testing::AssertionSuccess();
}

// Drags the window by its title bar, (dx, dy) on the screen, and waits until the window stands
// at x, y (the release has been handled, which may keep it on the screen).
::testing::AssertionResult dragTitleBar(XTestHost& host, TopLevel const& window, int dx, int dy, int x, int y) {
    int fromX = 0, fromY = 0;
    if (!screenPlace(host.peer, window.id, fromX, fromY)) return ::testing::AssertionFailure() << "the window went";
    // Left of the title's middle, clear of the buttons at its right end.
    fromX += window.width / 3;
    fromY += 8;
    Display* const peer = host.peer;
    XTestFakeMotionEvent(peer, -1, fromX, fromY, CurrentTime);
    XTestFakeButtonEvent(peer, 1, True, CurrentTime);
    // In steps, as a hand moves.
    constexpr int Steps = 4;
    for (int step = 1; step <= Steps; ++step)
        XTestFakeMotionEvent(peer, -1, fromX + dx * step / Steps, fromY + dy * step / Steps, CurrentTime);
    XTestFakeButtonEvent(peer, 1, False, CurrentTime);
    XSync(peer, False);
    int atX = 0, atY = 0;
    if (waitUntil([&] { return screenPlace(peer, window.id, atX, atY) && atX == x && atY == y; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "dragged by " << dx << "," << dy << " the window stands at " << atX << ","
                                         << atY << ", not at " << x << "," << y;
}

// Drags the window by its title bar up and left by (100, 60), then back; each drag moves it by
// the pointer's displacement.
::testing::AssertionResult dragBackAndForth(XTestHost& host, TopLevel const& window) {
    int startX = 0, startY = 0;
    if (!screenPlace(host.peer, window.id, startX, startY)) return ::testing::AssertionFailure() << "the window went";
    if (auto moved = dragTitleBar(host, window, -100, -60, startX - 100, startY - 60); !moved) return moved;
    return dragTitleBar(host, window, 100, 60, startX, startY);
}

// Every window that keeps its place is moved by a drag of its title bar, in every direction, by
// the pointer's displacement; one dragged past the screen's corner comes back onto the screen
// when the button is released.
TEST_F(ProductEditorSessionTest, EveryWindowThatKeepsItsPlaceMovesWithItsTitleBar) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    // The editor away from the screen's edges, so that the windows it opens can move every way.
    XMoveWindow(host.peer, host.window, 500, 150);
    XSync(host.peer, False);
    struct Step {
        char const* button; // opens the window; empty: closes the last window still open
        int from;           // the window the button is in (index of its step); -1 the editor
    };
    // Each window's button lies in a window that no other window covers by then.
    const Step steps[] = {
        {".settings-button", -1}, {".global-settings-button", 0}, {".whatsnew-button", 1}, {"", 0}, {"", 0},
        {".colours-button", 0},   {".presets-button", 5},         {"", 0},  {"", 0},       {"", 0},
        {".routing-button", -1},  {".group-names-button", 10},    {"", 0},  {".channel-labels-button", 10},
        {"", 0},                  {"", 0},                        {".preset-manager-button", -1},
    };
    std::vector<TopLevel> windows(std::size(steps));
    std::vector<int> open;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        Step const& step = steps[i];
        if (!*step.button) {
            const std::size_t last = std::size_t(open.back());
            open.pop_back();
            ASSERT_TRUE(clickViewOf(host, windows[last], std::string(steps[last].button) + ".popup-",
                                    ".title-bar.close-button"));
            ASSERT_TRUE(waitForTopLevelGone(host.peer, windows[last].id)) << steps[last].button;
            continue;
        }
        SCOPED_TRACE(step.button);
        TopLevel& window = windows[i];
        const std::size_t from = std::size_t(std::max(step.from, 0));
        ASSERT_TRUE(openWindowFrom(host, step.from < 0 ? nullptr : &windows[from],
                                   std::string(steps[from].button) + ".popup-", step.button, window))
            << host.output;
        open.push_back(int(i));
        ASSERT_TRUE(dragBackAndForth(host, window));
    }
    // Past the bottom right corner and past the top left one: back to the screen's edges.
    TopLevel const& last = windows[std::size_t(open.back())];
    const int screenWidth = DisplayWidth(host.peer, 0), screenHeight = DisplayHeight(host.peer, 0);
    EXPECT_TRUE(dragTitleBar(host, last, screenWidth, screenHeight, screenWidth - last.width, screenHeight - last.height));
    EXPECT_TRUE(dragTitleBar(host, last, -screenWidth, -screenHeight, 0, 0));
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// At 150 % as well: the settings, routing and preset manager windows of an editor reopened at that
// scale move both ways with their title bars.
TEST_F(ProductEditorSessionTest, WindowsMoveWithTheirTitleBarsAtOneHundredFiftyPercent) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(reopenAtOneHundredFiftyPercent(host, x, y, width, height)) << host.output;
    XMoveWindow(host.peer, host.window, 300, 150);
    XSync(host.peer, False);
    struct Case {
        char const* button;
        int width; // at 100 %
    } const cases[] = {{".settings-button", 344}, {".routing-button", 600}, {".preset-manager-button", 640}};
    for (auto const& [button, width100] : cases) {
        SCOPED_TRACE(button);
        TopLevel window;
        ASSERT_TRUE(openWindowFrom(host, nullptr, "", button, window)) << host.output;
        EXPECT_EQ(window.width, width100 * 3 / 2);
        ASSERT_TRUE(dragBackAndForth(host, window));
        ASSERT_TRUE(clickViewOf(host, window, std::string(button) + ".popup-", ".title-bar.close-button"));
        ASSERT_TRUE(waitForTopLevelGone(host.peer, window.id));
    }
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// A user adds a bank and a preset in the preset manager and renames the preset: each time the
// name is edited on the list's row, not over the whole list. The bank's name is typed on the
// keyboard, the preset's on the on-screen keyboard, whose keys type into the box and leave it open
// until OK. The pictures stay in test-pictures.
TEST_F(ProductEditorSessionTest, ThePresetManagerEditsANameOnItsRow) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    ASSERT_TRUE(host.clickView(".preset-manager-button")) << host.output;
    TopLevel manager;
    ASSERT_TRUE(awaitPopupWindow(host, ".preset-manager-button.popup-", manager)) << host.output;
    std::filesystem::create_directories(ZEK_TEST_PICTURES_DIR);

    struct Edit {
        char const* list;
        char const* button;
        char const* picture;
        bool isOnScreen; // typed on the on-screen keyboard
    };
    const Edit edits[] = {
        {".c.banks.frame.list", ".c.banks.buttons.add", "preset-manager-bank-add", false},
        {".c.presets.frame.list", ".c.presets.buttons.add", "preset-manager-preset-add", true},
    };
    TopLevel keyboard;
    for (Edit const& edit : edits) {
        SCOPED_TRACE(edit.button);
        ASSERT_TRUE(clickInWindow(host, manager, edit.button)) << host.output;
        int listX = 0, listY = 0, listWidth = 0, listHeight = 0, boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
        const std::string box = std::string(edit.list) + ".temp-editbox";
        ASSERT_TRUE(awaitViewListed(host, box)) << host.output;
        ASSERT_TRUE(host.findView(box.c_str(), boxX, boxY, boxWidth, boxHeight)) << host.output;
        ASSERT_TRUE(host.findView(edit.list, listX, listY, listWidth, listHeight)) << host.output;
        // The picture shows the box's on-screen keyboard too; the last box's has gone.
        ASSERT_TRUE(!keyboard.id || waitForTopLevelGone(host.peer, keyboard.id));
        ASSERT_TRUE(awaitPopupWindow(host, box + ".readout.popup-", keyboard)) << host.output;
        ASSERT_TRUE(saveWindowPicture(host.peer, manager.id,
                                      std::string(ZEK_TEST_PICTURES_DIR) + "/" + edit.picture + ".png",
                                      {keyboard.id}));
        // One row high, inside the list and as wide as its text area at most.
        EXPECT_GT(boxHeight, 10) << host.output;
        EXPECT_LT(boxHeight, 40) << host.output;
        EXPECT_GE(boxX, listX);
        EXPECT_LE(boxX + boxWidth, listX + listWidth);
        EXPECT_GE(boxY, listY);
        EXPECT_LE(boxY + boxHeight, listY + listHeight);
        // The typed name is kept by Return (OK), and the box closes.
        if (edit.isOnScreen) {
            ASSERT_TRUE(clickKeys(host, keyboard, {"m", "i", "n", "e"}, false)) << host.output;
            ASSERT_TRUE(awaitViewListed(host, box)) << "a key closed the name's box\n" << host.output;
            ASSERT_TRUE(clickKeys(host, keyboard, {"ok"}, false)) << host.output;
        } else {
            pressKeys(host.peer, {XK_m, XK_i, XK_n, XK_e, XK_Return});
        }
        EXPECT_TRUE(awaitViewListed(host, box, false)) << host.output;
    }
    ASSERT_TRUE(host.command("close")) << host.output;
    EXPECT_EQ(host.finish(), 0) << host.output;
}

// Selects the first bank (the instance's own programs) and its first program in the preset
// manager: the program playing.
::testing::AssertionResult selectTheSessionsProgram(XTestHost& host, TopLevel const& manager, double scale) {
    for (char const* list : {".c.banks.frame.list", ".c.presets.frame.list"}) {
        int x = 0, y = 0, width = 0, height = 0;
        if (!findOpenView(host, list, x, y, width, height)) return ::testing::AssertionFailure() << "no " << list;
        clickIn(host.peer, manager.id, x + width / 3, y + int(8 * scale));
    }
    return ::testing::AssertionSuccess();
}

// File dialogs through the bundle: each opens in the folder last used for its kind of file, at
// first the user's home, and a save proposes the preset manager's prefix and the selected name.
TEST_F(ProductEditorSessionTest, FileDialogsStartInTheLastFolderOfTheirKindAndProposeNames) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences;
    const std::string home = std::getenv("HOME"), folder = preferences.folder() / "files";
    std::filesystem::create_directories(folder);
    DialogStandIn dialog(folder + "/curve.csv", folder + "/curve.csv");
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".band-surface", x, y, width, height));
    // The arguments of the next call of the dialog program.
    auto const nextCall = [&](std::function<void()> const& action) {
        const std::size_t before = dialog.calls().size();
        action();
        waitUntil([&] { return dialog.calls().size() > before; });
        const std::vector<std::string> calls = dialog.calls();
        return calls.size() > before ? calls[before] : std::string();
    };
    auto const startsAt = [](std::string const& call, std::string const& start) {
        return call.find("--filename=" + start + " ") != std::string::npos;
    };

    // Curves: home at first, then the folder of the curve exported.
    std::string call = nextCall([&] { ASSERT_TRUE(pickFromTheCSVMenu(host, 1)); });
    EXPECT_TRUE(startsAt(call, home + "/")) << call;
    EXPECT_FALSE(awaitFile(folder + "/curve.csv").empty());
    call = nextCall([&] { ASSERT_TRUE(pickFromTheCSVMenu(host, 0)); });
    EXPECT_TRUE(startsAt(call, folder + "/")) << call;

    // Presets and banks have folders of their own; a save proposes the prefix and the name.
    ASSERT_TRUE(host.clickView(".preset-manager-button")) << host.output;
    TopLevel manager;
    ASSERT_TRUE(awaitPopupWindow(host, ".preset-manager-button.popup-", manager)) << host.output;
    ASSERT_TRUE(selectTheSessionsProgram(host, manager, 1.0)) << host.output;
    dialog.setOpenPath(folder + "/preset.cpf");
    call = nextCall([&] { ASSERT_TRUE(clickInWindow(host, manager, ".c.presets.buttons.save")); });
    EXPECT_TRUE(startsAt(call, home + "/TamselZIZ_Default")) << call;
    call = nextCall([&] { ASSERT_TRUE(clickInWindow(host, manager, ".c.banks.buttons.save")); });
    EXPECT_TRUE(startsAt(call, home + "/TamselZIZ_Session Bank")) << call;
    call = nextCall([&] { ASSERT_TRUE(clickInWindow(host, manager, ".c.presets.buttons.load")); });
    EXPECT_TRUE(startsAt(call, folder + "/")) << call;
    ASSERT_TRUE(host.command("close")) << host.output;
    host.finish();
}

// A user's session through the bundle in one host, measuring the processed audio after each step:
// a factory preset from the top bar, a band dragged, a gain typed, undone, A/B switched to the
// flat copy and back, the right input routed to group 2, the editor reopened at 125 %, the setting
// saved to a preset file, and that file loaded into a new instance, which then plays the same.
TEST_F(ProductEditorSessionTest, AUsersWalkThroughTheEditorIsHeardInTheAudio) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    Display* const peer = host.peer;
    XSetInputFocus(peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    test::ScopedPreferences preferences; // the stored scale and banks stay this test's own
    const std::string presetFile = ::testing::TempDir() + "zek-walk-" + std::to_string(getpid()) + ".cpf";
    std::remove(presetFile.c_str());
    DialogStandIn dialog(presetFile, presetFile);
    ASSERT_TRUE(host.start(MeasuringSession));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(host.findView(".band-surface", x, y, width, height)) << host.output;
    auto const flat = [](int) { return 0.0; };
    ASSERT_TRUE(awaitFreshView(host, x, y, width, height));
    // B keeps the flat start.
    ASSERT_TRUE(host.clickView(".top-bar.ab-copy")) << host.output;

    // The preset.
    ASSERT_TRUE(chooseAFactoryPresetInTheTopBar(host)) << host.output;
    std::map<int, BandRow> rows = measureUntil(host, [](auto const& r) { return std::fabs(r.at(0).target - 4.62) < 0.01; });
    std::map<int, double> preset;
    for (auto const& [band, row] : rows)
        preset[band] = row.target;
    ASSERT_TRUE(isTheChosenFactoryPreset(preset)) << host.output;
    EXPECT_TRUE(channelsFollow(2)(rows)) << host.output;
    // The editor hears of the preset after the instance: its knobs leave the flat line.
    Picture const flatLook = goldenEditor();
    ASSERT_TRUE(waitUntil([&] {
        Picture const now = host.picture();
        return now.width == flatLook.width &&
               differingPixels(now, flatLook, x, y, width, height) > width * height / 200;
    })) << "the editor did not show the preset";

    // A band dragged up.
    // The knob sits at the preset's gain once the editor shows it; a drag that came before grabs
    // nothing, and the user drags again.
    auto const raised = [&](std::map<int, BandRow> const& r) {
        return r.size() == 16 && r.at(DraggedBand).target > preset[DraggedBand] + 1.0;
    };
    rows = dragUntilRaised(host, x, y, width, height, raised, preset[DraggedBand]);
    const double dragged = rows.at(DraggedBand).target;
    ASSERT_GT(dragged, preset[DraggedBand] + 1.0) << host.output;
    // The release puts the pointer back on the knob; the read-out's clicks wait for it.
    ASSERT_TRUE(host.awaitInputHandled());
    auto const afterDrag = [&](int band) { return band == DraggedBand ? dragged : preset[band]; };
    EXPECT_TRUE(targetsAre(afterDrag)(rows)) << host.output;

    // A gain typed into its read-out, then undone.
    ASSERT_TRUE(typeIntoTheBandsReadOut(host, {XK_minus, XK_5, XK_Return})) << host.output;
    rows = measureUntil(host, [](auto const& r) { return std::fabs(r.at(DraggedBand).target + 5.0) < 0.01; });
    EXPECT_NEAR(rows.at(DraggedBand).target, -5.0, 0.01) << host.output;
    ASSERT_TRUE(host.clickView(".history.button-undo")) << host.output;
    rows = measureUntil(host, targetsAre(afterDrag));
    EXPECT_TRUE(targetsAre(afterDrag)(rows)) << host.output;

    // A/B: the flat copy, then the setting again.
    ASSERT_TRUE(host.clickView(".top-bar.ab")) << host.output;
    EXPECT_TRUE(targetsAre(flat)(measureUntil(host, targetsAre(flat)))) << host.output;
    ASSERT_TRUE(host.clickView(".top-bar.ab")) << host.output;
    rows = measureUntil(host, targetsAre(afterDrag));
    EXPECT_TRUE(targetsAre(afterDrag)(rows)) << host.output;

    // The routing window: the right input goes to group 2, which is flat; group 1 is measured on
    // the left channel alone, which still follows the curve.
    ASSERT_TRUE(host.clickView(".routing-button")) << host.output;
    TopLevel routing;
    ASSERT_TRUE(waitForTopLevel(peer, 600, 360, routing)) << "the routing window did not open";
    ASSERT_TRUE(clickInWindow(host, routing, ".c.matrix.rows.group-2.object1")) << host.output;
    rows = measureUntil(host, channelsFollow(1));
    EXPECT_TRUE(channelsFollow(1)(rows)) << host.output;
    ASSERT_TRUE(clickInWindow(host, routing, ".title-bar.close-button")) << host.output;
    ASSERT_TRUE(waitForTopLevelGone(peer, routing.id)) << "the routing window did not close";

    // 125 % in the settings; the editor opened again is a quarter larger.
    ASSERT_TRUE(host.clickView(".settings-button")) << host.output;
    TopLevel settings;
    ASSERT_TRUE(waitForTopLevel(peer, 344, 268, settings)) << "the settings window did not open";
    ASSERT_TRUE(findOpenView(host, ".scale-selector.button", x, y, width, height)) << host.output;
    ASSERT_TRUE(chooseFromList(peer, settings.id, x + width / 2, y + height / 2, 4, 6));
    ASSERT_TRUE(waitUntil([&] { return !findTopPopup(peer, 0); })) << "the scale list did not close";
    ASSERT_TRUE(host.command("reopen")) << host.output;
    ASSERT_TRUE(host.findView(".band-surface", x, y, width, height)) << host.output;
    XWindowAttributes main{};
    ASSERT_TRUE(XGetWindowAttributes(peer, host.window, &main));
    EXPECT_EQ(main.width, 800);
    EXPECT_EQ(main.height, 500);

    // The setting saved to a preset file from the preset manager, and loaded into a new instance.
    auto const openManager = [&](TopLevel& manager) {
        ASSERT_TRUE(host.clickView(".preset-manager-button")) << host.output;
        ASSERT_TRUE(waitForTopLevel(peer, 800, 500, manager, host.window)) << "the preset manager did not open";
        ASSERT_TRUE(selectTheSessionsProgram(host, manager, 1.25)) << host.output;
    };
    TopLevel manager;
    ASSERT_NO_FATAL_FAILURE(openManager(manager));
    ASSERT_TRUE(clickInWindow(host, manager, ".c.presets.buttons.save")) << host.output;
    EXPECT_FALSE(awaitFile(presetFile).empty()) << "no preset file";
    ASSERT_TRUE(host.command("new-instance")) << host.output;
    EXPECT_TRUE(targetsAre(flat)(measureUntil(host, targetsAre(flat)))) << host.output;
    ASSERT_NO_FATAL_FAILURE(openManager(manager));
    ASSERT_TRUE(clickInWindow(host, manager, ".c.presets.buttons.load")) << host.output;
    auto const same = [&](std::map<int, BandRow> const& r) {
        return targetsAre(afterDrag)(r) && channelsFollow(1)(r);
    };
    EXPECT_TRUE(same(measureUntil(host, same))) << host.output;
    std::remove(presetFile.c_str());

    ASSERT_TRUE(host.command("close")) << host.output;
    // The host's closing check measures group 1 on the left channel, the one it alone feeds.
    const int status = host.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << host.output;
}

} // namespace
} // namespace zek::vst3host

namespace zek::vst3host {
namespace {


// The mean of the red, green and blue values of a rectangle of a picture.
double meanLevel(std::vector<std::uint8_t> const& pixels, int width, int x0, int y0, int w, int h) {
    double sum = 0.0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c)
                sum += pixels[(std::size_t(y) * width + x) * 4 + c];
    return sum / (3.0 * w * h);
}

// A user opens the settings, presses "UI colors:" and picks the light scheme from its list, then
// closes the settings: the main window is light in the next picture, where the golden one is dark,
// also where the settings had covered it (repainted when they closed).
TEST_F(ProductEditorSessionTest, ChoosingTheLightSchemeInTheSettingsRecoloursTheEditor) {
    XTestHost host;
    if (!host.open()) GTEST_SKIP() << "no XTEST";
    // The host keeps the chosen scheme in preferences of this test's own.
    test::ScopedPreferences preferences;
    ASSERT_TRUE(host.start({"--editor", "--list-views", "--commands"}));
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(awaitFreshView(host, ".settings-button", x, y, width, height));
    host.clickAt(host.left + x + width / 2, host.top + y + height / 2);

    // The settings window (344 x 268) holds the selector in its colour row.
    TopLevel settings;
    XWindowAttributes place{};
    ASSERT_TRUE(waitForTopLevel(host.peer, 344, 268, settings)) << "the settings window did not open";
    ASSERT_TRUE(awaitSettledPlace(host.peer, settings.id, place)) << "the settings window did not settle";
    clickIn(host.peer, settings.id, 12 + 80 + 62, 164 + 12);
    // Its list shows Dark, Light and High contrast: the middle item is Light.
    Window const list = waitForPopup(host.peer, 0);
    ASSERT_TRUE(list && awaitSettledPlace(host.peer, list, place)) << "the scheme list did not open";
    clickIn(host.peer, list, place.width / 2, place.height / 2);
    ASSERT_TRUE(waitUntil([&] { return !findTopPopup(host.peer, 0); })) << "the scheme list did not close";
    // The settings' close button sits in the right end of their title bar.
    clickIn(host.peer, settings.id, settings.width - 16, 14);
    EXPECT_TRUE(waitForTopLevelGone(host.peer, settings.id)) << "the settings window did not close";

    Picture shown;
    Picture const golden = goldenEditor();
    ASSERT_FALSE(golden.pixels.empty());
    // The left edge of the window and its status line lay outside the settings window, the
    // middle of the curve editor under it.
    std::array<std::array<int, 4>, 3> const areas{std::array<int, 4>{4, 40, 100, 300},
                                                  std::array<int, 4>{4, golden.height - 16, 600, 12},
                                                  std::array<int, 4>{200, 120, 240, 160}};
    for (auto [x0, y0, w, h] : areas)
        EXPECT_LT(meanLevel(golden.pixels, golden.width, x0, y0, w, h), 110.0);
    EXPECT_TRUE(waitUntil([&] {
        shown = host.picture();
        return shown.width == golden.width && shown.height == golden.height &&
               std::all_of(areas.begin(), areas.end(), [&](auto const& a) {
                   return meanLevel(shown.pixels, shown.width, a[0], a[1], a[2], a[3]) > 170.0;
               });
    })) << "the editor did not turn light (test-pictures/editor-light-scheme.png)";
    keepPicture(shown, "editor-light-scheme.png");
    EXPECT_EQ(host.finish(), 0) << host.output;
}

} // namespace
} // namespace zek::vst3host


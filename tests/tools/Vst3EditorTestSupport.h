// What the editor-session tests share: views and hosts that stand in for a real host's, the X11
// peer that clicks and types as a user, the host tool's session that measures what the editor did,
// and the waits for what each shows.
#pragma once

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
#include <X11/Xauth.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace zek::vst3host::editor_test {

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
inline std::string picturePath(std::string const& name) {
    return ::testing::TempDir() + name + "-" + std::to_string(getpid()) + ".png";
}

// How long a test waits for the editor to show something: ample on a loaded two-core machine,
// where a sanitized host may take seconds to answer. Tests wait for conditions, never for a time.
constexpr std::chrono::seconds Patience(60);

// Polls until holds() is true or the time passed; whether it holds.
inline bool waitUntil(std::function<bool()> const& holds, std::chrono::milliseconds time = Patience) {
    auto const end = std::chrono::steady_clock::now() + time;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        usleep(20'000);
    }
    return true;
}

// Whether the picture at path matches the golden one: the same size, and at most 0.2 % of the
// pixels (a few glyph edges) differ by more than a small rounding in any channel.
inline ::testing::AssertionResult matchesGolden(std::string const& path, std::string const& goldenPath) {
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

// Reads what the descriptor gives into output until done() holds, the writer ends or the time
// passes; whether done() holds.
inline bool readUntil(int fd, std::string& output, std::function<bool()> const& done,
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
inline std::map<int, BandRow> bandRows(std::string const& output, std::string const& prefix) {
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
inline std::map<int, double> bandTargets(std::string const& output, std::string const& prefix) {
    std::map<int, double> targets;
    for (auto const& [band, row] : bandRows(output, prefix))
        targets[band] = row.target;
    return targets;
}

// The top-level window whose title ends with the host's name; 0 when there is none.
inline Window findHostWindow(Display* display) {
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
inline std::ostream& operator<<(std::ostream& out, SizeLimits const& l) {
    return out << "min " << l.minWidth << " x " << l.minHeight << ", max " << l.maxWidth << " x " << l.maxHeight;
}
inline SizeLimits sizeLimits(Display* display, Window window) {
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
inline std::vector<TopLevel> viewableTopLevels(Display* display) {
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
inline bool waitForTopLevel(Display* display, int width, int height, TopLevel& found, Window other = 0) {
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
inline bool waitForTopLevelGone(Display* display, Window id) {
    return waitUntil([&] {
        const std::vector<TopLevel> shown = viewableTopLevels(display);
        return std::none_of(shown.begin(), shown.end(), [id](TopLevel const& t) { return t.id == id; });
    });
}

// The pixels of a window as the screen shows it (RGBX rows); empty when it cannot be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t const* at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};
inline Picture pictureOf(Display* display, Window window) {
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
inline void keepPicture(Picture const& picture, std::string const& name) {
    std::filesystem::create_directories(ZEK_TEST_PICTURES_DIR);
    platform::writePng(std::string(ZEK_TEST_PICTURES_DIR) + "/" + name, picture.width, picture.height,
                       picture.pixels.data(), picture.width * 4);
}

// Counts the pixels of a rectangle that differ clearly between two pictures of one size.
inline int differingPixels(Picture const& a, Picture const& b, int x0, int y0, int width, int height) {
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
    std::string authority;  // not empty: the host's XAUTHORITY
    bool errorsToo = false; // its standard error read into `output` too
    long fileSizeLimit = 0; // not 0: the most bytes the host may write into a file (ulimit -f)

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
            if (errorsToo) dup2(pipeEnds[1], STDERR_FILENO);
            dup2(inEnds[0], STDIN_FILENO);
            // SIGPIPE at its default, as a shell leaves it, whatever the test ignores.
            std::signal(SIGPIPE, SIG_DFL);
            if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
            if (!authority.empty()) setenv("XAUTHORITY", authority.c_str(), 1);
            if (fileSizeLimit > 0) {
                // As a shell's ulimit -f sets it, SIGXFSZ left to its default.
                std::signal(SIGXFSZ, SIG_DFL);
                rlimit const limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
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
        // The new editor's views are listed as it opens, before the host answers the command.
        viewsFrom = name == "views" || name == "reopen" || name == "new-instance" ? from : viewsFrom;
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
    // Waits until all that the editor drew so far, in any of its windows, is on the screen. The
    // editor draws a frame square by square, each square asked of the server and drawn when the
    // server's answer comes, and a key may pass between those answers: after one key that came
    // back from the editor, squares of a frame drawn before it may still be on their way; a second
    // key comes back after all of them. Whether both came.
    bool awaitDrawn() { return awaitKeyThroughEditor() && awaitKeyThroughEditor(); }
    // The host's window once all that the editor drew so far is on the screen.
    Picture drawnPicture() {
        if (!awaitDrawn()) ADD_FAILURE() << "the editor did not pass a key on";
        return picture();
    }
    // Hands the editor's window a key no view takes (F12) as the keyboard gives it, wherever the
    // pointer is, and waits until the editor passes it on to the host's window; whether it did. A
    // key a client sends is the host's already, and the editor passes none of those on: the key is
    // typed into the editor's window, given the keyboard for it where another window had it.
    bool awaitKeyThroughEditor() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(peer, window, &root, &parent, &children, &count)) return false;
        Window const editor = count ? children[0] : 0;
        if (children) XFree(children);
        if (!editor) return false;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(peer, &focus, &revert);
        unsigned const f12 = XKeysymToKeycode(peer, XK_F12);
        XSelectInput(peer, window, KeyPressMask);
        if (focus != editor) XSetInputFocus(peer, editor, RevertToParent, CurrentTime);
        XTestFakeKeyEvent(peer, f12, True, CurrentTime);
        XTestFakeKeyEvent(peer, f12, False, CurrentTime);
        if (focus != editor) XSetInputFocus(peer, focus, revert, CurrentTime);
        XSync(peer, False);
        return awaitPassedKey(f12);
    }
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
        return awaitPassedKey(f12);
    }
    // Waits for the editor to hand the key on to the host's window; whether it came.
    bool awaitPassedKey(unsigned keycode) {
        XEvent passed{};
        return waitUntil([&] {
            while (XCheckTypedWindowEvent(peer, window, KeyPress, &passed))
                if (passed.xkey.send_event && passed.xkey.keycode == keycode) return true;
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
inline std::map<int, BandRow> measureUntil(XTestHost& host, std::function<bool(std::map<int, BandRow> const&)> const& holds,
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
inline auto targetsAre(std::function<double(int band)> const& gain) {
    return [gain](std::map<int, BandRow> const& rows) {
        return rows.size() == 16 && std::all_of(rows.begin(), rows.end(),
                           [&](auto const& r) { return std::fabs(r.second.target - gain(r.first)) < 0.01; });
    };
}

// Whether group 1 is measured on that many output channels, each within 0.05 dB of the designed
// gain: the host measures a group on the outputs that it alone feeds.
inline auto channelsFollow(std::size_t channels) {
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
inline std::vector<char const*> const MeasuringSession{"--editor", "--list-views", "--commands", "--bands", "1EQ",
                                                "--seconds", "0.2"};

// The golden picture of a fresh editor's main window.
inline Picture goldenEditor() {
    Picture golden;
    platform::readPng(std::string(ZEK_GOLDEN_DIR) + "/editor-main-window.png", golden.width, golden.height,
                      golden.pixels);
    return golden;
}

// Waits until the host's window shows the view's area (x, y, width and height in the window) as
// the golden picture of a fresh editor does, to a few pixels: the editor has painted its first
// state.
inline ::testing::AssertionResult awaitFreshView(XTestHost& host, int x, int y, int width, int height) {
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
inline ::testing::AssertionResult awaitFreshView(XTestHost& host, char const* view, int& x, int& y, int& width, int& height) {
    if (auto found = host.findView(view, x, y, width, height); !found) return found << "\n" << host.output;
    return awaitFreshView(host, x, y, width, height);
}

// An X server of the test's own, started as xvfb-run starts it (without -noreset): it resets
// whenever its last client leaves.
class ResettingServer {
public:
    ~ResettingServer() { stop(); }
    // Ends the server, as a crash or a user's kill does; its clients' connections break.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // False when there is no Xvfb; the server is ready once this returns true. With `authority`,
    // an authority file (writeCookie), the server takes only clients that give its cookie; with
    // `maxClients` (64, 128 ...), it takes no more clients than that.
    bool start(std::string const& authority = {}, int maxClients = 0) {
        int ends[2];
        if (pipe(ends) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(ends[0]);
            std::string const fd = std::to_string(ends[1]), clients = std::to_string(maxClients);
            std::vector<char const*> argv{"Xvfb", "-displayfd",  fd.c_str(),  "-screen",
                                          "0",    "1024x768x24", "-nolisten", "tcp"};
            if (!authority.empty()) argv.insert(argv.end(), {"-auth", authority.c_str()});
            if (maxClients > 0) argv.insert(argv.end(), {"-maxclients", clients.c_str()});
            argv.push_back(nullptr);
            execvp("Xvfb", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(ends[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        readUntil(ends[0], number, [&] { return number.find('\n') != std::string::npos; });
        close(ends[0]);
        if (number.find('\n') == std::string::npos) return false;
        name_ = std::string(":").append(number, 0, number.find('\n'));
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

// Writes an X authority file of one cookie, 16 bytes of `fill`, that every display matches;
// replaced whole, so that a client connecting meanwhile reads the old or the new.
inline bool writeCookie(std::string const& path, char fill) {
    std::string const part = path + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) return false;
    char name[] = "MIT-MAGIC-COOKIE-1", none[] = "";
    char cookie[16];
    std::fill(std::begin(cookie), std::end(cookie), fill);
    Xauth entry{};
    entry.family = FamilyWild;
    entry.address = entry.number = none;
    entry.name = name;
    entry.name_length = sizeof name - 1;
    entry.data = cookie;
    entry.data_length = sizeof cookie;
    bool const written = XauWriteAuth(file, &entry) == 1;
    return std::fclose(file) == 0 && written && std::rename(part.c_str(), path.c_str()) == 0;
}

// Whether a picture shows something: not every pixel the same.
inline bool isBlank(std::string const& path) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    if (!platform::readPng(path, width, height, pixels) || pixels.size() < 4) return true;
    for (std::size_t i = 4; i < pixels.size(); i += 4)
        if (!std::equal(&pixels[i], &pixels[i + 3], &pixels[0])) return false;
    return true;
}

// An instance of the bundle with its editor attached to a 640 x 400 window of the host at (x, 0),
// on a display of the test.
// A connection to the X server with its test extension; null, with nothing left open, without one.
inline Display* openTestDisplay() {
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
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string name;
            if (fields >> name >> area[0] >> area[1] >> area[2] >> area[3] && name.ends_with(suffix)) return true;
        }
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
inline bool turnUntil(std::initializer_list<ShownEditor*> editors, std::function<bool()> const& done) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end)
        for (ShownEditor* e : editors)
            e->frame->runOnce(10);
    return done();
}

// The band the session tests drag: the middle one of 16.
constexpr int DraggedBand = 7;

// Drags the band's knob of the band surface at (x, y) in the host's window, width x height, up by
// 40 pixels with the X server's pointer. Its knob sits at (width - 1) * 7 / 15 whatever the knob's
// size (the margins move it by a fifteenth of half a knob), at mid height for a flat band and
// 4 pixels inside an end of the surface at +-12 dB; gain is the band's gain before.
inline ::testing::AssertionResult dragBandUp(XTestHost& host, int x, int y, int width, int height, double gain = 0.0) {
    const int knobX = host.left + x + (width - 1) * DraggedBand / 15 + 1;
    const int knobY = host.top + y + height / 2 - int(std::lround(gain / 12.0 * (height / 2 - 4)));
    return host.stroke(1, knobX, knobY, knobX, knobY - 40, 8);
}

// Whether the dragged band's target rose from flat.
inline bool isRaised(std::map<int, BandRow> const& rows) {
    return rows.contains(DraggedBand) && rows.at(DraggedBand).target > 1.0;
}

// Drags the band up from gain (dragBandUp) until the instance measures it raised, as a user drags
// again when the editor missed a drag (one that comes while the editor is busy with a click before
// it, or before it shows the band's gain, grabs nothing); the last rows measured.
inline std::map<int, BandRow> dragUntilRaised(XTestHost& host, int x, int y, int width, int height,
                                       std::function<bool(std::map<int, BandRow> const&)> const& raised,
                                       double gain = 0.0) {
    std::map<int, BandRow> rows;
    for (int attempt = 0; attempt < 3 && !raised(rows); ++attempt) {
        EXPECT_TRUE(dragBandUp(host, x, y, width, height, gain));
        rows = measureUntil(host, raised, std::chrono::seconds(10));
    }
    return rows;
}

// The mapped override-redirect top-level window stacked highest (a popup of the editor), other
// than except; 0 when there is none.
inline Window findTopPopup(Display* display, Window except) {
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
inline bool isShownOnRoot(Display* display, Window window) {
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
inline void clickIn(Display* display, Window window, int x, int y) {
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    XTestFakeMotionEvent(display, -1, left + x, top + y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// Waits for the highest editor popup other than except; 0 when none came.
inline Window waitForPopup(Display* display, Window except) {
    Window popup = 0;
    waitUntil([&] { return (popup = findTopPopup(display, except)) != 0; });
    return popup;
}

// Waits for a window to keep its place and size for a tenth of a second (a list may be placed
// again once it knows its items); false when it went or kept moving.
inline bool awaitSettledPlace(Display* display, Window popup, XWindowAttributes& place) {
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
inline bool chooseFromList(Display* display, Window window, int x, int y, int item, int items) {
    clickIn(display, window, x, y);
    Window const list = waitForPopup(display, window);
    XWindowAttributes attributes;
    if (!list || !awaitSettledPlace(display, list, attributes)) return false;
    clickIn(display, list, attributes.width / 2, attributes.height * (2 * item + 1) / (2 * items));
    return true;
}

// The screen position of a top-level window.
inline bool screenPlace(Display* display, Window window, int& x, int& y) {
    Window child = 0;
    return window && XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

// The viewable top-level window whose name is title; 0 when there is none.
inline Window findTopLevelNamed(Display* display, std::string const& title) {
    for (TopLevel const& t : viewableTopLevels(display)) {
        char* name = nullptr;
        const bool match = XFetchName(display, t.id, &name) && name && title == name;
        if (name) XFree(name);
        if (match) return t.id;
    }
    return 0;
}

// Opens the settings window, picks 150 % from the scale selector's list and opens the editor
// again, as a host does when the user opens it the next time; the new editor's band surface is in
// x, y, width, height.
inline ::testing::AssertionResult reopenAtOneHundredFiftyPercent(XTestHost& host, int& x, int& y, int& width, int& height) {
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

// The band targets of "1EQ" the host prints, by band, once all 16 are there and hold.
inline std::map<int, double> targetsUntil(XTestHost& host, std::function<bool(std::map<int, double> const&)> const& holds,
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

// The edit calls the host heard, from an answer of host-calls, in order: each call's kind
// (beginEdit, performEdit, endEdit) and parameter id.
inline std::vector<std::pair<std::string, int>> hostEdits(std::string const& answer) {
    std::vector<std::pair<std::string, int>> edits;
    std::istringstream lines(answer);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string who, call, kind;
        int id = -1;
        if (words >> who >> call >> kind >> id && who == "Host" && call == "call" && kind.ends_with("Edit"))
            edits.emplace_back(kind, id);
    }
    return edits;
}

// Waits until the host has heard edits end and none is left open since the last host-calls, as
// after a drag's release (the edits the controller made before reach the instance's next block);
// whether it did.
inline bool awaitEditsEnded(XTestHost& host) {
    std::map<int, int> open;
    bool hasEnded = false;
    return waitUntil([&] {
        std::string answer;
        if (!host.command("host-calls", &answer)) return false;
        for (auto const& [kind, id] : hostEdits(answer)) {
            if (kind == "beginEdit") ++open[id];
            if (kind == "endEdit" && --open[id] == 0) hasEnded = true;
        }
        return hasEnded && std::all_of(open.begin(), open.end(), [](auto const& o) { return o.second == 0; });
    });
}

// Opens the editor in a host that takes commands and empties its record of calls, so that the
// record starts with what the user does next.
inline ::testing::AssertionResult startRecordingHostCalls(XTestHost& host) {
    if (!host.start({"--editor", "--list-views", "--commands"})) return ::testing::AssertionFailure() << "no host";
    int x = 0, y = 0, width = 0, height = 0;
    if (!awaitFreshView(host, ".presets-button", x, y, width, height))
        return ::testing::AssertionFailure() << "the editor did not show its preset button";
    if (!host.command("host-calls")) return ::testing::AssertionFailure() << "the host did not list its calls";
    return ::testing::AssertionSuccess();
}

// The calls the plug-in made to the host, as "host-calls" lists them, gathered up to the first
// program-list notice (or until the host stops answering). What follows it is left out: a dirty
// notice for the routing and names a factory preset brings, and the held ends of one-off edits.
inline std::vector<std::string> hostCallsUntilAProgramListNotice(XTestHost& host) {
    std::vector<std::string> calls;
    waitUntil([&] {
        std::string answer;
        if (!host.command("host-calls", &answer)) return true;
        std::istringstream lines(answer);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Host call ", 0) == 0) calls.push_back(line.substr(10));
        const auto notice = std::find_if(calls.begin(), calls.end(), [](std::string const& call) {
            return call.rfind("notifyProgramListChange", 0) == 0;
        });
        if (notice == calls.end()) return false;
        calls.erase(std::next(notice), calls.end());
        return true;
    });
    return calls;
}

// Opens the preset list in the top bar, goes to the Factory ROM and picks its second preset,
// "Brighter and Bassy", as a user does.
inline ::testing::AssertionResult chooseAFactoryPresetInTheTopBar(XTestHost& host) {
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
inline ::testing::AssertionResult isTheChosenFactoryPreset(std::map<int, double> const& targets) {
    if (targets.size() != 16) return ::testing::AssertionFailure() << targets.size() << " bands";
    if (std::fabs(targets.at(0) - 4.62) > 0.01 || std::fabs(targets.at(3) - 4.33) > 0.01)
        return ::testing::AssertionFailure() << "bands 0 and 3 at " << targets.at(0) << " and " << targets.at(3);
    return ::testing::AssertionSuccess();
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
        setSavePath(savePath);
        const std::filesystem::path program = folder / "zenity";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s ' \"$@\" >> '" << (folder / "calls").string()
                               << "'\necho >> '" << (folder / "calls").string()
                               << "'\nfor a in \"$@\"; do\n  if [ \"$a\" = --save ]; then cat '"
                               << (folder / "save-path").string() << "'; exit 0; fi\ndone\ncat '"
                               << (folder / "open-path").string() << "'\n";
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
    // The file the next save dialogs choose.
    void setSavePath(std::string const& savePath) { std::ofstream(folder / "save-path") << savePath << "\n"; }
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
inline std::string awaitFile(std::string const& file) {
    std::string text;
    waitUntil([&] {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        return !text.empty();
    });
    return text;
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
inline Key ctrl(KeySym sym, bool shift = false) {
    return Key(sym, true, shift);
}

// Presses and releases the keys one after the other, through the X server. The editor takes them
// in order; the callers wait for what the keys do.
inline void pressKeys(Display* peer, std::initializer_list<Key> keys) {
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
inline bool findBandsReadOut(XTestHost& host, int band, int& labelX, int& labelY) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!host.findView("curve-surface.ruler-values", x, y, width, height)) return false;
    // Band k's read-out sits under its slider, at (width - 1) * k / 15 (see dragBandUp).
    labelX = host.left + x + (width - 1) * band / 15 + 1;
    labelY = host.top + y + height / 2;
    return true;
}

inline bool typeIntoTheBandsReadOut(XTestHost& host, std::initializer_list<Key> keys, int band = DraggedBand) {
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

// A window's pixels as RGBA rows, and its size; false when the server gives none.
inline bool readWindowPixels(Display* display, Window window, int& width, int& height,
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
inline bool saveWindowPicture(Display* display, Window window, std::string const& path,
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
inline bool awaitDrawnText(Display* display, Window window) {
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
inline bool awaitPopupWindow(XTestHost& host, std::string const& fragment, TopLevel& found);

// Waits until the views listed hold one whose name ends with suffix or, with listed false, until
// they hold none; whether that came.
inline bool awaitViewListed(XTestHost& host, std::string const& suffix, bool listed = true) {
    return waitUntil([&] {
        std::string views;
        return host.command("views", &views) && (views.find(suffix + " ") != std::string::npos) == listed;
    });
}

// Starts the host's editor with its commands and band rows for a session that types into it: keys
// go to the window under the pointer, as on a desktop without a focused window. Whether the band
// surface came and shows its first state.
inline ::testing::AssertionResult startTypingSession(XTestHost& host) {
    XSetInputFocus(host.peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    int x = 0, y = 0, width = 0, height = 0;
    if (!host.start({"--editor", "--list-views", "--commands", "--bands", "1EQ", "--seconds", "0.2"}))
        return ::testing::AssertionFailure() << "the host did not start";
    return awaitFreshView(host, ".band-surface", x, y, width, height);
}

// Clicks a view of one of the editor's windows (below, with the other window helpers).
inline ::testing::AssertionResult clickInWindow(XTestHost& host, TopLevel const& window, char const* suffix);

// Opens the band's edit box with a double click on its gain read-out and waits for the box and
// its on-screen keypad, found in `keypad`.
inline ::testing::AssertionResult openBandsKeypad(XTestHost& host, int band, TopLevel& keypad) {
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
inline ::testing::AssertionResult clickKeys(XTestHost& host, TopLevel const& keypad, std::initializer_list<char const*> keys,
                                     bool isEditorsWindow = true) {
    for (char const* key : keys) {
        const std::string suffix = std::string(".key-") + key;
        if (auto clicked = clickInWindow(host, keypad, suffix.c_str()); !clicked) return clicked;
        if (isEditorsWindow && !host.awaitInputHandled())
            return ::testing::AssertionFailure() << "the key " << key << " was not handled";
    }
    return ::testing::AssertionSuccess();
}

// The rectangle, in its own window, of the view whose path ends with suffix, from a fresh list of
// the views of the editor and its windows.
inline bool findOpenView(XTestHost& host, char const* suffix, int& x, int& y, int& width, int& height) {
    return host.command("views") && host.findView(suffix, x, y, width, height);
}

// Clicks the middle of the view whose path ends with suffix in the editor's window of that size.
inline ::testing::AssertionResult clickInWindow(XTestHost& host, TopLevel const& window, char const* suffix) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!findOpenView(host, suffix, x, y, width, height))
        return ::testing::AssertionFailure() << "no view " << suffix;
    clickIn(host.peer, window.id, x + width / 2, y + height / 2);
    return ::testing::AssertionSuccess();
}

// Waits for a window that a view of the editor opened, named by the fragment of its root view's
// name (such as ".preset-manager-button.popup-"), and finds it on the screen.
inline bool awaitPopupWindow(XTestHost& host, std::string const& fragment, TopLevel& found) {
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
inline double bandHz(int band) {
    return 20.0 * std::pow(1000.0, band / 15.0);
}
inline double curveGain(int band) {
    return double(band % 5) * 2.0 - 4.0; // -4 .. +4 dB
}

// A curve file: a heading, then one row a band with its frequency and the band's cell of gain.
inline void writeCurve(std::string const& file, std::function<std::string(int band)> const& gainCell) {
    std::ofstream out(file, std::ios::binary);
    out << "freq_hz,gain_db\r\n";
    for (int band = 0; band < 16; ++band) {
        char frequency[32];
        std::snprintf(frequency, sizeof frequency, "%.2f", bandHz(band));
        out << frequency << ',' << gainCell(band) << "\r\n";
    }
}

// Clicks the view of the window whose name holds the window's root fragment and ends with
// suffix, from a fresh list of the views.
inline ::testing::AssertionResult clickViewOf(XTestHost& host, TopLevel const& window, std::string const& fragment,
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
inline ::testing::AssertionResult openWindowFrom(XTestHost& host, TopLevel const* from, std::string const& fragment,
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
inline ::testing::AssertionResult dragTitleBar(XTestHost& host, TopLevel const& window, int dx, int dy, int x, int y) {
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
inline ::testing::AssertionResult dragBackAndForth(XTestHost& host, TopLevel const& window) {
    int startX = 0, startY = 0;
    if (!screenPlace(host.peer, window.id, startX, startY)) return ::testing::AssertionFailure() << "the window went";
    if (auto moved = dragTitleBar(host, window, -100, -60, startX - 100, startY - 60); !moved) return moved;
    return dragTitleBar(host, window, 100, 60, startX, startY);
}

// Waits until the preset manager shows the first bank (the instance's own programs) and its first
// program selected, as the manager selects them by itself once the instance has listed its
// programs: the program playing. Neither is clicked: a click on the selected item renames it
// after a moment, and the name's box and on-screen keyboard would take the clicks that follow.
// Seen right of the rows' texts: the first bank's row and the first program's row in one colour,
// the second program's row in another.
inline ::testing::AssertionResult awaitTheSessionsProgramSelected(XTestHost& host, TopLevel const& manager,
                                                                  double scale) {
    struct List {
        int x = 0, y = 0, width = 0, height = 0;
    } banks, presets;
    if (!findOpenView(host, ".c.banks.frame.list", banks.x, banks.y, banks.width, banks.height))
        return ::testing::AssertionFailure() << "no bank list";
    if (!findOpenView(host, ".c.presets.frame.list", presets.x, presets.y, presets.width, presets.height))
        return ::testing::AssertionFailure() << "no preset list";
    // The middle of a row, 18 units high, three quarters across the list.
    auto const rowAt = [&](Picture const& shown, List const& list, int row) {
        return shown.at(list.x + list.width * 3 / 4, list.y + int((18 * row + 9) * scale));
    };
    auto const isSame = [](std::uint8_t const* a, std::uint8_t const* b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 24;
    };
    Picture shown;
    if (waitUntil([&] {
            shown = pictureOf(host.peer, manager.id);
            for (List const& list : {banks, presets})
                if (shown.width < list.x + list.width || shown.height < list.y + list.height) return false;
            std::uint8_t const* first = rowAt(shown, presets, 0);
            return isSame(rowAt(shown, banks, 0), first) && !isSame(first, rowAt(shown, presets, 1));
        }))
        return ::testing::AssertionSuccess();
    keepPicture(shown, "preset-manager-unselected.png");
    return ::testing::AssertionFailure() << "the preset manager did not show the first bank and its first program "
                                            "selected (test-pictures/preset-manager-unselected.png)";
}

// The mean of the red, green and blue values of a rectangle of a picture.
inline double meanLevel(std::vector<std::uint8_t> const& pixels, int width, int x0, int y0, int w, int h) {
    double sum = 0.0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c)
                sum += pixels[(std::size_t(y) * width + x) * 4 + c];
    return sum / (3.0 * w * h);
}


// Opens the settings from the main window of a started host, picks the light scheme from the
// "UI colors:" list and closes the settings again.
inline ::testing::AssertionResult chooseTheLightScheme(XTestHost& host) {
    int x = 0, y = 0, width = 0, height = 0;
    if (auto fresh = awaitFreshView(host, ".settings-button", x, y, width, height); !fresh) return fresh;
    host.clickAt(host.left + x + width / 2, host.top + y + height / 2);
    // The settings window (344 x 268) holds the selector in its colour row.
    TopLevel settings;
    XWindowAttributes place{};
    if (!waitForTopLevel(host.peer, 344, 268, settings))
        return ::testing::AssertionFailure() << "the settings window did not open";
    if (!awaitSettledPlace(host.peer, settings.id, place))
        return ::testing::AssertionFailure() << "the settings window did not settle";
    clickIn(host.peer, settings.id, 12 + 80 + 62, 164 + 12);
    // Its list shows Dark, Light and High contrast: the middle item is Light.
    Window const list = waitForPopup(host.peer, 0);
    if (!list || !awaitSettledPlace(host.peer, list, place))
        return ::testing::AssertionFailure() << "the scheme list did not open";
    clickIn(host.peer, list, place.width / 2, place.height / 2);
    if (!waitUntil([&] { return !findTopPopup(host.peer, 0); }))
        return ::testing::AssertionFailure() << "the scheme list did not close";
    // The settings' close button sits in the right end of their title bar.
    clickIn(host.peer, settings.id, settings.width - 16, 14);
    if (!waitForTopLevelGone(host.peer, settings.id))
        return ::testing::AssertionFailure() << "the settings window did not close";
    return ::testing::AssertionSuccess();
}

}  // namespace zek::vst3host::editor_test

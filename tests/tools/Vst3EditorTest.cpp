// The host tool's editor session: its plug frame and run loop, the view in the host's window and its
// size, the golden pictures (the routing window's for two layouts too), a server that resets, one
// at its client limit, one that goes away, pictures that cannot be written, two editors at once, the
// host's keys and the instance's name, and a file dialog that outlives the bundle.
#include "Vst3EditorTestSupport.h"

namespace zek::vst3host {
namespace {

using namespace editor_test;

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

// A picture asked for the moment the host's commands are read shows the editor laid out, as the
// golden picture does: the band read-outs and frequencies under their sliders, the sliders' ticks
// drawn. The first frame the host sees drawn is the laid-out one, in every run; runs differ in
// when the instance's answers and the frames come, so several are made.
TEST_F(ProductEditorSessionTest, APictureTakenAtOnceShowsTheLaidOutEditor) {
    const std::string goldenPath = std::string(ZEK_GOLDEN_DIR) + "/editor-main-window.png";
    for (int run = 1; run <= 8; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        XTestHost host;
        if (!host.open()) GTEST_SKIP() << "no XTEST";
        ASSERT_TRUE(host.start({"--editor", "--commands"}));
        ASSERT_TRUE(host.command("picture " + path)) << host.output;
        ASSERT_TRUE(host.command("close")) << host.output;
        EXPECT_EQ(host.finish(), 0) << host.output;
        if (matchesGolden(path, goldenPath)) continue;
        const std::string kept = std::string(ZEK_TEST_PICTURES_DIR) + "/editor-at-once.png";
        std::filesystem::create_directories(ZEK_TEST_PICTURES_DIR);
        std::filesystem::copy_file(path, kept, std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << "the picture taken at once (" << kept << ") is not the laid-out editor";
        break;
    }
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

// A window that shrank, unmapped or went between its query and the read of its pixels (a user
// resizing the host's window while it is pictured) gives a failed read; the process goes on, and
// every other error still reaches the handler the process had.
TEST_F(EditorSessionTest, AReadOfAWindowThatChangedUnderItFailsAndOtherErrorsGoOn) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    static std::atomic<int> errors{0};
    errors = 0;
    XErrorHandler const before = XSetErrorHandler([](Display*, XErrorEvent*) {
        ++errors;
        return 0;
    });
    Window const window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 20, 0, 0, 0x204080);
    Window const gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 20, 0, 0, 0);
    XMapWindow(display, window);
    XDestroyWindow(display, gone);
    XSync(display, False);
    ASSERT_TRUE(waitUntil([&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
    }));
    struct Case {
        char const* name;
        Window window;
        int x, y, width, height;
        bool reads;
    };
    for (Case const& c : {Case{"all of it", window, 0, 0, 40, 20, true},
                          Case{"a part", window, 10, 5, 20, 10, true},
                          Case{"larger than it is", window, 0, 0, 80, 40, false},
                          Case{"past its edge", window, 30, 0, 20, 20, false},
                          Case{"a window that is gone", gone, 0, 0, 40, 20, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> pixels;
        EXPECT_EQ(readWindow(display, c.window, c.width, c.height, pixels, c.x, c.y), c.reads);
        if (c.reads) {
            ASSERT_EQ(pixels.size(), std::size_t(c.width) * c.height * 4);
            EXPECT_EQ(pixels[0] << 16 | pixels[1] << 8 | pixels[2], 0x204080);
        }
    }
    XUnmapWindow(display, window);
    XSync(display, False);
    std::vector<std::uint8_t> pixels;
    EXPECT_FALSE(readWindow(display, window, 40, 20, pixels)) << "an unmapped window";
    EXPECT_EQ(errors, 0);
    XWindowAttributes a{};
    EXPECT_FALSE(XGetWindowAttributes(display, gone, &a));
    EXPECT_EQ(errors, 1) << "an error of another request";
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    XSetErrorHandler(before);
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

// The routing window of a stereo and of a 5.1 track, as the command-line host sets them up with
// --channels, against their golden pictures: a row per input and per output, and one per
// processing channel, titled by its letter and the input that feeds it. The pictures stay in
// test-pictures; the target album-goldens makes the goldens afresh.
TEST_F(EditorSessionTest, TheRoutingWindowOfEachLayoutMatchesItsGoldenPicture) {
    std::filesystem::create_directories(ZEK_TEST_PICTURES_DIR);
    for (char const* layout : {"stereo", "5.1"}) {
        SCOPED_TRACE(layout);
        const std::string name = std::string("routing-window-") + layout + ".png";
        const std::string picture = std::string(ZEK_TEST_PICTURES_DIR) + "/" + name;
        std::filesystem::remove(picture);
        XTestHost host;
        ASSERT_TRUE(host.start({"--channels", layout, "--editor", "--window", "ui:win-routing", "--screenshot",
                                picture.c_str(), "--after", "0.3"}));
        ASSERT_EQ(host.finish(), 0) << host.output;
        EXPECT_TRUE(matchesGolden(picture, std::string(ZEK_GOLDEN_DIR) + "/" + name)) << "the picture is " << picture;
    }
}

// Closing and opening the editor, and replacing the instance, many times over on a server that
// resets when its last client leaves: the host keeps its connection for the whole run, so the
// server never resets under the editor, and every editor shows, in the picture asked for at once
// (the host waits for the editor's first drawn frame). ZEK_EDITOR_CYCLES sets the number of
// reopens (the new instances are a tenth of it); the default keeps the case short.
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
    auto shows = [&](std::string const& step) {
        if (!host.command("picture " + path))
            return ::testing::AssertionFailure() << step << ": " << host.output;
        if (isBlank(path)) return ::testing::AssertionFailure() << step << ": the editor's picture is blank";
        return ::testing::AssertionSuccess();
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

// A reopen whose editor cannot reach the display (the server now refuses the plug-in, as a server
// reset under it may): the plug-in says why, and the host says that the view could not be made
// this time, after one was, pointing to that reason. The host answers the reopen as failed, which
// ends the session, and goes on with what follows it: the --bands table, its check passed, and then
// exit status 1, naming the failed command.
TEST(EditorReopenTest, AFailedReopenIsAnsweredSoAndTheRunGoesOnAfterTheSession) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::string const serverCookie = folder / "server", hostCookie = folder / "host";
    ASSERT_TRUE(writeCookie(serverCookie, 'a') && writeCookie(hostCookie, 'a'));
    ResettingServer server;
    if (!server.start(serverCookie)) GTEST_SKIP() << "no Xvfb";
    test::ScopedPreferences preferences;
    XTestHost host;
    host.display = server.name();
    host.authority = hostCookie;
    host.errorsToo = true;
    ASSERT_TRUE(host.start({"--editor", "--commands", "--bands", "1EQ"}));
    ASSERT_TRUE(host.command("views")) << host.output;
    // The host keeps its connection; the plug-in's next one gives a cookie the server refuses.
    ASSERT_TRUE(writeCookie(hostCookie, 'b'));
    std::size_t const from = host.output.size();
    EXPECT_FALSE(host.command("reopen")) << host.output;
    int const status = host.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << host.output;
    std::string const& output = host.output;
    // Only the server's own words, which the X library prints, may tell why: no errno of its own.
    std::string const reason = "no editor: cannot connect to the X display \"" + server.name() + "\"\n";
    std::string const says = "zek-vst3-host: --editor: the plug-in could not make its editor view this time "
                             "(createView(\"editor\") gave none, after it made one earlier in this run); its "
                             "reason, if it gave one, is above\n";
    // The host is refused too, and names the display with the server's reason.
    std::string const hostSays =
        "zek-vst3-host: --editor: the X display \"" + server.name() + "\" refused the connection: ";
    std::size_t const at = output.find(reason, from), saysAt = output.find(says, from),
                      hostSaysAt = output.find(hostSays, from),
                      failedAt = output.find("Command reopen failed\n", from),
                      passedAt = output.find("PASS: measured against designed", from);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_NE(saysAt, std::string::npos) << output;
    EXPECT_GT(saysAt, at) << output;
    EXPECT_NE(hostSaysAt, std::string::npos) << output;
    EXPECT_GT(hostSaysAt, saysAt) << output;
    EXPECT_NE(failedAt, std::string::npos) << output;
    EXPECT_GT(failedAt, hostSaysAt) << output;
    EXPECT_NE(passedAt, std::string::npos) << output;
    EXPECT_GT(passedAt, failedAt) << output;
    EXPECT_EQ(output.find("Command reopen done"), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with("zek-vst3-host: --commands: reopen failed: its editor did not open, which "
                                 "ended the session\n"))
        << output;
}

// A server at its client limit refuses new connections, though DISPLAY names it and it runs: the
// host names the display and the server's refusal in one line, before it asks the plug-in for a
// view (the first open), and where its own window is refused (as at a reopen whose plug-in took
// the last place). Once clients leave, the same session opens: the refusal was the limit's.
TEST(EditorReopenTest, AServerAtItsClientLimitIsNamedWithItsRefusal) {
    ResettingServer server;
    if (!server.start({}, 64)) GTEST_SKIP() << "no Xvfb";
    std::vector<Display*> clients;
    for (Display* client; clients.size() < 1000 && (client = XOpenDisplay(server.name().c_str()));)
        clients.push_back(client);
    ASSERT_LT(clients.size(), 1000u) << "the server took every client";
    std::string const refused =
        "the X display \"" + server.name() + "\" refused the connection: Maximum number of clients reached";
    test::ScopedPreferences preferences;
    std::string const path = picturePath("zek-editor-client-limit");
    {
        XTestHost host;
        host.display = server.name();
        host.errorsToo = true;
        ASSERT_TRUE(host.start({"--editor", "--screenshot", path.c_str()}));
        int const status = host.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << host.output;
        EXPECT_EQ(host.output, "zek-vst3-host: --editor: " + refused + "\n");
    }
    char const* const display = std::getenv("DISPLAY");
    std::string const before = display ? display : "";
    setenv("DISPLAY", server.name().c_str(), 1);
    EditorOptions options;
    options.title = "client limit";
    options.screenshotPath = path;
    options.afterSeconds = 0.1;
    auto view = VstPtr<X11View>::adopt(new X11View);
    std::string error, warning;
    EXPECT_FALSE(runEditor(view.get(), options, error, warning));
    EXPECT_EQ(error, refused);
    // The host's window and the view's connection.
    for (int i = 0; i < 2; ++i) {
        XCloseDisplay(clients.back());
        clients.pop_back();
    }
    EXPECT_TRUE(runEditor(view.get(), options, error, warning)) << error;
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    EXPECT_TRUE(platform::readPng(path, width, height, pixels));
    EXPECT_EQ(width, 256); // the size the view asked for
    EXPECT_EQ(height, 128);
    if (display)
        setenv("DISPLAY", before.c_str(), 1);
    else
        unsetenv("DISPLAY");
    for (Display* client : clients)
        XCloseDisplay(client);
    std::remove(path.c_str());
}

// An X server that goes away during the session (a crash, a kill) breaks the host's connection and
// the plug-in's: neither ends the process, as Xlib's default would. The host says so, the session
// ends as after a failed reopen, and the run goes on with what follows it (the --bands table, its
// check passed), ending with exit status 1.
TEST(EditorReopenTest, AServerThatGoesAwayEndsTheSessionAndTheRunGoesOn) {
    ResettingServer server;
    if (!server.start()) GTEST_SKIP() << "no Xvfb";
    test::ScopedPreferences preferences;
    XTestHost host;
    host.display = server.name();
    host.errorsToo = true;
    ASSERT_TRUE(host.start({"--editor", "--commands", "--bands", "1EQ", "--seconds", "0.1"}));
    ASSERT_TRUE(host.command("views")) << host.output;
    std::size_t const from = host.output.size();
    server.stop();
    std::string const says =
        "zek-vst3-host: --editor: the X server of the display \"" + server.name() + "\" went away\n";
    EXPECT_TRUE(readUntil(host.out, host.output, [&] { return host.output.find(says, from) != std::string::npos; }))
        << host.output;
    int const status = host.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << host.output;
    std::size_t const saysAt = host.output.find(says, from),
                      passedAt = host.output.find("PASS: measured against designed", from);
    EXPECT_NE(passedAt, std::string::npos) << host.output;
    EXPECT_GT(passedAt, saysAt) << host.output;
    EXPECT_TRUE(host.output.ends_with("zek-vst3-host: --editor: the X server went away, which ended the session\n"))
        << host.output;
}

// A picture that cannot be written loses nothing that stood at its path, and is answered as failed
// with its reason; the session goes on, and the run ends with exit status 1. A device, a pipe, and
// a link to either are written as they stand; a file only beside its path, put in place whole.
// The host may write files of 4 KiB at most, less than a picture takes.
TEST(EditorReopenTest, APictureThatCannotBeWrittenLosesNothingAndTheSessionGoesOn) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    ResettingServer server;
    if (!server.start()) GTEST_SKIP() << "no Xvfb";
    test::ScopedPreferences preferences;
    std::string const older = folder / "older.png", full = folder / "full.png", aFolder = folder / "a-folder",
                      pipe = folder / "pipe.png", toOutput = folder / "to-output.png", loop = folder / "loop.png",
                      throughFile = folder / "through.png";
    std::ofstream(older) << "an older picture";
    std::filesystem::create_directory(aFolder);
    std::filesystem::create_symlink("/dev/full", full);
    std::filesystem::create_symlink("/proc/self/fd/1", toOutput);
    // Links whose file cannot be reached, which writing would replace by a file.
    std::filesystem::create_symlink("loop.png", loop);
    std::filesystem::create_symlink("older.png/picture.png", throughFile);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Open before the host opens it to write; it holds a whole picture.
    int const reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETPIPE_SZ, 1 << 20);
    XTestHost host;
    host.display = server.name();
    host.errorsToo = true;
    host.fileSizeLimit = 4096;
    ASSERT_TRUE(host.start({"--editor", "--commands"}));
    struct Case {
        std::string path;
        char const* before; // a command before the picture, or none
        bool isWritten;
    };
    Case const cases[] = {
        {folder / "no-such-folder/picture.png", nullptr, false},
        {aFolder, nullptr, false},
        {full, nullptr, false},
        {older, nullptr, false},
        {loop, nullptr, false},
        {throughFile, nullptr, false},
        {folder / "hidden.png", "hide", false},
        {pipe, "show", true},
        {toOutput, nullptr, true},
    };
    int failed = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.before) {
            ASSERT_TRUE(host.command(c.before)) << host.output;
        }
        std::string const line = "picture " + c.path;
        std::size_t const from = host.output.size();
        EXPECT_EQ(bool(host.command(line)), c.isWritten) << host.output;
        EXPECT_NE(host.output.find("Command " + line + (c.isWritten ? " done\n" : " failed\n"), from),
                  std::string::npos)
            << host.output;
        if (!c.isWritten) {
            ++failed;
            EXPECT_NE(host.output.find("zek-vst3-host: --commands: picture: ", from), std::string::npos)
                << host.output;
        }
    }
    EXPECT_TRUE(host.command("views")) << host.output;
    int const status = host.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << host.output;
    EXPECT_TRUE(host.output.ends_with("zek-vst3-host: --commands: " + std::to_string(failed) +
                                      " pictures of the session failed\n"))
        << host.output;
    // What stood there stands as it was, and nothing else was left.
    std::ifstream olderFile(older);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(olderFile), {}), "an older picture");
    EXPECT_TRUE(std::filesystem::is_directory(aFolder));
    EXPECT_TRUE(std::filesystem::is_symlink(full));
    EXPECT_TRUE(std::filesystem::is_symlink(toOutput));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_TRUE(std::filesystem::is_symlink(loop));
    EXPECT_TRUE(std::filesystem::is_symlink(throughFile));
    std::set<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder.path()))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"a-folder", "full.png", "older.png", "pipe.png", "to-output.png",
                                            "loop.png", "through.png"}));
    // The pipe and the host's output, through the link, took a whole picture each.
    std::string piped;
    char buffer[65536];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        piped.append(buffer, std::size_t(n));
    close(reader);
    EXPECT_TRUE(piped.starts_with("\x89PNG\r\n\x1a\n")) << piped.size() << " bytes";
    EXPECT_TRUE(piped.ends_with(std::string("IEND\xae\x42\x60\x82", 8))) << piped.size() << " bytes";
    EXPECT_NE(host.output.find("\x89PNG\r\n\x1a\n"), std::string::npos);

    // A screenshot that cannot be written is a picture that failed, under the same rule: it leaves
    // the link it was to go through, the run goes on with what follows the session, and ends with
    // exit status 1 after the final output.
    XTestHost shot;
    shot.display = server.name();
    shot.errorsToo = true;
    ASSERT_TRUE(shot.start({"--editor", "--screenshot", loop.c_str(), "--after", "0", "--bands", "1EQ", "--seconds",
                            "0.1"}));
    int const shotStatus = shot.finish();
    EXPECT_TRUE(WIFEXITED(shotStatus) && WEXITSTATUS(shotStatus) == 1) << shot.output;
    std::size_t const saidAt = shot.output.find("zek-vst3-host: --editor: cannot write " + loop + ": it is a link to "
                                                "loop.png, which cannot be reached");
    EXPECT_NE(saidAt, std::string::npos) << shot.output;
    EXPECT_NE(shot.output.find("PASS: measured against designed", saidAt), std::string::npos) << shot.output;
    EXPECT_EQ(shot.output.find("Screenshot written"), std::string::npos) << shot.output;
    EXPECT_TRUE(shot.output.ends_with("zek-vst3-host: --editor: a picture was not saved\n")) << shot.output;
    EXPECT_TRUE(std::filesystem::is_symlink(loop));
}

// A picture into a pipe whose reader goes away during the write fails as any write does, rather
// than ending the host by SIGPIPE: answered as failed with its reason, the session goes on.
TEST(EditorReopenTest, APictureIntoAPipeWhoseReaderWentAwayFailsAndTheSessionGoesOn) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    ResettingServer server;
    if (!server.start()) GTEST_SKIP() << "no Xvfb";
    test::ScopedPreferences preferences;
    std::string const pipe = folder / "pipe.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A reader whose pipe holds less than a picture, so that the write waits for it; it goes away
    // once the picture's first bytes are in.
    int const reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETPIPE_SZ, 4096);
    XTestHost host;
    host.display = server.name();
    host.errorsToo = true;
    ASSERT_TRUE(host.start({"--editor", "--commands"}));
    ASSERT_TRUE(host.command("views")) << host.output;
    std::string const line = "picture " + pipe + "\n";
    ASSERT_EQ(write(host.in, line.data(), line.size()), ssize_t(line.size()));
    pollfd readable{reader, POLLIN, 0};
    EXPECT_EQ(poll(&readable, 1, int(std::chrono::milliseconds(Patience).count())), 1);
    close(reader);
    std::string const answer = "Command picture " + pipe + " failed\n";
    EXPECT_TRUE(readUntil(host.out, host.output, [&] { return host.output.find(answer) != std::string::npos; }))
        << host.output;
    EXPECT_NE(host.output.find("zek-vst3-host: --commands: picture: cannot write " + pipe +
                               ": the pipe's reader went away (Broken pipe)\n"),
              std::string::npos)
        << host.output;
    EXPECT_TRUE(host.command("views")) << host.output;
    int const status = host.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << ": " << host.output;
    EXPECT_TRUE(host.output.ends_with("zek-vst3-host: --commands: a picture of the session failed\n"))
        << host.output;
}

// Commands sent together are run as if sent one at a time: a picture right after `hide` and `show`
// shows the editor as the window does, not the black of a window the editor has yet to paint. A
// line that holds a NUL byte is no command (nor a file name): answered whole as failed, and nothing
// is written at the name before the NUL.
TEST(EditorReopenTest, CommandsSentTogetherAreRunAsOneAtATime) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    ResettingServer server;
    if (!server.start()) GTEST_SKIP() << "no Xvfb";
    test::ScopedPreferences preferences;
    std::string const before = folder / "before.png", after = folder / "after.png", cut = folder / "cut";
    XTestHost host;
    host.display = server.name();
    host.errorsToo = true;
    ASSERT_TRUE(host.start({"--editor", "--commands"}));
    ASSERT_TRUE(host.command("picture " + before)) << host.output;
    std::string const nul = "picture " + cut + std::string(1, '\0') + ".png";
    std::string const lines = "hide\nshow\npicture " + after + "\n" + nul + "\n";
    ASSERT_EQ(write(host.in, lines.data(), lines.size()), ssize_t(lines.size()));
    std::string const last = "Command " + nul + " failed\n";
    EXPECT_TRUE(readUntil(host.out, host.output, [&] { return host.output.find(last) != std::string::npos; }))
        << host.output;
    EXPECT_NE(host.output.find("Command hide done\nCommand show done\nCommand picture " + after + " done\n"),
              std::string::npos)
        << host.output;
    EXPECT_FALSE(std::filesystem::exists(cut));
    int const status = host.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << host.output;
    int width = 0, height = 0, beforeWidth = 0, beforeHeight = 0;
    std::vector<std::uint8_t> pixels, beforePixels;
    ASSERT_TRUE(platform::readPng(after, width, height, pixels));
    ASSERT_TRUE(platform::readPng(before, beforeWidth, beforeHeight, beforePixels));
    EXPECT_EQ(width, beforeWidth);
    EXPECT_EQ(height, beforeHeight);
    std::size_t black = 0, differing = 0;
    for (std::size_t i = 0; i + 3 < pixels.size() && pixels.size() == beforePixels.size(); i += 4) {
        black += !pixels[i] && !pixels[i + 1] && !pixels[i + 2];
        differing += pixels[i] != beforePixels[i] || pixels[i + 1] != beforePixels[i + 1] ||
                     pixels[i + 2] != beforePixels[i + 2];
    }
    std::size_t const count = pixels.size() / 4;
    EXPECT_LT(black, count / 2) << black << " of " << count << " pixels black";
    EXPECT_LT(differing, count / 100) << differing << " of " << count << " pixels differ from the picture before";
}

// A display the X library cannot open is explained by what the library tells, or by nothing: a
// server that refuses the cookie, whose reason the library prints itself; a screen the display
// lacks; a host that cannot be found; a name that is none.
TEST(EditorReopenTest, ADisplayNotOpenedIsExplainedOnlyByWhatTheXLibraryTells) {
    zek::test::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::string const serverCookie = folder / "server", wrongCookie = folder / "wrong";
    ASSERT_TRUE(writeCookie(serverCookie, 'a') && writeCookie(wrongCookie, 'b'));
    ResettingServer server;
    if (!server.start(serverCookie)) GTEST_SKIP() << "no Xvfb";
    char const* const authority = std::getenv("XAUTHORITY");
    std::string const before = authority ? authority : "";
    // A client of ours stays, as a desktop's do: the server does not reset between the cases.
    setenv("XAUTHORITY", serverCookie.c_str(), 1);
    Display* const hold = XOpenDisplay(server.name().c_str());
    ASSERT_NE(hold, nullptr);
    struct Case {
        std::string name, cookie, reason;
    } const cases[] = {
        {server.name(), wrongCookie, ""},
        {server.name() + ".5", serverCookie, ": it has no screen 5"},
        {"nohost:0", serverCookie, ""},
        {"no-display", serverCookie, ": not a display name"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("XAUTHORITY", c.cookie.c_str(), 1);
        std::string whyNot;
        EXPECT_EQ(platform::X11WindowSystem::open(c.name.c_str(), false, &whyNot), nullptr);
        EXPECT_EQ(whyNot, "cannot connect to the X display \"" + c.name + "\"" + c.reason);
    }
    // The right cookie opens the display: the refusal was the cookie's.
    setenv("XAUTHORITY", serverCookie.c_str(), 1);
    EXPECT_NE(platform::X11WindowSystem::open(server.name().c_str(), false), nullptr);
    XCloseDisplay(hold);
    if (authority)
        setenv("XAUTHORITY", before.c_str(), 1);
    else
        unsetenv("XAUTHORITY");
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
// to a new instance, whose editor, open beside the first, comes to show the name as the first
// one does.
TEST_F(EditorSessionTest, TheInstanceNameComesBackWithTheInstancesState) {
    std::string error;
    auto module = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    Display* const display = openTestDisplay();
    if (!display) GTEST_SKIP() << "no XTEST";
    int field[4] = {};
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
        ASSERT_TRUE(editor.plugin->getState(state)) << editor.plugin->error();
        // Both fields are compared as they are drawn, not one at a moment that may come before the
        // end of its frame: the first field shows the name from here on, the new one never shows
        // the edit box.
        ShownEditor reloaded;
        ASSERT_TRUE(reloaded.open(module, display, 700, &state));
        EXPECT_TRUE(turnUntil({&editor, &reloaded}, [&] {
            const std::vector<unsigned long> named = editor.pixels(field);
            return reloaded.shows() && !named.empty() && reloaded.pixels(field) == named;
        })) << "the new instance's editor does not show the name";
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
                                     << (folder / "preset.cpf").string() << "'\n";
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
        auto opener = queryInterfaceAs<IZekWindowOpener>(editor.view.get());
        ASSERT_TRUE(opener);
        ASSERT_TRUE(turnUntil({&editor}, [&] { return editor.shows(); }));
        // The preset manager, then its Load button once the manager keeps its place.
        constexpr char Manager[] = "ui:win-preset-manager";
        ASSERT_EQ(opener->openWindow(Manager), kResultOk);
        Window manager = 0;
        int load[4] = {};
        ASSERT_TRUE(turnUntil({&editor}, [&] {
            manager = Window(opener->getWindowId(Manager));
            return manager && isShownOnRoot(display, manager) &&
                   editor.findView(".c.presets.buttons.load", load);
        })) << "the preset manager did not open";
        XWindowAttributes place{};
        ASSERT_TRUE(turnUntil({&editor}, [&] {
            XWindowAttributes now{};
            const bool same = XGetWindowAttributes(display, manager, &now) && now.x == place.x && now.y == place.y &&
                              now.width == place.width && now.height == place.height && now.width > 0;
            place = now;
            return same;
        }));
        clickIn(display, manager, load[0] + load[2] / 2, load[1] + load[3] / 2);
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

}  // namespace
}  // namespace zek::vst3host

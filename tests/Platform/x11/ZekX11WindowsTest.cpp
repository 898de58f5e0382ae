#include "ZekX11Windows.h"

// gtest before Xlib, whose macros (None, Bool ...) clash with it.
#include <gtest/gtest.h>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ZekHeadlessWindows.h"
#include "ZekTestWindowClient.h"
#include "ZekTestX11Keyboard.h"

namespace zek::platform {
namespace {

// Talks to the server as the host or the user would: a connection of its own.
class X11WindowsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        system = X11WindowSystem::open(nullptr, GetParam());
        if (!system) GTEST_SKIP() << "no X display (set DISPLAY, or run under xvfb-run)";
        peer = XOpenDisplay(nullptr);
        ASSERT_NE(peer, nullptr);
    }
    void TearDown() override {
        window.reset();
        system.reset();
        if (peer) XCloseDisplay(peer);
    }

    // Dispatches until done() holds or the time passed, by default one ample on a loaded two-core
    // machine; whether done() holds.
    bool waitFor(std::function<bool()> const& done, std::chrono::milliseconds time = std::chrono::seconds(30)) {
        auto const end = std::chrono::steady_clock::now() + time;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd fd{system->getFileDescriptor(), POLLIN, 0};
            poll(&fd, 1, 10);
            system->dispatchEvents(100, false);
        }
        return true;
    }
    ::testing::AssertionResult heard(std::string const& line) {
        if (waitFor([&] { return std::find(client.lines.begin(), client.lines.end(), line) != client.lines.end(); }))
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "the client did not hear \"" << line << "\"; it heard:";
        for (std::string const& heardLine : client.lines)
            failure << "\n  " << heardLine;
        return failure;
    }

    Window hostWindow(int width, int height) {
        Window host = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, unsigned(width), unsigned(height), 0,
                                          0, 0);
        XMapWindow(peer, host);
        XSync(peer, False);
        return host;
    }
    Window id(NativeWindow const& w) const { return X11WindowSystem::getWindowId(w); }

    // 0xRRGGBB of a pixel of a window, read back from the server once it has all we sent.
    std::uint32_t pixel(NativeWindow const& w, int x, int y) {
        system->sync();
        return serverPixel(w, x, y);
    }
    // ... as the server has it now, whatever we have not sent yet.
    std::uint32_t serverPixel(NativeWindow const& w, int x, int y) {
        XImage* image = XGetImage(peer, id(w), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xDEAD;
        unsigned long const value = XGetPixel(image, 0, 0);
        auto channel = [value](unsigned long mask) {
            return std::uint32_t((value & mask) >> __builtin_ctzl(mask)) & 0xFF;
        };
        std::uint32_t const rgb = channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                                  channel(image->blue_mask);
        XDestroyImage(image);
        return rgb;
    }

    void send(NativeWindow const& w, XEvent event) {
        event.xany.window = id(w);
        event.xany.display = peer;
        XSendEvent(peer, id(w), False, 0, &event);
        XFlush(peer);
    }
    void button(NativeWindow const& w, int type, unsigned number, Time time, unsigned state = 0) {
        XEvent e{};
        e.type = type;
        e.xbutton.button = number;
        e.xbutton.time = time;
        e.xbutton.state = state;
        e.xbutton.x = e.xbutton.y = 20;
        send(w, e);
    }
    void key(NativeWindow const& w, KeySym sym, unsigned state = 0) {
        XEvent e{};
        e.type = KeyPress;
        e.xkey.keycode = XKeysymToKeycode(peer, sym);
        e.xkey.state = state;
        send(w, e);
    }

    Window focus() const {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(peer, &focused, &revert);
        return focused;
    }
    // An own window that holds the keyboard, hidden and shown again before the system hears of
    // either (a host that hides and shows the editor at once), has it again, and no loss is reported.
    void hideAndShowAWindowWithTheKeyboard() {
        auto own = system->createOwnWindow({{300, 300, 100, 100}}, client);
        ASSERT_NE(own, nullptr);
        own->setKeyFocus(true);
        own->orderFront(false);
        ASSERT_TRUE(waitFor([&] { return focus() == id(*own); })) << "the focus stayed with " << focus();
        ASSERT_TRUE(heard("activate"));
        client.lines.clear();
        own->orderOut();
        own->orderFront(false);
        EXPECT_TRUE(waitFor([&] { return focus() == id(*own); })) << "the focus stayed with " << focus();
        // A key sent now comes after whatever the hide and show reported.
        key(*own, XK_b);
        ASSERT_TRUE(heard("key 98"));
        EXPECT_EQ(std::count(client.lines.begin(), client.lines.end(), "deactivate"), 0);
        own->setKeyFocus(false);
    }

    // Three own windows of an editor hide with the host's window and show again, lowest first.
    // The one that had the keyboard as they hid gets it back, though another shows after it:
    // given it by the user (or a manager), or having taken it to type and let it go as it lost
    // it (an edit that ends when its window loses the keyboard).
    void hideAndShowWindowsOneOfWhichHadTheKeyboard() {
        Window const host = hostWindow(300, 200);
        window = system->createEmbeddedWindow(host, 300, 200, client);
        ASSERT_NE(window, nullptr);
        RecordingClient clients[3];
        std::unique_ptr<NativeWindow> own[3];
        for (int i = 0; i < 3; ++i) {
            own[i] = system->createOwnWindow(
                {{320.0 + 110.0 * i, 50, 100, 100}, WindowLevel::ModalPanel, false, window.get()}, clients[i]);
            ASSERT_NE(own[i], nullptr);
            own[i]->orderFront(false);
        }
        auto areViewable = [&] {
            for (auto const& w : own) {
                XWindowAttributes a{};
                if (!XGetWindowAttributes(peer, id(*w), &a) || a.map_state != IsViewable) return false;
            }
            return true;
        };
        auto hears = [&](RecordingClient const& c, char const* line) {
            return waitFor([&] { return std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end(); });
        };
        ASSERT_TRUE(waitFor(areViewable));
        struct Case {
            int holder;
            bool isTaken;
        } const cases[] = {{1, true}, {0, false}};
        for (Case const& c : cases) {
            SCOPED_TRACE(std::to_string(c.holder) + (c.isTaken ? " took it to type" : " was given it"));
            XSetInputFocus(peer, PointerRoot, RevertToPointerRoot, CurrentTime);
            ASSERT_TRUE(waitFor([&] { return focus() == PointerRoot; }));
            system->sync();
            system->dispatchEvents(100, false);
            for (RecordingClient& each : clients)
                each.lines.clear();
            NativeWindow& holder = *own[c.holder];
            if (c.isTaken)
                holder.setKeyFocus(true);
            else
                XSetInputFocus(peer, id(holder), RevertToParent, CurrentTime);
            ASSERT_TRUE(waitFor([&] { return focus() == id(holder); }));
            ASSERT_TRUE(hears(clients[c.holder], "activate"));
            for (auto const& w : own)
                w->orderOut();
            ASSERT_TRUE(hears(clients[c.holder], "deactivate"));
            if (c.isTaken) holder.setKeyFocus(false);
            for (auto const& w : own)
                w->orderFront(false);
            EXPECT_TRUE(waitFor([&] { return areViewable() && focus() == id(holder); }))
                << "the focus went to " << focus();
            // The last one shown had its chance to take it by now.
            system->sync();
            XSync(peer, False);
            EXPECT_EQ(focus(), id(holder));
            for (int i = 0; i < 3; ++i) {
                if (i == c.holder) continue;
                EXPECT_EQ(std::count(clients[i].lines.begin(), clients[i].lines.end(), "activate"), 0) << i;
            }
        }
        for (auto& w : own)
            w.reset();
        window.reset();
        XDestroyWindow(peer, host);
        XSync(peer, False);
    }

    std::unique_ptr<X11WindowSystem> system;
    Display* peer = nullptr;
    RecordingClient client;
    std::unique_ptr<NativeWindow> window;
};

INSTANTIATE_TEST_SUITE_P(SharedMemory, X11WindowsTest, ::testing::Values(true, false),
                         [](auto const& info) { return info.param ? "Shared" : "PutImage"; });

TEST_P(X11WindowsTest, OwnWindowShowsBlittedSquaresCutAtItsEdges) {
    EXPECT_EQ(system->usesSharedMemory(), GetParam());
    window = system->createOwnWindow({{40, 30, 200, 150}}, client);
    ASSERT_NE(window, nullptr);
    client.window = window.get();
    window->orderFront(true);
    ASSERT_TRUE(heard("paint 0,0 200x150"));
    EXPECT_EQ(pixel(*window, 10, 10), 0x204080u);

    // The square at the lower right is cut to 72 x 22 pixels.
    client.colour[0] = 0xF0, client.colour[1] = 0x10, client.colour[2] = 0x08;
    window->invalidateSquare(1, 1);
    ASSERT_TRUE(heard("paint 128,128 72x22"));
    EXPECT_EQ(pixel(*window, 199, 149), 0xF01008u);
    EXPECT_EQ(pixel(*window, 127, 127), 0x204080u);
    EXPECT_EQ(system->getErrorCount(), 0);
}

TEST_P(X11WindowsTest, EmbeddedWindowIsAChildOfTheHostsWindowAndClosesWithIt) {
    EXPECT_EQ(system->createEmbeddedWindow(0, 100, 100, client), nullptr);
    EXPECT_EQ(system->createEmbeddedWindow(0x7FFFFFF, 100, 100, client), nullptr);

    Window const host = hostWindow(400, 300);
    window = system->createEmbeddedWindow(host, 300, 200, client);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isEmbedded());
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(peer, id(*window), &root, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(parent, host);
    ASSERT_TRUE(heard("paint 0,0 300x200"));

    int const errors = system->getErrorCount();
    XDestroyWindow(peer, host);
    XSync(peer, False);
    ASSERT_TRUE(heard("closed"));
    window.reset();
    system->sync();
    EXPECT_EQ(std::count(client.lines.begin(), client.lines.end(), "closed"), 1);
    EXPECT_EQ(system->getErrorCount(), errors);
}

// A child hears nothing when a window above its parent unmaps: the embedded window hears that it
// can no longer be seen from whichever window that holds it the host hides, also from a window
// it was reparented into after the window was made (as a manager frames a top-level).
TEST_P(X11WindowsTest, AnEmbeddedWindowHearsWhenAnyWindowThatHoldsItHidesOrShows) {
    Window const top = hostWindow(400, 300);
    Window const inner = XCreateSimpleWindow(peer, top, 10, 10, 300, 200, 0, 0, 0);
    XMapWindow(peer, inner);
    XSync(peer, False);
    window = system->createEmbeddedWindow(inner, 300, 200, client);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(heard("paint 0,0 300x200"));
    int const errors = system->getErrorCount();

    auto step = [&](std::function<void()> const& act, char const* expected) {
        client.lines.clear();
        act();
        XSync(peer, False);
        return heard(expected);
    };
    EXPECT_TRUE(step([&] { XUnmapWindow(peer, top); }, "hidden"));
    EXPECT_TRUE(step([&] { XMapWindow(peer, top); }, "shown"));
    EXPECT_TRUE(step([&] { XUnmapWindow(peer, inner); }, "hidden"));
    EXPECT_TRUE(step([&] { XMapWindow(peer, inner); }, "shown"));
    EXPECT_TRUE(step([&] { XUnmapWindow(peer, id(*window)); }, "hidden"));
    EXPECT_TRUE(step([&] { XMapWindow(peer, id(*window)); }, "shown"));

    Window const frame = hostWindow(500, 400);
    client.lines.clear();
    XReparentWindow(peer, top, frame, 5, 20);
    XSync(peer, False);
    // Reparenting unmaps and maps again: seen after it, whatever was heard between.
    ASSERT_TRUE(heard("paint 0,0 300x200"));
    EXPECT_EQ(std::count(client.lines.begin(), client.lines.end(), "hidden"),
              std::count(client.lines.begin(), client.lines.end(), "shown"));
    EXPECT_TRUE(step([&] { XUnmapWindow(peer, frame); }, "hidden"));
    EXPECT_TRUE(step([&] { XMapWindow(peer, frame); }, "shown"));
    // Each change is heard once.
    EXPECT_EQ(std::count(client.lines.begin(), client.lines.end(), "shown"), 1);

    XDestroyWindow(peer, frame);
    XSync(peer, False);
    ASSERT_TRUE(heard("closed"));
    window.reset();
    system->sync();
    EXPECT_EQ(system->getErrorCount(), errors) << "the host's windows may go at any moment";
}

TEST_P(X11WindowsTest, TheWindowThatHadTheKeyboardAsTheEditorHidGetsItBack) {
    hideAndShowWindowsOneOfWhichHadTheKeyboard();
}

// An own window hidden by orderOut is no longer viewable and comes back where it was.
TEST_P(X11WindowsTest, AnOwnWindowOrderedOutComesBackWhereItWas) {
    window = system->createOwnWindow({{40, 30, 200, 150}, WindowLevel::ModalPanel}, client);
    ASSERT_NE(window, nullptr);
    client.window = window.get();
    window->orderFront(false);
    ASSERT_TRUE(heard("paint 0,0 200x150"));
    auto viewable = [&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(peer, id(*window), &a) && a.map_state == IsViewable;
    };
    window->orderOut();
    system->sync();
    EXPECT_FALSE(viewable());
    client.lines.clear();
    window->orderFront(false);
    ASSERT_TRUE(heard("paint 0,0 200x150"));
    EXPECT_TRUE(viewable());
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(peer, id(*window), DefaultRootWindow(peer), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(pixel(*window, 10, 10), 0x204080u);
    EXPECT_EQ(system->getErrorCount(), 0);
}

TEST_P(X11WindowsTest, InputBecomesTheEditorsVocabulary) {
    window = system->createOwnWindow({{0, 0, 100, 100}}, client);
    ASSERT_NE(window, nullptr);
    window->orderFront(false);
    ASSERT_TRUE(heard("paint 0,0 100x100"));
    client.lines.clear();

    button(*window, ButtonPress, Button1, 1000, ShiftMask);
    button(*window, ButtonRelease, Button1, 1050);
    button(*window, ButtonPress, Button1, 1200, ControlMask | Mod1Mask);
    button(*window, ButtonPress, Button1, 5000);
    button(*window, ButtonPress, Button3, 5010);
    button(*window, ButtonPress, 8, 5020);
    button(*window, ButtonPress, 9, 5030);
    button(*window, ButtonPress, Button2, 5040);
    button(*window, ButtonPress, Button4, 5050);
    button(*window, ButtonRelease, Button4, 5051);
    button(*window, ButtonPress, Button5, 5060);
    XEvent move{};
    move.type = MotionNotify;
    move.xmotion.state = Button1Mask;
    send(*window, move);
    key(*window, XK_Return);
    key(*window, XK_KP_Enter);
    key(*window, XK_a, ShiftMask);
    key(*window, XK_Left);
    key(*window, XK_Tab); // the client passes it on
    XEvent leave{};
    leave.type = LeaveNotify;
    leave.xcrossing.mode = NotifyNormal;
    leave.xcrossing.detail = NotifyAncestor;
    send(*window, leave);
    XEvent close{};
    close.type = ClientMessage;
    close.xclient.message_type = XInternAtom(peer, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(peer, "WM_DELETE_WINDOW", False));
    send(*window, close);
    send(*window, close);

    ASSERT_TRUE(heard("closed"));
    // Paints come whenever the server wants them.
    std::erase_if(client.lines, [](std::string const& line) { return line.starts_with("paint"); });
    std::vector<std::string> const expected = {
        "button 76 down 1 m1", "button 76 up 1 m0", "button 76 down 2 m6", "button 76 down 1 m0",
        "button 82 down 1 m0", "button 3 down 1 m0", "button 4 down 1 m0",  "button 2 down 1 m0",
        "wheel 1",             "wheel -1",          "move 76 m0",          "key 32518",
        "key 32518",           "key 65",            "key 32523",           "key 32517",
        "exit",                "closed",
    };
    EXPECT_EQ(client.lines, expected);
    system->sync();
    system->dispatchEvents(100, false);
    EXPECT_EQ(std::count(client.lines.begin(), client.lines.end(), "closed"), 1);
}

TEST_P(X11WindowsTest, PopupsBypassTheManagerAndDialogsStayWithTheHostsWindow) {
    Window const host = hostWindow(400, 300);
    RecordingClient other;
    auto embedded = system->createEmbeddedWindow(host, 400, 300, other);
    ASSERT_NE(embedded, nullptr);
    auto dialog = system->createOwnWindow({{50, 50, 200, 100}, WindowLevel::ModalPanel, false, embedded.get()}, other);
    auto popup = system->createOwnWindow({{60, 60, 100, 100}, WindowLevel::PopupMenu, true, embedded.get()}, other);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(popup, nullptr);
    popup->orderFront(true);
    dialog->orderFront(true);
    system->sync();

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(peer, id(*popup), &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    ASSERT_TRUE(XGetWindowAttributes(peer, id(*dialog), &attributes));
    EXPECT_FALSE(attributes.override_redirect);
    Window owner = 0;
    ASSERT_TRUE(XGetTransientForHint(peer, id(*dialog), &owner));
    EXPECT_EQ(owner, host);

    // The popup stays above the dialog shown after it.
    EXPECT_TRUE(embedded->isBelow(*dialog));
    EXPECT_TRUE(dialog->isBelow(*popup));
    EXPECT_FALSE(popup->isBelow(*dialog));

    dialog->setFrame({70, 80, 150, 90});
    Rect const frame = dialog->getFrame();
    EXPECT_EQ(frame.x, 70);
    EXPECT_EQ(frame.width, 150);
    EXPECT_EQ(system->getErrorCount(), 0);
}

// openbox on the test's display, for as long as the object lives; started only where it is
// installed and no other manager runs. What it left on the root window goes with it.
class ScopedOpenbox {
public:
    explicit ScopedOpenbox(Display* peer)
        : peer_(peer), managerSelection_(XInternAtom(peer, "WM_S0", False)) {}
    ~ScopedOpenbox() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        Window const root = DefaultRootWindow(peer_);
        int count = 0;
        Atom* now = XListProperties(peer_, root, &count);
        for (int i = 0; i < count; ++i)
            if (std::find(before_.begin(), before_.end(), now[i]) == before_.end())
                XDeleteProperty(peer_, root, now[i]);
        if (now) XFree(now);
        XSetInputFocus(peer_, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(peer_, False);
    }
    ScopedOpenbox(ScopedOpenbox const&) = delete;
    ScopedOpenbox& operator=(ScopedOpenbox const&) = delete;

    // Whether openbox now manages the display's new windows.
    bool start(std::function<bool(std::function<bool()> const&)> const& waitFor) {
        std::string program;
        for (std::string dirs = getenv("PATH") ? getenv("PATH") : ""; !dirs.empty();) {
            std::size_t const end = dirs.find(':');
            std::string const candidate = dirs.substr(0, end) + "/openbox";
            if (access(candidate.c_str(), X_OK) == 0) {
                program = candidate;
                break;
            }
            dirs = end == std::string::npos ? "" : dirs.substr(end + 1);
        }
        if (program.empty() || XGetSelectionOwner(peer_, managerSelection_) != None) return false;
        int count = 0;
        Atom* properties = XListProperties(peer_, DefaultRootWindow(peer_), &count);
        before_.assign(properties, properties + count);
        if (properties) XFree(properties);
        pid_ = fork();
        if (pid_ == 0) {
            int const null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(program.c_str(), "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) return false;
        // It drops the windows mapped while it starts: a probe is mapped until it takes one.
        Window const root = DefaultRootWindow(peer_);
        Window const probe = XCreateSimpleWindow(peer_, root, 0, 0, 8, 8, 0, 0, 0);
        Atom const clientList = XInternAtom(peer_, "_NET_CLIENT_LIST", False);
        bool const isReady = waitFor([&] {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            bool isManaged = false;
            if (XGetWindowProperty(peer_, root, clientList, 0, 1024, False, XA_WINDOW, &type, &format, &count,
                                   &after, &data) == Success &&
                format == 32)
                for (unsigned long i = 0; i < count; ++i)
                    isManaged = isManaged || reinterpret_cast<unsigned long*>(data)[i] == probe;
            if (data) XFree(data);
            if (!isManaged) XMapWindow(peer_, probe);
            XSync(peer_, False);
            return isManaged;
        });
        XDestroyWindow(peer_, probe);
        XSync(peer_, False);
        return isReady;
    }

private:
    Display* peer_;
    Atom managerSelection_;
    pid_t pid_ = 0;
    std::vector<Atom> before_;
};

// Under a window manager. The way squares go is not at stake: once is enough.
class X11ManagedWindowsTest : public X11WindowsTest {};
INSTANTIATE_TEST_SUITE_P(SharedMemory, X11ManagedWindowsTest, ::testing::Values(true),
                         [](auto const&) { return "Shared"; });

// The manager maps the window shown again only later, and hands the focus on as the window
// hides: the window still has the keyboard once it is back.
TEST_P(X11ManagedWindowsTest, AWindowHiddenAndShownAgainAtOnceKeepsTheKeyboard) {
    ScopedOpenbox manager(peer);
    if (!manager.start([&](std::function<bool()> const& done) { return waitFor(done); }))
        GTEST_SKIP() << "openbox is not installed, or another window manager runs";
    hideAndShowAWindowWithTheKeyboard();
}

// The manager would give the keyboard to a window as it maps: the windows shown without it ask it
// not to, and the one that had it as they hid still gets it back.
TEST_P(X11ManagedWindowsTest, TheWindowThatHadTheKeyboardAsTheEditorHidGetsItBack) {
    ScopedOpenbox manager(peer);
    if (!manager.start([&](std::function<bool()> const& done) { return waitFor(done); }))
        GTEST_SKIP() << "openbox is not installed, or another window manager runs";
    hideAndShowWindowsOneOfWhichHadTheKeyboard();
}

// A manager gives the keyboard to a window as it maps unless the window asks it not to: an own
// window shown without the keyboard, and one raised to the modal windows' level, leaves it with the
// host's window that has it.
TEST_P(X11ManagedWindowsTest, AWindowShownWithoutTheKeyboardLeavesItWhereItIs) {
    ScopedOpenbox manager(peer);
    if (!manager.start([&](std::function<bool()> const& done) { return waitFor(done); }))
        GTEST_SKIP() << "openbox is not installed, or another window manager runs";
    Window const host = hostWindow(300, 200);
    auto isViewableId = [&](Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(peer, w, &a) && a.map_state == IsViewable;
    };
    // The manager maps the host's window in a frame of its own.
    ASSERT_TRUE(waitFor([&] { return isViewableId(host); }));
    XSetInputFocus(peer, host, RevertToParent, CurrentTime);
    ASSERT_TRUE(waitFor([&] { return focus() == host; }));
    window = system->createEmbeddedWindow(host, 300, 200, client);
    ASSERT_NE(window, nullptr);
    RecordingClient dialogClient, modalClient;
    auto dialog =
        system->createOwnWindow({{320, 50, 100, 100}, WindowLevel::ModalPanel, false, window.get()}, dialogClient);
    auto modal =
        system->createOwnWindow({{430, 50, 100, 100}, WindowLevel::ModalPanel, false, window.get()}, modalClient);
    ASSERT_TRUE(dialog && modal);
    modal->setLevel(WindowLevel::PopupMenu);
    for (NativeWindow* w : {dialog.get(), modal.get()}) {
        w->orderFront(false);
        ASSERT_TRUE(waitFor([&] { return isViewableId(id(*w)); }));
    }
    system->sync();
    XSync(peer, False);
    system->dispatchEvents(100, false);
    EXPECT_EQ(focus(), host);
    for (RecordingClient const* c : {&dialogClient, &modalClient})
        EXPECT_EQ(std::count(c->lines.begin(), c->lines.end(), "activate"), 0);
}

// A host that shows its plug-in window again and only then makes it transient for its main window
// (Ardour does): a click in the main window still leaves the editor's own windows above both, in
// their order, as it leaves them when they opened while the plug-in window showed.

TEST_P(X11ManagedWindowsTest, OwnWindowsStayAboveTheHostsWindowsAfterTheHostShowsItsWindowAgain) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(peer, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTEST";
    ScopedOpenbox manager(peer);
    if (!manager.start([&](std::function<bool()> const& done) { return waitFor(done); }))
        GTEST_SKIP() << "openbox is not installed, or another window manager runs";
    Window const root = DefaultRootWindow(peer);
    auto windowProperty = [&](Window window, char const* name) {
        std::vector<Window> values;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(peer, window, XInternAtom(peer, name, False), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success &&
            format == 32)
            for (unsigned long i = 0; i < count; ++i)
                values.push_back(Window(reinterpret_cast<unsigned long*>(data)[i]));
        if (data) XFree(data);
        return values;
    };
    // Bottom first, as the manager stacks its clients.
    auto stacking = [&] { return windowProperty(root, "_NET_CLIENT_LIST_STACKING"); };
    auto isManaged = [&](Window window) {
        std::vector<Window> const clients = stacking();
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    };

    Window const main = hostWindow(600, 400);
    XStoreName(peer, main, "main");
    Window const plugin = XCreateSimpleWindow(peer, root, 100, 100, 400, 300, 0, 0, 0);
    Atom const utility = XInternAtom(peer, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    XChangeProperty(peer, plugin, XInternAtom(peer, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char const*>(&utility), 1);
    XSetTransientForHint(peer, plugin, main);
    XMapWindow(peer, plugin);
    XSync(peer, False);
    ASSERT_TRUE(waitFor([&] { return isManaged(main) && isManaged(plugin); }));
    window = system->createEmbeddedWindow(plugin, 400, 300, client);
    ASSERT_NE(window, nullptr);
    RecordingClient ownClient;
    auto own =
        system->createOwnWindow({{150, 200, 200, 150}, WindowLevel::Normal, false, window.get()}, ownClient);
    ASSERT_NE(own, nullptr);
    own->orderFront(false);
    ASSERT_TRUE(waitFor([&] { return isManaged(id(*own)); }));
    // A window it owns on top, as the channel labels open from the routing window.
    auto labels =
        system->createOwnWindow({{180, 230, 120, 80}, WindowLevel::Normal, false, own.get()}, ownClient);
    ASSERT_NE(labels, nullptr);
    labels->orderFront(false);
    ASSERT_TRUE(waitFor([&] { return isManaged(id(*labels)); }));

    // The user clicks the main window where no other window covers it.
    auto clickMain = [&] {
        // Whatever the host and the editor asked before is with the manager before the click.
        XSync(peer, False);
        system->sync();
        system->dispatchEvents(1000, false);
        system->sync();
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(peer, main, root, 580, 380, &x, &y, &child);
        XTestFakeMotionEvent(peer, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(peer, 1, True, CurrentTime);
        XTestFakeButtonEvent(peer, 1, False, CurrentTime);
        XSync(peer, False);
        // The manager raises the window it focuses on a press before it says it is active.
        return waitFor(
            [&] { return windowProperty(root, "_NET_ACTIVE_WINDOW") == std::vector<Window>{main}; });
    };
    auto position = [&](Window window) {
        std::vector<Window> const clients = stacking();
        return std::find(clients.begin(), clients.end(), window) - clients.begin();
    };
    for (int shown = 0; shown < 3; ++shown) {
        SCOPED_TRACE(shown == 0 ? "opened while the host's window showed" : "shown again");
        if (shown > 0) {
            client.lines.clear();
            XWithdrawWindow(peer, plugin, DefaultScreen(peer));
            XSync(peer, False);
            ASSERT_TRUE(heard("hidden"));
            labels->orderOut();
            own->orderOut();
            ASSERT_TRUE(waitFor([&] { return !isManaged(id(*own)) && !isManaged(id(*labels)); }));
            XDeleteProperty(peer, plugin, XA_WM_TRANSIENT_FOR);
            XMapWindow(peer, plugin);
            XSync(peer, False);
            ASSERT_TRUE(heard("shown"));
            // The editor shows its windows again one right after the other.
            own->orderFront(false);
            labels->orderFront(false);
            ASSERT_TRUE(waitFor([&] { return isManaged(id(*own)) && isManaged(id(*labels)); }));
            XSetTransientForHint(peer, plugin, main);
        }
        ASSERT_TRUE(clickMain());
        EXPECT_GT(position(id(*labels)), position(id(*own)));
        EXPECT_GT(position(id(*own)), position(plugin));
        EXPECT_GT(position(plugin), position(main));
    }
}

TEST_P(X11WindowsTest, TheConnectionsDescriptorSaysWhenEventsWait) {
    window = system->createOwnWindow({{0, 0, 64, 64}}, client);
    window->orderFront(false);
    ASSERT_TRUE(heard("paint 0,0 64x64"));
    pollfd fd{system->getFileDescriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&fd, 1, 0), 0);
    button(*window, ButtonPress, Button3, 10);
    EXPECT_EQ(poll(&fd, 1, 2000), 1);
    EXPECT_EQ(system->dispatchEvents(10, true), 1);
    EXPECT_EQ(client.lines.back(), "button 82 down 1 m0");
}

// An idle dispatch skips Xlib when the socket is quiet; what Xlib read during a round trip
// and what a window wrote since must still be handled.
TEST_P(X11WindowsTest, AQuietDispatchStillDeliversWhatARoundTripQueuedAndSendsWhatWasWritten) {
    window = system->createOwnWindow({{0, 0, 64, 64}}, client);
    window->orderFront(false);
    ASSERT_TRUE(heard("paint 0,0 64x64"));
    system->dispatchEvents(100, false);

    // The round trip reads the event off the socket into Xlib's queue.
    button(*window, ButtonPress, Button3, 10);
    XSync(peer, False);
    system->sync();
    system->dispatchEvents(100, false);
    EXPECT_EQ(client.lines.back(), "button 82 down 1 m0");

    // A blit is written without a flush; dispatching sends it. Read through the peer alone.
    std::vector<std::uint8_t> square(SquareSize * SquareSize * BytesPerPixel);
    for (std::size_t i = 0; i < square.size(); i += BytesPerPixel) {
        square[i] = 0xF0;
        square[i + 1] = 0x10;
        square[i + 2] = 0x08;
    }
    window->blitSquare(0, 0, square.data(), SquareSize * BytesPerPixel);
    EXPECT_TRUE(waitFor([&] { return serverPixel(*window, 5, 5) == 0xF01008u; }));
}

} // namespace
} // namespace zek::platform

namespace zek::platform {
namespace {

// A click and a key press made by the X server's test extension, as a user's
// would be, reach an embedded window as the same reports as the headless
// system's scripted ones; keys arrive only while the window holds the focus.
TEST_P(X11WindowsTest, SyntheticUserInputArrivesAsTheScriptedReports) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(peer, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTEST";
    Window const host = hostWindow(200, 200);
    client.system = system.get();
    window = system->createEmbeddedWindow(host, 200, 200, client);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return !client.lines.empty(); })) << "the client heard nothing";
    window->setKeyFocus(true);
    ASSERT_TRUE(heard("activate"));
    client.lines.clear();

    XTestFakeMotionEvent(peer, -1, 50, 60, CurrentTime);
    XSync(peer, False);
    ASSERT_TRUE(heard("move 63 m0 @50,60"));
    XTestFakeButtonEvent(peer, 1, True, CurrentTime);
    XTestFakeButtonEvent(peer, 1, False, CurrentTime);
    unsigned const a = XKeysymToKeycode(peer, XK_a);
    XTestFakeKeyEvent(peer, a, True, CurrentTime);
    XTestFakeKeyEvent(peer, a, False, CurrentTime);
    XSync(peer, False);
    ASSERT_TRUE(heard("key 97"));
    std::erase_if(client.lines, [](std::string const& line) { return line.starts_with("paint"); });
    std::vector<std::string> const real = client.lines;

    HeadlessWindowSystem headless;
    RecordingClient scripted;
    scripted.system = &headless;
    auto scriptedWindow = headless.createOwnWindow({{0, 0, 200, 200}}, scripted);
    auto* w = static_cast<HeadlessWindow*>(scriptedWindow.get());
    w->moveTo(50, 60);
    headless.dispatchEvents(10, false);
    w->press(ButtonLeft);
    w->release(ButtonLeft);
    w->key('a');
    headless.dispatchEvents(10, false);
    EXPECT_EQ(real, scripted.lines);

    // Given back, the focus returns to where it was.
    window->setKeyFocus(false);
    system->sync();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(peer, &focus, &revert);
    EXPECT_NE(focus, id(*window));
    XDestroyWindow(peer, host);
    XSync(peer, False);
}

// A key the editor leaves goes on to the host's window once, and one it takes does not, from every
// window of the editor: the one in the host's window, an own window that belongs to it, one that
// belongs to that one, and a popup. The host sends every key its window gets on to the editor's
// window (Ardour does): a key a client sent is the host's already, and sent back it would bounce
// between the two for good.
TEST_P(X11WindowsTest, AKeyTheEditorLeavesReachesTheHostOnceFromEveryWindow) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(peer, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTEST";
    Window const host = hostWindow(200, 200);
    XSelectInput(peer, host, KeyPressMask);
    client.system = system.get();
    window = system->createEmbeddedWindow(host, 200, 200, client);
    ASSERT_NE(window, nullptr);
    RecordingClient ownClient;
    auto dialog =
        system->createOwnWindow({{220, 0, 100, 100}, WindowLevel::ModalPanel, false, window.get()}, ownClient);
    ASSERT_NE(dialog, nullptr);
    auto owned =
        system->createOwnWindow({{330, 0, 100, 100}, WindowLevel::ModalPanel, false, dialog.get()}, ownClient);
    ASSERT_NE(owned, nullptr);
    auto popup = system->createOwnWindow({{440, 0, 100, 100}, WindowLevel::PopupMenu, true, owned.get()}, ownClient);
    ASSERT_NE(popup, nullptr);
    for (NativeWindow* own : {dialog.get(), owned.get(), popup.get()})
        own->orderFront(false);
    auto isViewable = [&](NativeWindow const& w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(peer, id(w), &a) && a.map_state == IsViewable;
    };
    ASSERT_TRUE(waitFor([&] {
        return isViewable(*window) && isViewable(*dialog) && isViewable(*owned) && isViewable(*popup);
    }));

    // The host: each key its window gets, counted and sent on to the editor's window.
    int hostKeys = 0;
    auto relay = [&] {
        XSync(peer, False);
        XEvent e;
        while (XCheckTypedWindowEvent(peer, host, KeyPress, &e)) {
            ++hostKeys;
            e.xkey.window = id(*window);
            XSendEvent(peer, id(*window), False, 0, &e);
        }
        XFlush(peer);
    };
    struct Holder {
        char const* name;
        NativeWindow* window;
    } const holders[] = {{"in the host's window", window.get()},
                         {"own", dialog.get()},
                         {"owned by an own window", owned.get()},
                         {"popup", popup.get()}};
    struct Case {
        KeySym sym;
        int hostKeys;
    } const cases[] = {{XK_Control_L, 1}, {XK_Tab, 1}, {XK_a, 0}};
    for (Holder const& holder : holders) {
        SCOPED_TRACE(holder.name);
        XSetInputFocus(peer, id(*holder.window), RevertToParent, CurrentTime);
        ASSERT_TRUE(waitFor([&] { return focus() == id(*holder.window); }));
        for (Case const& c : cases) {
            SCOPED_TRACE(XKeysymToString(c.sym));
            hostKeys = 0;
            unsigned const code = XKeysymToKeycode(peer, c.sym);
            XTestFakeKeyEvent(peer, code, True, CurrentTime);
            XTestFakeKeyEvent(peer, code, False, CurrentTime);
            XSync(peer, False);
            if (c.hostKeys > 0) {
                ASSERT_TRUE(waitFor([&] { return relay(), hostKeys > 0; }));
            }
            // A key sent after the host's copy comes after whatever the editor made of the copy.
            client.lines.clear();
            key(*window, XK_b);
            ASSERT_TRUE(heard("key 98"));
            system->sync();
            relay();
            EXPECT_EQ(hostKeys, c.hostKeys);
        }
    }
    EXPECT_EQ(system->getErrorCount(), 0);
    popup.reset();
    owned.reset();
    dialog.reset();
    window.reset();
    XDestroyWindow(peer, host);
    XSync(peer, False);
}

// An own window of the editor's that belongs to no window in a host's window has no host to pass
// keys to: a key it leaves goes nowhere, and costs no error.
TEST_P(X11WindowsTest, AKeyAWindowWithoutAHostLeavesGoesNowhere) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(peer, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTEST";
    window = system->createOwnWindow({{0, 0, 100, 100}}, client);
    ASSERT_NE(window, nullptr);
    window->orderFront(true);
    ASSERT_TRUE(waitFor([&] { return focus() == id(*window); }));
    client.lines.clear();
    unsigned const tab = XKeysymToKeycode(peer, XK_Tab);
    XTestFakeKeyEvent(peer, tab, True, CurrentTime);
    XTestFakeKeyEvent(peer, tab, False, CurrentTime);
    XSync(peer, False);
    ASSERT_TRUE(heard("key 32517"));
    system->sync();
    EXPECT_EQ(system->getErrorCount(), 0);
}

// The keypad's keys, pressed through the X server's test extension, type what they show as the
// main row's keys do: they give the same reports as the headless system's keys scripted with those
// characters. The operators type whether Num Lock is on or off; the digits and the decimal point
// type with Num Lock on, and are the moves they show without it (the middle key none). Enter is
// Return. The decimal key types what the layout gives it: '.', or ',' where a layout (German, for
// one) gives it the separator.
TEST_P(X11WindowsTest, KeypadKeysTypeWhatTheyShow) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(peer, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTEST";
    ScopedNumLock numLock(peer);
    if (!numLock.isKnown()) GTEST_SKIP() << "the keyboard has no Num Lock";
    ScopedKeyMapping separatorKey(peer, {XK_KP_Delete, XK_KP_Separator});
    ASSERT_NE(separatorKey.code(), 0) << "no free key to map";
    Window const host = hostWindow(200, 200);
    window = system->createEmbeddedWindow(host, 200, 200, client);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return !client.lines.empty(); })) << "the client heard nothing";
    window->setKeyFocus(true);
    ASSERT_TRUE(heard("activate"));

    struct Key {
        KeySym key; // the symbol it gives without Num Lock, which finds it
        int withoutNumLock, withNumLock; // the editor's codes; 0 none
    };
    Key const keys[] = {
        {XK_KP_Insert, KeyInsert, '0'},  {XK_KP_End, KeyEnd, '1'},     {XK_KP_Down, KeyDown, '2'},
        {XK_KP_Next, KeyPageDown, '3'},  {XK_KP_Left, KeyLeft, '4'},   {XK_KP_Begin, 0, '5'},
        {XK_KP_Right, KeyRight, '6'},    {XK_KP_Home, KeyHome, '7'},   {XK_KP_Up, KeyUp, '8'},
        {XK_KP_Prior, KeyPageUp, '9'},   {XK_KP_Delete, KeyForwardDelete, '.'},
        {XK_KP_Divide, '/', '/'},        {XK_KP_Multiply, '*', '*'},   {XK_KP_Subtract, '-', '-'},
        {XK_KP_Add, '+', '+'},           {XK_KP_Enter, KeyReturn, KeyReturn},
    };
    for (bool const isOn : {false, true}) {
        SCOPED_TRACE(isOn ? "Num Lock on" : "Num Lock off");
        numLock.set(isOn);
        client.lines.clear();
        HeadlessWindowSystem headless;
        RecordingClient scripted;
        auto scriptedWindow = headless.createOwnWindow({{0, 0, 200, 200}}, scripted);
        auto* w = static_cast<HeadlessWindow*>(scriptedWindow.get());
        auto press = [&](unsigned code, int typed) {
            XTestFakeKeyEvent(peer, code, True, CurrentTime);
            XTestFakeKeyEvent(peer, code, False, CurrentTime);
            if (typed) w->key(typed);
        };
        for (Key const& k : keys)
            press(XKeysymToKeycode(peer, k.key), isOn ? k.withNumLock : k.withoutNumLock);
        press(unsigned(separatorKey.code()), isOn ? int(',') : int(KeyForwardDelete));
        // A main-row key last: all before it has come when it has.
        press(XKeysymToKeycode(peer, XK_z), 'z');
        XSync(peer, False);
        ASSERT_TRUE(heard("key 122"));
        headless.dispatchEvents(100, false);
        std::erase_if(client.lines, [](std::string const& line) { return line.starts_with("paint"); });
        EXPECT_EQ(client.lines, scripted.lines);
    }
    XDestroyWindow(peer, host);
    XSync(peer, False);
}

// The system's keyboard focus coming and going is reported once each way: to the
// embedded window that takes it for editing, then, as an own window is made key,
// to both.
TEST_P(X11WindowsTest, FocusChangesActivateAndDeactivateWindows) {
    Window const host = hostWindow(200, 200);
    window = system->createEmbeddedWindow(host, 200, 200, client);
    ASSERT_NE(window, nullptr);
    RecordingClient ownClient;
    auto own = system->createOwnWindow({{300, 300, 100, 100}}, ownClient);
    ASSERT_NE(own, nullptr);
    auto activations = [](RecordingClient const& c) {
        std::string log;
        for (std::string const& line : c.lines)
            if (line.ends_with("activate")) log += line + ";";
        return log;
    };

    window->setKeyFocus(true);
    ASSERT_TRUE(heard("activate"));
    own->orderFront(true);
    ASSERT_TRUE(heard("deactivate"));
    ASSERT_TRUE(waitFor([&] { return activations(ownClient) == "activate;"; })) << activations(ownClient);
    // Ordering the key window to the front again changes nothing: nothing comes within a while.
    own->orderFront(true);
    system->sync();
    waitFor([] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(activations(client), "activate;deactivate;");
    EXPECT_EQ(activations(ownClient), "activate;");
    own.reset();
    XDestroyWindow(peer, host);
    XSync(peer, False);
}

// A window that takes the key focus before it is shown, as a modal window does as it opens, has
// the server's keyboard once it is shown, though it is not made key: no window manager hands it
// over.
TEST_P(X11WindowsTest, AWindowThatTookTheKeyFocusBeforeItWasShownHasItWhenShown) {
    auto own = system->createOwnWindow({{300, 300, 100, 100}}, client);
    ASSERT_NE(own, nullptr);
    XSetInputFocus(peer, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(peer, False);
    own->setKeyFocus(true);
    own->orderFront(false);
    auto const focus = [&] {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(peer, &focused, &revert);
        return focused;
    };
    EXPECT_TRUE(waitFor([&] { return focus() == id(*own); })) << "the focus stayed with " << focus();
    own->setKeyFocus(false);
    EXPECT_EQ(focus(), Window(PointerRoot));
}

TEST_P(X11WindowsTest, AWindowHiddenAndShownAgainAtOnceKeepsTheKeyboard) {
    hideAndShowAWindowWithTheKeyboard();
}

// An own window carries its title as its name, in both the classic and the UTF-8 property, so a
// window manager lists it by name; an empty title takes the name away.
TEST_P(X11WindowsTest, OwnWindowsAreNamedByTheirTitle) {
    auto named = system->createOwnWindow({{10, 10, 100, 80}}, client);
    RecordingClient otherClient;
    auto unnamed = system->createOwnWindow({{10, 10, 100, 80}}, otherClient);
    ASSERT_TRUE(named && unnamed);
    unnamed->setTitle("Gone");
    unnamed->setTitle("");
    named->setTitle("Préférences {x}");
    system->sync();
    auto wmName = [&](NativeWindow const& w) {
        XTextProperty property{};
        std::string text;
        if (!XGetWMName(peer, id(w), &property)) return text;
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(peer, &property, &list, &count) >= Success && count > 0) text = list[0];
        if (list) XFreeStringList(list);
        XFree(property.value);
        return text;
    };
    auto netName = [&](NativeWindow const& w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(peer, id(w), XInternAtom(peer, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(peer, "UTF8_STRING", False), &type, &format, &count, &after,
                               &data) == Success &&
            data)
            text.assign(reinterpret_cast<char const*>(data), count);
        if (data) XFree(data);
        return text;
    };
    EXPECT_EQ(wmName(*named), "Préférences {x}");
    EXPECT_EQ(netName(*named), "Préférences {x}");
    EXPECT_EQ(wmName(*unnamed), "");
    EXPECT_EQ(netName(*unnamed), "");
}

// A press and its release act where they happened, though the pointer has gone on by the time
// they are handled (a quick drag); moves tell where the pointer is when they are handled.
TEST_P(X11WindowsTest, ButtonsReportWhereTheyHappened) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(peer, &eventBase, &errorBase, &major, &minor)) GTEST_SKIP() << "no XTEST";
    Window const host = hostWindow(200, 200);
    client.system = system.get();
    window = system->createEmbeddedWindow(host, 200, 200, client);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return !client.lines.empty(); })) << "the client heard nothing";
    XTestFakeMotionEvent(peer, -1, 50, 60, CurrentTime);
    XTestFakeButtonEvent(peer, 1, True, CurrentTime);
    XTestFakeMotionEvent(peer, -1, 150, 160, CurrentTime);
    XTestFakeButtonEvent(peer, 1, False, CurrentTime);
    XSync(peer, False);
    ASSERT_TRUE(heard("button 76 up 1 m0 @150,160"));
    EXPECT_TRUE(heard("button 76 down 1 m0 @50,60"));
    EXPECT_TRUE(heard("move 76 m0 @150,160"));
    XDestroyWindow(peer, host);
    XSync(peer, False);
}

// Focus handed from one field of a window to the next goes away and comes back before the window
// hears of it: no loss is reported.
TEST_P(X11WindowsTest, AFocusGivenBackAndRetakenReportsNoLoss) {
    Window const host = hostWindow(200, 200);
    window = system->createEmbeddedWindow(host, 200, 200, client);
    ASSERT_NE(window, nullptr);
    window->setKeyFocus(true);
    ASSERT_TRUE(heard("activate"));
    client.lines.clear();
    window->setKeyFocus(false);
    window->setKeyFocus(true);
    system->sync();
    // A key sent after the hand-over comes after whatever the hand-over reported.
    key(*window, XK_b);
    ASSERT_TRUE(heard("key 98"));
    EXPECT_EQ(std::count(client.lines.begin(), client.lines.end(), "deactivate"), 0);
    XDestroyWindow(peer, host);
    XSync(peer, False);
}

// Reads a line from the descriptor while the system answers the server.
std::string readLine(X11WindowSystem& system, int fd) {
    std::string line;
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {system.getFileDescriptor(), POLLIN, 0}};
        poll(fds, 2, 10);
        system.dispatchEvents(100, false);
        if (!(fds[0].revents & POLLIN)) continue;
        char c = 0;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

std::string clipboardText(Clipboard& clipboard) {
    clipboard.synchronize();
    std::string text;
    if (clipboard.getItemCount() != 1 || clipboard.getFlavourKind(1, 0) != ClipboardFlavour::UTF8Text) return text;
    clipboard.copyFlavour(
        1, 0, [](void* context, unsigned char const* data, unsigned long size) {
            static_cast<std::string*>(context)->assign(reinterpret_cast<char const*>(data), size);
        },
        &text);
    return text;
}

void putText(Clipboard& clipboard, std::string const& text) {
    clipboard.clear();
    clipboard.putFlavour(1, ClipboardFlavour::UTF8Text, text.data(), text.size());
}

// The framework's clipboard, connected to the X11 one, carries UTF-8 text to
// another process and back.
TEST_P(X11WindowsTest, ClipboardTextCrossesProcesses) {
    connectClipboard(system->getClipboard());
    Clipboard* clipboard = openClipboard();
    putText(*clipboard, "Gr\xC3\xBC\xC3\x9F" "e from one");
    EXPECT_EQ(clipboardText(*clipboard), "Gr\xC3\xBC\xC3\x9F" "e from one");

    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process: its own connection and its own framework clipboard.
        auto other = X11WindowSystem::open(nullptr, false);
        int status = 1;
        if (other) {
            connectClipboard(other->getClipboard());
            std::string const read = clipboardText(*openClipboard()) + "\n";
            putText(*openClipboard(), "\xE2\x82\xAC back from two");
            std::string const line = read + "owned\n";
            if (write(toParent[1], line.data(), line.size()) == ssize_t(line.size())) status = 0;
            // Answers the first process until it has read.
            readLine(*other, toChild[0]);
            connectClipboard(nullptr);
        }
        _exit(status);
    }
    EXPECT_EQ(readLine(*system, toParent[0]), "Gr\xC3\xBC\xC3\x9F" "e from one");
    EXPECT_EQ(readLine(*system, toParent[0]), "owned");
    EXPECT_EQ(clipboardText(*clipboard), "\xE2\x82\xAC back from two");
    ASSERT_EQ(write(toChild[1], "\n", 1), 1);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
    connectClipboard(nullptr);
}

// An owner of the CLIPBOARD that sends its UTF-8 text in pieces (INCR), as
// owners of large texts do; after stopAfter pieces it stops sending. Runs in a
// child process until it is killed; says "ready" on readyFd once it owns.
[[noreturn]] void serveInPieces(std::string const& text, std::size_t pieceSize, int stopAfter, int readyFd) {
    alarm(20);
    Display* d = XOpenDisplay(nullptr);
    if (!d) _exit(1);
    Window const owner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom const clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom const utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom const incr = XInternAtom(d, "INCR", False);
    XSetSelectionOwner(d, clipboard, owner, CurrentTime);
    XSync(d, False);
    if (write(readyFd, "r", 1) != 1) _exit(1);
    Window requestor = 0;
    Atom property = 0;
    std::size_t offset = 0;
    int pieces = 0;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == SelectionRequest) {
            XSelectionRequestEvent const& r = e.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            if (r.target == utf8) {
                requestor = r.requestor;
                property = r.property;
                offset = 0;
                XSelectInput(d, requestor, PropertyChangeMask);
                long const size = long(text.size());
                XChangeProperty(d, requestor, property, incr, 32, PropModeReplace,
                                reinterpret_cast<unsigned char const*>(&size), 1);
                reply.property = property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(d);
        } else if (e.type == PropertyNotify && e.xproperty.window == requestor && e.xproperty.atom == property &&
                   e.xproperty.state == PropertyDelete && offset <= text.size() && pieces < stopAfter) {
            // Each deletion asks for the next piece; an empty one ends the transfer.
            std::size_t const length = std::min(pieceSize, text.size() - offset);
            XChangeProperty(d, requestor, property, utf8, 8, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(text.data() + offset), int(length));
            XFlush(d);
            offset += length ? length : 1;
            ++pieces;
        }
    }
}

// A large text owned by another client arrives in pieces and is read whole; an
// owner that stops sending midway leaves the clipboard without text, within its
// timeout.
TEST_P(X11WindowsTest, LargeClipboardTextArrivesInPieces) {
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += "Zeile " + std::to_string(i) + " \xE2\x82\xAC\n";
    struct Case {
        int stopAfter;
        bool isRead;
    };
    for (Case const c : {Case{1000, true}, Case{2, false}}) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) serveInPieces(text, 65536, c.stopAfter, ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        std::string const read = clipboardText(*system->getClipboard());
        EXPECT_EQ(read.size(), c.isRead ? text.size() : 0u) << c.stopAfter;
        EXPECT_TRUE(!c.isRead || read == text);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
    }
}

} // namespace
} // namespace zek::platform

namespace zek::platform {
namespace {

// The server's monitors are the screens; a manager's work area, when one is
// published, is cut to each of them.
TEST_P(X11WindowsTest, ScreensComeFromTheServersMonitors) {
    ASSERT_GE(system->getScreenCount(), 1);
    Screen const main = system->getScreen(0);
    EXPECT_EQ(main.bounds.width, DisplayWidth(peer, DefaultScreen(peer)));
    EXPECT_EQ(main.bounds.height, DisplayHeight(peer, DefaultScreen(peer)));
    Atom const workarea = XInternAtom(peer, "_NET_WORKAREA", False);
    long const area[4] = {0, 40, long(main.bounds.width), long(main.bounds.height) - 40};
    XChangeProperty(peer, DefaultRootWindow(peer), workarea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(area), 4);
    XSync(peer, False);
    Screen const managed = system->getScreen(0);
    EXPECT_EQ(managed.workArea.y, 40);
    EXPECT_EQ(managed.workArea.height, main.bounds.height - 40);
    XDeleteProperty(peer, DefaultRootWindow(peer), workarea);
    XSync(peer, False);
}

} // namespace
} // namespace zek::platform

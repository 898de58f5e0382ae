#include "Vst3Editor.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "Vst3TemporaryOutput.h"
#include "ZekHeadlessWindows.h"

// Xlib last: its macros (None, Bool, Status ...) clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

namespace zek::vst3host {

HostPlugFrame::~HostPlugFrame() {
    for (Fd const& entry : fds_)
        entry.handler->release();
    for (Timer const& timer : timers_)
        timer.handler->release();
}

tresult HostPlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!view || !newSize || newSize->getWidth() <= 0 || newSize->getHeight() <= 0) return kInvalidArgument;
    if (onResize && !onResize(newSize->getWidth(), newSize->getHeight())) return kResultFalse;
    return view->onSize(newSize);
}

bool HostPlugFrame::isRegistered(IEventHandler* handler, FileDescriptor fd) const {
    return std::any_of(fds_.begin(), fds_.end(),
                       [&](Fd const& entry) { return entry.handler == handler && entry.fd == fd; });
}

HostPlugFrame::Timer* HostPlugFrame::findTimer(ITimerHandler* handler) {
    auto found = std::find_if(timers_.begin(), timers_.end(), [&](Timer const& t) { return t.handler == handler; });
    return found == timers_.end() ? nullptr : &*found;
}

tresult HostPlugFrame::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
    if (!handler || fd < 0) return kInvalidArgument;
    if (isRegistered(handler, fd)) return kResultTrue;
    handler->addRef();
    fds_.push_back({handler, fd});
    return kResultTrue;
}

tresult HostPlugFrame::unregisterEventHandler(IEventHandler* handler) {
    if (!handler) return kInvalidArgument;
    auto const gone = std::stable_partition(fds_.begin(), fds_.end(), [&](Fd const& e) { return e.handler != handler; });
    if (gone == fds_.end()) return kResultFalse;
    std::vector<Fd> const removed(gone, fds_.end());
    fds_.erase(gone, fds_.end());
    for (Fd const& entry : removed)
        entry.handler->release();
    return kResultTrue;
}

tresult HostPlugFrame::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
    if (!handler) return kInvalidArgument;
    auto const interval = std::chrono::milliseconds(std::max<TimerInterval>(milliseconds, 1));
    if (Timer* timer = findTimer(handler)) {
        timer->interval = interval;
        timer->due = Clock::now() + interval;
        return kResultTrue;
    }
    handler->addRef();
    timers_.push_back({handler, interval, Clock::now() + interval});
    return kResultTrue;
}

tresult HostPlugFrame::unregisterTimer(ITimerHandler* handler) {
    if (!handler) return kInvalidArgument;
    auto found = std::find_if(timers_.begin(), timers_.end(), [&](Timer const& t) { return t.handler == handler; });
    if (found == timers_.end()) return kResultFalse;
    timers_.erase(found);
    handler->release();
    return kResultTrue;
}

int HostPlugFrame::runOnce(int maxWaitMs) {
    Clock::time_point now = Clock::now();
    auto wait = std::chrono::milliseconds(std::max(maxWaitMs, 0));
    for (Timer const& timer : timers_)
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(std::max(timer.due - now, Clock::duration())));

    // The lists of the last turn lend their storage; a turn within a handler's call makes its own.
    std::vector<Fd> polled = std::move(spare_.polled);
    std::vector<pollfd> fds = std::move(spare_.fds);
    std::vector<ITimerHandler*> due = std::move(spare_.due);
    polled.clear();
    fds.clear();
    due.clear();
    for (Fd const& entry : fds_)
        if (!entry.isInvalid) {
            polled.push_back(entry);
            fds.push_back({entry.fd, POLLIN, 0});
        }
    int const ready = poll(fds.data(), fds.size(), static_cast<int>(wait.count()));

    int calls = 0;
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        IEventHandler* handler = polled[i].handler;
        if (fds[i].revents & POLLNVAL) {
            for (Fd& entry : fds_)
                if (entry.handler == handler && entry.fd == fds[i].fd) entry.isInvalid = true;
            continue;
        }
        // An earlier call may have unregistered it; a reference keeps it alive through its own call.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || !isRegistered(handler, fds[i].fd)) continue;
        VstPtr<IEventHandler> keep(handler);
        handler->onFDIsSet(fds[i].fd);
        ++calls;
    }

    now = Clock::now();
    for (Timer const& timer : timers_)
        if (timer.due <= now) due.push_back(timer.handler);
    for (ITimerHandler* handler : due) {
        Timer* timer = findTimer(handler);
        if (!timer) continue;
        // A timer that fell behind fires once and keeps its period from now.
        timer->due = std::max(timer->due + timer->interval, now);
        VstPtr<ITimerHandler> keep(handler);
        handler->onTimer();
        ++calls;
    }
    spare_ = {std::move(polled), std::move(fds), std::move(due)};
    return calls;
}

namespace {

// Calls a function when a descriptor of the host (its display connection, its command input) has
// something to read.
class DisplayHandler : public VstObject<IEventHandler> {
public:
    explicit DisplayHandler(std::function<void()> onReadable) : onReadable_(std::move(onReadable)) {}
    void onFDIsSet(FileDescriptor) override { onReadable_(); }

private:
    std::function<void()> onReadable_;
};

} // namespace

namespace {

// A window can shrink, unmap or go between its query and the read of its pixels (a user or a
// window manager resizes it): the server then refuses the read, which is a failed read, not the
// end of the process that Xlib's default handler makes of it. Every other error goes on to the
// handler that was in place.
std::mutex ReadMutex;
Display* ReadingDisplay = nullptr;
XErrorHandler HandlerBeforeRead = nullptr;

int catchRefusedRead(Display* display, XErrorEvent* error) {
    if (display == ReadingDisplay && error->request_code == X_GetImage) return 0;
    return HandlerBeforeRead ? HandlerBeforeRead(display, error) : 0;
}

XImage* getImage(Display* display, Window window, int x, int y, int width, int height) {
    std::lock_guard lock(ReadMutex);
    XSync(display, False); // earlier requests' errors reach the handler they were sent under
    XErrorHandler const previous = XSetErrorHandler(catchRefusedRead);
    if (previous != catchRefusedRead) HandlerBeforeRead = previous;
    ReadingDisplay = display;
    // A round trip: an error has reached the handler when it returns.
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    ReadingDisplay = nullptr;
    XSetErrorHandler(HandlerBeforeRead);
    return image;
}

} // namespace

bool readWindow(void* display, unsigned long window, int width, int height, std::vector<std::uint8_t>& pixels,
                int x, int y) {
    XImage* image = getImage(static_cast<Display*>(display), window, x, y, width, height);
    if (!image) return false;
    auto channel = [](unsigned long value, unsigned long mask) {
        if (!mask) return std::uint8_t(0);
        unsigned long const v = (value & mask) >> __builtin_ctzl(mask);
        int const bits = __builtin_popcountl(mask);
        return std::uint8_t(bits >= 8 ? v >> (bits - 8) : v * 255 / ((1ul << bits) - 1));
    };
    pixels.assign(std::size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long const value = XGetPixel(image, x, y);
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            p[0] = channel(value, image->red_mask);
            p[1] = channel(value, image->green_mask);
            p[2] = channel(value, image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

namespace {

// A list that one of our extensions writes into a caller's buffer: get(text, size) returns the
// bytes the whole list needs, its terminator included.
template <class Get> std::string readList(Get const& get) {
    std::string text(std::size_t(std::max(get(nullptr, 0), int32(1))), '\0');
    get(text.data(), int32(text.size()));
    text.resize(text.size() - 1);
    return text;
}

// The named views of a view that lists them; "" for one that does not.
std::string viewList(IPlugView* view) {
    auto list = queryInterfaceAs<IZekViewList>(view);
    return list ? readList([&](char* text, int32 size) { return list->getViewList(text, size); }) : std::string();
}

// How long a session waits for a window to show the editor drawn before it takes the picture anyway.
constexpr std::chrono::seconds DrawPatience(20);

// Whether a mapped child of the window lies over all of its width x height.
bool isCoveredByChild(Display* display, Window window, int width, int height) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    bool isCovered = false;
    for (unsigned i = 0; i < count && !isCovered; ++i) {
        XWindowAttributes a;
        isCovered = XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.x <= 0 &&
                    a.y <= 0 && a.x + a.width >= width && a.y + a.height >= height;
    }
    if (children) XFree(children);
    return isCovered;
}

// The part of a width x height window that lies on its screen, in window pixels; empty when none
// does. The server gives the pixels of that part only.
bool onScreenPart(Display* display, Window window, XWindowAttributes const& a, int& x, int& y, int& width,
                  int& height) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, a.root, 0, 0, &rootX, &rootY, &child)) return false;
    x = std::max(0, -rootX);
    y = std::max(0, -rootY);
    width = std::min(a.width, WidthOfScreen(a.screen) - rootX) - x;
    height = std::min(a.height, HeightOfScreen(a.screen) - rootY) - y;
    return width > 0 && height > 0;
}

} // namespace

namespace {

// Xlib's default ends the process when a connection breaks (the server went away): the host's
// connections instead note it in `lost` and stay broken, their calls doing nothing, and the host
// decides what follows. The library's own line about it is not printed: the host says it in its
// words.
void keepProcessWhenLost(Display* display, bool* lost) {
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(display, [](Display*, void* flag) { *static_cast<bool*>(flag) = true; }, lost);
}

// Opens the display of DISPLAY; null, with why in words, when it cannot. A server that refuses the
// connection (its client limit reached, a cookie it does not take) sends its reason, which the X
// library writes to standard error as it comes: it is taken from there into `why`, which names
// the display too, and `refused` is set. What else reaches standard error meanwhile is written on.
Display* openDisplay(std::string& why, bool* refused = nullptr) {
    char const* const variable = std::getenv("DISPLAY");
    if (!variable || !*variable) {
        why = "no X display: set DISPLAY or run under xvfb-run";
        return nullptr;
    }
    std::string const name = variable;
    std::fflush(stderr);
    int const caught = memfd_create("zek-x-connection", MFD_CLOEXEC);
    int const saved = caught < 0 ? -1 : dup(STDERR_FILENO);
    bool const isCaught = saved >= 0 && dup2(caught, STDERR_FILENO) >= 0;
    Display* const display = XOpenDisplay(nullptr);
    std::string text;
    if (isCaught) {
        dup2(saved, STDERR_FILENO);
        char buffer[512];
        for (ssize_t n; (n = pread(caught, buffer, sizeof buffer, off_t(text.size()))) > 0;)
            text.append(buffer, std::size_t(n));
    }
    if (saved >= 0) close(saved);
    if (caught >= 0) close(caught);
    if (display) {
        if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
        return display;
    }
    // One line: the reason's lines joined.
    std::string reason;
    for (char c : text) {
        if (c != '\n' && c != '\r')
            reason += c;
        else if (!reason.empty() && reason.back() != ' ')
            reason += "; ";
    }
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == ';'))
        reason.pop_back();
    why = reason.empty() ? "cannot connect to the X display \"" + name + "\""
                         : "the X display \"" + name + "\" refused the connection: " + reason;
    if (refused) *refused = !reason.empty();
    return nullptr;
}

} // namespace

std::string whyNoDisplay() {
    std::string why;
    if (Display* display = openDisplay(why)) XCloseDisplay(display);
    return why;
}

DisplayHold::DisplayHold() {
    // A display that cannot be opened is told of where the editor needs it, unless its server
    // refused the connection.
    std::string why;
    bool refused = false;
    display_ = openDisplay(why, &refused);
    if (display_)
        keepProcessWhenLost(static_cast<Display*>(display_), &isLost_);
    else if (refused)
        refusal_ = why;
}

DisplayHold::~DisplayHold() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool runEditor(IPlugView* view, EditorOptions const& options, std::string& error, std::string& warning) {
    if (!view) {
        error = "no view";
        return false;
    }
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
        error = "the editor view does not support X11 windows";
        return false;
    }
    Display* display = openDisplay(error);
    if (!display) return false;
    bool isLost = false;
    keepProcessWhenLost(display, &isLost);
    ViewRect size{0, 0, 0, 0};
    if (view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0) size = {0, 0, 400, 300};
    int const width = size.getWidth(), height = size.getHeight();

    int const screen = DefaultScreen(display);
    Window const window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                              BlackPixel(display, screen));
    XStoreName(display, window, options.title.c_str());
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, StructureNotifyMask);

    bool isClosed = false, isDestroyed = false;
    // The window takes the view's size and keeps it, as a window manager reads the hints; a view
    // that can resize sets only the smallest size it takes, and the window's sizes reach it.
    bool const isResizable = view->canResize() == kResultTrue;
    int viewWidth = width, viewHeight = height;
    auto limitSize = [&] {
        XSizeHints* hints = XAllocSizeHints();
        if (!hints) return;
        ViewRect smallest{0, 0, 1, 1};
        if (!isResizable) {
            hints->flags = PMinSize | PMaxSize;
            hints->min_width = hints->max_width = viewWidth;
            hints->min_height = hints->max_height = viewHeight;
        } else if (view->checkSizeConstraint(&smallest) == kResultTrue) {
            hints->flags = PMinSize;
            hints->min_width = std::max(smallest.getWidth(), 1);
            hints->min_height = std::max(smallest.getHeight(), 1);
        }
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
    };
    limitSize();
    XMapWindow(display, window);
    // Not XWindowEvent, which would wait for ever on a server that went away meanwhile.
    for (XEvent event; !isLost;) {
        if (XCheckWindowEvent(display, window, StructureNotifyMask, &event)) {
            if (event.type == MapNotify) break;
            continue;
        }
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        poll(&readable, 1, 100);
    }
    auto frame = VstPtr<HostPlugFrame>::adopt(new HostPlugFrame);
    frame->onResize = [&](int w, int h) {
        viewWidth = w;
        viewHeight = h;
        limitSize();
        XResizeWindow(display, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
        return true;
    };
    // A size the window was given (by the user, through the window manager) that the view has not
    // got: what of it the view takes, and the window follows that.
    auto followWindow = [&](int w, int h) {
        if (!isResizable || (w == viewWidth && h == viewHeight)) return;
        ViewRect rect{0, 0, w, h};
        if (view->checkSizeConstraint(&rect) == kResultTrue && rect.getWidth() > 0 && rect.getHeight() > 0 &&
            view->onSize(&rect) == kResultOk) {
            viewWidth = rect.getWidth();
            viewHeight = rect.getHeight();
        }
        if (viewWidth != w || viewHeight != h)
            XResizeWindow(display, window, static_cast<unsigned>(viewWidth), static_cast<unsigned>(viewHeight));
    };
    // The request number after the last read that left nothing queued or unsent.
    unsigned long quietRequest = 0;
    auto readDisplay = [&] {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == deleteWindow) isClosed = true;
            if (event.type == DestroyNotify && event.xdestroywindow.window == window) isClosed = isDestroyed = true;
            if (event.type == ConfigureNotify && event.xconfigure.window == window && !isClosed)
                followWindow(event.xconfigure.width, event.xconfigure.height);
        }
        quietRequest = NextRequest(display);
        // The window went with the server.
        if (isLost) isClosed = isDestroyed = true;
    };
    auto displayHandler = VstPtr<DisplayHandler>::adopt(new DisplayHandler(readDisplay));
    frame->registerEventHandler(displayHandler.get(), ConnectionNumber(display));

    bool ok = true;
    auto fail = [&](std::string const& message) {
        error = message;
        ok = false;
        return false;
    };
    // Saves the pixels of an X window (the host's, or one of the editor's own) as a PNG file, written
    // as an output is (writeOutput); false with `why` set when it cannot.
    auto writePicture = [&](Window source, std::string const& path, std::string& why) {
        XSync(display, False);
        XWindowAttributes attributes;
        std::vector<std::uint8_t> pixels, png;
        if (!XGetWindowAttributes(display, source, &attributes) || attributes.map_state != IsViewable) {
            why = source == window ? "the window is hidden (show maps it again)" : "the window is not shown";
            return false;
        }
        if (!readWindow(display, source, attributes.width, attributes.height, pixels)) {
            why = "cannot read the window's pixels";
            return false;
        }
        if (!zek::platform::encodePng(attributes.width, attributes.height, pixels.data(), attributes.width * 4, png)) {
            why = "cannot make a PNG picture of the window's pixels";
            return false;
        }
        if (!writeOutput(path, png.data(), png.size(), why)) return false;
        if (options.onPicture) options.onPicture(path, attributes.width, attributes.height);
        return true;
    };
    // The same, a failure told to onPictureFailed, or ending the session without it; false when
    // the session ends.
    auto savePicture = [&](Window source, std::string const& path) {
        std::string why;
        if (writePicture(source, path, why)) return true;
        if (!options.onPictureFailed) return fail(why);
        options.onPictureFailed(why);
        return true;
    };
    bool const hasCommands = options.commandFd >= 0 && options.onCommandInput;
    std::function<void()> readCommands;
    auto commandHandler = VstPtr<DisplayHandler>::adopt(new DisplayHandler([&] { readCommands(); }));
    // Commands wait for the editor's first drawn frame, as a screenshot does, so that a picture
    // taken at once shows it; and so again after `show`, which maps a window the editor has yet to
    // paint. Since when they wait, and the last look at the window.
    bool commandsWait = hasCommands;
    auto commandsWaitSince = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> lastOfCommands;
    auto showWindow = [&](bool isShown) {
        if (isShown)
            XMapWindow(display, window);
        else
            XWithdrawWindow(display, window, screen);
        XSync(display, False);
        if (!isShown || commandsWait) return false;
        commandsWait = true;
        commandsWaitSince = std::chrono::steady_clock::now();
        lastOfCommands.clear();
        frame->unregisterEventHandler(commandHandler.get());
        return true;
    };
    SessionAccess const access{
        [&] { return viewList(view); },
        [&](std::string const& path, std::string& why) { return writePicture(window, path, why); }, showWindow};
    readCommands = [&] {
        if (options.onCommandInput(access)) isClosed = true;
    };

    view->setFrame(frame.get());
    if (view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID) != kResultOk) {
        error = "the editor view refused the host's window";
        ok = false;
    }
    commandsWaitSince = std::chrono::steady_clock::now();
    auto opener = queryInterfaceAs<IZekWindowOpener>(view);
    if (options.storedScale) *options.storedScale = opener ? opener->getInterfaceScale() : 0.0;
    bool isListed = !options.onViews;
    // maxWaitMs bounds the wait for a caller that watches the clock; an open session needs only
    // its descriptors and the plug-in's timers, so it sleeps until one of them calls.
    // Reading the display first flushes it too and drains what Xlib has queued, so nothing waits
    // through the sleep; what arrives during it wakes the loop through the descriptor. With no
    // request since the last read and nothing queued, there is nothing to flush or drain.
    auto turn = [&](int maxWaitMs = 20) {
        if (XQLength(display) != 0 || NextRequest(display) != quietRequest) readDisplay();
        if (!isClosed) frame->runOnce(maxWaitMs);
    };
    // Whether an X window shows the editor drawn: mapped, not black all over (as a window reads
    // before the editor drew in it), and the same at this look as at the last one (`last`), a
    // turn of the run loop before, so that the view had its events and nothing it drew was still
    // on its way. The host's window must also have the view's size, with a window of the view
    // over all of it: until the server has resized both, the view has not painted at its size.
    auto showsDrawn = [&](Window source, std::vector<std::uint8_t>& last) {
        XSync(display, False);
        XWindowAttributes a;
        std::vector<std::uint8_t> pixels;
        int x = 0, y = 0, width = 0, height = 0;
        bool const isShown = XGetWindowAttributes(display, source, &a) && a.map_state == IsViewable &&
                             (source != window || (a.width == viewWidth && a.height == viewHeight &&
                                                   isCoveredByChild(display, window, a.width, a.height))) &&
                             onScreenPart(display, source, a, x, y, width, height) &&
                             readWindow(display, source, width, height, pixels, x, y);
        bool const isSame = isShown && pixels == last;
        last = std::move(pixels);
        for (std::size_t i = 0; isSame && i + 3 <= last.size(); i += 4)
            if (last[i] || last[i + 1] || last[i + 2]) return true;
        return false;
    };
    // Runs the session until the window closes or, with a window to picture, until that window
    // shows the editor drawn and afterSeconds more have passed. A view that never settles (a
    // loaded machine may take seconds for a first frame) gets its picture after DrawPatience, and
    // its commands are read then.
    auto run = [&](Window picture) {
        using Clock = std::chrono::steady_clock;
        auto const start = Clock::now();
        auto end = Clock::time_point::max();
        std::vector<std::uint8_t> last;
        while (ok && !isClosed) {
            turn(picture || commandsWait ? 20 : 1000);
            if (!isListed) {
                isListed = true;
                options.onViews(viewList(view));
                if (options.endAfterViews) return false;
            }
            if (commandsWait &&
                (showsDrawn(window, lastOfCommands) || Clock::now() - commandsWaitSince >= DrawPatience)) {
                commandsWait = false;
                frame->registerEventHandler(commandHandler.get(), options.commandFd);
                // Those read before, such as the ones after the command that reopened the editor.
                readCommands();
            }
            if (!picture) continue;
            // The session ends right after a look that found the window drawn, with no turn
            // between: a turn may bring an exposure that clears the window until its next frame.
            bool const isDrawn = showsDrawn(picture, last) || Clock::now() - start >= DrawPatience;
            if (isDrawn && end == Clock::time_point::max())
                end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(options.afterSeconds));
            if (isDrawn && Clock::now() >= end) break;
        }
        return ok && picture && !isClosed;
    };
    // Turns the run loop until the template's window is there (shown) or gone; its X window.
    auto awaitWindow = [&](std::string const& name, bool isWanted) {
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        Window id = opener ? Window(opener->getWindowId(name.c_str())) : 0;
        while (ok && !isClosed && (id != 0) != isWanted && std::chrono::steady_clock::now() < end) {
            turn();
            id = Window(opener->getWindowId(name.c_str()));
        }
        return id;
    };
    // A picture of the main window (empty name) or of the template's window, which is opened
    // for it; true when saved.
    auto takePicture = [&](std::string const& name, std::string const& path) {
        if (name.empty()) return savePicture(window, path);
        if (!opener || opener->openWindow(name.c_str()) != kResultOk)
            return fail("the editor cannot open the window \"" + name + "\"");
        Window const shown = awaitWindow(name, true);
        if (!shown) return ok && fail("the window \"" + name + "\" did not appear");
        return run(shown) && savePicture(shown, path);
    };
    auto writeAlbum = [&] {
        if (!opener) return fail("the editor view cannot open its windows");
        const std::string names =
            readList([&](char* text, int32 size) { return opener->getWindowTemplates(text, size); });
        auto file = [&](std::string name) {
            if (name.rfind("ui:", 0) == 0) name.erase(0, 3);
            return options.albumFolder + "/" + name + options.albumSuffix + ".png";
        };
        if (!takePicture({}, file("main-window"))) return false;
        std::istringstream lines(names);
        for (std::string name; std::getline(lines, name);) {
            if (!takePicture(name, file(name))) return false;
            opener->closeWindow(name.c_str());
            if (awaitWindow(name, false)) return fail("the window \"" + name + "\" did not close");
        }
        return true;
    };
    if (!options.albumFolder.empty()) {
        if (run(window)) writeAlbum();
    } else if (run(options.screenshotPath.empty() ? 0 : window) &&
               takePicture(options.windowName, options.screenshotPath)) {
        if (options.afterScreenshot) options.afterScreenshot();
        if (!options.nextScreenshotPath.empty() && run(window)) savePicture(window, options.nextScreenshotPath);
    }
    // A session that ended otherwise may have ended by the server's going (the view refused the
    // window it could no longer reach): a round trip finds out.
    if (!isLost) XSync(display, False);
    if (isLost) fail("the X server of the display \"" + std::string(DisplayString(display)) + "\" went away");
    if (options.serverLost) *options.serverLost = isLost;
    if (ok && options.storeScale > 0.0 && (!opener || opener->setInterfaceScale(options.storeScale) != kResultOk))
        fail("the editor view cannot store the interface scale");
    if (view->removed() != kResultOk && ok) warning = "the editor view did not accept its removal";
    view->setFrame(nullptr);
    frame->unregisterEventHandler(displayHandler.get());
    frame->unregisterEventHandler(commandHandler.get());
    if (int const left = frame->eventHandlerCount() + frame->timerCount())
        warning = "the editor view left " + std::to_string(left) + " handler(s) registered with the run loop";
    if (!isDestroyed) XDestroyWindow(display, window);
    XCloseDisplay(display);
    return ok;
}

} // namespace zek::vst3host

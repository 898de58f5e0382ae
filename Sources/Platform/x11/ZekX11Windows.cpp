#include "ZekX11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/xcb.h>

// Present from libX11 1.7 on; an older library goes without it, and a lost server then ends the
// process as it always did.
#pragma weak XSetIOErrorExitHandler

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace zek::platform {

namespace {

// Presses closer than this (milliseconds of server time, pixels) make a multiple click.
constexpr Time DoubleClickMs = 400;
constexpr int DoubleClickSlop = 4;
// How long a clipboard owner may take to answer a request or to send the next
// piece of an incremental transfer, and the most text read from it.
constexpr auto ClipboardTimeout = std::chrono::seconds(1);
constexpr std::size_t MaxClipboardBytes = std::size_t(64) << 20;
// Shared-memory squares in flight before the server must have drawn the first one.
constexpr int SharedSquareCount = 8;

// Xlib's error handler is one per process; ours counts the errors of our
// connections and passes the others on to the handler it replaced.
std::mutex TrapMutex;
std::vector<X11WindowSystem::Impl*> TrapSystems;
XErrorHandler OuterHandler = nullptr;
int TrapDepth = 0;

int handleError(Display* display, XErrorEvent* error);

// Our handler is in place while we talk to the server; the host's comes back after.
class ErrorTrap {
public:
    ErrorTrap() {
        std::lock_guard lock(TrapMutex);
        XErrorHandler previous = XSetErrorHandler(handleError);
        if (TrapDepth++ == 0) OuterHandler = previous;
    }
    ~ErrorTrap() {
        std::lock_guard lock(TrapMutex);
        if (--TrapDepth == 0) XSetErrorHandler(OuterHandler);
    }
    ErrorTrap(ErrorTrap const&) = delete;
    ErrorTrap& operator=(ErrorTrap const&) = delete;
};

unsigned translateModifiers(unsigned state) {
    unsigned modifiers = 0;
    if (state & ShiftMask) modifiers |= ModShift;
    if (state & ControlMask) modifiers |= ModCtrl;
    if (state & Mod1Mask) modifiers |= ModAlt;
    return modifiers;
}

// X button numbers: 1 left, 2 middle, 3 right, 4 and 5 the wheel, 8 back, 9 forward.
int translateButton(unsigned button) {
    switch (button) {
    case Button1: return ButtonLeft;
    case Button2: return ButtonMiddle;
    case Button3: return ButtonRight;
    case 8: return ButtonExtra1;
    case 9: return ButtonExtra2;
    default: return 0;
    }
}

int dragButton(unsigned state) {
    if (state & Button1Mask) return ButtonLeft;
    if (state & Button3Mask) return ButtonRight;
    if (state & Button2Mask) return ButtonMiddle;
    return ButtonNone;
}

// The editor's key code of a key symbol; 0 for keys it has no code for.
int translateKey(KeySym sym) {
    struct Entry {
        KeySym sym;
        int code;
    };
    static constexpr Entry Table[] = {
        {XK_Escape, KeyEscape},      {XK_Insert, KeyInsert},     {XK_KP_Insert, KeyInsert},
        {XK_Delete, KeyForwardDelete}, {XK_KP_Delete, KeyForwardDelete}, {XK_BackSpace, KeyBackspace},
        {XK_Tab, KeyTab},            {XK_ISO_Left_Tab, KeyTab},  {XK_Return, KeyReturn},
        {XK_KP_Enter, KeyReturn},    {XK_Home, KeyHome},         {XK_KP_Home, KeyHome},
        {XK_End, KeyEnd},            {XK_KP_End, KeyEnd},        {XK_Prior, KeyPageUp},
        {XK_KP_Prior, KeyPageUp},    {XK_Next, KeyPageDown},     {XK_KP_Next, KeyPageDown},
        {XK_Left, KeyLeft},          {XK_KP_Left, KeyLeft},      {XK_Right, KeyRight},
        {XK_KP_Right, KeyRight},     {XK_Up, KeyUp},             {XK_KP_Up, KeyUp},
        {XK_Down, KeyDown},          {XK_KP_Down, KeyDown},      {XK_KP_Tab, KeyTab},
    };
    for (Entry const& entry : Table)
        if (entry.sym == sym) return entry.code;
    // The keypad's character keys type what they show, as the main row's do. Which symbol a key
    // gives (a digit or a move with Num Lock, '.' or ',' on the decimal key) Xlib has chosen from
    // the key's map and the modifiers; the keypad's character symbols are their ASCII codes in
    // the 0xFF80 block.
    if (sym == XK_KP_Space) return ' ';
    if ((sym >= XK_KP_Multiply && sym <= XK_KP_9) || sym == XK_KP_Equal) return int(sym - 0xFF80);
    // Latin-1 symbols are their characters; others carry a Unicode code point.
    if (sym >= 0x20 && sym <= 0xFF && sym != 0x7F) return int(sym);
    if ((sym & 0xFF000000) == 0x01000000 && (sym & 0xFFFFFF) <= 0xFFFF) return int(sym & 0xFFFF);
    return 0;
}

// Why the X library could not open the display, as ": reason", or nothing where it does not say.
// Xlib gives no reason (errno is whatever its internals left; a server's refusal, such as of a
// wrong cookie, it prints on standard error itself). Its connection library tells a name it cannot
// read, and, asked again, a screen that the display lacks: only a name with a screen can lack it
// (a server that refuses the connection then prints its reason a second time).
std::string whyNotOpened(std::string const& name) {
    char* host = nullptr;
    int number = 0, screen = 0;
    if (!xcb_parse_display(name.c_str(), &host, &number, &screen)) return ": not a display name";
    std::free(host);
    if (screen == 0) return {};
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screen);
    bool const isMissing = xcb_connection_has_error(connection) == XCB_CONN_CLOSED_INVALID_SCREEN;
    xcb_disconnect(connection);
    return isMissing ? ": it has no screen " + std::to_string(screen) : std::string();
}

// Where one 8-bit channel goes in a pixel of the visual.
struct Channel {
    int shift = 0;
    int bits = 8;
    explicit Channel(unsigned long mask = 0) {
        if (!mask) return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask);
    }
    unsigned long place(std::uint8_t value) const {
        unsigned long v = bits <= 8 ? value >> (8 - bits) : (unsigned long)value << (bits - 8);
        return v << shift;
    }
};

} // namespace

class X11Window;
class X11Clipboard;

struct X11WindowSystem::Impl {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    GC gc = nullptr;
    Channel red, green, blue;
    bool hasFixes = false;
    bool isCursorHidden = false;
    int errors = 0;
    // The request number after the last dispatch that left nothing queued or unsent.
    unsigned long quietRequest = 0;

    Atom wmProtocols = 0, wmDeleteWindow = 0, wmState = 0, netWorkarea = 0, netWmWindowType = 0,
         netTypePopupMenu = 0, netTypeDialog = 0, netTypeNormal = 0, motifHints = 0, xembedInfo = 0, netWmName = 0,
         netWmUserTime = 0;

    struct Square {
        XImage* image = nullptr;
        XShmSegmentInfo shm{};
    };
    std::vector<Square> squares;
    bool isShared = false;
    int nextSquare = 0;

    std::unordered_map<Window, X11Window*> windows;

    // Windows of others that hold an embedded window, from its parent up to a child of the
    // root, watched for being mapped, unmapped, reparented and destroyed: how many embedded
    // windows each holds.
    std::unordered_map<Window, int> watched;
    // Requests about windows of others, which may go at any moment: their errors are expected,
    // not counted. The open section runs from quietFrom on; closed ones are [first, end).
    int quietDepth = 0;
    unsigned long quietFrom = 0;
    std::vector<std::pair<unsigned long, unsigned long>> quietRanges;

    // The clipboard: a hidden window owns the selection and receives answers.
    Atom clipboardAtom = 0, utf8String = 0, targets = 0, clipboardProperty = 0, incr = 0;
    Window clipboardWindow = 0;
    std::string clipboardOwned;
    std::unique_ptr<X11Clipboard> clipboard;

    // The window that had the keyboard focus before one of ours took it.
    Window focusBefore = 0;
    Window focusTaker = 0;

    // Where the pointer was at the button event being handled.
    bool hasEventPointer = false;
    Point eventPointer;

    // The last press, to count multiple clicks.
    Window clickWindow = 0;
    int clickButton = 0;
    Time clickTime = 0;
    int clickX = 0, clickY = 0;
    int clickCount = 0;

    ~Impl();
    bool setUpSquares(bool allowShared);
    void freeSquares();
    Square& takeSquare();
    Window createWindow(Window parent, Rect const& frame, bool overrideRedirect);
    Window topLevelClient(Window window) const;
    int stackIndex(Window window) const;
    // Handles one event; whether it reached a client.
    bool handle(XEvent& event);
    // Hands an event of a watched window to the embedded windows it holds; whether one of
    // them reported it.
    bool handleWatched(XEvent const& event);
    // The host's window that holds the embedded window an own window belongs to, through its
    // owners; 0 for none.
    Window hostWindowOf(X11Window const& window) const;
    // The host's top-level window that holds embedded has a new WM_TRANSIENT_FOR: the own windows
    // that stay with it name it again and come back above it, in their order.
    void renewTransients(X11Window const& embedded);
    void watch(Window window);
    void unwatch(Window window);
    void beginQuiet();
    void endQuiet();
    bool isQuiet(unsigned long serial) const;
    std::vector<Screen> queryScreens() const;
    // Answers another client's request for the selection we own.
    void answerSelectionRequest(XSelectionRequestEvent const& request);
    bool ownsClipboard() const;
    // Fetches the CLIPBOARD as UTF-8 text, in one piece or incrementally (INCR);
    // false when nobody answers in time.
    bool fetchClipboard(std::string& text);
    // Reads the transferred text from the clipboard window's property.
    bool readTransfer(std::string& bytes);
    // Takes the first event that matches from the queue, waiting up to the
    // clipboard's timeout for it.
    bool waitForClipboardEvent(Bool (*matches)(Display*, XEvent*, XPointer), XEvent& event);
};

class X11Window : public NativeWindow {
public:
    X11Window(X11WindowSystem::Impl& system, WindowClient& client, Window id, Window parent, Rect frame,
              WindowLevel level, bool isPopup, Window owner = 0)
        : system_(system), client_(&client), id_(id), parent_(parent), owner_(owner), frame_(frame),
          level_(level), isPopup_(isPopup) {
        system_.windows[id_] = this;
    }
    ~X11Window() override {
        ErrorTrap trap;
        if (system_.focusTaker == id_) setKeyFocus(false);
        system_.windows.erase(id_);
        unwatchAncestors();
        if (!isDead_) XDestroyWindow(system_.display, id_);
        XFlush(system_.display);
    }

    bool isEmbedded() const override { return parent_ != 0; }

    Rect getFrame() const override {
        if (!isEmbedded()) return frame_;
        ErrorTrap trap;
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(system_.display, id_, system_.root, 0, 0, &x, &y, &child);
        return {double(x), double(y), frame_.width, frame_.height};
    }

    void setFrame(Rect const& frame) override {
        ErrorTrap trap;
        frame_.width = std::max(1.0, frame.width);
        frame_.height = std::max(1.0, frame.height);
        if (isEmbedded()) {
            XResizeWindow(system_.display, id_, unsigned(frame_.width), unsigned(frame_.height));
        } else {
            frame_.x = frame.x;
            frame_.y = frame.y;
            XMoveResizeWindow(system_.display, id_, int(frame_.x), int(frame_.y), unsigned(frame_.width),
                              unsigned(frame_.height));
            setSizeHints();
        }
        XFlush(system_.display);
    }

    void setLevel(WindowLevel level) override {
        if (!isEmbedded()) level_ = level;
    }

    void orderFront(bool makeKey) override {
        ErrorTrap trap;
        bool const isShownAgain = isWithdrawn_;
        if (isWithdrawn_) {
            // Where it was hidden, whatever a manager did with it meanwhile.
            isWithdrawn_ = false;
            XMoveWindow(system_.display, id_, int(frame_.x), int(frame_.y));
            setSizeHints();
            shownRequest_ = NextRequest(system_.display);
        }
        // A window that took the key focus before it was shown keeps it, and one that had the
        // keyboard as it hid takes it back.
        wantsFocus_ = (makeKey && !isPopup_) || system_.focusTaker == id_ || (isShownAgain && hadFocus_);
        hadFocus_ = false;
        // The others ask a manager not to give them the keyboard as they map (a user time of 0),
        // which would take it from the window that has it, or had it before the host hid us.
        if (!isOverride_ && !isEmbedded()) {
            if (wantsFocus_) {
                XDeleteProperty(system_.display, id_, system_.netWmUserTime);
            } else {
                long const never = 0;
                XChangeProperty(system_.display, id_, system_.netWmUserTime, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<unsigned char const*>(&never), 1);
            }
        }
        XMapRaised(system_.display, id_);
        // Windows of higher levels stay above.
        for (WindowLevel level : {WindowLevel::ModalPanel, WindowLevel::PopupMenu})
            if (level > level_)
                for (auto const& [id, window] : system_.windows)
                    if (window->level_ == level && !window->isEmbedded() && window->isMapped_)
                        XRaiseWindow(system_.display, id);
        if (wantsFocus_ && isMapped_) focus();
        XFlush(system_.display);
    }

    void orderOut() override {
        if (isEmbedded() || isDead_) return;
        ErrorTrap trap;
        // Whether it has the keyboard, as the server says and as last reported or taken: a
        // window a manager handed it to as another of ours hid is not asked.
        if (!isWithdrawn_) {
            Window current = 0;
            int revert = 0;
            XGetInputFocus(system_.display, &current, &revert);
            hadFocus_ = current == id_ && (isActive_ || system_.focusTaker == id_);
        }
        // Withdrawn, not only unmapped: a manager then lets it go rather than keep it as iconic.
        XWithdrawWindow(system_.display, id_, system_.screen);
        isWithdrawn_ = true;
        // Unmapped from now on: a focus asked for before it maps again would fail.
        isMapped_ = false;
        XFlush(system_.display);
    }

    bool isBelow(NativeWindow const& other) const override {
        ErrorTrap trap;
        auto const& that = static_cast<X11Window const&>(other);
        if (level_ != that.level_) return level_ < that.level_;
        return system_.stackIndex(id_) < system_.stackIndex(that.id_);
    }

    void setTitle(std::string const& title) override {
        if (isEmbedded() || isDead_) return;
        ErrorTrap trap;
        if (title.empty()) {
            XDeleteProperty(system_.display, id_, XA_WM_NAME);
            XDeleteProperty(system_.display, id_, system_.netWmName);
        } else {
            // The name in both forms: WM_NAME for every manager, _NET_WM_NAME as UTF-8.
            XTextProperty name{};
            char* text = const_cast<char*>(title.c_str());
            if (Xutf8TextListToTextProperty(system_.display, &text, 1, XStdICCTextStyle, &name) >= Success) {
                XSetWMName(system_.display, id_, &name);
                XFree(name.value);
            }
            XChangeProperty(system_.display, id_, system_.netWmName, system_.utf8String, 8, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(title.data()), int(title.size()));
        }
        XFlush(system_.display);
    }

    void invalidateSquare(int column, int row) override {
        if (isDead_) return;
        ErrorTrap trap;
        // With no background, clearing only makes the server send an expose.
        XClearArea(system_.display, id_, column * SquareSize, row * SquareSize, SquareSize, SquareSize, True);
        XFlush(system_.display);
    }

    void orphan() override { client_ = &orphanClient(); }

    void blitSquare(int column, int row, std::uint8_t const* pixels, int rowBytes) override {
        int const x = column * SquareSize, y = row * SquareSize;
        int const width = std::min(SquareSize, int(frame_.width) - x);
        int const height = std::min(SquareSize, int(frame_.height) - y);
        if (isDead_ || width <= 0 || height <= 0 || x < 0 || y < 0) return;
        ErrorTrap trap;
        X11WindowSystem::Impl::Square& square = system_.takeSquare();
        XImage* image = square.image;
        bool const isFast = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                            std::endian::native == std::endian::little;
        for (int j = 0; j < height; ++j) {
            std::uint8_t const* source = pixels + std::size_t(j) * rowBytes;
            auto* target = reinterpret_cast<std::uint32_t*>(image->data + std::size_t(j) * image->bytes_per_line);
            for (int i = 0; i < width; ++i, source += BytesPerPixel) {
                unsigned long value =
                    system_.red.place(source[0]) | system_.green.place(source[1]) | system_.blue.place(source[2]);
                if (isFast)
                    target[i] = std::uint32_t(value);
                else
                    XPutPixel(image, i, j, value);
            }
        }
        if (system_.isShared)
            XShmPutImage(system_.display, id_, system_.gc, image, 0, 0, x, y, unsigned(width), unsigned(height),
                         False);
        else
            XPutImage(system_.display, id_, system_.gc, image, 0, 0, x, y, unsigned(width), unsigned(height));
    }

    void setKeyFocus(bool isTaken) override {
        ErrorTrap trap;
        if (isTaken) {
            if (system_.focusTaker == id_) return;
            if (!system_.focusTaker) {
                int revert = 0;
                XGetInputFocus(system_.display, &system_.focusBefore, &revert);
            }
            system_.focusTaker = id_;
            wantsFocus_ = true;
            focus();
        } else if (system_.focusTaker == id_) {
            wantsFocus_ = false;
            Window current = 0;
            int revert = 0;
            XGetInputFocus(system_.display, &current, &revert);
            // Someone else took the focus meanwhile: leave it there.
            if (current == id_)
                XSetInputFocus(system_.display, system_.focusBefore ? system_.focusBefore : PointerRoot,
                               RevertToPointerRoot, CurrentTime);
            system_.focusTaker = 0;
            system_.focusBefore = 0;
        }
        XFlush(system_.display);
    }

    Window id() const { return id_; }
    Window owner() const { return owner_; }
    Window parent() const { return parent_; }
    // Made to bypass the manager (popups and menus), which then takes no hints from it.
    void setIsOverride(bool isOverride) { isOverride_ = isOverride; }
    bool isMapped() const { return isMapped_; }

    // An embedded window is seen only while every window that holds it is mapped, and a child
    // hears nothing when an ancestor unmaps: the ancestors are watched, again whenever one of
    // them moves to another parent (a manager reparents a top-level as it maps or lets it go).
    void watchAncestors() {
        if (!isEmbedded()) return;
        unwatchAncestors();
        system_.beginQuiet();
        for (Window current = parent_; current && current != system_.root;) {
            // The system's own windows report to their own clients.
            if (!system_.windows.contains(current)) {
                ancestors_.push_back(current);
                system_.watch(current);
            }
            Window rootOut = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(system_.display, current, &rootOut, &parent, &children, &count)) break;
            if (children) XFree(children);
            current = parent;
        }
        system_.endQuiet();
    }
    void unwatchAncestors() {
        if (ancestors_.empty()) return;
        system_.beginQuiet();
        for (Window ancestor : ancestors_)
            system_.unwatch(ancestor);
        ancestors_.clear();
        system_.endQuiet();
    }
    bool isHeldBy(Window ancestor) const {
        return std::find(ancestors_.begin(), ancestors_.end(), ancestor) != ancestors_.end();
    }
    void forgetAncestor(Window ancestor) { std::erase(ancestors_, ancestor); }
    // Asks the server whether the window can be seen (the answer follows every watch asked
    // before, so no change slips between them) and reports a change; whether it did.
    bool checkShown() {
        if (!isEmbedded() || isDead_) return false;
        system_.beginQuiet();
        XWindowAttributes attributes{};
        bool const isShown =
            XGetWindowAttributes(system_.display, id_, &attributes) && attributes.map_state == IsViewable;
        system_.endQuiet();
        if (isShown == isShown_) return false;
        isShown_ = isShown;
        client_->windowShown(isShown);
        return true;
    }

    // Returns whether the event reached the client. The client may destroy the
    // window, so its call comes last.
    bool handle(XEvent& event) {
        Display* display = system_.display;
        switch (event.type) {
        case Expose:
            client_->windowPaint(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
            return true;
        case ButtonPress:
        case ButtonRelease: {
            XButtonEvent const& b = event.xbutton;
            unsigned const modifiers = translateModifiers(b.state);
            if (b.button == Button4 || b.button == Button5) {
                if (event.type == ButtonRelease) return false;
                client_->windowWheel(b.button == Button4 ? 1.0 : -1.0, modifiers);
                return true;
            }
            int const button = translateButton(b.button);
            if (!button) return false;
            bool const isDown = event.type == ButtonPress;
            if (isDown) {
                bool const isRepeat = system_.clickWindow == id_ && system_.clickButton == button &&
                                      b.time - system_.clickTime <= DoubleClickMs &&
                                      std::abs(b.x - system_.clickX) <= DoubleClickSlop &&
                                      std::abs(b.y - system_.clickY) <= DoubleClickSlop;
                system_.clickCount = isRepeat ? system_.clickCount + 1 : 1;
                system_.clickWindow = id_;
                system_.clickButton = button;
                system_.clickTime = b.time;
                system_.clickX = b.x;
                system_.clickY = b.y;
            }
            int const count = system_.clickWindow == id_ && system_.clickButton == button ? system_.clickCount : 1;
            client_->windowButton(button, isDown, count, modifiers);
            return true;
        }
        case MotionNotify: {
            // Only the newest of a run of moves matters: positions are read when handled.
            XEvent next;
            if (XEventsQueued(display, QueuedAlready) > 0) {
                XPeekEvent(display, &next);
                if (next.type == MotionNotify && next.xmotion.window == id_) return false;
            }
            client_->windowMove(dragButton(event.xmotion.state), translateModifiers(event.xmotion.state));
            return true;
        }
        case LeaveNotify:
            if (event.xcrossing.detail == NotifyInferior || event.xcrossing.mode != NotifyNormal) return false;
            client_->windowExit();
            return true;
        case KeyPress: {
            char text[8];
            KeySym sym = NoSymbol;
            XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
            int const code = translateKey(sym);
            if (code && client_->windowKey(code, translateModifiers(event.xkey.state))) return true;
            // Keys the editor leaves go to the host's window, as they would without us, from
            // every window of ours. A key a client sent is the host's already (Ardour sends its
            // window's keys on to the editor): sent back, it would bounce between the two for good.
            if (Window const host = system_.hostWindowOf(*this); host && !event.xkey.send_event) {
                XEvent copy = event;
                copy.xkey.window = host;
                copy.xkey.subwindow = None;
                system_.beginQuiet();
                XSendEvent(display, host, True, KeyPressMask, &copy);
                system_.endQuiet();
            }
            return code != 0;
        }
        case FocusIn:
        case FocusOut: {
            // Keyboard grabs (a manager switching windows) and the pointer's focus
            // under a root focus come and go without the window being chosen.
            XFocusChangeEvent const& f = event.xfocus;
            if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyPointer ||
                f.detail == NotifyInferior)
                return false;
            bool const isActive = event.type == FocusIn;
            if (!isActive) {
                // A focus handed on and taken back (one edit field to the next) leaves a
                // loss behind that is over by now.
                Window current = 0;
                int revert = 0;
                XGetInputFocus(system_.display, &current, &revert);
                if (current == id_) return false;
                // So does hiding a window that keeps the focus and showing it again before the
                // loss is handled: it takes the focus back as it maps.
                if (wantsFocus_ && f.serial < shownRequest_) return false;
            }
            if (isActive == isActive_) return false;
            isActive_ = isActive;
            client_->windowActivated(isActive);
            return true;
        }
        case ConfigureNotify:
            frame_.width = event.xconfigure.width;
            frame_.height = event.xconfigure.height;
            // Only synthetic notices carry root coordinates under a reparenting manager.
            if (!isEmbedded() && (event.xconfigure.send_event || !isManaged_)) {
                frame_.x = event.xconfigure.x;
                frame_.y = event.xconfigure.y;
            }
            return false;
        case ReparentNotify:
            if (isEmbedded()) {
                // The host moved the editor into another of its windows.
                parent_ = event.xreparent.parent;
                watchAncestors();
                return checkShown();
            }
            isManaged_ = event.xreparent.parent != system_.root;
            return false;
        case MapNotify:
            isMapped_ = true;
            if (wantsFocus_) focus();
            return checkShown();
        case UnmapNotify:
            isMapped_ = false;
            return checkShown();
        case DestroyNotify:
            if (event.xdestroywindow.window != id_) return false;
            isDead_ = true;
            return reportClosed();
        case ClientMessage:
            if (event.xclient.message_type == system_.wmProtocols &&
                Atom(event.xclient.data.l[0]) == system_.wmDeleteWindow)
                return reportClosed();
            return false;
        default:
            return false;
        }
    }

    void setSizeHints() {
        XSizeHints hints{};
        hints.flags = USPosition | USSize | PPosition | PSize;
        hints.x = int(frame_.x);
        hints.y = int(frame_.y);
        hints.width = int(frame_.width);
        hints.height = int(frame_.height);
        XSetWMNormalHints(system_.display, id_, &hints);
    }

private:
    void focus() {
        if (isMapped_) XSetInputFocus(system_.display, id_, RevertToParent, CurrentTime);
    }
    bool reportClosed() {
        if (isClosed_) return false;
        isClosed_ = true;
        client_->windowClosed();
        return true;
    }

    X11WindowSystem::Impl& system_;
    WindowClient* client_;
    Window id_;
    Window parent_;
    // An own window's owner (one of this system's windows), 0 for none.
    Window owner_;
    Rect frame_;
    WindowLevel level_;
    bool isPopup_;
    bool isOverride_ = false;
    bool isMapped_ = false;
    bool isManaged_ = false;
    bool wantsFocus_ = false;
    // Holds the system's keyboard focus, as last reported.
    bool isActive_ = false;
    bool isDead_ = false;
    bool isClosed_ = false;
    // Hidden by orderOut; the first request of the latest orderFront that showed it again.
    bool isWithdrawn_ = false;
    unsigned long shownRequest_ = 0;
    // Had the keyboard as it was hidden.
    bool hadFocus_ = false;
    // Embedded: the watched windows that hold it, and whether it could be seen when last asked.
    std::vector<Window> ancestors_;
    bool isShown_ = true;
};


// The framework's clipboard on the CLIPBOARD selection: one item with one UTF-8
// text flavour. What the program puts is owned by the hidden window and handed to
// whoever asks; what others own is fetched at synchronize.
class X11Clipboard final : public Clipboard {
public:
    explicit X11Clipboard(X11WindowSystem::Impl& system) : system_(system) {}

    bool clear() override {
        std::lock_guard lock(mutex_);
        return own(std::string());
    }
    void synchronize() override {
        std::lock_guard lock(mutex_);
        if (system_.ownsClipboard()) {
            text_ = system_.clipboardOwned;
            hasText_ = true;
            return;
        }
        hasText_ = system_.fetchClipboard(text_);
    }
    int getItemCount() override {
        std::lock_guard lock(mutex_);
        return hasText_ ? 1 : 0;
    }
    int getFlavourCount(int item) override {
        std::lock_guard lock(mutex_);
        return hasText_ && item == 1 ? 1 : 0;
    }
    ClipboardFlavour getFlavourKind(int item, int flavour) override {
        std::lock_guard lock(mutex_);
        return hasText_ && item == 1 && flavour == 0 ? ClipboardFlavour::UTF8Text : ClipboardFlavour::Other;
    }
    bool copyFlavour(int item, int flavour, ClipboardSink sink, void* context) override {
        std::lock_guard lock(mutex_);
        if (!hasText_ || item != 1 || flavour != 0) return false;
        sink(context, reinterpret_cast<unsigned char const*>(text_.data()), text_.size());
        return true;
    }
    bool putFlavour(int item, ClipboardFlavour kind, void const* data, unsigned long size) override {
        std::lock_guard lock(mutex_);
        // One text item: a second item or another kind has nowhere to go.
        if (item != 1 || (kind != ClipboardFlavour::UTF8Text && kind != ClipboardFlavour::PlainText)) return false;
        return own(std::string(static_cast<char const*>(data), size));
    }

private:
    bool own(std::string text) {
        ErrorTrap trap;
        system_.clipboardOwned = std::move(text);
        XSetSelectionOwner(system_.display, system_.clipboardAtom, system_.clipboardWindow, CurrentTime);
        const bool isOwner = system_.ownsClipboard();
        text_ = system_.clipboardOwned;
        hasText_ = isOwner;
        XFlush(system_.display);
        return isOwner;
    }

    X11WindowSystem::Impl& system_;
    std::mutex mutex_;
    std::string text_;
    bool hasText_ = false;
};

namespace {

int handleError(Display* display, XErrorEvent* error) {
    for (X11WindowSystem::Impl* system : TrapSystems)
        if (system->display == display) {
            if (!system->isQuiet(error->serial)) ++system->errors;
            return 0;
        }
    return OuterHandler ? OuterHandler(display, error) : 0;
}

} // namespace

X11WindowSystem::Impl::~Impl() {
    if (!display) return;
    {
        ErrorTrap trap;
        if (clipboardWindow) XDestroyWindow(display, clipboardWindow);
        if (isCursorHidden && hasFixes) XFixesShowCursor(display, root);
        freeSquares();
        if (gc) XFreeGC(display, gc);
        XCloseDisplay(display);
    }
    std::lock_guard lock(TrapMutex);
    std::erase(TrapSystems, this);
}

bool X11WindowSystem::Impl::setUpSquares(bool allowShared) {
    int const before = errors;
    if (allowShared && XShmQueryExtension(display)) {
        isShared = true;
        squares.resize(SharedSquareCount);
        for (Square& square : squares) {
            square.image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &square.shm,
                                           SquareSize, SquareSize);
            if (!square.image) {
                errors = before + 1;
                break;
            }
            square.shm.shmid =
                shmget(IPC_PRIVATE, std::size_t(square.image->bytes_per_line) * SquareSize, IPC_CREAT | 0600);
            if (square.shm.shmid < 0) {
                errors = before + 1;
                break;
            }
            square.shm.shmaddr = square.image->data = static_cast<char*>(shmat(square.shm.shmid, nullptr, 0));
            square.shm.readOnly = False;
            bool const isAttached = square.shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &square.shm);
            if (square.shm.shmaddr == reinterpret_cast<char*>(-1)) square.shm.shmaddr = square.image->data = nullptr;
            if (!isAttached) {
                errors = before + 1;
                break;
            }
        }
        // A remote server cannot attach our memory: it says so asynchronously.
        XSync(display, False);
        for (Square& square : squares)
            if (square.shm.shmid > 0) shmctl(square.shm.shmid, IPC_RMID, nullptr);
        if (errors == before) return true;
        freeSquares();
        errors = before;
    }
    isShared = false;
    squares.resize(1);
    auto* data = static_cast<char*>(std::calloc(std::size_t(SquareSize) * SquareSize, 4));
    squares[0].image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, data, SquareSize, SquareSize, 32, 0);
    if (!squares[0].image) {
        std::free(data);
        squares.clear();
        return false;
    }
    return true;
}

void X11WindowSystem::Impl::freeSquares() {
    if (isShared) XSync(display, False);
    for (Square& square : squares) {
        if (!square.image) continue;
        if (isShared) {
            if (square.shm.shmaddr) {
                XShmDetach(display, &square.shm);
                shmdt(square.shm.shmaddr);
            }
            square.image->data = nullptr;
        }
        XDestroyImage(square.image);
    }
    if (isShared) XSync(display, False);
    squares.clear();
    nextSquare = 0;
}

X11WindowSystem::Impl::Square& X11WindowSystem::Impl::takeSquare() {
    if (nextSquare == int(squares.size())) {
        // The server may still read the squares sent earlier: wait before reusing one.
        if (isShared) XSync(display, False);
        nextSquare = 0;
    }
    return squares[std::size_t(nextSquare++)];
}

Window X11WindowSystem::Impl::createWindow(Window parent, Rect const& frame, bool overrideRedirect) {
    XSetWindowAttributes attributes{};
    // No background: exposed areas keep their pixels until the squares are blitted.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.colormap = colormap;
    attributes.override_redirect = overrideRedirect ? True : False;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            LeaveWindowMask | StructureNotifyMask | FocusChangeMask;
    return XCreateWindow(display, parent, int(frame.x), int(frame.y), unsigned(std::max(1.0, frame.width)),
                         unsigned(std::max(1.0, frame.height)), 0, depth, InputOutput, visual,
                         CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask, &attributes);
}

// The window a manager knows as the top-level of window: the highest ancestor
// with WM_STATE, else the child of the root it lies in.
Window X11WindowSystem::Impl::topLevelClient(Window window) const {
    Window client = 0, current = window;
    while (current && current != root) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, current, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            type != None)
            client = current;
        if (data) XFree(data);
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned childCount = 0;
        if (!XQueryTree(display, current, &rootOut, &parent, &children, &childCount)) return client;
        if (children) XFree(children);
        if (parent == root && !client) client = current;
        current = parent;
    }
    return client;
}

// Position of the window's top-level frame among the root's children, bottom first.
int X11WindowSystem::Impl::stackIndex(Window window) const {
    Window current = window, top = window;
    while (current && current != root) {
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned childCount = 0;
        if (!XQueryTree(display, current, &rootOut, &parent, &children, &childCount)) break;
        if (children) XFree(children);
        top = current;
        current = parent;
    }
    Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned childCount = 0;
    int index = -1;
    if (XQueryTree(display, root, &rootOut, &parent, &children, &childCount)) {
        for (unsigned i = 0; i < childCount; ++i)
            if (children[i] == top) index = int(i);
        if (children) XFree(children);
    }
    return index;
}

bool X11WindowSystem::Impl::handle(XEvent& event) {
    // A new keyboard map (another layout, a key remapped): the keys' symbols follow it.
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return false;
    }
    if (event.xany.window == clipboardWindow && clipboardWindow) {
        if (event.type == SelectionRequest) answerSelectionRequest(event.xselectionrequest);
        if (event.type == SelectionClear) clipboardOwned.clear();
        return false;
    }
    auto found = windows.find(event.xany.window);
    if (found == windows.end()) return handleWatched(event);
    // A press or release acts where it happened. Moves read the pointer when they are
    // handled: a move queued before the editor warped the pointer would jump back.
    hasEventPointer = event.type == ButtonPress || event.type == ButtonRelease;
    if (hasEventPointer) eventPointer = {double(event.xbutton.x_root), double(event.xbutton.y_root)};
    const bool isHandled = found->second->handle(event);
    hasEventPointer = false;
    return isHandled;
}

bool X11WindowSystem::Impl::handleWatched(XEvent const& event) {
    Window const watchedWindow = event.xany.window;
    if (!watched.contains(watchedWindow)) return false;
    std::vector<Window> holders;
    for (auto const& [id, window] : windows)
        if (window->isHeldBy(watchedWindow)) holders.push_back(id);
    bool isReported = false;
    // A client may destroy windows as it hears of one: each is looked up again.
    for (Window id : holders) {
        auto found = windows.find(id);
        if (found == windows.end()) continue;
        X11Window& window = *found->second;
        switch (event.type) {
        case DestroyNotify:
            window.forgetAncestor(watchedWindow);
            break;
        case ReparentNotify:
            window.watchAncestors();
            isReported = window.checkShown() || isReported;
            break;
        case MapNotify:
        case UnmapNotify:
            isReported = window.checkShown() || isReported;
            break;
        case PropertyNotify:
            if (event.xproperty.atom == XA_WM_TRANSIENT_FOR) renewTransients(window);
            break;
        default:
            break;
        }
    }
    if (event.type == DestroyNotify) watched.erase(watchedWindow);
    return isReported;
}

Window X11WindowSystem::Impl::hostWindowOf(X11Window const& window) const {
    X11Window const* current = &window;
    // The count bounds a cycle.
    for (std::size_t depth = 0; current && depth <= windows.size(); ++depth) {
        if (current->isEmbedded()) return current->parent();
        auto found = windows.find(current->owner());
        current = found == windows.end() ? nullptr : found->second;
    }
    return 0;
}

void X11WindowSystem::Impl::renewTransients(X11Window const& embedded) {
    // A manager may drop the windows transient for a window whose own hint it reads again (openbox
    // then leaves them behind the host's main window when the user clicks it). Each own window that
    // stays with this top-level names its owner again, owners before the windows they own, which
    // the manager reads as new hints.
    // How many owners lead from a window to the embedded one; 0 for one that does not stay with it.
    auto const depthOf = [&](X11Window const& window) {
        Window owner = window.owner();
        // The count bounds a cycle.
        for (std::size_t depth = 1; owner && depth <= windows.size(); ++depth) {
            auto found = windows.find(owner);
            if (found == windows.end()) return std::size_t(0);
            if (found->second == &embedded) return depth;
            owner = found->second->owner();
        }
        return std::size_t(0);
    };
    std::vector<std::pair<std::size_t, X11Window*>> owned;
    for (auto const& [id, window] : windows)
        if (std::size_t const depth = window->isEmbedded() ? 0 : depthOf(*window))
            owned.emplace_back(depth, window);
    if (owned.empty()) return;
    std::sort(owned.begin(), owned.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    beginQuiet();
    Window const top = topLevelClient(embedded.id());
    endQuiet();
    std::vector<std::pair<int, X11Window*>> shown;
    for (auto const& [depth, window] : owned) {
        // Windows owned by another of ours stay transient for it.
        Window const target = depth == 1 ? top : window->owner();
        if (target) XSetTransientForHint(display, window->id(), target);
        if (window->isMapped()) shown.emplace_back(stackIndex(window->id()), window);
    }
    // Above the host's windows again, in the order they had among themselves.
    std::sort(shown.begin(), shown.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    for (auto const& [index, window] : shown)
        XRaiseWindow(display, window->id());
    XFlush(display);
}

void X11WindowSystem::Impl::watch(Window window) {
    // Property changes tell when the host makes its top-level transient for another window.
    if (watched[window]++ == 0) XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
}

void X11WindowSystem::Impl::unwatch(Window window) {
    auto found = watched.find(window);
    if (found == watched.end() || --found->second > 0) return;
    XSelectInput(display, window, NoEventMask);
    watched.erase(found);
}

void X11WindowSystem::Impl::beginQuiet() {
    if (quietDepth++ == 0) quietFrom = NextRequest(display);
}

void X11WindowSystem::Impl::endQuiet() {
    if (--quietDepth > 0) return;
    // Errors come in the order of their requests: a range the server is past brings none.
    unsigned long const handled = LastKnownRequestProcessed(display);
    std::erase_if(quietRanges, [handled](auto const& range) { return range.second <= handled + 1; });
    if (NextRequest(display) > quietFrom) quietRanges.emplace_back(quietFrom, NextRequest(display));
    quietFrom = 0;
}

bool X11WindowSystem::Impl::isQuiet(unsigned long serial) const {
    if (quietDepth > 0 && serial >= quietFrom) return true;
    return std::any_of(quietRanges.begin(), quietRanges.end(),
                       [serial](auto const& range) { return serial >= range.first && serial < range.second; });
}

std::vector<Screen> X11WindowSystem::Impl::queryScreens() const {
    ErrorTrap trap;
    std::vector<Screen> screens;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                Rect const bounds{double(monitors[i].x), double(monitors[i].y), double(monitors[i].width),
                                  double(monitors[i].height)};
                if (bounds.width < 1 || bounds.height < 1) continue;
                auto at = monitors[i].primary ? screens.begin() : screens.end();
                screens.insert(at, Screen{bounds, bounds});
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (screens.empty()) {
        Rect const bounds{0, 0, double(DisplayWidth(display, screen)), double(DisplayHeight(display, screen))};
        screens.push_back({bounds, bounds});
    }
    // The manager's work area spans the desktop; each monitor keeps its part.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, netWorkarea, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4) {
        auto const* area = reinterpret_cast<long const*>(data);
        for (Screen& s : screens) {
            double const left = std::max(s.bounds.x, double(area[0]));
            double const top = std::max(s.bounds.y, double(area[1]));
            double const right = std::min(s.bounds.x + s.bounds.width, double(area[0] + area[2]));
            double const bottom = std::min(s.bounds.y + s.bounds.height, double(area[1] + area[3]));
            if (right > left && bottom > top) s.workArea = {left, top, right - left, bottom - top};
        }
    }
    if (data) XFree(data);
    return screens;
}

bool X11WindowSystem::Impl::ownsClipboard() const {
    return XGetSelectionOwner(display, clipboardAtom) == clipboardWindow;
}

void X11WindowSystem::Impl::answerSelectionRequest(XSelectionRequestEvent const& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Obsolete clients name no property: the target stands for it.
    Atom const property = request.property != None ? request.property : request.target;
    reply.property = None;
    if (request.selection == clipboardAtom && ownsClipboard()) {
        if (request.target == targets) {
            Atom const offered[] = {targets, utf8String, XA_STRING};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(offered), 3);
            reply.property = property;
        } else if (request.target == utf8String || request.target == XA_STRING) {
            std::string text = clipboardOwned;
            if (request.target == XA_STRING) {
                // Latin-1 for old clients: characters beyond it become '?'.
                std::string latin;
                for (std::size_t i = 0; i < text.size();) {
                    unsigned char const c = static_cast<unsigned char>(text[i]);
                    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
                    unsigned code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
                    for (int k = 1; k < length && i + std::size_t(k) < text.size(); ++k)
                        code = (code << 6) | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
                    latin += code <= 0xFF ? char(code) : '?';
                    i += std::size_t(length);
                }
                text = std::move(latin);
            }
            XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(text.data()), int(text.size()));
            reply.property = property;
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

namespace {

// Selects the clipboard window's notice of a new value of the transfer property.
Bool isNewTransferValue(Display*, XEvent* event, XPointer arg) {
    auto const* system = reinterpret_cast<X11WindowSystem::Impl const*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == system->clipboardWindow &&
           event->xproperty.atom == system->clipboardProperty && event->xproperty.state == PropertyNewValue;
}

Bool isSelectionAnswer(Display*, XEvent* event, XPointer arg) {
    auto const* system = reinterpret_cast<X11WindowSystem::Impl const*>(arg);
    return event->type == SelectionNotify && event->xselection.requestor == system->clipboardWindow;
}

} // namespace

bool X11WindowSystem::Impl::waitForClipboardEvent(Bool (*matches)(Display*, XEvent*, XPointer), XEvent& event) {
    // Only the event looked for is taken from the queue; the windows' events stay
    // for their dispatch.
    auto const deadline = std::chrono::steady_clock::now() + ClipboardTimeout;
    while (!XCheckIfEvent(display, &event, matches, reinterpret_cast<XPointer>(this))) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(left.count()));
        XEventsQueued(display, QueuedAfterReading);
    }
    return true;
}

bool X11WindowSystem::Impl::fetchClipboard(std::string& text) {
    ErrorTrap trap;
    text.clear();
    if (XGetSelectionOwner(display, clipboardAtom) == None) return false;
    for (Atom target : {utf8String, Atom(XA_STRING)}) {
        XDeleteProperty(display, clipboardWindow, clipboardProperty);
        XConvertSelection(display, clipboardAtom, target, clipboardProperty, clipboardWindow, CurrentTime);
        XFlush(display);
        XEvent event;
        if (!waitForClipboardEvent(isSelectionAnswer, event)) return false;
        if (event.xselection.property == None) continue;
        std::string bytes;
        if (!readTransfer(bytes)) continue;
        if (target == XA_STRING) {
            // Latin-1 to UTF-8.
            for (unsigned char const c : bytes) {
                if (c < 0x80) {
                    text += char(c);
                } else {
                    text += char(0xC0 | (c >> 6));
                    text += char(0x80 | (c & 0x3F));
                }
            }
        } else {
            text = std::move(bytes);
        }
        return true;
    }
    return false;
}

bool X11WindowSystem::Impl::readTransfer(std::string& bytes) {
    // Reads the property (deleting it, which asks an incremental owner for the
    // next piece); false when it is missing or not 8-bit text.
    auto take = [&](std::string& into, bool& isIncremental) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool const isRead = XGetWindowProperty(display, clipboardWindow, clipboardProperty, 0, 0x1000000, True,
                                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                            type != None;
        isIncremental = isRead && type == incr;
        bool const isText = isRead && !isIncremental && format == 8;
        if (isText) into.append(reinterpret_cast<char const*>(data), count);
        if (data) XFree(data);
        return isText || isIncremental;
    };
    // The owner's answer came after its notices of the property so far: none of
    // them announces a piece.
    XEvent event;
    while (XCheckIfEvent(display, &event, isNewTransferValue, reinterpret_cast<XPointer>(this))) {
    }
    bool isIncremental = false;
    if (!take(bytes, isIncremental)) return false;
    if (!isIncremental) return true;
    // Pieces follow, each announced by a new value, until an empty one.
    for (;;) {
        if (!waitForClipboardEvent(isNewTransferValue, event)) return false;
        std::size_t const before = bytes.size();
        bool isPieceIncremental = false;
        if (!take(bytes, isPieceIncremental) || isPieceIncremental) return false;
        if (bytes.size() == before) return true;
        // A peer that never ends its transfer does not take all memory.
        if (bytes.size() > MaxClipboardBytes) return false;
    }
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11WindowSystem::~X11WindowSystem() = default;

std::unique_ptr<X11WindowSystem> X11WindowSystem::open(char const* displayName, bool allowSharedMemory,
                                                       std::string* whyNot) {
    std::string const name = XDisplayName(displayName);
    auto fail = [&](std::string const& reason) {
        if (whyNot) *whyNot = reason;
        return nullptr;
    };
    if (name.empty()) return fail("DISPLAY is not set");
    Display* display = XOpenDisplay(displayName);
    if (!display) return fail("cannot connect to the X display \"" + name + "\"" + whyNotOpened(name));
    // Xlib's default ends the process when the server goes away: the host's process, which is the
    // host's to end. The connection stays broken instead, its calls doing nothing.
    if (XSetIOErrorExitHandler) XSetIOErrorExitHandler(display, [](Display*, void*) {}, nullptr);
    auto impl = std::make_unique<Impl>();
    impl->display = display;
    {
        std::lock_guard lock(TrapMutex);
        TrapSystems.push_back(impl.get());
    }
    ErrorTrap trap;
    impl->screen = DefaultScreen(display);
    impl->root = RootWindow(display, impl->screen);
    impl->visual = DefaultVisual(display, impl->screen);
    impl->depth = DefaultDepth(display, impl->screen);
    impl->colormap = DefaultColormap(display, impl->screen);
    if (impl->visual->c_class != TrueColor || impl->depth < 15)
        return fail("the X display \"" + name + "\" has no true-colour visual");
    impl->red = Channel(impl->visual->red_mask);
    impl->green = Channel(impl->visual->green_mask);
    impl->blue = Channel(impl->visual->blue_mask);
    impl->gc = XCreateGC(display, impl->root, 0, nullptr);
    int eventBase = 0, errorBase = 0;
    impl->hasFixes = XFixesQueryExtension(display, &eventBase, &errorBase);
    auto atom = [display](char const* name) { return XInternAtom(display, name, False); };
    impl->wmProtocols = atom("WM_PROTOCOLS");
    impl->wmDeleteWindow = atom("WM_DELETE_WINDOW");
    impl->wmState = atom("WM_STATE");
    impl->netWorkarea = atom("_NET_WORKAREA");
    impl->netWmWindowType = atom("_NET_WM_WINDOW_TYPE");
    impl->netTypePopupMenu = atom("_NET_WM_WINDOW_TYPE_POPUP_MENU");
    impl->netTypeDialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    impl->netTypeNormal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    impl->motifHints = atom("_MOTIF_WM_HINTS");
    impl->netWmName = atom("_NET_WM_NAME");
    impl->netWmUserTime = atom("_NET_WM_USER_TIME");
    impl->xembedInfo = atom("_XEMBED_INFO");
    impl->clipboardAtom = atom("CLIPBOARD");
    impl->utf8String = atom("UTF8_STRING");
    impl->targets = atom("TARGETS");
    impl->clipboardProperty = atom("ZEK_CLIPBOARD");
    impl->incr = atom("INCR");
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = PropertyChangeMask;
        impl->clipboardWindow = XCreateWindow(display, impl->root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                              CWOverrideRedirect | CWEventMask, &attributes);
    }
    if (!impl->setUpSquares(allowSharedMemory))
        return fail("cannot transfer images to the X display \"" + name + "\"");
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(std::move(impl)));
}

std::unique_ptr<NativeWindow> X11WindowSystem::createEmbeddedWindow(std::uintptr_t parent, int width, int height,
                                                                    WindowClient& client) {
    Impl& s = *impl_;
    ErrorTrap trap;
    int const before = s.errors;
    XWindowAttributes parentAttributes;
    if (!parent || !XGetWindowAttributes(s.display, Window(parent), &parentAttributes) || s.errors != before)
        return nullptr;
    Rect const frame{0, 0, double(width), double(height)};
    Window id = s.createWindow(Window(parent), frame, false);
    // Embedders that speak XEmbed map the child themselves once they see it is mapped.
    long const info[2] = {0, 1};
    XChangeProperty(s.display, id, s.xembedInfo, s.xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(info), 2);
    XMapWindow(s.display, id);
    XSync(s.display, False);
    if (s.errors != before) {
        XDestroyWindow(s.display, id);
        XSync(s.display, False);
        return nullptr;
    }
    auto window = std::make_unique<X11Window>(s, client, id, Window(parent), frame, WindowLevel::Normal, false);
    window->watchAncestors();
    return window;
}

std::unique_ptr<NativeWindow> X11WindowSystem::createOwnWindow(OwnWindowSpec const& spec, WindowClient& client) {
    Impl& s = *impl_;
    ErrorTrap trap;
    int const before = s.errors;
    bool const isOverride = spec.isPopup || spec.level == WindowLevel::PopupMenu;
    Window id = s.createWindow(s.root, spec.frame, isOverride);
    Atom type = isOverride ? s.netTypePopupMenu : spec.owner ? s.netTypeDialog : s.netTypeNormal;
    XChangeProperty(s.display, id, s.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(&type), 1);
    // Borderless: flags "decorations", decorations none.
    long const motif[5] = {2, 0, 0, 0, 0};
    XChangeProperty(s.display, id, s.motifHints, s.motifHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(motif), 5);
    XSetWMProtocols(s.display, id, &s.wmDeleteWindow, 1);
    if (spec.owner) {
        Window top = s.topLevelClient(getWindowId(*spec.owner));
        if (top) XSetTransientForHint(s.display, id, top);
    }
    auto window = std::make_unique<X11Window>(s, client, id, 0, spec.frame, spec.level, spec.isPopup,
                                              spec.owner ? getWindowId(*spec.owner) : 0);
    window->setIsOverride(isOverride);
    window->setSizeHints();
    XSync(s.display, False);
    if (s.errors != before) return nullptr;
    return window;
}

int X11WindowSystem::getScreenCount() const {
    return int(impl_->queryScreens().size());
}

Screen X11WindowSystem::getScreen(int index) const {
    std::vector<Screen> const screens = impl_->queryScreens();
    return screens[std::size_t(std::clamp(index, 0, int(screens.size()) - 1))];
}

Point X11WindowSystem::getPointer() const {
    if (impl_->hasEventPointer) return impl_->eventPointer;
    ErrorTrap trap;
    Window rootOut, child;
    int x = 0, y = 0, wx, wy;
    unsigned mask;
    XQueryPointer(impl_->display, impl_->root, &rootOut, &child, &x, &y, &wx, &wy, &mask);
    return {double(x), double(y)};
}

void X11WindowSystem::warpPointer(Point const& to) {
    ErrorTrap trap;
    XWarpPointer(impl_->display, None, impl_->root, 0, 0, 0, 0, int(to.x), int(to.y));
    XFlush(impl_->display);
}

unsigned X11WindowSystem::getModifiers() const {
    ErrorTrap trap;
    Window rootOut, child;
    int x, y, wx, wy;
    unsigned mask = 0;
    XQueryPointer(impl_->display, impl_->root, &rootOut, &child, &x, &y, &wx, &wy, &mask);
    return translateModifiers(mask);
}

bool X11WindowSystem::isButtonDown(int button) const {
    ErrorTrap trap;
    Window rootOut, child;
    int x, y, wx, wy;
    unsigned mask = 0;
    XQueryPointer(impl_->display, impl_->root, &rootOut, &child, &x, &y, &wx, &wy, &mask);
    switch (button) {
    case ButtonLeft: return (mask & Button1Mask) != 0;
    case ButtonMiddle: return (mask & Button2Mask) != 0;
    case ButtonRight: return (mask & Button3Mask) != 0;
    default: return false;
    }
}

Clipboard* X11WindowSystem::getClipboard() {
    if (!impl_->clipboard) impl_->clipboard = std::make_unique<X11Clipboard>(*impl_);
    return impl_->clipboard.get();
}

void X11WindowSystem::setCursorHidden(bool isHidden) {
    Impl& s = *impl_;
    if (!s.hasFixes || isHidden == s.isCursorHidden) return;
    ErrorTrap trap;
    if (isHidden)
        XFixesHideCursor(s.display, s.root);
    else
        XFixesShowCursor(s.display, s.root);
    s.isCursorHidden = isHidden;
    XFlush(s.display);
}

int X11WindowSystem::dispatchEvents(int maxEvents, bool waitFirst) {
    Impl& s = *impl_;
    // Xlib reads the connection only within a call; with no request since the last dispatch
    // drained it, nothing can wait in its queues but what the socket holds. An idle tick then
    // costs one poll, without Xlib's lock or the error trap.
    if (!waitFirst && XQLength(s.display) == 0 && NextRequest(s.display) == s.quietRequest) {
        pollfd fd{ConnectionNumber(s.display), POLLIN, 0};
        if (poll(&fd, 1, 0) == 0) return 0;
    }
    ErrorTrap trap;
    int delivered = 0;
    bool isFlushed = false;
    do {
        if (waitFirst && !XPending(s.display)) {
            pollfd fd{ConnectionNumber(s.display), POLLIN, 0};
            if (poll(&fd, 1, -1) < 0 && errno != EINTR) break;
            if (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
        }
        isFlushed = false;
        while (delivered < maxEvents) {
            if (!XPending(s.display)) {
                isFlushed = true;
                break;
            }
            XEvent event;
            XNextEvent(s.display, &event);
            if (s.handle(event)) ++delivered;
        }
    } while (waitFirst && delivered == 0 && maxEvents > 0);
    // An XPending that found nothing has flushed already, and XFlush reads the connection again.
    if (!isFlushed) XFlush(s.display);
    s.quietRequest = XQLength(s.display) == 0 ? NextRequest(s.display) : 0;
    return delivered;
}

int X11WindowSystem::getFileDescriptor() const {
    return ConnectionNumber(impl_->display);
}

void X11WindowSystem::sync() {
    ErrorTrap trap;
    XSync(impl_->display, False);
}

bool X11WindowSystem::usesSharedMemory() const {
    return impl_->isShared;
}

int X11WindowSystem::getErrorCount() const {
    return impl_->errors;
}

unsigned long X11WindowSystem::getWindowId(NativeWindow const& window) {
    return static_cast<X11Window const&>(window).id();
}

} // namespace zek::platform

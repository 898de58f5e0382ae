#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "ZekClipboard.h"
#include "ZekRunLoop.h"

// The windowing backend: the seam between the editor's windows and a window
// system. The editor draws every window itself, in squares of 128 by 128 pixels,
// and hands the finished squares to the window system as opaque RGBX pixels; the
// window system reports input, paint requests and closing back. Bodies: the X11
// system of the plug-in and an in-memory one for tests (ZekHeadlessWindows.h).
//
// Geometry is in screen points, origin at the top-left corner of the main screen,
// y downwards; window-local positions are pixels from the window's top-left corner.
//
// Thread: everything here runs on the UI thread (the thread that pumps the main
// run loop), except Poster::post, which any thread may call.
namespace zek::platform {

// Side of the squares that windows are invalidated and blitted in.
inline constexpr int SquareSize = 128;
// Bytes per pixel of blitted pixels: red, green, blue and a byte that carries no
// colour, rows top to bottom.
inline constexpr int BytesPerPixel = 4;

// Button codes of mouse input, as the editor's events carry them; the middle
// button is 2 and the two extra buttons 3 and 4.
inline constexpr int ButtonLeft = 76;  // 'L'
inline constexpr int ButtonRight = 82; // 'R'
inline constexpr int ButtonNone = 63;  // '?'
inline constexpr int ButtonMiddle = 2;
inline constexpr int ButtonExtra1 = 3;
inline constexpr int ButtonExtra2 = 4;

// Modifier keys held during an input event, by their role in the editor.
enum Modifier : unsigned {
    ModShift = 1u << 0,
    // The shortcut key ("is-ctrl"): Ctrl on Linux.
    ModCtrl = 1u << 1,
    // "is-alt".
    ModAlt = 1u << 2,
    // Held with a left press, makes it a right press (one-button mice).
    ModRightClick = 1u << 3,
};

// Key codes of keys that carry no character; a character key carries its
// character code (UTF-16 unit, with Shift and the layout applied).
enum KeyCode : int {
    KeyEscape = 0x7F01,
    KeyInsert = 0x7F02,
    KeyForwardDelete = 0x7F03,
    KeyBackspace = 0x7F04,
    KeyTab = 0x7F05,
    KeyReturn = 0x7F06,
    KeyHome = 0x7F07,
    KeyEnd = 0x7F08,
    KeyPageUp = 0x7F09,
    KeyPageDown = 0x7F0A,
    KeyLeft = 0x7F0B,
    KeyRight = 0x7F0C,
    KeyUp = 0x7F0D,
    KeyDown = 0x7F0E,
};

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Rect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// A display: its whole area and the part that windows may use (without panels).
struct Screen {
    Rect bounds;
    Rect workArea;
};

// Stacking levels of own windows, lowest first.
enum class WindowLevel { Normal, ModalPanel, PopupMenu };

// What a native window reports to its owner, on the UI thread, never inside a call
// of the owner into the window or the window system (except dispatchEvents).
class WindowClient {
public:
    virtual ~WindowClient() = default;
    // A button went down or up over the window (or up after a press in it);
    // clickCount counts the presses of a multiple click: 1, 2, 3 ...
    virtual void windowButton(int button, bool isDown, int clickCount, unsigned modifiers) = 0;
    // The pointer moved; dragButton is a button held since a press in this window
    // (the left one before the right one before the others), ButtonNone for none.
    virtual void windowMove(int dragButton, unsigned modifiers) = 0;
    // The vertical wheel turned, deltaY > 0 away from the user.
    virtual void windowWheel(double deltaY, unsigned modifiers) = 0;
    // A key went down (or repeated) while the window had the keyboard focus;
    // false passes the key on to whoever would get it without the editor: the host's
    // window that holds the editor, also from a window of the editor's own.
    virtual bool windowKey(int keyCode, unsigned modifiers) = 0;
    // The pointer left the window.
    virtual void windowExit() = 0;
    // The window got (true) or lost (false) the system's keyboard focus.
    virtual void windowActivated(bool isActive) = 0;
    // An area of the window (pixels) must be shown again: blit the squares under it.
    virtual void windowPaint(int x, int y, int width, int height) = 0;
    // An embedded window can no longer be seen (false: the host hid or unmapped its window, or
    // a window that holds it), or can be seen again (true). Only on a change; a window starts
    // as seen.
    virtual void windowShown(bool isShown) = 0;
    // The window went away without its owner destroying it (the host dropped it,
    // the user closed it); at most once. The owner still destroys the object.
    virtual void windowClosed() = 0;
};

// One native window. Destroying the object takes the window down; its client
// hears nothing more from it.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    // Placed inside a window of the host rather than a window of its own.
    virtual bool isEmbedded() const = 0;
    // The window's content rectangle on the screen. An embedded window sits at the
    // top-left corner of its host window and takes only the size.
    virtual Rect getFrame() const = 0;
    virtual void setFrame(Rect const& frame) = 0;
    // No effect on an embedded window.
    virtual void setLevel(WindowLevel level) = 0;
    // Shows the window above the others of its level; makeKey also gives it the
    // keyboard focus, unless it is a popup window, which never takes it. Without makeKey
    // it takes the focus only where it took it with setKeyFocus, or had it as orderOut hid it.
    virtual void orderFront(bool makeKey) = 0;
    // Hides an own window until orderFront shows it again, at the same place. No effect
    // on an embedded window.
    virtual void orderOut() = 0;
    // Whether this window is stacked below the other one.
    virtual bool isBelow(NativeWindow const& other) const = 0;
    // Takes the keyboard focus for the window (true) while a view of it edits text,
    // and hands it back to whoever had it before (false). A host window gives its
    // embedded child keys only while the child holds the focus.
    virtual void setKeyFocus(bool isTaken) = 0;
    // Names the window (UTF-8) for the window manager, which lists it by that name; the
    // empty text removes the name. Nothing draws it. No effect on an embedded window.
    virtual void setTitle(std::string const& title) = 0;

    // Asks for a paint of the square at column, row (pixels column x 128, row x
    // 128); the paint comes later, through WindowClient::windowPaint.
    virtual void invalidateSquare(int column, int row) = 0;
    // Inside windowPaint: shows a 128 by 128 square of opaque RGBX pixels at
    // column, row, cut at the window's edges. rowBytes is the distance between the
    // rows of pixels.
    virtual void blitSquare(int column, int row, std::uint8_t const* pixels, int rowBytes) = 0;
    // Its client hears nothing more from it; the window stays as it is until the
    // object is destroyed (an editor's window that a host still holds after the
    // editor's views have gone).
    virtual void orphan() = 0;
};

// The client of an orphaned window: it takes every event and does nothing.
WindowClient& orphanClient();

// A borderless window of the editor's own.
struct OwnWindowSpec {
    Rect frame;
    WindowLevel level = WindowLevel::Normal;
    // Popup lists and menus: never take the keyboard focus.
    bool isPopup = false;
    // The window it belongs to, whose top-level window it stays with; null for none.
    NativeWindow const* owner = nullptr;
};

// A window system: makes windows and answers for the pointer and the screens.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The system the editor's windows use; null until one is set.
    static WindowSystem* current();
    static void setCurrent(WindowSystem* system);

    // A window inside the host's window parent (an X11 window id for X11), shown at
    // once; null when the parent cannot take one.
    virtual std::unique_ptr<NativeWindow> createEmbeddedWindow(std::uintptr_t parent, int width, int height,
                                                               WindowClient& client) = 0;
    // A window of its own; null when it cannot be made. Not shown until orderFront.
    virtual std::unique_ptr<NativeWindow> createOwnWindow(OwnWindowSpec const& spec, WindowClient& client) = 0;

    // Screen 0 is the main screen; there is always at least one.
    virtual int getScreenCount() const = 0;
    virtual Screen getScreen(int index) const = 0;

    // The pointer as the system sees it now.
    virtual Point getPointer() const = 0;
    virtual void warpPointer(Point const& to) = 0;
    virtual unsigned getModifiers() const = 0;
    // Whether the button (ButtonLeft, ButtonRight ...) is held now.
    virtual bool isButtonDown(int button) const = 0;
    virtual void setCursorHidden(bool isHidden) = 0;

    // Delivers up to maxEvents pending input events; with waitFirst it waits for
    // the first one, as long as the system can ever deliver one. Returns how many
    // it delivered.
    virtual int dispatchEvents(int maxEvents, bool waitFirst) = 0;

    // The system's clipboard, to connect while an editor is open; null when the
    // system has none of its own.
    virtual Clipboard* getClipboard() { return nullptr; }

    // A poster to the calling thread, for events handed to the UI thread from
    // others. By default the calling thread's run loop.
    virtual std::shared_ptr<Poster> createPoster();
};

// Keys that a host hands to the plug-in's view itself (IPlugView::onKeyDown and
// onKeyUp) rather than to the editor's window. The editor's input layer installs
// the handler; it delivers the key to the window that holds the keyboard hook,
// with the modifiers the system reports now. keyCode is a key code as above.
using HostKeyHandler = bool (*)(int keyCode, bool isPress);
void setHostKeyHandler(HostKeyHandler handler);
// False when no handler is installed or no editor window takes keys.
bool deliverHostKey(int keyCode, bool isPress);

} // namespace zek::platform

#pragma once
// The host's side of a plug-in's editor: the frame a view lives in, which is also the Linux run
// loop the view gets its descriptor callbacks and timers from, and an editor session that shows a
// view in a top-level X11 window of the host and can save the window's pixels as a PNG file.
// Everything runs on the calling thread: the host's UI thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <string>
#include <vector>

#include "vst3/VstObject.h"
#include "vst3/VstView.h"
#include "vst3/VstViewList.h"
#include "vst3/VstWindowOpener.h"

namespace zek::vst3host {

using namespace zek::vst3;

// IPlugFrame and Linux::IRunLoop. Registered handlers are held with a reference until they are
// unregistered or the frame goes; callbacks may register and unregister handlers, their own too.
class HostPlugFrame : public VstObject<IPlugFrame, IRunLoop> {
public:
    // Asked by resizeView before the view hears onSize; false refuses the size.
    std::function<bool(int width, int height)> onResize;

    tresult resizeView(IPlugView* view, ViewRect* newSize) override;
    tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) override;
    tresult unregisterEventHandler(IEventHandler* handler) override;
    // One timer per handler; registering again changes its interval. 0 ms counts as 1.
    tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) override;
    tresult unregisterTimer(ITimerHandler* handler) override;

    // Waits up to maxWaitMs for a registered descriptor to become readable or a timer to fall due,
    // then calls the handlers of the readable descriptors and of the timers due. Returns the
    // number of calls made.
    int runOnce(int maxWaitMs);

    int eventHandlerCount() const { return static_cast<int>(fds_.size()); }
    int timerCount() const { return static_cast<int>(timers_.size()); }

private:
    using Clock = std::chrono::steady_clock;
    struct Fd {
        IEventHandler* handler;
        FileDescriptor fd;
        // Closed under the handler's feet: no longer polled.
        bool isInvalid = false;
    };
    struct Timer {
        ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    ~HostPlugFrame() override;
    bool isRegistered(IEventHandler* handler, FileDescriptor fd) const;
    Timer* findTimer(ITimerHandler* handler);

    std::vector<Fd> fds_;
    std::vector<Timer> timers_;
    struct TurnLists {
        std::vector<Fd> polled;
        std::vector<pollfd> fds;
        std::vector<ITimerHandler*> due;
    } spare_;
};

// What a command read during a session may ask of it.
struct SessionAccess {
    // The named views, as onViews hears them.
    std::function<std::string()> views;
    // Saves the host window's pixels (the editor inside it) as a PNG file, written as an output
    // is (writeOutput); false with `why` set when that fails (the window hidden, a file that
    // cannot be written), the session going on.
    std::function<bool(std::string const& path, std::string& why)> savePicture;
    // Hides the host's window, as a host hides a plug-in's window it keeps (withdrawn: unmapped,
    // and let go by a window manager), or maps it again. True when the commands after it wait,
    // as the first ones do, until the window shows the editor drawn again: until the editor has
    // painted the window it was mapped anew, its pixels are the window's black background.
    std::function<bool(bool isShown)> showWindow;
};

struct EditorOptions {
    // The window's title.
    std::string title;
    // Saves the window's pixels there once the editor has drawn (the window at the view's size,
    // its pixels settled) and afterSeconds more have passed, and ends the session; empty: the
    // session lasts until the window is closed.
    std::string screenshotPath;
    double afterSeconds = 1.0;
    // Called once the view has been attached and the run loop has run once, with the view's named
    // views (IZekViewList: lines "name x y width height"), or "" when it lists none.
    std::function<void(std::string const& views)> onViews;
    // Ends the session right after onViews.
    bool endAfterViews = false;
    // With a screenshot: called right after it is saved (the host automates parameters there);
    // the session then waits as for the first and saves nextScreenshotPath, when not empty.
    std::function<void()> afterScreenshot;
    std::string nextScreenshotPath;
    // With a screenshot: the picture is of the editor's window of this template
    // (IZekWindowOpener) rather than of the main window. It opens once the main window would have
    // been pictured, and its picture is taken as the main window's would be.
    std::string windowName;
    // Not empty: the session writes an album there instead of a screenshot, one picture of the
    // main window and one of each window template's window, each shown alone and taken as a
    // screenshot is, named "<name><albumSuffix>.png" ("ui:" left out of
    // template names; the main window is "main-window"). onPicture hears of each.
    std::string albumFolder;
    std::string albumSuffix;
    std::function<void(std::string const& path, int width, int height)> onPicture;
    // Set: a picture of the session that cannot be saved (a screenshot, an album's) is told here,
    // and the session goes on as after a saved one, as after a failed `picture` command; unset,
    // it ends the session as failed.
    std::function<void(std::string const& why)> onPictureFailed;
    // Greater than 0: stored as the interface scale at the end of the session, for the next
    // editor to open at (IZekWindowOpener).
    double storeScale = 0.0;
    // Set: receives the stored interface scale as the session began (0 when the view keeps none).
    double* storedScale = nullptr;
    // Not negative: the session also watches this descriptor and calls onCommandInput whenever it
    // is readable, and once when it starts (for input read before); a true answer ends the session
    // as closing the window does.
    int commandFd = -1;
    std::function<bool(SessionAccess const& session)> onCommandInput;
    // Set: whether the X server went away during the session, which ended it (the process goes
    // on, where Xlib's default would end it).
    bool* serverLost = nullptr;
};

// Why the host cannot open the X display of $DISPLAY now, in words naming the display (and the
// server's reason where it refused the connection); empty when it can.
std::string whyNoDisplay();

// A connection to the X server of $DISPLAY, held for the object's life, so that a server which
// resets when its last client goes (Xvfb without -noreset) stays up between editor sessions.
class DisplayHold {
public:
    DisplayHold();
    ~DisplayHold();
    DisplayHold(DisplayHold const&) = delete;
    DisplayHold& operator=(DisplayHold const&) = delete;
    // Where the server refused the connection (at its client limit, say), why in words naming the
    // display and the server's reason; empty otherwise.
    std::string const& refusal() const { return refusal_; }

private:
    void* display_;
    bool isLost_ = false;
    std::string refusal_;
};

// The pixels of a window of an X display (an Xlib Display*), as RGBX rows of the width x height
// rectangle at (x, y); false when the server will not give them. The session's pictures, and tests
// that read the host's window, use it.
bool readWindow(void* display, unsigned long window, int width, int height, std::vector<std::uint8_t>& pixels,
                int x = 0, int y = 0);

// Shows `view` (which the session attaches and removes again) in a top-level X11 window on the
// display of $DISPLAY until the window is closed or the screenshot is taken. False with a message
// in `error` when there is no display, the view refuses X11 or the screenshot cannot be written;
// `warning` tells of handlers the view left registered with the frame.
bool runEditor(IPlugView* view, EditorOptions const& options, std::string& error, std::string& warning);

} // namespace zek::vst3host

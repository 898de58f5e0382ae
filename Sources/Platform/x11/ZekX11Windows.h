#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "ZekWindows.h"

// The X11 window system: the editor's windows on an X server, through Xlib on a
// connection of its own. The editor window is a child of the host's window; own
// windows are borderless top-level windows (popups override-redirect, the others
// transient for their owner's top-level window, named again, owners first, whenever the
// host's top-level window is made transient for another one). Squares go to the server as
// 128 x 128 images, through shared memory where the server offers it.
//
// No thread of its own: whoever owns the system watches getFileDescriptor() (the
// editor registers it with the host's run loop) and calls dispatchEvents when it
// is readable. Xlib may read events into its queue during other requests, so the
// owner also calls dispatchEvents(…, false) now and then (from a timer).
//
// Errors the server reports for this connection are counted, never fatal; other
// connections' errors go to the handler that was there before.
//
// Thread: the thread that opened the system; its windows go before it does.
namespace zek::platform {

class X11WindowSystem : public WindowSystem {
public:
    // Connects to the display named (null: $DISPLAY); null when there is none or
    // it has no true-colour visual, with the reason in whyNot when given. Without
    // allowSharedMemory squares always go through XPutImage.
    static std::unique_ptr<X11WindowSystem> open(char const* displayName = nullptr, bool allowSharedMemory = true,
                                                 std::string* whyNot = nullptr);
    ~X11WindowSystem() override;
    X11WindowSystem(X11WindowSystem const&) = delete;
    X11WindowSystem& operator=(X11WindowSystem const&) = delete;

    std::unique_ptr<NativeWindow> createEmbeddedWindow(std::uintptr_t parent, int width, int height,
                                                       WindowClient& client) override;
    std::unique_ptr<NativeWindow> createOwnWindow(OwnWindowSpec const& spec, WindowClient& client) override;
    // Screens are the server's monitors (RandR), the primary one first; their work
    // areas are the manager's "_NET_WORKAREA" within them, else the whole monitor.
    int getScreenCount() const override;
    Screen getScreen(int index) const override;
    Point getPointer() const override;
    void warpPointer(Point const& to) override;
    unsigned getModifiers() const override;
    bool isButtonDown(int button) const override;
    // The CLIPBOARD selection with UTF-8 text, owned through a hidden window of
    // this connection; reading it waits up to a second for the owner's answer and
    // for each piece of a large text sent incrementally (INCR), of at most 64 MiB.
    Clipboard* getClipboard() override;
    void setCursorHidden(bool isHidden) override;
    // Counts the events delivered to windows' clients; with waitFirst it blocks
    // until the server sends something.
    int dispatchEvents(int maxEvents, bool waitFirst) override;

    // The connection's descriptor: readable when the server has sent events.
    int getFileDescriptor() const;
    // Sends buffered requests to the server and waits until it has handled them.
    void sync();
    // Whether squares go through shared memory (else XPutImage).
    bool usesSharedMemory() const;
    // Server errors on this connection so far.
    int getErrorCount() const;
    // The X window id of a window of this system.
    static unsigned long getWindowId(NativeWindow const& window);

    struct Impl;

private:
    explicit X11WindowSystem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace zek::platform

#pragma once
#include "CObject.h"
#include "ZekWindows.h"

namespace zek {

// The content of one native window, the only place where the window system's
// input, paint, focus and closing reports enter the framework: each report becomes
// one named event with its argument map, run on the window's renderer
// ("mouse-button", "mouse-move", "mouse-wheel", "mouse-xbutton", "mouse-exit",
// "key-press", "paint", "activate-window", "deactivate-window", "close-window").
// Pointer positions are the system's pointer at handling time, in screen points.
// A left press with the right-click modifier becomes a simulated right press; its
// release stays a left one.
//
// Owned by the window renderer together with the native window it listens to; the
// renderer is not owned. UI thread only.
class CWindowContent : public CCheckedObject, public platform::WindowClient {
public:
    CWindowContent(CObject* renderer, platform::WindowSystem& system);

    void windowButton(int button, bool isDown, int clickCount, unsigned modifiers) override;
    void windowMove(int dragButton, unsigned modifiers) override;
    void windowWheel(double deltaY, unsigned modifiers) override;
    bool windowKey(int keyCode, unsigned modifiers) override;
    void windowExit() override;
    void windowActivated(bool isActive) override;
    void windowPaint(int x, int y, int width, int height) override;
    // Not an event: the renderer makes the editor's own windows follow the host's.
    void windowShown(bool isShown) override;
    void windowClosed() override;

    // The renderer takes the window down itself: no "close-window" comes after.
    void setDontNeedDestroyWindow() { needDestroyWindow_ = false; }

private:
    void runMouseEvent(int button, bool isDown, bool isMove, bool isWheel, int clickCount, double deltaY,
                       unsigned modifiers);
    // Runs the event on the renderer; an error is written to the log and dropped.
    void run(char const* name, CAttributeMap& args);

    CObject* renderer_;
    platform::WindowSystem& system_;
    bool isButtonL_ = false;
    bool isButtonR_ = false;
    bool needDestroyWindow_ = true;
};

} // namespace zek

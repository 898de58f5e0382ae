#pragma once
// The window system of the plug-in's editors: the one already current (a test's), else one X11
// connection shared by every editor of the module, opened by the first hold and closed by the
// last. Without a display there is none, and the plug-in offers no editor; each refused
// connection is logged with its reason.
//
// Events reach the connection's windows from the host's run loop: each attached editor
// registers an event handler for the connection's descriptor with its frame's run loop, and a
// timer on the framework's main loop (driven by the single host timer, CAudioWrapperVST3RunLoop)
// also reads pending events, since Xlib may queue them while it waits for replies and the
// descriptor then stays quiet. The plug-in starts no thread for events.
//
// UI thread only (the host's, which pumps the main loop).
#include <cstdint>

#include "vst3/VstBase.h"
#include "vst3/VstView.h"

namespace zek::platform {
class NativeWindow;
}

namespace zek {

class CAudioWrapperVST3Display {
public:
    // How often the main loop's timer reads pending events: a frame at the default 40 frames a
    // second, so that it shares the host timer's ticks with the editor's frame timer.
    static constexpr int BackstopMs = 25;

    // Takes a hold on the window system; false (and no hold) when there is none.
    static bool acquire();
    // Lets go of a hold; the last one closes a connection the module opened.
    static void release();
    // Whether any hold exists.
    static bool isHeld();

    // A new handler of the connection's descriptor registered with loop (one reference, the
    // caller's); null when the window system has no descriptor or the loop refuses it.
    static vst3::IEventHandler* registerWith(vst3::IRunLoop* loop);
    // Events delivered by one dispatch at most, so that a flood cannot hold the host's UI thread.
    static constexpr int MaxEventsPerDispatch = 256;

    // Delivers the events the window system has, without waiting, at most MaxEventsPerDispatch;
    // before each, runs the calls posted to the main loop so far, so that an event is handled
    // after what the events before it posted.
    static void dispatch();
    // The X window id of a window of the current system; 0 when that system is not X11.
    static std::uint64_t getWindowId(platform::NativeWindow const& window);
};

} // namespace zek

#pragma once
// Drives the framework's main run loop (timers, posted events, bridged calls; ZekRunLoop.h) from
// the host's Linux run loop. Linux has no global event loop, so the plug-in borrows the host's:
// one host timer for the whole process, registered on the run loop of the newest source and
// re-registered when the main loop's shortest timer asks for another interval. Sources
// are what the host hands over (the factory's host context, an instance's context and component
// handler, an editor's frame); each owner keeps at most one, a later one replacing its earlier
// one, and when an owner lets go the run loop of the next newest source takes over. The timer is
// never registered on two run loops or twice on one. Host run loops are held with a reference
// until their owner lets go. Called on the host's UI thread; the host calls the timer there too.
#include <cstdint>

#include "vst3/VstBase.h"
#include "vst3/VstView.h"

namespace zek {

class CAudioWrapperVST3RunLoop {
public:
    // The host timer runs the main loop's due work as often as its shortest timer needs (an open
    // editor's frame timer, 25 ms at the default 40 frames a second), within these bounds; the
    // longest also serves calls posted to a loop without timers.
    static constexpr vst3::TimerInterval ShortestIntervalMs = 10;
    static constexpr vst3::TimerInterval LongestIntervalMs = 25;
    // Main-loop timers due this close to a host tick fire in it: a host tick that comes a little
    // before a timer would otherwise leave it to the next, a whole interval late.
    static constexpr vst3::TimerInterval EarlyMs = 2;
    // A host timer silent for this long no longer drives the main loop (see Drive).
    static constexpr vst3::TimerInterval SilentMs = 8 * LongestIntervalMs;

    // Takes source as owner's source when it answers Linux::IRunLoop; a source that does not
    // (or null) changes nothing.
    static void attach(void const* owner, vst3::FUnknown* source);
    // Forgets owner's source; another source's run loop may take over the timer.
    static void detach(void const* owner);
    // Forgets every source: the module stops.
    static void detachAll();
    // The run loop the timer is registered on, or null.
    static vst3::IRunLoop* getDriver();
    // How the host's run loop drives the main loop: Driven, its timer registered and not silent;
    // Silent, registered and silent, having come at least once since the plug-in last had no run
    // loop (a busy or blocked UI thread: the loop comes again); None, no run loop takes the timer,
    // or it never came (some hosts offer a run loop they never run: headless sessions).
    enum class Drive { Driven, Silent, None };
    static Drive drive();
    // Whether a host timer drives the main loop: registered, and not silent.
    static bool isDriven();
    // Without a host timer (or with a silent one), runs the main loop's due work now, when called
    // on the main loop's thread: host calls on the UI thread stand in for the missing timer.
    // Never call it on the audio thread.
    static void pumpUndriven();
    // Replaces the clock by which the host timer's silence is told (null: the platform's clock, in
    // nanoseconds). Tests give a fake one, so that a host that turns its loop between its steps is
    // seen turning however slowly a loaded machine runs them.
    using Clock = std::uint64_t (*)();
    static void setClock(Clock clock);
    // That clock, in nanoseconds.
    static std::uint64_t now();
};

} // namespace zek

#pragma once
// Tidying up when a signal ends the process: a half-written output file is removed, and an
// unfinished line on standard error (a progress bar) is ended, before the signal ends the process
// as it would have.

namespace zek::vst3host {

// While it lives, handles every signal whose default action ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV ... and the real-time signals) and whose action is the default
// one: a signal that is ignored (as under nohup) stays ignored, and one that is handled already
// (as by a sanitizer) keeps its handler. Restores the actions it replaced. One at a time.
class EndingSignalGuard {
public:
    EndingSignalGuard();
    ~EndingSignalGuard();
    EndingSignalGuard(const EndingSignalGuard&) = delete;
    EndingSignalGuard& operator=(const EndingSignalGuard&) = delete;
};

// While it lives, such a signal sent to the process (by kill, Ctrl+C, a closed terminal ...) waits,
// and takes effect as it would have when the hold ends: for a step that a signal must not cut in
// two, such as a copy over the user's file, on whichever of the process's threads it comes. Faults
// of the process's own instructions do not wait, nor does SIGKILL. Within an EndingSignalGuard;
// one at a time.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

// The file that such a signal removes, null for none; a file is named within an EndingSignalsHeld,
// so that no signal finds the name half written. A path longer than the system allows is not kept:
// false.
bool setFileToRemoveOnSignal(const char* path);

// Whether standard error holds an unfinished line that such a signal ends.
void setLineOpenOnSignal(bool open);

} // namespace zek::vst3host

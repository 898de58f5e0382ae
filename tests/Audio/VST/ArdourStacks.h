#pragma once
// Whether a crash or a hang of Ardour, as gdb's account of it tells, is Ardour's own or may be the
// plug-in's: the round trip makes its session again only after Ardour's own.
#include <string>

namespace zek::test {

struct StacksVerdict {
    bool ardoursOwn = false;
    // Why, in words: the thread that crashed or that the plug-in holds, and the frame that tells.
    std::string why;
};

// account: gdb's account of the run (the libraries as "info sharedlibrary" lists them, the stack of
// every thread as "thread apply all bt" prints it, after the signal that stopped the program; at a
// hang, the same again at a second stop about a second later); module: the file name of the
// plug-in's library; ardourLibraries: the folder of Ardour's.
//
// A crash is Ardour's own when no frame of the thread that received the signal is the plug-in's.
// A hang (the program stopped by gdb's interrupt while the script's step did not end) is Ardour's
// own when the plug-in holds no thread in either sample (a crash between them is judged as a
// crash):
// - the script's thread (gdb's thread 1) is held when any of its frames is the plug-in's;
// - another thread of Ardour's when it waits (on a lock, a condition, a sleep) inside its
//   innermost frame of the plug-in's;
// - a thread of the plug-in's own (its outermost frame is the plug-in's: the message thread, the FFT
//   planner, the workers, which always wait in the plug-in's frames) when it is inside a call into
//   Ardour;
// - any thread that runs in the plug-in (no frame inside its innermost of the plug-in's waits) in
//   both samples, at the same innermost frame of the plug-in's (by name, or by address where gdb
//   names none): it spins there. One that runs there once, or moves on, is not held.
// A hang with one sample clears nothing.
// A frame is the plug-in's when gdb names the module at its end (after "at" or "from"), when its
// address lies in the module's text, or, where neither tells (gdb prints no address for a frame
// inlined or stopped at the start of a line), when its source lies in the module's sources. An
// account without the stack of the crashing thread, or of the script's at a hang, clears nothing.
StacksVerdict judgeStacks(std::string const& account, std::string const& module,
                          std::string const& ardourLibraries);

} // namespace zek::test

#pragma once
// The plug-in module's life in a host process. The host enters the module (ModuleEntry) and leaves
// it (ModuleExit) any number of times, from one or several library handles; the first entry starts
// the application and the shared tree, and the application stops once every entry has been left
// and no instance is alive, so that a later entry starts it afresh. An instance that outlives the
// last exit keeps everything it uses until it is destroyed. Any host thread; serialised here, the
// stop with no lock held (it calls the host), an entry meanwhile waiting for its end.
namespace zek {

class CAudioWrapperVST3Module {
public:
    using StartProc = long (*)();
    using StopProc = void (*)();

    // ModuleEntry: the first entry runs start (the module's AppInit), whose error is logged and
    // answered with false; stop (AppDeinit) runs when the module is no longer used.
    static bool enter(StartProc start, StopProc stop);
    // ModuleExit: false without an entry to leave.
    static bool exit();
    // Every instance the factory makes is counted from construction to destruction.
    static void addInstance();
    static void removeInstance();

    static int getEntryCount();
    static int getInstanceCount();
};

} // namespace zek

// The module's exported entry points, and the moment its statics end.
//
// Hosts may call exit() with instances alive and release them from their own exit handlers
// (the SDK's example host does). The C run-time runs exit handlers newest first, so the static
// destructors of a module loaded after such a handler was registered would run before it and
// tear down what the instance still uses. The module is therefore linked with
// --wrap=__cxa_atexit: the destructors the compiler registers are kept here and run by the
// module's finaliser, at unload or at the very end of exit, after every exit handler.
#include <atomic>

#include "CApplication.h"
#include "CAudioWrapperVST3Factory.h"
#include "CAudioWrapperVST3Module.h"
#include "CDSPRealFFT.h"

namespace {

// The library stops, and the FFT plans go with it: a host's unload may leave the
// module in memory (its thread-local objects keep it there), and a later entry then starts as
// a fresh load does.
void stopModule() {
    zek::AppDeinit();
    zek::CDSPRealFFT::releasePlans();
}

struct CTeardown {
    void (*func)(void*);
    void* arg;
};

// Constant-initialised: registrations come while the module's statics are being constructed.
// Beyond the capacity they go to the C run-time as usual.
constexpr int MaxTeardowns = 512;
CTeardown Teardowns[MaxTeardowns];
std::atomic<int> TeardownCount{0};

} // namespace

extern "C" int __real___cxa_atexit(void (*func)(void*), void* arg, void* dso);

extern "C" int __wrap___cxa_atexit(void (*func)(void*), void* arg, void* dso) {
    const int i = TeardownCount.fetch_add(1);
    if (i >= MaxTeardowns) return __real___cxa_atexit(func, arg, dso);
    Teardowns[i] = {func, arg};
    return 0;
}

// Newest first, as the C run-time would; a static first constructed by a destructor joins in.
__attribute__((destructor)) static void runTeardowns() {
    for (;;) {
        int n = TeardownCount.load();
        if (n > MaxTeardowns) n = MaxTeardowns;
        if (n <= 0) return;
        const CTeardown t = Teardowns[n - 1];
        TeardownCount.store(n - 1);
        t.func(t.arg);
    }
}

extern "C" {

__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    return zek::CAudioWrapperVST3Module::enter(&zek::AppInit, &stopModule);
}

__attribute__((visibility("default"))) bool ModuleExit() {
    return zek::CAudioWrapperVST3Module::exit();
}

__attribute__((visibility("default"))) zek::vst3::IPluginFactory* GetPluginFactory() {
    return zek::CAudioWrapperVST3Factory::acquire();
}

} // extern "C"

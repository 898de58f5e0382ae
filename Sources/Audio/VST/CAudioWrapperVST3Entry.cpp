// The module's exported entry points. ModuleEntry starts the library on its first call and
// ModuleExit stops it on the last; hosts may enter several times.
#include "CApplication.h"
#include "CAudioWrapperVST3Factory.h"
#include "CSystem.h"

namespace {
int EntryCount = 0;
}

extern "C" {

__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    if (EntryCount++ == 0) {
        if (long err = zek::AppInit()) {
            zek::CSystem::echoErrorCodeInfo(err);
            EntryCount = 0;
            return false;
        }
    }
    return true;
}

__attribute__((visibility("default"))) bool ModuleExit() {
    if (EntryCount == 0) return false;
    if (--EntryCount == 0) zek::AppDeinit();
    return true;
}

__attribute__((visibility("default"))) zek::vst3::IPluginFactory* GetPluginFactory() {
    return zek::CAudioWrapperVST3Factory::acquire();
}

} // extern "C"

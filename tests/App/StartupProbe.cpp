// A module that links the product like the plug-in does, start-up object last.
// The application test loads it to see the library's load start the application
// and its unload stop it.
#include "CApplication.h"
#include "CObject.h"

extern "C" __attribute__((visibility("default"))) int zekProbeIsStarted() {
    return zek::CApplication::isStarted() ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int zekProbeCreatorCount() {
    return zek::CObject::Creators.getCount();
}

// The start-up steps that read the product's class table and resources. Kept apart
// from the application object, so that code which only makes roots (and its tests)
// links without the product's tables.
#include "CApplication.h"
#include "CErrorCode.h"
#include "CSystem.h"
#include "CWorkerThreadPool.h"

namespace zek {

long CApplication::init() {
    // initWith's record as it stands: init is the same step, not a caller of its own.
    return initWith(Creators, Resources, CString("SharedData.xml"));
}

// --- Library start-up and shutdown ---

long AppInit() {
    // Started already: nothing to do again.
    if (Application) return 0;
    // Hosts load the library on their UI thread: message boxes must not wait there.
    CSystem::setUIThread();
    // The file dialog's title prefix ("Zekoran Tamsel ZIZ VST3 ") is set here once
    // the editor's file dialog exists.
    auto* app = new CApplication;
    Application = app;
    if (long err = app->init()) {
        app->release();
        Application = nullptr;
        return err;
    }
    return 0;
}

void AppDeinit() {
    if (!Application) return;
    Application->release();
    Application = nullptr;
    // What init registered goes too, or a later AppInit would find its tags taken.
    CApplication::ObjectHandlers.clear();
    CObject::Creators.clear();
    // Module exit: the shared worker threads end with the module.
    CWorkerThreadPool::finishPersistentThreads();
}

} // namespace zek

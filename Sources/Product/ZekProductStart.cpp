// Library start-up and shutdown: the steps that need the product's services above
// the framework's core (the file dialog), around the application's own init.
#include "CApplication.h"
#include "CErrorCode.h"
#include "CFileDialog.h"
#include "CSystem.h"
#include "CWorkerThreadPool.h"

namespace zek {

long AppInit() {
    // Started already: nothing to do again.
    if (Application) return 0;
    // Hosts load the library on their UI thread: message boxes must not wait there.
    CSystem::setUIThread();
    // The title prefix of the file dialogs: "Zekoran Tamsel ZIZ VST3 ".
    CString prefix = CSystem::AppVendor;
    for (CString const* part : {&CSystem::AppName, &CSystem::AppFormat}) {
        prefix += " ";
        prefix += *part;
    }
    prefix += " ";
    if (long err = FileDialog.init(prefix)) return ZEK_PASS_ERROR(err, "Core/Application");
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
    // A file dialog still open answers nowhere now: its program ends here, before the
    // module can be unloaded under the thread that waits for it.
    FileDialog.finish();
    Application->release();
    Application = nullptr;
    // What init registered goes too, or a later AppInit would find its tags taken.
    CApplication::ObjectHandlers.clear();
    CObject::Creators.clear();
    // Module exit: the shared worker threads end with the module.
    CWorkerThreadPool::finishPersistentThreads();
}

} // namespace zek

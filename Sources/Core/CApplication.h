#pragma once
#include "CArray.h"
#include "CObject.h"
#include "CResourceReader.h"
#include "CString.h"

namespace zek {

class CConsole;

// The framework's application object: at most one at a time, made by AppInit
// from the pool and released by AppDeinit. It has no state of its own; init fills
// the process-wide registries every object tree needs (default handlers, the class
// registry, the embedded resource list) and builds the shared tree from
// "SharedData.xml". Afterwards every plug-in instance and editor gets a root of its
// own from initRootObject. The plug-in module starts it in its first ModuleEntry
// and stops it once the last ModuleExit has come and no instance is left, as often
// as a host enters and leaves the module.
//
// Thread: AppInit and AppDeinit run on the host thread that enters and leaves the
// module, while no instance or editor exists; initRootObject runs on any host
// thread and only reads the shared root pointer, which init sets.
class CApplication : public CCheckedObject {
public:
    // A row of the class table: the tag, the factory and the registrar of its
    // handler table. The table ends with a row whose factory is null.
    struct CCreatorRow {
        char const* tag;
        CObject* (*create)();
        void (*registerHandlers)(CObjectHandlers& handlers);
    };

    // Owns one handler table per registered class row, in table order. Clearing it
    // (AppDeinit, or unload) first releases the shared tree, whose objects point
    // into the tables, and then frees the tables.
    class CHandlerTables {
    public:
        CHandlerTables() = default;
        CHandlerTables(CHandlerTables const&) = delete;
        CHandlerTables& operator=(CHandlerTables const&) = delete;
        ~CHandlerTables();

        // A new empty table, owned from now on.
        CObjectHandlers& add();
        // Frees every table (after the shared tree that points into them).
        void clear();
        int getCount() const { return tables_.getCount(); }
        CObjectHandlers& operator[](int i) { return *tables_[i]; }

    private:
        CArray<CObjectHandlers*, 4> tables_;
    };

    // The product's class table and embedded resources, defined by the product.
    static CCreatorRow const Creators[];
    static CResourceReader::CResourceRow const Resources[];
    static CHandlerTables ObjectHandlers;

    // Registers the default handlers, the product's class table and resources,
    // then builds the shared tree from "SharedData.xml". Only a repeated tag is an
    // error; a shared tree that cannot be built is logged and start-up goes on.
    long init();
    // The same with explicit tables (a null resource table enters nothing).
    long initWith(CCreatorRow const* creators, CResourceReader::CResourceRow const* resources,
                  CString const& sharedResource);
    // Makes the shared root and loads the resource into it (an empty name only
    // initialises the root), marks the built tree read-only, then checks
    // "shared::project" and sets the module name.
    static long initSharedObject(CString const& resource);
    // A new root with a notify server of its own, loaded from the resource or
    // initialised empty; root is set only on success and the caller owns it.
    static long initRootObject(CObject*& root, CString const& resource);
    // Logs "Finalizing application..." and frees this object; the class-wide
    // tables stay until unload.
    void release();
    // The event loop of a stand-alone application; a plug-in has none.
    void run() {}

    // True when an application exists and its shared tree was built completely:
    // what a host entry point checks before it hands out anything built on it.
    static bool isStarted();

private:
    // Set when initSharedObject built the whole tree, cleared when it fails.
    static bool SharedTreeBuilt;
};

// The one application object; null before start-up, after a failed start-up and
// after unload.
extern CApplication* Application;

// Starts the application: gives the file dialog its title prefix, then makes the
// application (from the pool) and runs init. On failure the application is
// released again and the error returned; with an application already running it
// does nothing. Defined by the product, which holds the file dialog.
long AppInit();
// Releases the application when there is one, then the shared tree, the class
// registry and the handler tables, so that AppInit can start it again.
void AppDeinit();
// No console window exists in this product: none is returned. The asks are
// counted, so that each closeConsole gives back one openConsole; a close without
// an open does nothing.
CConsole* openConsole();
void closeConsole();
// The openConsole calls not yet given back.
int getConsoleUserCount();

} // namespace zek

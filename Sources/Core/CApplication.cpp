#include "CApplication.h"

#include <atomic>

#include "CConsole.h"
#include "CErrorCode.h"
#include "CNotifyServer.h"
#include "CSystem.h"

namespace zek {

CApplication* Application = nullptr;
CApplication::CHandlerTables CApplication::ObjectHandlers;
bool CApplication::SharedTreeBuilt = false;

// --- Handler tables ---

CApplication::CHandlerTables::~CHandlerTables() {
    clear();
}

void CApplication::CHandlerTables::clear() {
    // Objects of the shared tree point into these tables: the tree goes first.
    CObject::SharedObject.reset();
    for (int i = tables_.getCount() - 1; i >= 0; --i)
        delete tables_[i];
    tables_.clear();
}

CObjectHandlers& CApplication::CHandlerTables::add() {
    auto* table = new CObjectHandlers;
    tables_.add(table);
    return *table;
}

// --- Start-up ---

namespace {

// Start-up errors carry fixed location lines, so that records read the same from
// build to build.
enum Line {
    LineRegisterCreator = 44,
    LineSharedExists = 86,
    LineSharedLoad = 94,
    LineSharedInit = 98,
    LineSharedInitAttrs = 99,
    LineSharedInitChilds = 100,
    LineSharedProject = 107,
    LineNoShared = 136,
    LineRootLoad = 144,
    LineRootInit = 148,
    LineRootInitAttrs = 149,
    LineRootInitChilds = 150,
};

constexpr char SourcePath[] = ZEK_SOURCE_PATH("Core/CApplication");

long passAt(long err, int line) {
    return createErrorCode(err, SourcePath, line);
}

long errorAt(int line, char const* message) {
    return createErrorCode(0, SourcePath, line, CString::EmptyString, CString(message));
}

} // namespace

long CApplication::initWith(CCreatorRow const* creators, CResourceReader::CResourceRow const* resources,
                            CString const& sharedResource) {
    CConsole::writeToLog("Initializing application...");
    CObject::registerHandlers(CObject::DefHandlers);

    for (CCreatorRow const* row = creators; row && row->create; ++row) {
        const CString tag(row->tag);
        CObjectHandlers& table = ObjectHandlers.add();
        if (row->registerHandlers)
            row->registerHandlers(table);
        else
            CObject::registerHandlers(table);
        if (long err = CObject::registerCreator(tag, row->create, &table)) return passAt(err, LineRegisterCreator);
    }

    if (resources) CResourceReader::enterResources(resources);

    if (long err = initSharedObject(sharedResource)) {
        // The library stays usable without a shared tree; isStarted() tells.
        CErrorCodeInfo::fromCode(err)->echoLines();
        freeErrorCode(err);
    }
    return 0;
}

long CApplication::initSharedObject(CString const& resource) {
    if (CObject::SharedObject.get())
        return errorAt(LineSharedExists, "@zekstr_CApplication_initSharedObject Shared object already exists.");
    SharedTreeBuilt = false;

    CObject* root = CObject::create();
    if (!root)
        return ZEK_ERROR(
            0, "Core/CApplication", CString::EmptyString,
            "@zekstr_CApplication_initSharedObject_NoMemory Unable to create the shared object.");
    // Published before it is filled: "shared::" paths resolve while it loads.
    CObject::SharedObject = root;
    root->initRoot(nullptr);

    if (!resource.isEmpty()) {
        if (long err = root->loadXMLData(resource, true)) return passAt(err, LineSharedLoad);
    } else {
        if (long err = root->init()) return passAt(err, LineSharedInit);
        if (long err = root->initAttrs()) return passAt(err, LineSharedInitAttrs);
        if (long err = root->initChilds()) return passAt(err, LineSharedInitChilds);
    }
    // Built: from now on every instance reads it, none may change it.
    root->markReadOnly();

    cptr<CObject*> project;
    if (long err = root->findObjectChecked(project, CString("shared::project"))) return passAt(err, LineSharedProject);

    // On Linux the library is its own bundle: the module is the file holding this
    // code (found with dladdr), whatever "bundle-id" says.
    const CString module = CSystem::getModuleFileName();
    if (!module.isEmpty()) {
        CSystem::AppModuleName = CSystem::getBundlePath(module);
        CSystem::initModuleName();
    }
    SharedTreeBuilt = true;
    return 0;
}

long CApplication::initRootObject(CObject*& root, CString const& resource) {
    if (!CObject::SharedObject.get())
        return errorAt(LineNoShared, "@zekstr_CApplication_initRootObject No shared object created.");

    CObjectKeeper<CObject*> holder(CObject::create());
    if (!holder.get())
        return ZEK_ERROR(0, "Core/CApplication", CString::EmptyString,
                         "@zekstr_CApplication_initRootObject_NoMemory Unable to create a root object.");
    // The server enters itself in the server map under a fresh id; the root owns it.
    holder->initRoot(new CNotifyServer);

    if (!resource.isEmpty()) {
        if (long err = holder->loadXMLData(resource, true)) return passAt(err, LineRootLoad);
    } else {
        if (long err = holder->init()) return passAt(err, LineRootInit);
        if (long err = holder->initAttrs()) return passAt(err, LineRootInitAttrs);
        if (long err = holder->initChilds()) return passAt(err, LineRootInitChilds);
    }
    root = holder.take();
    return 0;
}

void CApplication::release() {
    CConsole::writeToLog("Finalizing application...");
    delete this;
}

bool CApplication::isStarted() {
    return Application && SharedTreeBuilt && CObject::SharedObject.get();
}

namespace {
std::atomic<int> ConsoleUsers{0};
} // namespace

CConsole* openConsole() {
    ConsoleUsers.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

void closeConsole() {
    int users = ConsoleUsers.load(std::memory_order_relaxed);
    while (users > 0 && !ConsoleUsers.compare_exchange_weak(users, users - 1, std::memory_order_relaxed)) {
    }
}

int getConsoleUserCount() {
    return ConsoleUsers.load(std::memory_order_relaxed);
}

} // namespace zek

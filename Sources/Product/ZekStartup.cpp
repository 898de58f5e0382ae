// The library's start-up object. Only the plug-in module links this file, and it
// links it after the framework's libraries, so the object is constructed after
// every framework global and destroyed before any of them: loading the library
// starts the application, unloading it stops the application while everything
// it uses still exists. Test programs do not link it; they call zek::AppInit.
#include "CApplication.h"
#include "CSystem.h"

class CStaticInit {
public:
    CStaticInit() {
        if (long err = zek::AppInit()) zek::CSystem::echoErrorCodeInfo(err);
    }
    ~CStaticInit() { zek::AppDeinit(); }
};

CStaticInit _StaticInitObj;

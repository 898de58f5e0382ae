#pragma once
// The application-data stores of the process, fresh for the scope of a test.
#include "CAppData.h"
#include "ZekTestEnv.h"

namespace zek::test {

// Preferences folders of the scope's own (ScopedPreferences), and stores that find their folders
// anew in them: the stores keep their folders and items for the life of the process, so a case
// that runs after another in one process would otherwise read what the other stored. At the end
// the stores forget the scope's folders again.
class ScopedStores : public ScopedPreferences {
public:
    ScopedStores() { forget(); }
    ~ScopedStores() { forget(); }

private:
    static void forget() {
        for (CAppData* store : {static_cast<CAppData*>(&AppDataGlobal), static_cast<CAppData*>(&AppDataGroup),
                                static_cast<CAppData*>(&AppDataLocal)})
            store->forgetFoldersAndCache();
    }
};

} // namespace zek::test

#pragma once
// The per-instance holder of the signal-processing resources that outlive any one
// process: the sample-block managers by number, and numbered workspaces.
#include "CArray.h"
#include "CDSPBlockManager.h"
#include "CMap.h"
#include "CPtr.h"

namespace zek {

// A resource kept in a context's workspace map; deleted through its virtual
// destructor when the context ends.
class CDCDAWContextWorkspace : public CCheckedObject {
public:
    virtual ~CDCDAWContextWorkspace() = default;
};

// Owned by the plug-in wrapper, one per instance. Created, asked for managers and
// destroyed on the thread that sets the instance up and releases it; the managers it
// hands out are then used by the instance's graph on the audio thread only. Blocks
// still referenced when the context ends must have been released before (the wrapper
// releases its processes first).
class CDCDAWContext : public CCheckedObject {
public:
    // One record of the context's own list, returned to the pool with the context.
    struct CRecord {
        CRecord* next = nullptr;
    };

    CDCDAWContext() = default;
    CDCDAWContext(CDCDAWContext const&) = delete;
    CDCDAWContext& operator=(CDCDAWContext const&) = delete;
    // Workspaces first, then the records, then the managers last to first.
    ~CDCDAWContext();

    // The manager with that number, made on first use; null for a negative index or
    // when memory is exhausted.
    CDSPBlockManager* getBlockManager(int index);

    CInitArray<CPtrKeeper<CDSPBlockManager*>, 32> blockManagers;
    CRecord* records = nullptr; // owned, each a pool block
    CMap<int, CPtrKeeper<CDCDAWContextWorkspace*>> workspaces;
};

} // namespace zek

#include "CDCDAWContext.h"

namespace zek {

CDCDAWContext::~CDCDAWContext() {
    workspaces.clear();
    while (CRecord* record = records) {
        records = record->next;
        freemem(record);
    }
    // The array destroys its keepers last first, each freeing its manager's lists.
    blockManagers.clear();
}

CDSPBlockManager* CDCDAWContext::getBlockManager(int index) {
    if (index < 0) return nullptr;
    if (index >= blockManagers.getCount()) blockManagers.setItemCount(index + 1);
    CPtrKeeper<CDSPBlockManager*>& entry = blockManagers[index];
    if (!entry) entry = new CDSPBlockManager;
    return entry.get();
}

} // namespace zek

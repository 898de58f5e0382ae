#pragma once
#include "CArray.h"
#include "CAudioInterfaceClient.h"
#include "CObject.h"
#include "CParamBridge.h"
#include "CParamGroupSelector.h"
#include "CTarget.h"

namespace zek {

// Copies or resets all parameters of one channel group as one undo step
// ("ui:param-group-controller"), through the parameter bridges named by its children
// ("bridge", relative to the child; or "object": another controller whose bridges
// are taken over). The group is the one the group selector ("group-selector")
// announces; undo names come from the group names of the interface client
// ("interface-client") and end in " (title)" with a "title". Events: "copy-group"
// ("text" ending in the 1-based target group, as "label;3") and "reset-group".
// Without a client nothing happens; bridges that do not resolve are skipped.
//
// Ownership: owned by its parent; owns its bridge references, the bridges, selector
// and client are found by path. UI thread only.
class CParamGroupController : public CObject {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    ~CParamGroupController() override;
    long initChilds() override;
    // Drops the bridge references first.
    void releaseListeners() override;

    virtual long onGroupChange(CAttributeMap& args);
    virtual long onCopyGroup(CAttributeMap& args);
    virtual long onResetGroup();

    int getCurrentGroup() const { return currentGroup_; }
    int getItemCount() const { return items_.getCount(); }

protected:
    static long _onGroupChange(CObject* object, CAttributeMap& args);
    static long _onCopyGroup(CObject* object, CAttributeMap& args);
    static long _onResetGroup(CObject* object);

private:
    using Item = CTarget<CParamBridge*>;

    void addItem(CString const& fullName);
    void clearItems();
    // " (title)", or nothing without a title.
    CString titleSuffix() const;

    CArray<Item*> items_;
    CTarget<CParamGroupSelector*> groupSelector_;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    int currentGroup_ = 0;
};

} // namespace zek

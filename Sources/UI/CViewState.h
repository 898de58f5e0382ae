#pragma once
#include "CObject.h"

namespace zek {

class CView;

// The declaration of one named state of its parent view ("ui:view-state"):
// "state-name", the attributes the state sets ("state-attrs", each also an
// attribute of this object holding the value), and the "duration" and
// "morph-duration" of the transitions. Registers with the view once its own
// attributes are in (initChilds) and unregisters when released.
//
// Owned by the view in the tree; the view only points to it. UI thread only.
class CViewState : public CObject {
public:
    static CObject* create();

    long initChilds() override;
    void performRelease() override;

    CString const& getStateName() const { return stateName; }

private:
    CString stateName;
    CView* view = nullptr;
};

} // namespace zek

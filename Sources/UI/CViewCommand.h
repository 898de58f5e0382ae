#pragma once
#include "CObject.h"

namespace zek {

class CView;

// A declared reaction of its parent view ("ui:view-command"): under the event
// named by "on-event" the view runs the actions its other attributes list (run
// an event on targets, change states, set or toggle an attribute, reset a shared
// attribute; CViewBaseState::runCommand). The attributes are read each time the
// command runs. Registers with the view in init and unregisters when released.
//
// Owned by the view in the tree; the view only points to it. UI thread only.
class CViewCommand : public CObject {
public:
    static CObject* create();

    long init() override;
    void performRelease() override;

private:
    CView* view = nullptr;
    // The event registered under; "on-event" may change afterwards.
    CString registeredEvent;
};

} // namespace zek

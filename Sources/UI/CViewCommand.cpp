#include "CViewCommand.h"

#include "CView.h"
#include "ViewNames.h"

#define SourcePath "UI/CViewCommand"

namespace zek {

CObject* CViewCommand::create() {
    return new CViewCommand;
}

long CViewCommand::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    view = dynamic_cast<CView*>(getParent());
    if (!view)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CViewCommand_init_InvalidParent Parent object is not a view.");
    registeredEvent = getStringAttribute(names::AttrOnEvent);
    view->addViewCommand(registeredEvent, this);
    return 0;
}

void CViewCommand::performRelease() {
    // The registration's own name: had "on-event" changed since, the view would
    // keep pointing to a released command.
    if (view) view->removeViewCommand(registeredEvent, this);
    CObject::performRelease();
}

} // namespace zek

/*
 * Ties a state object's life to its registration: setup finds the parent view and the name and
 * registers there, and release takes the registration back.
 */
#include "CViewState.h"

#include "CView.h"
#include "ViewNames.h"

#define SourcePath "UI/CViewState"

namespace zek {

CObject* CViewState::create() {
    return new CViewState;
}

long CViewState::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    view = dynamic_cast<CView*>(getParent());
    if (!view)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
    stateName = getStringAttribute(names::AttrStateName);
    if (stateName.isEmpty())
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CViewState_initChilds_NoStateName State name is empty.");
    if (long err = view->addViewState(stateName, this)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

void CViewState::performRelease() {
    // The view is still null when initChilds failed at or before the parent check, so release has
    // to cope with a half-initialised state.
    if (view) view->removeViewState(stateName);
    CObject::performRelease();
}

} // namespace zek

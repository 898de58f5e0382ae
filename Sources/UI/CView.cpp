#include "CView.h"

#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "ViewNames.h"
#include "WindowNames.h"

#define SourcePath "UI/CView"

namespace zek {

CObject* CView::create() {
    return new CView;
}

void CView::registerHandlers(CObjectHandlers& handlers) {
    CViewBaseCtlEvents::registerHandlers(handlers);
}

long CView::init() {
    if (long err = CViewBaseCtlEvents::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    cptr<CWindowSharedData*> shared;
    if (long err = findObjectChecked(shared, CString(names::PathWindowSharedData)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    windowSharedData = shared;
    isDebugArea = getBoolAttribute(CString(names::AttrDebugArea));
    rootCView = dynamic_cast<CView*>(rootView);
    if (!rootCView)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CView_init_NoRootView Unable to find root view.");
    if (parentView) {
        parentCView = dynamic_cast<CView*>(getParent());
        if (!parentCView)
            return ZEK_ERROR(0, SourcePath, getFullName(),
                             "@zekstr_CView_init_NoSectorMap Unable to find sector map.");
    } else {
        parentCView = nullptr;
    }
    return 0;
}

long CView::initChilds() {
    if (long err = CViewBaseCtlEvents::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (parentView) return 0;
    // A root view: its window can be made once the layout of the complete subtree
    // is known.
    if (long err = updateDelayedOperations()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (auto* window = dynamic_cast<CWindowRenderer*>(findObjectInternal(getStringAttribute(names::AttrWindow))))
        if (long err = window->runEvent(CString(names::EventContentReady)))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

double CView::getTime() {
    return windowSharedData ? windowSharedData->getTime() : 0.0;
}

long CView::handleVisibilityUpdate() {
    if (long err = updateDelayedOperations()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek

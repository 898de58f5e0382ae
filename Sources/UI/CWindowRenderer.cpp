#include "CWindowRenderer.h"

#include "CWindowSharedData.h"
#include "WindowNames.h"

namespace zek {

CObject* CWindowRenderer::create() {
    return new CWindowRenderer;
}

long CWindowRenderer::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "UI/CWindowRenderer", getFullName());
    sharedData_.bindRequired(this, names::PathWindowSharedData, CString::EmptyString, nullptr, CString::EmptyString);
    isMainWindow_ = getBoolAttribute(names::AttrIsMainWindow);
    CObject* root = getRootView();
    if (!root)
        return ZEK_ERROR(0, "UI/CWindowRenderer", getFullName(), "@zekstr_CWindow_init_NoRootView Unable to find root view.");
    if (long err = root->setAttribute(names::AttrWindow, getFullName(), true))
        return ZEK_PASS_ERROR(err, "UI/CWindowRenderer", getFullName());
    uniqueName_ = root->getStringAttribute(names::AttrUniqueName);
    CWindowSharedData* shared = nullptr;
    if (long err = sharedData_.getChecked(shared)) return ZEK_PASS_ERROR(err, "UI/CWindowRenderer", getFullName());
    if (long err = shared->registerWindow(this)) return ZEK_PASS_ERROR(err, "UI/CWindowRenderer", getFullName());
    return 0;
}

long CWindowRenderer::initAttrs() {
    if (long err = CObject::initAttrs()) return ZEK_PASS_ERROR(err, "UI/CWindowRenderer", getFullName());
    if (isMainWindow_)
        if (CWindowSharedData* shared = sharedData_.get()) shared->setMainAppWindow(this);
    return 0;
}

void CWindowRenderer::performRelease() {
    if (CWindowSharedData* shared = sharedData_.get())
        if (long err = shared->unregisterWindow(this)) {
            CErrorCodeInfo::fromCode(err)->echoLines();
            freeErrorCode(err);
        }
    CObject::performRelease();
}

} // namespace zek

/*
 * Takes the reports of UI parameter handles and passes them to overridable hooks, either directly
 * or through a table of handles declared by path. The first call of registerUIParam switches the
 * object to the table for good, so declarations must come before the handles report. From then on
 * registration binds a handle to its declaration, and checkUIParamActivity decides whether the
 * declared set as a whole is usable. Value changes reach handleUIParam only while it is.
 */
#include "CUIParamUpdateHandler.h"

#include <cstdarg>
#include <cstdio>

#include "CConsole.h"
#include "CErrorCode.h"
#include "CObject.h"
#include "CUIParam.h"
#include "CView.h"
#include "ViewNames.h"

#define SourcePath "UI/CUIParamUpdateHandler"

namespace zek {

void CUIParamUpdateHandler::registerParam(CUIParam*) {}
void CUIParamUpdateHandler::activateParam(CUIParam*) {}
void CUIParamUpdateHandler::deactivateParam(CUIParam*) {}

long CUIParamUpdateHandler::updateParamState(CUIParam*, int, int) {
    return 0;
}

long CUIParamUpdateHandler::handleUIParam(CUIParamChangeData const&) {
    return 0;
}

long CUIParamUpdateHandler::handleUIParamActivity(bool) {
    return 0;
}

void CUIParamUpdateHandler::debugLog(char const* format, ...) const {
    if (!isDebugLog_) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters, since vsnprintf keeps the last byte for the
    // terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    CConsole::writeToLog(line);
}

// Handles are numbered from 0 in the order of declaration, and the number is the key in handlers_.
// The entry stays unbound, with a null param, until performRegisterParam finds a handle of that
// name.
int CUIParamUpdateHandler::registerUIParam(CString const& path, bool isRequired) {
    isNamedRegistration_ = true;
    CUIParamHandlerStruct& h = handlers_[nextHandle_];
    h.isRequired = isRequired;
    h.name = path;
    h.param = nullptr;
    debugLog("registerUIParam %i %s", nextHandle_, path.getCStr());
    return nextHandle_++;
}

CUIParam* CUIParamUpdateHandler::getUIParam(int handle) const {
    // A bound handle is withheld as well while another required one keeps the set inactive.
    if (!isNamedRegistration_ || !isActive_) return nullptr;
    auto it = handlers_.find(handle);
    return it == handlers_.end() ? nullptr : it->value.param;
}

long CUIParamUpdateHandler::performRegisterParam(CUIParam* param) {
    if (!isNamedRegistration_) {
        registerParam(param);
        return 0;
    }
    // The declared paths are relative, so the object side of the implementer is needed to build
    // full names from them. This class does not derive from CObject, hence the cast across.
    auto* self = dynamic_cast<CObject*>(this);
    if (!self)
        return ZEK_ERROR(0, SourcePath, CString::EmptyString,
                         "@zekstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
        // The search stops at the first declaration whose full name equals that of the handle. A
        // handle nobody declared is only logged and is no error.
        if (!(self->buildObjectName(it->value.name) == param->getFullName())) continue;
        it->value.param = param;
        debugLog("performRegisterUIParam %i %s %p", it->key, it->value.name.getCStr(), (void*)param);
        if (long err = checkUIParamActivity()) return ZEK_PASS_ERROR(err, SourcePath);
        return 0;
    }
    debugLog("performRegisterUIParam NOT HANDLED %s", param->getFullName().getCStr());
    return 0;
}

long CUIParamUpdateHandler::performActivateParam(CUIParam* param) {
    if (!isNamedRegistration_) {
        activateParam(param);
        return 0;
    }
    // Which handle reported does not matter here: the activity is computed afresh from the whole
    // table.
    if (long err = checkUIParamActivity()) return ZEK_PASS_ERROR(err, SourcePath);
    return 0;
}

long CUIParamUpdateHandler::performDeactivateParam(CUIParam* param) {
    if (!isNamedRegistration_) {
        deactivateParam(param);
        return 0;
    }
    if (long err = checkUIParamActivity()) return ZEK_PASS_ERROR(err, SourcePath);
    return 0;
}

long CUIParamUpdateHandler::performUpdateParamState(CUIParam* param, int first, int count) {
    if (!isNamedRegistration_) {
        if (long err = updateParamState(param, first, count)) return ZEK_PASS_ERROR(err, SourcePath);
        return 0;
    }
    // The activity is brought up to date first, so handleUIParamActivity(true) comes before the
    // first handleUIParam, and an inactive set gets no changes.
    if (long err = checkUIParamActivity()) return ZEK_PASS_ERROR(err, SourcePath);
    debugLog("handleUIParam active=%i", isActive_ ? 1 : 0);
    if (!isActive_) return 0;
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
        if (it->value.param != param) continue;
        CUIParamChangeData change{first, count, param, it->key};
        if (long err = handleUIParam(change)) return ZEK_PASS_ERROR(err, SourcePath);
        return 0;
    }
    return 0;
}

long CUIParamUpdateHandler::checkUIParamActivity() {
    // Kept to detect a change at the end. isActive_ starts as false, so the first check that finds
    // the set usable reports it.
    const bool wasActive = isActive_;
    isActive_ = true;
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
        CUIParamHandlerStruct const& h = it->value;
        if (!h.isRequired) continue;
        // With isIgnoreAbsent_ a missing handle does not hold the set back, but a bound one must
        // still be active.
        const bool absent = !h.param && !isIgnoreAbsent_;
        if (absent || (h.param && !h.param->checkActiveState())) {
            debugLog("param %s is absent or inactive", h.name.getCStr());
            isActive_ = false;
            break;
        }
    }
    if (isDisableOnAbsent_ || isDisableOnInactive_) {
        auto* view = dynamic_cast<CViewBase*>(this);
        // The view's own disabled attribute is the starting value, so a view disabled by its
        // attribute is not enabled because its handles are fine.
        bool disable = view && view->getBoolAttribute(CString(names::AttrIsDisabled));
        for (auto it = handlers_.begin(); it != handlers_.end() && !disable; ++it) {
            CUIParamHandlerStruct const& h = it->value;
            if (!h.isRequired || (!h.param && isIgnoreAbsent_)) continue;
            if (isDisableOnAbsent_ && !h.param) disable = true;
            if (isDisableOnInactive_ && h.param && !h.param->checkActiveState()) {
                disable = true;
                debugLog("param %s is inactive", h.param->getBridgeName().getCStr());
            }
        }
        debugLog("checkUIParamActivity active=%i disable=%i", isActive_ ? 1 : 0, disable ? 1 : 0);
        if (view)
            if (long err = view->setIsDisabled(disable)) return ZEK_PASS_ERROR(err, SourcePath);
    }
    // Told only on a change, and after isActive_ and the view are updated, so the hook can already
    // use getUIParam.
    if (isActive_ != wasActive)
        if (long err = handleUIParamActivity(isActive_)) return ZEK_PASS_ERROR(err, SourcePath);
    return 0;
}

} // namespace zek

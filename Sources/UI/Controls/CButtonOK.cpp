/*
 * Shows a confirmation title on the button for a set time, then puts the old title back.
 * onShowOKTitle saves title and width and starts a timer child whose tick raises the hide event;
 * onHideOKTitle releases the timer and restores both. isOKShown_ is set while the confirmation is
 * up.
 */
#include "CButtonOK.h"

#include "CHandlerForward.h"
#include "ControlNames.h"
#include "WindowNames.h"

#define SourcePath "UI/Controls/CButtonOK"

namespace zek {

CObject* CButtonOK::create() {
    return new CButtonOK;
}

long CButtonOK::_onHideOKTitle(CObject* object) {
    return ZEK_FORWARD(static_cast<CButtonOK*>(object)->onHideOKTitle(), SourcePath);
}

long CButtonOK::_onShowOKTitle(CObject* object) {
    return ZEK_FORWARD(static_cast<CButtonOK*>(object)->onShowOKTitle(), SourcePath);
}

void CButtonOK::registerHandlers(CObjectHandlers& handlers) {
    CButton::registerHandlers(handlers);
    handlers.regEvent(names::EventHideOKTitle, &_onHideOKTitle);
    handlers.regEvent(names::EventShowOKTitle, &_onShowOKTitle);
}

long CButtonOK::onShowOKTitle() {
    // A second show must stop here while the first is up, or it would save the confirmation title
    // as the button's own and later restore that.
    if (isOKShown_) return 0;
    savedTitle_ = getStringAttribute(names::AttrTitle);
    savedWidth_ = getStringAttribute(names::AttrWidth);
    // The width is pinned to the last laid-out one, with the scale taken out, so the new title
    // does not resize the button.
    if (long err = setAttribute(CString(names::AttrWidth), removeScale(getLastTotalArea().width), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setAttributeLiteral(CString(names::AttrTitle), getStringAttribute(names::AttrOKTitle), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());

    CAttributeMap attrs;
    attrs[CString(names::AttrInterval)] = getStringAttribute(names::AttrOKTitleTimeout).getDouble(0.0);
    CIntervalTimer* timer = nullptr;
    CString const& tag = getStringAttribute(names::AttrTimerTag);
    if (long err = createChild(timer, tag, CString(names::ChildOKWaitTimer), true, &attrs, nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    timer_.bindRequired(this, timer->getFullName(), CString(), nullptr, CString());
    timer_.listen(CString(names::EventTick), CString(names::EventHideOKTitle));
    isOKShown_ = true;
    return 0;
}

long CButtonOK::onHideOKTitle() {
    if (CIntervalTimer* timer = timer_.get()) {
        // The timer goes first and its reference is cleared; the next show creates a new one.
        timer->releaseBridged();
        timer_.reset();
    }
    if (long err = setAttributeLiteral(CString(names::AttrTitle), savedTitle_, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setAttributeLiteral(CString(names::AttrWidth), savedWidth_, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isOKShown_ = false;
    return 0;
}

} // namespace zek

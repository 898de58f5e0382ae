/*
 * Keeps a two-way state in isACurrent_ and shows it on the button, a copy button and two labels.
 * Clicks, parameter changes, child setup and a late copy button all end in setABState, whose
 * fromUser flag decides whether the plug-in and the parameter change too or just the display. init
 * binds the copy button and the plug-in control, and initChilds finds the labels, so the labels
 * are first written from initChilds.
 */
#include "CButtonAB.h"

#include <cmath>

#include "CHandlerForward.h"
#include "CUIParam.h"
#include "ControlNames.h"
#include "ListNames.h"

#define SourcePath "UI/Controls/CButtonAB"

namespace zek {

namespace {
constexpr char ColorSelection[] = "Selection";
constexpr char ColorButtonAB[] = "ButtonAB";
constexpr char InnerBorderPushed[] = "LT1";
constexpr char InnerBorderReleased[] = "BR1";
} // namespace

CObject* CButtonAB::create() {
    return new CButtonAB;
}

long CButtonAB::_onCopyButtonReady(CObject* object) {
    return ZEK_FORWARD(static_cast<CButtonAB*>(object)->onCopyButtonReady(), SourcePath);
}

void CButtonAB::registerHandlers(CObjectHandlers& handlers) {
    CButton::registerHandlers(handlers);
    handlers.regEvent(names::EventCopyButtonReady, &_onCopyButtonReady);
}

long CButtonAB::init() {
    if (long err = CButton::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isDisableOnAbsent_ = false;
    abParam_ = registerUIParam(CString(names::ChildUIParamABState), true);
    const CString none;
    copyButton_.bindByAttr(this, CString(names::AttrCopyButtonPath), none, nullptr);
    // The copy button may become available after this one. If a path is given but nothing resolves
    // yet, its ready event is awaited, and onCopyButtonReady then repeats the current state for
    // it.
    if (!copyButton_.get()) {
        CString const& path = getStringAttribute(names::AttrCopyButtonPath);
        if (!path.isEmpty())
            listenObject(buildObjectName(path), CString(names::EventViewReady), CString(names::EventCopyButtonReady));
    }
    if (long err = findObjectChecked(pluginControl_, CString(names::PathPluginControl)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CButtonAB::initChilds() {
    if (long err = CButton::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = findObjectChecked(labels_, CString(names::ChildLabels)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = findObjectChecked(labelA_, CString(names::ChildLabelA)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = findObjectChecked(labelB_, CString(names::ChildLabelB)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The state stays the same, so this skips the swap and just writes the display.
    return setABState(isACurrent_, false);
}

long CButtonAB::onMouseRelease(CAttributeMap& params) {
    // A refused swap still ends the push, so the button does not stay down.
    const long swapErr = setABState(!isACurrent_, true);
    // The base release comes after the swap, so its command runs with the new state in place.
    // Cancel is not overridden here and does not swap.
    const long releaseErr = CButton::onMouseRelease(params);
    if (!swapErr) return releaseErr;
    // One error can be returned: the swap's is kept and the release's is freed.
    if (releaseErr) freeErrorCode(releaseErr);
    return swapErr;
}

long CButtonAB::handleUIParam(CUIParamChangeData const& change) {
    if (long err = CButton::handleUIParam(change)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (change.handle != abParam_ || !change.param) return 0;
    // 0 means A: a value of 0.0 makes a true, 1.0 makes it false.
    return setABState(std::lround(double(change.param->getRealValue(0, -1))) == 0, false);
}

long CButtonAB::onCopyButtonReady() {
    return setABState(isACurrent_, false);
}

long CButtonAB::updatePushedState(int pushed) {
    // The labels are found in initChilds; before that there is no border to change.
    if (!labels_) return 0;
    if (long err = labels_->setAttribute(CString(names::AttrInnerBorder),
                                         CString(pushed ? InnerBorderPushed : InnerBorderReleased), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CButtonAB::setABState(bool a, bool fromUser) {
    if (a != isACurrent_) {
        if (fromUser) {
            // The plug-in swaps first: when it cannot, the button stays where the plug-in is.
            if (!pluginControl_) return 0;
            if (long err = pluginControl_->runEvent(CString(names::EventOnAB)))
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            // isACurrent_ still holds the old side here. If the write comes back through
            // handleUIParam, that call has fromUser false, so it does not swap the plug-in a
            // second time.
            if (CUIParam* param = getUIParam(abParam_)) param->setRealValue(0, a ? 0.0 : 1.0, -1);
        }
        isACurrent_ = a;
    }
    // From here on the display is written even when the state did not change; initChilds and
    // onCopyButtonReady depend on that.
    const CString state(names::StateBState);
    CButton* copy = copyButton_.get();
    const long err = a ? unsetState(state, false) : setState(state, false);
    if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (copy) {
        const long copyErr = a ? copy->unsetState(state, false) : copy->setState(state, false);
        if (copyErr) return ZEK_PASS_ERROR(copyErr, SourcePath, getFullName());
    }
    if (!labelA_ || !labelB_) return 0;
    // One attribute write for a label. Both labels are written for either state, which clears the
    // old mark: with a false, A gets "A" in ButtonAB and B gets "[B]B[/B]" in Selection.
    struct Write {
        CView* label;
        char const* name;
        char const* value;
    } const writes[] = {
        {labelA_, names::AttrColor, a ? ColorSelection : ColorButtonAB},
        {labelB_, names::AttrColor, a ? ColorButtonAB : ColorSelection},
        {labelA_, names::AttrTitle, a ? "[B]A[/B]" : "A"},
        {labelB_, names::AttrTitle, a ? "B" : "[B]B[/B]"},
    };
    for (Write const& w : writes)
        if (long writeErr = w.label->setAttributeLiteral(CString(w.name), CString(w.value), true))
            return ZEK_PASS_ERROR(writeErr, SourcePath, getFullName());
    return 0;
}

} // namespace zek

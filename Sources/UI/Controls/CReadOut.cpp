#include "CReadOut.h"

#include "CErrorCode.h"
#include "CObjectHandlers.h"
#include "CUIParam.h"
#include "ControlNames.h"
#include "ControlSurfaceNames.h"
#include "CUIParamController.h"

#define SourcePath "UI/Controls/CReadOut"

namespace zek {

#define RO_PASS(expr)                                                                                        \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

namespace {
CString name(char const* text) {
    return CString(text);
}
} // namespace

CObject* CReadOut::create() {
    return new CReadOut;
}

void CReadOut::registerHandlers(CObjectHandlers& handlers) {
    CTextView::registerHandlers(handlers);
    handlers.regAttr(name(names::AttrElement), &_attrElement);
}

long CReadOut::_attrElement(CObject* object, CAttribute& value) {
    auto* self = static_cast<CReadOut*>(object);
    if (long err = self->attrElement(value)) return ZEK_PASS_ERROR(err, SourcePath, self->getFullName());
    return 0;
}

CReadOut::~CReadOut() = default;

long CReadOut::init() {
    RO_PASS(CTextView::init());
    element = -1;
    const CString& bridge = getStringAttribute(name(names::AttrBridge));
    const CString& groupSelector = getStringAttribute(name(names::AttrGroupSelector));
    const CString& sharedAttribute = getStringAttribute(name(names::AttrSharedAttribute));
    hasSharedAttribute = !sharedAttribute.isEmpty();
    if (bridge.isEmpty() && sharedAttribute.isEmpty()) return 0;

    CAttributeMap attrs;
    attrs[name(names::AttrBridge)].assignOptimal(bridge);
    attrs[name(names::AttrGroupSelector)].assignOptimal(groupSelector);
    attrs[name(names::AttrSharedAttribute)].assignOptimal(sharedAttribute);
    const CString& sharedName = getStringAttribute(name(names::AttrSharedAttributeName));
    if (!sharedName.isEmpty())
        attrs[name(names::AttrSharedAttributeValue)].assignOptimal(CString("{*/") + sharedAttribute + " " + sharedName +
                                                                 "}");
    CUIParam* param = nullptr;
    // The child registers itself and reports its activity while it initialises.
    RO_PASS(createChild(param, getStringAttribute(name(names::AttrUIParamTag)), name(names::NameReadOutUIParam), true,
                        &attrs, nullptr));
    if (!getBoolAttribute(name(names::AttrNeedsUIParamController))) return 0;
    return createController(param);
}

long CReadOut::createController(CUIParam* param) {
    CAttributeMap attrs;
    attrs[name(names::AttrIsVertical)].assignBool(getBoolAttribute(name(names::AttrIsVerticalController)));
    attrs[name(names::AttrUIParam)].assignOptimal(param->getFullName());
    attrs[name(names::AttrUpdateFPS)] = getDoubleAttribute(name(names::AttrUpdateFPS));
    CObject* child = nullptr;
    RO_PASS(createChild(child, getStringAttribute(name(names::AttrUIParamControllerTag)),
                        name(names::NameUIParamController), true, &attrs, nullptr));
    controller = dynamic_cast<CUIParamController*>(child);
    return 0;
}

// The controller comes first, then the text view's own handling of the event. The
// parameter is never touched at element -1.
long CReadOut::onMousePress(CAttributeMap& args) {
    if (controller && element >= 0) controller->startDrag(CUIParamController::ModeShift, element, 1, nullptr);
    return CTextView::onMousePress(args);
}

long CReadOut::onMouseMove(CAttributeMap& args) {
    // With a vertical controller, moving up raises the value; Shift moves finer.
    if (controller) controller->move(boolArg(args, names::ArgIsShift), false, true);
    return CTextView::onMouseMove(args);
}

long CReadOut::onMouseRelease(CAttributeMap& args) {
    if (controller) controller->finish();
    return CTextView::onMouseRelease(args);
}

long CReadOut::onMouseCancel() {
    // Left open, the drag would write its start value at the next pointer move over
    // the read-out, undoing whatever was typed in between.
    if (controller) controller->finish();
    return CTextView::onMouseCancel();
}

long CReadOut::onMouseWheel(CAttributeMap& args) {
    if (controller && element >= 0)
        controller->shift(doubleArg(args, names::ArgDelta), element, 1, boolArg(args, names::ArgIsShift));
    return CTextView::onMouseWheel(args);
}

long CReadOut::initChilds() {
    RO_PASS(CTextView::initChilds());
    RO_PASS(handleElement(getIntAttribute(name(names::AttrElement))));
    return 0;
}

long CReadOut::attrElement(CAttribute& value) {
    return handleElement(value.getInt(0));
}

long CReadOut::handleElement(int newElement) {
    if (!uiParam || newElement == element) return 0;
    element = newElement;
    RO_PASS(checkActivity());
    RO_PASS(updateParamState(uiParam, 0, 0));
    return 0;
}

long CReadOut::checkActivity() {
    // A new state is reported at once and brings us here a second time; the outer
    // call then sets the same state again.
    if (uiParam) uiParam->checkActiveState();
    RO_PASS(setIsDisabled(element < 0 || (uiParam && !uiParam->isActive())));
    return 0;
}

void CReadOut::registerParam(CUIParam* param) {
    uiParam = param;
}

void CReadOut::activateParam(CUIParam* param) {
    if (param != uiParam) return;
    if (long err = checkActivity()) {
        CString text;
        isError(err, text, true);
        writeToLogNamed(text);
        freeErrorCode(err);
    }
}

void CReadOut::deactivateParam(CUIParam* param) {
    activateParam(param);
}

long CReadOut::updateParamState(CUIParam* param, int, int) {
    valueText = CString();
    if (element >= 0 && param) param->getStringValue(element, valueText, -1, -1, 0);
    if (valueText.isEmpty()) valueText = getStringAttribute(name(names::AttrDefaultValue));
    // Parameter texts are the user's: no brace in them is a reference.
    RO_PASS(setAttributeLiteral(name(names::AttrTitle), valueText, true));
    return 0;
}

CString CReadOut::currentText() {
    CString text;
    if (uiParam && element >= 0) uiParam->getStringValue(element, text, -1, -1, 0);
    text = text.trim();
    return text.isEmpty() ? getStringAttribute(name(names::AttrDefaultValue)) : text;
}

long CReadOut::handleTextChange() {
    CTextEditor& e = ensureEditor();
    e.update();
    CString typed(CString(e.getParagraph(0)->text).trim());
    if (uiParam) {
        const CString old = currentText();
        if (typed.isEmpty()) typed = getStringAttribute(name(names::AttrDefaultValue));
        // The parameter's own formatting shows until the parameter reports the change.
        RO_PASS(setAttributeLiteral(name(names::AttrTitle), old, true));
        // A field that shows the start of a longer name (one the host gave) and was left as
        // it showed keeps the whole name.
        const int limit = e.maxParagraphLength;
        const bool isUntouchedStart =
            limit > 0 && old.getLength() > limit && typed == CString(old.substr(0, limit)).trim();
        if (!(old == typed) && !isUntouchedStart && element >= 0) {
            uiParam->startChange(false, -1, nullptr);
            uiParam->setStringValue(element, typed, 0);
            uiParam->finishChange();
        }
    } else if (!hasSharedAttribute) {
        RO_PASS(setAttributeLiteral(name(names::AttrTitle), typed, true));
    }
    RO_PASS(CTextView::handleTextChange());
    return 0;
}

} // namespace zek

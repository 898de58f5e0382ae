/*
 * Turns pointer, wheel, popup and parameter input into view states, attribute writes and events.
 * Presses and releases go through press and release, which run the declared command and then the
 * pushed hooks; the on state goes through setActiveState, whether it comes from the "is-active"
 * attribute, a popup or the activity parameter. Changes of list, title and selection lead to
 * updateDisabledState, whose write of the empty-list attribute leads on to handleIsDisabled. init
 * must run first, since it binds the targets and reads the flags that the other methods test.
 * Handlers return 0 on success and an error code otherwise.
 */
#include "CButton.h"

#include <cmath>

#include "CDynListValueList.h"
#include "CHandlerForward.h"
#include "CPicture.h"
#include "CTextWrapper.h"
#include "CUIParam.h"
#include "ControlNames.h"
#include "ControlSurfaceNames.h"  // "ui.global-settings", "ui-style-shadow-hidden"
#include "UIParamNames.h"
#include "WindowNames.h"

#define SourcePath "UI/Controls/CButton"

namespace zek {

namespace {
constexpr char True[] = "true";
constexpr char False[] = "false";
char const* boolText(bool value) {
    return value ? True : False;
}
} // namespace

CObject* CButton::create() {
    return new CButton;
}

// Makes the static entry point that the handler table stores for an attribute. It calls the
// virtual method, so an override in a derived class is reached through the same entry. The cast is
// unchecked: the object must be a CButton.
#define ZEK_BUTTON_ATTR(name)                                                                                \
    long CButton::_##name(CObject* object, CAttribute& value) {                                              \
        return ZEK_FORWARD(static_cast<CButton*>(object)->name(value), SourcePath);                          \
    }
ZEK_BUTTON_ATTR(attrImageSetIndex)
ZEK_BUTTON_ATTR(attrIsItemListEmpty)
ZEK_BUTTON_ATTR(attrIsActive)
ZEK_BUTTON_ATTR(attrIsTempPushed)
ZEK_BUTTON_ATTR(attrSelectedItem)
ZEK_BUTTON_ATTR(attrTitle)
ZEK_BUTTON_ATTR(attrUIStyleShadowHidden)
#undef ZEK_BUTTON_ATTR

long CButton::_onItemListUpdated(CObject* object) {
    return ZEK_FORWARD(static_cast<CButton*>(object)->onItemListUpdated(), SourcePath);
}
long CButton::_onPopupToggleCheckPress(CObject* object, CAttributeMap& params) {
    return ZEK_FORWARD(static_cast<CButton*>(object)->onPopupToggleCheckPress(params), SourcePath);
}
long CButton::_onPopupToggleCheckRelease(CObject* object) {
    return ZEK_FORWARD(static_cast<CButton*>(object)->onPopupToggleCheckRelease(), SourcePath);
}
long CButton::_onSharedAttrToggle(CObject* object) {
    return ZEK_FORWARD(static_cast<CButton*>(object)->onSharedAttrToggle(), SourcePath);
}

// The base registers first, then the button adds its own names. Mouse, popup-toggle and
// "is-disabled" handling is absent here because those methods override base ones.
void CButton::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(names::AttrImageSetIndex, &_attrImageSetIndex);
    handlers.regAttr(names::AttrIsActive, &_attrIsActive);
    handlers.regAttr(names::AttrIsItemListEmpty, &_attrIsItemListEmpty);
    handlers.regAttr(names::AttrIsTempPushed, &_attrIsTempPushed);
    handlers.regAttr(names::AttrSelectedItem, &_attrSelectedItem);
    handlers.regAttr(names::AttrTitle, &_attrTitle);
    handlers.regAttr(names::AttrUIStyleShadowHidden, &_attrUIStyleShadowHidden);
    handlers.regEvent(names::EventItemListUpdated, &_onItemListUpdated);
    handlers.regEvent(names::EventPopupToggleCheckPress, &_onPopupToggleCheckPress);
    handlers.regEvent(names::EventPopupToggleCheckRelease, &_onPopupToggleCheckRelease);
    handlers.regEvent(names::EventSharedAttrToggle, &_onSharedAttrToggle);
}

// Binds the targets, then copies the fixed options into flags. No handler registered here follows
// those options, so changing one later leaves its flag as it was read now.
long CButton::init() {
    if (long err = CFrame::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const CString none;
    sharedAttribute_.bindByAttr(this, CString(names::AttrSharedAttribute), none, nullptr);
    globalSettings_.bindRequired(this, CString(names::PathGlobalSettings), none, nullptr, none);
    activityParam_ = registerUIParam(CString(names::ChildUIParamActivity), false);
    isWheelDisabled_ = getBoolAttribute(names::AttrIsMouseWheelDisabled);
    isPicture_ = getBoolAttribute(names::AttrIsPicture);
    isXButtonAllowed_ = getBoolAttribute(names::AttrIsXButtonAllowed);
    // Alignment matters just for placing a picture; other buttons keep -1.
    if (isPicture_) {
        pictureAlignmentH_ = CPicture::alignmentOf(getStringAttribute(names::AttrPicAlignmentH), names::PlacementRight);
        pictureAlignmentV_ =
            CPicture::alignmentOf(getStringAttribute(names::AttrPicAlignmentV), names::PlacementBottom);
    }
    isInverse_ = getBoolAttribute(names::AttrIsInverse);
    isCheckbox_ = getBoolAttribute(names::AttrIsCheckbox);
    isRightClickAllowed_ = getBoolAttribute(names::AttrIsRightClickAllowed);
    // The list has to be bound before updateDisabledState runs below, which would otherwise find
    // no list and take it as not empty. Later updates of the list arrive at onItemListUpdated.
    if (long err = CDynListValueList::assignValueList(this, itemList_, CString(names::AttrItemList),
                                                      CString(names::EventItemListUpdated), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateDisabledState()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // An inverse button is lit while off, before any change of its on state.
    if (isActive_ != isInverse_)
        if (long err = setState(CString(names::StateActive), false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Pointer ---

long CButton::runPushedHooks(int pushed) {
    if (long err = updatePushedState(pushed)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = updateShadow(pushed)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// isPushed_ is set before the command runs, so that code called by the command can end the push.
// onPopupToggle does so, and the test after the command then keeps the pushed state from being set
// over an open popup.
long CButton::press(char const* event) {
    isPushed_ = true;
    if (long err = runCommand(CString(event), nullptr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // A command may have opened a popup, which ends the push.
    if (!isPushed_) return 0;
    if (long err = setState(CString(names::StatePushed), false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return runPushedHooks(1);
}

// Serves cancel as well as release, so both clear the flag, the state and the shadow in the same
// way. The flag falls first: a command that asks getIsPushed already sees the button as up.
long CButton::release(char const* event) {
    isPushed_ = false;
    if (long err = runCommand(CString(event), nullptr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = unsetState(CString(names::StatePushed), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return runPushedHooks(0);
}

long CButton::onMousePress(CAttributeMap&) {
    return press(names::EventMousePress);
}

long CButton::onMousePressR(CAttributeMap&) {
    // Press, release and cancel of the right button test the same flag. Without that, a right
    // release on a button that ignores right clicks would end a push made with the left button.
    return isRightClickAllowed_ ? press(names::EventMousePressR) : 0;
}

long CButton::onMouseRelease(CAttributeMap&) {
    return release(names::EventMouseRelease);
}

long CButton::onMouseReleaseR(CAttributeMap&) {
    return isRightClickAllowed_ ? release(names::EventMouseReleaseR) : 0;
}

long CButton::onMouseCancel() {
    return release(names::EventMouseCancel);
}

long CButton::onMouseCancelR() {
    return isRightClickAllowed_ ? release(names::EventMouseCancelR) : 0;
}

long CButton::onMouseEnterTop() {
    if (getIsDisabled()) return 0;
    // Entering while pushed, as when the pointer is dragged out and back, shows the button down
    // again; otherwise it gets the plain hover state.
    if (isPushed_) {
        if (long err = setState(CString(names::StateHoverPushed), false))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = runPushedHooks(1)) return err;
    } else if (long err = setState(CString(names::StateHover), false)) {
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (long err = runCommand(CString(names::EventMouseEnter), nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CButton::onMouseExitTop() {
    if (getIsDisabled()) return 0;
    if (isPushed_) {
        if (long err = unsetState(CString(names::StateHoverPushed), false))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        // Just the look goes back to released. isPushed_ stays true, so coming back in restores
        // the look, and a release or cancel still has a push to end.
        if (long err = runPushedHooks(0)) return err;
    } else if (long err = unsetState(CString(names::StateHover), false)) {
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (long err = runCommand(CString(names::EventMouseExit), nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Wheel, extra buttons and the item list ---

long CButton::onMouseWheel(CAttributeMap& params) {
    if (isWheelDisabled_) return 0;
    CObject* settings = globalSettings_.get(); // a required reference logs its own miss
    if (!settings || !settings->getBoolAttribute(CString(names::AttrIsMouseWheelOnLists))) return 0;
    double delta = 0.0;
    if (auto* node = params.findNode(CString(names::ArgDelta))) delta = node->value.getDouble(0.0);
    // The wheel is turned into an extra-button release and shares its path: the same command runs,
    // and isXButtonAllowed_ must be set for the selection to move. A delta of 0.5 becomes button
    // 1, a delta of -0.5 button 2.
    CAttributeMap args;
    args[CString(names::ArgXButton)] = delta > 0.0 ? 1 : 2;
    return onMouseXButtonRelease(args);
}

long CButton::onMouseXButtonRelease(CAttributeMap& params) {
    if (isWheelDisabled_) return 0;
    if (long err = runCommand(CString(names::EventMouseXButtonRelease), &params))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The command above runs whether or not stepping is allowed; the flag holds back just the
    // change of selection. A missing or other button number does nothing more.
    if (!isXButtonAllowed_) return 0;
    auto* node = params.findNode(CString(names::ArgXButton));
    const int button = node ? node->value.getInt(0) : 0;
    if (button == 1) return selectNextItem(1, true);
    if (button == 2) return selectNextItem(-1, true);
    return 0;
}

int CButton::itemCount() {
    CDynListObject* list = itemList_.get();
    // -1 keeps a list that does not resolve apart from an empty one. onPopupToggleCheckPress
    // relies on this: the first sends the popup toggle, the second does not.
    return list ? list->getListItemCount(0) : -1;
}

// A negative combineChanges leaves that argument out of the event altogether; 0 and 1 are passed
// on as they are.
long CButton::runPopupResult(int index, int combineChanges) {
    CAttributeMap args;
    args[CString(names::ArgIndex)] = index;
    if (combineChanges >= 0) args[CString(names::ArgCombineChanges)] = combineChanges;
    if (long err = runEvent(CString(names::EventPopupResult), args))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Walks from the current index in the given direction, wrapping at the ends, until it meets an
// enabled item. With four items and step 1 from index 3, index becomes 4 and wraps to 0; if item 0
// is disabled, the next round tries 1. With step -1 from 0, index becomes -1 and wraps to 3.
long CButton::selectNextItem(int step, bool combineChanges) {
    CDynListObject* list = itemList_.get();
    if (!list) return 0;
    const int current = getIntAttribute(names::AttrSelectedItem);
    const int count = list->getListItemCount(0);
    // A list that has shown its texts (a popup) may hold no records for them yet: the
    // disabled flags come with a fresh update of the records.
    auto const* records = list->listItems.findNode(0);
    if (!records || records->value.getCount() == 0) list->updateListValues(0);
    int index = current;
    bool found = false;
    // At most count rounds are made, so the walk ends even if no item is enabled. With steps of
    // one in an unchanged list, the last round arrives back at the current item, which the test
    // after the loop treats as nothing to do.
    for (int i = 0; i < count && !found; ++i) {
        // The length is read again in each round, so wrapping follows the list's present size and
        // not the count taken before the update.
        const int now = list->getListItemCount(0);
        index += step;
        if (index < 0) index = now - 1;
        if (index >= now) index = 0;
        CString const text = list->getListItem(0, index, false);
        // With no record for the item the flag stays false and the text test alone decides.
        bool disabled = false;
        if (auto const* items = list->listItems.findNode(0))
            if (auto const* item = items->value.findNode(index)) disabled = item->value.isDisabled;
        found = !disabled && CTextWrapper::getItemEnabled(text);
    }
    if (!found || index == current) return 0;
    if (long err = runPopupResult(index, combineChanges ? 1 : 0))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // A receiver that does not give the choice back as "selected-item" (a preset list)
    // would leave the next step to start from the old item again.
    if (getIntAttribute(names::AttrSelectedItem) == current)
        if (long err = setAttribute(CString(names::AttrSelectedItem), index, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Press and release split the work by list length. With three or more items, or no list at all,
// the press sends the popup toggle; with 0 to 2 items it does nothing and leaves the choice to the
// release.
long CButton::onPopupToggleCheckPress(CAttributeMap& params) {
    const int count = itemCount();
    if (count >= 0 && count <= 2) return 0;
    if (long err = runEvent(CString(names::EventPopupToggle), params))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CButton::onPopupToggleCheckRelease() {
    CDynListObject* list = itemList_.get();
    const int count = list ? list->getListItemCount(0) : -1;
    if (count < 0 || count > 2) return 0;
    // With two items this flips between them: from 0 next is 1, from 1 next is 2 and wraps to 0.
    // Unlike selectNextItem, a disabled target ends the attempt without a search for another.
    int next = getIntAttribute(names::AttrSelectedItem) + 1;
    if (next >= count) next = 0;
    if (!CTextWrapper::getItemEnabled(list->getListItem(0, next, false))) return 0;
    return runPopupResult(next, -1);
}

long CButton::onItemListUpdated() {
    return updateDisabledState();
}

// --- Popups ---

long CButton::onPopupToggle(CAttributeMap& params) {
    // The base goes first, since isLocalPopupOpen is read next to tell whether a popup is open
    // now.
    if (long err = CView::onPopupToggle(params)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (!isLocalPopupOpen) return 0;
    // The button is on for as long as its popup is open; onPopupClosed turns it off again.
    if (long err = setAttribute(CString(names::AttrIsActive), CString(True), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isPushed_ = false;
    if (long err = unsetState(CString(names::StatePushed), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return runPushedHooks(0);
}

long CButton::onPopupClosed() {
    if (long err = CView::onPopupClosed()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setAttribute(CString(names::AttrIsActive), CString(False), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- On state, parameter and derived attributes ---

long CButton::attrIsActive(CAttribute& value) {
    return setActiveState(value.getBool(false), true);
}

// Applies a new on state to the shadow, the parameter and the view state. changeParam is false
// when the change came from the parameter itself. Repeating the present state returns at once.
long CButton::setActiveState(bool active, bool changeParam) {
    if (active == isActive_) return 0;
    // The member changes before the parameter is written: if that write comes back through
    // handleUIParam, the value equals isActive_ and the call ends there.
    isActive_ = active;
    if (long err = updateShadow(isPushed_ ? 1 : 0)) return err;
    if (CUIParam* param = getUIParam(activityParam_); param && changeParam) {
        param->startChange(false, -1, nullptr);
        param->setRealValue(0, active ? 1.0 : 0.0, -1);
        param->finishChange();
    }
    // The view state shows active != isInverse_. With both true they are equal, so an inverse
    // button that is on has the state unset.
    const long err = active != isInverse_ ? setState(CString(names::StateActive), false)
                                          : unsetState(CString(names::StateActive), false);
    if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CButton::handleUIParam(CUIParamChangeData const& change) {
    if (change.handle != activityParam_ || !change.param) return 0;
    // The value is rounded to the nearest whole number and 0 means off: 0.4 gives false, 0.6 gives
    // true.
    const bool value = std::lround(double(change.param->getRealValue(0, -1))) != 0;
    if (value == isActive_) return 0;
    if (long err = setAttribute(CString(names::AttrIsActive), CString(boolText(value)), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return setActiveState(value, false);
}

long CButton::attrIsDisabled(CAttribute& value) {
    return handleIsDisabled(value.getBool(false));
}

// Combines three reasons for being disabled: an inactive parameter, the caller's request and an
// empty item list. One is enough, so lifting a request while the list is empty leaves the button
// disabled.
long CButton::handleIsDisabled(bool disabled) {
    CUIParam* param = getUIParam(activityParam_);
    const bool paramInactive = param && !param->checkActiveState();
    if (long err = setIsDisabled(paramInactive || disabled || getBoolAttribute(names::AttrIsItemListEmpty)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CButton::attrIsItemListEmpty(CAttribute&) {
    // The list part has changed, so the request part is read again from its attribute; passing
    // false would drop a request made earlier.
    return handleIsDisabled(getBoolAttribute(names::AttrIsDisabled));
}

long CButton::attrSelectedItem(CAttribute&) {
    return updateDisabledState();
}

long CButton::attrTitle(CAttribute&) {
    return updateDisabledState();
}

// Derives two attributes from the list and the title. A list counts as empty with no items or with
// the single entry "---"; two items, one of them "---", are not empty. A list that does not
// resolve is not empty either, so a button without one is not disabled for it. The title "---" or
// "?" marks the value undefined but does not by itself disable.
long CButton::updateDisabledState() {
    bool empty = false;
    if (CDynListObject* list = itemList_.get()) {
        const int count = list->getListItemCount(0);
        empty = count == 0 || (count == 1 && list->getListItem(0, 0, false) == "---");
    }
    CString const& title = getStringAttribute(names::AttrTitle);
    const bool undefined = title == "---" || title == "?";
    if (long err = setAttribute(CString(names::AttrIsValueUndefined), CString(boolText(undefined || empty)), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setAttribute(CString(names::AttrIsItemListEmpty), CString(boolText(empty)), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CButton::attrIsTempPushed(CAttribute& value) {
    const bool tempPushed = value.getBool(false);
    if (tempPushed == isTempPushed_) return 0;
    isTempPushed_ = tempPushed;
    const long err = tempPushed ? setState(CString(names::StateTempPushed), false)
                                : unsetState(CString(names::StateTempPushed), false);
    if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CButton::attrUIStyleShadowHidden(CAttribute&) {
    return updateShadow(isPushed_ ? 1 : 0);
}

// pushed comes as an argument because the pointer leaving a held button shows it released while
// isPushed_ stays true. Being on hides the shadow too, except for a check box, which keeps it
// while on and not pushed unless the style hides it.
long CButton::updateShadow(int pushed) {
    const bool hidden =
        getBoolAttribute(names::AttrUIStyleShadowHidden) || pushed != 0 || (isActive_ && !isCheckbox_);
    if (long err = setAttribute(CString(names::AttrIsShadowHidden), CString(boolText(hidden)), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// runPushedHooks calls this before it updates the shadow; CButtonAB overrides it to switch the
// border of its labels.
long CButton::updatePushedState(int) {
    return 0;
}

long CButton::onSharedAttrToggle() {
    CSharedAttribute* shared = sharedAttribute_.get();
    if (!shared) return 0;
    // The shared object tells which of its attributes to toggle: one attribute holds the name, and
    // the flag is read under that name. Its inverse is written back as text.
    const bool value = shared->getBoolAttribute(shared->getStringAttribute(CString(names::AttrAttribute)));
    if (long err = shared->setValue(CString(boolText(!value)))) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// --- Picture buttons ---

long CButton::attrImageSetIndex(CAttribute& value) {
    imageIndex_ = value.getInt(0);
    if (isPicture_) redrawAll();
    return 0;
}

long CButton::handleViewAreaUpdate(CRectangle const& totalArea, CRectangle const& clipArea) {
    if (long err = CFrame::handleViewAreaUpdate(totalArea, clipArea))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The position is worked out after the frame's own layout, from the view's clip region, and
    // kept for draw.
    if (isPicture_)
        getAlignedImageCoords(imageIndex_, true, pictureAlignmentH_, pictureAlignmentV_, getViewClipRegion(),
                              picturePosition_);
    return 0;
}

long CButton::updateCompactSize() {
    if (!isPicture_) return 0;
    if (long err = setCompactSizeFromImage(imageIndex_)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

bool CButton::prepareDraw() {
    if (!isPicture_) return CFrame::prepareDraw();
    // Fills pictureColors_ for the image index that draw uses, as draw is const and cannot. Both
    // methods must choose their branch by the same flag, or draw would use what was not prepared.
    prepareDrawImage(imageIndex_, true, pictureColors_);
    return true;
}

void CButton::draw(CSector const& sector) const {
    if (!isPicture_) return CFrame::draw(sector);
    drawImage(sector, imageIndex_, true, pictureColors_, picturePosition_, getViewClipRegion(), 1.0, false, false,
              false);
}

} // namespace zek

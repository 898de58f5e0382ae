/*
 * Keeps a button row in step with a group selector and lets right-button gestures act on a second,
 * opposite row. A group arrives through onGroupChange or refreshActiveButton, and
 * setActiveButtonByGroup turns it into a button index with notify false; a user's click goes the
 * other way, through setActiveButton to the selector. The right-button handlers go through
 * affectOpposite, and rightPressedIndex_ remembers where the press began.
 */
#include "CSelectorGroup.h"

#include "CHandlerForward.h"
#include "ControlNames.h"

#define SourcePath "UI/Controls/CSelectorGroup"

namespace zek {

CObject* CSelectorGroup::create() {
    return new CSelectorGroup;
}

long CSelectorGroup::_onGroupChange(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSelectorGroup*>(object)->onGroupChange(args), SourcePath);
}

void CSelectorGroup::registerHandlers(CObjectHandlers& handlers) {
    CSelector::registerHandlers(handlers);
    handlers.regEvent(names::EventGroupChange, &_onGroupChange);
}

long CSelectorGroup::initChilds() {
    if (long err = CSelector::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // -1 means no right press is pending; with 0, entering button 0 would push its counterpart
    // without a press. An event without a usable index also yields -1 and so matches, but
    // affectOpposite drops negative indices.
    rightPressedIndex_ = -1;
    const CString none;
    groupLabel_.bindByAttr(this, CString(names::AttrGroupLabel), none, nullptr);
    opposite_.bindByAttr(this, CString(names::AttrGroupSelectorOpposite), none, nullptr);
    groupSelector_.bindByAttr(this, CString(names::AttrGroupSelector), none, nullptr);
    // The selector's change event arrives here under the same name, which registerHandlers routes
    // to onGroupChange.
    groupSelector_.listen(CString(names::EventGroupChange), CString(names::EventGroupChange));
    // The selector may already hold a group, so it is read now instead of waiting for its next
    // change.
    if (groupSelector_.get())
        if (long err = refreshActiveButton()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

int CSelectorGroup::getButtonGroup(int index) const {
    CString const& title = getButton(index)->getStringAttribute(names::AttrRealTitle);
    // "Bass;3" is cut at 4, leaving "3" and so group 2. A title without ';' is read whole, so "3"
    // gives group 2 as well.
    const int cut = title.rfindChar(';');
    return (cut < 0 ? title : title.substr(cut + 1)).getInt(0) - 1;
}

long CSelectorGroup::refreshActiveButton() {
    CParamGroupSelector* selector = groupSelector_.get();
    if (!selector) return 0;
    if (long err = setActiveButtonByGroup(selector->getGroupIndex(), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorGroup::setActiveButtonByGroup(int group, bool notify) {
    // The loop below would find nothing in an empty row and leave the old index standing;
    // selecting -1 clears it and lets the label change.
    if (getButtonCount() == 0) {
        if (long err = setActiveButton(-1, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    // Group and button index can differ: in a row "A;1", "B;4", group 3 selects button 1. The
    // first button with the number wins.
    for (int i = 0; i < getButtonCount(); ++i)
        if (getButtonGroup(i) == group) {
            if (long err = setActiveButton(i, notify)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            break;
        }
    return 0;
}

long CSelectorGroup::setActiveButton(int index, bool notify) {
    const int previous = getActiveButton();
    if (long err = CSelector::setActiveButton(index, notify)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const int active = getActiveButton();
    // Going from the initial -2 to -1 counts as a change, so a row that starts with nothing active
    // still sets its label.
    if (active == previous) return 0;
    // Also -1 for a button without a number, in which case the selector below is left alone.
    const int group = active < 0 ? -1 : getButtonGroup(active);
    // Should the selector announce this change back to the row, the same button is found active
    // and the call ends at the comparison above.
    if (notify && group >= 0)
        if (CParamGroupSelector* selector = groupSelector_.get())
            if (long err = selector->setGroupIndex(group)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CTextView* label = groupLabel_.get();
    if (!label) return 0;
    if (long err = label->setAttribute(CString(names::AttrTitle),
                                       CString(active == -1 ? names::TitleNoGroups : names::TitleGroup), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

CSelectorGroup* CSelectorGroup::findOpposite() {
    // The cast gives null both for a missing target and for a selector of another kind. An empty
    // path means that no opposite row is wanted, so only a path that leads nowhere is logged.
    auto* opposite = dynamic_cast<CSelectorGroup*>(opposite_.get());
    CString const& path = getStringAttribute(names::AttrGroupSelectorOpposite);
    if (!opposite && !path.isEmpty()) writeToLogNamed(CString("Opposite group selector not found: ") + path);
    return opposite;
}

long CSelectorGroup::affectOpposite(int index, bool pushed) {
    CSelectorGroup* opposite = findOpposite();
    // The two rows may differ in length; an index past the end of the opposite one has no
    // counterpart and is ignored, like -1.
    if (!opposite || index < 0 || index >= opposite->getButtonCount()) return 0;
    if (long err = opposite->getButton(index)->setAttribute(CString(names::AttrIsTempPushed), pushed ? 1 : 0, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorGroup::onButtonPressedR(CAttributeMap& args) {
    rightPressedIndex_ = eventIndex(args);
    if (long err = affectOpposite(rightPressedIndex_, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorGroup::onButtonEnter(CAttributeMap& args) {
    const int index = eventIndex(args);
    // Only the button where the right press began reacts: leaving it clears the counterpart,
    // coming back pushes it again, and crossing other buttons does nothing.
    if (index != rightPressedIndex_) return 0;
    if (long err = affectOpposite(index, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorGroup::onButtonExit(CAttributeMap& args) {
    const int index = eventIndex(args);
    if (index != rightPressedIndex_) return 0;
    if (long err = affectOpposite(index, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorGroup::onButtonCancelledR(CAttributeMap& args) {
    // Cleared first, so that an error below cannot leave a press pending; the index is therefore
    // taken from the event, not from the member.
    rightPressedIndex_ = -1;
    if (long err = affectOpposite(eventIndex(args), false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorGroup::onButtonReleasedR(CAttributeMap& args) {
    rightPressedIndex_ = -1;
    const int index = eventIndex(args);
    // The temporary look is removed before the real selection. That one runs with notify true, so
    // the opposite row stores the group in its own selector, as a left click there would.
    if (long err = affectOpposite(index, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Looked up again: the push above may have run anything.
    if (auto* opposite = dynamic_cast<CSelectorGroup*>(opposite_.get()))
        if (long err = opposite->setActiveButton(index, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelectorGroup::rebuildButtonsFinal(CString const&) {
    // The base would fall back to button 0 here; the choice belongs to the group selector instead.
    return 0;
}

long CSelectorGroup::onGroupChange(CAttributeMap& args) {
    // In this event "index" is a group index, not a button position, hence the search by group.
    // With notify false the group is not written back to the selector it came from.
    if (long err = setActiveButtonByGroup(eventIndex(args), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek

/*
 * Builds a row of buttons from a bound title list or a plain count, and keeps at most one of them
 * active. Each button gets a parameter node holding its index and a set of commands that turn its
 * mouse events into selector events, so a click comes back as an event whose index argument picks
 * the button. activeIndex_ and the position in buttons_ are the shared state: creation, selection
 * and rebuilding all rely on button i sitting at buttons_[i]. A change of the title list releases
 * the whole row and builds it again, then keeps or resets the selection by comparing the keys
 * hidden in the titles.
 */
#include "CSelector.h"

#include "CHandlerForward.h"
#include "CTextWrapper.h"
#include "ControlNames.h"
#include "ListNames.h"

#define SourcePath "UI/Controls/CSelector"

namespace zek {

namespace {

// The seven commands of a button: its mouse event and the selector's event it runs.
struct ButtonCommand {
    char const* name;
    char const* onEvent;
    char const* runEvent;
    bool forwardsXButton = false;
};
// Each runEvent needs a matching regEvent in registerHandlers. The x-button entry stays last,
// because createButton fills one shared map and the forwarding key, once added, would carry over
// to later entries.
constexpr ButtonCommand ButtonCommands[] = {
    {"cmd-release", names::EventMouseRelease, names::EventButtonReleased},
    {"cmd-cancel", names::EventMouseCancelR, names::EventButtonCancelledR},
    {"cmd-press-r", names::EventMousePressR, names::EventButtonPressedR},
    {"cmd-release-r", names::EventMouseReleaseR, names::EventButtonReleasedR},
    {"cmd-enter", names::EventMouseEnter, names::EventButtonEnter},
    {"cmd-exit", names::EventMouseExit, names::EventButtonExit},
    {"cmd-xbutton", names::EventMouseXButtonRelease, names::EventButtonXButton, true},
};

// The key of a real title: what follows the last separator (the whole title without one).
CString titleKey(CString const& title, CString const& separator) {
    // The last separator counts, so earlier ones may be part of the name: with separator "|",
    // "a|b|7" has the key "7". An empty separator is ruled out before the search, and the whole
    // title is then the key.
    const int cut = separator.isEmpty() ? -1 : title.rfind(separator);
    return cut < 0 ? title : title.substr(cut + separator.getLength());
}

// Creates a child from a run-time template or a registered class; any other tag is
// the missing-template error.
long createPart(CObject* parent, CObject*& out, CString const& tag, CString const& name,
                CAttributeMap const* attrs) {
    const bool isClass = CObject::Creators.findNode(tag) != nullptr;
    return parent->createChild(out, tag, name, !isClass, attrs, nullptr);
}

} // namespace

// The static entry points exist because handlers are registered as plain functions taking a
// CObject. The cast is unchecked, so they may be registered for CSelector objects and classes
// derived from it, nothing else.
long CSelector::_attrActiveButton(CObject* object, CAttribute& value) {
    return ZEK_FORWARD(static_cast<CSelector*>(object)->attrActiveButton(value), SourcePath);
}
long CSelector::_onButtonEnter(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSelector*>(object)->onButtonEnter(args), SourcePath);
}
long CSelector::_onButtonExit(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSelector*>(object)->onButtonExit(args), SourcePath);
}
long CSelector::_onButtonCancelledR(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSelector*>(object)->onButtonCancelledR(args), SourcePath);
}
long CSelector::_onButtonPressedR(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSelector*>(object)->onButtonPressedR(args), SourcePath);
}
long CSelector::_onButtonReleased(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSelector*>(object)->onButtonReleased(args), SourcePath);
}
long CSelector::_onButtonReleasedR(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSelector*>(object)->onButtonReleasedR(args), SourcePath);
}
long CSelector::_onButtonXButton(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CSelector*>(object)->onButtonXButton(args), SourcePath);
}
long CSelector::_onRebuildButtons(CObject* object) {
    return ZEK_FORWARD(static_cast<CSelector*>(object)->onRebuildButtons(), SourcePath);
}

void CSelector::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr(names::AttrActiveButton, &_attrActiveButton);
    handlers.regEvent(names::EventButtonReleased, &_onButtonReleased);
    handlers.regEvent(names::EventButtonEnter, &_onButtonEnter);
    handlers.regEvent(names::EventButtonExit, &_onButtonExit);
    handlers.regEvent(names::EventButtonCancelledR, &_onButtonCancelledR);
    handlers.regEvent(names::EventButtonPressedR, &_onButtonPressedR);
    handlers.regEvent(names::EventButtonReleasedR, &_onButtonReleasedR);
    handlers.regEvent(names::EventButtonXButton, &_onButtonXButton);
    handlers.regEvent(names::EventRebuildButtons, &_onRebuildButtons);
}

// Reads back the number that createButton stored in the button's parameter node. A missing
// argument gives -1, which matches no button.
int CSelector::eventIndex(CAttributeMap& args) {
    auto* arg = args.findNode(CString(names::ArgIndex));
    return arg ? arg->value.getString().getInt(-1) : -1;
}

// The order matters: rebuildButtons needs the separator and the bound list, and setActiveButton
// searches buttons_, so the initial selection can be applied once the row exists.
long CSelector::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Read once here; later rebuilds go on using this value.
    separator_ = getStringAttribute(names::AttrSeparatorChar);
    titleList_.bindByAttr(this, CString(names::AttrButtonTitleList), CString(), nullptr);
    titleList_.listen(CString(names::EventValuesChanged), CString(names::EventRebuildButtons));
    if (long err = rebuildButtons()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = setActiveButton(getIntAttribute(names::AttrActiveButton), false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Runs at start-up and again on each change of the title list. Nothing of the old buttons is
// reused except the active one's real title, which decides whether the selection survives.
long CSelector::rebuildButtons() {
    CString previousRealTitle;
    for (int i = 0; i < buttons_.getCount(); ++i) {
        // Must be read before the button is released. It stays empty when no button is active, and
        // rebuildButtonsFinal then leaves the selection alone.
        if (i == activeIndex_) previousRealTitle = buttons_[i]->getStringAttribute(names::AttrRealTitle);
        buttons_[i]->releaseBridged();
    }
    buttons_.clear();

    int count = getIntAttribute(names::AttrButtonCount);
    CStringList titles;
    // A bound list overrides the button count, even when it is empty and so yields no buttons.
    // Without a list, titles stays empty and the buttons get the placeholder title.
    if (CValueList* list = titleList_.get()) {
        titles = list->getValues(true);
        count = titles.getCount();
    }

    // One map serves all buttons. createButton overwrites the active flag and both titles on each
    // pass, so no value of the previous button leaks into the next.
    CAttributeMap attrs;
    // Leaves the key out altogether when the selector's own attribute is empty, instead of handing
    // the button an empty value. The width below is passed on even when empty.
    auto copyWhenSet = [&](char const* from, char const* to) {
        CString const& text = getStringAttribute(from);
        if (!text.isEmpty()) attrs[CString(to)].assignOptimal(text);
    };
    copyWhenSet(names::AttrButtonInnerBorder, names::AttrInnerBorder);
    attrs[CString(names::AttrIsRightClickAllowed)] = getBoolAttribute(names::AttrIsRightClickAllowed) ? 1 : 0;
    attrs[CString(names::AttrPlacement)].assignOptimal(CString("left"));
    attrs[CString(names::AttrWidth)].assignOptimal(getStringAttribute(names::AttrButtonWidth));
    copyWhenSet(names::AttrButtonHeight, names::AttrHeight);
    copyWhenSet(names::AttrButtonColor, names::AttrColor);
    for (int i = 0; i < count; ++i)
        if (long err = createButton(i, titles, attrs)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());

    if (long err = updateDelayedOperations()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = refreshActiveButton()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = rebuildButtonsFinal(previousRealTitle)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelector::createButton(int index, CStringList const& titles, CAttributeMap& attrs) {
    // The new button at the old active position starts out active, so rebuildButtonsFinal has
    // nothing to write when the key is unchanged.
    attrs[CString(names::AttrIsActive)] = index == activeIndex_ ? 1 : 0;
    CString shown("?");
    if (index < titles.getCount()) {
        // Titles are names the user gave (groups): shown as written, braces and all.
        CString const& title = titles[index];
        // The full title, key included, is kept on the button because the next rebuild reads it
        // back for the comparison. The shown title loses the last separator and what follows:
        // "a|b|7" shows "a|b".
        attrs[CString(names::AttrRealTitle)].assignLiteral(title);
        const int cut = separator_.isEmpty() ? -1 : title.rfind(separator_);
        const CString item = cut < 0 ? title : title.substr(0, cut);
        CValueList* list = titleList_.get();
        const bool isPlain = list && list->getIsPlainText();
        shown = isPlain ? item : CTextWrapper::unescapeMarkup(item);
        attrs[CString(names::AttrTitle)].assignLiteral(shown);
    } else {
        attrs[CString(names::AttrRealTitle)].assignOptimal(shown);
        attrs[CString(names::AttrTitle)].assignOptimal(shown);
    }
    const CString number = CString::itos(index);
    CObject* button = nullptr;
    if (long err = createPart(this, button, getStringAttribute(names::AttrButtonTag),
                              CString(names::NameButtonPrefix) + number, &attrs))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());

    // The parameter node comes before the commands, since each of them refers to it by its full
    // name.
    CObject* params = nullptr;
    if (long err = createPart(button, params, getStringAttribute(names::AttrRunEventParamsTag),
                              CString(names::AttrRunEventParams), nullptr))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    CAttributeMap record;
    record[CString(names::AttrParamDataAttr)].assignOptimal(CString(names::ArgIndex));
    record[CString(names::AttrParamDataValue)].assignOptimal(number);
    CObject* param = nullptr;
    if (long err = createPart(params, param, getStringAttribute(names::AttrParamDataTag),
                              CString(names::NameParamRecord), &record))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());

    CString const& commandTag = getStringAttribute(names::AttrViewCommandTag);
    CAttributeMap command;
    command[CString(names::AttrRunEventTarget)].assignOptimal(getFullName());
    command[CString(names::AttrRunEventParams)].assignOptimal(params->getFullName());
    for (ButtonCommand const& c : ButtonCommands) {
        command[CString(names::AttrOnEvent)].assignOptimal(CString(c.onEvent));
        command[CString(names::AttrRunEvent)].assignOptimal(CString(c.runEvent));
        if (c.forwardsXButton)
            command[CString(names::AttrRunEventForwardParams)].assignOptimal(CString(names::ArgXButton));
        CObject* made = nullptr;
        if (long err = createPart(button, made, commandTag, CString(c.name), &command))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    // Added in creation order to a list that rebuildButtons cleared, which makes the position
    // equal to the index in the button's name and in its event parameter.
    buttons_.add(button);
    return 0;
}

// Compares keys, not whole titles, and only at the active position. Renaming "A|5" to "B|5" keeps
// the selection; if an insertion moves that entry from position 1 to 2, position 1 has another key
// and button 0 becomes active.
long CSelector::rebuildButtonsFinal(CString const& previousRealTitle) {
    if (activeIndex_ < 0 || previousRealTitle.isEmpty()) return 0;
    // A shorter row has no button at the old position: that is a changed key too.
    const bool same = activeIndex_ < buttons_.getCount() &&
                      titleKey(previousRealTitle, separator_) ==
                          titleKey(buttons_[activeIndex_]->getStringAttribute(names::AttrRealTitle), separator_);
    if (same) return 0;
    // No button has this index, so the call below gets past the early return in setActiveButton
    // even when the active index was already 0. If the row is now empty, the call ends with -1.
    activeIndex_ = -2;
    if (long err = setActiveButton(0, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CSelector::refreshActiveButton() {
    if (long err = setActiveButton(activeIndex_, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Makes the button at index active and turns the others off. An index outside the row, such as -1
// from eventIndex, turns all of them off and leaves activeIndex_ at -1.
long CSelector::setActiveButton(int index, bool) {
    // Choosing the active button again writes no attributes. This relies on the buttons' flags
    // already agreeing with activeIndex_.
    if (index == activeIndex_) return 0;
    activeIndex_ = -1;
    for (int i = 0; i < buttons_.getCount(); ++i) {
        if (i == index) activeIndex_ = i;
        // Writes to each button, not just the two that change: going from 1 to 2 in a row of three
        // writes 0, 0, 1. An error stops the loop, so later buttons keep their old flags.
        if (long err = buttons_[i]->setAttribute(CString(names::AttrIsActive), i == index ? 1 : 0, true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

// Called while the row is still empty, this finds no button and ends with no selection; initChilds
// reads the attribute again after building the row.
long CSelector::attrActiveButton(CAttribute& value) {
    if (long err = setActiveButton(value.getInt(0), false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// The one button event that changes the selection.
long CSelector::onButtonReleased(CAttributeMap& args) {
    if (long err = setActiveButton(eventIndex(args), true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// This handler and the five after it accept their events without touching the selection, so the
// commands attached to each button have a registered target.
long CSelector::onButtonEnter(CAttributeMap&) {
    return 0;
}
long CSelector::onButtonExit(CAttributeMap&) {
    return 0;
}
long CSelector::onButtonCancelledR(CAttributeMap&) {
    return 0;
}
long CSelector::onButtonPressedR(CAttributeMap&) {
    return 0;
}
long CSelector::onButtonReleasedR(CAttributeMap&) {
    return 0;
}
long CSelector::onButtonXButton(CAttributeMap&) {
    return 0;
}

// Reached through the listener set up in initChilds, when the title list reports changed values.
long CSelector::onRebuildButtons() {
    if (long err = rebuildButtons()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek

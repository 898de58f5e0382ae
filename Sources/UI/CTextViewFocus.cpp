// The keyboard side of the text view: focus, keys, Tab through a tab group, the
// in-place edit box and the virtual keyboard.
#include "CErrorCode.h"
#include "CGlobalSettings.h"
#include "CTextView.h"
#include "CWindowRenderer.h"
#include "TextNames.h"
#include "ViewNames.h"
#include "VizNames.h"
#include "WindowNames.h"

// Handles keyboard focus and text entry for the text view. Gaining focus saves the text and may
// ask for an on-screen keyboard; losing it restores or commits that text and reports the result in
// an event. Requests for the edit box and the keyboard are only recorded, with a forced update,
// and are carried out by doShowEditBox and openVirtualKeyboard. The edit box is a child whose
// readout sends its result back to onEditBoxTextChanged in the view that owns it. Keys from the
// on-screen keyboard become ordinary key press events, so both sources share one path.
#define SourcePath "UI/CTextView"

namespace zek {

namespace {

// How long a window keeps the focused view through a loss of the system's focus after
// the view opened its on-screen keyboard.
constexpr double FocusKeepingSeconds = 0.2;

CString name(char const* text) {
    return CString(text);
}

// A missing argument reads as false here, and as 0 or an empty string in the two helpers below, so
// handlers need no separate check for absent keys.
bool argBool(CAttributeMap& args, char const* key) {
    auto* node = args.findNode(CString(key));
    return node && node->value.getBool(false);
}

int argInt(CAttributeMap& args, char const* key) {
    auto* node = args.findNode(CString(key));
    return node ? node->value.getInt(0) : 0;
}

CString argString(CAttributeMap& args, char const* key) {
    auto* node = args.findNode(CString(key));
    return node ? node->value.getString() : CString();
}

// Logs an error that cannot be returned and frees it.
void logAndDrop(CObject const& owner, long err) {
    if (!err) return;
    CString text;
    isError(err, text, true);
    owner.writeToLogNamed(text);
    freeErrorCode(err);
}

} // namespace

// Returns from the enclosing method on a non-zero error, so it fits only members that return long.
// It expands to a bare if: an else written straight after it would bind to that if.
#define TV_PASS(expr)                                                                                        \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

// Needs both the view's own permission and the global setting. Settings that cannot be reached
// count as off.
bool CTextView::getIsVirtualKeyboardShown() {
    if (!isVirtualKeyboardAllowed) return false;
    CGlobalSettings* settings = globalSettingsTarget.get();
    return settings && settings->getIsShowVirtualKeyboard();
}

// The time is absolute, on the same clock as getTime(), and callers pass 0.0 to end the keeping
// early. A window that is not a CWindowRenderer is left alone.
void CTextView::setWindowFocusKeepingDeadline(double time) {
    if (auto* window = dynamic_cast<CWindowRenderer*>(findWindow())) window->setFocusKeepingDeadline(time);
}

long CTextView::onFocus(CAttributeMap& args) {
    isFocused = true;
    CTextEditor& e = ensureEditor();
    // Kept for onBlur, which puts this text back as the title when the edit was cancelled.
    focusText = e.getParagraph(0)->text;
    CView* root = getRootCView() ? getRootCView() : this;
    // The cursor timer is looked up under the root view, and a root without one simply gives no
    // ticks. onBlur looks it up the same way to stop listening, so the two must stay paired.
    if (CObject* timer = root->findObject(name(names::PathCursorTimer)))
        listenObject(timer->getFullName(), name(names::EventTick), name(names::EventCursorTimer));
    TV_PASS(updateDelayedOperations());
    // Arriving by Tab selects the whole text even where isSelectAllOnFocus is off. The second
    // argument carries the view's own setting alone.
    e.handleFocus(isSelectAllOnFocus || argBool(args, names::ArgIsTab), isSelectAllOnFocus);
    if (getIsVirtualKeyboardShown()) {
        isVirtualKeyboardPending = true;
        // The keyboard's window comes next: the focus stays here while it opens.
        setWindowFocusKeepingDeadline(getTime() + FocusKeepingSeconds);
        getViewArea()->forceUpdate();
    }
    return runMouseCommands(names::EventFocus, nullptr);
}

// Ends the edit in a fixed order: on-screen keyboard, editor, cursor timer, blur commands, then
// the text itself. An error at any of the checked steps leaves the later ones undone, so the
// result event is sent only after the text has been dealt with.
long CTextView::onBlur() {
    if (getIsVirtualKeyboardShown()) {
        CAttributeMap none;
        TV_PASS(runEvent(name(names::EventPopupToggle), none));
    }
    isFocused = false;
    CTextEditor& e = ensureEditor();
    e.handleBlur();
    CView* root = getRootCView() ? getRootCView() : this;
    if (CObject* timer = root->findObject(name(names::PathCursorTimer)))
        unlistenObject(timer->getFullName(), name(names::EventTick));
    // Copied before the blur commands run, so the branch below and the event agree whatever those
    // commands do to the editor.
    const bool cancelled = e.isCancelled;
    TV_PASS(runMouseCommands(names::EventBlur, nullptr));
    if (cancelled) {
        TV_PASS(setAttributeLiteral(name(names::AttrTitle), focusText, true));
    } else {
        TV_PASS(handleTextChange());
    }
    // These three values are the ones onEditBoxTextChanged reads on the owner's side, so a key
    // changed here has to change there too. The text is read after the restore or commit above.
    CAttributeMap result;
    result[name(names::ArgText)].assignOptimal(CString(e.getParagraph(0)->text));
    result[name(names::AttrParagraphIndex)] = getIntAttribute(name(names::AttrParagraphIndex));
    result[name(names::ArgIsCancelled)].assignBool(cancelled);
    TV_PASS(sendEvent(name(names::EventEditBoxTextChanged), result, false));
    return 0;
}

// Return and Tab are tested before the editor sees the key. Return counts as accept with any
// modifiers, while Ctrl+Tab is not treated as Tab and goes on to the editor.
long CTextView::onKeyPress(CAttributeMap& args) {
    const bool isCtrl = argBool(args, names::ArgIsCtrl);
    const bool isShift = argBool(args, names::ArgIsShift);
    const int code = argInt(args, names::ArgKeyCode);
    if (isAcceptEnter && code == platform::KeyReturn) return changeFocus(CString(), false);
    if (code == platform::KeyTab && !isCtrl) return processTabKey(isShift);
    bool handled = false;
    ensureEditor().handleKeyPress(code, isCtrl, isShift, handled);
    TV_PASS(updateCompactSize());
    if (handled) {
        // A key the editor used ends the grace period that onFocus set while the on-screen
        // keyboard was opening.
        setWindowFocusKeepingDeadline(0.0);
        TV_PASS(resetFocus());
    }
    return 0;
}

// Leaves the actual move to the window, which gets the wanted view's name in an event. onKeyPress
// passes an empty name when Return ends the entry. Without a window the call does nothing and
// reports success.
long CTextView::changeFocus(CString const& viewName, bool isTab) {
    CObject* window = findWindow();
    if (!window) return 0;
    CAttributeMap args;
    args[name(names::ArgKeyFocusView)].assignOptimal(viewName);
    args[name(names::ArgIsTab)].assignBool(isTab);
    TV_PASS(window->runEvent(name(names::EventChangeKeyFocus), args));
    return 0;
}

// Moves to the next usable member of the tab group, or the previous one when going backwards. A
// missing group, a group with fewer than two names, or a view that is not in its own group leaves
// the focus where it is.
long CTextView::processTabKey(bool backwards) {
    // In an edit box the search starts from the view that owns the box, because that view's name
    // is the one listed in the group.
    CTextView* reference = this;
    const CString& ownerName = getStringAttribute(name(names::AttrTempEditBoxOwner));
    if (!ownerName.isEmpty())
        if (auto* owner = dynamic_cast<CTextView*>(findObject(ownerName))) reference = owner;
    if (reference->tabGroup.isEmpty()) return 0;
    CView* root = reference->getRootCView() ? reference->getRootCView() : reference;
    auto* list = dynamic_cast<CValueList*>(root->findObject(reference->tabGroup));
    if (!list) return 0;
    const CStringList members(list->getValues(false));
    const int count = members.getCount();
    if (count < 2) return 0;
    int at = members.find(reference->getFullName());
    if (at < 0) return 0;
    // The index wraps at both ends: with 3 members, forwards from 2 gives 0 and backwards from 0
    // gives 2. The step limit, 6 in that case, ends the search when no member can take the focus.
    for (int step = 0; step < 2 * count; ++step) {
        at = backwards ? (at == 0 ? count - 1 : at - 1) : (at + 1 == count ? 0 : at + 1);
        auto* candidate = dynamic_cast<CTextView*>(findObject(members[at]));
        // Names that lead to no text view are passed over, and so are the starting view and the
        // edit box itself.
        if (!candidate || candidate == reference || candidate == this) continue;
        if (!candidate->getViewArea()->getIsCumulativeVisible() || candidate->getIsDisabled()) continue;
        // A member edited through a box gets its box opened instead of the focus; doShowEditBox
        // then focuses the box's readout.
        if (candidate->isEditBoxOnDblClick || candidate->isEditBoxOnSingleClick)
            return candidate->showEditBox(0, true);
        return changeFocus(candidate->getFullName(), true);
    }
    return 0;
}

// With checkRename set and a rename event named, the request goes to the rename target and no box
// is asked for here. If that target is not found, nothing happens. Passing false for checkRename
// skips this step.
long CTextView::showEditBox(int paragraph, bool checkRename) {
    const CString& renameEvent = getStringAttribute(name(names::AttrEditBoxCanRenameEvent));
    if (checkRename && !renameEvent.isEmpty()) {
        const CString& targetPath = getStringAttribute(name(names::AttrEditBoxCanRenameTarget));
        CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath);
        if (!target) return 0;
        TV_PASS(target->runEvent(renameEvent));
        return 0;
    }
    // Only records the request. A negative paragraph stands for the selected one, and is resolved
    // when the box opens, not now.
    editBoxRequest = paragraph;
    isEditBoxPending = true;
    getViewArea()->forceUpdate();
    return 0;
}

// Opens the box in steps that depend on each other: the old box goes first, the paragraph is
// scrolled to, the child is created from the collected attributes, and only then can its readout
// be listened to and focused.
long CTextView::doShowEditBox() {
    hideEditBox();
    CTextEditor& e = ensureEditor();
    const int p = editBoxRequest < 0 ? e.selectedParagraph : editBoxRequest;
    scrollToParagraph = p;
    TV_PASS(doScrollToParagraph(0.0));
    // Must come after hideEditBox, which resets this field to -1.
    editedParagraph = p;
    CTextWrapper::CParagraph* paragraph = e.getParagraph(p);

    auto own = [&](char const* attr) -> CString const& { return getStringAttribute(name(attr)); };
    // An attribute set to the inherit value takes the view's own setting, so the box is aligned
    // like the text it covers unless told otherwise.
    auto ownOr = [&](char const* attr, char const* inherited) {
        const CString& value = own(attr);
        return value == CString(names::ValueInherit) ? own(inherited) : value;
    };
    CAttributeMap attrs;
    attrs[name(names::AttrAcceptChars)].assignOptimal(own(names::AttrAcceptChars));
    CString keyboard(own(names::AttrVirtualKeyboardTag));
    if (keyboard.isEmpty()) keyboard = names::TagVirtualKeyboard;
    attrs[name(names::AttrVirtualKeyboardTag)].assignOptimal(keyboard);
    attrs[name(names::AttrMaxParagraphLength)] = maxParagraphLength;
    attrs[name(names::AttrParagraphIndex)] = p;
    attrs[name(names::AttrPlacement)].assignOptimal(own(names::AttrEditBoxPlacement));
    attrs[name(names::AttrPlacementMatch)].assignOptimal(getFullName());
    attrs[name(names::AttrReadoutPlacement)].assignOptimal(own(names::AttrEditBoxReadoutPlacement));
    attrs[name(names::AttrReadoutPlacementMatch)].assignOptimal(getFullName());
    attrs[name(names::AttrTabGroup)].assignOptimal(own(names::AttrTabGroup));
    attrs[name(names::AttrTextAlignment)].assignOptimal(
        ownOr(names::AttrEditBoxTextAlignment, names::AttrTextAlignment));
    attrs[name(names::AttrTextAlignmentV)].assignOptimal(
        ownOr(names::AttrEditBoxTextAlignmentV, names::AttrTextAlignmentV));
    // Lets processTabKey, when it runs in the box, find this view and continue from its place in
    // the tab group.
    attrs[name(names::AttrTempEditBoxOwner)].assignOptimal(getFullName());
    // The box edits the name as written: a list item's escaped brackets come back.
    const CString edited = getParagraphPlainText(p);
    // Empty text is replaced by a single space. onEditBoxTextChanged trims what comes back, so a
    // space left untouched still counts as empty.
    attrs[name(names::AttrTitle)].assignLiteral(edited.isEmpty() ? CString(" ") : edited);
    attrs[name(names::AttrZIndex)] = getZIndex() + 10000;
    const bool isFull = getBoolAttribute(name(names::AttrIsEditBoxFull));
    const CString size(isFull ? "100%" : names::SizeCompact);
    attrs[name(names::AttrWidth)].assignOptimal(size);
    attrs[name(names::AttrHeight)].assignOptimal(size);
    // A compact box is placed over its paragraph by a left and a top border. The paragraph's y
    // goes through removeScale first; a full-size box needs no such offset.
    if (!isFull) {
        double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
        getViewArea()->getInnerBorder(left, top, right, bottom);
        attrs[name(names::AttrOuterBorder)].assignOptimal(CString("L") + CString::ftos(left, 4) + " T" +
                                                          CString::ftos(removeScale(paragraph->y), 4));
    }

    CObject* box = nullptr;
    TV_PASS(createChild(box, own(names::AttrEditBoxPopupTag), name(names::NameTempEditBox), true, &attrs, nullptr));
    // The box is remembered by name, not by pointer, so hideEditBox can look it up again and cope
    // with one that is already gone.
    editBoxName = box->getFullName();
    const CString readout = editBoxName + names::PathEditBoxReadout;
    listenObject(readout, name(names::EventEditBoxTextChanged), name(names::EventEditBoxTextChanged));
    TV_PASS(changeFocus(readout, true));
    e.handleMouseMove(-1.0, -1.0, false);
    redrawAll();
    TV_PASS(sendEvent(name(names::EventEditBoxShown), false));
    return 0;
}

// Can be called with no box open: the fields are still reset and the hidden event is still sent.
// doShowEditBox therefore sends a hidden event before each shown one.
void CTextView::hideEditBox() {
    if (CObject* box = editBoxName.isEmpty() ? nullptr : findObject(editBoxName)) {
        unlistenObject(editBoxName + names::PathEditBoxReadout, name(names::EventEditBoxTextChanged));
        // This may run inside an event from the box's own readout, through onEditBoxTextChanged,
        // so the box gets the deferred kind of release.
        box->releaseBridged();
    }
    editBoxName = CString();
    editedParagraph = -1;
    redrawAll();
    logAndDrop(*this, sendEvent(name(names::EventEditBoxHidden), false));
}

// Takes over the text when the box's readout reports the end of an edit. The box is closed first
// in every case, so a cancelled or unchanged edit only has to return.
long CTextView::onEditBoxTextChanged(CAttributeMap& args) {
    // Keeps the next onMouseRelease from arming the edit timer, so the click that ended this edit
    // does not start another.
    skipNextClickEdit = true;
    hideEditBox();
    if (argBool(args, names::ArgIsCancelled)) return 0;
    CString text(argString(args, names::ArgText).trim());
    if (text.isEmpty()) text = getStringAttribute(name(names::AttrEditBoxEmptyValue)).trim();
    // Views that edit on a single or double click open the box for paragraph 0, so the index in
    // the event is not used for them.
    const int index =
        isEditBoxOnDblClick || isEditBoxOnSingleClick ? 0 : argInt(args, names::AttrParagraphIndex);
    CTextEditor& e = ensureEditor();
    // Both sides are trimmed, so adding spaces only at the ends changes nothing and sends no
    // event.
    if (text == getParagraphPlainText(index).trim()) return 0;
    // A typed name shows as written in a view that reads mark-up too.
    e.changeParagraph(index, e.isPlainText ? text : CTextWrapper::escapeMarkup(text));
    TV_PASS(updateCompactSize());
    TV_PASS(handleTextChange());
    redrawAll();
    TV_PASS(redrawScrollers());
    CAttributeMap changed;
    changed[name(names::AttrParagraphIndex)] = index;
    TV_PASS(sendEvent(name(names::EventParagraphTextChanged), changed, false));
    return 0;
}

long CTextView::openVirtualKeyboard() {
    // Cleared before the steps that can fail, so an error does not leave the request standing.
    isVirtualKeyboardPending = false;
    CObject* window = findWindow();
    if (window) {
        // The window remembers the last keyboard opened in it, by name. That one is told to close
        // first, even when another view opened it.
        const CString& last = window->getStringAttribute(name(names::AttrLastVirtualKeyboard));
        if (CObject* previous = last.isEmpty() ? nullptr : findObject(last))
            TV_PASS(previous->runEvent(name(names::EventCloseWindow)));
    }
    const CString& tag = getStringAttribute(name(names::AttrVirtualKeyboardTag));
    CAttributeMap args;
    args[name(names::AttrPopupTag)].assignOptimal(tag);
    args[name(names::ArgIsPopupToggleAlwaysCreate)].assignBool(true);
    // Centred under the box (above it where the box lies low in its window).
    args[name(names::AttrWindowAlignment)].assignOptimal(name(names::AlignBottomLocalCenter));
    TV_PASS(runEvent(name(names::EventPopupToggle), args));
    if (!window) return 0;
    // The keyboard hangs on this view: its window is the view's own popup.
    const CString opened = localPopupName ? *localPopupName : CString();
    TV_PASS(window->setAttribute(name(names::AttrLastVirtualKeyboard), opened, true));
    return 0;
}

// Turns the name of an on-screen key into a key code and sends it on as a key press, so OK acts as
// Return and Cancel as Escape.
long CTextView::onVirtualKeyboardPress(CAttributeMap& args) {
    const CString key(argString(args, names::ArgKey));
    if (key.isEmpty()) return 0;
    const CString capsPath(argString(args, names::ArgCapsButton));
    CObject* caps = capsPath.isEmpty() ? nullptr : findObject(capsPath);
    const bool isCaps = caps && caps->getBoolAttribute(name(names::AttrIsActive));
    int code = 0;
    if (key == CString(names::VirtualKeyOK))
        code = platform::KeyReturn;
    else if (key == CString(names::VirtualKeyCancel))
        code = platform::KeyEscape;
    else if (key == CString(names::VirtualKeyBackspace))
        code = platform::KeyBackspace;
    else if (key == CString(names::VirtualKeyTab))
        code = platform::KeyTab;
    else if (key == CString(names::VirtualKeyCaps)) {
        // Without a caps button the key has nothing to toggle and types nothing.
        if (caps) TV_PASS(caps->setAttribute(name(names::AttrIsActive), !isCaps, true));
        return 0;
    } else {
        // Any other key is judged by its first character. With caps off, "A" (65) becomes 97, "a";
        // with caps on it stays 65. A digit such as "7" (55) is the same either way.
        code = key[0];
        if (!isCaps && code >= 'A' && code <= 'Z') code += 'a' - 'A';
    }
    if (code < 1) return 0;
    CAttributeMap press;
    // The letter's case is already in the code, so Shift is never reported. A Tab from this
    // keyboard therefore moves forwards only.
    press[name(names::ArgIsCtrl)].assignBool(false);
    press[name(names::ArgIsShift)].assignBool(false);
    press[name(names::ArgKeyCode)] = code;
    TV_PASS(runEvent(name(names::EventKeyPress), press));
    return 0;
}

} // namespace zek

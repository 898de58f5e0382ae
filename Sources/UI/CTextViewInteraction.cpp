// The pointer side of the text view: hover, selection, results, sub-list popups.
#include "CErrorCode.h"
#include "CTextView.h"
#include "ListNames.h"
#include "TextNames.h"
#include "UIParamNames.h"
#include "ViewNames.h"
#include "WindowNames.h"

// Turns pointer events into hover, selection, results and popups for the text view. A release is
// the centre of it: the editor updates the selection, and a changed selection either opens a
// sub-list or sends the result to its receiver. A click on the paragraph already selected can
// close the window or, after a delay, open the edit box. The timer for that delay and the flag
// that suppresses it are shared between press, release and the end of an edit. Resting the pointer
// opens sub-lists but delivers no result.
#define SourcePath "UI/CTextView"

namespace zek {

namespace {


CString name(char const* text) {
    return CString(text);
}

// A missing coordinate reads as 0.0, and a missing flag in the helper below as false.
double argDouble(CAttributeMap& args, char const* key) {
    auto it = args.find(CString(key));
    return it == args.end() ? 0.0 : it->value.getDouble(0.0);
}

bool argBool(CAttributeMap& args, char const* key) {
    auto it = args.find(CString(key));
    return it != args.end() && it->value.getBool(false);
}
} // namespace

#define TV_PASS(expr)                                                                                        \
    if (long err = (expr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName())

long CTextView::onMouseEnter() {
    TV_PASS(setState(name(names::StateHover), false));
    return runMouseCommands(names::EventMouseEnter, nullptr);
}

long CTextView::onMouseExit() {
    TV_PASS(unsetState(name(names::StateHover), false));
    TV_PASS(runMouseCommands(names::EventMouseExit, nullptr));
    // A position of -1, -1 lies outside the text, so the editor is left with the pointer over no
    // paragraph.
    ensureEditor().handleMouseMove(-1.0, -1.0, false);
    return 0;
}

long CTextView::onMouseTopExit() {
    ensureEditor().handleMouseMove(-1.0, -1.0, false);
    return 0;
}

long CTextView::onMouseMove(CAttributeMap& args) {
    CTextEditor& e = ensureEditor();
    const int oldHover = e.getHoveredParagraph();
    // Dragging counts only if the press was seen by this view and the left button is still down. A
    // button pressed elsewhere and moved in here selects nothing.
    e.handleMouseMove(textX(argDouble(args, names::ArgX)), argDouble(args, names::ArgY),
                      isMousePressed && argBool(args, names::ArgIsButtonL));
    // The window hears about a move only when it reaches another paragraph, so small moves within
    // one do not reset the automatic click.
    if (e.getHoveredParagraph() != oldHover)
        if (CObject* window = findWindow()) TV_PASS(window->runEvent(name(names::EventResetAutoClick)));
    return runMouseCommands(names::EventMouseMove, &args);
}

// The edit boxes and the double-click event belong to read-only views; in an editable one the
// press goes straight to the editor. The editor handles the press in both cases, after any box has
// been requested.
long CTextView::onMousePress(CAttributeMap& args) {
    const bool isDouble = argBool(args, names::ArgIsDoubleClick);
    const double x = argDouble(args, names::ArgX), y = argDouble(args, names::ArgY);
    isMousePressed = true;
    CTextEditor& e = ensureEditor();
    if (e.isReadOnly) {
        if (!isDouble && isEditBoxOnSingleClick) TV_PASS(showEditBox(0, true));
        if (isDouble && !e.isPositionDisabled(x, y)) {
            if (isEditBoxOnDblClick) {
                TV_PASS(showEditBox(0, true));
            } else {
                // The release that follows this second press would otherwise arm the edit timer,
                // and the double click would end in an edit.
                skipNextClickEdit = true;
                TV_PASS(sendEvent(name(names::EventParagraphDblClicked), false));
            }
        }
    }
    e.handleMousePress(textX(x), y, isDouble);
    return runMouseCommands(names::EventMousePress, &args);
}

// Sends the chosen item to the receiver as one event. The item's own attributes from the dynamic
// list go in first, so the list id, index and text set afterwards win over any of the same name.
// Without a dynamic list the id is -1.
long CTextView::sendPopupResult(CObject* receiver, int index) {
    CAttributeMap result;
    int listId = -1;
    if (CDynList* list = dynList()) {
        listId = subListId;
        CMap<CString, CString> extra;
        TV_PASS(list->getListItemAttrs(subListId, index, extra));
        for (auto const& node : extra) result[node.key].assignOptimal(node.value);
    }
    result[name(names::ArgListId)] = listId;
    result[name(names::ArgIndex)] = index;
    // The stored value is preferred to the displayed paragraph. With 3 values, index 2 takes the
    // value and index 3 falls back to the editor's text.
    const CString text = index >= 0 && index < values.getCount() ? values[index] : ensureEditor().getParagraph(index)->text;
    result[name(names::ArgText)].assignOptimal(text);
    TV_PASS(receiver->runEvent(name(names::EventPopupResult), result));
    return 0;
}

// Compares the selection before and after the editor handles the release, and acts on the
// difference. A release on a disabled position stops early: it clears the pressed state but runs
// no commands and leaves the edit timer as it was.
long CTextView::onMouseRelease(CAttributeMap& args) {
    isMousePressed = false;
    const double x = argDouble(args, names::ArgX), y = argDouble(args, names::ArgY);
    CTextEditor& e = ensureEditor();
    if (e.isPositionDisabled(x, y)) return 0;
    const int oldSelected = e.selectedParagraph;
    e.handleMouseRelease(x, y);
    const int selected = e.selectedParagraph;
    const int hovered = e.getHoveredParagraph();
    // True for a click that left a valid selection as it was, with the pointer over an enabled
    // paragraph.
    const bool isSameClick = selected == oldSelected && selected >= 0 && hovered >= 0 &&
                             !e.getParagraph(hovered)->isDisabled;
    if (selected != oldSelected || doSendSameResult) {
        TV_PASS(sendEvent(name(names::EventSelectedParagraphChanged), false));
        const CString& targetPath = getStringAttribute(name(names::AttrResultTarget));
        CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath);
        bool opened = false;
        TV_PASS(openDynamicSubList(selected, opened));
        // An item that opened a sub-list is not a final choice, so no result is sent for it.
        if (!opened && target) {
            const CString indexAttr(getStringAttribute(name(names::AttrResultTargetIndexAttr)));
            if (!indexAttr.isEmpty()) TV_PASS(target->setAttribute(indexAttr, selected, true));
            const CString& redirectAttr = getStringAttribute(name(names::AttrResultTargetRedirectAttr));
            if (!redirectAttr.isEmpty()) {
                // The target need not be the receiver: the redirect attribute names a property of
                // the target that holds the receiver's path. openDynamicSubList uses this to send
                // results to the first opener.
                const CString receiverPath(target->getStringAttribute(redirectAttr));
                CObject* receiver = receiverPath.isEmpty() ? nullptr : target->findObject(receiverPath);
                if (receiver) TV_PASS(sendPopupResult(receiver, selected));
            }
        }
    }
    // An item with a sub-list does not close the window when clicked again; only one without
    // children does.
    if (isSameClick && getBoolAttribute(name(names::AttrIsSelectedParagraphClickCancels))) {
        CDynList* list = dynList();
        if (!list || list->getSubListId(subListId, selected) == -1)
            TV_PASS(runEvent(name(names::EventCloseWindow)));
    }
    // Runs before a new timer can be armed, so there is at most one. It also means that a second
    // click in time calls off the edit started by the first.
    dropEditBoxTimer();
    // The flag works once: it uses up this release, and the next click can start an edit again.
    if (skipNextClickEdit)
        skipNextClickEdit = false;
    else if (isSameClick && isEditBoxOnClick)
        TV_PASS(armEditBoxTimer());
    return runMouseCommands(names::EventMouseRelease, &args);
}

void CTextView::dropEditBoxTimer() {
    if (!editBoxTimer) return;
    unlistenObject(editBoxTimer->getFullName(), name(names::EventTick));
    CObject* timer = editBoxTimer;
    // The field is cleared before the release, so it never points to a timer that is being let go.
    editBoxTimer = nullptr;
    timer->release();
}

// Starts the wait between a click on the selected paragraph and its edit box. The caller drops any
// earlier timer first, as the field holds only one.
long CTextView::armEditBoxTimer() {
    CAttributeMap attrs;
    attrs[name(names::AttrInterval)] = getDoubleAttribute(name(names::AttrParagraphClickEditDelay));
    CObject* timer = nullptr;
    TV_PASS(createChild(timer, getStringAttribute(name(names::AttrIntervalTimerTag)), name(names::NameEditBoxTimer),
                        true, &attrs, nullptr));
    editBoxTimer = timer;
    listenObject(timer->getFullName(), name(names::EventTick), name(names::EventEditBoxTimer));
    return 0;
}

long CTextView::onEditBoxTimer() {
    // The timer is released later: it is still running the tick that brought us here.
    if (CObject* timer = editBoxTimer) {
        unlistenObject(timer->getFullName(), name(names::EventTick));
        editBoxTimer = nullptr;
        timer->releaseBridged();
    }
    // The -1 asks for whichever paragraph is selected when the box opens.
    return showEditBox(-1, true);
}

long CTextView::onCursorTimer() {
    ensureEditor().handleCursorTimer();
    return 0;
}

// The wheel ends focus keeping and resets the focus even in a view that cannot scroll.
long CTextView::onMouseWheel(CAttributeMap& args) {
    setWindowFocusKeepingDeadline(0.0);
    TV_PASS(resetFocus());
    if (!getIsScrollable()) return 0;
    TV_PASS(resendWheelEventToScroller(args));
    // The text moves under a resting pointer, so pending work is done first and the hover is then
    // worked out again from the cursor's present position.
    TV_PASS(updateDelayedOperations());
    CPoint at;
    getCursorCoords(at, false);
    if (at.x >= 0.0 && at.x < getDrawSizeX() && at.y >= 0.0 && at.y < getDrawSizeY())
        ensureEditor().handleMouseMove(at.x, at.y, false);
    return 0;
}

// Where right clicks select, the whole left-release path runs first, including its commands and
// any result, and the right-release commands follow.
long CTextView::onMouseReleaseR(CAttributeMap& args) {
    if (getBoolAttribute(name(names::AttrIsRightClickSelects))) TV_PASS(onMouseRelease(args));
    return runMouseCommands(names::EventMouseReleaseR, &args);
}

// Opens the popup for an item that has children and reports through opened whether it did; callers
// send a result only when it stays false. The index must be the selected paragraph, since the
// check for children reads the selection while the popup's arguments use the index.
long CTextView::openDynamicSubList(int index, bool& opened) {
    opened = false;
    CDynList* list = dynList();
    if (!list) return 0;
    // Runs before the check for children, so it happens for plain items too.
    TV_PASS(runEvent(name(names::EventPopupToggle)));
    if (list->getSubListId(subListId, ensureEditor().selectedParagraph) == -1) return 0;
    opened = true;
    CAttributeMap args;
    args[name(names::AttrPopupTag)].assignOptimal(name(names::TagWindowAppPopupList));
    args[name(names::ArgIsLocalPopup)].assignBool(true);
    args[name(names::AttrIsPopupWindow)].assignBool(false);
    args[name(names::ArgIsSameWidth)].assignBool(false);
    // The result goes to whoever opened the first list of the chain: this popup's own original
    // opener, or its opener when it is the first.
    if (CObject* window = getRootView()) {
        CString original = window->getStringAttribute(name(names::ArgOriginalOpener));
        if (original.isEmpty()) original = window->getStringAttribute(name(names::AttrOpener));
        args[name(names::ArgOriginalOpener)].assignOptimal(original);
    }
    args[name(names::ArgPopupDynamicListParentId)] = subListId;
    args[name(names::ArgPopupDynamicListParentItem)] = index;
    args[name(names::ArgPopupInnerBorder)].assignOptimal(CString("LR6"));
    args[name(names::ArgPopupResultTargetRedirectAttr)].assignOptimal(name(names::ArgOriginalOpener));
    args[name(names::ArgPopupTextAlignment)].assignOptimal(name(names::TextAlignLeft));
    // The popup's list has no source of its own: without this the sub-list shows no items.
    args[name(names::ArgPopupTextSource)].assignOptimal(dynListTarget.get()->getFullName());
    args[name(names::ArgShiftX)] = -5;
    // Lines the popup up with its item. The paragraph's y is divided by the visual scale: 60 at a
    // scale of 1.5 gives a shift of 40.
    args[name(names::ArgShiftY)] = ensureEditor().getParagraph(index)->y / getVisualScale();
    args[name(names::AttrWindowAlignment)].assignOptimal(name(names::TextAlignRight));
    TV_PASS(runEvent(name(names::EventPopupToggle), args));
    return 0;
}

long CTextView::onAutoClick(CAttributeMap& args) {
    CTextEditor& e = ensureEditor();
    // Resting opens sub-lists only. Selecting a plain item here would turn the user's
    // click on it into a click on the selected item, which closes the list unchosen.
    CDynList* list = dynList();
    const int hovered = e.getHoveredParagraph();
    if (!list || hovered < 0 || list->getSubListId(subListId, hovered) == -1) return 0;
    const int old = e.selectedParagraph;
    e.handleMouseRelease(argDouble(args, names::ArgX), argDouble(args, names::ArgY));
    // An unchanged selection stops here, so resting on an item that is already selected does not
    // toggle its popup again.
    if (e.selectedParagraph == old) return 0;
    bool opened = false;
    return openDynamicSubList(e.selectedParagraph, opened);
}

// Copies the whole text, whatever part was selected before, and then resets the selection.
long CTextView::onCopy() {
    CTextEditor& e = ensureEditor();
    e.selectAll(false);
    e.copyToClipboard();
    e.resetSelection(true);
    return 0;
}

// Replaces the whole text: focusing with everything selected lets clearSelection empty it before
// the paste. It calls the editor's focus methods directly, not onFocus and onBlur, so no focus
// commands run and no keyboard opens.
long CTextView::onPaste() {
    CTextEditor& e = ensureEditor();
    e.handleFocus(true, true);
    e.clearSelection(true);
    e.pasteFromClipboard();
    e.handleBlur();
    return handleTextChange();
}

// Brings the selection back into range after the content changed. The count is taken after the
// editor's update, so it matches the current text.
long CTextView::updateSelectedParagraph(bool send) {
    CTextEditor& e = ensureEditor();
    const int s = e.selectedParagraph;
    e.update();
    const int n = e.getParagraphCount();
    // With 5 paragraphs a selection of 7 becomes 4, -1 becomes 0 and 2 stays 2. With no paragraphs
    // the result is -1.
    const int c = n == 0 ? -1 : (s < 0 ? 0 : (s < n - 1 ? s : n - 1));
    if (c == s && !e.getParagraph(c)->isDisabled) return 0;
    if (send) TV_PASS(sendEvent(name(names::EventSelectedParagraphChanged), false));
    e.selectParagraph(c);
    return 0;
}

} // namespace zek


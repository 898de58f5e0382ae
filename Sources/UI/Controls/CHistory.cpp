/*
 * Shows the audio client's undo history as a list and moves through it by redo and undo buttons or
 * a popup choice. The client holds the position; clicks and popup results only ask it for a new
 * one and leave the controls here untouched. The controls are brought up to date by
 * onHistoryChange, which runs when the client reports a changed history and copies names, position
 * and button states from it.
 */
#include "CHistory.h"

#include "CHandlerForward.h"
#include "CTextWrapper.h"
#include "ControlNames.h"

#define SourcePath "UI/Controls/CHistory"

namespace zek {

CObject* CHistory::create() {
    return new CHistory;
}

long CHistory::_onHistoryChange(CObject* object) {
    return ZEK_FORWARD(static_cast<CHistory*>(object)->onHistoryChange(), SourcePath);
}
long CHistory::_onRedoClicked(CObject* object) {
    return ZEK_FORWARD(static_cast<CHistory*>(object)->onRedoClicked(), SourcePath);
}
long CHistory::_onUndoClicked(CObject* object) {
    return ZEK_FORWARD(static_cast<CHistory*>(object)->onUndoClicked(), SourcePath);
}

void CHistory::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regEvent(names::EventHistoryChange, &_onHistoryChange);
    handlers.regEvent(names::EventRedoClicked, &_onRedoClicked);
    handlers.regEvent(names::EventUndoClicked, &_onUndoClicked);
}

long CHistory::initChilds() {
    if (long err = CView::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = findObjectChecked(redoButton_, CString(names::ChildButtonRedo)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = findObjectChecked(undoButton_, CString(names::ChildButtonUndo)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Looked up after both buttons on purpose: onHistoryChange and updateUndoRedo test only the
    // list, so a list that is set must mean that the buttons are set too.
    if (long err = findObjectChecked(historyList_, CString(names::ChildHistoryList)))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The select button is required only with the log enabled; onHistoryChange skips it when it is
    // not set.
    if (getBoolAttribute(names::AttrIsLogEnabled))
        if (long err = findObjectChecked(selectButton_, CString(names::ChildButtonSelect)))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // The binding refreshes the view at once, and again whenever the client changes.
    interfaceClient_.bindRequired(this, CString(), CString(names::EventHistoryChange), nullptr,
                                  CString(names::AttrInterfaceClient));
    interfaceClient_.listen(CString(names::EventUndoHistoryChanged), CString(names::EventHistoryChange));
    return 0;
}

long CHistory::onHistoryChange() {
    // Called by the binding before the children are known, too.
    if (!historyList_) return 0;
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (!client) return 0;
    // A step's name is plain text that may hold a user's name (a group's, a scheme's):
    // the list reads mark-up, so each name goes in as written.
    CStringList shown;
    // One entry per step, in the client's order, so a row's index equals its history position.
    for (CString const& name : client->getUndoHistoryNames())
        shown.add(CTextWrapper::escapeMarkup(name));
    if (long err = historyList_->setValues(shown)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (selectButton_)
        if (long err = selectButton_->setAttribute(CString(names::AttrSelectedItem), client->getUndoHistoryPos(), true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Has to follow setValues, because the step count is read back from the list.
    if (long err = updateUndoRedo()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CHistory::updateUndoRedo() {
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (!client || !historyList_) return 0;
    const int count = historyList_->getValues(false).getCount();
    const int position = client->getUndoHistoryPos();
    // A position of -1 means there is no current step; then, as with an empty list, both buttons
    // are disabled.
    const bool known = count > 0 && position != -1;
    // Positions run from 0 to count - 1. With 4 steps, position 3 disables redo only, position 0
    // disables undo only, and 1 or 2 leaves both enabled. A single step at position 0 disables
    // both.
    const int redoDisabled = !known || position == count - 1;
    const int undoDisabled = !known || position == 0;
    const CString disabled(names::AttrIsDisabled);
    if (long err = redoButton_->setAttribute(disabled, redoDisabled, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = undoButton_->setAttribute(disabled, undoDisabled, true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Steps from the position the client reports at the time of the click, so at position 2 an undo
// asks for 1 and a redo for 3. Without a client the click does nothing.
void CHistory::moveInHistory(int step) {
    if (CAudioInterfaceClient* client = interfaceClient_.get())
        client->setUndoHistoryPos(client->getUndoHistoryPos() + step);
}

long CHistory::onUndoClicked() {
    moveInHistory(-1);
    return 0;
}

long CHistory::onRedoClicked() {
    moveInHistory(1);
    return 0;
}

// Unlike the buttons, a popup result carries an absolute position, so one choice can jump over
// several steps.
long CHistory::onPopupResult(CAttributeMap& params) {
    if (CAudioInterfaceClient* client = interfaceClient_.get()) client->setUndoHistoryPos(intArg(params, names::ArgIndex));
    return 0;
}

} // namespace zek

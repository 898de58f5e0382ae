#pragma once
#include "CAudioInterfaceClient.h"
#include "CPtr.h"
#include "CTarget.h"
#include "CValueList.h"
#include "CView.h"

namespace zek {

// The editor's undo control ("ui:history"): an undo and a redo button, and a button
// that opens the change log as a popup list. It keeps no history: it shows the copy
// that the interface client ("interface-client") keeps of the instance's history,
// refreshed on each "undo-history-changed", and asks the client to move the
// position (undo: one back, redo: one forward, a log line: to that entry). The
// buttons are disabled at the ends; the list and buttons follow only the client's
// next announcement. Without a client nothing is shown or sent.
//
// Children, found in initChilds: ".button-undo", ".button-redo", ".history-list" (a
// value list the view fills) and, with "is-log-enabled", ".button-select" (whose
// "selected-item" follows the position). Ownership: owned by its parent; the
// children are the tree's, the client is found by path. UI thread only.
class CHistory : public CView {
public:
    using CView::operator new;
    using CView::operator delete;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    long onPopupResult(CAttributeMap& params) override;
    virtual long onHistoryChange();
    virtual long onRedoClicked();
    virtual long onUndoClicked();

    // Asks the client for its position plus step (no range check: the instance
    // ignores positions outside its history).
    void moveInHistory(int step);
    // Disables undo at the start and redo at the end (both without entries).
    long updateUndoRedo();

protected:
    static long _onHistoryChange(CObject* object);
    static long _onRedoClicked(CObject* object);
    static long _onUndoClicked(CObject* object);

private:
    cptr<CObject*> undoButton_;
    cptr<CObject*> selectButton_;
    cptr<CObject*> redoButton_;
    cptr<CValueList*> historyList_;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
};

} // namespace zek

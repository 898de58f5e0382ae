// Commands other objects send to the control surface: reset, copy into another
// group, stepping the active point, the freeform switch and the point pop-up.
#include "CControlSurfaceEvents.h"

#include "CErrorCode.h"
#include "CObjectHandlers.h"
#include "CUIParam.h"
#include "CValueList.h"
#include "ControlSurfaceNames.h"

// Location text for errors passed up from the commands below.
#define SourcePath "UI/Controls/CControlSurfaceCommands"

namespace zek {

long CControlSurfaceEvents::onReset(CAttributeMap& args) {
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!client) return 0;
    CString name;
    // A title "EQ" and a group named "Left" give "EQ (Left) reset". A missing or empty title takes
    // the fixed name.
    if (auto* title = args.findNode(CString(names::AttrTitle)); title && !title->value.getString().isEmpty())
        name = title->value.getString() + " (" + client->getGroupName(intArg(args, names::ArgGroup)) + ") reset";
    else
        name = names::UndoControlSurfaceReset;
    const int undoId = client->createUndoData(name, false, -1);
    // Without a shared record each reset makes its own undo step.
    const bool ownUndo = undoId == -1;
    for (CCSLayerStruct& l : layers) {
        // Layers that are inactive or not editable keep their values.
        if (!l.isEditable || l.isInactive) continue;
        if (l.paramFreeformDrawing) l.paramFreeformDrawing->reset(0, ownUndo, false, -1, undoId);
        l.forEachPositionParam([&](CUIParam* p) { p->reset(-1, ownUndo, false, -1, undoId); });
        if (l.paramCount) l.paramCount->reset(-1, ownUndo, false, -1, undoId);
    }
    client->submitUndoData(undoId, CString());
    return 0;
}

long CControlSurfaceEvents::onCopyGroup(CAttributeMap& args) {
    // The argument counts groups from 1 and copyToGroup gets them from 0, so "2" becomes 1.
    const int target = intArg(args, names::ArgText) - 1;
    for (CCSLayerStruct& l : layers) {
        if (!l.isEditable || l.isInactive) continue;
        // One parameter is asked to copy for the layer: the count if there is one, otherwise the
        // first position parameter. The lambda keeps the first one it is given and ignores the
        // rest.
        CUIParam* first = l.paramCount;
        if (!first) l.forEachPositionParam([&](CUIParam* p) { first = first ? first : p; });
        if (first) first->copyToGroup(target);
    }
    return 0;
}

long CControlSurfaceEvents::onSelNext() {
    // Stepping needs a selection object and does nothing in simple xy mode.
    if (isSimpleXYParamMode || !selection) return 0;
    if (long err = selection->selectNextActivePoint(1)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlSurfaceEvents::onSelPrev() {
    if (isSimpleXYParamMode || !selection) return 0;
    if (long err = selection->selectNextActivePoint(-1)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CControlSurfaceEvents::onPopupResult(CAttributeMap& args) {
    if (long err = CView::onPopupResult(args)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // With nothing selected the choice means a new point at the place where the pop-up opened.
    if (!selection || selection->getSelectedPointCount(false) == 0) {
        if (long err = insertPointAt(popupLayer, popupPosX, popupPosY, false, -1))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        return 0;
    }
    // A copy: deleting a point changes the selection.
    CInitArray<CCSPointIndex, 32> selected;
    for (int i = 0; i < selection->getSelectedPointCount(false); ++i)
        selected.add(selection->getSelectedPoint(i, false));
    for (CCSPointIndex const& index : selected) {
        // An index that no longer names a point is passed over.
        if (!getPointStruct(index)) continue;
        CCSLayerStruct& l = layers[index.layer];
        auto* list = dynamic_cast<CValueList*>(findObjectInternal(l.filterModeValueList));
        if (!list) continue;
        // Entries ahead of the filter types come out negative. With a lead count of 2, index 2 is
        // filter type 0 and index 0 gives -2, which deletes outside simple xy mode. In simple xy
        // mode -1 deletes.
        const int r = intArg(args, names::ArgIndex) - list->getLeadCount();
        if (r == (isSimpleXYParamMode ? -1 : -2)) {
            if (long err = deletePoint(index, false, -1)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
            // Deleting moves other points to new indices, so the rest of the copied selection can
            // no longer be relied on.
            break;
        }
        if (r >= 0 && l.paramFilterMode) {
            // Registered and submitted inside the loop, so each selected point makes its own
            // submit.
            groupUndo.registerParamChange(l.paramFilterMode);
            l.paramFilterMode->setRealValue(index.point, CSubDouble(double(r)), -1);
            groupUndo.submit(CString());
        }
    }
    return 0;
}

} // namespace zek

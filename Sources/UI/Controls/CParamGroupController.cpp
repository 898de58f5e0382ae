/*
 * Applies one copy or reset to a set of parameter bridges under a single undo id. initChilds
 * collects the bridges as name-bound references and takes the selector's group; onGroupChange
 * keeps that group current afterwards. onCopyGroup and onResetGroup follow the same path: build a
 * name, get an undo id from the client, hand it to the bridges that resolve, then submit it.
 * releaseListeners and the destructor both empty the list of references.
 */
#include "CParamGroupController.h"

#include "CHandlerForward.h"
#include "ControlNames.h"
#include "ControlSurfaceNames.h"  // "copy-group"
#include "ListNames.h"            // "text"

#define SourcePath "UI/Controls/CParamGroupController"

namespace zek {

CObject* CParamGroupController::create() {
    return new CParamGroupController;
}

long CParamGroupController::_onGroupChange(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CParamGroupController*>(object)->onGroupChange(args), SourcePath);
}
long CParamGroupController::_onCopyGroup(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CParamGroupController*>(object)->onCopyGroup(args), SourcePath);
}
long CParamGroupController::_onResetGroup(CObject* object) {
    return ZEK_FORWARD(static_cast<CParamGroupController*>(object)->onResetGroup(), SourcePath);
}

void CParamGroupController::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventGroupChange, &_onGroupChange);
    handlers.regEvent(names::EventCopyGroup, &_onCopyGroup);
    handlers.regEvent(names::EventResetGroup, &_onResetGroup);
}

CParamGroupController::~CParamGroupController() {
    clearItems();
}

void CParamGroupController::addItem(CString const& fullName) {
    Item* item = new Item;
    // Bound by full name to this controller: the item never points at a child that
    // may go first.
    item->bind(this, fullName, CString(), nullptr, CString());
    items_.add(item);
}

void CParamGroupController::clearItems() {
    for (int i = items_.getCount() - 1; i >= 0; --i)
        delete items_[i];
    // Emptying the array after the deletes lets this run twice, as it does when the destructor
    // follows releaseListeners.
    items_.clear();
}

long CParamGroupController::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const CString none;
    interfaceClient_.bindRequired(this, none, none, nullptr, CString(names::AttrInterfaceClient));
    groupSelector_.bindRequired(this, none, none, nullptr, CString(names::AttrGroupSelector));
    groupSelector_.listen(CString(names::EventGroupChange), CString(names::EventGroupChange));
    // The event tells only of later changes, so the starting group is read here; without a
    // selector the group keeps its value.
    if (CParamGroupSelector* selector = groupSelector_.get()) currentGroup_ = selector->getGroupIndex();

    for (CObject* child : getChilds()) {
        CString const& bridge = child->getStringAttribute(names::AttrBridge);
        if (!bridge.isEmpty()) {
            addItem(child->buildObjectName(bridge));
            continue;
        }
        CString const& object = child->getStringAttribute(names::AttrObject);
        if (object.isEmpty()) continue;
        // Takes the names the other controller holds at this moment, so that one must have run its
        // own initChilds first. A path that finds nothing, or an object of another type, adds
        // nothing.
        if (auto* other = dynamic_cast<CParamGroupController*>(child->findObject(object)))
            for (Item* item : other->items_)
                addItem(item->getListenedName());
    }
    return 0;
}

void CParamGroupController::releaseListeners() {
    clearItems();
    CObject::releaseListeners();
}

long CParamGroupController::onGroupChange(CAttributeMap& args) {
    currentGroup_ = intArg(args, names::ArgIndex);
    return 0;
}

CString CParamGroupController::titleSuffix() const {
    CString const& title = getStringAttribute(names::AttrTitle);
    return title.isEmpty() ? CString() : CString(" (") + title + ")";
}

long CParamGroupController::onCopyGroup(CAttributeMap& args) {
    auto* arg = args.findNode(CString(names::ArgText));
    CString text = arg ? arg->value.getString() : CString();
    // Example: in "label;3" the last semicolon is at 5, the rest is "3", and the target index is
    // 2. Text without a semicolon is read whole. A result below 0, or the current group itself,
    // ends the method.
    const int cut = text.rfindChar(';');
    if (cut >= 0) text = text.substr(cut + 1);
    const int target = text.getInt(0) - 1;
    if (target < 0 || target == currentGroup_) return 0;
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (!client) return 0;

    // Groups A and B with title EQ give "Group A to B copy (EQ)".
    const CString name = CString("Group ") + client->getGroupName(currentGroup_) + " to " +
                         client->getGroupName(target) + " copy" + titleSuffix();
    // The id is made before the loop because the bridges are handed it, and submitted after the
    // loop, which makes their changes one step. With -1 the bridges still run but nothing is
    // submitted.
    const int undoId = client->createUndoData(name, false, -1);
    for (Item* item : items_)
        if (CParamBridge* bridge = item->get()) bridge->copyGroupToGroup(currentGroup_, target, undoId);
    if (undoId != -1) client->submitUndoData(undoId, CString());
    return 0;
}

long CParamGroupController::onResetGroup() {
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (!client) return 0;
    CString const& title = getStringAttribute(names::AttrTitle);
    const CString group = client->getGroupName(currentGroup_);
    // The title leads here instead of following: group A with title EQ gives "EQ (A) reset", and
    // without a title "Group A reset".
    const CString name = title.isEmpty() ? CString("Group ") + group + " reset"
                                         : title + " (" + group + ") reset";
    const int undoId = client->createUndoData(name, false, -1);
    for (Item* item : items_)
        if (CParamBridge* bridge = item->get()) bridge->resetParam(currentGroup_, -1, undoId, false, false);
    if (undoId != -1) client->submitUndoData(undoId, CString());
    return 0;
}

} // namespace zek

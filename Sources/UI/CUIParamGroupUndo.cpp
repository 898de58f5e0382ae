/*
 * Gathers the changes of several handles under one undo id and names the entry after what really
 * changed. registerParamChange points a bridge at the open entry; submit then asks the bridges
 * which of them changed, closes the entry, detaches the bridges and opens the next one. Without a
 * client the id stays -1 and submit only clears its lists.
 */
#include "CUIParamGroupUndo.h"

#include "CAudioInterfaceClient.h"
#include "CParamBridge.h"
#include "CUIParam.h"

namespace zek {

CUIParamGroupUndo::~CUIParamGroupUndo() {
    // An open entry would stay at the instance, empty, until the instance ends.
    if (undoId_ == -1) return;
    if (CAudioInterfaceClient* client = resolveClient()) client->removeUndoData(undoId_);
}

// Looks the client up by name from the root and compares addresses, so the stored pointer is used
// only while the same object is still found there.
CAudioInterfaceClient* CUIParamGroupUndo::resolveClient() const {
    if (!interfaceClient_ || !clientRoot_) return nullptr;
    CObject* found = clientName_ == clientRoot_->getFullName() ? clientRoot_ : clientRoot_->findObject(clientName_);
    return found == interfaceClient_ ? interfaceClient_ : nullptr;
}

void CUIParamGroupUndo::setInterfaceClient(CAudioInterfaceClient* client) {
    interfaceClient_ = client;
    clientRoot_ = client ? client->getRoot() : nullptr;
    clientName_ = client ? client->getFullName() : CString();
    restart(false);
}

void CUIParamGroupUndo::restart(bool combinable) {
    CAudioInterfaceClient* client = resolveClient();
    undoId_ = client ? client->createUndoData(CString(), combinable, -1) : -1;
}

void CUIParamGroupUndo::registerParamChange(CUIParam* param) {
    CParamBridge* bridge = param ? param->getBridge() : nullptr;
    // A handle counts once per gesture, and one without a bridge has nothing to record.
    if (!bridge || params_.find(param) >= 0) return;
    params_.add(param);
    if (!bridge->isSingleGroup()) isAllSingleGroup_ = false;
    bridge->setUndoDataId(undoId_);
}

void CUIParamGroupUndo::submit(CString const& name) {
    groupVisualNames_.clear();
    if (undoId_ != -1) {
        // Must run before clearParams, which drops the handles whose bridges are asked here.
        for (int i = 0; i < params_.getCount(); ++i)
            processParam(i);
        submitUndoData(name);
        undoId_ = -1;
    }
    clearParams();
    restart(false);
}

void CUIParamGroupUndo::submitCancelled() {
    // Empties the names without collecting new ones, so submitUndoData removes the entry instead
    // of submitting it.
    groupVisualNames_.clear();
    if (undoId_ != -1) {
        submitUndoData(CString());
        undoId_ = -1;
    }
    clearParams();
    restart(false);
}

void CUIParamGroupUndo::startCombining() {
    submit(CString());
    // submit opened a plain entry; the combinable one replaces it.
    if (CAudioInterfaceClient* client = resolveClient(); client && undoId_ != -1) client->removeUndoData(undoId_);
    restart(true);
}

void CUIParamGroupUndo::clearParams() {
    // Detaches the bridges before the list is emptied, so that none keeps the id of a closed
    // entry.
    for (int i = 0; i < params_.getCount(); ++i)
        if (CParamBridge* bridge = params_[i]->getBridge()) bridge->setUndoDataId(-1);
    params_.clear();
    isAllSingleGroup_ = true;
}

void CUIParamGroupUndo::processParam(int index) {
    CUIParam* param = params_[index];
    CParamBridge* bridge = param->getBridge();
    CAudioInterfaceClient* client = resolveClient();
    // Tested before the map access below, which adds the group. An unchanged parameter must not
    // add one, as submitUndoData takes a non-empty map as proof of a change.
    if (!bridge || !bridge->isChanged() || !client) return;
    CStructArray<CString, 32>& names = groupVisualNames_[client->getGroupName(param->getCurrentGroup())];
    CString visual = getVisualName(index);
    for (int i = 0; i < names.getCount(); ++i)
        if (names[i] == visual) return;
    names.add(visual);
}

CString CUIParamGroupUndo::getVisualName(int index) const {
    CParamBridge* bridge = params_[index]->getBridge();
    CAudioParamInfo const* info = bridge ? bridge->getParamInfo() : nullptr;
    return info ? info->visualName : CString();
}

CString CUIParamGroupUndo::getRealUndoName(CString const& name) const {
    CString result = name;
    auto first = groupVisualNames_.begin();
    // Only the first group's list decides. With the name "Reset" and the single entry "Gain" the
    // result is "Gain change"; with two entries it stays "Reset", and an empty name takes the
    // first entry.
    if (first != groupVisualNames_.end() && first->value.getCount() > 0 &&
        (name.isEmpty() || first->value.getCount() == 1))
        result = first->value[0] + " change";
    if (!isAllSingleGroup_)
        for (auto it = groupVisualNames_.begin(); it != groupVisualNames_.end(); ++it)
            result += CString(" (") + it->key + ")";
    return result;
}

void CUIParamGroupUndo::submitUndoData(CString const& name) {
    CAudioInterfaceClient* client = resolveClient();
    if (!client) return;
    if (groupVisualNames_.getCount() > 0)
        client->submitUndoData(undoId_, getRealUndoName(name));
    else
        client->removeUndoData(undoId_);
}

} // namespace zek

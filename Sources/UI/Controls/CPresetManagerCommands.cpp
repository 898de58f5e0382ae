// The commands of the preset manager window, and the replies of the instance to
// its requests.
#include "CAudioParamRegistry.h"
#include "CDynListPresets.h"
#include "CErrorCode.h"
#include "CObjectHandlers.h"
#include "CPresetManager.h"
#include "CWriteSeqBuffer.h"
#include "PresetNames.h"
#include "TextNames.h"

#define SourcePath "UI/CPresetManager"

namespace zek {

namespace {

// The name a list's paragraph shows, as its user wrote it.
CString paragraphText(CTextView* list, int index) {
    // An absent list or one without an editor gives an empty string, so callers can pass what they
    // have without checking it first.
    return list && list->getEditor() ? list->getParagraphPlainText(index) : CString();
}

// A missing argument reads as an empty string; the perform commands take an empty file name to
// mean there is nothing to do.
CString argText(CAttributeMap& args, char const* name) {
    auto* node = args.findNode(CString(name));
    return node ? node->value.getString() : CString();
}

// The stream form of a preset or bank.
template <class T> long exportPayload(T const& source, CAppData::ByteBuffer& out) {
    CWriteSeqBuffer buffer(4096);
    if (long err = source.exportData(buffer)) return ZEK_PASS_ERROR(err, SourcePath);
    // The bytes move out only after a complete export, so a failed one leaves the caller's buffer
    // as it was.
    buffer.moveToBuffer(out);
    return 0;
}

} // namespace

// The counter starts at -1, so ids run 0, 1, 2 and so on. The action is stored before its id
// reaches the client, because the argument is evaluated before the request call; even a reply
// given during that call would find its entry. The reply handlers erase it.
int CPresetManager::newAction(CAction const& action) {
    const int id = ++actionCounter_;
    actions_[id] = action;
    return id;
}

// Returns 0 once the command has run, so a caller that returns this result treats the original
// failure as dealt with. Only a failure of the command itself travels further up.
long CPresetManager::runErrorCommand(char const* command) {
    if (long err = runCommand(CString(command), nullptr)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CPresetManager::openDialog(int mode, CTextView* nameList, char const* extension, char const* description,
                                char const* resultEvent, char const* pathKey) {
    CFileDialog::CCreateDialogParams params;
    params.mode = mode;
    // Only the save commands pass mode 1, and only they get a suggested name: the prefix attribute
    // followed by the text of the selected paragraph. Without a list the suggestion is the prefix
    // alone.
    if (mode == 1)
        params.defaultName = getStringAttribute(names::AttrFilenamePrefix) +
                             paragraphText(nameList, nameList ? nameList->getSelectedParagraph() : -1);
    params.fileTypes[CString(extension)] = description;
    params.resultEvent = resultEvent;
    params.defaultPathKey = pathKey;
    if (long err = FileDialog.createDialog(this, params)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

// Checks the id part of the stored name and may rewrite it. With presetId_ "eq2" and a
// compatibility id "eq1", a preset split into "eq1" and "Warm" becomes "eq2:Warm"; one already
// under "eq2" passes unchanged, and another id gives false with the preset untouched.
bool CPresetManager::adoptPresetId(CAudioPreset& preset) const {
    CString id, name;
    CAudioParamRegistry::separateIdAndName(preset.name, id, name);
    const CString compat(getStringAttribute(names::AttrPresetIdCompat));
    // The test for an empty attribute matters: without it a preset with no id would equal an unset
    // compatibility id and be adopted.
    if (!compat.isEmpty() && id == compat) {
        preset.name = presetId_ + ":" + name;
        return true;
    }
    return id == presetId_;
}

// --- Banks ---

long CPresetManager::onBankAdd(CAttributeMap& args) {
    if (!bankList_) return 0;
    const bool isInsert = boolArg(args, names::ArgIsInsert);
    // With Session Bank (-2) or Factory ROM (-1) selected, the position is raised to 0, so an
    // insert lands before the first shared bank.
    const int k = std::max(getBankPosition(), 0);
    // The name is remembered with the index because the edit below may run on a newer list, where
    // the same bank can stand elsewhere.
    const CString selectedName = isSharedIndex(k) ? sharedBanks_.banks[k].getName() : CString();
    int p = 0;
    if (long err = storeSharedBanks(names::CommandErrorBankSave, [&](CSharedBanks::BankList& banks) {
            int at = banks.getCount();
            if (isInsert) {
                const int now = CSharedBanks::findBank(banks, k, selectedName);
                // An insert goes in front of the selected bank wherever it stands now. If that
                // bank has gone, the old index is used, capped at the end: index 2 with one bank
                // left gives 1.
                at = now >= 0 ? now : std::min(k, banks.getCount());
            }
            banks.insert(at).setName(getStringAttribute(names::AttrDefBankName));
            // Paragraphs 0 and 1 are Session Bank and Factory ROM, so shared bank 0 is paragraph
            // 2; a bank added after three others has index 3 and paragraph 5.
            p = at + 2;
            return true;
        }))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (CTextEditor* editor = bankList_->getEditor()) editor->selectParagraph(p);
    if (long err = bankList_->scrollToSelectedParagraph()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isEditNewBank_ = true;
    return 0;
}

long CPresetManager::onBankCanRename() {
    // The first two paragraphs are the fixed banks, whose names cannot be edited.
    if (!bankList_ || bankList_->getSelectedParagraph() < 2) return 0;
    if (long err = bankList_->showEditBox(-1, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CPresetManager::onBankDelete() {
    const int k = getBankPosition();
    if (!bankList_ || !isSharedIndex(k)) return 0;
    const CString name = sharedBanks_.banks[k].getName();
    return storeSharedBanks(names::CommandErrorBankSave, [&](CSharedBanks::BankList& banks) {
        const int now = CSharedBanks::findBank(banks, k, name);
        if (now >= 0) banks.erase(now);
        // A bank that has gone meanwhile counts as no change, so nothing is written and the lists
        // are refreshed from the item instead.
        return now >= 0;
    });
}

long CPresetManager::onBankRename() {
    const int k = getBankPosition();
    if (!bankList_ || !isSharedIndex(k)) return 0;
    const CString name = sharedBanks_.banks[k].getName();
    // The new name is read from the list before the store, since a refresh of the lists would put
    // the stored name back in its place.
    const CString text = paragraphText(bankList_, bankList_->getSelectedParagraph());
    return storeSharedBanks(names::CommandErrorBankSave, [&](CSharedBanks::BankList& banks) {
        const int now = CSharedBanks::findBank(banks, k, name);
        if (now >= 0) banks[now].setName(text);
        return now >= 0;
    });
}

long CPresetManager::onBankLoad() {
    if (!bankList_) return 0;
    return openDialog(0, nullptr, "cbf", "Compressed bank files", names::EventOnBankLoad, names::DefPathBank);
}

long CPresetManager::onBankSave() {
    if (!bankList_) return 0;
    return openDialog(1, bankList_, "cbf", "Compressed bank files", names::EventOnBankSave, names::DefPathBank);
}

long CPresetManager::onPerformBankLoad(CAttributeMap& args) {
    const CString filename = argText(args, names::ArgFilename);
    if (!bankList_ || filename.isEmpty()) return 0;
    // This is the shared bank the loaded one goes below, or -1 to put it first. Session Bank and
    // Factory ROM both give -1, as does an empty list, where the count minus one is -1.
    const int pos = std::min(std::max(getBankPosition(), -1), sharedBanks_.banks.getCount() - 1);
    CAudioPresetBank bank;
    if (long err = bank.load(argText(args, names::ArgPath) + filename)) {
        logAndFree(err);
        return runErrorCommand(names::CommandErrorBankLoad);
    }
    // One preset with a foreign id rejects the whole bank. The check runs before the store, so a
    // rejected file leaves the shared banks unchanged.
    for (CAudioPreset& preset : bank.presets)
        if (!adoptPresetId(preset)) return runErrorCommand(names::CommandErrorBankLoad);
    const CString below = pos >= 0 ? sharedBanks_.banks[pos].getName() : CString();
    int at = 0;
    if (long err = storeSharedBanks(names::CommandErrorBankSave, [&](CSharedBanks::BankList& banks) {
            const int now = pos >= 0 ? CSharedBanks::findBank(banks, pos, below) : -1;
            // With bank 1 selected the new bank gets index 2 and is shown as paragraph 4. If the
            // bank above it has gone, the same place is used, limited to the end of the list.
            at = now >= 0 ? now + 1 : std::min(pos + 1, banks.getCount());
            banks.insert(at) = bank;
            return true;
        }))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (CTextEditor* editor = bankList_->getEditor()) editor->selectParagraph(at + 2);
    if (long err = bankList_->scrollToSelectedParagraph()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CPresetManager::onPerformBankSave(CAttributeMap& args) {
    const CString filename = argText(args, names::ArgFilename);
    if (filename.isEmpty()) return 0;
    const CString path = argText(args, names::ArgPath) + filename;
    const int k = getBankPosition();
    // Session Bank and Factory ROM are held by the instance, so only a request goes out here; the
    // path waits in the action and onRegistryBankData writes the file when the reply comes. A
    // shared bank is at hand and is written at once.
    if (k < 0) {
        CAudioInterfaceClient* client = interfaceClient_.get();
        if (registryListenId_ == -1 || !client) return 0;
        CAction action;
        action.isSaveBankToFile = true;
        action.filePath = path;
        // The last argument tells the two apart: true asks for Factory ROM (-1), false for Session
        // Bank (-2).
        client->requestBank(registryListenId_, newAction(action), k == -1);
        return 0;
    }
    if (!isSharedIndex(k)) return 0;
    CAppData::ByteBuffer payload;
    // The export comes before the file is touched, so a failure here cannot leave a partly written
    // file.
    if (long err = exportPayload(sharedBanks_.banks[k], payload)) {
        logAndFree(err);
        return runErrorCommand(names::CommandErrorBankSave);
    }
    return saveBank(path, payload);
}

// --- Presets ---

long CPresetManager::onPresetActivate() {
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (registryListenId_ == -1 || !client) return 0;
    const int p = getPresetSelection();
    const int s = bankList_ ? bankList_->getSelectedParagraph() : 2;
    if (s == 0) {
        client->setCurrentProgram(registryListenId_, p);
    } else if (s == 1) {
        client->activateFactoryPreset(registryListenId_, p);
    } else {
        const int k = getBankPosition();
        // Session and factory presets are activated by index because the instance holds them; a
        // shared preset is unknown to it, so the preset itself is passed, along with the group.
        if (isSharedIndex(k) && p >= 0 && p < sharedBanks_.banks[k].getItemCount())
            client->activatePreset(registryListenId_, sharedBanks_.banks[k][p], getGroup());
    }
    return 0;
}

// The first half of add, insert and replace: it records the target and sends the request. The
// banks are changed by addReportedPreset once the reply arrives.
long CPresetManager::requestReportedPreset(bool isInsert, bool isReplace) {
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (registryListenId_ == -1 || !client || presetId_.isEmpty()) return 0;
    if (bankList_ && bankList_->getSelectedParagraph() < 2) return 0;
    // Gives the request a bank to aim at when there is none, so that position 0 is valid below.
    // This bank is added to the local copy only; nothing is stored until the reply comes.
    if (sharedBanks_.banks.isEmpty()) sharedBanks_.banks.add();
    const int k = getBankPosition();
    if (!isSharedIndex(k)) return 0;
    CAudioPresetBank const& bank = sharedBanks_.banks[k];
    CAction action;
    action.isAddPreset = true;
    action.isInsert = isInsert;
    action.isReplace = isReplace;
    action.sharedBankIndex = k;
    action.bankName = bank.getName();
    action.presetIndex = getPresetSelection();
    // With no preset selected the name stays empty and the index -1, which the reply handler takes
    // as having no target.
    if (action.presetIndex >= 0 && action.presetIndex < bank.getItemCount())
        action.presetName = bank[action.presetIndex].name;
    // Where deliverPreset passes a preset's index, the -1 here asks for the instance's current
    // state instead.
    client->requestPreset(registryListenId_, newAction(action), false, -1, getGroup());
    return 0;
}

long CPresetManager::onPresetAdd(CAttributeMap& args) {
    return requestReportedPreset(boolArg(args, names::ArgIsInsert), false);
}

long CPresetManager::onPresetReplace() {
    return requestReportedPreset(false, true);
}

long CPresetManager::onPresetCanRename() {
    // Factory ROM names are fixed. Session Bank names can be edited, and onPresetRename sends
    // those to the instance.
    if (bankList_ && bankList_->getSelectedParagraph() == 1) return 0;
    if (long err = presetList_->showEditBox(-1, false)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CPresetManager::onPresetDelete() {
    if (bankList_ && bankList_->getSelectedParagraph() < 2) return 0;
    const int k = getBankPosition();
    const int p = getPresetSelection();
    if (!isSharedIndex(k) || p < 0 || p >= sharedBanks_.banks[k].getItemCount()) return 0;
    // Both names are copied before the store, so the edit can find the bank and then the preset in
    // a list that may have changed order.
    const CString bankName = sharedBanks_.banks[k].getName();
    const CString presetName = sharedBanks_.banks[k][p].name;
    if (long err = storeSharedBanks(names::CommandErrorPresetSave, [&](CSharedBanks::BankList& banks) {
            const int b = CSharedBanks::findBank(banks, k, bankName);
            const int now = b >= 0 ? CSharedBanks::findPreset(banks[b], p, presetName) : -1;
            if (now >= 0) banks[b].presets.erase(now);
            // If either the bank or the preset has gone, the edit reports no change and no other
            // preset is deleted in its place.
            return now >= 0;
        }))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (bankList_)
        if (long err = presetList_->updateSelectedParagraph(true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CPresetManager::onPresetRename(CAttributeMap& args) {
    auto* index = args.findNode(CString(names::AttrParagraphIndex));
    // The row comes from the event's argument, not from the list's selection; a missing one reads
    // as -1 and ends the command.
    const int i = index ? index->value.getInt(-1) : -1;
    if (i < 0) return 0;
    const int k = getBankPosition();
    const CString text = paragraphText(presetList_, i);
    // Session presets are renamed by the instance itself. Factory ROM (-1) fails the shared index
    // check below, so nothing happens for it.
    if (k == -2) {
        if (CAudioInterfaceClient* client = interfaceClient_.get())
            if (registryListenId_ != -1) client->renamePreset(registryListenId_, i, text);
        return 0;
    }
    if (!isSharedIndex(k) || i >= sharedBanks_.banks[k].getItemCount()) return 0;
    const CString bankName = sharedBanks_.banks[k].getName();
    const CString presetName = sharedBanks_.banks[k][i].name;
    return storeSharedBanks(names::CommandErrorPresetSave, [&](CSharedBanks::BankList& banks) {
        const int b = CSharedBanks::findBank(banks, k, bankName);
        const int now = b >= 0 ? CSharedBanks::findPreset(banks[b], i, presetName) : -1;
        if (now < 0) return false;
        CString id, name;
        // The list shows only the name part, so the id is taken from the stored name and put back
        // with the new text; otherwise the rename would lose it.
        CAudioParamRegistry::separateIdAndName(presetName, id, name);
        banks[b][now].setIdAndName(id, text);
        return true;
    });
}

long CPresetManager::onPresetLoad() {
    return openDialog(0, nullptr, "cpf", "Compressed preset files", names::EventOnPresetLoad,
                      names::DefPathPreset);
}

long CPresetManager::onPresetSave() {
    return openDialog(1, presetList_, "cpf", "Compressed preset files", names::EventOnPresetSave,
                      names::DefPathPreset);
}

long CPresetManager::onPresetSetDefault() {
    const int p = getPresetSelection();
    if (p < 0) return 0;
    CAction action;
    action.isSetDefault = true;
    return deliverPreset(action, p);
}

long CPresetManager::deliverPreset(CAction const& action, int p) {
    const int k = getBankPosition();
    // For the instance's banks the answer comes later, through onRegistryPresetData, which ends in
    // the same writePreset as the direct path below.
    if (k < 0) {
        CAudioInterfaceClient* client = interfaceClient_.get();
        if (registryListenId_ != -1 && client)
            client->requestPreset(registryListenId_, newAction(action), k == -1, p, -1);
        return 0;
    }
    // Only the upper bound is checked here; both callers have already turned away a negative p.
    if (!isSharedIndex(k) || p >= sharedBanks_.banks[k].getItemCount()) return 0;
    return writePreset(action, sharedBanks_.banks[k][p]);
}

long CPresetManager::writePreset(CAction const& action, CAudioPreset const& preset) {
    CAppData::ByteBuffer payload;
    if (long err = exportPayload(preset, payload)) {
        logAndFree(err);
        return runErrorCommand(names::CommandErrorPresetSave);
    }
    // Actions that reach this point either save to a file or set the default preset, so one that
    // is not a file save is the default.
    if (!action.isSavePresetToFile) return setDefaultPreset(payload);
    if (long err = savePreset(action.filePath, payload)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CPresetManager::onPerformPresetLoad(CAttributeMap& args) {
    const CString filename = argText(args, names::ArgFilename);
    if (filename.isEmpty()) return 0;
    CAudioPreset preset;
    if (long err = preset.load(argText(args, names::ArgPath) + filename)) {
        logAndFree(err);
        return runErrorCommand(names::CommandErrorPresetLoad);
    }
    // The id is checked before the target is looked at, so a foreign preset is neither activated
    // nor stored.
    if (!adoptPresetId(preset)) return runErrorCommand(names::CommandErrorPresetLoad);
    const int k = getBankPosition();
    const int p = getPresetSelection();
    // For Session Bank the loaded preset is activated in the instance, not added to a list; a
    // false answer from the client runs the preset type error.
    if (k == -2) {
        CAudioInterfaceClient* client = interfaceClient_.get();
        if (registryListenId_ != -1 && client && !client->activatePreset(registryListenId_, preset, -1))
            return runErrorCommand(names::CommandErrorPresetType);
        return 0;
    }
    if (!isSharedIndex(k) || p >= sharedBanks_.banks[k].getItemCount()) return 0;
    const CString bankName = sharedBanks_.banks[k].getName();
    const CString above = p >= 0 ? sharedBanks_.banks[k][p].name : CString();
    int at = -1;
    if (long err = storeSharedBanks(names::CommandErrorPresetSave, [&](CSharedBanks::BankList& banks) {
            const int b = CSharedBanks::findBank(banks, k, bankName);
            if (b < 0) return false;
            const int now = p >= 0 ? CSharedBanks::findPreset(banks[b], p, above) : -1;
            // The preset goes below the selected one: selection 2 gives 3. Without a selection p
            // is -1 and it goes first, at 0. If the selected preset has gone and two remain,
            // selection 2 gives min(3, 2), the end.
            at = now >= 0 ? now + 1 : std::min(p + 1, banks[b].getItemCount());
            banks[b].presets.insert(at) = preset;
            return true;
        }))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    // Set after the store and still in time for the refresh, because the item's listener only
    // posts its update. It stays -1 when the bank had gone.
    pendingPresetSelection_ = at;
    // Without a store name there is no item whose listener could bring the refresh, so it is made
    // here.
    if (storeName_.isEmpty()) return onPresetUpdate();
    return 0;
}

long CPresetManager::onPerformPresetSave(CAttributeMap& args) {
    const CString filename = argText(args, names::ArgFilename);
    const int p = getPresetSelection();
    // The path and the selection are fixed now; for a preset held by the instance the file is
    // written only when the reply arrives.
    if (filename.isEmpty() || p < 0) return 0;
    CAction action;
    action.isSavePresetToFile = true;
    action.filePath = argText(args, names::ArgPath) + filename;
    return deliverPreset(action, p);
}

// --- Replies ---

long CPresetManager::addReportedPreset(CAction const& action, CAudioPreset const& reported) {
    // Stays -1 unless the edit finds the bank, which is how a dropped reply is told from a stored
    // one further down.
    int position = -1;
    bool isReplace = false;
    if (long err = storeSharedBanks(names::CommandErrorPresetSave, [&](CSharedBanks::BankList& banks) {
            // The unnamed bank made for the request when there was none.
            if (banks.isEmpty() && action.sharedBankIndex == 0 && action.bankName.isEmpty()) banks.add();
            // The banks may have been edited since the request, here or by another process:
            // a reply whose bank has gone is dropped, or it would land in another bank.
            const int b = CSharedBanks::findBank(banks, action.sharedBankIndex, action.bankName);
            if (b < 0) return false;
            CAudioPresetBank& bank = banks[b];
            // The preset chosen at the request is the target; one that has gone since is no
            // target, and the reported preset is appended.
            const int p = (action.isInsert || action.isReplace) && action.presetIndex >= 0
                              ? CSharedBanks::findPreset(bank, action.presetIndex, action.presetName)
                              : -1;
            CString reportedId, name;
            CAudioParamRegistry::separateIdAndName(reported.name, reportedId, name);
            // Appending is the default place; the insert and replace branches override it with the
            // target's index.
            position = bank.getItemCount();
            if (p >= 0 && action.isInsert) {
                position = p;
                // Opens an empty slot in front of the target, which moves down by one; the slot is
                // filled by the assignment shared by all three cases.
                bank.presets.insert(p);
            } else if (p >= 0) {
                position = p;
                isReplace = true;
                CString replacedId;
                // A replaced preset keeps its own name and takes only the new contents. The name
                // must be read here, before the assignment below overwrites it.
                CAudioParamRegistry::separateIdAndName(bank[p].name, replacedId, name);
            } else {
                bank.presets.add();
            }
            if (name.isEmpty()) name = getStringAttribute(names::AttrDefPresetName);
            bank[position] = reported;
            // Must follow the assignment, which brings in the reported name. The id is this
            // registry's, whatever id the reply carried.
            bank[position].setIdAndName(presetId_, name);
            return true;
        }))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (position < 0) return 0;
    pendingPresetSelection_ = position;
    // A replace keeps an existing name, so only an added or inserted preset is marked as new.
    if (!isReplace) isEditNewPreset_ = true;
    if (storeName_.isEmpty()) return onPresetUpdate();
    return 0;
}

long CPresetManager::onRegistryPresetData(int actionId, CAudioPreset const& preset) {
    auto* node = actions_.findNode(actionId);
    if (!node) return 0;
    // The action is copied because erasing the entry ends the node's life. Erasing it before the
    // work means a second reply with the same id finds nothing and is ignored.
    const CAction action = node->value;
    actions_.erase(actionId);
    if (action.isAddPreset) return addReportedPreset(action, preset);
    // Past this point exactly the two kinds that writePreset handles remain; it treats whatever is
    // not a file save as the default preset.
    if (!action.isSavePresetToFile && !action.isSetDefault) return 0;
    return writePreset(action, preset);
}

long CPresetManager::onRegistryBankData(int actionId, CAudioPresetBank const& bank) {
    auto* node = actions_.findNode(actionId);
    if (!node) return 0;
    const CAction action = node->value;
    actions_.erase(actionId);
    // Bank requests are made only for saving to a file, so an action of another kind is discarded,
    // its entry already removed.
    if (!action.isSaveBankToFile) return 0;
    CAppData::ByteBuffer payload;
    if (long err = exportPayload(bank, payload)) {
        logAndFree(err);
        return runErrorCommand(names::CommandErrorBankSave);
    }
    if (long err = saveBank(action.filePath, payload)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek

// What the preset manager keeps outside itself: the shared banks, its lists'
// selection and the default preset in application data, and preset and bank files.
#include "CAudioParamRegistry.h"
#include "CErrorCode.h"
#include "CFileWriter.h"
#include "CPresetManager.h"
#include "PresetNames.h"

#define SourcePath "UI/CPresetManager"

namespace zek {

long CPresetManager::loadSharedBanks(bool reload) {
    if (storeName_.isEmpty()) return 0;
    // A damaged item still shows what could be read, so the refresh runs first.
    const long err = sharedBanks_.load(store(), storeName_, reload);
    if (long refreshErr = onPresetUpdate()) {
        logAndFree(err);
        return ZEK_PASS_ERROR(refreshErr, SourcePath, getFullName());
    }
    return err ? ZEK_PASS_ERROR(err, SourcePath, getFullName()) : 0;
}

void CPresetManager::storeSelectedBankAndPreset() {
    const int bank = bankList_ ? bankList_->getSelectedParagraph() : -1;
    const int preset = presetList_ ? presetList_->getSelectedParagraph() : -1;
    AppDataLocal.setString(CString(names::PresetManagerSelectionItem),
                           CString::itos(bank) + " " + CString::itos(preset), this);
}

long CPresetManager::restoreSelectedBankAndPreset() {
    const CString text = AppDataLocal.getString(CString(names::PresetManagerSelectionItem), CString());
    CStringList pieces;
    text.split(pieces, ' ', true, true);
    if (pieces.getCount() != 2 || !bankList_) return 0;
    const int bank = pieces[0].getInt(0);
    const int preset = pieces[1].getInt(0);
    CTextEditor* editor = bankList_->getEditor();
    const int count = !editor || bankList_->getIsNoItems() ? 0 : editor->getParagraphCount();
    if (bank < 0 || bank >= count || preset < 0) return 0;
    editor->selectParagraph(bank);
    pendingPresetSelection_ = preset;
    if (long err = onPresetUpdate()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

long CPresetManager::saveFile(CString const& path, CAppData::ByteBuffer const& payload, int tag,
                              char const* errorCommand) {
    const long err = CFileWriter::writeCompressedFile(path, payload, tag);
    if (!err) return 0;
    logAndFree(err);
    return runErrorCommand(errorCommand);
}

long CPresetManager::saveBank(CString const& path, CAppData::ByteBuffer const& payload) {
    return saveFile(path, payload, BankBlockTag, names::CommandErrorBankSave);
}

long CPresetManager::savePreset(CString const& path, CAppData::ByteBuffer const& payload) {
    return saveFile(path, payload, PresetBlockTag, names::CommandErrorPresetSave);
}

long CPresetManager::setDefaultPreset(CAppData::ByteBuffer const& payload) {
    // A default that did not reach its file lasts only as long as the process: say so.
    if (!store().setData(CString(CAudioParamRegistry::DefPresetItemName), payload, this, PresetBlockTag))
        return runErrorCommand(names::CommandErrorPresetSave);
    return 0;
}

} // namespace zek

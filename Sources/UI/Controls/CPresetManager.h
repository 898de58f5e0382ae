#pragma once
#include <cstdint>
#include <map>

#include "CAudioInterfaceClient.h"
#include "CFileDialog.h"
#include "CMap.h"
#include "CParamGroupSelector.h"
#include "CParamInterfaceClient.h"
#include "CSharedBanks.h"
#include "CTarget.h"
#include "CTextView.h"
#include "CWinDrag.h"

namespace zek {

class CPresetManager;
using CPresetManagerListListener = CSharedBanksListener<CPresetManager>;

// The logic of a preset manager window ("ui:preset-manager"): a bank list
// ("Session Bank", "Factory ROM", then the shared banks of the application-data
// item "store-name") and the preset list of the selected bank, with the commands
// of the window's buttons and lists: add, delete, rename (a second click on the
// selected item), activate, update, set as default, and preset and bank files
// through the file dialog. The Session Bank and Factory
// ROM live in the instance and are reached through the parameter-interface
// client; the shared banks are a copy of the item, written back after every
// change, and reloaded whenever any writer (any manager of any instance) changed
// it. Without a bank list the window works on the first shared bank.
//
// Requests to the instance whose reply is awaited are kept as actions by id, with
// their target as it was when the request was made. A reply for a bank that is no
// longer the one chosen is dropped; one whose target preset has gone meanwhile is
// appended to its bank.
//
// Ownership: owns its banks, names and actions; the lists, buttons and client are
// borrowed (children or found by path). Thread: the editor's main thread; the item
// listener only posts "shared-banks-update" to it.
class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
public:
    // One request awaiting its reply.
    struct CAction {
        bool isSavePresetToFile = false;
        bool isSaveBankToFile = false;
        bool isAddPreset = false;
        bool isInsert = false;
        bool isReplace = false;
        bool isSetDefault = false;
        CString filePath;
        int sharedBankIndex = -1;
        // The target at request time: the bank's name, the preset selection and,
        // for a replace, the stored name of the preset replaced.
        CString bankName;
        int presetIndex = -1;
        CString presetName;
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    using CWinDrag::operator new;
    using CWinDrag::operator delete;

    CPresetManager() : sharedBanksListener_(this) {}
    ~CPresetManager() override { dropDamagedNotice(); }

    long init() override;
    long initChilds() override;
    void releaseListeners() override;

    // --- Registry listener ---
    void onRegistryAttach() override {}
    long onRegistryChange(bool factory, CString const& presetId, CStructArray<CString, 32> const& names,
                          int current) override;
    long onRegistryPresetData(int actionId, CAudioPreset const& preset) override;
    long onRegistryBankData(int actionId, CAudioPresetBank const& bank) override;

    // --- Commands (CPresetManagerCommands.cpp) ---
    virtual long onBankAdd(CAttributeMap& args);
    virtual long onBankCanRename();
    virtual long onBankDelete();
    virtual long onBankLoad();
    virtual long onBankRename();
    virtual long onBankSave();
    virtual long onPerformBankLoad(CAttributeMap& args);
    virtual long onPerformBankSave(CAttributeMap& args);
    virtual long onPerformPresetLoad(CAttributeMap& args);
    virtual long onPerformPresetSave(CAttributeMap& args);
    virtual long onPresetActivate();
    virtual long onPresetAdd(CAttributeMap& args);
    virtual long onPresetCanRename();
    virtual long onPresetDelete();
    virtual long onPresetLoad();
    virtual long onPresetRename(CAttributeMap& args);
    virtual long onPresetReplace();
    virtual long onPresetSave();
    virtual long onPresetSetDefault();
    // The list refresh: both lists from the model, then the buttons.
    virtual long onPresetUpdate();
    virtual long onSharedBanksUpdate();

    // --- Storage (CPresetManagerStorage.cpp) ---
    // Makes a change of the shared banks on the item as it stands now, which another
    // process may have written since, and writes the result (CSharedBanks::update);
    // edit answers whether it changed anything. A write comes back through the item's
    // listener and refreshes the lists; with nothing written they show now what the
    // item holds. A write that did not reach its file runs errorCommand: the banks
    // then last only as long as the process.
    template <class Edit> long storeSharedBanks(char const* errorCommand, Edit&& edit);
    long loadSharedBanks(bool reload);
    void storeSelectedBankAndPreset();
    long restoreSelectedBankAndPreset();
    // Write the file; a failure to open, write or close it runs "error-bank-save"
    // or "error-preset-save" and returns 0.
    long saveBank(CString const& path, CAppData::ByteBuffer const& payload);
    long savePreset(CString const& path, CAppData::ByteBuffer const& payload);
    long setDefaultPreset(CAppData::ByteBuffer const& payload);

    void updateButtons();
    void getSharedBankPresetValues(int bank, CStringList& names);

    CSharedBanks::BankList const& getSharedBanks() const { return sharedBanks_.banks; }
    CMap<int, CAction> const& getActions() const { return actions_; }
    int getRegistryListenId() const { return registryListenId_; }
    CTextView* getBankList() const { return bankList_; }
    CTextView* getPresetList() const { return presetList_; }

private:
    static long _onBankAdd(CObject* object, CAttributeMap& args);
    static long _onBankCanRename(CObject* object);
    static long _onBankDelete(CObject* object);
    static long _onBankLoad(CObject* object);
    static long _onBankRename(CObject* object);
    static long _onBankSave(CObject* object);
    static long _onPerformBankLoad(CObject* object, CAttributeMap& args);
    static long _onPerformBankSave(CObject* object, CAttributeMap& args);
    static long _onPerformPresetLoad(CObject* object, CAttributeMap& args);
    static long _onPerformPresetSave(CObject* object, CAttributeMap& args);
    static long _onPresetActivate(CObject* object);
    static long _onPresetAdd(CObject* object, CAttributeMap& args);
    static long _onPresetCanRename(CObject* object);
    static long _onPresetDelete(CObject* object);
    static long _onPresetLoad(CObject* object);
    static long _onPresetRename(CObject* object, CAttributeMap& args);
    static long _onPresetReplace(CObject* object);
    static long _onPresetSave(CObject* object);
    static long _onPresetSetDefault(CObject* object);
    static long _onPresetUpdate(CObject* object);
    static long _onSharedBanksUpdate(CObject* object);
    // Posted from the opening when the item was found damaged and kept aside: the
    // bank-load error window, opened on the run loop's turn, not inside the tree's
    // making. A manager released before the turn is taken out of the waiting ones.
    static void postedDamagedNotice(void* token);
    void dropDamagedNotice();
    static std::map<std::intptr_t, CPresetManager*> DamagedNotices; // main thread only
    static std::intptr_t NextDamagedNotice;

    enum BankButton { BankAdd, BankDelete, BankLoad, BankSave, BankButtonCount };
    enum PresetButton {
        PresetAdd,
        PresetDelete,
        PresetReplace,
        PresetLoad,
        PresetSave,
        PresetActivate,
        PresetSetDefault,
        PresetButtonCount
    };

    CAppData& store() const;
    // -2 Session Bank, -1 Factory ROM, k >= 0 shared bank k; 0 without a bank list.
    int getBankPosition() const;
    bool isSharedIndex(int k) const { return k >= 0 && k < sharedBanks_.banks.getCount(); }
    // The preset list's selection; -1 when it shows no paragraphs.
    int getPresetSelection() const;
    int getGroup();
    int newAction(CAction const& action);
    long openDialog(int mode, CTextView* nameList, char const* extension, char const* description,
                    char const* resultEvent, char const* pathKey);
    long runErrorCommand(char const* command);
    // The file's bytes for the payload, or an error command when it cannot be written.
    long saveFile(CString const& path, CAppData::ByteBuffer const& payload, int tag, char const* errorCommand);
    // Relabels the preset with this registry's id, accepting "preset-id-compat";
    // false for a foreign id.
    bool adoptPresetId(CAudioPreset& preset) const;
    // Preset p of the selected bank goes where action says (a file, or the default
    // preset): through a request to the instance for the Session Bank and Factory
    // ROM, at once for a shared bank.
    long deliverPreset(CAction const& action, int p);
    // An export failure writes nothing and runs "error-preset-save".
    long writePreset(CAction const& action, CAudioPreset const& preset);
    // Asks the instance for its current state, to be added to (or to replace a
    // preset of) the selected shared bank when it arrives.
    long requestReportedPreset(bool isInsert, bool isReplace);
    long addReportedPreset(CAction const& action, CAudioPreset const& preset);
    void logAndFree(long err) const;

    CMap<int, CAction> actions_;
    CTextView* bankList_ = nullptr;
    CView* bankButtons_[BankButtonCount] = {};
    CView* presetButtons_[PresetButtonCount] = {};
    int registryListenId_ = -1;
    int currentProgram_ = -1;
    CStringList factoryNames_;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    bool isCheckRoutingCompatibility_ = false;
    bool isGlobalData_ = false;
    bool isMidSide_ = false;
    bool isSidechain_ = false;
    int actionCounter_ = -1;
    bool isEditNewBank_ = false;
    bool isEditNewPreset_ = false;
    int pendingPresetSelection_ = -1;
    CParamGroupSelector* groupSelector_ = nullptr;
    CString presetId_;
    CTextView* presetList_ = nullptr;
    CSharedBanks sharedBanks_;
    CPresetManagerListListener sharedBanksListener_;
    CStringList sessionNames_;
    CString storeName_;
};

template <class Edit> long CPresetManager::storeSharedBanks(char const* errorCommand, Edit&& edit) {
    if (storeName_.isEmpty()) {
        edit(sharedBanks_.banks);
        return 0;
    }
    bool isChanged = false;
    const long err = sharedBanks_.update(store(), storeName_, this, [&](CSharedBanks::BankList& banks) {
        return isChanged = edit(banks);
    });
    if (err) {
        logAndFree(err);
        return runErrorCommand(errorCommand);
    }
    return isChanged ? 0 : onPresetUpdate();
}

} // namespace zek

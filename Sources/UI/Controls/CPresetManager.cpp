/*
 * Shows preset banks and their presets in two text lists, fed from three sources: session names
 * and factory names, which arrive through onRegistryChange, and shared banks loaded from a data
 * store. init reads the settings and links the control's own events; initChilds finds the views,
 * subscribes to registry and store, loads the banks and fills the lists. Changes of a name list or
 * a selection lead to onPresetUpdate, which rebuilds both lists and ends by setting the buttons
 * through updateButtons. releaseListeners saves the selection and undoes the subscriptions.
 */
#include "CPresetManager.h"

#include "AudioNames.h"
#include "CAudioParamRegistry.h"
#include "CDynListPresets.h"
#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "CObjectHandlers.h"
#include "CSystem.h"
#include "CTextWrapper.h"
#include "ListNames.h"
#include "PresetNames.h"
#include "TextNames.h"
#include "UIParamNames.h"
#include "ViewNames.h"
#include "ZekRunLoop.h"

#define SourcePath "UI/CPresetManager"

namespace zek {

CObject* CPresetManager::create() {
    return new CPresetManager;
}

void CPresetManager::registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regEvent(names::EventBankAdd, &_onBankAdd);
    handlers.regEvent(names::EventBankCanRename, &_onBankCanRename);
    handlers.regEvent(names::EventBankDelete, &_onBankDelete);
    handlers.regEvent(names::EventBankLoad, &_onBankLoad);
    handlers.regEvent(names::EventBankRename, &_onBankRename);
    handlers.regEvent(names::EventBankSave, &_onBankSave);
    handlers.regEvent(names::EventPerformBankLoad, &_onPerformBankLoad);
    handlers.regEvent(names::EventPerformBankSave, &_onPerformBankSave);
    handlers.regEvent(names::EventPerformPresetLoad, &_onPerformPresetLoad);
    handlers.regEvent(names::EventPerformPresetSave, &_onPerformPresetSave);
    handlers.regEvent(names::EventPresetActivate, &_onPresetActivate);
    handlers.regEvent(names::EventPresetAdd, &_onPresetAdd);
    handlers.regEvent(names::EventPresetCanRename, &_onPresetCanRename);
    handlers.regEvent(names::EventPresetDelete, &_onPresetDelete);
    handlers.regEvent(names::EventPresetLoad, &_onPresetLoad);
    handlers.regEvent(names::EventPresetRename, &_onPresetRename);
    handlers.regEvent(names::EventPresetReplace, &_onPresetReplace);
    handlers.regEvent(names::EventPresetSave, &_onPresetSave);
    handlers.regEvent(names::EventPresetSetDefault, &_onPresetSetDefault);
    handlers.regEvent(names::EventPresetUpdate, &_onPresetUpdate);
    handlers.regEvent(names::EventSharedBanksUpdate, &_onSharedBanksUpdate);
}

// Notices waiting in the run loop, by number. The posted message carries the number instead of a
// pointer, so a manager that has gone in the meantime is simply not found.
std::map<std::intptr_t, CPresetManager*> CPresetManager::DamagedNotices;
// Counting from 1 keeps the token, which travels as a void pointer, from being null.
std::intptr_t CPresetManager::NextDamagedNotice = 1;

void CPresetManager::postedDamagedNotice(void* token) {
    const auto found = DamagedNotices.find(reinterpret_cast<std::intptr_t>(token));
    if (found == DamagedNotices.end()) return;
    CPresetManager* manager = found->second;
    // The entry goes before the command runs, so the notice is already used up whatever the
    // command sets off.
    DamagedNotices.erase(found);
    manager->logAndFree(manager->runErrorCommand(names::CommandErrorBankLoad));
}

void CPresetManager::dropDamagedNotice() {
    // Erasing from a map makes the iterator at that entry invalid, so the loop goes on from the
    // one erase returns and steps by itself only past entries of other managers.
    for (auto it = DamagedNotices.begin(); it != DamagedNotices.end();)
        it = it->second == this ? DamagedNotices.erase(it) : std::next(it);
}

// Defines the static function registered for an event: PM_FORWARD(onBankLoad) yields _onBankLoad,
// which calls onBankLoad on the object and passes its error on. The second macro does the same for
// handlers that take arguments.
#define PM_FORWARD(name)                                                                                     \
    long CPresetManager::_##name(CObject* object) {                                                          \
        return ZEK_FORWARD(static_cast<CPresetManager*>(object)->name(), SourcePath);                        \
    }
#define PM_FORWARD_ARGS(name)                                                                                \
    long CPresetManager::_##name(CObject* object, CAttributeMap& args) {                                     \
        return ZEK_FORWARD(static_cast<CPresetManager*>(object)->name(args), SourcePath);                    \
    }
PM_FORWARD_ARGS(onBankAdd)
PM_FORWARD(onBankCanRename)
PM_FORWARD(onBankDelete)
PM_FORWARD(onBankLoad)
PM_FORWARD(onBankRename)
PM_FORWARD(onBankSave)
PM_FORWARD_ARGS(onPerformBankLoad)
PM_FORWARD_ARGS(onPerformBankSave)
PM_FORWARD_ARGS(onPerformPresetLoad)
PM_FORWARD_ARGS(onPerformPresetSave)
PM_FORWARD(onPresetActivate)
PM_FORWARD_ARGS(onPresetAdd)
PM_FORWARD(onPresetCanRename)
PM_FORWARD(onPresetDelete)
PM_FORWARD(onPresetLoad)
PM_FORWARD_ARGS(onPresetRename)
PM_FORWARD(onPresetReplace)
PM_FORWARD(onPresetSave)
PM_FORWARD(onPresetSetDefault)
PM_FORWARD(onPresetUpdate)
PM_FORWARD(onSharedBanksUpdate)
#undef PM_FORWARD
#undef PM_FORWARD_ARGS

void CPresetManager::logAndFree(long err) const {
    // For errors that must not stop the caller: they are logged here and go no further, and 0 does
    // nothing.
    if (err) CSystem::echoErrorCodeInfo(err);
}

CAppData& CPresetManager::store() const {
    // Depends on isGlobalData_, so it gives the right store only after init has read that
    // attribute.
    return CSharedBanks::getStore(isGlobalData_);
}

long CPresetManager::init() {
    if (long err = CWinDrag::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isCheckRoutingCompatibility_ = getBoolAttribute(names::AttrIsCheckRoutingCompatibility);
    isMidSide_ = getBoolAttribute(names::AttrIsMidSide);
    isSidechain_ = getBoolAttribute(names::AttrIsSidechain);
    interfaceClient_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                                  CString(names::AttrInterfaceClient));
    // The selector is optional, but once the attribute names one it has to be found, or init
    // fails.
    if (!getStringAttribute(names::AttrGroupSelector).isEmpty()) {
        cptr<CParamGroupSelector*> selector;
        if (long err = findObjectByAttr(selector, CString(names::AttrGroupSelector), true))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        groupSelector_ = selector.get();
    }
    isGlobalData_ = getBoolAttribute(names::AttrIsGlobalData);
    const CString self(getFullName());
    // The control listens to itself: its own load and save announcements come back as the
    // "perform" events, whose handlers take the arguments.
    listenObject(self, CString(names::EventOnBankLoad), CString(names::EventPerformBankLoad));
    listenObject(self, CString(names::EventOnBankSave), CString(names::EventPerformBankSave));
    listenObject(self, CString(names::EventOnPresetLoad), CString(names::EventPerformPresetLoad));
    listenObject(self, CString(names::EventOnPresetSave), CString(names::EventPerformPresetSave));
    return 0;
}

long CPresetManager::initChilds() {
    if (long err = CWinDrag::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    bankList_ = dynamic_cast<CTextView*>(findObject(CString(".") + getStringAttribute(names::AttrBankListPath)));
    presetList_ =
        dynamic_cast<CTextView*>(findObject(CString(".") + getStringAttribute(names::AttrPresetListPath)));
    // Only the preset list is required. The bank list may be absent, and bankList_ is then tested
    // before each use below.
    if (!presetList_)
        return ZEK_ERROR(0, SourcePath, getFullName(),
                         "@zekstr_CPresetManager_initChilds_NoPresetList No preset list view found.");

    // A new selection in either list leads to onPresetUpdate, since the chosen bank decides the
    // preset names and both selections decide the buttons. Edited text leads to a rename instead.
    const CString presets(presetList_->getFullName());
    listenObject(presets, CString(names::EventSelectedParagraphChanged), CString(names::EventPresetUpdate));
    if (bankList_) {
        const CString banks(bankList_->getFullName());
        listenObject(banks, CString(names::EventSelectedParagraphChanged), CString(names::EventPresetUpdate));
        listenObject(banks, CString(names::EventParagraphTextChanged), CString(names::EventBankRename));
    }
    listenObject(presets, CString(names::EventParagraphDblClicked), CString(names::EventPresetActivate));
    listenObject(presets, CString(names::EventParagraphTextChanged), CString(names::EventPresetRename));

    // The order of both name tables is a contract with updateButtons, whose flag tables are read
    // with the same index. A button that is not found, or is not a view, stays null and is skipped
    // there.
    static char const* const bankButtonNames[BankButtonCount] = {names::ButtonAdd, names::ButtonDelete,
                                                                 names::ButtonLoad, names::ButtonSave};
    static char const* const presetButtonNames[PresetButtonCount] = {
        names::ButtonAdd,  names::ButtonDelete,   names::ButtonReplace,   names::ButtonLoad,
        names::ButtonSave, names::ButtonActivate, names::ButtonSetDefault};
    const CString bankPrefix = CString(".") + getStringAttribute(names::AttrBankButtonsPath) + ".";
    for (int i = 0; i < BankButtonCount; ++i)
        bankButtons_[i] = dynamic_cast<CView*>(findObject(bankPrefix + bankButtonNames[i]));
    const CString presetPrefix = CString(".") + getStringAttribute(names::AttrPresetButtonsPath) + ".";
    for (int i = 0; i < PresetButtonCount; ++i)
        presetButtons_[i] = dynamic_cast<CView*>(findObject(presetPrefix + presetButtonNames[i]));

    const CString registry(getStringAttribute(names::AttrParamRegistry));
    // Without a registry name or a client no subscription is made. onPresetUpdate then shows no
    // session or factory names, as it asks for an id other than -1.
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient_.get())
            client->listenRegistry(registry, this, registryListenId_);

    storeName_ = getStringAttribute(names::AttrStoreName);
    // The listener is given the address of the storeName_ member, not of a local text, and
    // releaseListeners takes both pointers back.
    if (!storeName_.isEmpty()) sharedBanksListener_.setUpdateNotifier(&store(), &storeName_);
    // A failed load is logged and not returned, so the control still opens with whatever banks it
    // has.
    logAndFree(loadSharedBanks(true));
    // A damaged item hides the user's banks: said once per damaged file, which is kept
    // aside now so that the next opening knows it was said.
    CString kept;
    logAndFree(sharedBanks_.keepDamaged(store(), storeName_, kept));
    if (!kept.isEmpty()) {
        // The notice is entered in the map before it is posted, as postedDamagedNotice looks it up
        // there. Posting leaves the error command to the run loop instead of running it in the
        // middle of initChilds.
        const std::intptr_t token = NextDamagedNotice++;
        DamagedNotices[token] = this;
        platform::RunLoop::current()->post(&postedDamagedNotice, reinterpret_cast<void*>(token));
    }
    // The lists have to be filled before a stored selection can be put back into them.
    if (long err = onPresetUpdate()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (bankList_)
        if (long err = restoreSelectedBankAndPreset()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

void CPresetManager::releaseListeners() {
    // Comes first, while the lists and their selection are still there to be read.
    if (bankList_ && presetList_) storeSelectedBankAndPreset();
    sharedBanksListener_.setUpdateNotifier(nullptr, nullptr);
    if (registryListenId_ != -1)
        if (CAudioInterfaceClient* client = interfaceClient_.get()) client->unlistenRegistry(registryListenId_);
    registryListenId_ = -1;
    // A notice that is still posted will now find no entry and return without touching this
    // object.
    dropDamagedNotice();
    CWinDrag::releaseListeners();
}

long CPresetManager::onRegistryChange(bool factory, CString const& presetId, CStructArray<CString, 32> const& names,
                                      int current) {
    // Factory and session names arrive in separate calls, so each call replaces one list and
    // leaves the other alone. The current program belongs to the session names only. A failed
    // rebuild is logged here and not reported to the caller.
    presetId_ = presetId;
    if (factory) {
        factoryNames_ = names;
    } else {
        sessionNames_ = names;
        currentProgram_ = current;
    }
    logAndFree(onPresetUpdate());
    return 0;
}

int CPresetManager::getBankPosition() const {
    return bankList_ ? bankList_->getSelectedParagraph() - 2 : 0;
}

int CPresetManager::getPresetSelection() const {
    if (!presetList_ || presetList_->getIsNoItems()) return -1;
    const int p = presetList_->getSelectedParagraph();
    // Other negative values are folded into -1, so callers have a single value for no selection.
    return p < -1 ? -1 : p;
}

int CPresetManager::getGroup() {
    return groupSelector_ ? groupSelector_->getGroupIndex() : -1;
}

void CPresetManager::getSharedBankPresetValues(int bank, CStringList& names) {
    // The list adds one name for each preset, with the incompatible ones marked and not left out.
    // That keeps a line's number equal to the preset's index in the bank; dropping a name would
    // shift those after it.
    if (!isSharedIndex(bank)) return;
    for (CAudioPreset const& preset : sharedBanks_.banks[bank].presets) {
        // The list reads mark-up: the name goes in as written.
        const CString name = CTextWrapper::escapeMarkup(extractPresetName(preset.name));
        if (isCheckRoutingCompatibility_ &&
            !CAudioParamRegistry::isRoutingPresetCompatible(preset.items, isMidSide_, isSidechain_))
            names.add(CTextWrapper::DisabledPrefix + names::NotApplicablePrefix + name);
        else
            names.add(name);
    }
}

long CPresetManager::onPresetUpdate() {
    CValueList* presetValues = presetList_ ? presetList_->getValueList() : nullptr;
    if (!presetValues) return 0;
    // The active mark is taken off before the rebuild and set again further down only when the
    // session names are shown, so it never stays on a line of another bank.
    if (CTextEditor* editor = presetList_->getEditor()) editor->setActiveParagraph(-1);
    CStringList presetNames;
    bool isSessionShown = false;
    CValueList* bankValues = bankList_ ? bankList_->getValueList() : nullptr;
    if (bankValues) {
        CStringList bankNames;
        bankNames.add(CString(names::SessionBankTitle));
        bankNames.add(CString(names::FactoryBankTitle));
        for (CAudioPresetBank const& bank : sharedBanks_.banks)
            bankNames.add(CTextWrapper::escapeMarkup(bank.getName()));
        if (long err = bankValues->setValues(bankNames)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        if (long err = bankList_->updateSelectedParagraph(false))
            return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        // Read only after the new values are in and updateSelectedParagraph has run, because this
        // line picks the source of the preset names.
        const int s = bankList_->getSelectedParagraph();
        if (s >= 2) {
            getSharedBankPresetValues(s - 2, presetNames);
        } else if (registryListenId_ != -1 && s >= 0) {
            isSessionShown = s == 0;
            for (CString const& name : isSessionShown ? sessionNames_ : factoryNames_)
                presetNames.add(CTextWrapper::escapeMarkup(extractPresetName(name)));
        }
    } else {
        // Without a bank list the presets of shared bank 0 are shown.
        getSharedBankPresetValues(0, presetNames);
    }
    if (long err = presetValues->setValues(presetNames)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (long err = presetList_->updateSelectedParagraph(false))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    if (isSessionShown)
        if (CTextEditor* editor = presetList_->getEditor()) editor->setActiveParagraph(currentProgram_);
    // A requested selection waits through rebuilds that yield no names and is used up by the first
    // one that yields some. Example: with 4 requested and 3 names, nothing is selected and the
    // request is dropped.
    if (pendingPresetSelection_ >= 0 && !presetNames.isEmpty()) {
        if (pendingPresetSelection_ < presetNames.getCount()) {
            if (CTextEditor* editor = presetList_->getEditor()) editor->selectParagraph(pendingPresetSelection_);
            if (long err = presetList_->scrollToSelectedParagraph())
                return ZEK_PASS_ERROR(err, SourcePath, getFullName());
        }
        pendingPresetSelection_ = -1;
    }
    // Has to follow the selection and the active mark set above, since it reads both.
    updateButtons();
    // Both edit flags are cleared before their edit box opens, so an update that runs while it
    // opens does not open it again.
    if (isEditNewBank_) {
        isEditNewBank_ = false;
        if (bankList_)
            if (long err = bankList_->showEditBox(-1, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    if (isEditNewPreset_) {
        isEditNewPreset_ = false;
        if (long err = presetList_->showEditBox(-1, true)) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    }
    return 0;
}

void CPresetManager::updateButtons() {
    const int s = bankList_ ? bankList_->getSelectedParagraph() : 0;
    const bool isSharedSelected = !bankList_ || s >= 2;
    const int p = presetList_ ? presetList_->getSelectedParagraph() : -1;
    const bool hasSelection = presetList_ && !presetList_->getIsNoItems() && p != -1;
    bool isLoadDisabled = false;
    if (s == 0) {
        CTextEditor* editor = presetList_ ? presetList_->getEditor() : nullptr;
        isLoadDisabled = !(editor && editor->activeParagraph != -1 && editor->activeParagraph == p && hasSelection);
    } else if (s == 1) {
        isLoadDisabled = true;
    }
    // Adding, loading and saving a bank stay enabled; deleting needs a shared bank. Presets can be
    // added, deleted or replaced only in a shared bank, the last two with a selection as well.
    const bool bankDisabled[BankButtonCount] = {false, !isSharedSelected, false, false};
    const bool presetDisabled[PresetButtonCount] = {
        !isSharedSelected, !isSharedSelected || !hasSelection, !isSharedSelected || !hasSelection,
        isLoadDisabled,    !hasSelection,                      !hasSelection,
        !hasSelection};
    // A button that fails to change is logged, and the remaining ones are still set.
    for (int i = 0; i < BankButtonCount; ++i)
        if (bankButtons_[i]) logAndFree(bankButtons_[i]->setIsDisabled(bankDisabled[i]));
    for (int i = 0; i < PresetButtonCount; ++i)
        if (presetButtons_[i]) logAndFree(presetButtons_[i]->setIsDisabled(presetDisabled[i]));
}

long CPresetManager::onSharedBanksUpdate() {
    // A failed reload is logged and the event still counts as handled.
    logAndFree(loadSharedBanks(false));
    return 0;
}

} // namespace zek

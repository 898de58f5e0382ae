/*
 * Lists presets from two sources, the parameter registry and the stored banks, and activates the
 * one chosen. Registry changes arrive in onRegistryChange and bank changes in onSharedBanksUpdate;
 * both refresh the cached data and then announce the list as changed, so generateList works from
 * the cache alone. registryListenId_ ties the list to the registry: while it is -1 the session and
 * factory lists are empty and activation does nothing. The row layout in generateList and the
 * index arithmetic in onActivatePreset must change together.
 */
#include "CDynListPresets.h"

#include "AudioNames.h"
#include "CAudioParamRegistry.h"
#include "CErrorCode.h"
#include "CHandlerForward.h"
#include "CObjectHandlers.h"
#include "CSystem.h"
#include "CTextWrapper.h"
#include "UIParamNames.h"

#define SourcePath "UI/CDynListPresets"

namespace zek {

namespace {

// Ends an error's path: a non-zero code is reported and the caller carries on.
void logAndFree(long err) {
    if (err) CSystem::echoErrorCodeInfo(err);
}

} // namespace

CString extractPresetName(CString const& full) {
    CString id, name;
    CAudioParamRegistry::separateIdAndName(full, id, name);
    return name;
}

CObject* CDynListPresets::create() {
    return new CDynListPresets;
}

void CDynListPresets::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(names::EventActivatePreset, &CDynListPresets::_onActivatePreset);
    handlers.regEvent(names::EventSharedBanksUpdate, &CDynListPresets::_onSharedBanksUpdate);
}

long CDynListPresets::_onActivatePreset(CObject* object, CAttributeMap& args) {
    return ZEK_FORWARD(static_cast<CDynListPresets*>(object)->onActivatePreset(args), SourcePath);
}

long CDynListPresets::_onSharedBanksUpdate(CObject* object) {
    return ZEK_FORWARD(static_cast<CDynListPresets*>(object)->onSharedBanksUpdate(), SourcePath);
}

// The flags must be read before initChilds, which uses isGlobalData_ to pick the store and
// isShowBanks_ to decide whether a user bank is followed.
long CDynListPresets::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    interfaceClient_.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr,
                                  CString(names::AttrInterfaceClient));
    isCheckRoutingCompatibility_ = getBoolAttribute(names::AttrIsCheckRoutingCompatibility);
    isGlobalData_ = getBoolAttribute(names::AttrIsGlobalData);
    isMidSide_ = getBoolAttribute(names::AttrIsMidSide);
    isSidechain_ = getBoolAttribute(names::AttrIsSidechain);
    isShowBanks_ = getBoolAttribute(names::AttrIsShowBanks);
    return 0;
}

CAppData& CDynListPresets::store() const {
    return CSharedBanks::getStore(isGlobalData_);
}

long CDynListPresets::initChilds() {
    if (long err = CObject::initChilds()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const CString registry(getStringAttribute(names::AttrParamRegistry));
    // Without a registry name or a client the id stays -1, and the stored banks are still listed.
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient_.get())
            client->listenRegistry(registry, this, registryListenId_);
    storeName_ = getStringAttribute(names::AttrStoreName);
    // The name is filled in first, since the listener is given its address.
    if (!storeName_.isEmpty()) sharedListener_.setUpdateNotifier(&store(), &storeName_);
    // The user bank belongs to the flat list alone. With banks shown its name stays empty, so
    // onSharedBanksUpdate does not load it.
    if (!isShowBanks_) {
        storeNameUser_ = getStringAttribute(names::AttrStoreNameUser);
        if (!storeNameUser_.isEmpty()) userListener_.setUpdateNotifier(&store(), &storeNameUser_);
    }
    // A damaged item is logged, never a failure: the list is in the editor's main tree,
    // which would otherwise not open.
    if (long err = onSharedBanksUpdate()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

void CDynListPresets::releaseListeners() {
    sharedListener_.setUpdateNotifier(nullptr, nullptr);
    userListener_.setUpdateNotifier(nullptr, nullptr);
    if (registryListenId_ != -1)
        if (CAudioInterfaceClient* client = interfaceClient_.get()) client->unlistenRegistry(registryListenId_);
    // Reset even if the client is gone, so a repeated call does not unlisten twice and a late
    // activation returns early.
    registryListenId_ = -1;
    CObject::releaseListeners();
}

// Each call replaces one of the two name lists. The current program is taken from session changes
// alone, so a factory update leaves the active item as it was.
long CDynListPresets::onRegistryChange(bool factory, CString const&, CStructArray<CString, 32> const& names,
                                       int current) {
    if (factory) {
        factoryNames_ = names;
    } else {
        sessionNames_ = names;
        currentProgram_ = current;
    }
    logAndFree(notifyDynListChange());
    return 0;
}

int CDynListPresets::getSubListId(int listId, int itemIndex) {
    if (listId == -1) return 0;
    // Row 0 opens list 1 (session), row 1 list 2 (factory) and row 2 list 3, the first shared
    // bank. Rows in those lists open nothing.
    return isShowBanks_ && listId == 0 ? itemIndex + 1 : -1;
}

int CDynListPresets::getActiveItem(int listId) {
    // Just the session list has an active item, since currentProgram_ counts session programs.
    return isShowBanks_ && listId == 1 ? currentProgram_ : -1;
}

void CDynListPresets::addPresetsToList(CAudioPresetBank const& bank, int listId, CStringList& items) {
    for (int i = 0; i < bank.getItemCount(); ++i) {
        // Items are mark-up: the name goes in as written.
        CString name = CTextWrapper::escapeMarkup(extractPresetName(bank[i].name));
        if (isCheckRoutingCompatibility_ &&
            !CAudioParamRegistry::isRoutingPresetCompatible(bank[i].items, isMidSide_, isSidechain_)) {
            // items.getCount() is the row the name is about to get, so the record must be written
            // before the add. After three shared presets and a separator, the first user preset is
            // row 4.
            listItems[listId][items.getCount()].isDisabled = true;
            name = CString(names::NotApplicablePrefix) + name;
        }
        items.add(name);
    }
}

void CDynListPresets::generateList(int listId, CStringList& items) {
    CSharedBanks::BankList const& shared = shared_.banks;
    if (!isShowBanks_) {
        if (listId != 0 || shared.isEmpty()) return;
        addPresetsToList(shared[0], 0, items);
        CSharedBanks::BankList const& user = user_.banks;
        // The separator appears only when user presets follow it, so a flat list does not end in
        // one.
        if (!storeNameUser_.isEmpty() && !user.isEmpty() && user[0].getItemCount() > 0) {
            items.add(CTextWrapper::SeparatorLine);
            addPresetsToList(user[0], 0, items);
        }
        return;
    }
    if (listId == 0) {
        items.add(CString(names::SessionBankTitle));
        items.add(CString(names::FactoryBankTitle));
        for (CAudioPresetBank const& bank : shared)
            items.add(CTextWrapper::escapeMarkup(bank.getName()));
    } else if (listId == 1 || listId == 2) {
        // Without a registry connection there are no names to show, and the list is left empty.
        if (registryListenId_ == -1) return;
        for (CString const& name : listId == 1 ? sessionNames_ : factoryNames_)
            items.add(CTextWrapper::escapeMarkup(extractPresetName(name)));
    } else if (listId - 3 < shared.getCount()) {
        // Lists 0 to 2 are taken by the bank titles, session and factory, so list 3 is shared[0].
        addPresetsToList(shared[listId - 3], listId, items);
    } else {
        // An unknown list shows a single disabled row with the message, which cannot be mistaken
        // for a preset.
        items.clear();
        items.add(CString("Invalid list identifier ") + CString::itos(listId));
        listItems[listId][0].isDisabled = true;
    }
}

long CDynListPresets::onActivatePreset(CAttributeMap& args) {
    CAudioInterfaceClient* client = interfaceClient_.get();
    if (registryListenId_ == -1 || !client) return 0;
    // Turns the list id into a bank number: 0 session, 1 factory, 2 and up shared. The flat list
    // uses -1 and so passes both registry branches below.
    const int list = isShowBanks_ ? intArg(args, names::ArgListId) - 1 : -1;
    const int index = intArg(args, names::ArgIndex);
    if (list == 0) {
        client->setCurrentProgram(registryListenId_, index);
        return 0;
    }
    if (list == 1) {
        client->activateFactoryPreset(registryListenId_, index);
        return 0;
    }
    CSharedBanks::BankList& shared = shared_.banks;
    if (shared.isEmpty() || index < 0) return 0;
    if (isShowBanks_) {
        // List id 4 gives list 3 and k = 1, the same shared[1] that generateList showed for it.
        // The bounds are checked because the banks may have been reloaded since the popup was
        // filled.
        const int k = list - 2;
        if (k >= 0 && k < shared.getCount() && index < shared[k].getItemCount())
            client->activatePreset(registryListenId_, shared[k][index], -1);
        return 0;
    }
    // With n = 3, rows 0 to 2 are shared presets, row 3 is the separator and does nothing, and row
    // 4 is user preset 4 - 3 - 1 = 0.
    const int n = shared[0].getItemCount();
    if (index < n) {
        client->activatePreset(registryListenId_, shared[0][index], -1);
    } else if (index > n && !user_.banks.isEmpty() && index - n - 1 < user_.banks[0].getItemCount()) {
        client->activatePreset(registryListenId_, user_.banks[0][index - n - 1], -1);
    }
    return 0;
}

// Each step logs its own error, so a failed load of one item neither stops the other nor holds
// back the announcement. An item without a name is not loaded. initChilds calls this directly for
// the first load; later calls come through the event.
long CDynListPresets::onSharedBanksUpdate() {
    logAndFree(storeName_.isEmpty() ? 0 : shared_.load(store(), storeName_, false));
    logAndFree(storeNameUser_.isEmpty() ? 0 : user_.load(store(), storeNameUser_, false));
    logAndFree(notifyDynListChange());
    return 0;
}

} // namespace zek

#pragma once
#include "CAudioInterfaceClient.h"
#include "CDynList.h"
#include "CParamInterfaceClient.h"
#include "CSharedBanks.h"
#include "CTarget.h"

namespace zek {

class CDynListPresets;
using CDynListPresetsListListener = CSharedBanksListener<CDynListPresets>;

// The preset popup's item provider ("ui:dynlist-presets"), no view. With
// "is-show-banks" list 0 names the banks ("Session Bank", "Factory ROM", then the
// shared banks of the item "store-name") and list 1 + n holds the presets of bank
// n; without it list 0 is flat: the presets of the first shared bank, a separator
// and the presets of the first bank of the item "store-name-user". Its
// "activate-preset" ("list-id", "index") activates the chosen preset on the
// instance through the parameter-interface client.
//
// Ownership: owns its banks, names and listeners; the client is borrowed by path.
// Thread: the editor's main thread; the item listeners only post
// "shared-banks-update" to it.
class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    using CObject::operator new;
    using CObject::operator delete;

    CDynListPresets() : sharedListener_(this), userListener_(this) {}

    long init() override;
    long initChilds() override;
    void releaseListeners() override;

    void onRegistryAttach() override {}
    long onRegistryChange(bool factory, CString const& registryId, CStructArray<CString, 32> const& names,
                          int current) override;
    int getActiveItem(int listId) override;
    int getSubListId(int listId, int itemIndex) override;
    void generateList(int listId, CStringList& items) override;

    virtual long onActivatePreset(CAttributeMap& args);
    virtual long onSharedBanksUpdate();

    CSharedBanks::BankList const& getSharedBanks() const { return shared_.banks; }
    CSharedBanks::BankList const& getUserBanks() const { return user_.banks; }
    int getRegistryListenId() const { return registryListenId_; }

private:
    static long _onActivatePreset(CObject* object, CAttributeMap& args);
    static long _onSharedBanksUpdate(CObject* object);

    CAppData& store() const;
    void addPresetsToList(CAudioPresetBank const& bank, int listId, CStringList& items);

    CTarget<CAudioInterfaceClient*> interfaceClient_;
    bool isCheckRoutingCompatibility_ = false;
    bool isGlobalData_ = false;
    bool isMidSide_ = false;
    bool isSidechain_ = false;
    bool isShowBanks_ = false;
    int registryListenId_ = -1;
    int currentProgram_ = -1;
    CStringList sessionNames_;
    CStringList factoryNames_;
    CSharedBanks shared_;
    CSharedBanks user_;
    CString storeName_;
    CString storeNameUser_;
    CDynListPresetsListListener sharedListener_;
    CDynListPresetsListListener userListener_;
};

// The displayed part of a stored preset name ("168a:Warm" shows "Warm").
CString extractPresetName(CString const& full);

} // namespace zek

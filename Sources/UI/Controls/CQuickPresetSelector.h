#pragma once
#include "CAudioInterfaceClient.h"
#include "CButton.h"
#include "CDynList.h"
#include "CMap.h"
#include "CParamInterfaceClient.h"
#include "CSharedBanks.h"
#include "CTarget.h"

namespace zek {

class CQuickPresetSelector;
using CQuickPresetSelectorListListener = CSharedBanksListener<CQuickPresetSelector>;

// A button that shows the current preset's name ("ui:quick-preset-selector") and
// offers the presets of the first bank of two shared-banks items, a main one
// ("store-name") and the user's ("store-name-user"): as its own popup list (main
// names, a separator, user names), by stepping with the wheel and the extra
// buttons (one index over both lists, wrapping), and as preset files through the
// file dialog ("load-preset", "save-preset"). A choice is activated on the
// instance through the parameter-interface client; the title follows the child UI
// parameter "ui-param-title", normally the registry's preset-name parameter.
//
// Popup choices and steps are only sent while the registry is listened to; file
// loads and saves go with the stored registry id whatever it is. A file that cannot
// be read, or a preset the instance refuses, is logged: no window tells of it.
// The names follow the first bank of each item as last read whole; an item
// without banks leaves them as they were.
//
// Ownership: owns its banks, names, listeners and pending file saves; the client
// is borrowed by path. Thread: the editor's main thread; the item listeners only
// post "shared-banks-update" to it.
class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener {
public:
    // A file save waiting for the instance's reply.
    struct CAction {
        bool isSaveToFile = false;
        CString filePath;
    };

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    using CButton::operator new;
    using CButton::operator delete;

    CQuickPresetSelector() : mainListener_(this), userListener_(this) {}

    long init() override;
    long initChilds() override;
    void releaseListeners() override;
    long onPopupResult(CAttributeMap& args) override;
    long handleUIParam(CUIParamChangeData const& change) override;
    long selectNextItem(int delta, bool combineChanges) override;

    // --- Dynamic list: list 0 only ---
    void generateList(int listId, CStringList& items) override;
    long getListItemAttrs(int listId, int itemIndex, CMap<CString, CString>& attrs) override;

    // --- Registry listener ---
    void onRegistryAttach() override {}
    long onRegistryPresetData(int requestId, CAudioPreset const& preset) override;

    virtual long attrForcedTitle(CAttribute& value);
    virtual long attrForcedTitleFilter(CAttribute& value);
    virtual long onLoadPreset();
    virtual long onPerformLoadPreset(CAttributeMap& args);
    virtual long onPerformSavePreset(CAttributeMap& args);
    virtual long onSavePreset();
    virtual long onSharedBanksUpdate();

    // Reads one item (user: the user item) from its files or the store's cache.
    long loadSharedBanks(CString const& item, bool user, bool reload);
    long updatePresetList(bool user);
    long updateTitle();

    CStringList const& getMainNames() const { return mainNames_; }
    CStringList const& getUserNames() const { return userNames_; }
    CMap<int, CAction> const& getActions() const { return actions_; }
    int getRegistryListenId() const { return registryListenId_; }

private:
    static long _attrForcedTitle(CObject* object, CAttribute& value);
    static long _attrForcedTitleFilter(CObject* object, CAttribute& value);
    static long _onLoadPreset(CObject* object);
    static long _onPerformLoadPreset(CObject* object, CAttributeMap& args);
    static long _onPerformSavePreset(CObject* object, CAttributeMap& args);
    static long _onSavePreset(CObject* object);
    static long _onSharedBanksUpdate(CObject* object);

    CAppData& store() const { return CSharedBanks::getStore(isGlobalData_); }
    CSharedBanks& banksOf(bool user) { return user ? userBanks_ : mainBanks_; }
    // The title parameter's text (element 0, current group); empty without one.
    CString titleText();
    // The current name's index over both lists (the main names, then the user's); -1 when
    // neither holds it.
    int findTitleEntry();
    long openDialog(int mode, char const* resultEvent);
    void logAndFree(long err) const;

    CMap<int, CAction> actions_;
    int registryListenId_ = -1;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    bool isGlobalData_ = false;
    int actionCounter_ = 1;
    CStringList mainNames_;
    CStringList userNames_;
    CSharedBanks mainBanks_;
    CSharedBanks userBanks_;
    CString storeName_;
    CString storeNameUser_;
    CQuickPresetSelectorListListener mainListener_;
    CQuickPresetSelectorListListener userListener_;
    int titleParam_ = -1;
    int lastIndex_ = -1;
};

} // namespace zek

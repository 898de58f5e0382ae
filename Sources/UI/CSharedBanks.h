#pragma once
#include "CAppData.h"
#include "CAudioPreset.h"
#include "CObject.h"
#include "ListNames.h"

namespace zek {

// The banks of one shared-banks item of application data (tag 'alst'): a u32
// bank count, then each bank's stream form. Preset managers write such items;
// preset lists and selectors read them. A bank that cannot be read whole is
// never kept, so no half-read preset reaches an instance. A damaged item is kept
// as a file beside the item before the first write replaces it, so the user's
// banks are not lost in every instance at once.
//
// Ownership: owns its banks. Thread: the owner's (the editor's main thread).
class CSharedBanks : public CCheckedObject {
public:
    using BankList = CStructArray<CAudioPresetBank, 32>;

    static constexpr int ItemTag = SharedBanksBlockTag;

    // The store of the items: the maker's global one, or this product's.
    static CAppData& getStore(bool isGlobal) {
        return isGlobal ? static_cast<CAppData&>(AppDataGlobal) : static_cast<CAppData&>(AppDataLocal);
    }

    // Appends the banks of record to out, stopping at the first bank that cannot
    // be read whole (that one is dropped); its error is returned.
    static long readRecord(CAppData::ByteBuffer const& record, BankList& out);
    // The record of banks; on an error out stays empty.
    static long writeRecord(BankList const& banks, CAppData::ByteBuffer& out);

    // Reads the item (reload: from its files, past the store's cache). No bytes:
    // the banks stay as they are and 0; before any load, a file of the item that
    // gave none is kept before the next store. A damaged record: before any load the
    // banks read whole are taken, afterwards the banks stay, and the error is
    // returned; the item is marked for keeping before the next store.
    long load(CAppData& store, CString const& itemName, bool reload);
    // Writes the banks as the item, announced with sender. A record that cannot
    // be built writes nothing and is returned; so is an item that did not reach
    // its file (it lasts in memory only).
    long store(CAppData& store, CString const& itemName, void const* sender);
    // After a load that found the item damaged (or its file unreadable): keeps its
    // file beside it now. kept gets the path of a new copy; it stays empty when
    // there is nothing to keep or that very file is kept already.
    long keepDamaged(CAppData& store, CString const& itemName, CString& kept);

    // A change made on the item as it stands now: another process may have written
    // it since this one read it. Under the item's lock, reads the item again into
    // the banks, lets edit change them (it answers whether it did) and stores them,
    // so that nothing another process wrote is lost. Nothing changed writes nothing.
    template <class Edit> long update(CAppData& store, CString const& itemName, void const* sender, Edit&& edit) {
        const int lock = store.lockItem(itemName);
        reload(store, itemName);
        const long err = edit(banks) ? this->store(store, itemName, sender) : 0;
        CAppData::unlockItem(lock);
        return err;
    }

    // Where a bank or preset the user chose in an older copy of the item stands now:
    // at its old index when that still holds its name, else the first of that name;
    // -1 when it has gone.
    static int findBank(BankList const& banks, int k, CString const& name);
    static int findPreset(CAudioPresetBank const& bank, int p, CString const& storedName);

    BankList banks;

private:
    // load from the files, a damaged item logged: the banks stay as they were.
    void reload(CAppData& store, CString const& itemName);

    bool isLoaded_ = false;
    bool isDamaged_ = false;
};

// A listener of one shared-banks item: a change, announced on whatever thread
// wrote it, runs "shared-banks-update" on the owner through the owner's event
// bridge, so the owner reloads on its own thread.
template <class T> class CSharedBanksListener : public CAppDataListener<T> {
public:
    explicit CSharedBanksListener(T* theOwner = nullptr) : CAppDataListener<T>(theOwner) {}
    void onUpdate(CUpdateData const*) override {
        CAttributeMap args;
        this->owner->runEventBridged(CString(), CString(names::EventSharedBanksUpdate), args);
    }
};

} // namespace zek

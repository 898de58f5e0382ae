#pragma once
#include "CBuffer.h"
#include "CMap.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CPosStream.h"
#include "CString.h"
#include "CSyncObject.h"
#include "CUpdateNotifier.h"

namespace zek {

// A process-wide store of named byte items that outlive an instance and are
// shared by every instance of the plug-in (settings, palettes, presets, window
// positions). Each item lives on disk as one compressed block in a file named
// after the item inside the store's folder of the user's preferences folder.
// Reading falls back to the machine's preferences folder, an extra folder, the
// module's folder and last to a default embedded in the library. Items are
// cached after the first good read; every write is announced synchronously to
// the listeners of that item (the filter of an item is its item number).
//
// Threads: any thread may read and write. One recursive mutex guards folders,
// flags, item numbers and cache, held across file access and released before a
// change is announced, so listeners may call back into the store.
class CAppData : public CUpdateNotifier {
public:
    using ByteBuffer = CBuffer<unsigned char, 48, CZekMemAllocator>;

    // The block id of a string item: "dstr" read as a little-endian u32.
    static constexpr int IdString = 'd' | ('s' << 8) | ('t' << 16) | ('r' << 24);

    // One cached item: its block id and uncompressed contents.
    struct CItemData {
        int id = 0;
        ByteBuffer bytes;
    };

    // No file access here; folders are found at the first read or write.
    CAppData(CString const& userSubFolder, CString const& moduleSubFolder, CString const& defaultPrefix,
             CString const& extraSubFolder);
    ~CAppData() override;

    // The item's bytes, or out left empty (no data pointer, size 0) when there
    // are none. The first source that opens answers: a damaged block there is no
    // data. Sources are regular files only; the default is only the embedded one,
    // never a file. With reload the sources are read again even for a cached item; when
    // they give nothing, the cached copy is returned. A store whose user folder
    // cannot be found or made (Unusable) reads no source, defaults included: it
    // serves only what was written to it since, from memory.
    void getData(CString const& name, ByteBuffer& out, int id, bool reload);
    // Caches and writes the item, then announces it with sender in the update
    // data. A failed write keeps the cache, is logged, and is still announced.
    // An Unusable store keeps the item in memory alone and announces it. True when
    // the item reached its file, so that a caller can tell its user it did not.
    bool setData(CString const& name, ByteBuffer const& bytes, void const* sender, int id);

    // Another process may write the same item: a change made on what the item
    // holds (read with reload, changed, written) runs under this lock of the item,
    // an exclusive lock on a file beside it that every process takes. Gives the
    // lock's descriptor, or -1 without a user folder or when another process held
    // the lock past LockWaitMicroseconds (then the caller goes on unlocked).
    int lockItem(CString const& name);
    static constexpr int LockWaitMicroseconds = 50000;
    static constexpr int LockPollMicroseconds = 2000;
    static void unlockItem(int lock);

    // Keeps the item's file of the user folder under a free name beside it
    // ("<name>.damaged", then "<name>.damaged-2" ...) that no write replaces, so
    // that an item its reader could not use survives the next setData. kept gets
    // the path, or stays empty when the user folder holds no file of the item or
    // that very file is kept already.
    long keepItemFile(CString const& name, CString& kept);

    // A string item: the default when the item has no data, the empty string
    // when its bytes are not one string field.
    CString getString(CString const& name, CString const& defaultValue);
    // Nothing is stored when the string field cannot be written.
    void setString(CString const& name, CString const& value, void const* sender);

    // The key is the address of a CString item name; gives its item number.
    long getFilter(void const* key) override;
    // The same for a caller that holds the store mutex.
    long getFilterNoSync(CString const& name);

    // Computes the user, machine and extra folders; false when there is no
    // user preferences folder (the machine folder is still set).
    bool assignBaseFolder();

    // Folders as computed (each ending in '/', or empty); for diagnostics.
    CString getUserFolder();
    CString getMachineFolder();
    CString getExtraFolder();
    // Whether the user folder exists for writing (after a first write).
    bool isFolderReady();

    // Forgets the folders and the cached items, as at the start of the process: the next read or
    // write finds the folders again. Item numbers stay, as listeners filter by them. For programs
    // that run one case after another, each with preferences folders of its own.
    void forgetFoldersAndCache();

private:
    void prepareFolders();
    // One compressed block of that id from the stream; false when there is none.
    static bool readBlock(CPosInputStream& in, ByteBuffer& out, int id);
    // Writes through a temporary file renamed over the item; error code.
    long writeItemFile(CString const& name, ByteBuffer const& bytes, int id);

    CString userSubFolder_;
    CString moduleSubFolder_;
    CString defaultPrefix_;
    CString extraSubFolder_;
    CString userFolder_;
    CString machineFolder_;
    CString extraFolder_;
    bool initialized_ = false;
    bool folderPrepared_ = false;
    bool folderReady_ = false;
    CSyncObject sync_;
    long lastItemNumber_ = 0;
    CMap<CString, long> itemNumbers_;
    CMap<long, CItemData> cache_;
};

// The maker's store: "<maker>/", falling back to the group's folder.
class CAppDataGlobal : public CAppData {
public:
    CAppDataGlobal(char const* maker, char const* group);
};

// The store of the maker's audio plug-ins: "<maker>/<group>/".
class CAppDataGroup : public CAppData {
public:
    CAppDataGroup(char const* maker, char const* group);
};

// This product's store: "<maker>/<group>/<product>/", and "<product>/" beside
// the module.
class CAppDataLocal : public CAppData {
public:
    CAppDataLocal(char const* maker, char const* group, char const* product);
};

// A listener of one item of a store, forwarding to its owner. Attached with
// setUpdateNotifier(store, &itemName), detached with (nullptr, nullptr) when the
// owner releases its listeners.
template <class T> class CAppDataListener : public COwnedUpdateListener<T> {
public:
    explicit CAppDataListener(T* theOwner = nullptr) : COwnedUpdateListener<T>(theOwner) {}
    void onUpdate(CUpdateData const* data) override = 0;
};

// The three stores, constructed at static initialisation in this order, after
// the identity strings and the notifier registry, and destroyed at exit.
extern CAppDataGlobal AppDataGlobal;
extern CAppDataGroup AppDataGroup;
extern CAppDataLocal AppDataLocal;

} // namespace zek

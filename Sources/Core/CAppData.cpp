#include "CAppData.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CErrorCode.h"
#include "CFileReader.h"
#include "CFileWriter.h"
#include "CMemoryReader.h"
#include "CResourceReader.h"
#include "CSystem.h"
#include "CWriteSeqBuffer.h"

namespace zek {

// After the identity strings and the notifier registry (102) and the benchmark
// slots (103); in this order, as callers expect.
__attribute__((init_priority(104))) CAppDataGlobal AppDataGlobal("Zekoran", "Audio Plug-Ins");
__attribute__((init_priority(104))) CAppDataGroup AppDataGroup("Zekoran", "Audio Plug-Ins");
__attribute__((init_priority(104))) CAppDataLocal AppDataLocal("Zekoran", "Audio Plug-Ins", "Tamsel ZIZ");

namespace {

void emptyBuffer(CAppData::ByteBuffer& out) {
    out.freeData();
    out.data = nullptr;
    out.capacity = 0;
}

// A copy, or an empty buffer for no bytes.
void copyBuffer(CAppData::ByteBuffer& out, CAppData::ByteBuffer const& from) {
    if (from.capacity <= 0)
        emptyBuffer(out);
    else
        out.copy(from);
}

void logAndFree(long err) {
    if (!err) return;
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

CString withSlash(CString const& folder) {
    if (folder.isEmpty() || folder[folder.getLength() - 1] == '/') return folder;
    return folder + "/";
}

} // namespace

CAppData::CAppData(CString const& userSubFolder, CString const& moduleSubFolder, CString const& defaultPrefix,
                   CString const& extraSubFolder)
    : userSubFolder_(userSubFolder), moduleSubFolder_(moduleSubFolder), defaultPrefix_(defaultPrefix),
      extraSubFolder_(extraSubFolder) {}

CAppData::~CAppData() = default;

CAppDataGlobal::CAppDataGlobal(char const* maker, char const* group)
    : CAppData(CString(maker) + "/", CString(), CString("AppDataGlobal_"),
               CString(maker) + "/Audio Plug-Ins/") {
    // The extra folder is the audio plug-ins' folder whatever the group is.
    (void)group;
}

CAppDataGroup::CAppDataGroup(char const* maker, char const* group)
    : CAppData(CString(maker) + "/" + group + "/", CString(), CString("AppDataGroup_"), CString()) {}

CAppDataLocal::CAppDataLocal(char const* maker, char const* group, char const* product)
    : CAppData(CString(maker) + "/" + group + "/" + product + "/", CString(product) + "/",
               CString("AppDataLocal_"), CString()) {}

// --- Folders ---

bool CAppData::assignBaseFolder() {
    CString machine;
    if (CSystem::getMachinePreferencesFolder(machine) && !machine.isEmpty())
        machineFolder_ = withSlash(machine) + userSubFolder_;
    else
        machineFolder_.clear();
    CString user;
    if (!CSystem::getUserPreferencesFolder(user) || user.isEmpty()) {
        userFolder_.clear();
        extraFolder_.clear();
        return false;
    }
    extraFolder_ = extraSubFolder_.isEmpty() ? CString() : withSlash(user) + extraSubFolder_;
    userFolder_ = withSlash(user) + userSubFolder_;
    return true;
}

// Under the store mutex: the folders once, for reading.
void CAppData::prepareFolders() {
    if (initialized_) return;
    initialized_ = true;
    if (!assignBaseFolder()) {
        folderPrepared_ = true;
        folderReady_ = false;
    }
}

CString CAppData::getUserFolder() {
    CSyncKeeper hold(sync_);
    return userFolder_;
}

CString CAppData::getMachineFolder() {
    CSyncKeeper hold(sync_);
    return machineFolder_;
}

CString CAppData::getExtraFolder() {
    CSyncKeeper hold(sync_);
    return extraFolder_;
}

bool CAppData::isFolderReady() {
    CSyncKeeper hold(sync_);
    return folderPrepared_ && folderReady_;
}

void CAppData::forgetFoldersAndCache() {
    CSyncKeeper hold(sync_);
    initialized_ = folderPrepared_ = folderReady_ = false;
    userFolder_.clear();
    machineFolder_.clear();
    extraFolder_.clear();
    cache_.clear();
}

// --- Item numbers ---

long CAppData::getFilter(void const* key) {
    if (!key) return 0;
    CSyncKeeper hold(sync_);
    return getFilterNoSync(*static_cast<CString const*>(key));
}

long CAppData::getFilterNoSync(CString const& name) {
    if (auto* node = itemNumbers_.findNode(name)) return node->value;
    itemNumbers_[name] = ++lastItemNumber_;
    return lastItemNumber_;
}

// --- Reading ---

// A block of another id is no data, like a damaged one, but is not logged.
bool CAppData::readBlock(CPosInputStream& in, ByteBuffer& out, int id) {
    int storedId = 0;
    if (long err = in.readInt32(storedId)) {
        freeErrorCode(err);
        return false;
    }
    if (storedId != id) return false;
    if (long err = in.setPosition(0)) {
        freeErrorCode(err);
        return false;
    }
    if (long err = in.readCompressedData(out, id)) {
        logAndFree(ZEK_PASS_ERROR(err, "Core/CAppData"));
        emptyBuffer(out);
        return false;
    }
    return true;
}

void CAppData::getData(CString const& name, ByteBuffer& out, int id, bool reload) {
    CSyncKeeper hold(sync_);
    prepareFolders();
    const long number = getFilterNoSync(name);
    auto* cached = cache_.findNode(number);
    // Unusable: no source is read, defaults included; only what was written since.
    const bool isUnusable = folderPrepared_ && !folderReady_;
    if (cached && (!reload || isUnusable)) {
        if (cached->value.id == id)
            copyBuffer(out, cached->value.bytes);
        else
            emptyBuffer(out);
        return;
    }
    if (isUnusable) {
        emptyBuffer(out);
        return;
    }
    CString files[4];
    int fileCount = 0;
    files[fileCount++] = userFolder_ + name;
    if (!machineFolder_.isEmpty()) files[fileCount++] = machineFolder_ + name;
    if (!extraFolder_.isEmpty()) files[fileCount++] = extraFolder_ + name;
    if (!CSystem::AppModulePath.isEmpty())
        files[fileCount++] = CSystem::AppModulePath + moduleSubFolder_ + name;

    // The first source that opens answers, good block or not. Only regular files are
    // sources (a pipe would hold the caller's thread), and the default is only the embedded
    // one: a file of its name in the working directory is none.
    ByteBuffer bytes;
    bool isRead = false;
    bool isOpened = false;
    for (int i = 0; i < fileCount && !isOpened; ++i) {
        CFileReader file;
        if (long err = file.openRegular(files[i])) {
            freeErrorCode(err);
            continue;
        }
        isOpened = true;
        isRead = readBlock(file, bytes, id);
        freeErrorCode(file.close());
    }
    if (!isOpened) {
        CResourceReader resource;
        if (resource.openEmbedded(defaultPrefix_ + name)) isRead = readBlock(resource, bytes, id);
    }

    if (isRead) {
        CItemData& item = cached ? cached->value : cache_[number];
        item.id = id;
        copyBuffer(item.bytes, bytes);
        copyBuffer(out, bytes);
        return;
    }
    if (reload && cached)
        copyBuffer(out, cached->value.bytes);
    else
        emptyBuffer(out);
}

CString CAppData::getString(CString const& name, CString const& defaultValue) {
    ByteBuffer bytes;
    getData(name, bytes, IdString, false);
    if (bytes.capacity <= 0) return defaultValue;
    CMemoryReader reader(bytes);
    CString value;
    if (long err = reader.readString(value)) {
        freeErrorCode(err);
        return CString();
    }
    return value;
}

// --- Writing ---

long CAppData::keepItemFile(CString const& name, CString& kept) {
    kept.clear();
    CSyncKeeper hold(sync_);
    prepareFolders();
    if (userFolder_.isEmpty()) return 0;
    const CString source = userFolder_ + name;
    if (!CSystem::isFileNameExists(source)) return 0;
    // A hard link: the damaged bytes stay under the new name when a write later
    // renames a new file over the item.
    const CString::ByteBuffer from = source.convertToUTF8Path();
    struct stat item {};
    const bool isStated = ::stat(reinterpret_cast<char const*>(from.data), &item) == 0;
    for (int n = 1; n <= 99; ++n) {
        const CString candidate = source + ".damaged" + (n > 1 ? CString("-") + CString::itos(n) : CString());
        const CString::ByteBuffer to = candidate.convertToUTF8Path();
        if (::link(reinterpret_cast<char const*>(from.data), reinterpret_cast<char const*>(to.data)) == 0) {
            kept = candidate;
            return 0;
        }
        if (errno != EEXIST) break;
        // This very file is kept already (by this process or another).
        struct stat other {};
        if (isStated && ::stat(reinterpret_cast<char const*>(to.data), &other) == 0 && other.st_dev == item.st_dev &&
            other.st_ino == item.st_ino)
            return 0;
    }
    return ZEK_ERROR(0, "Core/CAppData", CString::EmptyString,
                     "@zekstr_CAppData_keepItemFile_LinkError Unable to keep a copy of item file '%1'.", source);
}

long CAppData::writeItemFile(CString const& name, ByteBuffer const& bytes, int id) {
    const CString target = userFolder_ + name;
    // Hidden, and unique per process so that two writers never share one.
    const CString temporary = userFolder_ + "." + name + ".tmp-" + CString::itos((long long)getpid());
    CFileWriter file;
    long err = file.open(temporary, false);
    if (!err) err = file.writeCompressedData(bytes, id);
    if (!err) err = file.flush();
    const long closeErr = file.close();
    if (!err)
        err = closeErr;
    else
        freeErrorCode(closeErr);
    if (!err && !CSystem::renameFile(temporary, target))
        err = ZEK_ERROR(0, "Core/CAppData", CString::EmptyString,
                        "@zekstr_CAppData_writeItemFile_RenameError Unable to replace file '%1'.", target);
    if (err) {
        CSystem::deleteFile(temporary);
        return ZEK_ERROR(err, "Core/CAppData", CString::EmptyString,
                         "@zekstr_CAppData_setData_WriteError Item '%1' was not saved; the old file is kept.",
                         name);
    }
    return 0;
}

bool CAppData::setData(CString const& name, ByteBuffer const& bytes, void const* sender, int id) {
    CSyncKeeper hold(sync_);
    if (!initialized_ || !folderPrepared_) {
        folderReady_ = initialized_ ? !userFolder_.isEmpty() && CSystem::createFolder(userFolder_)
                                    : assignBaseFolder() && CSystem::createFolder(userFolder_);
        initialized_ = folderPrepared_ = true;
        // Unusable from now on: what was read before is no longer served.
        if (!folderReady_) cache_.clear();
    }
    const long number = getFilterNoSync(name);
    CItemData& item = cache_[number];
    item.id = id;
    copyBuffer(item.bytes, bytes);

    // A failed write, or a store without a folder, leaves the item in memory alone; it is
    // announced all the same: the controls of a setting follow their item, and would
    // otherwise not follow a click.
    bool isWritten = false;
    if (folderReady_) {
        const long err = writeItemFile(name, bytes, id);
        isWritten = err == 0;
        logAndFree(err);
    }
    hold.unlock();

    const CUpdateData update{sender, number};
    sendUpdate(&update);
    return isWritten;
}

int CAppData::lockItem(CString const& name) {
    CString path;
    {
        CSyncKeeper hold(sync_);
        prepareFolders();
        if (userFolder_.isEmpty() || !CSystem::createFolder(userFolder_)) return -1;
        path = userFolder_ + "." + name + ".lock";
    }
    const CString::ByteBuffer file = path.convertToUTF8Path();
    const int fd = ::open(reinterpret_cast<char const*>(file.data), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // Another holder only reads and writes one small item, a few milliseconds; this runs
    // on the host's UI thread, so a longer hold is not waited out.
    for (int waited = 0;; waited += LockPollMicroseconds) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= LockWaitMicroseconds) break;
        ::usleep(LockPollMicroseconds);
    }
    ::close(fd);
    return -1;
}

void CAppData::unlockItem(int lock) {
    // Closing the last descriptor releases the lock.
    if (lock >= 0) ::close(lock);
}

void CAppData::setString(CString const& name, CString const& value, void const* sender) {
    CWriteSeqBuffer buffer(256);
    if (long err = buffer.writeString(value)) {
        freeErrorCode(err);
        return;
    }
    ByteBuffer bytes;
    buffer.moveToBuffer(bytes);
    setData(name, bytes, sender, IdString);
}

} // namespace zek

/*
 * Loads and saves the banks of one application data item and keeps a copy of a damaged item's file
 * before it is replaced. load parses the bytes through readRecord into a scratch list and records
 * in isDamaged_ whether that went wrong; store builds a record with writeRecord, lets keepDamaged
 * act on the flag, and only then hands the bytes to the data store. findBank and findPreset turn a
 * remembered index and name into a current index.
 */
#include "CSharedBanks.h"

#include <climits>

#include "CConsole.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CSystem.h"
#include "CWriteSeqBuffer.h"

#define SourcePath "UI/CSharedBanks"

namespace zek {

namespace {
// Least bytes of one bank record (name length, preset count): a count its bytes
// cannot hold is refused before any bank is made.
constexpr int MinBankBytes = 8;
} // namespace

long CSharedBanks::readRecord(CAppData::ByteBuffer const& record, BankList& out) {
    CMemoryReader reader(record);
    long long count = 0;
    if (long err = reader.readDWord32LE(count)) return ZEK_PASS_ERROR(err, SourcePath);
    if (long err = reader.checkReadSize(count, INT_MAX, MinBankBytes)) return ZEK_PASS_ERROR(err, SourcePath);
    for (long long i = 0; i < count; ++i) {
        CAudioPresetBank bank;
        // A bank joins out only after its import succeeded, so on an error out holds the banks
        // before it. The message counts from one: a failure at i = 2 of 5 reads "Bank 3 of 5".
        if (long err = bank.importData(reader))
            return ZEK_ERROR(err, SourcePath, CString::EmptyString,
                             "@zekstr_CSharedBanks_readRecord_BankError Bank %1 of %2 is damaged; it and the "
                             "banks after it are left out.",
                             CString::itos(i + 1), CString::itos(count));
        out.add(bank);
    }
    return 0;
}

long CSharedBanks::writeRecord(BankList const& banks, CAppData::ByteBuffer& out) {
    CWriteSeqBuffer buffer(4096);
    long err = buffer.writeDWord32LE(banks.getCount());
    // The first failed write ends the loop through err, and out is not touched until the whole
    // record is built.
    for (int i = 0; !err && i < banks.getCount(); ++i)
        err = banks[i].exportData(buffer);
    if (err) return ZEK_PASS_ERROR(err, SourcePath);
    buffer.moveToBuffer(out);
    return 0;
}

long CSharedBanks::load(CAppData& store, CString const& itemName, bool reload) {
    CAppData::ByteBuffer bytes;
    store.getData(itemName, bytes, ItemTag, reload);
    if (bytes.capacity <= 0) {
        // Missing, or a file whose block cannot be read: whatever file there is
        // gets kept before the first store.
        if (!isLoaded_) isDamaged_ = true;
        return 0;
    }
    BankList read;
    const long err = readRecord(bytes, read);
    isDamaged_ = err != 0;
    // With five banks and the third damaged, a first load takes two; a later load leaves the
    // current banks alone.
    if (!err || !isLoaded_) {
        banks.clear();
        for (CAudioPresetBank const& bank : read)
            banks.add(bank);
    }
    isLoaded_ = true;
    return err ? ZEK_PASS_ERROR(err, SourcePath, itemName) : 0;
}

long CSharedBanks::store(CAppData& store, CString const& itemName, void const* sender) {
    CAppData::ByteBuffer bytes;
    if (long err = writeRecord(banks, bytes)) return ZEK_PASS_ERROR(err, SourcePath, itemName);
    CString kept;
    // Must come before setData, which replaces the item. If the copy fails, the store stops here
    // and the damaged file stays as it was.
    if (long err = keepDamaged(store, itemName, kept)) return err;
    if (!store.setData(itemName, bytes, sender, ItemTag))
        return ZEK_ERROR(0, SourcePath, itemName,
                         "@zekstr_CSharedBanks_store_NotSaved The banks were not saved; they last until the host "
                         "closes.");
    return 0;
}

long CSharedBanks::keepDamaged(CAppData& store, CString const& itemName, CString& kept) {
    kept.clear();
    if (!isDamaged_) return 0;
    if (long err = store.keepItemFile(itemName, kept)) return ZEK_PASS_ERROR(err, SourcePath, itemName);
    // Cleared only after the keep succeeded, so a failed one is tried again at the next store.
    isDamaged_ = false;
    if (!kept.isEmpty()) {
        const CString line = CString("Damaged item '") + itemName + "' kept as '" + kept + "'";
        CConsole::writeToLog(reinterpret_cast<char const*>(line.convertToUTF8().data));
    }
    return 0;
}

void CSharedBanks::reload(CAppData& store, CString const& itemName) {
    if (long err = load(store, itemName, true)) CSystem::echoErrorCodeInfo(err);
}

int CSharedBanks::findBank(BankList const& banks, int k, CString const& name) {
    // Trying the old index first matters with duplicate names: for A, B, B and k = 2, name B gives
    // 2, where the search alone would give 1.
    if (k >= 0 && k < banks.getCount() && banks[k].getName() == name) return k;
    for (int i = 0; i < banks.getCount(); ++i)
        if (banks[i].getName() == name) return i;
    return -1;
}

int CSharedBanks::findPreset(CAudioPresetBank const& bank, int p, CString const& storedName) {
    if (p >= 0 && p < bank.getItemCount() && bank[p].name == storedName) return p;
    for (int i = 0; i < bank.getItemCount(); ++i)
        if (bank[i].name == storedName) return i;
    return -1;
}

} // namespace zek

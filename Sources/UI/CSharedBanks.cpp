#include "CSharedBanks.h"

#include "CConsole.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"

#define SourcePath "UI/CSharedBanks"

namespace zek {

namespace {
// Least bytes of one bank record (name length, preset count).
constexpr int MinBankBytes = 8;
constexpr long long MaxBankCount = 1 << 16;
} // namespace

long CSharedBanks::readRecord(CAppData::ByteBuffer const& record, BankList& out) {
    CMemoryReader reader(record);
    long long count = 0;
    if (long err = reader.readDWord32LE(count)) return ZEK_PASS_ERROR(err, SourcePath);
    if (long err = reader.checkReadSize(count, MaxBankCount, MinBankBytes)) return ZEK_PASS_ERROR(err, SourcePath);
    for (long long i = 0; i < count; ++i) {
        CAudioPresetBank bank;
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
    if (isDamaged_) {
        CString kept;
        if (long err = store.keepItemFile(itemName, kept)) return ZEK_PASS_ERROR(err, SourcePath, itemName);
        isDamaged_ = false;
        if (!kept.isEmpty()) {
            const CString line = CString("Damaged item '") + itemName + "' kept as '" + kept + "'";
            CConsole::writeToLog(reinterpret_cast<char const*>(line.convertToUTF8().data));
        }
    }
    store.setData(itemName, bytes, sender, ItemTag);
    return 0;
}

} // namespace zek

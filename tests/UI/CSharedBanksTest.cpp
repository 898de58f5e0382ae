#include "CSharedBanks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Audio/AudioParamTestSupport.h"
#include "Core/LogCapture.h"
#include "ZekTestEnv.h"
#include "ZekTestErrors.h"

namespace zek::test::shared_banks_test {
namespace {

namespace fs = std::filesystem;
using Raw = std::vector<unsigned char>;

constexpr char Item[] = "shared-banks";

// A bank record: name, preset count, presets of one item each.
Record& bank(Record& b, char const* name, std::vector<std::pair<char const*, unsigned char>> const& presets) {
    b.str(name).u32((long long)presets.size());
    for (auto const& [preset, value] : presets)
        b.str(preset).u32(1).str("plugin.gains").u32(1).raw({value});
    return b;
}

// Three banks: "A" (one preset), "B" (two), "C" (one).
Record threeBanks() {
    Record b;
    b.u32(3);
    bank(b, "A", {{"168a:One", 1}});
    bank(b, "B", {{"168a:Two", 2}, {"168a:Three", 3}});
    bank(b, "C", {{"7:Four", 4}});
    return b;
}

CAppData::ByteBuffer buffer(Raw const& bytes) {
    CAppData::ByteBuffer out;
    if (!bytes.empty()) {
        out.allocinit((int)bytes.size());
        std::copy(bytes.begin(), bytes.end(), out.data);
    }
    return out;
}

Raw raw(CAppData::ByteBuffer const& b) {
    return b.data ? Raw(b.data, b.data + b.capacity) : Raw();
}

Raw readFile(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return Raw(std::istreambuf_iterator<char>(in), {});
}

std::string utf8(CString const& s) {
    const CString::ByteBuffer b = s.convertToUTF8();
    return reinterpret_cast<char const*>(b.data);
}

// "A[One] B[Two Three]": bank names with their presets' stored names.
std::string describe(CSharedBanks::BankList const& banks) {
    std::string out;
    for (CAudioPresetBank const& b : banks) {
        out += (out.empty() ? "" : " ") + utf8(b.getName()) + "[";
        for (int i = 0; i < b.getItemCount(); ++i)
            out += (i ? " " : "") + utf8(b[i].name);
        out += "]";
    }
    return out;
}

class SharedBanksTest : public ::testing::Test {
protected:
    void write(Raw const& record) { store.setData(Item, buffer(record), nullptr, CSharedBanks::ItemTag); }
    fs::path folder() const { return fs::path(prefs.config()) / "ZekTest" / "Shared" / "Banks"; }

    ScopedPreferences prefs;
    CAppDataLocal store{"ZekTest", "Shared", "Banks"};
    ScopedCaptureConsole capture;
};

TEST(SharedBanksRecord, WritesTheCountThenEachBankAsItExports) {
    CSharedBanks::BankList banks;
    CAppData::ByteBuffer out;
    ASSERT_EQ(errorLines(CSharedBanks::writeRecord(banks, out)), "");
    EXPECT_EQ(raw(out), (Raw{0, 0, 0, 0}));

    ASSERT_EQ(errorLines(CSharedBanks::readRecord(buffer(threeBanks().data), banks)), "");
    EXPECT_EQ(describe(banks), "A[168a:One] B[168a:Two 168a:Three] C[7:Four]");
    ASSERT_EQ(errorLines(CSharedBanks::writeRecord(banks, out)), "");
    EXPECT_EQ(raw(out), threeBanks().data);
}

// The record has no count of its own beyond what its bytes hold: 70,000 banks without presets
// (eight bytes each) read whole; a count that the bytes cannot hold is refused before any bank.
TEST(SharedBanksRecord, ReadsAsManyBanksAsItsBytesHold) {
    struct Case {
        long long count;
        int read;
    } const cases[] = {{70000, 70000}, {70001, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.count);
        Record record;
        record.u32(c.count);
        for (int i = 0; i < 70000; ++i)
            record.u32(0).u32(0);
        CSharedBanks::BankList banks;
        EXPECT_EQ(errorLines(CSharedBanks::readRecord(buffer(record.data), banks)).empty(), c.read > 0);
        EXPECT_EQ(banks.getCount(), c.read);
    }
}

// A bank cut short is dropped with the banks after it; those read whole stay.
TEST(SharedBanksRecord, AHalfReadBankIsDropped) {
    const Raw whole = threeBanks().data;
    Record oneBank;
    oneBank.u32(3);
    bank(oneBank, "A", {{"168a:One", 1}});
    struct Case {
        std::size_t keep;
        char const* banks;
    } const cases[] = {
        {2, ""},                          // no count
        {oneBank.data.size() + 10, "A[168a:One]"}, // inside bank B's first preset
        {whole.size() - 1, "A[168a:One] B[168a:Two 168a:Three]"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.keep);
        CSharedBanks::BankList banks;
        EXPECT_NE(errorLines(CSharedBanks::readRecord(buffer(Raw(whole.begin(), whole.begin() + (long)c.keep)), banks)),
                  "");
        EXPECT_EQ(describe(banks), c.banks);
    }
}

// A bank and a preset named with 20,481 bytes that are no UTF-8 (each reads as U+FFFD, three bytes
// when written) keep what of their names fits a string field when written (20,480 characters, the
// preset's 20,478 after "168a:"), and an item keyed so, which no parameter's name can be, is left
// out: the list stored after the load reads back whole, the banks after that bank included.
TEST_F(SharedBanksTest, LongNamesReadFromTheListAreStoredSoThatTheyReadBack) {
    const std::string invalid(20481, '\xFF');
    auto fffd = [](int n) { return utf8(CString(std::wstring(std::size_t(n), L'\uFFFD').c_str())); };
    Record record;
    record.u32(3);
    bank(record, "A", {{"168a:One", 1}});
    record.str(invalid.c_str()).u32(1).str(("168a:" + invalid).c_str()).u32(2);
    record.str(invalid.c_str()).u32(1).raw({9}).str("plugin.gains").u32(1).raw({2});
    bank(record, "C", {{"7:Four", 4}});
    write(record.data);
    const std::string expected = "A[168a:One] " + fffd(20480) + "[168a:" + fffd(20478) + "] C[7:Four]";
    CSharedBanks banks;
    ASSERT_EQ(errorLines(banks.load(store, Item, true)), "");
    EXPECT_EQ(describe(banks.banks), expected);
    ASSERT_EQ(errorLines(banks.store(store, Item, nullptr)), "");
    CSharedBanks reread;
    ASSERT_EQ(errorLines(reread.load(store, Item, true)), "");
    EXPECT_EQ(describe(reread.banks), expected);
}

TEST_F(SharedBanksTest, ADamagedReloadKeepsTheBanksLoadedBefore) {
    CSharedBanks banks;
    ASSERT_EQ(errorLines(banks.load(store, Item, true)), ""); // no item yet: nothing changes
    EXPECT_EQ(describe(banks.banks), "");

    write(threeBanks().data);
    ASSERT_EQ(errorLines(banks.load(store, Item, false)), "");
    EXPECT_EQ(describe(banks.banks), "A[168a:One] B[168a:Two 168a:Three] C[7:Four]");

    write(threeBanks().cut(60).data);
    EXPECT_NE(errorLines(banks.load(store, Item, false)), "");
    EXPECT_EQ(describe(banks.banks), "A[168a:One] B[168a:Two 168a:Three] C[7:Four]");

    // A first load of a damaged item offers the banks read whole.
    CSharedBanks fresh;
    EXPECT_NE(errorLines(fresh.load(store, Item, false)), "");
    EXPECT_EQ(describe(fresh.banks), "A[168a:One]");
}

// The first store after a damaged load keeps the damaged file beside the item;
// later stores write as usual.
TEST_F(SharedBanksTest, TheDamagedItemIsKeptBeforeTheFirstOverwrite) {
    write(threeBanks().cut(60).data);
    const Raw damagedFile = readFile(folder() / Item);
    ASSERT_FALSE(damagedFile.empty());

    CSharedBanks banks;
    EXPECT_NE(errorLines(banks.load(store, Item, true)), "");
    banks.banks.add().setName("New");
    ASSERT_EQ(errorLines(banks.store(store, Item, nullptr)), "");
    EXPECT_EQ(readFile(folder() / "shared-banks.damaged"), damagedFile);
    ASSERT_EQ(errorLines(banks.store(store, Item, nullptr)), "");
    EXPECT_FALSE(fs::exists(folder() / "shared-banks.damaged-2"));

    CSharedBanks reread;
    ASSERT_EQ(errorLines(reread.load(store, Item, true)), "");
    EXPECT_EQ(describe(reread.banks), "A[168a:One] New[]");
}

// A file whose block cannot be read gives no banks, and is kept all the same.
TEST_F(SharedBanksTest, AnUnreadableFileIsKeptBeforeTheFirstOverwrite) {
    write(threeBanks().data);
    const Raw garbage = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'l', 'o', 'c', 'k'};
    {
        std::ofstream out(folder() / Item, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(garbage.data()), (long)garbage.size());
    }
    CAppDataLocal fresh{"ZekTest", "Shared", "Banks"};
    CSharedBanks banks;
    ASSERT_EQ(errorLines(banks.load(fresh, Item, true)), "");
    EXPECT_EQ(describe(banks.banks), "");
    banks.banks.add().setName("New");
    ASSERT_EQ(errorLines(banks.store(fresh, Item, nullptr)), "");
    EXPECT_EQ(readFile(folder() / "shared-banks.damaged"), garbage);
}

// A change waits for another process's hold of the item's lock no longer than such a
// holder's write takes, then goes on unlocked; a free lock is taken at once.
TEST_F(SharedBanksTest, AHeldLockIsWaitedForOnlyAsLongAsAWriteTakes) {
    write(threeBanks().data);
    const int other = ::open((folder() / ".shared-banks.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    CSharedBanks banks;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(errorLines(banks.update(store, Item, nullptr, [](CSharedBanks::BankList& list) {
                  list.add().setName("New");
                  return true;
              })),
              "");
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, CAppData::LockWaitMicroseconds / 1e6);
    EXPECT_LT(waited, 0.5) << "the host's thread waited out the other process";
    CSharedBanks reread;
    ASSERT_EQ(errorLines(reread.load(store, Item, true)), "");
    EXPECT_EQ(describe(reread.banks), "A[168a:One] B[168a:Two 168a:Three] C[7:Four] New[]");
    ::close(other);
    const int lock = store.lockItem(Item);
    EXPECT_GE(lock, 0);
    CAppData::unlockItem(lock);
}

// Every cut and every changed byte of an item: the load never crashes, and the
// first store keeps the damaged record whole beside the item.
TEST_F(SharedBanksTest, MutatedItemsNeverCrashOrLoseTheUsersBanks) {
    const Raw whole = threeBanks().data;
    std::vector<Raw> mutants;
    for (std::size_t n = 0; n < whole.size(); ++n)
        mutants.emplace_back(whole.begin(), whole.begin() + (long)n);
    for (std::size_t i = 0; i < whole.size(); ++i)
        for (unsigned char x : {0x01, 0x80, 0xFF}) {
            Raw m = whole;
            m[i] ^= x;
            mutants.push_back(m);
        }
    int damaged = 0;
    for (Raw const& m : mutants) {
        write(m);
        CSharedBanks banks;
        const std::string err = errorLines(banks.load(store, Item, true));
        if (err.empty()) continue; // a changed byte inside a name or value reads fine
        ++damaged;
        EXPECT_LT(banks.banks.getCount(), 3);
        fs::remove(folder() / "shared-banks.damaged");
        ASSERT_EQ(errorLines(banks.store(store, Item, nullptr)), "");
        Raw file = readFile(folder() / "shared-banks.damaged");
        CAppData::ByteBuffer kept;
        CMemoryReader in(file.data(), (int)file.size());
        ASSERT_EQ(errorLines(in.readCompressedData(kept, CSharedBanks::ItemTag)), "");
        EXPECT_EQ(raw(kept), m);
    }
    EXPECT_GT(damaged, (int)whole.size());
}

} // namespace
} // namespace zek::test::shared_banks_test

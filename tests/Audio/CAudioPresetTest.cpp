/*
 * Builds preset and bank records byte by byte, imports them, exports them again and compares
 * names, item keys and item bytes with what is expected. Small helpers turn presets into plain
 * vectors, so that a whole state is compared in one go. The malformed records check both that an
 * import fails and which items it leaves behind, and the tests of odd or overlong names load what
 * was saved a second time to show that the result is stable. The last tests read the factory bank
 * from the product's resources, decode its items into parameter storages, and go through real
 * files, where a block tag tells a preset from a bank.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "AudioParamTestSupport.h"
#include "CAudioParamStorage.h"
#include "CAudioPreset.h"
#include "CErrorCode.h"
#include "CFileWriter.h"
#include "ZekTestEnv.h"
#include "ZekTestErrors.h"
#include "ZekTestResources.h"

namespace zek::test::audio_preset_test {
namespace {

// An empty vector may return a null data pointer, so memcpy is skipped for it and the item simply
// has length 0.
CAudioPresetItem itemOf(std::vector<unsigned char> const& bytes) {
    CAudioPresetItem item;
    item.data.allocinit((int)bytes.size());
    if (!bytes.empty()) std::memcpy(item.data.data, bytes.data(), bytes.size());
    return item;
}

// Uses the item's own length as the end, so an empty item gives an empty vector and zero bytes
// inside an item are kept.
std::vector<unsigned char> bytesOf(CAudioPresetItem const& item) {
    return std::vector<unsigned char>(item.data.data, item.data.data + item.getLength());
}

std::vector<unsigned char> exported(CAudioPreset const& p) {
    return written([&](COutputStream& os) { return p.exportData(os); });
}

// Reads the converted bytes up to the first zero, so the string's size is the UTF-8 length without
// a terminator.
std::string utf8Of(CString const& s) {
    const CString::ByteBuffer b = s.convertToUTF8();
    return reinterpret_cast<char const*>(b.data);
}

// Lists the keys in the order the container iterates, so comparing the result checks the order as
// well as the set of keys.
std::vector<std::string> keysOf(CAudioPreset const& p) {
    std::vector<std::string> keys;
    for (auto const& node : p.items)
        keys.emplace_back(node.key.getCStr());
    return keys;
}

// Reads the definition name and the storage record of an item.
struct DecodedItem {
    std::string definition;
    CAudioParamStorage storage;

    // Succeeds only if the definition name and the storage both load and no byte is left over, so
    // an item with trailing data fails. left starts at -1 so that it cannot pass for 0 unless
    // getBytesLeft has set it.
    bool decode(CAudioPresetItem const& item, int dataType) {
        CMemoryReader r(item.data.data, item.getLength());
        CString def;
        if (r.readString(def) != 0) return false;
        definition = def.getCStr();
        // The layout is set before loading. The callers pass 0 for dataType where they read
        // numbers and 1 where they read texts.
        storage.setInfo({1, dataType, false, false});
        const long err = storage.load(r);
        long long left = -1;
        r.getBytesLeft(left);
        return err == 0 && left == 0;
    }
    std::vector<double> values(int group) const {
        double const* v = storage.getGroupValues(group);
        return std::vector<double>(v, v + storage.getElementCount(group));
    }
    std::vector<std::string> texts(int group) const {
        std::vector<std::string> out;
        // A text group holds ids stored as doubles; each one is looked up in the storage's own
        // string data.
        for (double id : values(group))
            out.emplace_back(storage.getData().getString((int)id).getCStr());
        return out;
    }
};

TEST(CAudioPresetTest, ExportsItemsInOrdinalKeyOrderAndRoundTrips) {
    CAudioPreset p;
    p.name = "168a:Test";
    p.items[CString("modOutGain.gain")] = itemOf({1, 2, 3});
    p.items[CString("io-params.grouping")] = itemOf({});
    p.items[CString("Zeta")] = itemOf({9});
    // The items went in as modOutGain, io-params, Zeta and come out by character code, where the
    // capital Z sorts before the lower-case letters.
    EXPECT_EQ(keysOf(p), (std::vector<std::string>{"Zeta", "io-params.grouping", "modOutGain.gain"}));

    // The record is the name, the item count, then a key, a byte length and the bytes for each
    // item. An empty item is still written, with length 0.
    const Record expected = Record()
                                .str("168a:Test")
                                .u32(3)
                                .str("Zeta")
                                .u32(1)
                                .raw({9})
                                .str("io-params.grouping")
                                .u32(0)
                                .str("modOutGain.gain")
                                .u32(3)
                                .raw({1, 2, 3});
    EXPECT_EQ(exported(p), expected.data);

    CAudioPreset back;
    // Import replaces the contents rather than merging, so this item has to be gone afterwards.
    back.items[CString("stale")] = itemOf({7});
    CMemoryReader r(expected.data.data(), (int)expected.data.size());
    ASSERT_EQ(back.importData(r), 0);
    EXPECT_EQ(std::string(back.name.getCStr()), "168a:Test");
    EXPECT_EQ(keysOf(back), keysOf(p));
    EXPECT_EQ(bytesOf(back.items[CString("modOutGain.gain")]), (std::vector<unsigned char>{1, 2, 3}));
    // The buffer is allocated at exactly the item's length, with no spare room.
    EXPECT_EQ(back.items[CString("modOutGain.gain")].data.capacity, 3);
}

TEST(CAudioPresetTest, EmptyAndNonPositiveCountsImportAsEmpty) {
    CAudioPreset empty;
    empty.name = "n";
    EXPECT_EQ(exported(empty), Record().str("n").u32(0).data);
    // The count is taken as a signed 32-bit number: 0xFFFFFFFF is -1 and 0x80000000 the lowest
    // value. Neither is an error; like 0, they give a preset without items, and the old item goes
    // too.
    for (long long count : {0LL, 0xFFFFFFFFLL, 0x80000000LL}) {
        CAudioPreset p;
        p.items[CString("old")] = itemOf({1});
        const Record b = Record().str("x").u32(count);
        CMemoryReader r = b.reader();
        EXPECT_EQ(p.importData(r), 0) << count;
        EXPECT_TRUE(p.items.isEmpty()) << count;
    }
}

TEST(CAudioPresetTest, RepeatedKeyKeepsTheLastBytes) {
    // The second k is shorter than the first, so the result {5} shows that the length is replaced
    // along with the bytes, not just the first byte overwritten.
    const Record b = Record().str("x").u32(2).str("k").u32(2).raw({1, 1}).str("k").u32(1).raw({5});
    CAudioPreset p;
    CMemoryReader r = b.reader();
    ASSERT_EQ(p.importData(r), 0);
    ASSERT_EQ(p.items.getCount(), 1);
    EXPECT_EQ(bytesOf(p.items[CString("k")]), (std::vector<unsigned char>{5}));
}

// Counts and lengths that the bytes left cannot hold fail before anything is
// allocated for them; a stream that ends early fails with the items read so far.
TEST(CAudioPresetTest, CorruptRecordsFail) {
    // Cutting one byte off this record removes the 2 that belongs to b. The length of b still says
    // 1, so import fails there and a stays as the single item.
    const Record good = Record().str("x").u32(2).str("a").u32(1).raw({1}).str("b").u32(1).raw({2});
    struct Case {
        char const* what;
        Record bytes;
        // Where the length itself is refused, the key has already been read but no item may remain
        // under it, hence 0 rather than 1.
        int itemsLeft;
    };
    const Case cases[] = {
        {"huge item count", Record().str("x").u32(0x7FFFFFFF).str("a").u32(0), 0},
        {"huge item length", Record().str("x").u32(1).str("a").u32(0x7FFFFFF0).raw({1, 2, 3}), 0},
        {"length beyond the end", Record().str("x").u32(1).str("a").u32(5).raw({1, 2}), 0},
        {"truncated second item", good.cut(good.data.size() - 1), 1},
        {"no count", Record().str("x"), 0},
    };
    for (Case const& c : cases) {
        CAudioPreset p;
        CMemoryReader r = c.bytes.reader();
        EXPECT_TRUE(isError(p.importData(r))) << c.what;
        EXPECT_EQ(p.items.getCount(), c.itemsLeft) << c.what;
    }
    CAudioPresetBank bank;
    // The same rule one level up: the bank turns the count down before it makes a preset for it,
    // so its item count stays 0.
    const Record hugeBank = Record().str("b").u32(0x7FFFFFFF).str("p").u32(0);
    CMemoryReader r = hugeBank.reader();
    EXPECT_TRUE(isError(bank.importData(r)));
    EXPECT_EQ(bank.getItemCount(), 0);
}

TEST(CAudioPresetTest, BankOfThreeIntoBankOfSevenLeavesThree) {
    CAudioPresetBank seven;
    seven.setName("Seven");
    seven.presets.setItemCount(7);
    for (int i = 0; i < 7; ++i) {
        seven[i].name = CString::itos(i);
        seven[i].items[CString("k")] = itemOf({(unsigned char)i});
    }
    CAudioPresetBank three;
    three.setName(L"Three");
    three.presets.setItemCount(3);
    for (int i = 0; i < 3; ++i) {
        three[i].name = CString("t") + CString::itos(i);
        // The key and the length differ from those in the other bank, k with one byte against z
        // with two, so anything left over from the old contents would show.
        three[i].items[CString("z")] = itemOf({(unsigned char)(10 + i), 0});
    }
    const auto bytes = written([&](COutputStream& os) { return three.exportData(os); });
    CMemoryReader r(bytes.data(), (int)bytes.size());
    // The import has to shrink seven presets to three and also clear the old k items out of the
    // three that remain.
    ASSERT_EQ(seven.importData(r), 0);
    ASSERT_EQ(seven.getItemCount(), 3);
    EXPECT_EQ(std::string(seven.getName().getCStr()), "Three");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seven[i].name, three[i].name);
        EXPECT_EQ(keysOf(seven[i]), std::vector<std::string>{"z"});
        EXPECT_EQ(bytesOf(seven[i].items[CString("z")]), bytesOf(three[i].items[CString("z")]));
    }
    // Copy assignment resizes the same way and deep-copies.
    CAudioPresetBank copy;
    copy.presets.setItemCount(5);
    copy = seven;
    ASSERT_EQ(copy.getItemCount(), 3);
    // Changing the source after the assignment shows that the copy has bytes of its own: it still
    // reads 10 where the source now reads 99.
    seven[0].items[CString("z")].data[0] = 99;
    EXPECT_EQ(copy[0].items[CString("z")].data[0], 10);
}

// A name keeps its longest head of whole characters that fits the bytes given, counted as the
// UTF-8 writer writes them (a surrogate and a code past U+10FFFF are not written).
TEST(CAudioPresetTest, NamesAreClippedToWholeCharactersWithinTheirBytes) {
    struct Case {
        std::wstring text;
        long long bytes, room;
        std::wstring kept;
    } const cases[] = {
        {L"abc", 3, 3, L"abc"},
        {L"abc", 3, 2, L"ab"},
        {L"a\u00E9b", 4, 2, L"a"},
        {L"a\u00E9b", 4, 3, L"a\u00E9"},
        {L"\u20AC\U0001F600", 7, 6, L"\u20AC"},
        {L"\U0001F600x", 5, 4, L"\U0001F600"},
        {std::wstring(1, wchar_t(0xD800)) + L"ab", 2, 2, std::wstring(1, wchar_t(0xD800)) + L"ab"},
        {std::wstring(1, wchar_t(0x110000)) + L"a", 1, 0, std::wstring(1, wchar_t(0x110000))},
        {L"", 0, 0, L""},
    };
    for (Case const& c : cases) {
        // The cases rely on a wchar_t of 32 bits, where U+1F600 and even 0x110000 fit in one
        // element.
        const CString text(c.text.c_str());
        EXPECT_EQ(encodedLength(text), c.bytes);
        EXPECT_EQ(clipName(text, c.room), CString(c.kept.c_str()));
    }
    // Without a room argument the limit is 61,440 bytes: a name of exactly that length stays
    // whole, and one more letter is cut off again.
    const CString whole(std::string(61440, 'x').c_str());
    EXPECT_EQ(clipName(whole), whole);
    EXPECT_EQ(clipName(whole + "y"), whole);
}

// A bank from elsewhere may name itself with characters no UTF-8 writer writes: a lone surrogate
// (as CESU-8 writes it) or a code past U+10FFFF. Each of their bytes loads as U+FFFD, so the bank
// saves with the name it loaded with, character for character.
TEST(CAudioPresetTest, ABankNameLoadsAsItSavesAgain) {
    struct Case {
        std::string bytes;
        // One code per character: each byte that cannot be decoded gives a U+FFFD of its own, so
        // the 3 + 4 bytes of the second case become seven. The last case is the highest valid code
        // and stays a single character.
        std::vector<int> loaded;
    };
    // The literals are split after \x80 because a hex escape would otherwise take in the letters
    // c, d or e that follow as further digits.
    const Case cases[] = {
        {"ab\xED\xA0\x80" "cd\xF4\x90\x80\x80" "efgh",
         {'a', 'b', 0xFFFD, 0xFFFD, 0xFFFD, 'c', 'd', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 'e', 'f', 'g', 'h'}},
        {"\xED\xB0\x80\xF7\xBF\xBF\xBF", std::vector<int>(7, 0xFFFD)},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
    };
    auto codesOf = [](CString const& s) {
        std::vector<int> codes;
        for (int i = 0; i < s.getLength(); ++i)
            codes.push_back(s[i]);
        return codes;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The name's string field, then a bank of no presets.
        std::vector<unsigned char> record;
        // Writes the low byte first: the first case's length of 15 becomes 0F 00 00 00.
        auto u32 = [&](unsigned n) {
            for (int shift = 0; shift < 32; shift += 8)
                record.push_back((unsigned char)(n >> shift));
        };
        u32((unsigned)c.bytes.size());
        record.insert(record.end(), c.bytes.begin(), c.bytes.end());
        u32(0);
        CAudioPresetBank loaded;
        CMemoryReader r(record.data(), (int)record.size());
        ASSERT_EQ(loaded.importData(r), 0);
        EXPECT_EQ(codesOf(loaded.getName()), c.loaded);
        // The saved name is longer in bytes than the one read. The first case comes in as 15 bytes
        // and goes out as 29, eight letters and seven U+FFFD of three bytes each, yet has to load
        // as the same 15 characters.
        const auto saved = written([&](COutputStream& os) { return loaded.exportData(os); });
        CAudioPresetBank again;
        CMemoryReader back(saved.data(), (int)saved.size());
        ASSERT_EQ(again.importData(back), 0);
        EXPECT_EQ(codesOf(again.getName()), c.loaded);
    }
}

// Bytes that are no UTF-8 read as U+FFFD each, three bytes when written: a name of 20,481 of them
// in a preset or bank file from elsewhere keeps what fits a string field when written (a bank's
// 20,480 characters, a preset's 20,478 after its id "168a:"), and an item keyed so, which no
// parameter's name can be, is left out, so that the file saved from what was loaded loads again.
TEST(CAudioPresetTest, LongNamesFromFilesLoadAsTheFilesSavedFromThemDo) {
    // Written again, these characters would take 3 * 20,481 = 61,443 bytes, three more than the
    // 61,440 a string field holds. In the preset, "168a:" takes 5 bytes, so 20,478 characters
    // bring it to 61,439 and one more would not fit.
    const std::string invalid(20481, '\xFF');
    auto fffd = [](int n) { return CString(std::wstring(std::size_t(n), L'\uFFFD').c_str()); };
    const Record preset = Record()
                              .str(("168a:" + invalid).c_str())
                              .u32(3)
                              .str("a")
                              .u32(1)
                              .raw({6})
                              .str(invalid.c_str())
                              .u32(2)
                              .raw({8, 9})
                              .str("k")
                              .u32(1)
                              .raw({7});
    // A bank is its name, a count and the presets' records one after another, so the preset record
    // above can be appended unchanged.
    Record bank = Record().str(invalid.c_str()).u32(1);
    bank.raw(preset.data);
    // The names a preset or a bank loaded from the file has, its preset's item keys after them, and
    // the record it saves.
    using Names = std::vector<CString>;
    auto withKeys = [](Names names, CAudioPreset const& p) {
        for (auto const& node : p.items)
            names.push_back(node.key);
        return names;
    };
    struct Case {
        char const* what;
        int tag;
        Record record;
        // Loads the path into a new object, notes its names and exports it to the stream. If the
        // load fails, its error code is returned before names or the stream are touched.
        std::function<long(CString const&, Names&, COutputStream&)> loadAndSave;
        Names names;
    } const cases[] = {
        {"preset",
         PresetBlockTag,
         preset,
         [&](CString const& path, Names& names, COutputStream& os) {
             CAudioPreset p;
             if (long err = p.load(path)) return err;
             names = withKeys({p.name}, p);
             return p.exportData(os);
         },
         {CString("168a:") + fffd(20478), "a", "k"}},
        {"bank",
         BankBlockTag,
         bank,
         [&](CString const& path, Names& names, COutputStream& os) {
             CAudioPresetBank b;
             if (long err = b.load(path)) return err;
             names = withKeys({b.getName(), b[0].name}, b[0]);
             return b.exportData(os);
         },
         {fffd(20480), CString("168a:") + fffd(20478), "a", "k"}},
    };
    TempFolder dir;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Wraps the bare record in a compressed block with the case's tag, which is the form load
        // reads, and returns the path. Both rounds below go through it, so the file from elsewhere
        // and the saved one differ in their record alone.
        auto writeFile = [&](std::string const& name, std::vector<unsigned char> const& record) {
            CWriteSeqBuffer::ByteBuffer payload;
            payload.allocinit((int)record.size());
            std::memcpy(payload.data, record.data(), record.size());
            EXPECT_EQ(
                errorMessage(CFileWriter::writeCompressedFile(CString((dir / name).c_str()), payload, c.tag)),
                "");
            return CString((dir / name).c_str());
        };
        Names names;
        CWriteSeqBuffer saved(256);
        ASSERT_EQ(errorMessage(c.loadAndSave(writeFile("foreign", c.record.data), names, saved)), "");
        EXPECT_EQ(names, c.names);
        CWriteSeqBuffer::ByteBuffer bytes;
        saved.moveToBuffer(bytes);
        CWriteSeqBuffer again(256);
        // The second round starts from the bytes the first one exported; the moved buffer's
        // capacity is their count.
        const CString path =
            writeFile("saved", std::vector<unsigned char>(bytes.data, bytes.data + bytes.capacity));
        // What was saved already fits the field limit, so loading it must neither clip a name
        // further nor drop another item.
        ASSERT_EQ(errorMessage(c.loadAndSave(path, names, again)), "");
        EXPECT_EQ(names, c.names);
    }
}

// An item whose key, written, would not fit a string field is left out wherever it stands in the
// record, its bytes passed over, and the items around it keep theirs; a key that just fits (20,480
// bytes that are no UTF-8, 61,440 when written) is kept. Saved and loaded again, the preset holds
// the same items.
TEST(CAudioPresetTest, ItemsKeyedLongerThanAnyParameterNameAreLeftOut) {
    // Each of these bytes loads as U+FFFD and takes three bytes when written: 20,480 of them make
    // exactly the 61,440 a field holds, and 20,481 make 61,443.
    const std::string fits(20480, '\xFF'), tooLong(20481, '\xFF');
    using Items = std::vector<std::pair<std::string, std::vector<unsigned char>>>;
    struct Case {
        char const* what;
        Items record; // keys as the file holds them
        Items loaded; // keys as the preset holds them, in key order, a long one by its UTF-8 length
    } const cases[] = {
        {"alone", {{tooLong, {1, 2}}}, {}},
        {"first", {{tooLong, {1, 2}}, {"k", {3}}}, {{"k", {3}}}},
        {"between", {{"a", {4}}, {tooLong, {}}, {"k", {3}}}, {{"a", {4}}, {"k", {3}}}},
        {"last", {{"k", {3}}, {tooLong, {5, 6, 7}}}, {{"k", {3}}}},
        {"just fits", {{fits, {8}}, {"k", {3}}}, {{"k", {3}}, {"61440 bytes", {8}}}},
    };
    auto itemsOf = [](CAudioPreset const& p) {
        Items items;
        // Goes through the items in key order, which is why "k" comes before the long key in the
        // last case: its code is far below U+FFFD.
        for (auto const& node : p.items) {
            const std::string key = utf8Of(node.key);
            items.emplace_back(key.size() > 16 ? std::to_string(key.size()) + " bytes" : key,
                               bytesOf(node.value));
        }
        return items;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The count covers the item to be left out as well, so import has to read past that item
        // and still end with fewer items than the count says.
        Record record = Record().str("168a:P").u32((long long)c.record.size());
        for (auto const& [key, bytes] : c.record)
            record.str(key.c_str()).u32((long long)bytes.size()).raw(bytes);
        CAudioPreset p;
        CMemoryReader r = record.reader();
        ASSERT_EQ(errorMessage(p.importData(r)), "");
        EXPECT_EQ(itemsOf(p), c.loaded);
        const std::vector<unsigned char> saved = exported(p);
        CAudioPreset again;
        CMemoryReader back(saved.data(), (int)saved.size());
        ASSERT_EQ(errorMessage(again.importData(back)), "");
        EXPECT_EQ(itemsOf(again), c.loaded);
    }
    // A record that ends inside such an item's bytes fails, with the items read before it.
    const Record cut =
        Record().str("x").u32(2).str("k").u32(1).raw({3}).str(tooLong.c_str()).u32(4).raw({1, 2});
    CAudioPreset p;
    CMemoryReader r = cut.reader();
    // The item would have been dropped anyway, but its length says 4 where two bytes follow, and
    // passing over missing bytes is still an error.
    EXPECT_TRUE(isError(p.importData(r)));
    EXPECT_EQ(itemsOf(p), (Items{{"k", {3}}}));
}

// The order matters: each name is compared with the preset at the same index in the bank.
constexpr char const* FactoryNames[] = {"168a:Default",           "168a:Brighter and Bassy", "168a:Presence",
                                        "168a:Side Bass Removal", "168a:Mids Boost",         "168a:Lo-Fi",
                                        "168a:Ultra Bass Boost"};

// Converts linear factors to decibels rounded to hundredths: 0.5 gives 2000 * log10(0.5) =
// -602.06, rounded to -602 and divided to -6.02. Dividing a whole number by 100 gives the same
// double as the written literal, so the results can be compared for exact equality. The factors
// have to be above 0.
std::vector<double> dbOf(std::vector<double> const& linear) {
    std::vector<double> out;
    for (double v : linear)
        out.push_back(std::round(2000.0 * std::log10(v)) / 100.0);
    return out;
}

TEST(CAudioPresetTest, FactoryBankLoadsWithItsSevenPresets) {
    // Has to come first, because the bank is then loaded by its bare file name, without a path.
    test::enterProductResources();
    CAudioPresetBank bank;
    ASSERT_EQ(bank.load(CString("FactoryROM.cbf")), 0);
    EXPECT_EQ(std::string(bank.getName().getCStr()), "Bank");
    ASSERT_EQ(bank.getItemCount(), 7);
    // Every preset in the bank holds the same eleven keys. They are listed in ordinal order, in
    // which "group-names" precedes "grouping" because the hyphen sorts before the letters.
    const std::vector<std::string> itemKeys = {
        "io-params.group-names",       "io-params.grouping", "io-params.in-channel-names",
        "io-params.in-routing",        "io-params.ms-pairs", "io-params.out-routing",
        "io-params.show-all-channels", "modOutGain.gain",    "modOutGain.mute",
        "modOutGain.phaseinvert",      "modTamselZIZ.gains"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(std::string(bank[i].name.getCStr()), FactoryNames[i]);
        EXPECT_EQ(keysOf(bank[i]), itemKeys) << i;
    }

    // One row per preset, for group 0, in decibels. The number of elements belongs to the preset,
    // from 1 in the first to 16 in several others, so the comparison checks the lengths too.
    const std::vector<std::vector<double>> gains0 = {
        {0.00},
        {4.62, 4.62, 4.76, 4.33, 1.49, 0.50, -0.07, -0.36, -0.36, -0.21, 0.92, 1.92, 3.76, 5.04, 6.46, 7.60},
        {0.00, 0.00, 0.00, 0.00, 0.00, 0.00, -0.21, -0.21, 0.07, 0.07, 0.07, 0.50, 1.78, 4.05, 6.89, 4.19},
        {3.05, 2.63, 1.92, 1.49, 0.78, -0.07, -0.21, -0.21, 0.07, 0.07, 0.07, 0.64, 1.21, 2.20, 2.20, 2.63},
        {0.00, 0.00, 0.00, 0.00, 0.07, 0.36, 1.07, 1.92, 2.34, 1.21, 0.00, 0.00, 0.00},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.43, -1.42, -2.98, -6.25, -12.00},
        {10.72, 9.23, 3.83, 0.85}};
    for (int i = 0; i < 7; ++i) {
        DecodedItem g;
        ASSERT_TRUE(g.decode(bank[i].items[CString("modTamselZIZ.gains")], 0)) << i;
        EXPECT_EQ(g.definition, "audio.modMain.modTamselZIZ.gains");
        // The preset at index 3 is the one with a second group, whose values are checked further
        // down.
        EXPECT_EQ(g.storage.getGroupCount(), i == 3 ? 2 : 1) << i;
        EXPECT_EQ(dbOf(g.values(0)), gains0[i]) << i;
    }
    // Stored as linear factors: 6.02 dB is about 2.
    DecodedItem lofi;
    ASSERT_TRUE(lofi.decode(bank[5].items[CString("modTamselZIZ.gains")], 0));
    // The last gain of this preset is -12 dB, a factor of about 0.2512. The tolerance here is far
    // finer than the hundredths dbOf keeps, so it shows that the factor was stored without being
    // rounded.
    EXPECT_NEAR(lofi.values(0).back(), std::pow(10.0, -12.0 / 20.0), 1e-12);

    DecodedItem side;
    ASSERT_TRUE(side.decode(bank[3].items[CString("modTamselZIZ.gains")], 0));
    EXPECT_EQ(dbOf(side.values(1)),
              (std::vector<double>{-10.01, -8.73, -7.74, -5.89, -4.76, -3.48, -2.06, -0.64}));

    struct Expect {
        int preset;
        char const* key;
        std::vector<double> values;
    };
    const Expect numbers[] = {
        {0, "io-params.grouping", {0, 0, 1, 1, 2, 2, 3, 3}},
        {0, "io-params.in-routing", {1, 2, 0, 0, 0, 0, 0, 0}},
        {0, "io-params.out-routing", {1, 2, 0, 0, 0, 0, 0, 0}},
        {0, "io-params.ms-pairs", {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, "io-params.show-all-channels", {0}},
        {0, "modOutGain.gain", {1.0}},
        {0, "modOutGain.mute", {0}},
        {6, "modOutGain.phaseinvert", {0}},
        {3, "io-params.grouping", {0, 1, 1, 1, 1, 1, 1, 1}},
        {3, "io-params.ms-pairs", {1, 1, 0, 0, 0, 0, 0, 0}},
        {3, "io-params.show-all-channels", {1}},
        {4, "io-params.ms-pairs", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (Expect const& e : numbers) {
        DecodedItem d;
        ASSERT_TRUE(d.decode(bank[e.preset].items[CString(e.key)], 0)) << e.key;
        // The definition name inside the item is the item's key with "audio.modMain." in front of
        // it.
        EXPECT_EQ(d.definition, std::string("audio.modMain.") + e.key);
        EXPECT_EQ(d.values(0), e.values) << e.preset << " " << e.key;
    }
    DecodedItem names;
    ASSERT_TRUE(names.decode(bank[3].items[CString("io-params.group-names")], 1));
    EXPECT_EQ(names.texts(0), (std::vector<std::string>{"Mid", "Side", "3", "4", "5", "6", "7", "8"}));
    // Decoding into the same object a second time has to replace the earlier texts, so "Mid" and
    // "Side" give way to "1" and "2".
    ASSERT_TRUE(names.decode(bank[0].items[CString("io-params.group-names")], 1));
    EXPECT_EQ(names.texts(0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    DecodedItem channels;
    ASSERT_TRUE(channels.decode(bank[2].items[CString("io-params.in-channel-names")], 1));
    const auto texts = channels.texts(0);
    // Checked with ASSERT, since the lines below index up to element 15 and must not run on a
    // shorter list.
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[0], "L");
    EXPECT_EQ(texts[1], "R");
    EXPECT_EQ(texts[2], "IN3");
    EXPECT_EQ(texts[15], "IN16");
}

TEST(CAudioPresetTest, LoadChecksTheBlockTagAndTheSource) {
    test::enterProductResources();
    CAudioPreset p;
    // This file does load as a bank, so it is the kind of block that fails here. The two after it
    // have no source to read, one given as a bare name and one as an absolute path.
    EXPECT_TRUE(isError(p.load(CString("FactoryROM.cbf"))));
    EXPECT_TRUE(isError(p.load(CString("NoSuchResource.cpf"))));
    EXPECT_TRUE(isError(p.load(CString("/nonexistent/dir/preset.cpf"))));

    // A preset file round trip through the file system, and the same file read as a bank.
    p.name = "168a:File";
    p.items[CString("a")] = itemOf({4, 5});
    // The preset passes through two buffers: record takes the plain export, and block takes that
    // payload compressed and tagged, as it would stand in a file.
    CWriteSeqBuffer record(256), block(256);
    ASSERT_EQ(p.exportData(record), 0);
    CWriteSeqBuffer::ByteBuffer payload, file;
    record.moveToBuffer(payload);
    ASSERT_EQ(block.writeCompressedData(payload, PresetBlockTag), 0);
    block.moveToBuffer(file);
    // mkstemp replaces the Xs in place and opens the new file, so the path has to be a writable
    // array and holds the real name afterwards.
    char path[] = "/tmp/zek_preset_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // A short write would leave a damaged block and make the load below fail for the wrong reason,
    // so the full length is required.
    ASSERT_EQ(write(fd, file.data, (size_t)file.capacity), (ssize_t)file.capacity);
    close(fd);
    CAudioPreset back;
    EXPECT_EQ(back.load(CString(path)), 0);
    EXPECT_EQ(back.name, p.name);
    EXPECT_EQ(bytesOf(back.items[CString("a")]), (std::vector<unsigned char>{4, 5}));
    CAudioPresetBank bank;
    // The file is intact and has just loaded as a preset, so it is the preset's tag that makes the
    // bank refuse it.
    EXPECT_TRUE(isError(bank.load(CString(path))));
    std::remove(path);
}

} // namespace
} // namespace zek::test::audio_preset_test

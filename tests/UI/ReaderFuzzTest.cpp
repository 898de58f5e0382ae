// The editor's readers fed mutants of well-formed input in-process: preset and bank files,
// colour-scheme records, CSV files, image sets and fonts. Each mutant either loads or is
// refused with an error; none crashes, reads outside its bytes or hangs (the sanitizers watch).
// Each reader runs until ZEK_FUZZ_MUTANTS mutants (default 3000) or ZEK_FUZZ_SECONDS seconds
// (default 4) have passed, whichever comes first; ZEK_FUZZ_SEED picks other mutants.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CAudioPreset.h"
#include "CCSVTable.h"
#include "CWriteSeqBuffer.h"
#include "Core/LogCapture.h"
#include "Other/ImageSetTestSupport.h"
#include "UI/ColorSchemeTestSupport.h"
#include "ZekTestErrors.h"
#include "ZekTestMutate.h"

namespace zek::test::reader_fuzz_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(CWriteSeqBuffer& out) {
    CString::ByteBuffer buffer;
    out.moveToBuffer(buffer);
    return Bytes(buffer.data, buffer.data + buffer.capacity);
}

void writeBytes(std::string const& path, Bytes const& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), long(bytes.size()));
}

// A file of one compressed block around the payload, as the preset manager writes it: mutants
// of the payload reach the record reader past the block's checks.
Bytes blockFile(Bytes const& payload, int tag) {
    CString::ByteBuffer data;
    data.allocinit(int(payload.size()));
    if (!payload.empty()) std::memcpy(data.data, payload.data(), payload.size());
    CWriteSeqBuffer out(256);
    EXPECT_EQ(out.writeCompressedData(data, tag), 0);
    return bytesOf(out);
}

TEST(ReaderFuzzTest, PresetAndBankFiles) {
    ScopedCaptureConsole quiet;
    std::vector<Bytes> presets, banks;
    for (CAudioPresetBank const& bank : shippedSchemes()) {
        CWriteSeqBuffer out(4096);
        ASSERT_EQ(bank.exportData(out), 0);
        banks.push_back(bytesOf(out));
        for (CAudioPreset const& preset : bank.presets) {
            CWriteSeqBuffer one(4096);
            ASSERT_EQ(preset.exportData(one), 0);
            presets.push_back(bytesOf(one));
        }
    }
    ASSERT_FALSE(presets.empty());
    TempFolder folder;
    const std::string path = folder / "fuzz.preset";
    // Most mutants damage the record inside a sound block, some the whole file. What loaded, or
    // the part of it read before damage, writes out again.
    int round = 0;
    auto files = [&]<class T>(T, std::vector<Bytes> const& seeds, int tag) {
        return fuzz(seeds, [&](Bytes const& mutant) {
            writeBytes(path, ++round % 8 ? blockFile(mutant, tag) : mutant);
            T record;
            const long err = record.load(CString(path.c_str()));
            freeErrorCode(err);
            CWriteSeqBuffer again(256);
            EXPECT_EQ(record.exportData(again), 0);
            return err == 0;
        });
    };
    const FuzzCount presetCount = files(CAudioPreset(), presets, PresetBlockTag);
    EXPECT_GT(presetCount.loaded, 0);
    EXPECT_LT(presetCount.loaded, presetCount.mutants);
    const FuzzCount bankCount = files(CAudioPresetBank(), banks, BankBlockTag);
    EXPECT_LT(bankCount.loaded, bankCount.mutants);
}

using SchemeFuzzTest = PaletteTreeTest;

TEST_F(SchemeFuzzTest, ColourSchemeRecords) {
    ScopedCaptureConsole quiet;
    CObject* holder = make(root, "a");
    ASSERT_EQ("", errorLines(holder->loadXMLData(CString("PaletteTest.xml"), false)));
    auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("a.palette")));
    ASSERT_NE(palette, nullptr);
    std::vector<Bytes> seeds;
    for (CAudioPresetBank const& bank : shippedSchemes())
        for (CAudioPreset const& preset : bank.presets) {
            const CAppData::ByteBuffer record = schemeRecord(preset);
            seeds.emplace_back(record.data, record.data + record.capacity);
        }
    ASSERT_FALSE(seeds.empty());
    const FuzzCount count = fuzz(seeds, [&](Bytes const& mutant) {
        // Damage is logged and what was read before it applied: the call itself succeeds.
        EXPECT_EQ("", errorLines(palette->applyScheme(mutant.data(), int(mutant.size()))));
        palette->findColor(CString("Border"), 0.5);
        CWriteSeqBuffer out(256);
        EXPECT_EQ(palette->writeScheme(out), 0);
        return true;
    });
    EXPECT_GT(count.mutants, 0);
}

TEST(ReaderFuzzTest, CSVFiles) {
    const std::vector<Bytes> seeds = [] {
        std::vector<Bytes> out;
        for (std::string const& text : {
                 std::string("# frequency, gain\r\n20,-3.5\r\n1000,\"2,5\"\r\n20000;6\r\n"),
                 std::string("50,4,1,0.5,peak\n500,-4,1,0,\"shelf \"\"low\"\"\"\n\xEF\xBB\xBF" "5000,1\n"),
                 std::string("\xC3\xA9t\xC3\xA9,\xF0\x9F\x98\x80\r\"open,\n,,;;\n"),
             })
            out.emplace_back(text.begin(), text.end());
        return out;
    }();
    TempFolder folder;
    const std::string path = folder / "fuzz.csv";
    const FuzzCount count = fuzz(seeds, [&](Bytes const& mutant) {
        writeBytes(path, mutant);
        CCSVTable table;
        const bool read = table.loadFromFile(CString(path.c_str()));
        // What was read writes out and reads back to as many rows.
        const CString::ByteBuffer text = table.getAsString().convertToUTF8();
        writeBytes(path, Bytes(text.data, text.data + text.capacity - 1));
        CCSVTable again;
        EXPECT_TRUE(again.loadFromFile(CString(path.c_str())));
        EXPECT_LE(again.getRowCount(), table.getRowCount());
        return read;
    });
    EXPECT_GT(count.loaded, 0);
}

// Loads each mutant into a fresh set of type T, both lent and copied, and uses everything it holds.
template <class T> FuzzCount fuzzDataSet(Bytes const& seed, std::function<void(T&)> const& use) {
    return fuzz({seed}, [&](Bytes const& mutant) {
        bool loaded = false;
        for (bool lent : {true, false}) {
            T set;
            loaded = errorMessage(loadFrom(set, mutant, lent)).empty();
            touchEveryPixel(set);
            use(set);
            storedBytes(set);
        }
        return loaded;
    });
}

TEST(ReaderFuzzTest, ImageSets) {
    const FuzzCount count = fuzzDataSet<CImageSet>(setBytes(imageSetFixture()), [](CImageSet& set) {
        set.getRangeStartIndex(CString("Pushed"));
        set.getImage(11);
    });
    EXPECT_GT(count.loaded, 0);
    EXPECT_LT(count.loaded, count.mutants);
}

TEST(ReaderFuzzTest, Fonts) {
    const FuzzCount count = fuzzDataSet<CFont>(fontBytes(fontFixture()), [](CFont& font) {
        font.getAdvance('A', 1.0);
        font.getLineHeight(1.25);
    });
    EXPECT_GT(count.loaded, 0);
    EXPECT_LT(count.loaded, count.mutants);
}

} // namespace
} // namespace zek::test::reader_fuzz_test

#include "CCSVTable.h"
#include "CTextReaderLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ZekTestEnv.h"
#include "ZekTestErrors.h"
#include "ZekTestMemory.h"

namespace zek::test::csv_table_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string utf8(CString const& s) {
    const CString::ByteBuffer b = s.convertToUTF8();
    return reinterpret_cast<char const*>(b.data);
}

CString fromUTF8(std::string const& s) {
    CString c;
    c.assignUTF8(reinterpret_cast<unsigned char const*>(s.c_str()));
    return c;
}

void writeFile(std::string const& path, std::string const& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

Rows rowsOf(CCSVTable const& table) {
    Rows out;
    for (int r = 0; r < table.getRowCount(); ++r) {
        out.emplace_back();
        for (int c = 0; c < table.rows[r].getCount(); ++c)
            out.back().push_back(utf8(table.getValue(r, c)));
    }
    return out;
}

CCSVTable tableOf(Rows const& rows) {
    CCSVTable table;
    for (auto const& cells : rows) {
        const int r = table.addRow();
        for (size_t c = 0; c < cells.size(); ++c)
            table.addValue(r, (int)c, fromUTF8(cells[c]));
    }
    return table;
}

Rows load(TempFolder const& dir, std::string const& bytes, bool* ok = nullptr) {
    writeFile(dir / "t.csv", bytes);
    CCSVTable table;
    const bool loaded = table.loadFromFile((dir / "t.csv").c_str());
    if (ok) *ok = loaded;
    return rowsOf(table);
}

// What the table writes, and what reading that text back gives.
TEST(CCSVTableTest, WritesAndReadsBack) {
    const std::string smile = "\xF0\x9F\x98\x80"; // outside the 16-bit range
    struct Case {
        Rows rows;
        std::string text;
        Rows back;
    } cases[] = {
        {{{"a,1", "b\"c"}}, "\"a,1\",\"b\"\"c\"\r\n", {{"a,1", "b\"c"}}},
        {{{"x", "", "#y"}}, "x,,\"#y\"\r\n", {{"x", "", "#y"}}},
        {{{" 5 ", " ;q "}}, " 5 ,\" ;q \"\r\n", {{"5", ";q"}}},
        {{{"a\nb", "c"}}, "a\nb,c\r\n", {{"a"}, {"b", "c"}}},
        {{{"1", "2"}, {}, {"3"}}, "1,2\r\n\r\n3\r\n", {{"1", "2"}, {"3"}}},
        {{{"\"\"", "semi;colon"}}, "\"\"\"\"\"\",\"semi;colon\"\r\n", {{"\"\"", "semi;colon"}}},
        {{{smile + "\xC3\xA9", "k"}}, smile + "\xC3\xA9,k\r\n", {{smile + "\xC3\xA9", "k"}}},
        {{}, "", {}},
    };
    TempFolder dir;
    for (auto const& c : cases) {
        const std::string text = utf8(tableOf(c.rows).getAsString());
        EXPECT_EQ(text, c.text);
        bool ok = false;
        EXPECT_EQ(load(dir, text, &ok), c.back) << text;
        EXPECT_TRUE(ok);
    }
}

// Long texts are written and read with work in proportion to their length. A string grows by a
// few characters at a time, so a text appended to row by row, or a line character by character,
// used to be allocated again for every few characters.
TEST(CCSVTableTest, LongTextsCostWorkInProportionToTheirLength) {
    CCSVTable table;
    for (int r = 0; r < 20000; ++r) {
        const int row = table.addRow();
        table.addValue(row, 0, CString::itos(20 + r));
        table.addValue(row, 1, "-3.25");
        table.addValue(row, 2, "a;b");
    }
    std::string text;
    {
        ScopedSystemAllocCount count;
        const CString written = table.getAsString();
        EXPECT_LE(count.getBytes(), 8u * std::size_t(written.getLength()));
        text = utf8(written);
    }
    EXPECT_EQ(text.substr(0, 24), "20,-3.25,\"a;b\"\r\n21,-3.25");

    struct Case {
        char const* name;
        std::string bytes;
        int rows;
        int firstRowCells;
    };
    const std::string wideCell = std::string(100000, 'x') + "\xC3\xA9" + std::string(100000, 'y');
    const Case cases[] = {
        {"the table", text, 20000, 3},
        {"a line of commas", std::string(200000, ',') + "\n", 1, 200001},
        {"one long cell", wideCell, 1, 1},
    };
    TempFolder dir;
    for (Case const& c : cases) {
        writeFile(dir / "long.csv", c.bytes);
        CCSVTable read;
        ScopedSystemAllocCount count;
        ASSERT_TRUE(read.loadFromFile((dir / "long.csv").c_str())) << c.name;
        // The rows and cells themselves take up to some hundred bytes per byte of a line of
        // empty cells; growing the line a few bytes at a time took thousands.
        EXPECT_LE(count.getBytes(), 256u * c.bytes.size()) << c.name;
        ASSERT_EQ(read.getRowCount(), c.rows) << c.name;
        EXPECT_EQ(read.rows[0].getCount(), c.firstRowCells) << c.name;
    }
}

// Each text gives its rows, or is refused and gives none. "," and ";" both stand between cells,
// in one line too.
TEST(CCSVTableTest, ReadsLines) {
    auto utf16 = [](std::string const& text, bool bigEndian, bool mark) {
        std::string out = !mark ? "" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : text)
            out += bigEndian ? std::string(1, '\0') + c : c + std::string(1, '\0');
        return out;
    };
    struct Case {
        std::string text;
        Rows rows;
        bool ok = true;
    } cases[] = {
        {"1;2,3 # more\n", {{"1", "2", "3"}}},
        // A comma in quotes or in a comment stands between no cells.
        {"20;1.5\n20,1.5\n20;\"1,5\"\n20;1.5 # a, b\n\"a,b\";c\n",
         {{"20", "1.5"}, {"20", "1.5"}, {"20", "1,5"}, {"20", "1.5"}, {"a,b", "c"}}},
        {"# a;b,c\nf;g\n20,1\n20;-3,75\n20,5;1\n",
         {{"f", "g"}, {"20", "1"}, {"20", "-3", "75"}, {"20", "5", "1"}}},
        {"\n   \n# note\n,\n", {{"", ""}}},
        // The last line counts without its line feed.
        {"1,2\n3,4", {{"1", "2"}, {"3", "4"}}},
        {"1,2\r\n3,4\r", {{"1", "2"}, {"3", "4"}}},
        {"\"open, never closed\n2\n", {{"open, never closed"}, {"2"}}},
        {"a\"b\"c,d\n", {{"abc", "d"}}},
        {"\xEF\xBB\xBFx\n", {{"\xEF\xBB\xBFx"}}},
        // Latin-1 letters are no UTF-8: each reads as U+FFFD, and the line ends after them stay.
        {"caf\xE9\r\n1,d\xE9j\xE0\n2\n", {{"caf\xEF\xBF\xBD"}, {"1", "d\xEF\xBF\xBDj\xEF\xBF\xBD"}, {"2"}}},
        // Sequences cut short by a line end and by the end of the file.
        {"a\xE2\x82\nb,\xF0\x9F\x98", {{"a\xEF\xBF\xBD"}, {"b", "\xEF\xBF\xBD"}}},
        {"\xC3", {{"\xEF\xBF\xBD"}}},
        {"", {}},
        // A zero byte would end the file in silence, the rows after it lost.
        {std::string("1,2\n3,4") + '\0' + "\n5,6\n7,8\n", {}, false},
        {std::string("1,2\n3,4\n5,6\n7,8") + '\0', {}, false},
        {"a\xC0\x80"
         "b\n",
         {{"a\xEF\xBF\xBD\xEF\xBF\xBD"
           "b"}}}, // an overlong zero is none
        // UTF-16 text holds zero bytes.
        {utf16("20,1\r\n200,2\r\n", false, true), {}, false},
        {utf16("20,1\r\n200,2\r\n", true, true), {}, false},
        {utf16("20,1\r\n200,2\r\n", false, false), {}, false},
        {utf16("20,1\r\n200,2\r\n", true, false), {}, false},
    };
    TempFolder dir;
    for (auto const& c : cases) {
        bool ok = false;
        EXPECT_EQ(load(dir, c.text, &ok), c.rows) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(CCSVTableTest, MissingFileLeavesTheTableAlone) {
    TempFolder dir;
    CCSVTable table = tableOf({{"keep"}});
    EXPECT_FALSE(table.loadFromFile((dir / "none.csv").c_str()));
    EXPECT_EQ(rowsOf(table), (Rows{{"keep"}}));
}

TEST(CCSVTableTest, SortsByNumber) {
    CCSVTable table = tableOf({{"3"}, {"x"}, {"1,5"}, {"-2", "a"}, {}});
    auto firsts = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < table.getRowCount(); ++r)
            out.push_back(utf8(table.getValue(r, 0)));
        return out;
    };
    table.sortBy(0, true);
    auto got = firsts();
    // "x" and the empty row both count as 0; their order is open.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "-2");
    EXPECT_EQ(std::min(got[1], got[2]) + "|" + std::max(got[1], got[2]), "|x");
    EXPECT_EQ(got[3], "1,5");
    EXPECT_EQ(got[4], "3");
    EXPECT_EQ(utf8(table.getValue(0, 1)), "a");
    table.sortBy(0, false);
    got = firsts();
    EXPECT_EQ(got.front(), "3");
    EXPECT_EQ(got.back(), "-2");
}

TEST(CCSVTableTest, IgnoresCellsOutsideTheTable) {
    CCSVTable table;
    table.addValue(0, 0, "lost");
    const int r = table.addRow();
    table.addValue(r, -1, "lost");
    table.addValue(r, 2, "c");
    EXPECT_EQ(rowsOf(table), (Rows{{"", "", "c"}}));
    EXPECT_TRUE(table.getValue(1, 0).isEmpty());
    EXPECT_TRUE(table.getValue(0, 5).isEmpty());
}

// Random cells of the characters that matter survive writing and reading.
TEST(CCSVTableTest, RandomTablesRoundTrip) {
    const std::vector<std::string> pieces = {"a", "7", ",", ";", "\"", "#", " ", "\xC3\xA9", "\xF0\x9F\x8E\xB5", "\t"};
    std::mt19937 rng(54);
    TempFolder dir;
    for (int round = 0; round < 200; ++round) {
        Rows rows(1 + rng() % 4);
        for (auto& cells : rows) {
            cells.resize(1 + rng() % 4);
            for (auto& cell : cells) {
                const int n = (int)(rng() % 6);
                for (int k = 0; k < n; ++k)
                    cell += pieces[rng() % pieces.size()];
                cell = utf8(fromUTF8(cell).trim());
            }
        }
        // A row of one empty cell writes an empty line, which reads as no row.
        std::erase_if(rows, [](auto const& cells) { return cells.size() == 1 && cells[0].empty(); });
        const std::string text = utf8(tableOf(rows).getAsString());
        ASSERT_EQ(load(dir, text), rows) << text;
    }
}

// Damaged files load without faults, or are refused, and every row they give has a cell.
TEST(CCSVTableTest, MutatedFilesLoad) {
    const std::string good = utf8(tableOf({{"100", "3"}, {"1000", "-2", "\"q\""}, {"# x", "\xC3\xA9"}}).getAsString());
    std::mt19937 rng(7);
    TempFolder dir;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        for (int k = 0; k < 1 + (int)(rng() % 4); ++k) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 3) {
            case 0: bytes[at] = (char)(rng() % 256); break;
            case 1: bytes.erase(at, 1 + rng() % 3); break;
            default: bytes.insert(at, 1, "\"\n\0,\xF0"[rng() % 5]); break;
            }
            if (bytes.empty()) bytes.assign(1, '\xF0');
        }
        bool ok = false;
        for (auto const& cells : load(dir, bytes, &ok))
            EXPECT_FALSE(cells.empty());
        // A zero byte refuses the file.
        EXPECT_EQ(ok, bytes.find('\0') == std::string::npos);
    }
}

// The decoders refill their buffer in place; characters split across refills
// arrive whole, and a zero character ends the data.
TEST(CCSVTableTest, LineReadersDecodeAcrossRefills) {
    std::u32string text = U"ab\u00E9\U0001F3B5z\nline two\r\nend";
    auto encode = [&](int enc) {
        std::string out;
        for (char32_t c : text) {
            if (enc == CTextReaderLine::EncodingUTF8)
                out += utf8(CString(std::wstring(1, (wchar_t)c).c_str()));
            else if (enc == CTextReaderLine::EncodingASCII)
                out += (char)(c & 0xFF);
            else if (enc == CTextReaderLine::Encoding16) {
                const uint16_t v = (uint16_t)c;
                out.append(reinterpret_cast<char const*>(&v), 2);
            } else
                out.append(reinterpret_cast<char const*>(&c), 4);
        }
        return out;
    };
    TempFolder dir;
    for (int enc : {0, 1, 2, 3}) {
        for (int bufferSize : {5, 7, 16384}) {
            writeFile(dir / "t.txt", encode(enc) + std::string(4, '\0') + "after");
            CTextReaderLine reader;
            reader.setEncoding(enc, bufferSize);
            ASSERT_EQ(errorMessage(reader.open((dir / "t.txt").c_str())), "");
            std::vector<std::pair<std::u32string, int>> lines;
            for (int guard = 0; guard < 10; ++guard) {
                CString line;
                int terminator = -1;
                ASSERT_EQ(errorMessage(reader.readLine(line, terminator)), "");
                std::u32string got;
                for (int i = 0; i < line.getLength(); ++i)
                    got += (char32_t)line[i];
                lines.emplace_back(got, terminator);
                if (terminator == 0) break;
            }
            const char32_t bmp = enc == 1 ? U'\U0001F3B5' & 0xFF : enc == 2 ? U'\U0001F3B5' & 0xFFFF : U'\U0001F3B5';
            std::u32string first = U"ab\u00E9";
            first += bmp;
            first += U"z";
            const std::vector<std::pair<std::u32string, int>> expected = {
                {first, 10}, {U"line two", 10}, {U"end", 0}};
            EXPECT_EQ(lines, expected) << "encoding " << enc << ", buffer " << bufferSize;
        }
    }
}

} // namespace
} // namespace zek::test::csv_table_test

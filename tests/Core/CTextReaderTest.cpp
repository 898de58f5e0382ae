/*
 * Pins down a text reader that works in layers. The lowest, readNextChar, decodes units into
 * character codes, tracks line and position, skips leading blanks and drops line ends while lines
 * are joined. On top of it readChar removes comments and resolves escapes, and parseId and
 * parseStr build identifiers and strings from its results. Code 0 means the end of the text, and
 * failures come back as error codes whose text is the message followed by location lines,
 * innermost first. Those location numbers are compared literally, so the expectations must follow
 * when the reported numbers change.
 */
#include "CTextReader.h"
#include "ZekTestErrors.h"

#include "CErrorCode.h"
#include "CFileReader.h"
#include "CMemoryReader.h"

#include <gtest/gtest.h>

#include "ZekTestEnv.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zek::text_reader_test {
namespace {

using test::errorLines;

// The stream object is local and gone when this returns, so the reader must not need it after
// open. The length comes from strlen, which is why a text with a zero character inside has to be
// opened by hand. A failed ASSERT here leaves just this helper, not the calling test.
void openText(CTextReader& reader, char const* text, bool joinLines = true) {
    CMemoryReader memory(reinterpret_cast<unsigned char const*>(text), (int)std::strlen(text));
    ASSERT_EQ(0, reader.open(memory, "t.txt"));
    reader.setJoinLines(joinLines);
}

// One character together with the reader's line and position right after it was delivered; both
// count from 1.
struct Delivered {
    int code;
    int line;
    int pos;
};

// Characters of readChar up to the end, or the first error's lines.
std::vector<int> readAll(CTextReader& reader, std::string* error = nullptr) {
    std::vector<int> out;
    for (;;) {
        int c = 0;
        // Characters read before the failure are still returned, so a test can check how far the
        // reader got. Without a string to fill, the error code has to be freed here.
        if (long err = reader.readChar(c)) {
            if (error)
                *error = errorLines(err);
            else
                freeErrorCode(err);
            return out;
        }
        if (c == 0) return out;
        out.push_back(c);
    }
}

// The cast keeps bytes above 127 from turning into negative codes where char is signed.
std::vector<int> codes(char const* s) {
    std::vector<int> out;
    for (; *s; ++s)
        out.push_back((unsigned char)*s);
    return out;
}

TEST(CTextReaderTest, SkipsLeadingBlanksAndCountsTabsToMultiplesOfFour) {
    CTextReader reader;
    openText(reader, "  a\n\tb\n  \t c d\r\n");
    std::vector<Delivered> got;
    for (int c; (c = reader.readNextChar()) != 0;)
        got.push_back({c, reader.line, reader.pos});
    // Line ends are dropped by default; blanks inside a line are kept.
    const std::vector<Delivered> expected = {{'a', 1, 3}, {'b', 2, 5}, {'c', 3, 6}, {' ', 3, 7}, {'d', 3, 8}};
    // Must stop the test on a mismatch, because the loop below indexes both vectors with one
    // counter.
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(expected[i].code, got[i].code) << i;
        EXPECT_EQ(expected[i].line, got[i].line) << i;
        EXPECT_EQ(expected[i].pos, got[i].pos) << i;
    }
}

TEST(CTextReaderTest, DeliversLineEndsWhenNotJoiningAndDropsCarriageReturns) {
    CTextReader reader;
    openText(reader, "a\r\n  b\n", false);
    EXPECT_EQ('a', reader.readNextChar());
    EXPECT_EQ(1, reader.charAtLineStart);
    EXPECT_EQ('\n', reader.readNextChar());
    EXPECT_EQ(1, reader.line);
    EXPECT_EQ(3, reader.pos);
    EXPECT_EQ('b', reader.readNextChar());
    EXPECT_EQ(2, reader.line);
    EXPECT_EQ(3, reader.pos);
    // Skipped blanks do not count as content: 'b' is the first character delivered on its line and
    // so is still at the line start.
    EXPECT_EQ(1, reader.charAtLineStart);
    EXPECT_EQ('\n', reader.readNextChar());
    EXPECT_EQ(0, reader.readNextChar());
    // Reading past the end is allowed and keeps returning 0.
    EXPECT_EQ(0, reader.readNextChar());
}

TEST(CTextReaderTest, DecodesUtf8AndStopsAtAZeroCharacter) {
    const unsigned char text[] = {'x', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'y', 0, 'z'};
    CMemoryReader memory(text, (int)sizeof text);
    CTextReader reader;
    ASSERT_EQ(0, reader.open(memory, "u.txt"));
    EXPECT_EQ('x', reader.readNextChar());
    EXPECT_EQ(233, reader.readNextChar());
    EXPECT_EQ(8364, reader.readNextChar());
    // Positions count characters, not bytes: the euro sign ends at byte 6 but is the third
    // character.
    EXPECT_EQ(3, reader.pos);
    EXPECT_EQ('y', reader.readNextChar());
    EXPECT_EQ(0, reader.readNextChar());
    EXPECT_EQ(0, reader.readNextChar()); // the text stays ended
}

// Whether '/' opens a comment shows only in the character after it, so the reader has to look at
// 'b' first. The position must nevertheless be that of the slash, 2, and 'b' must then arrive with
// 3.
TEST(CTextReaderTest, SlashThatOpensNoCommentKeepsItsPosition) {
    CTextReader reader;
    openText(reader, "a/b");
    int c = 0;
    ASSERT_EQ(0, reader.readChar(c));
    EXPECT_EQ('a', c);
    ASSERT_EQ(0, reader.readChar(c));
    EXPECT_EQ('/', c);
    EXPECT_EQ(2, reader.pos);
    ASSERT_EQ(0, reader.readChar(c));
    EXPECT_EQ('b', c);
    EXPECT_EQ(3, reader.pos);
}

// A text, the line mode it is read in, and the characters that should remain.
struct CommentCase {
    char const* text;
    bool joinLines;
    char const* expected;
};

TEST(CTextReaderTest, RemovesComments) {
    const CommentCase cases[] = {
        {"/* note */   y", true, "y"}, {"x/* a\n b **/z", true, "xz"},
        {"a // rest\nb", true, "a b"}, {"a // rest\nb", false, "a b"},
        {"a//\nb", false, "ab"},       {"//$ special line\nz", true, "z"},
        {"p/\nq", false, "p/\nq"},     {"a/", true, "a/"},
    };
    for (CommentCase const& cc : cases) {
        CTextReader reader;
        openText(reader, cc.text, cc.joinLines);
        std::string error;
        EXPECT_EQ(codes(cc.expected), readAll(reader, &error)) << cc.text;
        // An empty error string tells a regular end of text from a failure that happened to
        // deliver the same characters.
        EXPECT_EQ("", error) << cc.text;
    }
}

TEST(CTextReaderTest, UnfinishedBlockCommentFailsAtItsSlash) {
    CTextReader reader;
    openText(reader, "ab\n  /* never closed\n");
    std::string error;
    readAll(reader, &error);
    EXPECT_EQ("Unfinished comment (file 't.txt', line 2, pos 3).\n"
              "/derize/Sources/Core/CTextReader( 353 )\n"
              "/derize/Sources/Core/CTextReader( 28 )\n",
              error);
}

// Collects the rest of a "//$" line. It reads with readNextChar, which removes no comments, so the
// "//x" inside the block is kept as text.
class CSpecialReader : public CTextReader {
public:
    std::string seen;
    long processSpecialBlock() override {
        // Relies on line ends being delivered during the handler although the test joins lines;
        // otherwise the loop would run on and swallow the 'b' of the next line. The line end
        // itself is consumed here.
        for (int c; (c = readNextChar()) != '\n' && c != 0;)
            seen.push_back((char)c);
        return 0;
    }
};

TEST(CTextReaderTest, SpecialBlockGoesToTheVirtualHandler) {
    CSpecialReader reader;
    openText(reader, "a\n//$ run //x\nb");
    EXPECT_EQ(codes("ab"), readAll(reader));
    EXPECT_EQ(" run //x", reader.seen);
}

// On a failing case, expected holds the characters delivered before the error. Codes are ints
// because values such as 0x1F600 do not fit a char.
struct EscapeCase {
    char const* text;
    bool joinLines;
    std::vector<int> expected;
    char const* error; // first line of the error, or null
};

TEST(CTextReaderTest, ResolvesEscapes) {
    const EscapeCase cases[] = {
        {"\\x41z", true, {'A', 'z'}, nullptr},
        {"\\u00e9", true, {233}, nullptr},
        {"\\U0001F600", true, {0x1F600}, nullptr},
        {"\\b\\n\\r\\t", true, {8, 10, 13, 9}, nullptr},
        {"\\\\\\\"\\/\\q", true, {'\\', '"', '/', 'q'}, nullptr},
        {"\\xFFFFFFFF1", true, {(int)0xFFFFFFF1u}, nullptr}, // 32-bit wrap-around
        {"a\\\nb\nc", false, {'a', 'b', '\n', 'c'}, nullptr},
        {"a\\ \nb", false, {'a', 'b'}, nullptr},
        {"a\\\t  \n  b\nc", false, {'a', ' ', ' ', 'b', '\n', 'c'}, nullptr},
        {"\\u12\"", true, {}, "Invalid hexadecimal value (file 't.txt', line 1, pos 1)."},
        {"x\\xg", true, {'x'}, "Empty hexadecimal value (file 't.txt', line 1, pos 2)."},
        {"ab\\", true, {'a', 'b'}, "Premature end of file (file 't.txt', line 1, pos 3)."},
    };
    for (EscapeCase const& ec : cases) {
        CTextReader reader;
        openText(reader, ec.text, ec.joinLines);
        std::string error;
        EXPECT_EQ(ec.expected, readAll(reader, &error)) << ec.text;
        if (ec.error)
            EXPECT_EQ(std::string(ec.error) + "\n", error.substr(0, error.find('\n') + 1)) << ec.text;
        else
            EXPECT_EQ("", error) << ec.text;
    }
}

TEST(CTextReaderTest, EscapeErrorsCarryTheirLocationLines) {
    const std::pair<char const*, char const*> cases[] = {
        {"\\xg", "( 430 )\n/derize/Sources/Core/CTextReader( 125 )\n"},
        {"\\u12\"", "( 440 )\n/derize/Sources/Core/CTextReader( 131 )\n"},
        {"\\U0001F60", "( 440 )\n/derize/Sources/Core/CTextReader( 137 )\n"},
        {"\\", "( 88 )\n"},
    };
    for (auto const& [text, tail] : cases) {
        CTextReader reader;
        openText(reader, text);
        std::string error;
        readAll(reader, &error);
        // Without this check a shorter text would wrap the unsigned subtraction below and make
        // substr throw.
        ASSERT_GE(error.size(), std::strlen(tail)) << text;
        EXPECT_EQ(tail, error.substr(error.size() - std::strlen(tail))) << text;
    }
}

TEST(CTextReaderTest, EscapedBackslashBeforeQuoteAndHexEndPushedBack) {
    CTextReader reader;
    // The 'g' has to be read to know that the number ended, then given back. It arrives at the
    // next call with its own position 4, after the backslash, the 'x' and the '4'.
    openText(reader, "\\x4g");
    int c = 0;
    ASSERT_EQ(0, reader.readChar(c));
    EXPECT_EQ(4, c);
    EXPECT_EQ(1, reader.lastEscaped);
    ASSERT_EQ(0, reader.readChar(c));
    EXPECT_EQ('g', c);
    EXPECT_EQ(4, reader.pos);
    // The flag describes the last character alone, so an ordinary one clears it.
    EXPECT_EQ(0, reader.lastEscaped);
}

TEST(CTextReaderTest, ParseIdReadsIdentifiersWithExtraCharacters) {
    CTextReader reader;
    openText(reader, "  my-name rest_2\nnext");
    CString id;
    CTextAnchor anchor;
    // The '-' is admitted as an extra identifier character for this call; the next call passes 0
    // and accepts plain identifiers.
    ASSERT_EQ(0, reader.parseId(id, &anchor, '-', 0));
    EXPECT_EQ(CString("my-name"), id);
    EXPECT_EQ(1, anchor.line);
    EXPECT_EQ(3, anchor.pos);
    // The anchor points at the reader's own name string instead of copying it, so it must not be
    // used after the reader is gone.
    EXPECT_EQ(&reader.fileName, anchor.fileName);
    ASSERT_EQ(0, reader.parseId(id, nullptr, 0, 0));
    EXPECT_EQ(CString("rest_2"), id);
    // The line end after an identifier is consumed while lines are joined.
    ASSERT_EQ(0, reader.parseId(id, &anchor, 0, 0));
    // The line end separates "rest_2" from "next" although lines are joined; otherwise the two
    // would have merged into one identifier.
    EXPECT_EQ(CString("next"), id);
    EXPECT_EQ(2, anchor.line);
    EXPECT_EQ(1, reader.joinLines);
    EXPECT_EQ(1, reader.skipNextLineEnd);
}

// With line ends delivered, the one that stops the identifier is left for the caller.
TEST(CTextReaderTest, ParseIdLeavesTheLineEndWhenLinesAreNotJoined) {
    CTextReader reader;
    openText(reader, "abc\ndef", false);
    CString id;
    ASSERT_EQ(0, reader.parseId(id, nullptr, 0, 0));
    EXPECT_EQ(CString("abc"), id);
    EXPECT_EQ('\n', reader.readNextChar());
    EXPECT_EQ('d', reader.readNextChar());
}

// The offending character is printed as its decimal code, so '9' appears as 57. Position 0 in the
// empty case means that nothing has been read yet. In the last case the error starts in readChar
// (88) and parseId adds its own line (173).
TEST(CTextReaderTest, ParseIdErrors) {
    const std::pair<char const*, char const*> cases[] = {
        {"9abc", "Invalid character '57' encountered (file 't.txt', line 1, pos 1).\n"
                 "/derize/Sources/Core/CTextReader( 196 )\n"},
        {"  +x", "Premature end of file (file 't.txt', line 1, pos 3).\n"
                 "/derize/Sources/Core/CTextReader( 208 )\n"},
        {"", "Premature end of file (file 't.txt', line 1, pos 0).\n"
             "/derize/Sources/Core/CTextReader( 208 )\n"},
        {"a\\", "Premature end of file (file 't.txt', line 1, pos 2).\n"
                "/derize/Sources/Core/CTextReader( 88 )\n"
                "/derize/Sources/Core/CTextReader( 173 )\n"},
    };
    for (auto const& [text, expected] : cases) {
        CTextReader reader;
        openText(reader, text);
        CString id;
        EXPECT_EQ(expected, errorLines(reader.parseId(id, nullptr, 0, 0))) << text;
    }
}

TEST(CTextReaderTest, ParseStrJoinsAdjacentPiecesAndResolvesEscapes) {
    struct Case {
        char const* text;
        std::vector<int> expected;
        int next; // the character left after the string
    };
    const Case cases[] = {
        {"'it' 's'", codes("its"), 0},          {"\"a\\\"b\"", codes("a\"b"), 0},
        {"'a' \"b\"", codes("a"), '"'},         {"\"ab\" /* x */ \"cd\";", codes("abcd"), ';'},
        {"\"ab\"\n  \"cd\"", codes("abcd"), 0}, {"\"a//b\"", codes("a//b"), 0},
        {"\"\\u20AC1\"", {0x20AC, '1'}, 0},
    };
    for (Case const& sc : cases) {
        CTextReader reader;
        openText(reader, sc.text);
        CString s;
        ASSERT_EQ(0, reader.parseStr(s, nullptr)) << sc.text;
        std::vector<int> got;
        for (int i = 0; i < s.getLength(); ++i)
            got.push_back(s[i]);
        EXPECT_EQ(sc.expected, got) << sc.text;
        // Starts at a value that is no character, so a 0 can come from the read alone.
        int c = -1;
        ASSERT_EQ(0, reader.readChar(c));
        EXPECT_EQ(sc.next, c) << sc.text;
    }
}

TEST(CTextReaderTest, ParseStrTurnsWideAboveCode255AndSetsTheAnchor) {
    CTextReader reader;
    openText(reader, "x\n  \"\\u0100\"");
    CString s;
    ASSERT_EQ(0, reader.parseId(s, nullptr, 0, 0));
    CTextAnchor anchor;
    ASSERT_EQ(0, reader.parseStr(s, &anchor));
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(256, s[0]);
    EXPECT_EQ(2, anchor.line);
    EXPECT_EQ(3, anchor.pos);
}

TEST(CTextReaderTest, ParseStrStopsAtALineEndWhenLinesAreNotJoined) {
    CTextReader reader;
    openText(reader, "'ab'\n'cd'", false);
    CString s;
    ASSERT_EQ(0, reader.parseStr(s, nullptr));
    EXPECT_EQ(CString("ab"), s);
    // The second piece is on another line, so it is not joined, and the line end is still there to
    // be read.
    EXPECT_EQ('\n', reader.readNextChar());
}

// A line end inside quotes is an error even while lines are joined. The failed escape shows the
// path of an error upwards: digits (440), escape (131), string (248).
TEST(CTextReaderTest, ParseStrErrors) {
    const std::pair<char const*, char const*> cases[] = {
        {"\"abc\n\"", "Unfinished line when reading string (file 't.txt', line 1, pos 5).\n"
                      "/derize/Sources/Core/CTextReader( 303 )\n"},
        {"\"abc", "Premature end of file when reading string (file 't.txt', line 1, pos 4).\n"
                  "/derize/Sources/Core/CTextReader( 311 )\n"},
        {"  x\"", "String's starting quote expected (file 't.txt', line 1, pos 3).\n"
                  "/derize/Sources/Core/CTextReader( 260 )\n"},
        {"\"\\u12\"", "Invalid hexadecimal value (file 't.txt', line 1, pos 2).\n"
                      "/derize/Sources/Core/CTextReader( 440 )\n"
                      "/derize/Sources/Core/CTextReader( 131 )\n"
                      "/derize/Sources/Core/CTextReader( 248 )\n"},
    };
    for (auto const& [text, expected] : cases) {
        CTextReader reader;
        openText(reader, text);
        CString s;
        EXPECT_EQ(expected, errorLines(reader.parseStr(s, nullptr))) << text;
        // Comment removal and line joining are switched off while a string is read. A failing
        // parse must put both back, or the next read would treat comments as text and deliver line
        // ends.
        EXPECT_EQ(0, reader.commentsOff) << text;
        EXPECT_EQ(1, reader.joinLines) << text;
    }
}

TEST(CTextReaderTest, ReadsOtherEncodingsInLittleEndianUnits) {
    const unsigned char units16[] = {'a', 0, 0xAC, 0x20, '\n', 0, 'b', 0, 0};
    CMemoryReader memory16(units16, (int)sizeof units16);
    CTextReader reader;
    ASSERT_EQ(0, reader.open(memory16, "w"));
    // Has to be set before the first read, since it decides how many bytes make one unit.
    reader.encoding = CTextReader::Encoding16;
    EXPECT_EQ('a', reader.readNextChar());
    EXPECT_EQ(0x20AC, reader.readNextChar());
    EXPECT_EQ('b', reader.readNextChar());
    EXPECT_EQ(2, reader.line);
    EXPECT_EQ(0, reader.readNextChar()); // the odd last byte is no unit

    const unsigned char units32[] = {0x00, 0xF6, 0x01, 0x00, 'c', 0, 0};
    CMemoryReader memory32(units32, (int)sizeof units32);
    // Opening again starts a new text, although the reader had reached the end of the first. The
    // bytes 00 F6 01 00 give 0x0001F600; the three bytes after them are too few for a 32-bit unit
    // and end the text.
    ASSERT_EQ(0, reader.open(memory32, "w"));
    reader.encoding = CTextReader::Encoding32;
    EXPECT_EQ(0x1F600, reader.readNextChar());
    EXPECT_EQ(0, reader.readNextChar());
}

TEST(CTextReaderTest, ReadsAWholeFileAndNamesItInMessages) {
    test::TempFolder dir;
    const std::string name = dir / "in.txt";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the file is opened for reading.
    std::ofstream(name, std::ios::binary) << "id\n  'never";
    CFileReader file;
    ASSERT_EQ(0, file.open(name.c_str(), false));
    CTextReader reader;
    // Without an explicit name the reader takes that of the file, which the message below must
    // show. Position 8 is the last character read, the 'r' of "never".
    ASSERT_EQ(0, reader.open(file));
    CString id;
    ASSERT_EQ(0, reader.parseId(id, nullptr, 0, 0));
    EXPECT_EQ(CString("id"), id);
    CString s;
    EXPECT_EQ("Premature end of file when reading string (file '" + name +
                  "', line 2, pos 8).\n"
                  "/derize/Sources/Core/CTextReader( 311 )\n",
              errorLines(reader.parseStr(s, nullptr)));
}

TEST(CTextReaderTest, OpenFailureFromTheStreamIsPassedUp) {
    CFileReader closed; // never opened: its size cannot be taken
    CTextReader reader;
    const std::string lines = errorLines(reader.open(closed));
    EXPECT_NE(std::string::npos, lines.find("/derize/Sources/Core/CTextReader( 116 )\n")) << lines;
    // After a failed open the reader behaves like one with an empty text.
    EXPECT_EQ(0, reader.readNextChar());
}

} // namespace
} // namespace zek::text_reader_test

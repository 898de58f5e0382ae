/*
 * Checks how error records are built, extended, turned into text and released. createErrorCode
 * returns a long that stands for a record of lines; passing that code in again adds lines to the
 * same record, and zero means no error. The tests read the lines through CErrorCodeInfo::fromCode,
 * then hand the code to a consumer such as isError, freeErrorCode or one of the CSystem functions.
 * A code must not be read again once a consumer has freed its record.
 */
#include "CErrorCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CSystem.h"
#include "LogCapture.h"

namespace zek::error_code_test {
namespace {

// The capacity counts one byte more than the text, the terminator, which is left out of the
// result.
std::string utf8(CString const& s) {
    CString::ByteBuffer b = s.convertToUTF8();
    return std::string(reinterpret_cast<char const*>(b.data), size_t(b.capacity - 1));
}

// Reads the record without freeing it, so a test can call this several times while the record
// grows. The code must be a live, non-zero one.
std::vector<std::string> linesOf(long code) {
    std::vector<std::string> out;
    for (CString const& line : CErrorCodeInfo::fromCode(code)->lines)
        out.push_back(utf8(line));
    return out;
}

constexpr char const* Path = "/derize/Sources/Core/CTest";

// One row of the table below. The name becomes part of the test name, so it may hold only letters,
// digits and underscores; args may be shorter than the five values that the call takes.
struct LineCase {
    char const* name;
    int line;
    char const* context;
    char const* message;
    std::vector<char const*> args;
    std::vector<std::string> expected;
};

class CreateErrorCodeLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CreateErrorCodeLines, NewRecordHasMessageThenLocation) {
    LineCase const& c = GetParam();
    std::vector<CString> args;
    // Pads the missing arguments with empty strings, since all five are passed on every call.
    for (int i = 0; i < 5; ++i)
        args.emplace_back(i < int(c.args.size()) ? c.args[size_t(i)] : "");
    long code =
        createErrorCode(0, Path, c.line, c.context, c.message, args[0], args[1], args[2], args[3], args[4]);
    ASSERT_NE(code, 0);
    EXPECT_EQ(linesOf(code), c.expected);
    // Kept last because isError also frees the record; the lines have to be read before it.
    EXPECT_TRUE(isError(code));
}

// The rows fix the message rules. A message that starts with @ loses everything up to and
// including its first blank: "@id %1-%2" with a and b gives "a-b". With no blank at all the text
// is used whole, and with nothing behind the blank it becomes empty. Placeholders with an empty
// argument, and numbers above 5, vanish: "[%1][%6][%9]" gives "[][][]". The location line follows
// the message, takes zero and negative line numbers as they are, and gains " // " plus the context
// if there is one.
INSTANTIATE_TEST_SUITE_P(
    Forms, CreateErrorCodeLines,
    ::testing::Values(
        LineCase{"EmptyMessageGivesEmptyLine0", 12, "", "", {}, {"", "/derize/Sources/Core/CTest( 12 )"}},
        LineCase{"IdIsStripped",
                 3,
                 "",
                 "@zekstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened",
                 {"/tmp/x"},
                 {"Folder '/tmp/x' cannot be opened", "/derize/Sources/Core/CTest( 3 )"}},
        LineCase{"NoAtUsedWhole",
                 1,
                 "",
                 "plain %1 text",
                 {"A"},
                 {"plain A text", "/derize/Sources/Core/CTest( 1 )"}},
        LineCase{"AtWithoutBlankUsedWhole",
                 1,
                 "",
                 "@zekstr_X_y",
                 {},
                 {"@zekstr_X_y", "/derize/Sources/Core/CTest( 1 )"}},
        LineCase{
            "AtWithTrailingBlankIsEmpty", 1, "", "@zekstr_X_y ", {}, {"", "/derize/Sources/Core/CTest( 1 )"}},
        LineCase{"AllFivePlaceholders",
                 1,
                 "",
                 "@id %1-%2-%3-%4-%5",
                 {"a", "b", "c", "d", "e"},
                 {"a-b-c-d-e", "/derize/Sources/Core/CTest( 1 )"}},
        LineCase{"EmptyArgsAndHighPlaceholdersVanish",
                 1,
                 "",
                 "@id [%1][%6][%9]",
                 {},
                 {"[][][]", "/derize/Sources/Core/CTest( 1 )"}},
        LineCase{"Context", 7, "root.child", "", {}, {"", "/derize/Sources/Core/CTest( 7 ) // root.child"}},
        LineCase{"NegativeLine", -5, "", "", {}, {"", "/derize/Sources/Core/CTest( -5 )"}},
        LineCase{"ZeroLine", 0, "", "", {}, {"", "/derize/Sources/Core/CTest( 0 )"}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(CreateErrorCode, ExtendingAddsLocationsAndMessagesInOrder) {
    // Without a message a new record still gets two lines, an empty one at index 0 and the
    // location.
    long code = createErrorCode(0, Path, 12);
    ASSERT_EQ(linesOf(code).size(), 2u);
    // Extending without a message adds just a location, so the record goes from two lines to three
    // and index 0 stays the message line.
    long same = createErrorCode(code, "/derize/Sources/Core/COther", 40);
    EXPECT_EQ(same, code);
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"", "/derize/Sources/Core/CTest( 12 )",
                                                       "/derize/Sources/Core/COther( 40 )"}));
    // Extending with a message adds two lines, the text and then its location, which makes five.
    // The older lines keep their places.
    createErrorCode(code, Path, 50, "obj", "@zekstr_C_m_n Outer %1", "x");
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"", "/derize/Sources/Core/CTest( 12 )",
                                                       "/derize/Sources/Core/COther( 40 )", "Outer x",
                                                       "/derize/Sources/Core/CTest( 50 ) // obj"}));
    EXPECT_TRUE(isError(code));
}

TEST(CreateErrorCode, WideMessageKeepsItsCharacters) {
    // The placeholder stands directly behind a wide character, and both message and argument hold
    // characters beyond ASCII; converting to UTF-8 shows that none was narrowed on the way.
    long code = createErrorCode(0, Path, 1, "", L"@id Gr\u00fc\u00dfe \u0141%1", L"\u20ac");
    EXPECT_EQ(linesOf(code)[0], "Gr\u00fc\u00dfe \u0141\u20ac");
    EXPECT_TRUE(isError(code));
}

TEST(CreateErrorCode, MacrosLocateTheCallingLine) {
    // Counts on the ZEK_ERROR call being the very next line and ZEK_PASS_ERROR the one after it;
    // any line put between them, even a comment, breaks the expected numbers. The macros take a
    // short path such as "Core/CTest", and the record shows it behind "/derize/Sources/".
    const int line = __LINE__ + 1;
    long code = ZEK_ERROR(0, "Core/CTest", CString("ctx"), "@zekstr_A_b_c Failed %1.", CString("now"));
    code = ZEK_PASS_ERROR(code, "Core/CPass");
    std::vector<std::string> lines = linesOf(code);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Failed now.");
    EXPECT_EQ(lines[1], "/derize/Sources/Core/CTest( " + std::to_string(line) + " ) // ctx");
    EXPECT_EQ(lines[2], "/derize/Sources/Core/CPass( " + std::to_string(line + 1) + " )");
    EXPECT_TRUE(isError(code));
}

TEST(IsError, ZeroIsNoErrorAndEmptiesText) {
    EXPECT_FALSE(isError(0));
    CString text(L"left over \u0141");
    // Even without an error the text is written: the old content goes, so a caller cannot mistake
    // it for a message.
    EXPECT_FALSE(isError(0, text, true));
    EXPECT_TRUE(text.isEmpty());
}

TEST(IsError, TextFormsAndFreeing) {
    // With allLines off the text is the message line alone, so an empty message gives a single
    // "\n". With it on, the location follows, and each line ends in "\n".
    struct Case {
        bool allLines;
        char const* message;
        std::string expected;
    } cases[] = {
        {false, "", "\n"},
        {false, "@id Broken", "Broken\n"},
        {true, "", "\n/derize/Sources/Core/CTest( 2 )\n"},
        {true, "@id Broken", "Broken\n/derize/Sources/Core/CTest( 2 )\n"},
    };
    for (Case const& c : cases) {
        long code = createErrorCode(0, Path, 2, "", c.message);
        // Starts out filled to show that the text is replaced, not appended to.
        CString text("old");
        EXPECT_TRUE(isError(code, text, c.allLines)); // frees: LeakSanitizer checks it
        EXPECT_EQ(utf8(text), c.expected) << c.message << " all=" << c.allLines;
    }
}

TEST(ErrorCodeInfo, GetLinesAndPrintLines) {
    long code = createErrorCode(0, Path, 4, "", L"@id caf\u00e9");
    EXPECT_EQ(utf8(CErrorCodeInfo::fromCode(code)->getLines()),
              "caf\u00e9\n/derize/Sources/Core/CTest( 4 )\n");
    ::testing::internal::CaptureStdout();
    // printLines puts a blank line in front of the text that getLines returns.
    CErrorCodeInfo::fromCode(code)->printLines();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\ncaf\u00e9\n/derize/Sources/Core/CTest( 4 )\n");
    // Reading and printing leave the record alive, so it has to be freed here.
    freeErrorCode(code);
}

TEST(ErrorCodeInfo, EchoLinesNarrowsAndCutsTo1023Bytes) {
    test::ScopedCaptureConsole capture;
    // The id is stripped first and the cut applies to what is left, so the logged line holds the
    // first 1023 of the 2000 letters.
    CString longLine;
    for (int i = 0; i < 2000; ++i)
        longLine += char('a' + i % 26);
    long code = createErrorCode(0, Path, 1, "", CString("@id ") + longLine);
    createErrorCode(code, Path, 2, "", L"@id \u0141x"); // U+0141 keeps its low byte 0x41
    CErrorCodeInfo::fromCode(code)->echoLines();
    std::vector<std::string> lines = capture.console.texts();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(longLine.getCStr(), 1023));
    EXPECT_EQ(lines[1], "/derize/Sources/Core/CTest( 1 )");
    EXPECT_EQ(lines[2], "Ax");
    EXPECT_EQ(lines[3], "/derize/Sources/Core/CTest( 2 )");
    freeErrorCode(code);
}

TEST(SystemErrorConsumers, EchoLogsEveryLineAndFrees) {
    test::ScopedCaptureConsole capture;
    // The log has to receive the same lines whether the error window is enabled or not.
    for (bool window : {true, false}) {
        CSystem::IsErrorWindowEnabled = window;
        long code = createErrorCode(0, Path, 9, "", "@id Lost");
        // The call frees the record yet leaves the number in the variable, so code still looks
        // like an error afterwards and must not be used again.
        long copy = code;
        CSystem::echoErrorCodeInfo(code);
        EXPECT_EQ(code, copy); // the caller's variable is left alone
    }
    // A static switch shared with other tests, so it goes back to true after the last round of the
    // loop.
    CSystem::IsErrorWindowEnabled = true;
    long none = 0;
    // Zero logs nothing: the four expected lines all come from the two rounds above.
    CSystem::echoErrorCodeInfo(none);
    EXPECT_EQ(capture.console.texts(), (std::vector<std::string>{"Lost", "/derize/Sources/Core/CTest( 9 )",
                                                                 "Lost", "/derize/Sources/Core/CTest( 9 )"}));
}

TEST(SystemErrorConsumers, PrintSkipsEmptyMessageLine) {
    long empty = createErrorCode(0, Path, 1);
    ::testing::internal::CaptureStdout();
    // An empty message line suppresses the whole output, the location included, not just that one
    // line.
    CSystem::printErrorCodeInfo(empty);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    long full = createErrorCode(0, Path, 1, "", "@id Shown");
    ::testing::internal::CaptureStdout();
    CSystem::printErrorCodeInfo(full);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nShown\n/derize/Sources/Core/CTest( 1 )\n");

    long zero = 0;
    ::testing::internal::CaptureStdout();
    CSystem::printErrorCodeInfo(zero);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(SystemErrorConsumers, GetErrorCodeInfo) {
    long zero = 0;
    EXPECT_TRUE(CSystem::getErrorCodeInfo(zero).isEmpty());
    // Index 0 and the location with its context both appear, each ended by a newline.
    long code = createErrorCode(0, Path, 5, "a.b", "@id Text");
    EXPECT_EQ(utf8(CSystem::getErrorCodeInfo(code)), "Text\n/derize/Sources/Core/CTest( 5 ) // a.b\n");
}

} // namespace
} // namespace zek::error_code_test

#include "CArguments.h"
#include "ZekTestErrors.h"

#include "CErrorCode.h"
#include "CSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zek::arguments_test {
namespace {

using test::errorLines;

std::string loc(int line) {
    return "/derize/Sources/Core/CArguments( " + std::to_string(line) + " )\n";
}

void define(CArguments& a) {
    ASSERT_TRUE(a.addRequired("input", ArgFileName, "input: the file to read."));
    ASSERT_NE(nullptr, a.addOptional("o", "out", ArgFileName, "-o, --out: the output file.", "out.txt"));
    ASSERT_NE(nullptr, a.addOptional("v", "verbose", ArgBool, "-v, --verbose: more output."));
    ASSERT_NE(nullptr, a.addOptional("m", "mode", ArgText, "-m, --mode: the mode.", "fast"));
    ASSERT_NE(nullptr, a.addOptional("n", "count", ArgInt, "-n, --count: repetitions.", "1"));
    ASSERT_NE(nullptr, a.addOptional("g", "gain", ArgDouble, "-g, --gain: the gain.", "0.5"));
    ASSERT_NE(nullptr, a.addOptional("h", "help", ArgBool, "-h, --help: this text."));
}

void setArgs(CArguments& a, std::vector<char const*> const& args) {
    std::vector<char const*> argv = {"tool"};
    argv.insert(argv.end(), args.begin(), args.end());
    a.setArgs((int)argv.size(), argv.data());
}

// Restores the identity strings the usage header reads.
class CIdentityGuard {
public:
    CIdentityGuard() : module_(CSystem::AppModuleName), author_(CSystem::AppAuthor) {}
    ~CIdentityGuard() {
        CSystem::AppModuleName = module_;
        CSystem::AppAuthor = author_;
    }

private:
    CString module_;
    CString author_;
};

// Runs checkArgs with stdout captured; returns the error lines.
std::string check(CArguments& a, std::string* printed = nullptr) {
    ::testing::internal::CaptureStdout();
    const long err = a.checkArgs();
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return errorLines(err);
}

TEST(CArgumentsTest, AssignsPositionalAndOptionalValues) {
    CArguments a;
    define(a);
    setArgs(a, {" -o ", "res.txt", "in\\file.txt", "-v", "--mode=", "-n5", "--gain = 2,5"});
    ASSERT_EQ("", check(a));
    ASSERT_EQ(1, a.args.count);
    CArguments::CReqArg const* input = a.getRequired("input");
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(CString("in/file.txt"), a.getRequiredText(*input));
    EXPECT_EQ(3, input->position); // "res.txt" took position 2
    CArguments::COptArg const* out = a.getOptional("out");
    EXPECT_EQ(CString("res.txt"), out->valueText);
    EXPECT_EQ(CString("o"), *out->givenName);
    EXPECT_EQ(1, out->position);
    EXPECT_TRUE(a.getOptional("v")->value.b);
    EXPECT_EQ(4, a.getOptional("v")->position);
    EXPECT_EQ(CString(""), a.getOptional("mode")->valueText);
    EXPECT_EQ(5, a.getOptional("count")->value.i);
    EXPECT_DOUBLE_EQ(2.5, a.getOptional("gain")->value.d);
    // Options not given keep their defined text.
    EXPECT_FALSE(a.getOptional("help")->value.b);
    EXPECT_EQ(-1, a.getOptional("help")->position);
}

TEST(CArgumentsTest, DefaultsAreConvertedWhenNotGiven) {
    CArguments a;
    define(a);
    setArgs(a, {"in"});
    ASSERT_EQ("", check(a));
    EXPECT_EQ(CString("out.txt"), a.getOptional("o")->valueText);
    EXPECT_FALSE(a.getOptional("v")->value.b);
    EXPECT_EQ(1, a.getOptional("n")->value.i);
    EXPECT_DOUBLE_EQ(0.5, a.getOptional("g")->value.d);
}

TEST(CArgumentsTest, CheckingErrors) {
    struct Case {
        std::vector<char const*> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"in", "-o"}, "No argument value specified in \"-o\" at command line position 2.\n" + loc(127)},
        {{"in", "--mode=a=b"},
         "No argument value specified in \"--mode=a=b\" at command line position 2.\n" + loc(90)},
        {{"in", "--out"}, "No argument value specified in \"--out\" at command line position 2.\n" + loc(90)},
        {{"-o", "x", "--out=y", "in"},
         "Redefining argument \"o\"'s value at command line position 3 is not allowed.\n" + loc(153)},
        {{"in", "-v", "--verbose"},
         "Redefining argument \"v\"'s value at command line position 3 is not allowed.\n" + loc(153)},
        {{"in", "-vx"},
         "Unexpected argument value specified in \"-vx\" at command line position 2.\n" + loc(141)},
        {{"in", "--v"}, "Invalid argument name in \"--v\" specified at command line position 2.\n" + loc(82)},
        {{"in", "--nope=1"},
         "Invalid argument name in \"--nope=1\" specified at command line position 2.\n" + loc(82)},
        {{"in", "-z"}, "Invalid argument name in \"-z\" specified at command line position 2.\n" + loc(105)},
        {{"in", " - "}, "Invalid argument \"-\" specified at command line position 2.\n" + loc(52)},
        {{"in", "extra"}, "Too many arguments specified in the command line at position 2.\n" + loc(40)},
        {{"-v"}, "Not enough required arguments specified in the command line.\n" + loc(172)},
        {{"in", "-n", "abc"},
         "Invalid argument \"n\"'s integer value \"abc\" specified at the command line position 2.\n" +
             loc(324) + loc(190)},
        {{"in", "--gain=x1"},
         "Invalid argument \"gain\"'s floating point value \"x1\" specified at the command line position "
         "2.\n" +
             loc(339) + loc(190)},
        {{"dir/"},
         "File name argument \"input\" specified at the command line position 1 cannot end with a slash.\n" +
             loc(245) + loc(181)},
    };
    for (Case const& c : cases) {
        CArguments a;
        define(a);
        setArgs(a, c.args);
        EXPECT_EQ(c.expected, check(a)) << c.args.back();
    }
}

TEST(CArgumentsTest, NoArgumentsPrintsShortUsage) {
    CIdentityGuard guard;
    CSystem::AppModuleName = "/opt/tools/zekconv";
    CArguments a;
    define(a);
    std::string printed;
    EXPECT_EQ(std::string("\n").append(loc(19)), check(a, &printed));
    EXPECT_NE(std::string::npos, printed.find("Usage: zekconv <input> [options]\n\n"));
    EXPECT_NE(std::string::npos,
              printed.find("\nPlease specify --help or -h to get the command line information.\n"));
    EXPECT_EQ(std::string::npos, printed.find("Optional arguments"));
}

TEST(CArgumentsTest, HelpPrintsFullUsageAndFailsWithoutMessage) {
    CIdentityGuard guard;
    CSystem::AppModuleName = "/opt/tools/zekconv";
    CSystem::AppAuthor = "Jane Roe";
    CArguments a;
    define(a);
    a.buildDate = "Mar 14 2024";
    a.description = "Converts things. Nothing else.";
    setArgs(a, {"--help"});
    std::string printed;
    EXPECT_EQ(std::string("\n").append(loc(160)), check(a, &printed));
    EXPECT_EQ("zekconv (Mar 14 2024) Copyright (C) 2024 Jane Roe\n\n"
              "Usage: zekconv <input> [options]\n\n"
              "Converts things.  Nothing else.\n\n"
              "* Required argument:\n"
              "input: the file to read.\n"
              "\n"
              "* Optional arguments (can be defined anywhere in the command line):\n"
              "-o, --out: the output file.\n"
              "-v, --verbose: more output.\n"
              "-m, --mode: the mode.\n"
              "-n, --count: repetitions.\n"
              "-g, --gain: the gain.\n"
              "-h, --help: this text.\n",
              printed);
}

TEST(CArgumentsTest, ParseArgValueChecksAndConverts) {
    struct Case {
        CArgType type;
        char const* text;
        char const* converted; // the value text afterwards
        char const* error;     // first error line, or null
    };
    const Case cases[] = {
        {ArgFolderName, "C:\\tmp", "C:/tmp/", nullptr},
        {ArgFolderName, "a/", "a/", nullptr},
        {ArgFolderName, "", "", nullptr},
        {ArgFileNameOrEmpty, "", "", nullptr},
        {ArgFileName, "a\x1f", "a\x1f", nullptr},
        {ArgFileName, "a\x1e", nullptr,
         "Argument \"arg\" specified at the command line position 4 contains unallowed characters."},
        {ArgFileName, "", nullptr,
         "File name argument \"arg\" specified at the command line position 4 cannot be empty."},
        {ArgFileNameOrEmpty, "a\\", nullptr,
         "File name argument \"arg\" specified at the command line position 4 cannot end with a slash."},
        {ArgCIdent, "_a1", "_a1", nullptr},
        {ArgCIdent, "", nullptr,
         "Argument \"arg\" specified at the command line position 4 contains an empty C identifier."},
        {ArgCIdent, "1a", nullptr,
         "C identifier \"1a\" specified in the \"arg\" argument at the command line position 4 cannot begin "
         "with a "
         "non-alpha character."},
        {ArgCIdent, "a-b", nullptr,
         "C identifier \"a-b\" specified in the \"arg\" argument at the command line position 4 contains "
         "unallowed "
         "character(s)."},
        {ArgBool, "yes", nullptr,
         "Invalid argument \"arg\"'s boolean value \"yes\" specified at the command line position 4."},
        {ArgText, "any \\ text", "any \\ text", nullptr},
        {(CArgType)9, "x\x01", "x\x01", nullptr},
    };
    for (Case const& c : cases) {
        CString value(c.text);
        CArgValueUnion out{};
        const std::string lines = errorLines(CArguments::parseArgValue(out, value, c.type, "arg", 4));
        if (c.error) {
            EXPECT_EQ(std::string(c.error) + "\n", lines.substr(0, lines.find('\n') + 1)) << c.text;
        } else {
            EXPECT_EQ("", lines) << c.text;
            EXPECT_EQ(CString(c.converted), value) << c.text;
        }
    }
}

TEST(CArgumentsTest, ParseArgValueNumbersAndBooleans) {
    const std::pair<char const*, bool> bools[] = {
        {"TRUE", true}, {"False", false}, {"1", true}, {"0", false}};
    for (auto const& [text, expected] : bools) {
        CString value(text);
        CArgValueUnion out{};
        out.b = !expected;
        EXPECT_EQ(0, CArguments::parseArgValue(out, value, ArgBool, "b", 1)) << text;
        EXPECT_EQ(expected, out.b) << text;
    }
    CString value("-0x10");
    CArgValueUnion out{};
    ASSERT_EQ(0, CArguments::parseArgValue(out, value, ArgInt, "i", 1));
    EXPECT_EQ(-16, out.i);
    value = "12a";
    out.i = 7;
    EXPECT_NE("", errorLines(CArguments::parseArgValue(out, value, ArgInt, "i", 1)));
    EXPECT_EQ(0, out.i);
    value = "1.5e2";
    ASSERT_EQ(0, CArguments::parseArgValue(out, value, ArgDouble, "d", 1));
    EXPECT_DOUBLE_EQ(150.0, out.d);
    value = "2.5x";
    EXPECT_NE("", errorLines(CArguments::parseArgValue(out, value, ArgDouble, "d", 1)));
    EXPECT_EQ(0.0, out.d);
}

std::string printWords(std::vector<std::string> const& words, int& column, bool indent) {
    ::testing::internal::CaptureStdout();
    for (std::string const& w : words)
        CArguments::printWord(w.c_str(), column, indent);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

TEST(CArgumentsTest, PrintWordWrapsAtEightyColumns) {
    const std::string w79(79, 'a');
    int column = 0;
    EXPECT_EQ(w79, printWords({w79}, column, false));
    EXPECT_EQ(79, column);
    EXPECT_EQ("\nx", printWords({"x"}, column, false));
    EXPECT_EQ(1, column);

    // A word that would end at column 80 wraps; with indent it starts at column 2.
    const std::string w78(78, 'b');
    column = 1;
    EXPECT_EQ("\n  " + w78, printWords({w78}, column, true));
    EXPECT_EQ(0, column); // (78 + 2) mod 80

    column = 0;
    EXPECT_EQ("End.  Next word", printWords({"End.", "", "Next", "word"}, column, false));
    EXPECT_EQ(15, column);
    column = 0;
    printWords({"Stop."}, column, false);
    EXPECT_EQ(-5, column);
}

TEST(CArgumentsTest, PrintParagraphSkipsEmptyWordsAndEndsTheLine) {
    ::testing::internal::CaptureStdout();
    CArguments::printParagraph("  One.  Two three.   Four ", false, true);
    CArguments::printParagraph(L"\u00e9t\u00e9 \u20AC", false, false);
    std::fflush(stdout);
    EXPECT_EQ("One.  Two three.  Four\n\n\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n",
              ::testing::internal::GetCapturedStdout());
}

TEST(CArgumentsTest, DefinitionsRefuseTakenNames) {
    CArguments a;
    EXPECT_TRUE(a.addRequired("file", ArgText, ""));
    EXPECT_FALSE(a.addRequired("file", ArgText, ""));
    EXPECT_NE(nullptr, a.addOptional("f", "force", ArgBool, ""));
    EXPECT_EQ(nullptr, a.addOptional("f", "", ArgBool, ""));
    EXPECT_EQ(nullptr, a.addOptional("", "force", ArgBool, ""));
    EXPECT_EQ(nullptr, a.addOptional("", "", ArgBool, ""));
    EXPECT_EQ(nullptr, a.addOptional("xy", "", ArgBool, ""));
    EXPECT_EQ(CString("false"), a.getOptional("force")->valueText);
}

TEST(CArgumentsTest, LongFormOfARequiredArgumentsNameIsRefused) {
    CArguments a;
    ASSERT_TRUE(a.addRequired("name", ArgText, ""));
    ASSERT_NE(nullptr, a.addOptional("", "name", ArgText, "", "x"));
    setArgs(a, {"--name=y", "z"});
    EXPECT_EQ("Invalid argument name in \"--name=y\" specified at command line position 1.\n" + loc(82),
              check(a));
}

} // namespace
} // namespace zek::arguments_test

/*
 * Pins down how CAttribute stores a value of one kind and converts it on read. A getter that
 * succeeds sets a cache flag, while a failed read returns the caller's default and leaves the
 * flags alone; the kind stays as assigned. A parameterized table runs source kinds against the
 * bool, double, int and string getters, and separate tests cover parsing, rounding, copying,
 * handler links and parallel reads. Since reads change the cache, the table tests use fresh
 * attributes for each getter, and checks on flags depend on which reads came before them.
 */
#include "CAttribute.h"
#include "CMap.h"
#include "CString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace zek::attribute_test {
namespace {

// Narrows each character to char, so it suits plain text; characters beyond that range have to be
// compared directly.
std::string text(CString const& s) {
    std::string out;
    for (int i = 0; i < s.getLength(); ++i)
        out += char(s[i]);
    return out;
}

// Serves as a recognizable address for the handler links; no test calls it.
long dummyHandler(CObject*, CAttribute&) {
    return 0;
}

int PointerTarget = 0;

// Expected result of one conversion: fails, or succeeds with a value.
template <class T> struct Expect {
    bool ok;
    T value;
};
template <class T> Expect<T> ok(T v) {
    return {true, v};
}
// The type has to be spelled out at the call, as there is no argument to deduce it from. The value
// is a placeholder that the checks ignore when ok is false.
template <class T> Expect<T> fails() {
    return {false, T()};
}

struct ConversionCase {
    const char* name;
    // Run on a new attribute for each getter, because a successful read leaves a cached result
    // that could influence a later one.
    std::function<void(CAttribute&)> make;
    CAttribute::Kind kind;
    // Ints convert by being nonzero and an undefined attribute reads as false. Doubles and
    // assigned strings fail, even the string "TRUE".
    Expect<bool> asBool;
    // Bools fail here although they convert to int. Text must be decimal: "0123" gives 123, while
    // "0x1F" fails.
    Expect<double> asDouble;
    // Doubles round half away from zero and clamp to the int range: 2.5 gives 3, -2.5 gives -3 and
    // 1e12 gives INT_MAX. Text may be decimal or hex with 0x or #, so "#1F" gives 31, but "0.5"
    // fails rather than being rounded, and a leading zero does not mean octal.
    Expect<int> asInt;
    // Pointers are the one kind that has no text, null or not. Doubles carry four decimals, so 0.1
    // reads as "0.1000".
    Expect<const char*> asString;
};

void assignDouble(CAttribute& a, double v) {
    a = v;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Every source kind against every readable target kind.
const ConversionCase ConversionCases[] = {
    {"bool true", [](CAttribute& a) { a.assignBool(true); }, CAttribute::KindBool, ok(true), fails<double>(),
     ok(1), ok("true")},
    {"bool false", [](CAttribute& a) { a.assignBool(false); }, CAttribute::KindBool, ok(false),
     fails<double>(), ok(0), ok("false")},
    {"double 0.1", [](CAttribute& a) { assignDouble(a, 0.1); }, CAttribute::KindDouble, fails<bool>(),
     ok(0.1), ok(0), ok("0.1000")},
    {"double 2.5", [](CAttribute& a) { assignDouble(a, 2.5); }, CAttribute::KindDouble, fails<bool>(),
     ok(2.5), ok(3), ok("2.5000")},
    {"double -2.5", [](CAttribute& a) { assignDouble(a, -2.5); }, CAttribute::KindDouble, fails<bool>(),
     ok(-2.5), ok(-3), ok("-2.5000")},
    {"double 1.49", [](CAttribute& a) { assignDouble(a, 1.49); }, CAttribute::KindDouble, fails<bool>(),
     ok(1.49), ok(1), ok("1.4900")},
    {"double 1e12", [](CAttribute& a) { assignDouble(a, 1e12); }, CAttribute::KindDouble, fails<bool>(),
     ok(1e12), ok(INT_MAX), ok("1000000000000.0000")},
    {"double -1e12", [](CAttribute& a) { assignDouble(a, -1e12); }, CAttribute::KindDouble, fails<bool>(),
     ok(-1e12), ok(INT_MIN), ok("-1000000000000.0000")},
    {"int 0", [](CAttribute& a) { a = 0; }, CAttribute::KindInt, ok(false), ok(0.0), ok(0), ok("0")},
    {"int -12", [](CAttribute& a) { a = -12; }, CAttribute::KindInt, ok(true), ok(-12.0), ok(-12), ok("-12")},
    {"int min", [](CAttribute& a) { a = INT_MIN; }, CAttribute::KindInt, ok(true), ok(-2147483648.0),
     ok(INT_MIN), ok("-2147483648")},
    {"string 0123", [](CAttribute& a) { a = "0123"; }, CAttribute::KindString, fails<bool>(), ok(123.0),
     ok(123), ok("0123")},
    {"string 0.5", [](CAttribute& a) { a = "0.5"; }, CAttribute::KindString, fails<bool>(), ok(0.5),
     fails<int>(), ok("0.5")},
    {"string 0x1F", [](CAttribute& a) { a = "0x1F"; }, CAttribute::KindString, fails<bool>(), fails<double>(),
     ok(31), ok("0x1F")},
    {"string #1F", [](CAttribute& a) { a = "#1F"; }, CAttribute::KindString, fails<bool>(), fails<double>(),
     ok(31), ok("#1F")},
    {"string yes", [](CAttribute& a) { a = "yes"; }, CAttribute::KindString, fails<bool>(), fails<double>(),
     fails<int>(), ok("yes")},
    {"string TRUE", [](CAttribute& a) { a = "TRUE"; }, CAttribute::KindString, fails<bool>(), fails<double>(),
     fails<int>(), ok("TRUE")},
    {"string blank 1", [](CAttribute& a) { a = " 1"; }, CAttribute::KindString, fails<bool>(),
     fails<double>(), fails<int>(), ok(" 1")},
    {"string 01", [](CAttribute& a) { a = "01"; }, CAttribute::KindString, fails<bool>(), ok(1.0), ok(1),
     ok("01")},
    {"pointer", [](CAttribute& a) { a.assignPointer(&PointerTarget); }, CAttribute::KindPointer,
     fails<bool>(), fails<double>(), fails<int>(), fails<const char*>()},
    {"null pointer", [](CAttribute& a) { a.assignPointer(nullptr); }, CAttribute::KindPointer, fails<bool>(),
     fails<double>(), fails<int>(), fails<const char*>()},
    {"undefined", [](CAttribute&) {}, CAttribute::KindUndefined, ok(false), ok(0.0), ok(0), ok("")},
    {"assigned undefined", [](CAttribute& a) { a = ""; }, CAttribute::KindUndefined, ok(false), ok(0.0),
     ok(0), ok("")},
};

class ConversionTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTable, ReadsEveryKindOrFallsBackToTheDefault) {
    const ConversionCase& c = GetParam();
    // Two fresh attributes per target, read with opposite or distinct defaults, so a
    // failure cannot pass for a success that happens to equal the default.
    for (int round = 0; round < 2; ++round) {
        CAttribute b, d, i, s;
        c.make(b);
        c.make(d);
        c.make(i);
        c.make(s);
        ASSERT_EQ(b.getKind(), c.kind);

        // Take the double 0.1, which has no bool value: the read must return true in the first
        // round and false in the second. A conversion that wrongly succeeded would give the same
        // answer twice.
        const bool defBool = round == 0;
        const bool gotBool = b.getBool(defBool);
        EXPECT_EQ(gotBool, c.asBool.ok ? c.asBool.value : defBool);
        EXPECT_EQ(b.hasFlag(CAttribute::FlagBoolCached), c.asBool.ok);

        // 2.5 is itself a value in the table, so for that row just the second round, with -7.25,
        // can tell a real conversion from the default.
        const double defDouble = round == 0 ? 2.5 : -7.25;
        const double gotDouble = d.getDouble(defDouble);
        EXPECT_EQ(gotDouble, c.asDouble.ok ? c.asDouble.value : defDouble);
        EXPECT_EQ(d.hasFlag(CAttribute::FlagDoubleCached), c.asDouble.ok);

        const int defInt = round == 0 ? 7 : -7;
        const int gotInt = i.getInt(defInt);
        EXPECT_EQ(gotInt, c.asInt.ok ? c.asInt.value : defInt);
        EXPECT_EQ(i.hasFlag(CAttribute::FlagIntCached), c.asInt.ok);

        CString const& str = s.getString();
        if (c.asString.ok) {
            EXPECT_EQ(text(str), c.asString.value);
            EXPECT_TRUE(s.hasFlag(CAttribute::FlagStringCached));
            // A successful read hands out the attribute's own cached string, not a temporary. This
            // also holds for an undefined attribute, whose empty text counts as a success.
            EXPECT_EQ(&str, s.getCachedString());
        } else {
            // Compared by address: failure returns the shared empty string, which tells it apart
            // from a conversion that produced empty text.
            EXPECT_EQ(&str, &CString::EmptyString);
            EXPECT_FALSE(s.hasFlag(CAttribute::FlagStringCached));
        }

        // getStringConst gives the same text, or its default, and caches nothing.
        CAttribute k;
        c.make(k);
        const unsigned char flagsBefore = k.getFlags();
        // Starts with other text, so the check also shows that the output is overwritten on
        // success and on failure.
        CString out("stale");
        k.getStringConst(out, CString("dflt"));
        EXPECT_EQ(text(out), c.asString.ok ? c.asString.value : "dflt");
        EXPECT_EQ(k.getFlags(), flagsBefore);

        // A read never changes the kind.
        EXPECT_EQ(b.getKind(), c.kind);
        EXPECT_EQ(d.getKind(), c.kind);
        EXPECT_EQ(i.getKind(), c.kind);
        EXPECT_EQ(s.getKind(), c.kind);
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, ConversionTable, ::testing::ValuesIn(ConversionCases),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) {
                             // Test names may hold just letters, digits and underscores, so
                             // "double -2.5" becomes double__2_5. A new row needs a name that is
                             // still unique after this replacement.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

TEST(CAttributeTest, DoubleToIntWithoutAValueNeitherFailsNorTraps) {
    CAttribute a;
    a = NaN;
    // NaN gives 0 and not the default 9, so it counts as a successful conversion; the infinities
    // clamp to the ends of the int range.
    EXPECT_EQ(a.getInt(9), 0);
    EXPECT_EQ(text(a.getString()), "0.0000");
    CAttribute b;
    b = std::numeric_limits<double>::infinity();
    EXPECT_EQ(b.getInt(9), INT_MAX);
    CAttribute c;
    c = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(c.getInt(9), INT_MIN);
}

struct DecimalCase {
    double value;
    const char* text;
};

// The last digit is rounded: 12.34567 becomes 12.3457 and -0.00005 becomes -0.0001. A negative
// value that rounds to zero loses its sign, so -0.00004 reads as "0.0000".
TEST(CAttributeTest, DoubleReadsAsTextWithExactlyFourDecimals) {
    const DecimalCase cases[] = {
        {0.5, "0.5000"},
        {1.5, "1.5000"},
        {0.05, "0.0500"},
        {-2.25, "-2.2500"},
        {3.0, "3.0000"},
        {0.0, "0.0000"},
        {0.00004, "0.0000"},
        {-0.00004, "0.0000"},
        {0.00005, "0.0001"},
        {-0.00005, "-0.0001"},
        {12.34567, "12.3457"},
        {-0.5, "-0.5000"},
        {123456.789, "123456.7890"},
    };
    for (const DecimalCase& c : cases) {
        CAttribute a;
        a = c.value;
        EXPECT_EQ(text(a.getString()), c.text) << c.value;
    }
}

TEST(CAttributeTest, TextParsesWithCommaOrDotAsDecimalSeparator) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // One separator is allowed, and digits must follow it: ",5" is 0.5, while "1," and "1,2,3"
    // fail and yield the default 99.
    const Case cases[] = {
        {"1.25", true, 1.25}, {"1,25", true, 1.25},  {"-0,5", true, -0.5}, {"-0.5", true, -0.5},
        {",5", true, 0.5},    {"1e3", true, 1000.0}, {"1,2,3", false, 0},  {"1.2.3", false, 0},
        {"1,", false, 0},     {"abc", false, 0},
    };
    for (const Case& c : cases) {
        CAttribute a;
        a = c.text;
        // Plain assignment keeps numeric text as a string; the number is worked out when it is
        // read. Sorting text into kinds is left to assignOptimal.
        EXPECT_EQ(a.getKind(), CAttribute::KindString) << c.text;
        EXPECT_DOUBLE_EQ(a.getDouble(99.0), c.ok ? c.value : 99.0) << c.text;
    }
    // Wide text parses in its own width.
    CAttribute w;
    w.assignOptimal(CString(L"2,75"));
    EXPECT_DOUBLE_EQ(w.getDouble(), 2.75);
}

// Bool rows use intValue too, with 1 for true and 0 for false. Rows of the remaining kinds leave
// it at 0, unread.
struct OptimalCase {
    const char* text;
    CAttribute::Kind kind;
    int intValue; // for KindInt
};

// Text becomes an int or bool if that value prints back as the same text. "007", "+5" and "-0"
// would lose characters, 2147483648 exceeds the int range and "True" would come back in lower
// case, so they stay strings. "1.0" stays one as well, since a double would read back as "1.0000".
TEST(CAttributeTest, AssignOptimalStoresTheMostSpecificKind) {
    const OptimalCase cases[] = {
        {"42", CAttribute::KindInt, 42},
        {"-12", CAttribute::KindInt, -12},
        {"0", CAttribute::KindInt, 0},
        {"2147483647", CAttribute::KindInt, INT_MAX},
        {"-2147483648", CAttribute::KindInt, INT_MIN},
        {"2147483648", CAttribute::KindString, 0},
        {"4294967296", CAttribute::KindString, 0},
        {"12345678901", CAttribute::KindString, 0},
        {"007", CAttribute::KindString, 0},
        {"+5", CAttribute::KindString, 0},
        {"-0", CAttribute::KindString, 0},
        {"-", CAttribute::KindString, 0},
        {"0x10", CAttribute::KindString, 0},
        {"#ff", CAttribute::KindString, 0},
        {"$ff", CAttribute::KindString, 0},
        {"1.0", CAttribute::KindString, 0},
        {"0.5", CAttribute::KindString, 0},
        {" 5", CAttribute::KindString, 0},
        {"5 ", CAttribute::KindString, 0},
        {"", CAttribute::KindUndefined, 0},
        {"true", CAttribute::KindBool, 1},
        {"false", CAttribute::KindBool, 0},
        {"True", CAttribute::KindString, 0},
        {"FALSE", CAttribute::KindString, 0},
        {"hello world", CAttribute::KindString, 0},
    };
    for (const OptimalCase& c : cases) {
        CAttribute a;
        a.assignOptimal(CString(c.text));
        ASSERT_EQ(a.getKind(), c.kind) << '"' << c.text << '"';
        switch (c.kind) {
        case CAttribute::KindInt:
            // Checked before the first read, as getString further down adds its own cache flag.
            EXPECT_EQ(a.getFlags(), CAttribute::FlagIntCached);
            EXPECT_EQ(a.getInt(-99), c.intValue);
            break;
        case CAttribute::KindBool:
            EXPECT_EQ(a.getFlags(), CAttribute::FlagBoolCached);
            // The default is the opposite of the expected value, so a failed read cannot pass.
            EXPECT_EQ(a.getBool(c.intValue == 0), c.intValue != 0);
            break;
        case CAttribute::KindString:
            EXPECT_EQ(a.getFlags(), CAttribute::FlagStringCached);
            break;
        default:
            EXPECT_EQ(a.getFlags(), 0);
            break;
        }
        // Every kind reads back as the very text it was given.
        EXPECT_EQ(text(a.getString()), c.text);
    }
}

TEST(CAttributeTest, AssignOptimalKeepsWideTextWide) {
    // 0x416 does not fit in one byte, so a detour through narrow text would lose it. That is also
    // why the character is compared directly instead of through text().
    const wchar_t zhe[] = {0x416, L'a', 0};
    CAttribute a;
    a.assignOptimal(CString(zhe));
    ASSERT_EQ(a.getKind(), CAttribute::KindString);
    EXPECT_TRUE(a.getString().isWide());
    EXPECT_EQ(a.getString()[0], 0x416);

    // Wide text of an integer or a bool word still becomes that kind.
    CAttribute n, b;
    n.assignOptimal(CString(L"-17"));
    b.assignOptimal(CString(L"true"));
    EXPECT_EQ(n.getKind(), CAttribute::KindInt);
    EXPECT_EQ(n.getInt(), -17);
    EXPECT_EQ(b.getKind(), CAttribute::KindBool);
    EXPECT_TRUE(b.getBool(false));
}

TEST(CAttributeTest, AssignOptimalAcceptsItsOwnCachedText) {
    CAttribute s;
    s = "some text that is longer than the inline buffer of a string";
    // The argument is a reference to the string this attribute owns. It has to be read before the
    // old value is dropped or overwritten, or the attribute would parse its own cleared text.
    s.assignOptimal(s.getString());
    EXPECT_EQ(text(s.getString()), "some text that is longer than the inline buffer of a string");

    CAttribute i;
    i = 12;
    // Here the argument is the cached text "12" made by the read itself. The kind must come out as
    // int again, although assigning normally discards that cache.
    i.assignOptimal(i.getString());
    EXPECT_EQ(i.getKind(), CAttribute::KindInt);
    EXPECT_EQ(i.getInt(), 12);
    EXPECT_EQ(text(i.getString()), "12");
}

TEST(CAttributeTest, NullCStringIsEmptyText) {
    CAttribute a;
    a = 5;
    // The cast selects the const char* overload. Null is treated like "", so the earlier 5 is
    // replaced by the undefined state.
    a = static_cast<const char*>(nullptr);
    EXPECT_TRUE(a.isUndefined());
}

TEST(CAttributeTest, DefaultAttributeReadsAsZeroValuesAsSuccesses) {
    CAttribute a;
    EXPECT_TRUE(a.isUndefined());
    EXPECT_EQ(a.getFlags(), 0);
    // The defaults differ from the results on purpose: 0 instead of 7 shows that reading an
    // undefined attribute succeeds and does not fall back.
    EXPECT_EQ(a.getInt(7), 0);
    EXPECT_EQ(a.getDouble(7.5), 0.0);
    EXPECT_FALSE(a.getBool(true));
    EXPECT_TRUE(a.getString().isEmpty());
    EXPECT_EQ(a.getPointer(), nullptr);
    // The reads above may fill caches but must not turn the attribute into one that has a kind.
    EXPECT_TRUE(a.isUndefined());
}

TEST(CAttributeTest, IntTextAndStringIntDiffer) {
    CAttribute a, b;
    a.assignOptimal(CString("123"));
    // The leading zero keeps this a string, so "0123" survives as text while getInt still yields
    // 123.
    b.assignOptimal(CString("0123"));
    EXPECT_EQ(a.getKind(), CAttribute::KindInt);
    EXPECT_EQ(text(a.getString()), "123");
    EXPECT_EQ(b.getKind(), CAttribute::KindString);
    EXPECT_EQ(b.getInt(), 123);
    EXPECT_EQ(text(b.getString()), "0123");
}

TEST(CAttributeTest, DoubleReadAsTextIntAndBool) {
    CAttribute a;
    a = 0.1;
    EXPECT_EQ(text(a.getString()), "0.1000");
    // 0 is the rounded value, not a failure, which would have returned 5. The bool reads below do
    // fail and echo both defaults.
    EXPECT_EQ(a.getInt(5), 0);
    EXPECT_TRUE(a.getBool(true));
    EXPECT_FALSE(a.getBool(false));
    EXPECT_FALSE(a.hasFlag(CAttribute::FlagBoolCached));
}

TEST(CAttributeTest, FailedReadCachesNothingAndRetriesAfterAssignment) {
    CAttribute a;
    a = "abc";
    const unsigned char before = a.getFlags();
    EXPECT_EQ(a.getInt(5), 5);
    // A second default shows that the first one was not stored: had the failed read cached its 5,
    // this call would return 5 again.
    EXPECT_EQ(a.getInt(6), 6);
    EXPECT_EQ(a.getFlags(), before);
    a.assignOptimal(CString("17"));
    EXPECT_EQ(a.getInt(5), 17);
}

TEST(CAttributeTest, PointerReadsAsNothing) {
    CAttribute a;
    a.assignPointer(&PointerTarget);
    EXPECT_EQ(a.getPointer(), &PointerTarget);
    // The address of the shared empty string marks the failed read, and the flags below confirm
    // that nothing was cached for it.
    EXPECT_EQ(&a.getString(), &CString::EmptyString);
    EXPECT_EQ(a.getInt(4), 4);
    EXPECT_EQ(a.getFlags(), CAttribute::FlagPointerSet);

    CAttribute i;
    i = 5;
    EXPECT_EQ(i.getPointer(), nullptr);
    CAttribute s;
    s = "text";
    EXPECT_EQ(s.getPointer(), nullptr);
}

TEST(CAttributeTest, AssignmentDropsEveryCachedConversion) {
    CAttribute a;
    a = 12;
    EXPECT_EQ(text(a.getString()), "12");
    EXPECT_EQ(a.getDouble(), 12.0);
    EXPECT_TRUE(a.getBool());
    a = 2.0;
    // The int, string, double and bool flags from before must be gone. If the string flag
    // survived, the next read would return the stale "12" instead of "2.0000".
    EXPECT_EQ(a.getFlags(), CAttribute::FlagDoubleCached);
    EXPECT_EQ(text(a.getString()), "2.0000");
    EXPECT_EQ(a.getInt(), 2);

    a.assignBool(false);
    EXPECT_EQ(a.getFlags(), CAttribute::FlagBoolCached);
    EXPECT_EQ(text(a.getString()), "false");

    a.assignPointer(&PointerTarget);
    EXPECT_EQ(a.getFlags(), CAttribute::FlagPointerSet);
    EXPECT_EQ(a.getPointer(), &PointerTarget);

    // Empty text resets the attribute to undefined, so the int read that follows succeeds with 0
    // and ignores its default 3.
    a.assignOptimal(CString(""));
    EXPECT_EQ(a.getFlags(), 0);
    EXPECT_EQ(a.getInt(3), 0);
}

TEST(CAttributeTest, CachedTextStaysPutWhileReadsRepeat) {
    CAttribute a;
    a = -3.5;
    // Callers may hold this reference across later reads: conversions to other kinds must not
    // replace or rebuild the cached string.
    CString const& first = a.getString();
    a.getInt();
    a.getDouble();
    EXPECT_EQ(&a.getString(), &first);
    EXPECT_EQ(a.getInt(), -4);
}

TEST(CAttributeTest, CopyConstructionCopiesValueButNotHandlerLinks) {
    CAttribute src;
    src = "a string long enough to live in its own block of the pool";
    src.setHandler(&dummyHandler);
    src.setHandlerPending(true);
    // Points at itself merely to have a non-null link that the copy must not take over.
    src.setNextPending(&src);

    CAttribute copy(src);
    EXPECT_EQ(copy.getKind(), CAttribute::KindString);
    EXPECT_FALSE(copy.isHandlerKnown());
    EXPECT_FALSE(copy.isHandlerPending());
    EXPECT_EQ(copy.getNextPending(), nullptr);
    EXPECT_EQ(copy.getHandler(), nullptr);
    // Two string objects are required. With a shared one, the change to src below would show up in
    // the copy, and both attributes would own it.
    ASSERT_NE(copy.getCachedString(), src.getCachedString());
    src = "changed";
    EXPECT_EQ(text(copy.getString()), "a string long enough to live in its own block of the pool");

    CAttribute i;
    i = 9;
    EXPECT_EQ(text(i.getString()), "9");
    // The copy takes the int alone and makes its text again on demand, which is why the flags are
    // compared before the read.
    CAttribute icopy(i);
    EXPECT_EQ(icopy.getFlags(), CAttribute::FlagIntCached); // cached text is not copied
    EXPECT_EQ(text(icopy.getString()), "9");
}

TEST(CAttributeTest, AssignValuesKeepsTargetHandlerLinks) {
    CAttribute target;
    target = 5;
    CAttribute next;
    // Handler, pending mark and next link belong to the target object and not to its value, so
    // assigning a value has to leave the three as they are.
    target.setHandler(&dummyHandler);
    target.setHandlerPending(true);
    target.setNextPending(&next);

    CAttribute src;
    src = "word";
    target = src;
    EXPECT_EQ(target.getKind(), CAttribute::KindString);
    EXPECT_EQ(text(target.getString()), "word");
    EXPECT_TRUE(target.isHandlerKnown());
    EXPECT_TRUE(target.isHandlerPending());
    EXPECT_EQ(target.getHandler(), &dummyHandler);
    EXPECT_EQ(target.getNextPending(), &next);

    // The source's links never travel.
    CAttribute plain;
    plain = target;
    EXPECT_FALSE(plain.isHandlerKnown());
    EXPECT_FALSE(plain.isHandlerPending());
}

TEST(CAttributeTest, AssignValuesCopiesCachesAndKind) {
    CAttribute src;
    src = 7;
    // These reads fill the caches, so that the assignment has more to copy than the int itself.
    src.getDouble();
    src.getBool();
    src.getString();

    CAttribute target;
    target = "old text that the target owned before";
    target.assignValues(src);
    EXPECT_EQ(target.getKind(), CAttribute::KindInt);
    // The double and bool caches travel along, the text does not. The string flag must also be
    // cleared on the target, or its old text would be returned in place of "7".
    EXPECT_EQ(target.getFlags(),
              CAttribute::FlagIntCached | CAttribute::FlagDoubleCached | CAttribute::FlagBoolCached);
    EXPECT_EQ(target.getInt(), 7);
    EXPECT_EQ(target.getDouble(), 7.0);
    EXPECT_TRUE(target.getBool());
    EXPECT_EQ(text(target.getString()), "7");

    CAttribute p;
    p.assignPointer(&PointerTarget);
    // The caches of the previous int value have to disappear, leaving the pointer flag alone; the
    // undefined source below clears that one too.
    target.assignValues(p);
    EXPECT_EQ(target.getPointer(), &PointerTarget);
    EXPECT_EQ(target.getFlags(), CAttribute::FlagPointerSet);

    CAttribute u;
    target.assignValues(u);
    EXPECT_TRUE(target.isUndefined());
    EXPECT_EQ(target.getFlags(), 0);
}

TEST(CAttributeTest, AssignValuesReusesTheOwnedStringObject) {
    CAttribute target;
    target = 3;
    // Reading the text makes the attribute create its string object. The assignment must write
    // into that same object, so a pointer taken earlier stays usable and shows the new text.
    CString const* owned = &target.getString();
    CAttribute src;
    src = "replacement";
    target.assignValues(src);
    EXPECT_EQ(target.getCachedString(), owned);
    EXPECT_EQ(text(target.getString()), "replacement");
    EXPECT_NE(target.getCachedString(), src.getCachedString());
}

TEST(CAttributeTest, SelfAssignmentKeepsTheValue) {
    CAttribute a;
    a = "self";
    // Going through a reference avoids compiler warnings about plain self-assignment. An
    // assignment that dropped the old value before copying would lose "self" here.
    CAttribute& alias = a;
    a = alias;
    EXPECT_EQ(text(a.getString()), "self");
}

TEST(CAttributeTest, AttributeMapsCopyDeeply) {
    CMap<CString, CAttribute> args;
    args[CString("sender")] = "root.child";
    args[CString("count")] = 3;
    args[CString("gain")] = -1.5;
    // Indexing with an unknown key inserts an undefined attribute. It counts as an entry, which
    // makes the total of 4 checked below.
    args[CString("missing")];

    CMap<CString, CAttribute> copy(args);
    // Changed after the copy was made: if the two maps shared their attributes or strings, the
    // copy would read "other".
    args[CString("sender")] = "other";
    EXPECT_EQ(text(copy[CString("sender")].getString()), "root.child");
    EXPECT_EQ(copy[CString("count")].getInt(), 3);
    EXPECT_EQ(text(copy[CString("gain")].getString()), "-1.5000");
    EXPECT_TRUE(copy[CString("missing")].isUndefined());

    CMap<CString, CAttribute> assigned;
    assigned = copy;
    EXPECT_EQ(assigned.getCount(), 4);
    EXPECT_EQ(text(assigned[CString("sender")].getString()), "root.child");
}

// Instances built side by side read the shared declarations at once: every reader
// gets the one cached text of an attribute and its value, and no text is made twice.
TEST(CAttributeTest, ConcurrentReadersShareOneCache) {
    constexpr int Count = 4000;
    constexpr int Threads = 4;
    std::vector<CAttribute> attrs(Count);
    // Assigned before the threads start, so the parallel part consists of reads alone. Item 5
    // holds 7 * 5 - 3 = 32.
    for (int i = 0; i < Count; ++i)
        attrs[i] = 7 * i - 3;
    // Each thread writes to its own row, so recording the results needs no lock.
    std::vector<std::vector<CString const*>> texts(Threads, std::vector<CString const*>(Count));
    std::vector<std::vector<double>> doubles(Threads, std::vector<double>(Count));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            // Holds the threads back until the last one has started. Without this the first could
            // finish its reads before the others begin, and the caches would not be contended.
            while (ready.load() < Threads)
                std::this_thread::yield();
            for (int i = 0; i < Count; ++i) {
                texts[t][i] = &attrs[i].getString();
                doubles[t][i] = attrs[i].getDouble();
            }
        });
    // Joining also makes the recorded results visible to this thread before it compares them.
    for (std::thread& t : threads)
        t.join();
    // Counts the mismatches, so a broken cache gives one failure with a total instead of thousands
    // of messages.
    int wrong = 0;
    for (int i = 0; i < Count; ++i)
        for (int t = 0; t < Threads; ++t)
            if (texts[t][i] != &attrs[i].getString() || doubles[t][i] != 7.0 * i - 3.0) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(text(attrs[5].getString()), "32");
}

} // namespace
} // namespace zek::attribute_test

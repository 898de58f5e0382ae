/*
 * Checks CString's conversions between numbers and text against exact expected results, mostly
 * held in tables that a loop walks. The checks that involve a decimal mark sit in two plain
 * functions; ordinary tests call them under the default locale, and one more test calls them again
 * while a guard object holds a locale with a decimal comma. Formatted text is compared through
 * text(), which also demands an 8-bit string.
 */
#include "CString.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <string>

namespace zek::string_numbers_test {
namespace {

std::string text(CString const& s) {
    EXPECT_FALSE(s.isWide());
    return std::string(s.getCStr(), (size_t)s.getLength());
}

// Formatting must not depend on the C locale; these run under the default locale
// and again under one that writes decimals with a comma.
void checkFormatting() {
    struct IntCase {
        long long value;
        // The width is the least total length, sign included: -5 at width 3 becomes "-05", with
        // one zero rather than two. A longer number is not cut, and a negative width pads nothing.
        int width, radix;
        char const* expect;
    } ints[] = {
        {255, 4, 16, "00FF"}, {-5, 3, 10, "-05"}, {-255, 4, 16, "-0FF"}, {7, 8, 2, "00000111"},
        {0, 3, 10, "000"},    {0, 0, 10, "0"},    {-7, 0, 10, "-7"},     {12345, 2, 10, "12345"},
        {35, 0, 36, "Z"},     {-1, 1, 10, "-1"},  {42, -3, 10, "42"},
    };
    for (IntCase const& c : ints) {
        EXPECT_EQ(text(CString::itos(c.value, c.width, c.radix)), c.expect) << c.value;
        if (c.value >= INT_MIN && c.value <= INT_MAX) {
            EXPECT_EQ(text(CString::itos((int)c.value, c.width, c.radix)), c.expect) << c.value;
        }
    }
    // The lowest values have no positive counterpart in their own type, so a formatter that simply
    // negated them would overflow.
    EXPECT_EQ(text(CString::itos(INT_MIN, 0, 10)), "-2147483648");
    EXPECT_EQ(text(CString::itos(LLONG_MIN, 0, 10)), "-9223372036854775808");
    EXPECT_EQ(text(CString::itos(LLONG_MAX, 0, 16)), "7FFFFFFFFFFFFFFF");
    EXPECT_EQ(text(CString::itos((short)-32768, 0, 10)), "-32768");
    EXPECT_EQ(text(CString::itos(123456789L, 0, 10)), "123456789");
    // Padding stops at 64 characters in total: 63 zeros and the 5 or, once the minus takes a
    // place, 62 zeros and the 5.
    EXPECT_EQ(text(CString::itos(5, 100, 10)), std::string(63, '0') + "5");
    EXPECT_EQ(text(CString::itos(-5, 100, 10)), std::string("-").append(62, '0').append("5"));
    EXPECT_EQ(CString::itos(-5, 100, 10).getLength(), 64);

    // The value counts units of the last decimal place, so 12345 with 2 decimals is 123.45. Zeros
    // fill up to one digit before the point: 5 with 2 decimals is "0.05".
    struct DecCase {
        long long value;
        int decimals;
        char const* expect;
    } decs[] = {
        {12345, 2, "123.45"},
        {5, 2, "0.05"},
        {100, 2, "1.00"},
        {-5, 1, "-0.5"},
        {0, 3, "0.000"},
        {0, 1, "0.0"},
        {2500, 3, "2.500"},
        {-12345, 2, "-123.45"},
        {-5, 2, "-0.05"},
        {15000, 4, "1.5000"},
        {1, 20, "0.00000000000000000001"},
        {LLONG_MIN, 2, "-92233720368547758.08"},
    };
    for (DecCase const& c : decs)
        EXPECT_EQ(text(CString::convertIntToStringDec(c.value, c.decimals)), c.expect) << c.value;

    // Halves round away from zero (-1.25 to "-1.3", 2.5 to "3"), but 1.005 is stored slightly
    // below its decimal spelling and gives "1.00". A negative value that rounds to zero loses its
    // minus.
    struct FloatCase {
        double value;
        int decimals;
        char const* expect;
    } floats[] = {
        {0.1, 3, "0.100"},     {2.0, 2, "2.00"},       {-1.25, 1, "-1.3"},     {1.005, 2, "1.00"},
        {99.995, 2, "100.00"}, {-0.0004, 3, "0.000"},  {2.5, 0, "3"},          {-0.5, 0, "-1"},
        {0.5, 4, "0.5000"},    {-2.25, 4, "-2.2500"},  {0.00004, 4, "0.0000"}, {-0.00004, 4, "0.0000"},
        {3.0, 4, "3.0000"},    {1234.5678, 0, "1235"}, {0.0, 0, "0"},
    };
    for (FloatCase const& c : floats)
        EXPECT_EQ(text(CString::ftos(c.value, c.decimals)), c.expect) << c.value << " " << c.decimals;
}

TEST(CStringNumbers, FormattingGoldenValues) {
    checkFormatting();
}

TEST(CStringNumbers, FormattingOutOfRangeIsContained) {
    // Outside the formatters' ranges (radix 2 to 36, 1 to 20 decimals, 64-bit integers) and
    // at their edges: no overrun, no undefined conversion.
    EXPECT_EQ(text(CString::itos(10, 0, 1)), "10");
    EXPECT_EQ(text(CString::itos(LLONG_MIN, 0, 2)), "-1" + std::string(63, '0'));
    EXPECT_EQ(text(CString::convertIntToStringDec(7, 0)), "7");
    EXPECT_EQ(CString::convertIntToStringDec(7, 200).getLength(), 22);
    // Too large a number is held at LLONG_MAX, 9223372036854775807, whose last two digits then
    // become the decimals.
    EXPECT_EQ(text(CString::ftos(1e300, 2)), "92233720368547758.07");
    EXPECT_EQ(text(CString::ftos(std::nan(""), 1)), "0.0");
}

TEST(CStringNumbers, GetInt) {
    // The whole text must be a number, without blanks or a plus. "0x", "0X", "#" and "$" announce
    // hex digits, while a leading zero does not mean octal: "012" is 12. Large numbers wrap modulo
    // 2 to the 32nd instead of failing, so 4294967297 gives 1.
    struct Case {
        char const* text;
        bool ok;
        int value;
    } cases[] = {
        {"12", true, 12},
        {"-0x10", true, -16},
        {"#ff", true, 255},
        {"$1F", true, 31},
        {"0X1f", true, 31},
        {"012", true, 12},
        {"12abc", false, 0},
        {"4294967297", true, 1},
        {"-1,5", false, 0},
        {".5", false, 0},
        {"12.", false, 0},
        {"1.5e-3", false, 0},
        {"1e", false, 0},
        {"1,000.5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"0", true, 0},
        {"0x", false, 0},
        {"-0", true, 0},
        {"", false, 0},
        {"-", false, 0},
        {"#", false, 0},
        {"$", false, 0},
        {"+5", false, 0},
        {"19a", false, 0},
        {"0xG", false, 0},
        {"-2147483648", true, INT_MIN},
        {"00", true, 0},
        {"2147483648", true, INT_MIN},
    };
    for (Case const& c : cases) {
        // Starting from the opposite of the expected flag catches a call that leaves it unwritten.
        bool ok = !c.ok;
        EXPECT_EQ(CString(c.text).getInt(-99, &ok), c.ok ? c.value : -99) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        bool innerOk = !c.ok;
        // On failure the inner parser returns 0, as the failing rows say, where getInt() returns
        // the caller's default.
        EXPECT_EQ(CString::stoiInner(reinterpret_cast<unsigned char const*>(c.text), &innerOk), c.value)
            << c.text;
        EXPECT_EQ(innerOk, c.ok) << c.text;
    }
    EXPECT_EQ(CString("7").getInt(), 7); // ok may be left out

    CString w(L"12");
    EXPECT_TRUE(w.isWide());
    bool ok = false;
    EXPECT_EQ(w.getInt(0, &ok), 12);
    EXPECT_TRUE(ok);
    CString arabicDigit;
    arabicDigit += 0x661;
    EXPECT_TRUE(arabicDigit.isWide());
    EXPECT_EQ(arabicDigit.getInt(5, &ok), 5);
    EXPECT_FALSE(ok);
    CString negativeCode(L"1");
    negativeCode += -1;
    EXPECT_EQ(negativeCode.getInt(3, &ok), 3);
    EXPECT_FALSE(ok);
}

// Point and comma both serve as the decimal mark, once per number, and a digit must follow: ".5"
// passes, "12." fails. Unlike getInt(), this parser takes a leading plus and no hex prefix.
void checkParsingDoubles() {
    // The last rows: nothing non-finite passes (0e400 is 0 times infinity, NaN).
    struct Case {
        char const* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},         {"-0x10", false, 0},  {"#ff", false, 0},
        {"012", true, 12},        {"12abc", false, 0},  {"4294967297", true, 4294967297.0},
        {"-1,5", true, -1.5},     {".5", true, 0.5},    {"12.", false, 0},
        {"1.5e-3", true, 0.0015}, {"1e", false, 0},     {"1,000.5", false, 0},
        {" 5", false, 0},         {"5 ", false, 0},     {"", false, 0},
        {"+2.5", true, 2.5},      {"1e3", true, 1000},  {"2E+2", true, 200},
        {"1e+-2", false, 0},      {"1e2-", false, 0},   {"-", false, 0},
        {"-.5", true, -0.5},      {".", false, 0},      {"1.e5", false, 0},
        {"--1", false, 0},        {"0.25", true, 0.25}, {"3,75", true, 3.75},
        {"0e400", false, 0},      {"1e400", false, 0},  {"-1e400", false, 0},
        {"1e-400", true, 0},
    };
    for (Case const& c : cases) {
        bool ok = !c.ok;
        const double v = CString(c.text).getDouble(-99.0, &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -99.0) << c.text;
    }
    bool ok = true;
    const std::string digits310(310, '9'); // beyond the largest double
    EXPECT_DOUBLE_EQ(CString(digits310.c_str()).getDouble(1.0, &ok), 1.0);
    EXPECT_FALSE(ok);
    // A failed inner parse still returns what it had read so far, 1.2 here; getDouble() gives the
    // default instead.
    EXPECT_DOUBLE_EQ(CString::stofInner(reinterpret_cast<unsigned char const*>("1.2.3"), &ok), 1.2);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(CString::stofInner(L"-2,5x", &ok), -2.5);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(CString::stofInner(L"6.25", nullptr), 6.25);
    CString w(L"1,5e1");
    EXPECT_DOUBLE_EQ(w.getDouble(0.0, &ok), 15.0);
    EXPECT_TRUE(ok);
}

TEST(CStringNumbers, GetDouble) {
    checkParsingDoubles();
}

// Switches LC_NUMERIC to a locale with a decimal comma for one test, if the
// system has one.
class CommaLocale {
public:
    CommaLocale() {
        // The call with a null name just asks. Its result is copied because a later setlocale()
        // may overwrite the string it points to.
        saved_ = std::setlocale(LC_NUMERIC, nullptr);
        for (char const* name :
             {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "fr_FR"}) {
            // The mark itself is tested too, since an installed locale need not carry the one its
            // name suggests.
            if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') {
                active_ = true;
                return;
            }
        }
        std::setlocale(LC_NUMERIC, saved_.c_str());
    }
    // The locale belongs to the whole process, so the tests that follow would otherwise run under
    // the comma.
    ~CommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

TEST(CStringNumbers, FormattingAndParsingIgnoreTheLocale) {
    CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma installed";
    checkFormatting();
    checkParsingDoubles();
}

} // namespace
} // namespace zek::string_numbers_test

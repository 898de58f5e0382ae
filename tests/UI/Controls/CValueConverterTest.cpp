/*
 * Checks the conversions between numbers and what a control shows: note names with cents, titles
 * from a printf-style format or a list of texts, and the mapping between real values and the
 * normalised 0..1 range. Each test runs a table of inputs through the static functions of
 * CValueConverter, with no state carried from row to row. Besides ordinary values the rows cover
 * the edges, such as zero, negative and non-finite frequencies, unusable formats, an empty list
 * and ranges without width.
 */
#include "CValueConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zek::test::value_converter_test {
namespace {

std::string str(CString const& s) {
    return s.getCStr();
}

TEST(CValueConverterTest, NoteNamesAndCents) {
    struct Case {
        double frequency;
        char const* note;
        int cents;
    } const cases[] = {
        {440.0, "A4", 0},       {466.16, "A#4", 0},     {261.63, "C4", 0},    {27.5, "A0", 0},
        {523.25, "C5", 0},      {415.30, "G#4", 0},     {246.94, "B3", 0},    {20000.0, "D#10", 8},
        {20.0, "D#0", 49},      {1000.0, "B5", 21},     {430.0, "A4", -40},
    };
    // Cents are the distance to the nearest note, 1200 x log2(f / note), rounded. For 430 Hz
    // against A4 at 440 Hz that is -39.8, so -40. 20 Hz lies 48.7 cents above D#0, just under the
    // 50 where the next note would take over.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.frequency);
        CString note;
        // No row expects 99, so a call that leaves the cents unwritten fails, also where 0 is
        // right.
        int cents = 99;
        CValueConverter::convertFreqToNote(c.frequency, note, cents);
        EXPECT_EQ(str(note), c.note);
        EXPECT_EQ(cents, c.cents);
    }
}

// A note of no positive, finite frequency: the table would be read at a negative
// index and the rounding would overflow.
TEST(CValueConverterTest, NoNoteForFrequenciesThatAreNotPositive) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double f : {0.0, -440.0, nan, inf, -inf}) {
        SCOPED_TRACE(f);
        // Both outputs start with leftovers, since a refused frequency has to clear them and not
        // merely return.
        CString note("stale");
        int cents = 7;
        CValueConverter::convertFreqToNote(f, note, cents);
        EXPECT_EQ(str(note), "");
        EXPECT_EQ(cents, 0);
    }
}

TEST(CValueConverterTest, TitlesFromFormatAndKiloSwitch) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        double kilo;
        char const* format;
        char const* title;
    } const cases[] = {
        {2000.0, 1.0, "%.0f", "2k"},
        {999.0, 1.0, "%.0f", "999"},
        {999.95, 1.0, "%.1f", "1.0k"},
        {20000.0, 0.0, "%.0f", "20000"},
        {1500.0, nan, "%.1f", "1.5k"},
        {-0.2, 0.0, "%.0f", "0"},
        {-0.04, 0.0, "%.1f", "-0.0"},  // only a bare "-0" is replaced
        {-3.5, 0.0, "%+.1f dB", "-3.5 dB"},
        {50.0, 0.0, "%.0f%%", "50%"},
        // Only one floating-point conversion: anything else gives no title.
        {1.0, 0.0, "%s", ""},
        {1.0, 0.0, "%n", ""},
        {1.0, 0.0, "%f %f", ""},
        {1.0, 0.0, "%d", ""},
        {1.0, 0.0, "no number", ""},
        {1.0, 0.0, "%", ""},
        // A long result is cut at 63 characters, never written beyond the buffer.
        {1e300, 0.0, "%.0f", nullptr},
    };
    // A kilo value of 0 leaves 20000 in full, while 1 and also NaN switch to thousands. The switch
    // goes by the rounded number: 999.95 to one decimal is 1000.0 and becomes 1.0k, but 999 stays.
    // A row with a null title checks the length alone, as 1e300 has 301 digits.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string title = str(CValueConverter::convertValueToTitle(c.value, c.kilo, CString(c.format), nullptr,
                                                                           0.0, 1.0));
        if (c.title)
            EXPECT_EQ(title, c.title);
        else
            EXPECT_EQ(title.size(), 63u);
    }
}

TEST(CValueConverterTest, TitlesFromAValueList) {
    CStringList list;
    for (char const* item : {"Low", "Mid", "High", "Air"})
        list.add(CString(item));
    struct Case {
        double value;
        char const* title;
    } const cases[] = {{0.0, "Low"}, {40.0, "Mid"}, {50.0, "High"}, {100.0, "Air"}, {-10.0, "Low"}, {250.0, "Air"}};
    // Values outside 0..100 take the nearest end of the list, so -10 gives the first text and 250
    // the last. At exactly 50 the upper of the two middle texts is chosen.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(str(CValueConverter::convertValueToTitle(c.value, 0.0, CString(), &list, 0.0, 100.0)), c.title);
    }
    // A range from 3 to 3 has no width to divide by, so the first text is taken whatever the
    // value.
    EXPECT_EQ(str(CValueConverter::convertValueToTitle(5.0, 0.0, CString(), &list, 3.0, 3.0)), "Low");
    CStringList empty;
    EXPECT_EQ(str(CValueConverter::convertValueToTitle(5.0, 0.0, CString(), &empty, 0.0, 10.0)), "");
}

TEST(CValueConverterTest, RealAndNormalisedValues) {
    struct Case {
        double real, min, max;
        bool isLog;
        double exponent;
        double normalised;
    } const cases[] = {
        {5.0, 0.0, 10.0, false, 1.0, 0.5},
        {15.0, 0.0, 10.0, false, 1.0, 1.5},      // not clamped
        {200.0, 20.0, 20000.0, true, 1.0, 1.0 / 3.0},
        {2.5, 0.0, 10.0, false, 2.0, 0.0625},
        {-5.0, 0.0, 10.0, false, 2.0, 0.0},      // negative before the power
        {100.0, 0.0, 20000.0, true, 1.0, 0.0},   // log with min at 0
        {3.0, 3.0, 3.0, false, 1.0, 0.0},        // no width
    };
    // On the log scale 200 is one of the three decades from 20 to 20000, hence 1/3. The exponent
    // is applied after scaling: 2.5 of 10 is 0.25, squared 0.0625. For -5 the square of -0.5 would
    // be 0.25, which is why the result is 0 instead.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.real);
        EXPECT_NEAR(CValueConverter::convertRealToAutomation(c.real, c.min, c.max, c.isLog, c.exponent), c.normalised,
                    1e-12);
    }
    // There and back must give the same number, with the log scale and an exponent in use
    // together, so the two functions have to undo these steps in opposite order.
    for (double n : {0.0, 0.25, 0.5, 1.0}) {
        const double real = CValueConverter::convertAutomationToReal(n, 20.0, 20000.0, true, 0.5);
        EXPECT_NEAR(CValueConverter::convertRealToAutomation(real, 20.0, 20000.0, true, 0.5), n, 1e-12);
    }
    // A log scale cannot start at a negative minimum; the result is then the minimum itself.
    EXPECT_EQ(CValueConverter::convertAutomationToReal(0.5, -1.0, 10.0, true, 1.0), -1.0);
    EXPECT_DOUBLE_EQ(CValueConverter::convertAutomationToReal(0.5, -12.0, 12.0, false, 1.0), 0.0);
}

} // namespace
} // namespace zek::test::value_converter_test

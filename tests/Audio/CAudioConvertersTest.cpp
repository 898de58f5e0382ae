/*
 * Checks converters between four views of a parameter value: the real value, the automation
 * position from 0 to 1, the displayed number and the text. Most tests first put a range and
 * converter into the fixture's info with setRange, then compare both directions of a mapping or
 * run a table of texts. The helpers show and parse work on component 0 of that info. Variants with
 * other attributes are created below paramcvt, which also shows which attribute values make
 * creation fail.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AudioParamTestSupport.h"
#include "CAudioParamData.h"

namespace zek::test::audio_converters_test {
namespace {

class ConverterTest : public AudioParamTest {
protected:
    // A null d is replaced by the fixture's data, so a test that wants to pass null data must call
    // convertRealToString itself.
    std::string show(CAudioParamConverter const* cvt, double v, int form = 0,
                     CAudioParamData const* d = nullptr) {
        return str(cvt->convertRealToString(info, 0, v, d ? d : &data, form));
    }
    // Reads the range from info, so setRange has to come first; the range decides clamping and the
    // value returned for refused text.
    double parse(CAudioParamConverter const* cvt, char const* s, bool* ok = nullptr) {
        return cvt->convertStringToReal(info, 0, CString(s), ok);
    }

    CAudioParamInfo info;
    CAudioParamData data;
};

TEST_F(ConverterTest, BaseReadsLabelAndDiscreteFlag) {
    EXPECT_EQ(str(gain->getLabel()), "dB");
    EXPECT_FALSE(gain->isDiscrete());
    EXPECT_TRUE(enumEnable->isDiscrete());
    EXPECT_EQ(str(enumCvt->getLabel()), "");
}

// The power must be above zero. A threshold of 1.0 is still accepted while 1.5 is refused, and -1
// is allowed. The last row expects an empty message, which means success.
TEST_F(ConverterTest, LogInitRejectsBadPowerAndThreshold) {
    struct Case {
        char const* power;
        char const* threshold;
        char const* expected;
    } cases[] = {
        {"0", "-1", "Invalid 'scale-power' attribute value 0 specified."},
        {"-1", "-1", "Invalid 'scale-power' attribute value -1 specified."},
        {"1.0", "1.5", "Invalid 'scale-threshold' attribute value 1.5 specified."},
        {"1.0", "1.0", ""},
    };
    int i = 0;
    for (auto const& c : cases) {
        CAudioParamConverterFreq* out = nullptr;
        // The children share one parent, so each gets its own name: f0, f1 and so on.
        const std::string name = std::string("f").append(std::to_string(i++));
        const long err = tryMake(paramcvt, names::TagCvtFreq, name.c_str(),
                                 {{"scale-power", c.power}, {"scale-threshold", c.threshold}}, out);
        EXPECT_EQ(message(err), c.expected) << c.power << " " << c.threshold;
    }
    // Without attributes the power is 1.0 and the threshold -1.0, the same values SetUp writes out
    // for gain and freq.
    CAudioParamConverterGain* plain = nullptr;
    ASSERT_EQ(tryMake(paramcvt, names::TagCvtGain, "plain", {}, plain), 0);
    EXPECT_EQ(plain->getScalePower(), 1.0);
    EXPECT_EQ(plain->getScaleThreshold(), -1.0);
}

// The mapping is min * (max / min)^t. For 20 to 21000 the ratio is 1050, so t = 0.5 gives 20 *
// sqrt(1050) = 648.07. A frequency is displayed as it is, while a gain is displayed in decibels.
TEST_F(ConverterTest, LogMappingWorkedValues) {
    setRange(info, freq, 20.0, 21000.0);
    EXPECT_NEAR(freq->convertAutomationToReal(info, 0, 0.5), 648.0740698407856, 1e-9);
    EXPECT_NEAR(freq->convertRealToAutomation(info, 0, 648.0740698407856), 0.5, 1e-12);
    EXPECT_NEAR(freq->convertAutomationToDisplay(info, 0, 0.5), 648.0740698407856, 1e-9);
    // Outside 0..1 the mapping extrapolates.
    EXPECT_NEAR(freq->convertAutomationToReal(info, 0, 2.0), 20.0 * std::pow(1050.0, 2.0), 1e-3);

    // These limits are the factors of -12 dB and +12 dB. Their geometric middle is 1.0, which
    // displays as 0 dB.
    setRange(info, gain, 0.251188643150958, 3.98107170553497);
    EXPECT_NEAR(gain->convertAutomationToReal(info, 0, 0.5), 1.0, 1e-12);
    EXPECT_NEAR(gain->convertAutomationToDisplay(info, 0, 0.5), 0.0, 1e-9);
    EXPECT_NEAR(gain->convertAutomationToDisplay(info, 0, 1.0), 12.0, 1e-9);
}

TEST_F(ConverterTest, LogMappingShapingAndThreshold) {
    CAudioParamConverterFreq* shaped = nullptr;
    ASSERT_EQ(tryMake(paramcvt, names::TagCvtFreq, "shaped", {{"scale-power", "2"}}, shaped), 0);
    setRange(info, shaped, 20.0, 21000.0);
    // With power 2 the position first goes through the square root: 0.25 becomes 0.5, and 0.5
    // gives 20 * sqrt(1050). The way back squares 0.5 to 0.25 again.
    const double r = 20.0 * std::sqrt(21000.0 / 20.0);
    EXPECT_NEAR(shaped->convertAutomationToReal(info, 0, 0.25), r, 1e-9);
    EXPECT_NEAR(shaped->convertRealToAutomation(info, 0, r), 0.25, 1e-12);

    CAudioParamConverterGain* split = nullptr;
    ASSERT_EQ(tryMake(paramcvt, names::TagCvtGain, "split", {{"scale-threshold", "0.5"}}, split), 0);
    setRange(info, split, 0.01, 100.0);
    // The threshold position has to meet 1.0 exactly in both directions, hence no tolerance here.
    // Each half then spans a factor of 100: 0.25 gives 0.01 * sqrt(100) = 0.1 and 0.75 gives 1 *
    // sqrt(100) = 10.
    EXPECT_EQ(split->convertAutomationToReal(info, 0, 0.5), 1.0);
    EXPECT_EQ(split->convertRealToAutomation(info, 0, 1.0), 0.5);
    EXPECT_NEAR(split->convertAutomationToReal(info, 0, 0.25), 0.1, 1e-12);
    EXPECT_NEAR(split->convertAutomationToReal(info, 0, 0.75), 10.0, 1e-12);
    EXPECT_NEAR(split->convertRealToAutomation(info, 0, 0.1), 0.25, 1e-12);
    EXPECT_NEAR(split->convertRealToAutomation(info, 0, 10.0), 0.75, 1e-12);
}

TEST_F(ConverterTest, RoundedAndLinearMappings) {
    setRange(info, enumCvt, 0.0, 4.0);
    // 0.625 * 4 = 2.5 is rounded to 3. The way back gives 3 / 4 = 0.75 and not 0.625, so a
    // position between two states does not survive a round trip.
    EXPECT_EQ(enumCvt->convertAutomationToReal(info, 0, 0.625), 3.0);
    EXPECT_EQ(enumCvt->convertRealToAutomation(info, 0, 3.0), 0.75);
    EXPECT_EQ(enumCvt->convertAutomationToDisplay(info, 0, 0.625), 3.0);
    // Rounding applies to the value and not to the distance from the minimum: the distance 2.5
    // rounded up would give -5 + 3 = -2.
    setRange(info, enumCvt, -5.0, 0.0);
    EXPECT_EQ(enumCvt->convertAutomationToReal(info, 0, 0.5), -3.0); // -2.5 away from zero

    // Linear and without rounding: 10 + 0.25 * 10 = 12.5. Positions outside 0 to 1 are not
    // clamped, so 1.5 gives 25.
    setRange(info, real, 10.0, 20.0);
    EXPECT_EQ(real->convertAutomationToReal(info, 0, 0.25), 12.5);
    EXPECT_EQ(real->convertAutomationToDisplay(info, 0, 0.25), 12.5);
    EXPECT_EQ(real->convertRealToAutomation(info, 0, 15.0), 0.5);
    EXPECT_EQ(real->convertAutomationToReal(info, 0, 1.5), 25.0);
}

TEST_F(ConverterTest, EnumEnableNamesAndTyping) {
    setRange(info, enumEnable, 0.0, 1.0);
    EXPECT_EQ(show(enumEnable, 0.0), "Off");
    EXPECT_EQ(show(enumEnable, 1.0), "On");
    // Names match without regard to case or surrounding blanks. Numbers work too, also in
    // hexadecimal, and are clamped to the range, so "2" becomes 1 and still counts as valid.
    struct Case {
        char const* text;
        double value;
        bool ok;
    } cases[] = {{"on", 1, true},     {" ON ", 1, true}, {"1", 1, true},  {"2", 1, true},
                 {"maybe", 0, false}, {"OFF", 0, true},  {"0x1", 1, true}};
    for (auto const& c : cases) {
        // Preset to the opposite of the expected result, so a converter that leaves the flag
        // untouched fails the check.
        bool ok = !c.ok;
        EXPECT_EQ(parse(enumEnable, c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    EXPECT_EQ(enumEnable->convertStringToRealInit(info, 0, CString("On"), nullptr), 1.0);
}

TEST_F(ConverterTest, EnumUsesParameterStateNames) {
    setRange(info, enumCvt, 0.0, 4.0);
    ASSERT_EQ(info.parseStateNames(CString("---;MS1;MS2;MS3;MS4")), 0);
    // All three forms agree because "MS2" has only three characters and needs no shortening.
    EXPECT_EQ(show(enumCvt, 2.0), "MS2");
    EXPECT_EQ(show(enumCvt, 2.0, 1), "MS2");
    EXPECT_EQ(show(enumCvt, 2.0, 2), "MS2");
    // Value 7 lies beyond the five names, so a placeholder appears, with a shorter one for form 1.
    EXPECT_EQ(show(enumCvt, 7.0), "Reserve");
    EXPECT_EQ(show(enumCvt, 7.0, 1), "Rsv");
    bool ok = false;
    EXPECT_EQ(parse(enumCvt, "ms3", &ok), 3.0);
    EXPECT_TRUE(ok);

    // This info has no state names and neither has the converter, so the plain number is shown.
    CAudioParamInfo routing;
    setRange(routing, enumCvt, 0.0, 16.0);
    EXPECT_EQ(str(enumCvt->convertRealToString(routing, 0, 16.0, &data, 0)), "16");

    // The base offsets indices: with minimum 1 the first name stands for 1.
    setRange(info, enumCvt, 1.0, 5.0);
    EXPECT_EQ(show(enumCvt, 1.0), "---");
    // "MS1" stands at index 1, so with minimum 1 it parses to 1 + 1 = 2.
    EXPECT_EQ(parse(enumCvt, "MS1"), 2.0);
}

// Semicolons part the states, and a bar parts a full name from its short one. Short names are cut
// to seven characters, so "Autom atic" is kept as "Autom a". Without a bar the short name is the
// start of the full one, and its trailing blank stays: "Manual ".
TEST_F(ConverterTest, EnumStateNameAttributeKeepsShortForms) {
    CAudioParamConverterEnum* modes = nullptr;
    ASSERT_EQ(tryMake(paramcvt, names::TagCvtEnum, "modes",
                      {{"state-names", "Automatic|Autom atic;Manual override;;Off"}}, modes),
              0);
    // Four parts lie between the semicolons, but the empty one does not count.
    ASSERT_EQ(modes->getStateNames().count, 3);
    EXPECT_EQ(str(modes->getStateNames()[0]), "Automatic");
    EXPECT_EQ(str(modes->getShortStateNames()[0]), "Autom a");
    EXPECT_EQ(str(modes->getShortStateNames()[1]), "Manual ");
    setRange(info, modes, 0.0, 2.0);
    // Form 1 allows three characters and form 2 the seven of the short name.
    EXPECT_EQ(show(modes, 0.0, 1), "Aut");
    EXPECT_EQ(show(modes, 0.0, 2), "Autom a");
    EXPECT_EQ(show(modes, 1.0), "Manual override");
    // Short names match on the first seven characters of the text.
    EXPECT_EQ(parse(modes, "manual xyz"), 1.0);
}

TEST_F(ConverterTest, FrequencyTextTable) {
    struct Case {
        double hz;
        int form;
        char const* text;
    } cases[] = {
        {20, 0, "20.0"},      {99.94, 0, "99.9"},  {99.96, 0, "100"},  {100, 0, "100"},
        {999.4, 0, "999"},    {999.5, 0, "1.00k"}, {1234, 0, "1.23k"}, {9994, 0, "9.99k"},
        {9995, 0, "10.0k"},   {21000, 0, "21.0k"}, {20, 1, "20"},      {999, 1, "999"},
        {1234, 1, "1.2k"},    {10000, 1, "10k"},   {21000, 1, "21k"},  {20, 3, "20.00"},
        {1234, 3, "1234.00"}, {20, 2, "20.0"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(str(CAudioParamConverterFreq::convertRealToStringS(c.hz, c.form)), c.text)
            << c.hz << " form " << c.form;
    // The table above calls the static function, which needs no range. This checks that the call
    // through the converter gives the same text.
    setRange(info, freq, 20.0, 21000.0);
    EXPECT_EQ(show(freq, 1234.0), "1.23k");
}

TEST_F(ConverterTest, FrequencyTyping) {
    setRange(info, freq, 20.0, 21000.0);
    // A comma works as the decimal point and k may have either case. Values outside the range are
    // clamped and still valid: "5" gives 20. Refused text also returns a number within the range,
    // so a caller must look at the flag to tell the two apart.
    struct Case {
        char const* text;
        double value;
        bool ok;
    } cases[] = {{"1.5k", 1500, true}, {"1,5k", 1500, true}, {"1.5K", 1500, true},    {"440", 440, true},
                 {"5", 20, true},      {"99k", 21000, true}, {"1.5 k", 20000, false}, {"abc", 20, false}};
    for (auto const& c : cases) {
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(parse(freq, c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    EXPECT_EQ(freq->convertStringToRealInit(info, 0, CString("20k"), nullptr), 20000.0);
    // The init variant returns 0 for unreadable text and not the range's minimum of 20.
    EXPECT_EQ(freq->convertStringToRealInit(info, 0, CString("x"), nullptr), 0.0);
}

TEST_F(ConverterTest, GainTextAndTyping) {
    setRange(info, gain, 0.251188643150958, 3.98107170553497);
    // Turns decibels into an amplitude factor, the unit in which gain values are stored: -6 gives
    // about 0.501.
    auto factor = [](double db) { return std::exp(db / CAudioParamConverterGain::DbPerNeper); };
    struct Case {
        double db;
        int form;
        char const* text;
    } cases[] = {{-12, 0, "-12.0"},  {-0.04, 0, "0.0"}, {-0.04, 3, "-0.04"}, {0, 0, "0.0"},
                 {-9.94, 1, "-9.9"}, {-9.96, 1, "-10"}, {12, 1, "12"},       {0.04, 1, "0.0"}};
    for (auto const& c : cases)
        EXPECT_EQ(show(gain, factor(c.db), c.form), c.text) << c.db << " form " << c.form;

    bool ok = false;
    EXPECT_NEAR(parse(gain, "-6", &ok), 0.501187233627272, 1e-12);
    EXPECT_TRUE(ok);
    // The converter's own unit is not accepted in typed text; the result is then the range's
    // minimum.
    EXPECT_EQ(parse(gain, "-6 dB", &ok), 0.251188643150958);
    EXPECT_FALSE(ok);
    // 40 dB is a factor of 100, which is clamped to the maximum.
    EXPECT_EQ(parse(gain, "40"), 3.98107170553497);
    EXPECT_NEAR(gain->convertStringToRealInit(info, 0, CString("-12"), nullptr), 0.251188643150958, 1e-15);
    EXPECT_NEAR(gain->convertStringToRealInit(info, 0, CString("12"), nullptr), 3.98107170553497, 1e-14);
    // Unreadable initial text gives the factor 1.0, that is 0 dB, where the frequency converter
    // gives 0.
    EXPECT_EQ(gain->convertStringToRealInit(info, 0, CString("x"), nullptr), 1.0);

    CAudioParamConverterGain* whole = nullptr;
    ASSERT_EQ(tryMake(paramcvt, names::TagCvtGain, "whole", {}, whole), 0);
    // Without the "decimals" attribute none are shown, and -5.5 is rounded away from zero.
    EXPECT_EQ(str(whole->convertRealToString(info, 0, factor(-5.5), &data, 0)), "-6");
}

// 11 is refused by both converters, each with its own wording, while 10 is still accepted for the
// real one. Creation itself fails, so a bad attribute never reaches the formatting.
TEST_F(ConverterTest, DecimalsOutsideRangeFailInit) {
    CAudioParamConverterGain* g = nullptr;
    EXPECT_EQ(message(tryMake(paramcvt, names::TagCvtGain, "g11", {{"decimals", "11"}}, g)),
              "Invalid 'decimals' attribute value 11 specified.");
    EXPECT_EQ(message(tryMake(paramcvt, names::TagCvtGain, "gneg", {{"decimals", "-1"}}, g)),
              "Invalid 'decimals' attribute value -1 specified.");
    CAudioParamConverterReal* r = nullptr;
    EXPECT_EQ(message(tryMake(paramcvt, names::TagCvtReal, "r11", {{"decimals", "11"}}, r)),
              "Invalid decimals 11 specified.");
    EXPECT_EQ(tryMake(paramcvt, names::TagCvtReal, "r10", {{"decimals", "10"}}, r), 0);
}

TEST_F(ConverterTest, RealTextAndTyping) {
    setRange(info, real, 0.0, 14.0);
    EXPECT_EQ(show(real, 7.0), "7.00");
    // Rounds to zero at two decimals and is shown without a minus sign.
    EXPECT_EQ(show(real, -0.001), "0.00");
    EXPECT_EQ(show(real, 9.94, 1), "9.9");
    EXPECT_EQ(show(real, 9.96, 1), "10");
    bool ok = true;
    EXPECT_EQ(parse(real, "12.5", &ok), 12.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(parse(real, "99"), 14.0);
    // A decimal point needs a digit after it. The refused text returns 0, the minimum of this
    // range.
    EXPECT_EQ(parse(real, "12.", &ok), 0.0);
    EXPECT_FALSE(ok);
    CAudioParamConverterReal* whole = nullptr;
    ASSERT_EQ(tryMake(paramcvt, names::TagCvtReal, "whole", {}, whole), 0);
    // Halves go away from zero; rounding to even would give "2".
    EXPECT_EQ(str(whole->convertRealToString(info, 0, 2.5, &data, 0)), "3");
}

// The real value of a text parameter is the id of an item in the CAudioParamData. An id of a raw
// data item, an unknown id or missing data gives an empty text and no failure. Typed text is
// accepted but always comes back as 0 here.
TEST_F(ConverterTest, TextShowsStringItems) {
    const int id = data.addString(CString("Guitar"));
    const int rawId = data.addEmptyRawData();
    setRange(info, text, 0.0, 8388608.0, 1);
    EXPECT_EQ(show(text, id), "Guitar");
    EXPECT_EQ(show(text, rawId), "");
    EXPECT_EQ(show(text, 99), "");
    // Called directly because show would replace the null with the fixture's data.
    EXPECT_EQ(str(text->convertRealToString(info, 0, id, nullptr, 0)), "");
    bool ok = false;
    EXPECT_EQ(parse(text, "anything", &ok), 0.0);
    EXPECT_TRUE(ok);
}

TEST_F(ConverterTest, TimeTextTable) {
    CAudioParamConverterTime* exact = nullptr;
    CAudioParamConverterTime* precise = nullptr;
    ASSERT_EQ(
        tryMake(paramcvt, names::TagCvtTime, "exact", {{"scale", "0.001"}, {"is-exact", "true"}}, exact), 0);
    ASSERT_EQ(tryMake(paramcvt, names::TagCvtTime, "precise", {{"scale", "0.001"}, {"is-precise", "true"}},
                      precise),
              0);
    // Plain time keeps three significant digits: 2.00, 12.0, 250. "is-exact" keeps two decimals at
    // 250 and "is-precise" one. In form 1, 250 ms turns into seconds, 0.25 rounded to 0.3, with a
    // star marking the other unit.
    struct Case {
        CAudioParamConverterTime const* cvt;
        double ms;
        int form;
        char const* text;
    } cases[] = {{time, 2, 0, "2.00"},       {time, 9.4, 0, "9.40"},    {time, 12, 0, "12.0"},
                 {time, 250, 0, "250"},      {exact, 250, 0, "250.00"}, {precise, 9.96, 0, "9.96"},
                 {precise, 250, 0, "250.0"}, {time, 250, 1, "0.3*"},    {time, 2, 1, "2.0"},
                 {time, 12, 1, "12"}};
    // The info has no range yet; this formatting needs only the scale and the flags.
    for (auto const& c : cases)
        EXPECT_EQ(str(c.cvt->convertRealToString(info, 0, c.ms * 0.001, &data, c.form)), c.text)
            << c.ms << " form " << c.form;

    setRange(info, time, 0.001, 1.0);
    bool ok = false;
    // Typed numbers are in milliseconds: 12 * 0.001 = 0.012. 5000 would be 5.0 and is clamped to
    // 1.0, while text with a unit is refused and gives the minimum.
    EXPECT_DOUBLE_EQ(parse(time, "12", &ok), 0.012);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(parse(time, "5000"), 1.0);
    EXPECT_DOUBLE_EQ(parse(time, "12 ms", &ok), 0.001);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(time->convertStringToRealInit(info, 0, CString("750"), nullptr), 0.75);
}

TEST_F(ConverterTest, TimeMappings) {
    CAudioParamConverterTime* exact = nullptr;
    CAudioParamConverterTime* logTime = nullptr;
    ASSERT_EQ(
        tryMake(paramcvt, names::TagCvtTime, "exact", {{"scale", "0.001"}, {"is-exact", "true"}}, exact), 0);
    ASSERT_EQ(tryMake(paramcvt, names::TagCvtTime, "log", {{"scale", "0.001"}, {"is-log", "true"}}, logTime),
              0);
    setRange(info, time, 0.1, 10.0);
    // Plain time follows a square curve, min + (max - min) * t^2: 0.1 + 9.9 * 0.25 = 2.575,
    // displayed as 2575 ms. "is-exact" makes it linear, 0.1 + 9.9 * 0.5 = 5.05, and "is-log"
    // logarithmic, 0.1 * sqrt(100) = 1.0.
    EXPECT_DOUBLE_EQ(time->convertAutomationToReal(info, 0, 0.5), 0.1 + 9.9 * 0.25);
    EXPECT_DOUBLE_EQ(time->convertRealToAutomation(info, 0, 0.1 + 9.9 * 0.25), 0.5);
    EXPECT_DOUBLE_EQ(time->convertAutomationToDisplay(info, 0, 0.5), (0.1 + 9.9 * 0.25) / 0.001);
    EXPECT_DOUBLE_EQ(exact->convertAutomationToReal(info, 0, 0.5), 5.05);
    EXPECT_DOUBLE_EQ(exact->convertRealToAutomation(info, 0, 5.05), 0.5);
    EXPECT_NEAR(logTime->convertAutomationToReal(info, 0, 0.5), 1.0, 1e-12);
    EXPECT_NEAR(logTime->convertRealToAutomation(info, 0, 1.0), 0.5, 1e-12);
}

// The scale has no usable default: leaving it out reads as 0, and it must be above zero because
// the display value is divided by it.
TEST_F(ConverterTest, TimeWithoutScaleFailsInit) {
    CAudioParamConverterTime* t = nullptr;
    EXPECT_EQ(message(tryMake(paramcvt, names::TagCvtTime, "noscale", {}, t)),
              "Invalid scale 0.0000 specified.");
    EXPECT_EQ(message(tryMake(paramcvt, names::TagCvtTime, "neg", {{"scale", "-0.5"}}, t)),
              "Invalid scale -0.5000 specified.");
}

} // namespace
} // namespace zek::test::audio_converters_test

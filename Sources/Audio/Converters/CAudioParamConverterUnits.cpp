/*
 * Converts parameter values to and from text for state names, frequencies, gains, plain numbers,
 * item strings and times. Reading text generally comes in two kinds: the plain one falls back to
 * the parameter's minimum and clamps to its range, while the Init one falls back to a fixed
 * default and does not clamp. Printing scales the value to a whole number, rounds it and puts the
 * point back in, choosing the number of decimals by form and size. Gain and time keep a real value
 * that differs from the displayed one, so their text and display methods must apply the same unit
 * conversion.
 */
#include "CAudioParamConverterUnits.h"

#include <cmath>

#include "AudioNames.h"
#include "CAudioParamDef.h"
#include "CErrorCode.h"

namespace zek {

namespace {

// The number of decimals indexes CString::PowersOfTen, so the init checks against this bound also
// guard those lookups.
constexpr int MaxDecimals = 10;
constexpr int ShortNameLength = 7;

// Case-insensitive (ASCII) position of text in names, or -1.
int findName(CStructArray<CString> const& names, CString const& lowered) {
    // Only the names are lowered here, so the caller must pass text that is already lower case.
    // With duplicate names the first one wins.
    for (int i = 0; i < names.count; ++i)
        if (names[i].tolower() == lowered) return i;
    return -1;
}

} // namespace

// --- Enumeration ---

CObject* CAudioParamConverterEnum::create() {
    return new CAudioParamConverterEnum;
}

void CAudioParamConverterEnum::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrStateNames, &CAudioParamConverterEnum::_attrStateNames);
}

long CAudioParamConverterEnum::_attrStateNames(CObject* object, CAttribute& attr) {
    auto* self = dynamic_cast<CAudioParamConverterEnum*>(object);
    // An object of another type is ignored and reported as success.
    if (!self) return 0;
    if (long err = self->attrStateNames(attr))
        return ZEK_PASS_ERROR(err, "Audio/Converters/CAudioParamConverterEnum");
    return 0;
}

// Fills two parallel lists from entries separated by semicolons, each with an optional short name
// after a bar. "Sine|Sin;Triangle" gives the names Sine and Triangle and the short names Sin and
// Triangl.
long CAudioParamConverterEnum::attrStateNames(CAttribute& attr) {
    const CString text(attr.getString());
    text.split(stateNames_, ';', true, true);
    shortStateNames_.clear();
    for (CString& name : stateNames_) {
        const int bar = name.findChar('|');
        if (bar >= 0) {
            // The short name has to be taken before the next statement cuts it off the entry.
            shortStateNames_.add(name.substr(bar + 1).substr(0, ShortNameLength));
            name = name.substr(0, bar);
        } else {
            shortStateNames_.add(name.substr(0, ShortNameLength));
        }
    }
    return 0;
}

bool CAudioParamConverterEnum::convertStateNameToIndex(CString const& text, CAudioParamInfo const& info, int,
                                                       int base, int& index) const {
    const CString lowered = text.trim().tolower();
    const CString shortLowered = lowered.substr(0, ShortNameLength);
    // Full names are tried before short ones, and within each kind the converter's own list comes
    // before the parameter's. For the short lists the text is cut to seven characters, so
    // "triangles" still finds Triangl. The index is written only on a match.
    int k = findName(stateNames_, lowered);
    if (k < 0) k = findName(info.stateNames, lowered);
    if (k < 0) k = findName(shortStateNames_, shortLowered);
    if (k < 0) k = findName(info.shortStateNames, shortLowered);
    if (k < 0) return false;
    index = base + k;
    return true;
}

double CAudioParamConverterEnum::convertStringToReal(CAudioParamInfo const& info, int component,
                                                     CString const& text, bool* ok) const {
    // The first state sits at the range minimum. With a minimum of 1 and the names Off and On,
    // "On" gives 1 + 1 = 2.
    const int base = (int)roundToInt(getMin(info, component));
    bool parsed = false;
    // A number is taken as the real value itself, not as an index counted from the minimum, so "2"
    // also means On in that example.
    int value = text.getInt(0, &parsed);
    if (!parsed) {
        int index = base;
        parsed = convertStateNameToIndex(text, info, component, base, index);
        value = parsed ? index : base;
    }
    if (ok) *ok = parsed;
    return clamp(info, component, (double)value);
}

double CAudioParamConverterEnum::convertStringToRealInit(CAudioParamInfo const& info, int component,
                                                         CString const& text, bool* ok) const {
    bool parsed = false;
    int value = text.getInt(0, &parsed);
    if (!parsed) {
        // Here names count from 0 and the range is not applied, so "On" gives 1 whatever the
        // minimum is. Text that matches nothing gives 0.
        int index = 0;
        parsed = convertStateNameToIndex(text, info, component, 0, index);
        value = parsed ? index : 0;
    }
    if (ok) *ok = parsed;
    return (double)value;
}

CString CAudioParamConverterEnum::convertRealToString(CAudioParamInfo const& info, int component,
                                                      double value, CAudioParamData const*, int form) const {
    if (stateNames_.isEmpty() && info.stateNames.isEmpty()) return CString::itos(roundToInt(value));
    // Turns the value back into a state index, the reverse of base + k when parsing.
    const long long k = roundToInt(value) - roundToInt(getMin(info, component));
    CStructArray<CString> const* names = nullptr;
    CStructArray<CString> const* shorts = nullptr;
    // The converter's own names take precedence, but an index beyond them may still be covered by
    // the parameter's list. An index outside both is printed as reserved.
    if (k >= 0 && k < stateNames_.count) {
        names = &stateNames_;
        shorts = &shortStateNames_;
    } else if (k >= 0 && k < info.stateNames.count) {
        names = &info.stateNames;
        shorts = &info.shortStateNames;
    } else {
        return form == FormCompact ? CString("Rsv") : CString("Reserve");
    }
    const int i = (int)k;
    // Falls back to the full name if the list of short names is shorter than the list of names.
    CString const& shortName = i < shorts->count ? (*shorts)[i] : (*names)[i];
    // The compact form is at most three characters of the short name, so Triangle becomes Tri.
    if (form == FormCompact) return shortName.substr(0, 3);
    if (form == FormShort) return shortName;
    return (*names)[i];
}

// --- Frequency ---

CObject* CAudioParamConverterFreq::create() {
    return new CAudioParamConverterFreq;
}

namespace {

// Hz from a text with an optional "k" or "K" suffix; fallback when it does not parse.
double parseFrequency(CString const& text, double fallback, bool* ok) {
    const int len = text.getLength();
    bool parsed = false;
    double value;
    // The suffix is removed before parsing and the number multiplied by 1000, so "1.5k" gives
    // 1500.
    if (len > 0 && (text[len - 1] == 'k' || text[len - 1] == 'K')) {
        value = text.substr(0, len - 1).getDouble(fallback, &parsed);
        if (!parsed) value = fallback;
        value *= 1000.0;
    } else {
        value = text.getDouble(fallback, &parsed);
        if (!parsed) value = fallback;
    }
    if (ok) *ok = parsed;
    return value;
}

} // namespace

double CAudioParamConverterFreq::convertStringToReal(CAudioParamInfo const& info, int component,
                                                     CString const& text, bool* ok) const {
    // The minimum serves as the fallback for unreadable text, and the result is limited to the
    // range.
    return clamp(info, component, parseFrequency(text, getMin(info, component), ok));
}

double CAudioParamConverterFreq::convertStringToRealInit(CAudioParamInfo const&, int, CString const& text,
                                                         bool* ok) const {
    return parseFrequency(text, 0.0, ok);
}

CString CAudioParamConverterFreq::convertRealToString(CAudioParamInfo const&, int, double value,
                                                      CAudioParamData const*, int form) const {
    return convertRealToStringS(value, form);
}

// Formats hertz with fewer decimals as the number grows. The size tests use rounded values, so a
// number that rounds up to the next power of ten already gets that range's format.
CString CAudioParamConverterFreq::convertRealToStringS(double f, int form) {
    if (form == FormFixed2) return fixedPoint(roundToInt(f * 100.0), 2);
    if (form == FormCompact) {
        const long long tenths = roundToInt(f * 10.0);
        // Compact form: 440 gives "440", 1200 gives "1.2k" and 12000 gives "12k". 999.96 rounds to
        // 10000 tenths and therefore prints as "1.0k".
        if (tenths < 10000) return CString::itos(roundToInt(f));
        if (tenths < 100000) return fixedPoint(roundToInt(f * 0.001 * 10.0), 1) + "k";
        return CString::itos(roundToInt(f * 0.001)) + "k";
    }
    // The remaining forms print 55 as "55.0", 440 as "440", 1234 as "1.23k" and 12345 as "12.3k".
    // 99.96 rounds to 1000 tenths, fails this test and prints as "100" instead of "100.0".
    if (roundToInt(f * 10.0) < 1000) return fixedPoint(roundToInt(f * 10.0), 1);
    if (roundToInt(f) < 1000) return CString::itos(roundToInt(f));
    if (roundToInt(0.1 * f) < 1000) return fixedPoint(roundToInt(f * 0.001 * 100.0), 2) + "k";
    return fixedPoint(roundToInt(f * 0.001 * 10.0), 1) + "k";
}

// --- Gain ---

CObject* CAudioParamConverterGain::create() {
    return new CAudioParamConverterGain;
}

long CAudioParamConverterGain::init() {
    // The logarithmic base has to read and check its scale power and threshold as well, since gain
    // uses its automation mapping.
    if (long err = CAudioParamConverterLog::init())
        return ZEK_PASS_ERROR(err, "Audio/Converters/CAudioParamConverterUnits", getFullName());
    decimals_ = getIntAttribute(names::AttrDecimals);
    // The unsigned comparison also rejects negative counts, which turn into very large numbers.
    if ((unsigned)decimals_ > (unsigned)MaxDecimals)
        return ZEK_ERROR(0, "Audio/Converters/CAudioParamConverterUnits", getFullName(),
                         "@zekstr_CAudioParamConverterGain_init_InvalidDecimals Invalid 'decimals' attribute "
                         "value %1 specified.",
                         getStringAttribute(names::AttrDecimals));
    return 0;
}

double CAudioParamConverterGain::convertStringToReal(CAudioParamInfo const& info, int component,
                                                     CString const& text, bool* ok) const {
    bool parsed = false;
    const double db = text.getDouble(0.0, &parsed);
    if (ok) *ok = parsed;
    // The minimum is already a linear gain, so it must not go through the decibel conversion
    // below.
    if (!parsed) return getMin(info, component);
    return clamp(info, component, std::exp(db / DbPerNeper));
}

double CAudioParamConverterGain::convertStringToRealInit(CAudioParamInfo const&, int, CString const& text,
                                                         bool* ok) const {
    bool parsed = false;
    double db = text.getDouble(0.0, &parsed);
    // Unreadable text counts as 0 dB, which is a gain of 1.0 and not silence.
    if (!parsed) db = 0.0;
    if (ok) *ok = parsed;
    return std::exp(db / DbPerNeper);
}

CString CAudioParamConverterGain::convertRealToString(CAudioParamInfo const&, int, double value,
                                                      CAudioParamData const*, int form) const {
    // The real value is a linear gain and the text is in decibels; this reverses the exponential
    // used for parsing. A gain of 1.0 prints as zero.
    const double db = std::log(value) * DbPerNeper;
    if (form == FormFixed2) return fixedPoint(roundToInt(db * 100.0), 2);
    if (form == FormCompact) {
        // One decimal is shown only while the magnitude, rounded to tenths, is below 10: 9.94
        // gives "9.9", but 9.97 rounds to 100 tenths and gives "10".
        if (roundToInt(std::fabs(db) * 10.0) < 100) return fixedPoint(roundToInt(db * 10.0), 1);
        return CString::itos(roundToInt(db));
    }
    if (decimals_ == 0) return CString::itos(roundToInt(db));
    // With two decimals, 6.0206 dB is scaled to 602 and printed as "6.02".
    return fixedPoint(roundToInt(db * CString::PowersOfTen[decimals_]), decimals_);
}

double CAudioParamConverterGain::convertAutomationToDisplay(CAudioParamInfo const& info, int component,
                                                            double a) const {
    // Goes through the logarithmic mapping first, so the display follows the scale power and
    // threshold. At a positive threshold below 1 the gain is 1.0, which shows as 0 dB.
    return std::log(convertAutomationToReal(info, component, a)) * DbPerNeper;
}

// --- Real ---

CObject* CAudioParamConverterReal::create() {
    return new CAudioParamConverterReal;
}

long CAudioParamConverterReal::init() {
    if (long err = CAudioParamConverter::init())
        return ZEK_PASS_ERROR(err, "Audio/Converters/CAudioParamConverterUnits", getFullName());
    decimals_ = getIntAttribute(names::AttrDecimals);
    // Negative counts fail this test as well, because the cast makes them huge.
    if ((unsigned)decimals_ > (unsigned)MaxDecimals)
        return ZEK_ERROR(
            0, "Audio/Converters/CAudioParamConverterUnits", getFullName(),
            "@zekstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
            getStringAttribute(names::AttrDecimals));
    return 0;
}

double CAudioParamConverterReal::convertStringToReal(CAudioParamInfo const& info, int component,
                                                     CString const& text, bool* ok) const {
    bool parsed = false;
    double value = text.getDouble(0.0, &parsed);
    // Unreadable text gives the minimum, with ok reporting the failure.
    if (!parsed) value = getMin(info, component);
    if (ok) *ok = parsed;
    return clamp(info, component, value);
}

double CAudioParamConverterReal::convertStringToRealInit(CAudioParamInfo const&, int, CString const& text,
                                                         bool* ok) const {
    bool parsed = false;
    double value = text.getDouble(0.0, &parsed);
    // The fallback is 0 even if the parameter's range excludes it, since no range is applied here.
    if (!parsed) value = 0.0;
    if (ok) *ok = parsed;
    return value;
}

CString CAudioParamConverterReal::convertRealToString(CAudioParamInfo const&, int, double value,
                                                      CAudioParamData const*, int form) const {
    // Only the compact form is special; the others, including FormFixed2, use the configured
    // number of decimals.
    if (form == FormCompact) {
        if (roundToInt(std::fabs(value) * 10.0) < 100) return fixedPoint(roundToInt(value * 10.0), 1);
        return CString::itos(roundToInt(value));
    }
    if (decimals_ == 0) return CString::itos(roundToInt(value));
    return fixedPoint(roundToInt(value * CString::PowersOfTen[decimals_]), decimals_);
}

// --- Text ---

CObject* CAudioParamConverterText::create() {
    return new CAudioParamConverterText;
}

double CAudioParamConverterText::convertStringToReal(CAudioParamInfo const&, int, CString const&,
                                                     bool* ok) const {
    // The text is ignored and accepted as valid. The result 0 lies below the first valid item id,
    // so it prints as an empty string.
    if (ok) *ok = true;
    return 0.0;
}

double CAudioParamConverterText::convertStringToRealInit(CAudioParamInfo const&, int, CString const&,
                                                         bool* ok) const {
    if (ok) *ok = true;
    return 0.0;
}

CString CAudioParamConverterText::convertRealToString(CAudioParamInfo const&, int, double value,
                                                      CAudioParamData const* data, int) const {
    if (!data) return CString::EmptyString;
    // The real value is an item id, and the string itself lives in the caller's data. Without
    // data, or with an id outside 1..MaxItemId, the text is empty.
    const long long id = roundToInt(value);
    if (id < 1 || id > CAudioParamData::MaxItemId) return CString::EmptyString;
    return data->getString((int)id);
}

// --- Time ---

CObject* CAudioParamConverterTime::create() {
    return new CAudioParamConverterTime;
}

long CAudioParamConverterTime::init() {
    if (long err = CAudioParamConverter::init())
        return ZEK_PASS_ERROR(err, "Audio/Converters/CAudioParamConverterUnits", getFullName());
    isLog_ = getBoolAttribute(names::AttrIsLog);
    scale_ = getDoubleAttribute(names::AttrScale);
    isExact_ = getBoolAttribute(names::AttrIsExact);
    isPrecise_ = getBoolAttribute(names::AttrIsPrecise);
    // The scale divides when printing and multiplies when parsing, so zero, negative and NaN
    // scales are refused.
    if (!(scale_ > 0.0))
        return ZEK_ERROR(0, "Audio/Converters/CAudioParamConverterUnits", getFullName(),
                         "@zekstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                         fixedPoint(roundToInt(scale_ * 10000.0), 4));
    return 0;
}

double CAudioParamConverterTime::convertStringToReal(CAudioParamInfo const& info, int component,
                                                     CString const& text, bool* ok) const {
    bool parsed = false;
    double value = text.getDouble(0.0, &parsed);
    // Divided by the scale here because the return statement multiplies by it, which yields the
    // minimum again.
    if (!parsed) value = getMin(info, component) / scale_;
    if (ok) *ok = parsed;
    // Text is in display units: with a scale of 1000, "2.5" becomes the real value 2500 before
    // clamping.
    return clamp(info, component, value * scale_);
}

double CAudioParamConverterTime::convertStringToRealInit(CAudioParamInfo const&, int, CString const& text,
                                                         bool* ok) const {
    bool parsed = false;
    double value = text.getDouble(0.0, &parsed);
    if (!parsed) value = 0.0;
    if (ok) *ok = parsed;
    return value * scale_;
}

CString CAudioParamConverterTime::convertRealToString(CAudioParamInfo const&, int, double value,
                                                      CAudioParamData const*, int form) const {
    const double d = value / scale_;
    // The rounded magnitude picks the format, so negative times get as many decimals as positive
    // ones, and 9.7 already counts as 10.
    const long long n = roundToInt(std::fabs(d));
    const int p = isPrecise_ ? 1 : 0;
    if (form == FormCompact) {
        if (n < 10) return fixedPoint(roundToInt(d * 10.0), 1);
        if (n < 100) return CString::itos(roundToInt(d));
        // From 100 upwards the compact form shows thousands followed by a star, so a displayed
        // time of 1200 prints as "1.2*".
        return fixedPoint(roundToInt(value * 0.001 / scale_ * 10.0), 1) + "*";
    }
    int decimals;
    // Normally 2, 1 or 0 decimals as the time grows: 12.34 prints as "12.3" and 250 as "250". The
    // precise flag adds one decimal, and the exact flag keeps the largest count at every size.
    if (isExact_ || n < 10)
        decimals = 2 + p;
    else if (n < 100)
        decimals = 1 + p;
    else
        decimals = p;
    return fixedPoint(roundToInt(d * CString::PowersOfTen[decimals]), decimals);
}

double CAudioParamConverterTime::convertAutomationToReal(CAudioParamInfo const& info, int component,
                                                         double a) const {
    const double lo = getMin(info, component), hi = getMax(info, component);
    // The logarithmic flag wins over the exact one. It needs both bounds nonzero and of the same
    // sign, in practice positive.
    if (isLog_) return std::exp(std::log(lo) + a * std::log(hi / lo));
    if (isExact_) return lo + (hi - lo) * a;
    // The default curve is quadratic and gives short times more room: in 0 to 1000, an automation
    // value of 0.5 yields 250.
    return lo + (hi - lo) * a * a;
}

double CAudioParamConverterTime::convertRealToAutomation(CAudioParamInfo const& info, int component,
                                                         double r) const {
    const double lo = getMin(info, component), hi = getMax(info, component);
    if (isLog_) return std::log(r / lo) / std::log(hi / lo);
    if (isExact_) return (r - lo) / (hi - lo);
    // Undoes the square: 250 in 0 to 1000 gives 0.5. The absolute value keeps the root defined
    // when r falls below the minimum.
    return std::sqrt(std::fabs((r - lo) / (hi - lo)));
}

double CAudioParamConverterTime::convertAutomationToDisplay(CAudioParamInfo const& info, int component,
                                                            double a) const {
    // Real values are divided by the scale as in convertRealToString, so the displayed number and
    // the text agree.
    return convertAutomationToReal(info, component, a) / scale_;
}

} // namespace zek

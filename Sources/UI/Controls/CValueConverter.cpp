/*
 * Maps numbers to positions on a scale and back, and turns numbers into display text. The two
 * scale functions mirror each other: one normalises and then raises to the exponent, the other
 * takes the root first and then maps back, so a round trip needs the same range, scale kind and
 * exponent in both.
 */
#include "CValueConverter.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zek {
namespace {

bool isZero(double v) {
    return std::fabs(v) <= DBL_EPSILON;
}

// Rounds half away from zero.
long long roundHalfAway(double v) {
    return (long long)std::round(v);
}

} // namespace

double CValueConverter::convertRealToAutomation(double value, double min, double max, bool isLog,
                                                double exponent) {
    double n;
    if (isLog) {
        if (min <= 0.0 || max <= 0.0) return 0.0;
        n = std::log(value / min) / std::log(max / min);
    } else {
        if (isZero(max - min)) return 0.0;
        n = (value - min) / (max - min);
    }
    if (isZero(exponent - 1.0)) return n;
    // A negative base with a fractional exponent would give NaN, so below min a curved scale
    // yields 0, while the straight one above goes negative.
    return n < 0.0 ? 0.0 : std::pow(n, exponent);
}

double CValueConverter::convertAutomationToReal(double n, double min, double max, bool isLog, double exponent) {
    if (isLog && (min <= 0.0 || max <= 0.0)) return min;
    if (!isZero(exponent - 1.0)) n = std::pow(n, 1.0 / exponent);
    if (isLog) return std::exp(std::log(min) + n * std::log(max / min));
    return min + n * (max - min);
}

void CValueConverter::convertFreqToNote(double frequency, CString& note, int& cents) {
    // A note of a zero, negative or undefined frequency would read a letter
    // outside the table (and the rounding would overflow).
    if (!std::isfinite(frequency) || frequency <= 0.0) {
        note = CString();
        cents = 0;
        return;
    }
    static char const Letters[] = "AABCCDDEFFGG";
    static char const Sharps[] = " #  # #  # #";
    const double x = std::log(frequency / 440.0) * 17.312340490667562;
    const long long s = roundHalfAway(x);
    // The remainder of a negative s is negative in C++, hence the added 12: s = -1 gives index 11,
    // G#.
    const int i = (int)(((s % 12) + 12) % 12);
    // s counts semitones from A4 but octave numbers change at C, hence the 9: s = 2 is B4, s = 3
    // is C5.
    const long long octave = (long long)std::floor((double)(s + 9) / 12.0) + 4;
    char text[32];
    std::snprintf(text, sizeof text, "%c%s%lld", Letters[i], Sharps[i] == '#' ? "#" : "", octave);
    note = CString(text);
    cents = (int)roundHalfAway((x - (double)s) * 100.0);
}

CString CValueConverter::convertValueToTitle(double value, double kiloSwitch, CString const& format,
                                             CStringList const* list, double min, double max) {
    if (list) {
        double n = isZero(max - min) ? 0.0 : (value - min) / (max - min);
        n = n < 0.0 ? 0.0 : (n > 1.0 ? 1.0 : n);
        const int count = list->getCount();
        const long long index = roundHalfAway(n * (count - 1));
        // An empty list makes the factor above -1, so the index can be 0 or -1; both tests are
        // needed.
        if (index < 0 || index >= count) return CString();
        return (*list)[(int)index];
    }
    bool isKilo = false;
    if (kiloSwitch != 0.0 && value > 999.9) {
        value /= 1000.0;
        isKilo = true;
    }
    const CString::ByteBuffer format8 = format.convertToUTF8();
    char const* f = format8.data ? reinterpret_cast<char const*>(format8.data) : "";
    // The text is used as a printf format, where a conversion not matching the one double passed
    // is undefined behaviour.
    if (!isSingleDoubleFormat(f)) return CString();
    char text[64];
    std::snprintf(text, sizeof text, f, value);
    // With "%.0f", -0.3 prints as "-0".
    if (std::strcmp(text, "-0") == 0) return CString("0");
    CString title(text);
    if (isKilo) title.append("k");
    return title;
}

} // namespace zek

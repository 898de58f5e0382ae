#pragma once
#include "CString.h"

namespace zek {

// Stateless conversions between real values (hertz, decibels, octaves) and
// normalised values 0..1 on a linear or logarithmic scale with an optional power
// curve, musical note names of frequencies and short label texts. Used by the
// rulers, the read-outs, the axis ranges and the control surface. Any thread.
class CValueConverter {
public:
    // Not clamped: a value beyond max gives more than 1. A logarithmic scale with
    // min or max at or below 0, or a linear one of zero width, gives 0.
    static double convertRealToAutomation(double value, double min, double max, bool isLog, double exponent);
    // The inverse for normalised 0..1; a logarithmic scale with min or max at or
    // below 0 gives min.
    static double convertAutomationToReal(double normalised, double min, double max, bool isLog,
                                          double exponent);
    // The nearest note ("A4", "G#3") and the distance to it in cents (-50..50).
    // A frequency that is not a positive finite number gives "" and 0.
    static void convertFreqToNote(double frequency, CString& note, int& cents);
    // With a list, the item at the value's place in min..max ("" for an empty
    // list). Without one, the value printed with format, which must hold exactly
    // one floating-point conversion ("%.1f"; "%%" allowed), else the result is "";
    // with kiloSwitch set, values above 999.9 are divided by 1000 and get "k".
    static CString convertValueToTitle(double value, double kiloSwitch, CString const& format,
                                       CStringList const* list, double min, double max);
};

} // namespace zek

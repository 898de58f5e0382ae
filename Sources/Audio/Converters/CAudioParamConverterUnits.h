/*
 * Turns parameter values into text and typed text back into values, for named states, frequencies,
 * gains, plain numbers, string items and times. Each class overrides the same trio of text
 * conversions and takes the rest from its base: states build on the rounding converter,
 * frequencies and gains on the logarithmic one, the others directly on CAudioParamConverter. The
 * gain, number and time converters also override init and hold settings in plain fields, which the
 * const conversions can only read. Initialisation therefore has to be finished before other
 * threads start converting.
 */
#pragma once
#include "CAudioParamConverter.h"

namespace zek {

// The unit converters of the shared tree ("audio:cvt-*"). Immutable after the tree
// build except the enumeration's state names, which only its attribute handler
// changes on the main thread; all conversions are const and lock-free.

// "audio:cvt-enum": whole states shown by name.
class CAudioParamConverterEnum : public CAudioParamConverterRound {
public:
    static CObject* create();
    // Static, with the handler table passed in, because attributes are registered per class and
    // not per object. Of the converters declared here only this one adds an attribute handler of
    // its own.
    static void registerHandlers(CObjectHandlers& handlers);

    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* ok) const override;
    // Second parser with the same signature as convertStringToReal. Every converter here overrides
    // both, so a change to the accepted text has to be considered in both places.
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* ok) const override;
    CString convertRealToString(CAudioParamInfo const& info, int component, double value,
                                CAudioParamData const* data, int form) const override;
    virtual long attrStateNames(CAttribute& attr);

    // Index (base + position) of a state name typed by a user.
    bool convertStateNameToIndex(CString const& text, CAudioParamInfo const& info, int component, int base,
                                 int& index) const;

    // Returns the live array, not a copy: a change made by the attribute handler shows through a
    // reference that a caller still holds.
    CStructArray<CString> const& getStateNames() const { return stateNames_; }
    CStructArray<CString> const& getShortStateNames() const { return shortStateNames_; }

private:
    // Static members have no this, so the converter arrives as an explicit object argument; the
    // remaining signature is that of attrStateNames.
    static long _attrStateNames(CObject* object, CAttribute& attr);

    // The position in the array decides the value: with base 2, the name at position 1 stands for
    // index 3. Reordering the names changes what a stored value is shown as.
    CStructArray<CString> stateNames_;
    CStructArray<CString> shortStateNames_;
};

// "audio:cvt-freq": frequencies in Hz, "k" for thousands.
class CAudioParamConverterFreq : public CAudioParamConverterLog {
public:
    static CObject* create();

    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* ok) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* ok) const override;
    CString convertRealToString(CAudioParamInfo const& info, int component, double value,
                                CAudioParamData const* data, int form) const override;
    // Needs neither a converter nor a parameter info, so code that only has a number in Hz can
    // format it too.
    static CString convertRealToStringS(double hz, int form);
};

// "audio:cvt-gain": linear factors shown and typed in decibels.
class CAudioParamConverterGain : public CAudioParamConverterLog {
public:
    // Equals 20 / ln 10, so ln(factor) * DbPerNeper gives decibels: for factor 2, 0.6931 * 8.6859
    // = 6.02 dB.
    static constexpr double DbPerNeper = 8.685889638065037;

    static CObject* create();

    long init() override;
    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* ok) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* ok) const override;
    CString convertRealToString(CAudioParamInfo const& info, int component, double value,
                                CAudioParamData const* data, int form) const override;
    // Only the display direction is replaced; the mapping between automation and real values stays
    // the inherited one.
    double convertAutomationToDisplay(CAudioParamInfo const& info, int component, double a) const override;

private:
    // Plain field without a lock: it has to keep its value once conversions run on other threads.
    int decimals_ = 0;
};

// "audio:cvt-real": plain numbers with a fixed number of decimals.
class CAudioParamConverterReal : public CAudioParamConverter {
public:
    static CObject* create();

    long init() override;
    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* ok) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* ok) const override;
    CString convertRealToString(CAudioParamInfo const& info, int component, double value,
                                CAudioParamData const* data, int form) const override;

private:
    int decimals_ = 0;
};

// "audio:cvt-text": string items; the value is an item id.
class CAudioParamConverterText : public CAudioParamConverter {
public:
    static CObject* create();

    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* ok) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* ok) const override;
    // The value is only an id and carries no text, so it can't be formatted as a number the way
    // the other converters do.
    CString convertRealToString(CAudioParamInfo const& info, int component, double value,
                                CAudioParamData const* data, int form) const override;
};

// "audio:cvt-time": times in seconds shown in display units (value / scale).
class CAudioParamConverterTime : public CAudioParamConverter {
public:
    static CObject* create();

    long init() override;
    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* ok) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* ok) const override;
    CString convertRealToString(CAudioParamInfo const& info, int component, double value,
                                CAudioParamData const* data, int form) const override;
    // This and convertRealToAutomation are the two directions of one mapping; a change to one
    // needs its counterpart in the other, or a value would shift on the way there and back.
    double convertAutomationToReal(CAudioParamInfo const& info, int component, double a) const override;
    double convertRealToAutomation(CAudioParamInfo const& info, int component, double r) const override;
    double convertAutomationToDisplay(CAudioParamInfo const& info, int component, double a) const override;

private:
    bool isLog_ = false;
    // Divisor from seconds to display units: with 0.001, a time of 0.25 is shown as 250. The
    // initial 0.0 is no usable divisor, so a real scale must be in place before the first
    // conversion.
    double scale_ = 0.0;
    bool isExact_ = false;
    bool isPrecise_ = false;
};

} // namespace zek

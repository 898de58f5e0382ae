#pragma once
#include "CObject.h"
#include "CString.h"

namespace zek {

class CAudioParamInfo;
class CAudioParamData;

// A value converter of the shared tree: translates one component of a parameter
// between its automation (0..1), real, display and text forms. The component's range,
// the parameter's state names and its data come from the caller, so one converter
// serves every parameter and instance. Immutable after the tree build; its const
// operations run on any thread without locks.
class CAudioParamConverter : public CObject {
public:
    // Text forms of convertRealToString.
    enum TextForm { FormFull = 0, FormCompact = 1, FormShort = 2, FormFixed2 = 3 };

    long initChilds() override;

    virtual double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                                       bool* ok) const = 0;
    virtual double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                           bool* ok) const = 0;
    virtual CString convertRealToString(CAudioParamInfo const& info, int component, double value,
                                        CAudioParamData const* data, int form) const = 0;
    virtual double convertAutomationToReal(CAudioParamInfo const& info, int component, double a) const;
    virtual double convertRealToAutomation(CAudioParamInfo const& info, int component, double r) const;
    virtual double convertAutomationToDisplay(CAudioParamInfo const& info, int component, double a) const;

    CString const& getLabel() const { return label_; }
    bool isDiscrete() const { return isDiscrete_; }

    // The component's range from the info (0 when the info has none).
    static double getMin(CAudioParamInfo const& info, int component);
    static double getMax(CAudioParamInfo const& info, int component);
    // value limited to the range, whichever bound is the larger.
    static double clamp(CAudioParamInfo const& info, int component, double value);
    // Nearest whole number, halves away from zero; saturates instead of overflowing.
    static long long roundToInt(double value);
    // n with a point before its last d digits ("0.05" for 5 and 2); d 0 gives n.
    static CString fixedPoint(long long n, int d);

protected:
    CString label_;
    bool isDiscrete_ = false;
};

// Logarithmic automation mapping with optional power shaping and a threshold at
// which real 1.0 sits (two segments).
class CAudioParamConverterLog : public CAudioParamConverter {
public:
    long init() override;
    double convertAutomationToReal(CAudioParamInfo const& info, int component, double a) const override;
    double convertRealToAutomation(CAudioParamInfo const& info, int component, double r) const override;

    double getScalePower() const { return scalePower_; }
    double getScaleThreshold() const { return scaleThreshold_; }

protected:
    double scalePower_ = 1.0;
    double scaleThreshold_ = -1.0;
};

// Linear automation mapping rounded to whole real values.
class CAudioParamConverterRound : public CAudioParamConverter {
public:
    double convertAutomationToReal(CAudioParamInfo const& info, int component, double a) const override;
    double convertRealToAutomation(CAudioParamInfo const& info, int component, double r) const override;
};

} // namespace zek

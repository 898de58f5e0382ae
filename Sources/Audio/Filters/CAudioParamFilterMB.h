#pragma once
#include "CAudioParamFilter.h"

namespace zek {

// Band layout of the equaliser: the centre frequencies (and two band coefficients
// and the band count) from the band count, or on the ISO grid from a width index.
class CAudioParamFilterMB : public CAudioParamFilter {
public:
    // Upper bound of the frequencies one run writes.
    static constexpr int MaxBandCount = 4096;
    // Band spacing in octaves of the ISO width indices 0 to 7.
    static double const IsoWidths[8];

    int getReqSrcParamCount() const override { return 1; }
    int getReqDstParamCount() const override { return 1; }
    void onChange(CAudioParamAcquirer* src, CAudioParamAcquirer* dst, CAudioParamChangeData const& change,
                  CAudioParamDist const& dist) override;

    // The coefficients of a band ratio r (1.0 and 1.0 for at most one band).
    static void computeCoefs(double r, int bandCount, double& q1, double& q2);
};

class CAudioParamFilterMBDef : public CAudioParamFilterDef {
public:
    static CObject* create();
    CAudioParamFilter* createParamFilter() const override { return new CAudioParamFilterMB; }
};

} // namespace zek

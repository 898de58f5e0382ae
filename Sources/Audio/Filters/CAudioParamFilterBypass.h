#pragma once
#include "CAudioParamFilter.h"

namespace zek {

// Bypass flag of the group-solo module: 1.0 while no channel group is soloed.
class CAudioParamFilterBypassGroupSolo : public CAudioParamFilter {
public:
    int getReqSrcParamCount() const override { return 1; }
    int getReqDstParamCount() const override { return 1; }
    void onChange(CAudioParamAcquirer* src, CAudioParamAcquirer* dst, CAudioParamChangeData const& change,
                  CAudioParamDist const& dist) override;
};

// Bypass flag of the mid/side coders: 0.0 while some pair number is given to two
// or more channels.
class CAudioParamFilterBypassMS : public CAudioParamFilter {
public:
    // Pair numbers above the source's declared maximum (or this) are ignored.
    static constexpr int MaxPairNumber = 64;

    int getReqSrcParamCount() const override { return 1; }
    int getReqDstParamCount() const override { return 1; }
    void onChange(CAudioParamAcquirer* src, CAudioParamAcquirer* dst, CAudioParamChangeData const& change,
                  CAudioParamDist const& dist) override;
};

class CAudioParamFilterBypassGroupSoloDef : public CAudioParamFilterDef {
public:
    static CObject* create();
    CAudioParamFilter* createParamFilter() const override { return new CAudioParamFilterBypassGroupSolo; }
};

class CAudioParamFilterBypassMSDef : public CAudioParamFilterDef {
public:
    static CObject* create();
    CAudioParamFilter* createParamFilter() const override { return new CAudioParamFilterBypassMS; }
};

} // namespace zek

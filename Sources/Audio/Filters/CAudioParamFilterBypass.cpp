/*
 * Two parameter filters each reduce their one source parameter to a single 1.0 or 0.0 flag. An
 * onChange run rescans the source storage instead of working from the change alone, so the result
 * does not depend on earlier runs. The flag goes out through writeDst with the change's source and
 * distribution passed along.
 */
#include "CAudioParamFilterBypass.h"

#include <cmath>

#include "CAudioParamDef.h"

namespace zek {

CObject* CAudioParamFilterBypassGroupSoloDef::create() {
    return new CAudioParamFilterBypassGroupSoloDef;
}

CObject* CAudioParamFilterBypassMSDef::create() {
    return new CAudioParamFilterBypassMSDef;
}

void CAudioParamFilterBypassGroupSolo::onChange(CAudioParamAcquirer* src, CAudioParamAcquirer* dst,
                                                CAudioParamChangeData const& change,
                                                CAudioParamDist const& dist) {
    CAudioParamStorage const& s = *src[0].storage;
    double result = 1.0;
    for (int g = 0; g < s.getGroupCount(); ++g) {
        if (s.getElementCount(g) == 0) continue;
        // Element 0 speaks for its whole group, and empty groups are skipped. The first value of
        // 0.5 or more settles the result: group values 0, 1, 0 write 0.0.
        if (s.getElementValue(g, 0, 0.0) >= 0.5) {
            result = 0.0;
            break;
        }
    }
    writeDst(dst[0], 0, 1, &result, change.source, dist);
}

void CAudioParamFilterBypassMS::onChange(CAudioParamAcquirer* src, CAudioParamAcquirer* dst,
                                         CAudioParamChangeData const& change, CAudioParamDist const& dist) {
    CAudioParamStorage const& s = *src[0].storage;
    // DefiningGroup stands where a group index would be, so such a change reads group 0. The write
    // below still passes the original change.group.
    const int g = change.group == CAudioParamChangeData::DefiningGroup ? 0 : change.group;
    const int n = s.getElementCount(g);
    // The pair-count list is bounded by the declared maximum pair number.
    int limit = MaxPairNumber;
    CAudioParamInfo const* info = src[0].info;
    if (info && info->maxValues.getCount() > 0 && info->maxValues[0] >= 0.0 && info->maxValues[0] < limit)
        limit = (int)info->maxValues[0];
    int counts[MaxPairNumber + 1] = {};
    double result = 1.0;
    for (int e = 0; e < n; ++e) {
        const double v = std::round(s.getElementValue(g, e, 0.0));
        // The negated test also drops NaN, and the limit keeps the cast below inside counts.
        // Values 1, 2, 1 bring counts[1] to 2 and the flag to 0.0; values 1, 2, 0 leave it at 1.0.
        if (!(v > 0.0) || v > limit) continue;
        if (++counts[(int)v] > 1) result = 0.0;
    }
    writeDst(dst[0], change.group, 1, &result, change.source, dist);
}

} // namespace zek

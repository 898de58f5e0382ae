/*
 * Writes a handle's current value into an attribute of another object whenever the handle reports
 * a change. updateParamState reads the target, the attribute name and the increment anew on each
 * report, while the two option flags are fixed at init.
 */
#include "CUIParamConverter.h"

#include <cmath>

#include "CAttrDoubler.h"
#include "CErrorCode.h"
#include "CoreNames.h"
#include "CUIParam.h"
#include "UIParamNames.h"

#define SourcePath "UI/CUIParamConverter"

namespace zek {

CObject* CUIParamConverter::create() {
    return new CUIParamConverter;
}

long CUIParamConverter::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    isIgnoreNegative_ = getBoolAttribute(CString(names::AttrIsIgnoreNegative));
    isInteger_ = getBoolAttribute(CString(names::AttrIsInteger));
    return 0;
}

long CUIParamConverter::updateParamState(CUIParam* param, int first, int /*count*/) {
    cptr<CObject*> target;
    if (long err = findObjectByAttr(target, CString(names::AttrTarget), true))
        return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    const double value = double(param->getRealValue(first, -1));
    CString const& attr = getStringAttribute(CString(names::AttrAttr));
    long err = 0;
    if (isInteger_) {
        // Rounds before adding: 2.6 with an increment of -4 gives 3 - 4 = -1, which is not written
        // when negatives are ignored. The sign test thus applies to the sum, not to the
        // parameter's value.
        const int n = (int)std::lround(value) + getIntAttribute(CString(names::AttrIncr));
        if (isIgnoreNegative_ && n < 0) return 0;
        err = target->setAttribute(attr, n, true);
    } else {
        err = target->setAttribute(attr, value + getDoubleAttribute(CString(names::AttrIncr)), true);
    }
    if (err) return ZEK_PASS_ERROR(err, SourcePath, getFullName());
    return 0;
}

} // namespace zek

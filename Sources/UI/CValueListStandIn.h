#pragma once
// Stand-in for the value list until it is built: the part the level meters use of
// it (the strings, their replacement and "values-changed"). The value list's header
// replaces this file; the level meters and their tests are its only includers.
#include "CArray.h"
#include "CObject.h"
#include "CString.h"
#include "UIParamNames.h"

namespace zek {

// A list of value strings (two arrays; the second is for pop-ups). Owns its
// strings. UI thread only.
class CValueList : public CObject {
public:
    using Values = CStructArray<CString, 32>;

    static CObject* create() { return new CValueList; }

    Values const& getValues(bool second) const { return values_[second ? 1 : 0]; }
    // Replaces both arrays and sends "values-changed".
    long setValues(Values const& values) {
        values_[0] = values;
        values_[1] = values;
        return sendEvent(CString(names::EventValuesChanged), false);
    }

private:
    Values values_[2];
};

} // namespace zek

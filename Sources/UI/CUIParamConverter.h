#pragma once
#include "CObject.h"
#include "CUIParamUpdateHandler.h"

namespace zek {

// Copies the value of its child UI parameter handle into the attribute "attr" of
// the object named by "target" ("ui:ui-param-converter"), plus "incr"; with
// "is-integer" as the nearest integer, and with "is-ignore-negative" a negative
// integer is not written. Lets any attribute follow a plug-in parameter without
// code. Owns nothing. UI thread only.
class CUIParamConverter : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create();

    long init() override;
    long updateParamState(CUIParam* param, int first, int count) override;

private:
    bool isIgnoreNegative_ = false;
    bool isInteger_ = false;
};

} // namespace zek

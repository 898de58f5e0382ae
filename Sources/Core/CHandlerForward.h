#pragma once
// The result of a handler forwarder (the static function a handler table stores,
// which runs the virtual handler of the object's class).
#include "CErrorCode.h"

namespace zek {

// 0 for 0; otherwise code extended by the location line "file( line )", without
// context: the dispatcher adds the object's. Builds no string on success.
inline long forwardResult(long code, char const* file, int line) {
    return code ? createErrorCode(code, CString(file), line) : 0;
}

} // namespace zek

// return ZEK_FORWARD(static_cast<CButton*>(object)->attrTitle(value), "UI/Controls/CButton");
#define ZEK_FORWARD(call, relPath) ::zek::forwardResult((call), ZEK_SOURCE_PATH(relPath), __LINE__)

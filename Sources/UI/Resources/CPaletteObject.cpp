/*
 * Loads a palette into its tree object by handing attrFile's value to the base's loadFile.
 */
#include "CPaletteObject.h"

namespace zek {

CObject* CPaletteObject::create() {
    return new CPaletteObject;
}

long CPaletteObject::attrFile(CAttribute& value) {
    if (long err = loadFile(value)) return ZEK_PASS_ERROR(err, "UI/Resources/CPaletteObject", getFullName());
    return 0;
}

} // namespace zek

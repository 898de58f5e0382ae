#include "CDynamicPalette.h"

#include "ViewNames.h"

namespace zek {

CObject* CDynamicPalette::create() {
    return new CDynamicPalette;
}

long CDynamicPalette::init() {
    if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "UI/CDynamicPalette", getFullName());
    CStringList colorNames;
    getStringAttribute(names::AttrColors).split(colorNames, '|', true, true);
    for (CString const& name : colorNames)
        palette_.addColor(name);
    return 0;
}

} // namespace zek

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
    for (CString const& entry : colorNames) {
        // "Name=#RRGGBB" gives the name that colour at every position of its table.
        const int equals = entry.findChar('=');
        if (equals < 0) {
            palette_.addColor(entry);
            continue;
        }
        bool ok = false;
        const int rgb = entry.substr(equals + 1).getInt(0, &ok);
        CColor& color = palette_.addColor(entry.substr(0, equals));
        if (ok) color.assign((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 1.0, 1.0, 0.0);
    }
    return 0;
}

} // namespace zek

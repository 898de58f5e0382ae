#include "CLocalSettings.h"

#include <cmath>

#include "CAppData.h"
#include "WindowNames.h"

namespace zek {

CLocalSettings LocalSettings;

double CLocalSettings::getScale() const {
    const CString text = AppDataLocal.getString(names::ItemUIScale, "1.0");
    bool ok = false;
    const double scale = text.getDouble(1.0, &ok);
    // A scale of 0 or below would draw nothing, or draw mirrored.
    return ok && std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

} // namespace zek

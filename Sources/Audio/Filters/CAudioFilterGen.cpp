#include "Filters/CAudioFilterGen.h"

namespace zek {

bool CAudioFilterGen::CParams::getValue(char const* name, double& value) const {
    if (!names || !values || !name) return false;
    auto node = names->findNode(CString(name));
    if (!node) return false;
    const int index = node->value;
    if (index < 0 || index >= values->capacity) return false;
    value = values->data[index];
    return true;
}

} // namespace zek

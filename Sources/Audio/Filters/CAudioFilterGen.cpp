/*
 * Hands out filter items from a stack that keeps its used ones for the next round, and looks up
 * generator values by name through an index map.
 */
#include "Filters/CAudioFilterGen.h"

namespace zek {

CAudioFilterStackItem& CAudioFilterStack::addItem() {
    // Grows only when no item from an earlier round is left; a reused one is cleared below.
    if (count_ == items.getCount()) items.add();
    CAudioFilterStackItem& item = items[count_++];
    item.lead = 0.0;
    item.taps.setItemCount(0);
    item.secondCoeffs.setItemCount(0);
    item.kernelBlock.reset();
    item.kernelLength = 0;
    return item;
}

void CAudioFilterStack::removeLast() {
    if (count_ > 0) items.erase(--count_);
}

void CAudioFilterStack::reset() {
    for (int i = 0; i < count_; ++i) {
        items[i].kernelBlock.reset();
        items[i].kernelLength = 0;
    }
    count_ = 0;
    latency = 0;
}

bool CAudioFilterGen::CParams::getValue(char const* name, double& value) const {
    if (!names || !values || !name) return false;
    auto node = names->findNode(CString(name));
    if (!node) return false;
    const int index = node->value;
    // The map and the array are separate, so the index is checked.
    if (index < 0 || index >= values->capacity) return false;
    value = values->data[index];
    return true;
}

} // namespace zek

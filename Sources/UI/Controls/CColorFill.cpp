/*
 * Fills the view with its own colour and draws nothing while that has no table.
 */
#include "CColorFill.h"

namespace zek {

CObject* CColorFill::create() {
    return new CColorFill;
}

void CColorFill::draw(CSector const& sector) const {
    if (!color_.getTable()) return;
    drawFilledRect(sector, 0, &color_, CColor::Positions - 1);
}

} // namespace zek

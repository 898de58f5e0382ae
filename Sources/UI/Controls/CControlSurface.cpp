/*
 * Creates control surfaces on the heap; behaviour comes from the base classes.
 */
#include "CControlSurface.h"

namespace zek {

CObject* CControlSurface::create() {
    return new CControlSurface;
}

CControlSurface::~CControlSurface() = default;

} // namespace zek

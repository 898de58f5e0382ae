// The start-up steps that read the product's class table and resources. Kept apart
// from the application object, so that code which only makes roots (and its tests)
// links without the product's tables.
#include "CApplication.h"

namespace zek {

long CApplication::init() {
    // initWith's record as it stands: init is the same step, not a caller of its own.
    return initWith(Creators, Resources, CString("SharedData.xml"));
}

} // namespace zek

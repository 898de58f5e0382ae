#pragma once
// The product's embedded resources (the factory bank among them) for tests that
// read them. Test programs that use it link zek_product.
#include "CApplication.h"
#include "CResourceReader.h"

namespace zek::test {

// Enters the product's resource table as start-up does; only the first call
// writes the resource list, before a test starts threads of its own.
inline void enterProductResources() {
    static const bool entered = (CResourceReader::enterResources(CApplication::Resources), true);
    (void)entered;
}

} // namespace zek::test

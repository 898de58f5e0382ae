#pragma once
// Embedded resources for tests: the product's (the factory bank among them), for
// programs that link zek_product, and the program's own fixtures, which each
// program that uses them embeds as the table ZekTestResources (tests/*/Resources).
#include "CApplication.h"
#include "CResourceReader.h"

extern zek::CResourceReader::CResourceRow const ZekTestResources[];

namespace zek::test {

// Enters the product's resource table as start-up does; only the first call
// writes the resource list, before a test starts threads of its own.
inline void enterProductResources() {
    static const bool entered = (CResourceReader::enterResources(CApplication::Resources), true);
    (void)entered;
}

// Enters the program's own fixtures; only the first call writes the list.
inline void enterTestResources() {
    static const bool entered = (CResourceReader::enterResources(ZekTestResources), true);
    (void)entered;
}

// The equaliser's parameter declarations ("EqualiserParams.xml": modMain with its
// io-params, modTamselZIZ and modOutGain, and param-enable-viz), loaded into audio.
inline long loadEqualiserParams(CObject* audio) {
    enterTestResources();
    return audio->loadXMLData(CString("EqualiserParams.xml"), false);
}

} // namespace zek::test

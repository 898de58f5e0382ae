#pragma once
#include "CPalette.h"
#include "CResourceObject.h"

namespace zek {

// Owns the palette of its "file". It has no class tag and registers no handlers,
// so no declaration makes one and "file" reaches it only through attrFile. Views
// look palettes up as "pal.<name>" in the shared tree. Tree thread.
class CPaletteObject : public CResourceObject<CPalette> {
public:
    static CObject* create();

    long attrFile(CAttribute& value) override;
};

} // namespace zek

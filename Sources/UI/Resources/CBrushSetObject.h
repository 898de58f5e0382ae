#pragma once
#include "CBrush.h"
#include "CResourceObject.h"

namespace zek {

// The tree object "brushset": owns the brush set of its "file" (in this product
// the shared tree's "bs.brushes", loaded from the embedded "brushes.bs"). Views
// reach the set through their "brush-set" attribute. Tree thread.
class CBrushSetObject : public CResourceObject<CBrushSet> {
public:
    static CObject* create();
    // CObject's names, then the attribute "file".
    static void registerHandlers(CObjectHandlers& handlers);

    long attrFile(CAttribute& value) override;

private:
    static long _attrFile(CObject* object, CAttribute& value);
};

} // namespace zek

#pragma once
#include "CImageSet.h"
#include "CResourceObject.h"

namespace zek {

class CImage;

// The tree object "imageset": owns the image set of its "file" (in this product the
// shared tree's "is.<name>", loaded from the embedded "<name>.is"). Views name the
// object in their "image-set" attribute. Tree thread.
class CImageSetObject : public CResourceObject<CImageSet> {
public:
    static CObject* create();
    // CObject's names, then the attribute "file".
    static void registerHandlers(CObjectHandlers& handlers);

    long attrFile(CAttribute& value) override;

    // The image where the named range of the image-set object at setName (a path
    // from the shared root, "is.button") starts. When that slot is empty or outside
    // the set: slot 0 with fallBackToFirst, else null. Null when there is no such
    // object or set. Tree thread.
    static CImage* findImage(CString const& setName, CString const& rangeName, bool fallBackToFirst);

private:
    static long _attrFile(CObject* object, CAttribute& value);
};

} // namespace zek

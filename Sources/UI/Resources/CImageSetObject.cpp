/*
 * Loads an image set into its tree object through the "file" attribute, and gives other code a
 * static lookup from a set name and a range name to an image.
 */
#include "CImageSetObject.h"

#include "ResourceNames.h"

namespace zek {

CObject* CImageSetObject::create() {
    return new CImageSetObject;
}

void CImageSetObject::registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr(names::AttrFile, &CImageSetObject::_attrFile);
}

long CImageSetObject::_attrFile(CObject* object, CAttribute& value) {
    if (long err = static_cast<CImageSetObject*>(object)->attrFile(value))
        return ZEK_PASS_ERROR(err, "UI/Resources/CImageSetObject");
    return 0;
}

long CImageSetObject::attrFile(CAttribute& value) {
    if (long err = loadFile(value)) return ZEK_PASS_ERROR(err, "UI/Resources/CImageSetObject", getFullName());
    return 0;
}

CImage* CImageSetObject::findImage(CString const& setName, CString const& rangeName, bool fallBackToFirst) {
    CObject const* shared = CObject::SharedObject.get();
    // The cast turns an object of another class into null, so a wrong path, a wrong type and a set
    // not yet loaded all end in the same null result.
    auto const* object = shared ? dynamic_cast<CImageSetObject const*>(shared->findObject(setName)) : nullptr;
    CImageSet const* set = object ? object->getResource() : nullptr;
    if (!set) return nullptr;
    if (CImage* image = set->getImage(set->getRangeStartIndex(rangeName))) return image;
    return fallBackToFirst ? set->getImage(0) : nullptr;
}

} // namespace zek
